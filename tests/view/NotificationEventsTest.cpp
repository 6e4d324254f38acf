// Recorder notifications without the view: what each text means, the
// handlers' plans, the mail text and the bounded queues.

#include <gtest/gtest.h>

#include <QTimeZone>
#include <atomic>
#include <thread>

#include "common/CameraInfo.h"
#include "view/EventActions.h"
#include "view/NotificationEvents.h"
#include "view/NotificationQueue.h"

namespace {

// The one clock of these tests. Its single-digit month, day, hour, minute and second show that
// times are padded with zeros: pop-ups and mails must read 2024-03-05 09:07:02.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 7, 2));  // a Tuesday

// Owns what a NotificationContext refers to. The context holds pointers to the two text sets and a
// lookup that captures this, so a fixture must stay alive and in place while a context made from
// it is in use.
struct Fixture {
    ViewTexts texts;
    WarningTexts warnings = WarningTexts::Defaults();
    std::vector<EventTypeInfo> cameraEvents = DefaultCameraEventTable();
    std::vector<EventCamera> cameras;
    std::vector<QString> addresses;

    NotificationContext Context()
    {
        NotificationContext c;
        c.texts = &texts;
        c.warnings = &warnings;
        c.cameraEvents = cameraEvents;
        c.now = kNow;
        // Compares the whole address, case included, and gives the first match. The cameras and
        // addresses vectors run in parallel: the index found in one selects the entry in the
        // other.
        c.lookup = [this](const QString& address) -> std::optional<EventCamera> {
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                if (addresses[i] == address)
                    return cameras[i];
            }
            return std::nullopt;
        };
        return c;
    }
    // The configuration id is a parameter of its own and is not read from the camera, so a test
    // can choose the id the list is to hold; 0 stands for a camera without one.
    void AddCamera(const CCameraInfo& camera, std::uint64_t configId = 0)
    {
        cameras.push_back(EventCamera{camera.GetName(), camera.GetUniqueId(), configId, camera.ChannelNumber(),
                                      camera.GetEventHandlers()});
        // Must go with the push above, or the indexes the lookup relies on drift apart.
        addresses.push_back(CameraEventAddress(camera));
    }
};

// Runs one of the processing functions on a text. The document is a local because the root node is
// only a handle into it: it has to live through the call, and it is gone when the test looks at
// the outcome.
NotificationOutcome Process(NotificationOutcome (*process)(const pugi::xml_node&, const NotificationContext&),
                        const QString& xml, Fixture& f)
{
    pugi::xml_document document;
    return process(NotificationRoot(document, xml), f.Context());
}

// Building an address and recognizing one must agree. A camera of the first kind is known by
// address, port and channel joined with colons; the one with a URL by the URL alone, without its
// port 554 or channel 1.
TEST(CameraEventAddress, OneRuleForEveryKind)
{
    const CCameraInfo kelm(u"G", u"Door", u"192.168.0.10", u"2220", u"3", 0, u"TCP", u"", u"");
    EXPECT_EQ(CameraEventAddress(kelm), u"192.168.0.10:2220:3");
    const CCameraInfo rtsp(u"G", u"Gate", u"rtsp://10.0.0.2/live", u"554", u"1", 0, u"TCP", u"", u"");
    EXPECT_NE(rtsp.GetAddressKind(), 0);
    EXPECT_EQ(CameraEventAddress(rtsp), u"rtsp://10.0.0.2/live");
    // Mostly near misses of the first camera: a channel that only begins with 3, no channel, a
    // host that is one digit shorter, and a semicolon in place of either colon. A match by prefix
    // or by loose separators would accept some of them.
    for (const char* text : {"192.168.0.10:2220:3", "192.168.0.10:2220:31", "192.168.0.10:2220", "192.168.0.1:2220:3",
                             "192.168.0.10;2220:3", "192.168.0.10:2220;3", "", "rtsp://10.0.0.2/live"}) {
        const QString t = QString::fromUtf8(text);
        EXPECT_EQ(IsCameraEventAddress(kelm, t), t == CameraEventAddress(kelm)) << text;
        EXPECT_EQ(IsCameraEventAddress(rtsp, t), t == CameraEventAddress(rtsp)) << text;
    }
}

