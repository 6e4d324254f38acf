/*
 * Turns a recorder's XML notification into a NotificationOutcome: the line to log, the pop-up to
 * raise and the values for the event handlers. NotificationRoot parses the text, and the root then
 * goes to one of three processors, for camera, recorder or system events. They carry nothing out
 * themselves; the caller acts on the outcome. The context must hold `texts`, and for recorder and
 * system events `warnings` too, whenever the root is valid. A null root gives back an outcome in
 * which nothing was set.
 */
#include "view/NotificationEvents.h"

#include <QByteArray>
#include <cstring>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/Format.h"

using platform::FormatText;

namespace {

constexpr int kNameLength = 99;    // camera and source names in a log line
constexpr int kStateLength = 9;    // the state text of a camera event
// Limits the language texts read through LangOr, and a system warning's message before the time is
// added to it.
constexpr int kMessageLength = 1023;

// Reads a 64-bit hexadecimal number as the C runtime's scanners do: leading
// blanks, an optional "0x", the digits up to the first other character; 0
// when there are none.
std::uint64_t LenientHex64(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        ++s;
    // The second character is read only when the first is '0', so an empty string is not read past
    // its end.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    std::uint64_t value = 0;
    for (; *s; ++s) {
        int digit;
        if (*s >= '0' && *s <= '9')
            digit = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            digit = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            digit = *s - 'A' + 10;
        else
            break;
        // The number of digits is not limited: beyond sixteen the leading ones are shifted out and
        // the last sixteen remain.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

QString Text(const pugi::xml_node& node)
{
    // pugixml gives an empty string for a null node or one without text, so the result is then an
    // empty QString.
    return QString::fromUtf8(node.child_value());
}

std::int32_t Int(const pugi::xml_node& node)
{
    return platform::LenientInt32(Text(node));
}

std::int64_t Int64Attribute(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_attribute a = node.attribute(name);
    // An absent attribute reads as 0, which callers cannot tell from a written 0.
    return a ? platform::LenientInt64(QString::fromUtf8(a.value())) : 0;
}

bool Is(const pugi::xml_node& node, const char* name)
{
    return std::strcmp(node.name(), name) == 0;
}

std::optional<EventCamera> Lookup(const NotificationContext& context, const QString& address)
{
    // Without a lookup function no camera is known: camera events then come to nothing, and
    // recorder events count as local.
    if (!context.lookup)
        return std::nullopt;
    return context.lookup(address);
}

QString LangOr(const char16_t* section, const char16_t* key, const QString& english)
{
    return LangText(section, key, english, kMessageLength);
}

QString DateTimeText(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return FormatText(u"%d-%02d-%02d %02d:%02d:%02d",
                      {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()});
}

CriticalEventPopup Popup(const QString& message, const QString& caption, std::uint64_t mask, std::int32_t param,
                         const NotificationContext& context)
{
    return CriticalEventPopup{CriticalEventText(message, context.now), caption, CriticalEventRecord{mask, param}};
}

}  // namespace

QString CameraEventAddress(const CCameraInfo& camera)
{
    // Only cameras of address kind 0 are told apart by port and channel: address "cam", port "80"
    // and channel "2" give "cam:80:2". IsCameraEventAddress takes this text apart again, so the
    // two must change together.
    if (camera.GetAddressKind() != 0)
        return camera.GetAddress();
    return camera.GetAddress() + u':' + camera.GetPort() + u':' + camera.GetChannel();
}

// Gives the same answer as comparing with CameraEventAddress, but without building that string for
// each camera tested.
bool IsCameraEventAddress(const CCameraInfo& camera, QStringView address)
{
    const QString& a = camera.GetAddress();
    if (camera.GetAddressKind() != 0)
        return address == a;
    const QString& port = camera.GetPort();
    const QString& channel = camera.GetChannel();
    // The 2 stands for the two colons: "cam", "80" and "2" need 3 + 2 + 1 + 2 = 8 characters. Once
    // the length agrees, the colon checks below cannot index past the end.
    if (address.size() != a.size() + port.size() + channel.size() + 2)
        return false;
    qsizetype at = 0;
    // Compares the next stretch of the address and moves `at` behind it, so the parts have to be
    // asked for in written order.
    auto part = [&](const QString& text) {
        const bool same = address.mid(at, text.size()) == text;
        at += text.size();
        return same;
    };
    auto colon = [&] { return address[at++] == u':'; };
    // Relies on && running from left to right, as each step starts where the one before it
    // stopped.
    return part(a) && colon() && part(port) && colon() && part(channel);
}

QString CriticalEventText(const QString& message, const QDateTime& time)
{
    return message + u'\n' + DateTimeText(time);
}

QString DiscardedSizeText(std::uint64_t bytes)
{
    // Steps of 1024: 1536 bytes give "1.5KB" and 1048576 bytes give "1.0MB". The unit is chosen
    // before rounding, so 1048575 bytes still read "1024.0KB".
    const double kb = static_cast<double>(bytes) / 1024.0;
    if (kb < 1024.0)
        return FormatText(u"%.1fKB", {kb});
    if (kb < 1048576.0)
        return FormatText(u"%.1fMB", {kb / 1024.0});
    return FormatText(u"%.1fGB", {kb / 1048576.0});
}

WarningTexts WarningTexts::Defaults()
{
    // errorCaption and processMemory get no text here; the processors test both for being empty
    // and use another text instead.
    WarningTexts t;
    t.diskFull = QStringLiteral(
        "Recording has been stopped as there is no free space on the selected drives.\r\n"
        "Possible ways to eliminate the problem:\r\n"
        "1. Clean up one of selected drives by removing old records;\r\n"
        "2. Reduce the reserved space (Note, that this can decrease disk performance);\r\n"
        "3. Select \"Overwrite\" recording mode (for old records auto removal);\r\n"
        "4. Add a new drive to the storage.");
    t.eventLogDiskFull = QStringLiteral(
        "There is not enough free space on drive C: to create event log files.\n"
        "Event logging will be disabled until free space of 400Mb becomes available.");
    t.noDisk = QStringLiteral(
        "Camera's recording status is active, but no drive is selected.\r\n"
        "Please, select at least one drive for recording.");
    t.initStorage = QStringLiteral(
        "Storage is not properly initialized to start recording - no one drive among selected is available to "
        "start recording. Please check all drives for free space, access permissions and damages.");
    // The texts with % marks are formats, filled in by the processors; a translation has to suit
    // the same arguments.
    t.diskWrite = QStringLiteral("Drive %c: is damaged.");
    t.driveRestored = QStringLiteral("Drive %c: is restored.");
    t.driveLost = QStringLiteral("Drive %c: is lost.");
    t.driveInitFailure = QStringLiteral("Initialization of drive %c: failed.");
    // Shows no load, although the load is passed along when this text is formatted, for a
    // translation that wants it.
    t.cpu = QStringLiteral("CPU is overloaded.");
    t.memory = QStringLiteral("Memory is lack.(total: %luMB, free: %luMB)");
    t.network = QStringLiteral("Network bandwidth is lack.");
    t.discardedFrame = QStringLiteral(
        "Frames are partially discarded without being recorded.\n"
        "Discarded frames since %s : %lu frames (%s)\n"
        "Please check if disk performance is enough to write whole data from all channels.");
    t.systemCaption = QStringLiteral("System warning");
    t.discardedCaption = QStringLiteral("Oriel recording error");
    return t;
}

WarningTexts WarningTexts::Load()
{
    // Starting from the defaults lets each text serve as its own fallback in the LangOr calls
    // below.
    WarningTexts t = Defaults();
    t.diskFull = LangOr(u"SERVSTATES", u"string-e-diskfull", t.diskFull);
    t.eventLogDiskFull = LangOr(u"SERVSTATES", u"string-e-evlog-diskfull", t.eventLogDiskFull);
    // Falls back to an empty text, on which the evlog_disk_full pop-up uses its message as the
    // caption.
    t.errorCaption = LangOr(u"COMMON", u"msg_error_caption", QString());
    t.noDisk = LangOr(u"SERVSTATES", u"string-e-nodisk", t.noDisk);
    t.initStorage = LangOr(u"SERVSTATES", u"string-e-init", t.initStorage);
    t.diskWrite = LangOr(u"SERVSTATES", u"string-e-write", t.diskWrite);
    t.driveRestored = LangOr(u"SERVSTATES", u"string-e-driverestored", t.driveRestored);
    t.driveLost = LangOr(u"SERVSTATES", u"string-e-drivelost", t.driveLost);
    t.driveInitFailure = LangOr(u"EVENT_SEARCH_DIALOG", u"drive_init_fail", t.driveInitFailure);
    t.cpu = LangOr(u"SERVSTATES", u"string-e-system-cpu", t.cpu);
    t.memory = LangOr(u"SERVSTATES", u"string-e-system-memory", t.memory);
    // Falls back to an empty text, on which the over_memory warning shows its event text instead.
    t.processMemory = LangOr(u"SERVSTATES", u"string-e-system-proc-memory", QString());
    t.network = LangOr(u"SERVSTATES", u"string-e-system-net", t.network);
    t.discardedFrame = LangOr(u"SERVSTATES", u"string-e-discarded-frame", t.discardedFrame);
    t.systemCaption = LangOr(u"SERVSTATES", u"string-e-system-caption", t.systemCaption);
    t.discardedCaption = LangOr(u"SERVSTATES", u"string-e-discarded-frame-caption", t.discardedCaption);
    return t;
}

// The returned node points into `document`, which must stay alive and unchanged while a processor
// works on it.
pugi::xml_node NotificationRoot(pugi::xml_document& document, const QString& text)
{
    // Parsed from the UTF-16 text as it is: pugixml converts it once, into
    // its own buffer (no UTF-8 copy first).
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.utf16(), static_cast<std::size_t>(text.size()) * sizeof(char16_t),
                             pugi::parse_default, pugi::encoding_utf16);
    // A text that does not parse gives a null node, which each processor answers with an untouched
    // outcome.
    if (!parsed)
        return {};
    // Passes over a declaration or comments that stand before the root element.
    return document.document_element();
}

// ---- Camera and sensor events ---------------------------------------------------

NotificationOutcome ProcessServerEvent(const pugi::xml_node& root, const NotificationContext& context)
{
    // Collects the children first and decides afterwards, so their order in the notification does
    // not matter. When an element is repeated, the last one counts.
    NotificationOutcome out;
    if (!root)
        return out;
    std::optional<EventCamera> camera;
    std::uint64_t mask = 0;
    QString eventText;
    std::uint32_t time = 0;
    QString stateText;
    // All bits set stands for a notification that names no server_id.
    std::uint64_t serverId = ~0ULL;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (Is(child, "addr")) {
            camera = Lookup(context, Text(child));
        } else if (Is(child, "event_id")) {
            mask = LenientHex64(child.child_value());
            // Cleared so that a repeated event_id cannot keep the name found for the one before
            // it.
            eventText.clear();
            for (std::size_t i = 0; i < context.cameraEvents.size() && i < kCameraEventCount; ++i) {
                // The first table entry sharing any bit gives the name, so for a mask with several
                // bits the table's order decides.
                if (context.cameraEvents[i].mask & mask) {
                    eventText = context.cameraEvents[i].name;
                    break;
                }
            }
        } else if (Is(child, "time")) {
            time = static_cast<std::uint32_t>(Int(child));
        } else if (Is(child, "state")) {
            // Cut before it is read as a number below, so only the first nine characters count.
            stateText = Text(child).left(kStateLength);
        } else if (Is(child, "server_id")) {
            serverId = LenientHex64(child.child_value());
        }
    }
    // An unknown camera or a mask of 0 ends here, with neither a log line nor a handler run.
    if (!camera || mask == 0)
        return out;
    const ViewTexts& texts = *context.texts;
    const int state = platform::LenientInt32(stateText);
    if (mask >= 128 && mask <= 1024) {
        switch (mask) {
        case 128: eventText = texts.buzzer; break;
        case 256: eventText = FormatText(texts.alarmN, {1}); break;
        case 512: eventText = FormatText(texts.alarmN, {2}); break;
        case 1024: eventText = FormatText(texts.alarmN, {3}); break;
        default: eventText = FormatText(texts.alarmN, {4}); break;
        }
    }
    // The constant selects bits 3 to 12, 14 and 16, the events whose text gets an on or off word.
    // Mask 8 with state "1" gets the on text and with "0" the off text; mask 1 gets neither, nor
    // does an event with an empty or absent state.
    if (!stateText.isEmpty() && !eventText.isEmpty() && (static_cast<std::uint32_t>(mask) & 0x15FF8u))
        eventText += u' ' + (state > 0 ? texts.on : texts.off);
    const QString name = camera->name.left(kNameLength);
    // A missing camera name or event text costs only the log line; the handlers below still run.
    if (!name.isEmpty() && !eventText.isEmpty())
        out.log = EventLogEntry{name, eventText, serverId, mask, time};
    out.runHandlers = true;
    // Moves the camera away, so its name has to be taken before this.
    out.camera = std::move(camera);
    out.mask = mask;
    out.state = state;
    return out;
}