TEST(ServerEvent, EventTextsStatesAndMatching)
{
    Fixture f;
    f.AddCamera(CCameraInfo(u"G", u"Door", u"192.168.0.10", u"2220", u"3", 0, u"TCP", u"", u""));
    f.AddCamera(CCameraInfo(u"G", u"Gate", u"rtsp://10.0.0.2/live", u"554", u"1", 0, u"TCP", u"", u""));
    // Log line and handlers are decided separately. Event 1 on a known camera has no text and so
    // no line, yet its handlers run; event 0, or an address that is not in the list, gives
    // neither. Texts are compared exactly, so "Alarm4" for 10000 and "Alarm 4" for 180 are two
    // different rows.
    const struct {
        const char* addr;
        const char* eventId;
        const char* state;  // null: no state child
        const char* text;   // null: no log line
        bool handlers;
    } cases[] = {
        {"192.168.0.10:2220:3", "100", nullptr, "Alarm 1", true},
        {"192.168.0.10:2220:3", "80", nullptr, "Buzzer", true},
        {"192.168.0.10:2220:3", "10000", nullptr, "Alarm4", true},
        {"192.168.0.10:2220:3", "180", nullptr, "Alarm 4", true},
        {"192.168.0.10:2220:3", "1000", "1", "Motion On", true},
        {"192.168.0.10:2220:3", "1000", "0", "Motion Off", true},
        {"192.168.0.10:2220:3", "2000", "1", "Serial event", true},
        {"192.168.0.10:2220:3", "1", "1", nullptr, true},  // no row: handlers still run
        {"192.168.0.10:2220:3", "0", "1", nullptr, false},
        {"rtsp://10.0.0.2/live", "1000", "1", "Motion On", true},
        {"RTSP://10.0.0.2/live", "1000", "1", nullptr, false},  // case-sensitive
        {"192.168.0.10:2220:4", "1000", "1", nullptr, false},
    };
    for (const auto& c : cases) {
        QString xml = QStringLiteral("<e><addr>%1</addr><event_id>%2</event_id><time>1700000000</time>")
                          .arg(QString::fromUtf8(c.addr), QString::fromUtf8(c.eventId));
        // Left out entirely for a null state, because a missing child is a case of its own: it
        // must be read as state 0, which the last check of the loop asks for.
        if (c.state)
            xml += QStringLiteral("<state>%1</state>").arg(QString::fromUtf8(c.state));
        xml += QStringLiteral("<server_id>ff</server_id></e>");
        const NotificationOutcome out = Process(&ProcessServerEvent, xml, f);
        SCOPED_TRACE(std::string(c.addr) + " " + c.eventId);
        EXPECT_EQ(out.runHandlers, c.handlers);
        if (c.text) {
            ASSERT_TRUE(out.log);
            EXPECT_EQ(out.log->text, QString::fromUtf8(c.text));
            // The id is hexadecimal text: "ff" is 255.
            EXPECT_EQ(out.log->serverId, 0xFFu);
            EXPECT_EQ(out.log->time, 1700000000u);
        } else {
            EXPECT_FALSE(out.log);
        }
        // Handlers need the camera they belong to, so an outcome that runs them must carry it,
        // with or without a log line.
        if (c.handlers) {
            ASSERT_TRUE(out.camera);
            EXPECT_EQ(out.state, c.state ? QByteArray(c.state).toInt() : 0);
        }
    }
}

// Covers both ways to be useless: texts that give no element at all, and well-formed ones that say
// nothing, such as an empty element or an event id that is no number. Neither may reach the log or
// the handlers.
TEST(ServerEvent, MalformedAndEmptyTextsAreDropped)
{
    Fixture f;
    for (const char* text : {"", "<e><addr>", "not xml at all", "<?xml version=\"1.0\"?>", "<e/>",
                             "<e><event_id>zz</event_id></e>"}) {
        const NotificationOutcome out = Process(&ProcessServerEvent, QString::fromUtf8(text), f);
        EXPECT_FALSE(out.runHandlers) << text;
        EXPECT_FALSE(out.log) << text;
    }
}

// The text is parsed from its UTF-16 form: characters outside ASCII and
// beyond the basic plane come through; broken texts give no root.
TEST(NotificationRoot, ReadsTheTextAsItIs)
{
    struct Case {
        QString text;
        const char* child;  // UTF-8 of the first child's text; null: no root
    };
    // Expected values are UTF-8 bytes, as child_value() returns them here: the euro sign takes
    // three. The second text is one character beyond the basic plane, two UTF-16 units in the
    // QString and four bytes afterwards. An entity arrives decoded.
    const Case cases[] = {
        {QStringLiteral("<e><addr>T\u00fcr \u20ac</addr></e>"), "T\xc3\xbcr \xe2\x82\xac"},
        {QString::fromUtf8("<e><addr>\xf0\x9d\x84\x9e</addr></e>"), "\xf0\x9d\x84\x9e"},
        {QStringLiteral("<e><addr>a&amp;b</addr></e>"), "a&b"},
        {QString(), nullptr},
        {QStringLiteral("<e><addr>"), nullptr},
        {QStringLiteral("plain"), nullptr},
    };
    for (const Case& c : cases) {
        pugi::xml_document document;
        const pugi::xml_node root = NotificationRoot(document, c.text);
        if (!c.child) {
            EXPECT_FALSE(root) << c.text.toStdString();
            continue;
        }
        ASSERT_TRUE(root) << c.text.toStdString();
        EXPECT_STREQ(root.first_child().child_value(), c.child);
    }
    // A lone surrogate neither crashes nor keeps the rest from being read.
    QString broken = QStringLiteral("<e><addr>x</addr></e>");
    // "<e><addr>" is 9 characters long, so the lone surrogate lands directly before the x. What it
    // turns into is left open; only the x after it is required.
    broken.insert(9, QChar(0xD800));
    pugi::xml_document document;
    const pugi::xml_node root = NotificationRoot(document, broken);
    ASSERT_TRUE(root);
    EXPECT_EQ(std::string(root.first_child().child_value()).back(), 'x');
}

// Maps each child of a local notification to its mask, state, log text and pop-up. Handlers are
// asked to run in all these cases, even where the mask stays 0, and no camera is set, since no
// body names one of the list.
TEST(LocalEvent, ChildrenTable)
{
    Fixture f;
    // Drive numbers count from A = 0: 2 is C, 3 is D and 25 is Z; 30, 99 and -1 name no drive and
    // leave everything at zero. A virtual index selects a bit from 1 on, so index 3 gives 1 << 2 =
    // 4 in the upper half of the mask; a missing index or 9 falls back to the first bit. For
    // srv_connect the mask tells the direction and the state is 1 both times, while client_connect
    // adds the lowest bit for a connection.
    const struct {
        const char* body;
        std::uint64_t mask;
        int state;
        const char* text;    // null: no log line
        const char* popup;   // start of the pop-up message; null: none
        int param;
    } cases[] = {
        {"<srv_connect>1</srv_connect>", eventmask::kCameraConnected, 1, "camera connected", nullptr, 0},
        {"<srv_connect>0</srv_connect>", eventmask::kCameraDisconnected, 1, "camera disconnected", nullptr, 0},
        {"<cfg_modify>0</cfg_modify>", 0x80000000ULL, 0, nullptr, nullptr, 0},
        {"<cfg_modify>3</cfg_modify>", 0x80000000ULL, 3, "settings modified", nullptr, 0},
        {"<disk_full>0</disk_full>", 0x20000000ULL, 1, nullptr, "Recording has been stopped", 0},
        {"<disk_full>-1</disk_full>", 0x20000000ULL, 1, "disk full", "Recording has been stopped", -1},
        {"<evlog_disk_full/>", 0x10ULL << 32, 0, nullptr, "There is not enough free space", 0},
        {"<ev_start>1</ev_start>", 0x10000000ULL, 1, "VMS started", nullptr, 0},
        {"<ev_start>0</ev_start>", 0x10000000ULL, 0, "NVR terminated", nullptr, 0},
        {"<no_selected_disk/>", 0x4000000ULL, 1, "no selected disc", "Camera's recording status", 0},
        {"<init_storage_error/>", 0x2000000ULL, 1, "init storage failed", "Storage is not properly", 0},
        {"<disk_write_error>2</disk_write_error>", 0x8000000ULL, 1, "disk write failure", "Drive C: is damaged.", 2},
        {"<disk_write_error>30</disk_write_error>", 0, 0, nullptr, nullptr, 0},
        {"<drive_lost>-1</drive_lost>", 0, 0, nullptr, nullptr, 0},
        {"<drive_lost>99</drive_lost>", 0, 0, nullptr, nullptr, 0},
        {"<drive_lost>25</drive_lost>", 0x1000001ULL, 1, nullptr, "Drive Z: is lost.", 25},
        {"<drive_initialization_error>3</drive_initialization_error>", 0x8000001ULL, 1,
         "Initialization of drive D: failed.", "Initialization of drive D: failed.", 3},
        {"<virtual index=\"3\">1</virtual>", 0x4ULL << 32, 1, "Virtual event", nullptr, 0},
        {"<virtual>0</virtual>", 0x1ULL << 32, 0, "Virtual event", nullptr, 0},
        {"<virtual index=\"9\">1</virtual>", 0x1ULL << 32, 1, "Virtual event", nullptr, 0},
        {"<client_connect>1</client_connect><addr>10.0.0.7</addr>", (0x20ULL << 32) | 1, 1,
         "Client connected(10.0.0.7)", nullptr, 0},
        {"<client_connect>0</client_connect>", 0x20ULL << 32, 1, "Client disconnected()", nullptr, 0},
        {"<time>5</time>", 0, 0, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const NotificationOutcome out =
            Process(&ProcessLocalEvent, QStringLiteral("<n>%1</n>").arg(QString::fromUtf8(c.body)), f);
        EXPECT_TRUE(out.runHandlers);
        EXPECT_FALSE(out.camera);
        EXPECT_EQ(out.mask, c.mask);
        EXPECT_EQ(out.state, c.state);
        if (c.text) {
            ASSERT_TRUE(out.log);
            EXPECT_EQ(out.log->source, u"Local event");
            EXPECT_EQ(out.log->text, QString::fromUtf8(c.text));
            // All bits set marks a line without a server id, as none of these bodies has a
            // server_id child. It cannot be taken for id 0.
            EXPECT_EQ(out.log->serverId, ~0ULL);
        } else {
            EXPECT_FALSE(out.log);
        }
        if (c.popup) {
            ASSERT_TRUE(out.popup);
            // Only the start and the end are compared, so the wording between them may change. The
            // end is the context's clock, not a time from the notification.
            EXPECT_TRUE(out.popup->message.startsWith(QString::fromUtf8(c.popup))) << out.popup->message.toStdString();
            EXPECT_TRUE(out.popup->message.endsWith(u"\n2024-03-05 09:07:02"));
            EXPECT_EQ(out.popup->record.mask, c.mask);
            EXPECT_EQ(out.popup->record.param, c.param);
        } else {
            EXPECT_FALSE(out.popup);
        }
    }
}

// Warning texts come from the language and may hold other placeholders than the code expects. With
// three %s and a %c in place of the usual text, the drive must still be filled in first: 0 becomes
// A.
TEST(LocalEvent, LanguageTextWithForeignPlaceholdersStaysReadable)
{
    Fixture f;
    f.warnings.diskWrite = QStringLiteral("%s%s%s broken %c");
    const NotificationOutcome out =
        Process(&ProcessLocalEvent, QStringLiteral("<n><disk_write_error>0</disk_write_error></n>"), f);
    ASSERT_TRUE(out.popup);
    EXPECT_TRUE(out.popup->message.startsWith(u"A")) << out.popup->message.toStdString();
}

TEST(LocalEvent, CameraAddressConfigIdAndStop)
{
    Fixture f;
    // The id is handed over in two parts, 0x2a000000 as the lower 32 bits and 1 above them, which
    // together make the 0x12a000000 that the cases below compare with.
    CCameraInfo door(u"G", u"Door", u"10.0.0.5", u"2220", u"1", 0, u"TCP", u"", u"");
    // The id the list holds, as the camera stored it from the recorder's 12a000000.
    f.AddCamera(door, CCameraInfo::ConfigIdOnChannel(0x2a000000u, 1u, door.ChannelNumber()));

    // The camera's name is the source and the handlers' text; the client's handlers run.
    NotificationOutcome out = Process(&ProcessLocalEvent,
                                      QStringLiteral("<n><addr>10.0.0.5:2220:1</addr><cfg_modify>1</cfg_modify>"
                                                     "<server_id>13b000000</server_id></n>"),
                                      f);
    // The address finds the camera, so its name replaces "Local event" as the source. The
    // outcome's camera stays empty all the same: this is still a local event, and the name travels
    // as text only.
    ASSERT_TRUE(out.log);
    EXPECT_EQ(out.log->source, u"Door");
    EXPECT_EQ(out.executorText, u"Door");
    EXPECT_FALSE(out.camera);
    EXPECT_TRUE(out.configurationChanged);

    // The recorder's configuration changed: a settings change, or a configuration
    // id of a camera of the list that the camera does not hold (as stored).
    struct Case {
        const char* children;
        bool changed;
    };
    // 13b000000 differs from the stored 12a000000 and counts as a change. 12a000005 does not,
    // because it is brought to its stored form first; compared raw it would report a change on
    // each such notification. An id of 0 says nothing, and an unknown address has no stored id to
    // compare with.
    const Case cases[] = {
        {"<addr>10.0.0.5:2220:1</addr><server_id>13b000000</server_id>", true},
        {"<addr>10.0.0.5:2220:1</addr><server_id>12a000000</server_id>", false},
        {"<addr>10.0.0.5:2220:1</addr><server_id>12a000005</server_id>", false},  // stored as 12a000000
        {"<addr>10.0.0.5:2220:1</addr><server_id>0</server_id>", false},
        {"<addr>10.0.0.9:2220:1</addr><server_id>13b000000</server_id>", false},  // no camera of the list
        {"<cfg_modify>1</cfg_modify>", true},
        {"<cfg_modify>0</cfg_modify>", false},
        {"<ev_start>1</ev_start>", false},
    };
    for (const Case& c : cases) {
        out = Process(&ProcessLocalEvent, QStringLiteral("<n>%1</n>").arg(QLatin1String(c.children)), f);
        EXPECT_EQ(out.configurationChanged, c.changed) << c.children;
    }

    // "External." never names a camera.
    f.AddCamera(CCameraInfo(u"G", u"Ext", u"External.1", u"", u"", 2, u"TCP", u"", u""));
    // A camera with this very address was just added to the list, so the source shows that the
    // prefix is ruled out, not that the lookup found nothing.
    out = Process(&ProcessLocalEvent, QStringLiteral("<n><addr>External.1</addr><ev_start>1</ev_start></n>"), f);
    ASSERT_TRUE(out.log);
    EXPECT_EQ(out.log->source, u"Local event");

    // A restored drive stops the local recorder; its text goes to the handlers.
    out = Process(&ProcessLocalEvent, QStringLiteral("<n><drive_restored>4</drive_restored></n>"), f);
    // Drive 4 is E. The executor text is the number as it was received, while the pop-up shows the
    // letter.
    EXPECT_TRUE(out.stopLocalRecorder);
    EXPECT_EQ(out.executorText, u"4");
    ASSERT_TRUE(out.popup);
    EXPECT_TRUE(out.popup->message.startsWith(u"Drive E: is restored."));
    // 26 is one past Z (25), so it names no drive and must not stop the recorder.
    out = Process(&ProcessLocalEvent, QStringLiteral("<n><drive_restored>26</drive_restored></n>"), f);
    EXPECT_FALSE(out.stopLocalRecorder);
}

// System warnings differ from local events in that they never ask for handlers in this table: they
// give a log line and a pop-up under the same mask, or nothing for children that are not warnings.
TEST(SystemEvent, WarningsTable)
{
    QTimeZone::systemTimeZone();
    Fixture f;
    // The network load counts both directions in bits: (6000 + 4000) * 8 is 80% of 100000. A
    // bandwidth of 4 reports 0% and no absurdly high share. For discarded frames, 5242880 bytes
    // are 5 * 1024 * 1024, hence 5.0MB; there the log and the pop-up use different texts and the
    // caption is another one too.
    const struct {
        const char* body;
        const char* text;     // the log line; null: none
        const char* message;  // start of the pop-up's message; null: no pop-up
        const char* caption;
        std::uint64_t mask;
    } cases[] = {
        {"<over_cpu>97</over_cpu>", "CPU is overloaded.(97%)", "CPU is overloaded.", "System warning", 0x80ULL << 32},
        {"<out_of_memory total=\"512\" free=\"3\"/>", "Memory is lack.(total: 512MB, free: 3MB)",
         "Memory is lack.(total: 512MB, free: 3MB)", "System warning", 0x100ULL << 32},
        {"<over_memory/>", "Process memory exceed.", "Process memory exceed.", "System warning", 0x200ULL << 32},
        {"<over_network bandwidth=\"100000\" received=\"6000\" sent=\"4000\"/>", "Network bandwidth is lack.(80%)",
         "Network bandwidth is lack.(80%)", "System warning", 0x400ULL << 32},
        {"<over_network bandwidth=\"4\" received=\"6000\" sent=\"4000\"/>", "Network bandwidth is lack.(0%)",
         "Network bandwidth is lack.(0%)", "System warning", 0x400ULL << 32},
        {"<discarded_frame last_notify=\"0\" total_count=\"12\" total_size=\"5242880\"/>",
         "Frames are discarded(12 frames, 5.0MB)", "Frames are partially discarded", "Oriel recording error",
         0x800ULL << 32},
        {"<time>1700000000</time>", nullptr, nullptr, nullptr, 0},
        {"<unknown>1</unknown>", nullptr, nullptr, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The time child follows the warning in the text, so the expected 7 also shows that it is
        // found after the warning. In the row that is itself a time, two of them and no warning
        // must give nothing.
        const NotificationOutcome out =
            Process(&ProcessSystemEvent, QStringLiteral("<w>%1<time>7</time></w>").arg(QString::fromUtf8(c.body)), f);
        EXPECT_FALSE(out.runHandlers);
        if (c.text) {
            ASSERT_TRUE(out.log);
            EXPECT_EQ(out.log->text, QString::fromUtf8(c.text));
            EXPECT_EQ(out.log->source, u"Local event");
            EXPECT_EQ(out.log->mask, c.mask);
            EXPECT_EQ(out.log->time, 7u);
        } else {
            EXPECT_FALSE(out.log);
        }
        if (c.message) {
            ASSERT_TRUE(out.popup);
            EXPECT_TRUE(out.popup->message.startsWith(QString::fromUtf8(c.message))) << out.popup->message.toStdString();
            // The pop-up carries the context's clock, while the log line above keeps the 7 of the
            // notification.
            EXPECT_TRUE(out.popup->message.endsWith(u"\n2024-03-05 09:07:02"));
            EXPECT_EQ(out.popup->caption, QString::fromUtf8(c.caption));
            EXPECT_EQ(out.popup->record.mask, c.mask);
        } else {
            EXPECT_FALSE(out.popup);
        }
    }
}

// Units step by 1024 and one decimal is kept: 500 * 1024 is still 500.0KB, 3 << 30 is 3.0GB.
// Nothing discarded reads 0.0KB, as KB is the smallest unit. The ULL matters, since 3 << 30 does
// not fit a 32-bit int.
TEST(SystemEvent, DiscardedSizeTexts)
{
    EXPECT_EQ(DiscardedSizeText(5242880), u"5.0MB");
    EXPECT_EQ(DiscardedSizeText(500 * 1024), u"500.0KB");
    EXPECT_EQ(DiscardedSizeText(3ULL << 30), u"3.0GB");
    EXPECT_EQ(DiscardedSizeText(0), u"0.0KB");
}

// ---- Handler plans ------------------------------------------------------------------

std::shared_ptr<EventHandlerRecord> NotificationEventsHandler(std::uint64_t mask, int state,
                                                              std::vector<HandlerActionEntry> actions)
{
    // A handler for one event and state, otherwise with its default settings. Tests keep the
    // shared pointer and change the record later; a list that holds the same pointer sees the
    // change.
    auto h = std::make_shared<EventHandlerRecord>(QStringLiteral("h"));
    h->events.emplace_back(mask, state, QString());
    h->actions = std::move(actions);
    return h;
}

// An event from a camera with key 77, the number to look for in the plans wherever an action goes
// to the event's own camera.
HandlerEvent CameraEvent(std::uint64_t mask, int state, QDateTime now = kNow)
{
    return HandlerEvent{true, 77, mask, state, now};
}

TEST(EventPlan, StateAndSchedules)
{
    auto off = NotificationEventsHandler(kEventMotion, 0, {HandlerActionEntry(kActionScreen1x1)});
    EventHandlerList list{off};
    // Mask and state must both match. This handler waits for motion with state 0, so motion with
    // state 1 and an alarm with state 0 plan nothing.
    EXPECT_EQ(PlanEventActions(list, {}, {}, CameraEvent(kEventMotion, 0)).size(), 1u);
    EXPECT_TRUE(PlanEventActions(list, {}, {}, CameraEvent(kEventMotion, 1)).empty());
    EXPECT_TRUE(PlanEventActions(list, {}, {}, CameraEvent(kEventAlarm1, 0)).empty());
    // Changes the record through the pointer the list also holds, so no new list is needed.
    off->enabled = 0;
    EXPECT_TRUE(PlanEventActions(list, {}, {}, CameraEvent(kEventMotion, 0)).empty());

    // Monday 08:00-08:59 only (row 1, bit 8).
    HandlerSchedule mondays(QStringLiteral("Work"), 0);
    mondays.bits[1] = 1u << 8;
    auto scheduled = NotificationEventsHandler(kEventMotion, 1, {HandlerActionEntry(kActionScreen1x1)});
    scheduled->use_schedule = 1;
    // Written in lower case while the schedule is called "Work". An unknown name would mean no
    // restriction, so the refused 09:30 below is what proves that the name was found regardless of
    // case.
    scheduled->schedule_name = QStringLiteral("work");
    EventHandlerList sl{scheduled};
    const std::vector<HandlerSchedule> schedules{mondays};
    const QDateTime monday0830(QDate(2024, 3, 4), QTime(8, 30));
    const QDateTime monday0930(QDate(2024, 3, 4), QTime(9, 30));
    const QDateTime sunday0830(QDate(2024, 3, 3), QTime(8, 30));
    const std::vector<HolidayEntry> none;
    // Entries are day, month and year: 4 March 2024, the Monday, and 3 March with -1 for any year,
    // which covers the Sunday.
    const std::vector<HolidayEntry> holidays{{4, 3, 2024}, {3, 3, -1}};
    EXPECT_EQ(PlanEventActions(sl, schedules, none, CameraEvent(kEventMotion, 1, monday0830)).size(), 1u);
    EXPECT_TRUE(PlanEventActions(sl, schedules, none, CameraEvent(kEventMotion, 1, monday0930)).empty());
    // A holiday Monday also when only row 1 allows the hour.
    EXPECT_EQ(PlanEventActions(sl, schedules, holidays, CameraEvent(kEventMotion, 1, monday0830)).size(), 1u);
    // A holiday Sunday with row 7 allowing the hour, row 0 not.
    EXPECT_TRUE(PlanEventActions(sl, schedules, holidays, CameraEvent(kEventMotion, 1, sunday0830)).empty());
    std::vector<HandlerSchedule> withHoliday = schedules;
    // The holiday row now allows 08:00-08:59, which lets the holiday Sunday through although its
    // own row 0 is empty. Without the holiday list, the next check, only row 0 counts and refuses.
    withHoliday[0].bits[HandlerSchedule::kHolidayRow] = 1u << 8;
    EXPECT_EQ(PlanEventActions(sl, withHoliday, holidays, CameraEvent(kEventMotion, 1, sunday0830)).size(), 1u);
    EXPECT_TRUE(PlanEventActions(sl, withHoliday, none, CameraEvent(kEventMotion, 1, sunday0830)).empty());
    // A schedule name that names no schedule: always.
    scheduled->schedule_name = QStringLiteral("gone");
    EXPECT_EQ(PlanEventActions(sl, schedules, none, CameraEvent(kEventMotion, 1, monday0930)).size(), 1u);
}

TEST(EventPlan, ControlParametersAndTargets)
{
    // Pairs of a camera key and a number for that camera, with -1 for none. What the number means
    // depends on the action: a preset index counted from 0 for GotoPreset, the alarm itself for
    // CameraAlarm.
    const std::vector<NeighborCamera> neighbours{{5, 2}, {6, -1}};
    // Nine entries and nine planned actions, but not one to one. The preset move gives three, for
    // two neighbours and the own camera; the alarm goes to its neighbour only, as its own-camera
    // flag is 0. The wave without a file name and action 8 give none.
    auto h = NotificationEventsHandler(
        kEventMotion, 1,
        {HandlerActionEntry(kActionGotoPreset, 9, 0, {}, 1, neighbours),
         HandlerActionEntry(kActionCameraAlarm, 0x8001, 10, {}, 0, {{5, 3}}),
         HandlerActionEntry(kActionSnapshot, 5, 0, QStringLiteral("kept"), 1),
         HandlerActionEntry(kActionSnapshot, 42, 0, {}, 1), HandlerActionEntry(kActionBlinkChannel, 1, 3, {}, 1),
         HandlerActionEntry(kActionStreamControl, 1, 0, {}, 1), HandlerActionEntry(kActionSendWave, 0, 0, {}, 1),
         HandlerActionEntry(kActionSendWave, 0, 0, QStringLiteral("a.wav"), 1), HandlerActionEntry(8, 0, 0, {}, 1)});
    const std::vector<PlannedAction> plan = PlanEventActions({h}, {}, {}, CameraEvent(kEventMotion, 1));
    struct Expected {
        int target;
        std::int32_t key;
        std::int32_t id;
        std::int32_t param;
        const char* text;
    };
    // Neighbours come before the own camera. Presets go out counted from 1, so 2 becomes 3, while
    // the alarm number 3 is put in unchanged beside the high bit of 0x8001, giving 0x8003. The
    // snapshot parameter is an index into a list: 5 stands for 10, and 42 is outside and sent as
    // it is.
    const Expected expected[] = {
        {0, 5, kActionGotoPreset, 3, ""},       // neighbour 2 -> preset 3
        {0, 6, kActionGotoPreset, 9, ""},       // neighbour -1 -> the entry's
        {0, 77, kActionGotoPreset, 9, ""},      // own camera
        {0, 5, kActionCameraAlarm, 0x8003, ""}, // On bit kept for the neighbour
        {0, 77, kActionSnapshot, 10, ""},       // index 5 -> 10, no text sent
        {0, 77, kActionSnapshot, 42, ""},       // outside the list: unchanged
        {-1, 77, kActionBlinkChannel, 1, ""},
        {-1, 77, kActionStreamControl, 1, ""},
        {0, 77, kActionSendWave, 0, "a.wav"},
    };
    // An assertion, because the loop runs over the plan and indexes expected with the same i.
    ASSERT_EQ(plan.size(), std::size(expected));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan[i].kind, PlannedAction::Kind::Control);
        EXPECT_EQ(plan[i].target, expected[i].target);
        EXPECT_EQ(plan[i].cameraKey, expected[i].key);
        EXPECT_EQ(plan[i].id, expected[i].id);
        EXPECT_EQ(plan[i].param, expected[i].param);
        EXPECT_EQ(plan[i].text, QString::fromUtf8(expected[i].text));
    }
    // The text is left out of the planned snapshot only; the handler's own entry must stay as it
    // was, as it serves later events too.
    EXPECT_EQ(h->actions[2].textparam, u"kept");
}