// ---- Recorder events -----------------------------------------------------------------

NotificationOutcome ProcessLocalEvent(const pugi::xml_node& root, const NotificationContext& context)
{
    // Event children are handled in document order, and one that takes effect overwrites the mask
    // of those before it. What a child does not set, such as the event text or the pop-up, stays
    // as an earlier one left it. The details that depend on several children are put together
    // after the loop.
    NotificationOutcome out;
    if (!root)
        return out;
    const ViewTexts& texts = *context.texts;
    const WarningTexts& warnings = *context.warnings;

    std::optional<EventCamera> camera;
    if (const pugi::xml_node addr = root.child("addr")) {
        const QString address = Text(addr);
        // Addresses starting with "External." are not looked up, so their events are logged under
        // the local event name.
        if (!address.startsWith(u"External."))
            camera = Lookup(context, address);
    }

    std::uint64_t mask = 0;
    int state = 0;
    QString eventText;
    QString addressText;
    QString executorText;
    std::uint32_t time = 0;
    std::optional<CriticalEventPopup> popup;
    // Kept optional so that a notification without server_id skips the configuration check after
    // the loop.
    std::optional<std::uint64_t> serverId;
    bool settingsModified = false;
    bool driveRestored = false;

    // A drive number names drives A: to Z: only; any other leaves the child without effect.
    auto drive = [](const pugi::xml_node& child) -> std::optional<int> {
        const int d = Int(child);
        if (d < 0 || d > 25)
            return std::nullopt;
        return d;
    };
    // Expects a number that `drive` has passed: 0 gives A, 2 gives C and 25 gives Z.
    auto driveLetter = [](int d) { return QString(QChar(u'A' + d)); };

    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (Is(child, "server_id")) {
            serverId = LenientHex64(child.child_value());
        } else if (Is(child, "srv_connect")) {
            const int v = Int(child);
            // The masks as the event tables name them: a connection is "Camera connected".
            mask = v ? eventmask::kCameraConnected : eventmask::kCameraDisconnected;
            state = 1;
            eventText = v ? texts.cameraConnected : texts.cameraDisconnected;
        } else if (Is(child, "cfg_modify")) {
            const int v = Int(child);
            mask = eventmask::kSettingsModified;
            state = v;
            // A value of 0 still sets the mask for the handlers, but gives no event text and
            // reports no configuration change.
            settingsModified = v != 0;
            if (v)
                eventText = texts.settingsModified;
        } else if (Is(child, "disk_full")) {
            const int v = Int(child);
            mask = eventmask::kDiskFull;
            state = 1;
            // Only a negative value sets a log text, while the pop-up is raised for each value and
            // carries it as its parameter.
            if (v < 0)
                eventText = texts.diskFull;
            popup = Popup(FormatText(warnings.diskFull), QString(), mask, v, context);
        } else if (Is(child, "evlog_disk_full")) {
            mask = eventmask::kEventLogDiskFull;
            const QString message = FormatText(warnings.eventLogDiskFull);
            // This child sets no event text, and its mask is also kept out of the log after the
            // loop.
            popup = Popup(message, warnings.errorCaption.isEmpty() ? message : warnings.errorCaption, mask, 0,
                          context);
        } else if (Is(child, "ev_start")) {
            const int v = Int(child);
            mask = eventmask::kRecorderStart;
            state = v;
            eventText = v ? texts.clientStarted : texts.recorderTerminated;
        } else if (Is(child, "no_selected_disk")) {
            mask = eventmask::kNoSelectedDisk;
            state = 1;
            eventText = texts.noSelectedDisk;
            popup = Popup(FormatText(warnings.noDisk), QString(), mask, 0, context);
        } else if (Is(child, "init_storage_error")) {
            mask = eventmask::kInitStorageError;
            state = 1;
            eventText = texts.storageInitFailed;
            popup = Popup(FormatText(warnings.initStorage), QString(), mask, 0, context);
        } else if (Is(child, "disk_write_error")) {
            const std::optional<int> d = drive(child);
            // Leaving before anything is assigned keeps the results of earlier children whole.
            if (!d)
                continue;
            mask = eventmask::kDiskWriteError;
            state = 1;
            eventText = texts.diskWriteFailure;
            popup = Popup(FormatText(warnings.diskWrite, {driveLetter(*d)}), QString(), mask, *d, context);
        } else if (Is(child, "drive_restored")) {
            const std::optional<int> d = drive(child);
            if (!d)
                continue;
            mask = eventmask::kDriveRestored;
            state = 1;
            // The handlers get the number as it was written, the operator a letter: "2" is handed
            // on as "2", while the pop-up names drive C.
            executorText = Text(child);
            popup = Popup(FormatText(warnings.driveRestored, {driveLetter(*d)}), QString(), mask, *d, context);
            // Becomes stopLocalRecorder in the outcome; a lost drive does not set it.
            driveRestored = true;
        } else if (Is(child, "drive_lost")) {
            const std::optional<int> d = drive(child);
            if (!d)
                continue;
            mask = eventmask::kDriveLost;
            state = 1;
            executorText = Text(child);
            popup = Popup(FormatText(warnings.driveLost, {driveLetter(*d)}), QString(), mask, *d, context);
        } else if (Is(child, "drive_initialization_error")) {
            const std::optional<int> d = drive(child);
            if (!d)
                continue;
            mask = eventmask::kDriveInitError;
            state = 1;
            const QString message = FormatText(warnings.driveInitFailure, {driveLetter(*d)});
            // Only the log text is cut to the event buffer; the pop-up below shows the whole
            // message.
            eventText = message.left(ViewTexts::kEventBuffer - 1);
            executorText = Text(child);
            popup = Popup(message, QString(), mask, *d, context);
        } else if (Is(child, "virtual")) {
            const int v = Int(child);
            const pugi::xml_attribute indexAttribute = child.attribute("index");
            // An absent index counts as 1.
            const int index = indexAttribute ? platform::LenientInt32(QString::fromUtf8(indexAttribute.value())) : 1;
            static constexpr std::uint64_t kTimeEvents[] = {kEventTime1, kEventTime2, kEventTime3, kEventTime4};
            // Index 3 takes kTimeEvents[2]; the range check keeps other numbers, such as 0 or 5,
            // from reading outside the table and gives them the first time event.
            mask = (index >= 1 && index <= 4) ? kTimeEvents[index - 1] : kEventTime1;
            state = v;
            eventText = QStringLiteral("Virtual event");
        } else if (Is(child, "client_connect")) {
            const int v = Int(child);
            // The lowest bit tells a connection from a disconnection, as the state is 1 for both.
            mask = eventmask::kClientConnections | (v ? 1u : 0u);
            state = 1;
            eventText = v ? texts.clientConnected : texts.clientDisconnected;
        } else if (Is(child, "addr")) {
            // Kept as text apart from the camera lookup above, for the suffix added after the
            // loop.
            addressText = Text(child).left(ViewTexts::kEventBuffer - 1);
        } else if (Is(child, "time")) {
            time = static_cast<std::uint32_t>(Int(child));
        }
    }

    // The server_id holds two 32-bit halves, low and high, which are combined with the camera's
    // channel number and compared with the configId the client holds. A difference means the
    // client's configuration is out of date. An absent or zero server_id proves nothing and is
    // passed over.
    if (serverId && camera && *serverId != 0 &&
        CCameraInfo::ConfigIdOnChannel(static_cast<DWORD>(*serverId), static_cast<DWORD>(*serverId >> 32),
                                       camera->channelNumber) != camera->configId)
        out.configurationChanged = true;
    if (settingsModified)
        out.configurationChanged = true;
    out.stopLocalRecorder = driveRestored;
    // Tests bit 37 of the whole mask. The address goes in brackets behind the text, so "Connected"
    // and "host" give "Connected(host)". This has to follow the loop, since addr may come after
    // the event element.
    if ((mask >> 32) & 0x20)
        eventText += u'(' + addressText + u')';
    out.popup = std::move(popup);
    // The camera's name is the source where the lookup found one, else the local event name.
    const QString source = camera ? camera->name.left(kNameLength) : texts.localEvent;
    // The entry carries all bits set in place of a server id, even when the notification named
    // one.
    if (!source.isEmpty() && !eventText.isEmpty() && mask != eventmask::kEventLogDiskFull)
        out.log = EventLogEntry{source, eventText, ~0ULL, mask, time};
    // Set for any valid root: when no child gave an event, the handlers are run with a mask of 0.
    out.runHandlers = true;
    out.mask = mask;
    out.state = state;
    // A camera's name goes before the drive number, and is not shortened here as it is for the
    // log.
    out.executorText = camera ? camera->name : executorText;
    return out;  // the client's handlers run: no camera is handed on
}