// An event without a camera can only use what the client itself has. Of six entries, the pop-up
// video and the snapshot are dropped; speaker, microphone, sound and mail remain in their order.
TEST(EventPlan, ClientHandlersOnlySpeakerAndMicrophone)
{
    auto h =
        NotificationEventsHandler(eventmask::kDiskFull, 1,
                                  {HandlerActionEntry(kActionPopupVideo, 1), HandlerActionEntry(kActionPcSpeaker, 1, 5),
                                   HandlerActionEntry(kActionPcMic, 0, 0), HandlerActionEntry(kActionSnapshot, 1),
                                   HandlerActionEntry(kActionPlayWave, 2, 0, QStringLiteral("/x.wav")),
                                   HandlerActionEntry(kActionEmail, 0, 0, QStringLiteral("note"))});
    const std::vector<PlannedAction> plan =
        PlanEventActions({h}, {}, {}, HandlerEvent{false, 0, eventmask::kDiskFull, 1, kNow});
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].id, kActionPcSpeaker);
    // There is no camera to name, so the key is -1 and not the 0 that the event carries.
    EXPECT_EQ(plan[0].cameraKey, -1);
    EXPECT_EQ(plan[0].dwell, 5);
    EXPECT_EQ(plan[1].id, kActionPcMic);
    EXPECT_EQ(plan[2].kind, PlannedAction::Kind::Sound);
    EXPECT_EQ(plan[2].repeat, 2);
    EXPECT_EQ(plan[2].path, u"/x.wav");
    // The marker is the one held by the handler's entry, so it leads from the planned sound back
    // to the entry that asked for it.
    EXPECT_EQ(plan[2].marker, h->actions[4].thread);
    EXPECT_EQ(plan[3].kind, PlannedAction::Kind::Mail);
    EXPECT_EQ(plan[3].mailText, u"note");
}

// The same event structure is used twice, first with a camera and then without. The whole body is
// compared the first time; lines end in CR LF, and the last one has no line end.
TEST(EventMail, Body)
{
    const ViewTexts texts;
    MailEvent e;
    e.time = kNow;
    e.mask = kEventMotion;
    e.on = true;
    e.withCamera = true;
    e.cameraName = QStringLiteral("Door");
    EXPECT_EQ(BuildEventMailBody(texts, DefaultCameraEventTable(), DefaultSystemEventTable(), e),
              u"Wardwell server\r\nTime: 2024-03-05 09:07:02\r\nEvent source: camera Door\r\nEvent: Motion On");
    // The camera's name stays set on purpose: the source line must follow this flag and not a name
    // left over from before.
    e.withCamera = false;
    e.mask = eventmask::kDiskFull;
    e.comment = QStringLiteral("C:");
    e.entryText = QStringLiteral("extra");
    const QString body = BuildEventMailBody(texts, DefaultCameraEventTable(), DefaultSystemEventTable(), e);
    EXPECT_TRUE(body.startsWith(u"Wardwell server\r\nTime: 2024-03-05 09:07:02\r\nEvent source: Wardwell server\r\n"))
        << body.toStdString();
    // The entry's text follows the event name on the same line, and the comment gets a line of its
    // own. Neither leaves a trace in the first body, where both are empty.
    EXPECT_TRUE(body.endsWith(u" extra \r\ncomment: C:")) << body.toStdString();
}