// ---- System warnings ----------------------------------------------------------------

NotificationOutcome ProcessSystemEvent(const pugi::xml_node& root, const NotificationContext& context)
{
    // Builds at most one pop-up and one log line; with several warning children the last one gives
    // the texts and the mask. Handlers are not requested here.
    NotificationOutcome out;
    if (!root)
        return out;
    const ViewTexts& texts = *context.texts;
    const WarningTexts& warnings = *context.warnings;
    std::uint32_t time = 0;
    QString eventText;
    QString message;
    QString caption;
    std::uint64_t mask = 0;
    bool warned = false;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (Is(child, "time")) {
            time = static_cast<std::uint32_t>(Int(child));
            // Skips the `warned` mark, so a notification holding only a time raises no pop-up.
            continue;
        }
        if (Is(child, "over_cpu")) {
            const QString load = Text(child);
            eventText = FormatText(u"%s(%s%%)", {texts.cpuOverload, load});
            message = FormatText(warnings.cpu, {load});
            mask = eventmask::kCpuOverload;
            caption = warnings.systemCaption;
        } else if (Is(child, "out_of_memory")) {
            const std::int64_t total = Int64Attribute(child, "total");
            const std::int64_t free = Int64Attribute(child, "free");
            // The log text shows the values cut to 32 bits, the pop-up message below the full
            // 64-bit ones.
            eventText = FormatText(u"%s(total: %ldMB, free: %ldMB)",
                                   {texts.memoryLack, static_cast<long long>(static_cast<std::int32_t>(total)),
                                    static_cast<long long>(static_cast<std::int32_t>(free))});
            message = FormatText(warnings.memory, {static_cast<long long>(total), static_cast<long long>(free)});
            mask = eventmask::kOutOfMemory;
            caption = warnings.systemCaption;
        } else if (Is(child, "over_memory")) {
            eventText = texts.memoryExcess;
            message = warnings.processMemory.isEmpty() ? eventText : FormatText(warnings.processMemory);
            mask = eventmask::kProcessMemory;
            caption = warnings.systemCaption;
        } else if (Is(child, "over_network")) {
            const std::int64_t bandwidth = Int64Attribute(child, "bandwidth");
            const std::int64_t received = Int64Attribute(child, "received");
            const std::int64_t sent = Int64Attribute(child, "sent");
            // Turns a bandwidth in bits into bytes, to match the two counts. With 100000000 this
            // is 12500000, and 11250000 bytes received and sent together give 11250000 * 100 /
            // 12500000 = 90 percent.
            const std::int64_t perSecond = bandwidth / 8;
            // A bandwidth below 8, or an absent one, divides to 0; the load is then given as 0
            // instead of dividing by zero.
            const long long load = perSecond == 0 ? 0 : static_cast<long long>((received + sent) * 100 / perSecond);
            eventText = FormatText(u"%s(%ld%%)", {texts.networkLack, load});
            message = FormatText(u"%s(%ld%%)", {warnings.network, load});
            mask = eventmask::kNetworkOverload;
            caption = warnings.systemCaption;
        } else if (Is(child, "discarded_frame")) {
            const std::int64_t lastNotify = Int64Attribute(child, "last_notify");
            const std::int64_t count = Int64Attribute(child, "total_count");
            const pugi::xml_attribute sizeAttribute = child.attribute("total_size");
            const std::uint64_t size =
                sizeAttribute ? static_cast<std::uint64_t>(platform::LenientInt64(QString::fromUtf8(sizeAttribute.value())))
                              : 0;
            // last_notify is in seconds since 1970 and shown in the PC's local time; an absent
            // attribute therefore shows the start of 1970.
            const QString timeText = DateTimeText(QDateTime::fromSecsSinceEpoch(lastNotify).toLocalTime());
            const QString sizeText = DiscardedSizeText(size);
            // Only the low 32 bits of the count are shown, in the log and in the pop-up alike.
            const unsigned long long frames = static_cast<std::uint32_t>(count);
            eventText = FormatText(u"%s(%lu frames, %s)", {texts.framesDiscarded, frames, sizeText});
            message = FormatText(warnings.discardedFrame, {timeText, frames, sizeText});
            mask = eventmask::kFrameDiscarded;
            caption = warnings.discardedCaption;
        } else {
            // An unknown element is passed over without marking a warning, so it changes neither
            // texts nor mask.
            continue;
        }
        warned = true;
    }
    // A notification that warns of nothing raises no pop-up.
    if (warned)
        out.popup = CriticalEventPopup{CriticalEventText(message.left(kMessageLength), context.now),
                                       caption.left(4095), CriticalEventRecord{mask, 0}};
    // Without a warning child the event text is still empty, so nothing is logged either.
    if (!texts.localEvent.isEmpty() && !eventText.isEmpty())
        out.log = EventLogEntry{texts.localEvent, eventText.left(ViewTexts::kEventBuffer - 1), ~0ULL, mask, time};
    return out;
}