// ---- Queues ----------------------------------------------------------------------------

std::unique_ptr<QString> Text(const QString& s)
{
    return std::make_unique<QString>(s);
}

TEST(NotificationQueue, OrderCapsAndClose)
{
    // The limits are the number of texts, their bytes together and the bytes of one text. A
    // QString holds two bytes per character, so 17 characters make 34 and exceed the 32 allowed
    // for one.
    NotificationQueue q("test", {3, 64, 32});
    EXPECT_FALSE(q.Ready().IsSet());
    EXPECT_TRUE(q.Push(Text(QStringLiteral("a"))));
    EXPECT_TRUE(q.Ready().IsSet());
    EXPECT_TRUE(q.Push(Text(QStringLiteral("b"))));
    EXPECT_FALSE(q.Push(Text(QString(17, u'x')))) << "34 bytes: too long";
    // 30 bytes fit, and 2 + 2 + 30 = 34 stay below 64 in total, so the refusal that follows can
    // only come from the count of three.
    EXPECT_TRUE(q.Push(Text(QString(15, u'y'))));
    EXPECT_FALSE(q.Push(Text(QStringLiteral("c")))) << "three queued: full";
    EXPECT_FALSE(q.Push(nullptr));
    auto counters = q.GetCounters();
    // Refusals are counted by their reason. The null pointer was refused too but appears in none
    // of these numbers.
    EXPECT_EQ(counters.accepted, 3u);
    EXPECT_EQ(counters.full, 1u);
    EXPECT_EQ(counters.tooLong, 1u);
    EXPECT_EQ(*q.Pop(), u"a");
    EXPECT_EQ(*q.Pop(), u"b");
    // 34 bytes less the two texts of 2 bytes each.
    EXPECT_EQ(q.Bytes(), 30u);
    EXPECT_TRUE(q.Ready().IsSet());
    q.Pop();
    // Taking the last text is not what resets the event; a Pop that finds nothing does. A consumer
    // therefore has to pop until it gets null before it waits again.
    EXPECT_EQ(q.Pop(), nullptr);
    EXPECT_FALSE(q.Ready().IsSet()) << "found empty: reset";
    q.Close();
    EXPECT_FALSE(q.Push(Text(QStringLiteral("late"))));
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_EQ(q.GetCounters().closed, 1u);
}

TEST(NotificationQueue, BytesBoundTheQueue)
{
    // Room for 100 texts but only 40 bytes, so here the total is the limit that counts. Exactly 40
    // is still accepted.
    NotificationQueue q("test", {100, 40, 40});
    EXPECT_TRUE(q.Push(Text(QString(10, u'a'))));   // 20 bytes
    EXPECT_TRUE(q.Push(Text(QString(10, u'b'))));   // 40
    EXPECT_FALSE(q.Push(Text(QString(1, u'c'))));   // 42 > 40
    // Must give the bytes back along with the texts; otherwise the push at the end, the same one
    // that was just refused, would fail again.
    q.Clear();
    EXPECT_EQ(q.Bytes(), 0u);
    EXPECT_TRUE(q.Push(Text(QString(1, u'c'))));
}

TEST(NotificationQueue, PopBatchTakesTheHeadInOrder)
{
    NotificationQueue q("test", {10, 1024, 64});
    for (const char* t : {"a", "bb", "ccc"})
        ASSERT_TRUE(q.Push(Text(QString::fromLatin1(t))));
    std::vector<std::unique_ptr<QString>> batch;
    EXPECT_EQ(q.PopBatch(batch, 2), 2u);
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(*batch[0], u"a");
    EXPECT_EQ(*batch[1], u"bb");
    // The three texts were 2 + 4 + 6 = 12 bytes, and the first two are gone.
    EXPECT_EQ(q.Bytes(), 6u);
    EXPECT_TRUE(q.Ready().IsSet());
    // The second argument is an upper limit: with one text left, the call returns 1 and does not
    // wait for more.
    EXPECT_EQ(q.PopBatch(batch, 64), 1u);
    EXPECT_EQ(*batch.back(), u"ccc");
    EXPECT_EQ(q.Bytes(), 0u);
    EXPECT_TRUE(q.Ready().IsSet()) << "not yet found empty";
    EXPECT_EQ(q.PopBatch(batch, 64), 0u);
    EXPECT_FALSE(q.Ready().IsSet()) << "found empty: reset";
}

// The same with a consumer that takes batches.
TEST(NotificationQueue, ProducerAndBatchConsumerLoseNothing)
{
    // The limits lie far above 20000 short texts, so no push is refused for lack of room and a
    // missing number can only mean a lost text or a lost wake-up.
    NotificationQueue q("test", {100000, 1u << 30, 1024});
    constexpr int kCount = 20000;
    std::vector<int> seen;
    // The consumer alone writes to seen while it runs, and the test reads it only after join, so
    // the vector needs no lock.
    std::thread consumer([&] {
        std::vector<std::unique_ptr<QString>> batch;
        while (static_cast<int>(seen.size()) < kCount) {
            // The bounded wait keeps a lost wake-up from hanging the test: the loop ends, and the
            // size check after join fails instead.
            if (!q.Ready().Wait(5000))
                break;
            // Emptied before each call, so the loop below handles only the texts of this batch.
            batch.clear();
            // More than 64 texts may be waiting. The event stays set until a call finds the queue
            // empty, so the next Wait returns at once and the rest is taken then.
            q.PopBatch(batch, 64);
            for (const auto& t : batch)
                seen.push_back(t->toInt());
        }
    });
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(q.Push(Text(QString::number(i))));
    consumer.join();
    ASSERT_EQ(static_cast<int>(seen.size()), kCount);
    // Compares each number with its position, which shows the order as well as that nothing came
    // twice.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[i], i);
}

// A producer and a consumer that resets the event whenever it finds the
// queue empty: every text arrives once and in order.
TEST(NotificationQueue, ProducerAndConsumerLoseNothing)
{
    NotificationQueue q("test", {100000, 1u << 30, 1024});
    constexpr int kCount = 20000;
    std::atomic<bool> done{false};
    std::vector<int> seen;
    std::thread consumer([&] {
        while (static_cast<int>(seen.size()) < kCount) {
            if (!q.Ready().Wait(5000))
                break;
            // Pops until null, and that last Pop resets the event. The critical moment is a push
            // that arrives just then: if the reset could wipe out its signal, the text would lie
            // in the queue while the consumer waits.
            while (std::unique_ptr<QString> t = q.Pop())
                seen.push_back(t->toInt());
        }
        done = true;
    });
    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(q.Push(Text(QString::number(i))));
    consumer.join();
    // Asserted before the loop below, which reads seen up to kCount.
    ASSERT_EQ(static_cast<int>(seen.size()), kCount);
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[i], i);
}

}  // namespace

#include "view/StorageStatus.h"

namespace {

// The holder keeps its own list. A caller may go on using the vector it passed in, and a new call
// replaces the old disks and does not add to them.
TEST(StorageStatus, SetDisksReplacesWithACopyInOrder)
{
    CStorageStatus holder;
    std::vector<StorageDiskInfo> disks(3);
    disks[0].name = QStringLiteral("C:");
    disks[1].name = QStringLiteral("D:");
    disks[2].name = QStringLiteral("E:");
    holder.SetDisks(disks);
    // Changes only the caller's vector; the holder must still answer "C:".
    disks[0].name = QStringLiteral("changed");
    ASSERT_EQ(holder.Disks().size(), 3u);
    EXPECT_EQ(holder.Disks()[0].name, u"C:");
    EXPECT_EQ(holder.Disks()[2].name, u"E:");
    // Passes the untouched second element. One disk must remain, so the earlier three are gone.
    holder.SetDisks({disks[1]});
    ASSERT_EQ(holder.Disks().size(), 1u);
    EXPECT_EQ(holder.Disks()[0].name, u"D:");
    // An empty list is a valid value and clears the holder; it does not mean "keep what you have".
    holder.SetDisks({});
    EXPECT_TRUE(holder.Disks().empty());
}

}  // namespace
