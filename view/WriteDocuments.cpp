/*
 * Describes, for each kind of recorder setting, how to read it, merge edits into it and write it
 * back. A WriteDocument turns the recorder's text into flat fields keyed by entry and field, and
 * turns merged fields back into a text to send. It also names entries for messages and may carry a
 * last check. In EditsOntoRecorders the path is visible: read the present text, split it into
 * fields, lay the edits over them and let EditsWrite build the result. Reading and writing must
 * agree on keys and value forms, or untouched values would look changed.
 */
#include "view/WriteDocuments.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "common/HolidayRows.h"
#include "common/Language.h"
#include "common/NetInput.h"
#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/LogEventFilter.h"
#include "view/DocumentXml.h"
#include "view/RecordSettingsXml.h"
#include "view/StorageXml.h"

Q_LOGGING_CATEGORY(lcWriteDocuments, "wardwell.view.writedocs")

namespace writedocs {

namespace {

// Passed to LangText with the long messages about changed documents and missing schedules.
constexpr int kDocumentTextSize = 1024;

}  // namespace

// The text has two kinds of place marker. %1 is filled here with `what`, in the English default;
// %s stays in the result and is filled later with the list of entries, as the check of Schedules
// does.
QString ChangedText(const char16_t* key, const QString& what)
{
    return LangText(u"COMMON", key,
                    QStringLiteral("These %1 changed on the NVR while this window was open, so your changes were "
                                   "not applied:\n\n%s\n\nClose this window and open it again to edit them as they "
                                   "are now.")
                        .arg(what),
                    kDocumentTextSize);
}

// `cameraName` may be an empty function; the camera's address is then shown. `schedules` holds the
// schedules the window was given; without it the check for deleted schedules is left out.
WriteDocument TimeEvents(std::function<QString(const VirtualEventEntry& camera)> cameraName,
                         std::optional<CScheduleStore> schedules)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetVirtualEvents);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        CVirtualEventScheduleStore store;
        if (store.ReadDocument(text) != S_OK)
            return std::nullopt;
        return TimeEventFields(store);
    };
    // The recorder's present text is not used here: the whole document is made from the merged
    // fields. An empty string tells that no document could be made.
    document.write = [](const QString&, const editmerge::Fields& merged) {
        XmlNode root;
        if (FAILED(TimeEventsFromFields(merged).GetXmlConfig(&root)) || root.IsNull())
            return QString();
        return root.Xml();
    };
    document.entryName = [cameraName = std::move(cameraName)](const QString& entry, const editmerge::Fields&) {
        const std::optional<TimeEventConflict> at = TimeEventOfEntry(entry);
        if (!at)
            return QString();
        QString name = cameraName ? cameraName(at->camera) : QString();
        if (name.isEmpty())
            name = at->camera.address;
        // Events are counted from 0 inside and from 1 for the operator: event 0 of a camera named
        // Gate reads "Gate: Time event 1" with the default label.
        return QStringLiteral("%1: %2 %3")
            .arg(name, LangText(u"VIRTUAL_EVENT_SCHEDULE", u"virtual_event", QStringLiteral("Time event")))
            .arg(at->event + 1);
    };
    document.changedText = ChangedText(u"time_events_changed_meanwhile", QStringLiteral("time events"));
    // Guards against time events that point to a schedule deleted meanwhile. No value means no
    // objection; a text is the reason to show the operator.
    document.check = [shown = std::move(schedules)](const editmerge::Fields& merged,
                                                    const std::set<QString>& edited,
                                                    IRecorderReads& reads) -> std::optional<QString> {
        if (!shown)
            return std::nullopt;
        // Looks at the edited keys alone, so an event the operator did not touch cannot hold up
        // the write. Keys whose field the merge removed are not in `merged` and drop out.
        editmerge::Fields set;
        for (const QString& key : edited)
            if (const auto it = merged.find(key); it != merged.end())
                set.insert(*it);
        // Only schedules the window was handed: one made in it meanwhile may
        // still wait in the queue.
        std::set<std::int32_t> named;
        for (const std::int32_t id : SchedulesNamed(set))
            if (shown->Find(id))
                named.insert(id);
        // Returning here also spares the recorder a request when no edited event names a known
        // schedule.
        if (named.empty())
            return std::nullopt;
        QString text;
        // This is the recorder's list as it is now. The function's parameter of the same name has
        // been moved into `shown`.
        CScheduleStore schedules;
        // A failed read must end the check: judged against an empty list, every schedule would
        // seem to be deleted.
        if (!reads.Read(static_cast<int>(kelm::kCmdGetGeneralSchedule), &text) ||
            schedules.ReadDocument(text) != S_OK)
            return EditsWrite::ReadFailedText(
                LangText(u"UNSENT_SETTINGS", u"schedules", QStringLiteral("Schedules")));
        QStringList gone;
        // shown->Find(id) cannot be null here, since `named` took in just the ids found there. If
        // the events name 2 and 5 and the recorder still holds 2, the name of 5 is listed, or its
        // number when the name is empty.
        for (const std::int32_t id : named)
            if (!schedules.Find(id))
                gone << (shown->Find(id)->name.isEmpty() ? QString::number(id) : shown->Find(id)->name);
        if (gone.isEmpty())
            return std::nullopt;
        return platform::FormatText(
            LangText(u"COMMON", u"time_event_schedules_gone",
                     QStringLiteral("The schedules your time events name were deleted on the NVR while this window "
                                    "was open, so your changes were not applied:\n\n%s\n\nClose this window and "
                                    "open it again to choose among the schedules the NVR holds now."),
                     kDocumentTextSize),
            {gone.join(QChar('\n'))});
    };
    return document;
}

// `order` lists schedule ids as the window shows them. It decides where schedules go that the
// recorder does not hold yet.
WriteDocument Schedules(std::vector<std::int32_t> order)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetGeneralSchedule);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        CScheduleStore store;
        if (store.ReadDocument(text) != S_OK)
            return std::nullopt;
        return ScheduleFields(store);
    };
    document.write = [order = std::move(order)](const QString& present, const editmerge::Fields& merged) {
        // The recorder's order, then the schedules it does not hold in the window's.
        CScheduleStore recorders;
        recorders.ReadDocument(present);
        // Ids held on both sides come twice: the recorder's 3, 1 and the window's 1, 3, 7 give 3,
        // 1, 1, 3, 7. The recorder's part must stay in front for its order to lead.
        std::vector<std::int32_t> listed = recorders.ListedIds();
        listed.insert(listed.end(), order.begin(), order.end());
        QString text;
        if (FAILED(SchedulesFromFields(merged, listed).GetXmlText(&text)))
            return QString();
        return text;
    };
    // Here `named` holds the fields of one entry under their plain names, so "name" is looked up
    // without the entry part. A schedule without a name is shown by its entry.
    document.entryName = [](const QString& entry, const editmerge::Fields& named) {
        const auto name = named.find(QStringLiteral("name"));
        return name == named.end() || name->second.isEmpty() ? entry : name->second;
    };
    document.changedText = ChangedText(u"schedules_changed_meanwhile", QStringLiteral("schedules"));
    // The lambda keeps its own copy of the text, because it lives on in the returned document
    // after this function has ended.
    document.check = [changedText = document.changedText](const editmerge::Fields& merged,
                                                          const std::set<QString>& edited,
                                                          IRecorderReads&) -> std::optional<QString> {
        // A schedule the operator added or changed may not bear the name of
        // another (one added on the recorder meanwhile, say).
        const CScheduleStore result = SchedulesFromFields(merged, {});
        QStringList clashes;
        std::set<std::int32_t> seen;
        // Going by the edited keys means that two schedules with equal names on the recorder,
        // neither of them edited, do not stop the write.
        for (const QString& key : edited) {
            const std::optional<std::int32_t> id = ScheduleOfEntry(editmerge::EntryOf(key));
            const CGeneralSchedule* schedule = id ? result.Find(*id) : nullptr;
            // A null schedule is one that is not in the merged result, such as a deleted one.
            // `seen` lets a schedule with several edited fields be tested and listed once.
            if (!schedule || !seen.insert(*id).second)
                continue;
            if (result.FindName(schedule->name, *id))
                clashes << (schedule->name.isEmpty() ? QString::number(*id) : schedule->name);
        }
        if (clashes.isEmpty())
            return std::nullopt;
        return platform::FormatText(changedText, {clashes.join(QChar('\n'))});
    };
    return document;
}

WriteDocument Holidays()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetHolidays);
    document.fields = [](const QString& text) -> std::optional<editmerge::Fields> {
        // Tested before the rows are read, so that some other text counts as unreadable and not as
        // a list without holidays.
        if (!holidays::IsHolidaysDocument(text))
            return std::nullopt;
        return holidays::HolidayFields(holidays::ReadRows(text));
    };
    // Builds the full list from the merged fields; nothing is taken over from the recorder's
    // present text.
    document.write = [](const QString&, const editmerge::Fields& merged) {
        return holidays::WriteRows(holidays::HolidaysFromFields(merged));
    };
    // A holiday is known by its date.
    document.entryName = [](const QString& entry, const editmerge::Fields&) { return entry; };
    document.changedText = ChangedText(u"holidays_changed_meanwhile", QStringLiteral("holidays"));
    return document;
}

// `cameraRows` supplies the names of the server event types and `localEventsName` the name of the
// single entry for local events. Both are used for messages, not for the document itself.
WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetLogEvents);
    document.fields = [](const QString& text) { return LogEventFilterFields(text); };
    document.write = [](const QString&, const editmerge::Fields& merged) { return LogEventFilterDocument(merged); };
    document.entryName = [rows = std::move(cameraRows), local = std::move(localEventsName)](
                             const QString& entry, const editmerge::Fields&) {
        if (entry == kLocalEventsEntry)
            return local;
        // An entry is turned into a bit number and matched with the row whose mask has just that
        // bit: bit 5 finds the row with mask 32. The 1 is 64 bits wide so that bits above 31 work
        // too. Without a matching row the name is empty.
        if (const std::optional<int> bit = ServerEventBit(entry))
            for (const EventTypeInfo& row : rows)
                if (row.mask == std::uint64_t{1} << *bit)
                    return row.name;
        return QString();
    };
    document.changedText = ChangedText(u"log_filter_changed_meanwhile", QStringLiteral("event types"));
    return document;
}

// ---- The setup pages' documents -------------------------------------------------------

namespace {

using editmerge::Fields;
using editmerge::Key;

// The recorder's network document: its port attributes and the elements
// below dns and ip_address.
constexpr const char16_t* kPortAttributes[] = {u"control", u"relay", u"http", u"rtsp", u"enable_rtsp"};
// Pairs of parent and child element. Reading and writing both go through this table, so an element
// added here is handled in both; NetworkFields needs the same key by hand.
constexpr std::pair<const char16_t*, const char16_t*> kNetworkElements[] = {
    {u"dns", u"automatic"},        {u"dns", u"prim_dns"},          {u"dns", u"sec_dns"},
    {u"ip_address", u"ip_mode"},   {u"ip_address", u"local_ip"},   {u"ip_address", u"local_gat"},
    {u"ip_address", u"local_sub"},
};

// Names the fields held as numbers or switches. NetworkValue deals with enable_rtsp before it asks
// here, so in that function this covers automatic and ip_mode.
bool IsNetworkFlag(QStringView field)
{
    return field == u"enable_rtsp" || field == u"automatic" || field == u"ip_mode";
}

// A value of the network document as the client reads it: a port in its kept
// form, a flag as a number (the enable switch "1" or "0").
QString NetworkValue(QStringView field, const QString& text)
{
    // Nothing but the exact text "1" counts as on; an empty text or "yes" becomes "0".
    if (field == u"enable_rtsp")
        return text == u"1" ? QStringLiteral("1") : QStringLiteral("0");
    if (IsNetworkFlag(field)) {
        // A text that is no number is kept as it stands, so it still compares equal to itself and
        // is not lost.
        const std::optional<std::int32_t> number = platform::ParseInt32(text);
        return number ? QString::number(*number) : text;
    }
    if (field == u"control" || field == u"relay" || field == u"http" || field == u"rtsp")
        return netinput::KeptPort(text);
    return text;
}

// The root element of a text when it is named `root`.
std::optional<XmlDocument> DocumentOf(const QString& text, QStringView root)
{
    // Text that does not load and text with another root give the same empty result, so callers
    // treat both as unreadable.
    XmlDocument document;
    if (LoadXmlString(text, &document) != S_OK)
        return std::nullopt;
    const XmlNode element = document.DocumentElement();
    if (!element || element.Name() != root)
        return std::nullopt;
    return document;
}

// The first child element of that name, made when the parent has none.
XmlNode ChildElement(XmlNode parent, QStringView name, bool make)
{
    // With `make` false a missing element gives a null node and leaves the document alone. Readers
    // need that, and so do writers that first want to know whether there is anything to change.
    for (const XmlNode& child : parent.ChildNodes())
        if (child.IsElement() && child.Name() == name)
            return child;
    return make ? parent.AppendElement(name) : XmlNode();
}

// Keeps a missing field apart from one that is present with an empty text: the first gives no
// value, the second an empty string.
std::optional<QString> FieldValue(const Fields& fields, const QString& key)
{
    const auto it = fields.find(key);
    return it == fields.end() ? std::nullopt : std::optional<QString>(it->second);
}

// ---- MPEG-TS destinations ----

constexpr const char16_t* kDestinationFields[] = {u"name", u"address", u"port"};

// The id passes through a number so that it has one spelling as an entry key. A receiver without
// the attribute gives an empty id, which the callers skip.
QString DestinationId(const XmlNode& receiver)
{
    const std::optional<QString> id = receiver.Attribute(u"id");
    return id ? QString::number(platform::LenientInt32(*id)) : QString();
}

// ---- Storage ----

constexpr const char16_t* kDiskFields[] = {u"enable", u"reserved", u"is_recycle", u"hash_size", u"force_change"};
// The children of a disk in a storage configuration, in order.
constexpr const char16_t* kDiskElements[] = {u"name",     u"enable",    u"total_size",   u"free_size",
                                             u"used_size", u"reserved", u"hash_size",    u"force_change",
                                             u"is_recycle", u"duration"};
// The entry and field that hold the one setting not tied to a disk: the number of days after which
// old files are deleted.
const QString kDeleteOld = QStringLiteral("delete_old_files");
const QString kDays = QStringLiteral("days");

// The prefix keeps a disk's name from colliding with the delete_old_files entry. It has five
// characters, which the entryName of Storage cuts off again.
QString DiskEntry(const QString& name) { return QStringLiteral("disk:") + name; }

// Gives the value of a field from kDiskFields. force_change has no test of its own and takes the
// last return, so a field added to that table needs a branch before it.
QString DiskValue(const StorageDiskInfo& disk, QStringView field)
{
    if (field == u"enable")
        return QString::number(disk.enable);
    if (field == u"reserved")
        return QString::number(disk.reservedSize);
    if (field == u"is_recycle")
        return QString::number(disk.recycle);
    if (field == u"hash_size")
        return QString::number(disk.fileSize);
    return QString::number(disk.generationInterval);
}

QString NoDataText() { return LangText(u"COMMON", u"no_data", QStringLiteral("No data")); }

std::optional<Fields> StorageFieldsOf(const QString& text)
{
    // The root is tested first, so a reply of another kind is refused before its disks are looked
    // for.
    if (!DocumentOf(text, u"storage_status"))
        return std::nullopt;
    const std::optional<storagexml::StorageStatus> status = storagexml::ParseStorageStatus(text, NoDataText());
    if (!status)
        return std::nullopt;
    Fields fields;
    // When the status gives no days, the field is left out and not set to 0. Storage then sends no
    // delete_old_files element unless an edit brings the value in.
    if (status->deleteOldDays)
        fields[Key(kDeleteOld, kDays)] = QString::number(*status->deleteOldDays);
    for (const StorageDiskInfo& disk : status->disks)
        for (const char16_t* field : kDiskFields)
            fields[Key(DiskEntry(disk.name), QString::fromUtf16(field))] = DiskValue(disk, field);
    return fields;
}

// ---- Send only modified ----

const QString kSendOnlyModified = QStringLiteral("send_only_modified");
const QString kRecordValue = QStringLiteral("record_value");

// Reads with a read that answered no text taken as `empty`.
class EmptyReadAs final : public IRecorderReads {
public:
    // Keeps a reference to `reads`, so the object must not outlive it; SendOnlyModified uses one
    // for the length of a single Build.
    EmptyReadAs(IRecorderReads& reads, int code, QString empty) : reads_(reads), code_(code), empty_(std::move(empty))
    {
    }
    bool Read(int code, QString* out) override
    {
        // A failed read stays a failure. The replacement is for a read that succeeded with no
        // text.
        if (!reads_.Read(code, out))
            return false;
        // Reads with other codes pass through unchanged, even when their answer is empty.
        if (code == code_ && out->isEmpty())
            *out = empty_;
        return true;
    }

private:
    IRecorderReads& reads_;
    const int code_;
    const QString empty_;
};

class SendOnlyModified final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        // A recorder that keeps no such setting answers nothing.
        EmptyReadAs asRead(reads, static_cast<int>(kelm::kCmdGetSendOnlyModified),
                           QStringLiteral("<send_only_modified/>"));
        return EditsWrite::Build(asRead);
    }
};

// Adds a last test to the usual build: it holds the storage configuration back when a disk's
// values would not survive the way into a document.
class StorageConfiguration final : public EditsWrite {
public:
    using EditsWrite::EditsWrite;
    WriteBuild Build(IRecorderReads& reads) override
    {
        // The base class must build first, because LastRead is then the text this build was made
        // from.
        WriteBuild build = EditsWrite::Build(reads);
        // A build that is not to be sent already has its own outcome, which must reach the caller
        // unchanged.
        if (build.kind != WriteBuild::Kind::Send)
            return build;
        // What goes back of a disk is the recorder's: a name or duration a
        // document cannot carry would reach the recorder changed.
        const std::optional<storagexml::StorageStatus> read = storagexml::ParseStorageStatus(LastRead(), NoDataText());
        const std::vector<StorageDiskInfo> disks = read ? read->disks : std::vector<StorageDiskInfo>();
        // The index counts from 0 and the log from 1, so index 0 is logged as disk 1. The operator
        // gets the disk's name instead.
        if (const std::optional<std::size_t> bad = storagexml::FirstUnsendableDisk(disks)) {
            qCWarning(lcWriteDocuments) << "Storage configuration: disk" << *bad + 1 << "cannot be sent whole";
            return WriteBuild::RefusedFor(
                platform::FormatText(LangText(u"COMMON", u"storage_not_whole",
                                              QStringLiteral("The storage settings were not sent: the values of "
                                                             "disk \"%s\" cannot be sent as the recorder gave "
                                                             "them.")),
                                     {disks[*bad].name}));
        }
        return build;
    }
};

}  // namespace

// ---- Network ----

editmerge::Fields NetworkFields(const CClientSettings& s)
{
    // Gives the settings the window shows under the same keys and in the same forms as the reader
    // in Network. If one side kept a port differently, an untouched port would look like an edit.
    Fields fields;
    const QString port = QStringLiteral("port");
    fields[Key(port, QStringLiteral("control"))] = netinput::KeptPort(s.m_bstrPortControl);
    fields[Key(port, QStringLiteral("relay"))] = netinput::KeptPort(s.m_bstrPortRelay);
    fields[Key(port, QStringLiteral("http"))] = netinput::KeptPort(s.m_bstrPortHttp);
    fields[Key(port, QStringLiteral("rtsp"))] = netinput::KeptPort(s.m_bstrPortRtsp);
    // Any value other than 1 becomes "0", matching the way NetworkValue reads the switch.
    fields[Key(port, QStringLiteral("enable_rtsp"))] = s.m_bEnableRtsp == 1 ? QStringLiteral("1") : QStringLiteral("0");
    const QString dns = QStringLiteral("dns");
    fields[Key(dns, QStringLiteral("automatic"))] = QString::number(s.m_bDnsAutomatic);
    fields[Key(dns, QStringLiteral("prim_dns"))] = s.m_bstrPrimDns;
    fields[Key(dns, QStringLiteral("sec_dns"))] = s.m_bstrSecDns;
    const QString ip = QStringLiteral("ip_address");
    fields[Key(ip, QStringLiteral("ip_mode"))] = QString::number(s.m_nIpMode);
    fields[Key(ip, QStringLiteral("local_ip"))] = s.m_bstrLocalIp;
    fields[Key(ip, QStringLiteral("local_gat"))] = s.m_bstrLocalGat;
    fields[Key(ip, QStringLiteral("local_sub"))] = s.m_bstrLocalSub;
    return fields;
}

WriteDocument Network()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetNetworkSettings);
    document.fields = [](const QString& text) -> std::optional<Fields> {
        const std::optional<XmlDocument> read = DocumentOf(text, u"network");
        if (!read)
            return std::nullopt;
        const XmlNode root = read->DocumentElement();
        Fields fields;
        if (const XmlNode port = ChildElement(root, u"port", false)) {
            // An attribute the recorder does not send leaves no field behind, so it stays distinct
            // from one sent empty.
            for (const char16_t* name : kPortAttributes)
                if (const std::optional<QString> value = port.Attribute(name))
                    fields[Key(QStringLiteral("port"), QString::fromUtf16(name))] = NetworkValue(name, *value);
        }
        for (const auto& [group, name] : kNetworkElements) {
            const XmlNode parent = ChildElement(root, group, false);
            const XmlNode element = parent ? ChildElement(parent, name, false) : XmlNode();
            if (element)
                fields[Key(QString::fromUtf16(group), QString::fromUtf16(name))] = NetworkValue(name, element.Text());
        }
        return fields;
    };
    // Changes the recorder's own document in place, so elements and attributes that the client has
    // no field for go back as they came.
    document.write = [](const QString& present, const Fields& merged) {
        std::optional<XmlDocument> read = DocumentOf(present, u"network");
        if (!read)
            return QString();
        XmlNode root = read->DocumentElement();
        for (const char16_t* name : kPortAttributes) {
            const std::optional<QString> value =
                FieldValue(merged, Key(QStringLiteral("port"), QString::fromUtf16(name)));
            if (!value)
                continue;
            // Looked up again in each round, since an earlier attribute may have created the
            // element. If the recorder holds enable_rtsp as "off" and the merged value is "0",
            // both read as "0" and "off" stays.
            XmlNode port = ChildElement(root, u"port", false);
            // A value the recorder holds already goes back in its own form.
            if (port && port.Attribute(name) && NetworkValue(name, *port.Attribute(name)) == *value)
                continue;
            // Created at this late point so that a recorder without a port element gets one just
            // when there is a value to put in it.
            if (!port)
                port = ChildElement(root, u"port", true);
            port.SetAttribute(name, *value);
        }
        for (const auto& [group, name] : kNetworkElements) {
            const std::optional<QString> value =
                FieldValue(merged, Key(QString::fromUtf16(group), QString::fromUtf16(name)));
            if (!value)
                continue;
            XmlNode parent = ChildElement(root, group, false);
            // A missing parent means a missing element; the test avoids a search below a null
            // node. Both are made further down, when the value really has to be written.
            XmlNode element = parent ? ChildElement(parent, name, false) : XmlNode();
            if (element && NetworkValue(name, element.Text()) == *value)
                continue;
            if (!parent)
                parent = ChildElement(root, group, true);
            if (!element)
                element = ChildElement(parent, name, true);
            element.SetText(*value);
        }
        return root.Xml();
    };
    // The fields have three groups, so whatever is neither port nor dns is ip_address.
    document.entryName = [](const QString& entry, const Fields&) {
        if (entry == u"port")
            return LangText(u"NETWORK_SETUP", u"ports", QStringLiteral("Ports"));
        if (entry == u"dns")
            return LangText(u"NETWORK_SETUP", u"dns", QStringLiteral("DNS"));
        return LangText(u"NETWORK_SETUP", u"ipaddress", QStringLiteral("IP address"));
    };
    document.changedText = ChangedText(u"network_changed_meanwhile", QStringLiteral("network settings"));
    return document;
}

// ---- MPEG-TS destinations ----

std::optional<editmerge::Fields> MpegTsFields(const QString& text)
{
    const std::optional<XmlDocument> read = DocumentOf(text, u"mpeg_ts_receiver_list");
    if (!read)
        return std::nullopt;
    Fields fields;
    for (const XmlNode& receiver : read->DocumentElement().ChildNodes()) {
        if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
            continue;
        const QString id = DestinationId(receiver);
        // Without an id there is no key to merge the destination under, so it is left out of the
        // fields; the writer leaves such an element as it is.
        if (id.isEmpty())
            continue;
        for (const char16_t* name : kDestinationFields) {
            XmlNode field;
            // The last of each counts, as the page reads the list.
            for (const XmlNode& child : receiver.ChildNodes())
                if (child.IsElement() && child.Name() == QStringView(name))
                    field = child;
            if (!field)
                continue;
            // The port is compared as a number, so another spelling of the same port is no change.
            // Name and address are taken letter by letter.
            const QString value =
                name == QStringView(u"port") ? QString::number(platform::LenientInt32(field.Text())) : field.Text();
            fields[Key(id, QString::fromUtf16(name))] = value;
        }
    }
    return fields;
}

WriteDocument MpegTsDestinations()
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetMpegTsDestinations);
    document.fields = [](const QString& text) { return MpegTsFields(text); };
    // Works in three steps on the recorder's list: update the receivers still present in the
    // merge, remove those that are gone, then append the new ones. Other children of the root are
    // left untouched.
    document.write = [](const QString& present, const Fields& merged) {
        std::optional<XmlDocument> read = DocumentOf(present, u"mpeg_ts_receiver_list");
        if (!read)
            return QString();
        XmlNode root = read->DocumentElement();
        QStringList written;
        std::vector<XmlNode> gone;
        for (XmlNode receiver : root.ChildNodes()) {
            if (!receiver.IsElement() || receiver.Name() != u"ts_receiver")
                continue;
            const QString id = DestinationId(receiver);
            const Fields values = editmerge::FieldsOf(merged, id);
            // `written` holds the ids already dealt with. A receiver without an id, or one that
            // repeats a written id, stays as it is.
            if (id.isEmpty() || written.contains(id))
                continue;
            if (values.empty()) {
                // No merged fields under this id means that the destination was deleted. It is
                // collected and removed after the loop, so the list of children does not change
                // while it is walked.
                gone.push_back(receiver);
                continue;
            }
            written << id;
            for (const auto& [name, value] : values) {
                XmlNode field;
                // Without a break the last child of that name wins, the same one that MpegTsFields
                // reads. Changing the first would leave the value in force as it was.
                for (const XmlNode& child : receiver.ChildNodes())
                    if (child.IsElement() && child.Name() == name)
                        field = child;
                const bool port = name == QStringLiteral("port");
                // Equal values keep the recorder's spelling: a port written "0554" that reads as
                // 554 is not rewritten when the merged value is "554".
                if (field && (port ? QString::number(platform::LenientInt32(field.Text())) : field.Text()) == value)
                    continue;
                if (!field)
                    field = receiver.AppendElement(name);
                field.SetText(value);
            }
        }
        RemoveNodes(gone);
        // The destinations added, by id.
        QStringList added;
        // Merged ids that no receiver took up in the first loop are new destinations.
        for (const QString& id : editmerge::Entries(merged))
            if (!written.contains(id))
                added << id;
        // Compared as numbers, because as text "10" would come before "9".
        std::sort(added.begin(), added.end(),
                  [](const QString& a, const QString& b) { return a.toLongLong() < b.toLongLong(); });
        for (const QString& id : added) {
            XmlNode receiver = root.AppendElement(u"ts_receiver");
            if (!receiver)
                continue;
            receiver.SetAttribute(u"id", id);
            const Fields values = editmerge::FieldsOf(merged, id);
            // A new destination gets all three elements in a fixed order; a field missing from the
            // merge becomes an empty element.
            for (const char16_t* name : kDestinationFields)
                AppendTextElement(receiver, name, FieldValue(values, QString::fromUtf16(name)).value_or(QString()));
        }
        return root.Xml();
    };
    document.entryName = [](const QString& entry, const Fields& named) {
        const std::optional<QString> name = FieldValue(named, QStringLiteral("name"));
        return name && !name->isEmpty() ? *name : entry;
    };
    document.changedText = ChangedText(u"destinations_changed_meanwhile", QStringLiteral("MPEG-TS destinations"));
    return document;
}

// ---- Storage ----

editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays)
{
    Fields fields;
    // The switch and the number share one field, with 0 days standing for off: flag 0 with 30 days
    // gives "0", flag 1 with 30 days gives "30".
    fields[Key(kDeleteOld, kDays)] = QString::number(deleteOldFlag ? deleteOldDays : 0);
    for (const StorageDiskInfo& disk : disks)
        for (const char16_t* field : kDiskFields)
            fields[Key(DiskEntry(disk.name), QString::fromUtf16(field))] = DiskValue(disk, field);
    return fields;
}

// `forceCreate` is no merged field: it goes into the document as given and is never compared with
// the recorder.
WriteDocument Storage(int forceCreate)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetStorageStatus);
    document.fields = [](const QString& text) { return StorageFieldsOf(text); };
    // The recorder reports a storage_status but is sent a storage_tab, so a new document is built
    // and the disks are copied over, not edited in place.
    document.write = [forceCreate](const QString& present, const Fields& merged) {
        const std::optional<XmlDocument> read = DocumentOf(present, u"storage_status");
        // The recorder's values in field form, needed below to tell a changed value from an
        // untouched one.
        const std::optional<Fields> now = StorageFieldsOf(present);
        if (!read || !now)
            return QString();
        XmlDocument out = XmlDocument::Create();
        XmlNode root = out.AsNode().AppendElement(u"storage_tab");
        AppendTextElement(root, u"force_create", QString::number(forceCreate));
        if (const std::optional<QString> days = FieldValue(merged, Key(kDeleteOld, kDays))) {
            XmlNode deleteOld = root.AppendElement(u"delete_old_files");
            if (deleteOld)
                deleteOld.SetAttribute(u"days", *days);
        }
        std::vector<XmlNode> disks;
        // The path finds disk elements at any depth of the reply. The loop goes by them, so merged
        // fields of a disk the recorder does not report are not sent.
        SelectNodesToVector(read->DocumentElement(), u"//disk", &disks);
        int id = 1;
        for (const XmlNode& disk : disks) {
            XmlNode nameNode = ChildElement(disk, u"name", false);
            const QString entry = DiskEntry(nameNode ? nameNode.Text() : QString());
            XmlNode sent = root.AppendElement(u"disk");
            if (!sent)
                continue;
            // Disks are numbered afresh from 1 in the order of the reply; an id the recorder may
            // have given is not carried over.
            sent.SetAttribute(u"id", QString::number(id++));
            for (const char16_t* name : kDiskElements) {
                const QString key = Key(entry, QString::fromUtf16(name));
                // The name, the sizes that are merely reported and the duration are not in
                // kDiskFields, so they have no merged value and are copied from the reply. If
                // hash_size is 64 at the recorder and 128 in the merge, 128 is written, while an
                // untouched enable is copied.
                const std::optional<QString> value = FieldValue(merged, key);
                const XmlNode given = ChildElement(disk, name, false);
                // A value nobody changed goes back in the recorder's own form.
                if (value && FieldValue(*now, key) != value)
                    AppendTextElement(sent, name, *value);
                else if (given)
                    AppendTextElement(sent, name, given.Text());
            }
        }
        PrettyPrintXml(out);
        return out.Xml();
    };
    document.entryName = [](const QString& entry, const Fields&) {
        // An entry with the disk prefix is shown as the bare disk name; the one other entry is the
        // setting for old files.
        return entry.startsWith(QStringLiteral("disk:")) ? entry.mid(5)
                                          : LangText(u"STORAGE_SETUP_NOTEBOOK", u"delete_old_group",
                                                     QStringLiteral("Max duration of data keeping"));
    };
    document.changedText = ChangedText(u"storage_changed_meanwhile", QStringLiteral("storage settings"));
    return document;
}

// `shown` and `edited` must use the keys of StorageFields, since they are compared with what
// Storage reads. The write is a StorageConfiguration, so the test of the disks' values is part of
// it.
std::shared_ptr<EditsWrite> StorageWrite(QString name, int forceCreate, editmerge::Fields shown,
                                         editmerge::Fields edited)
{
    return std::make_shared<StorageConfiguration>(static_cast<int>(kelm::kCmdSetStorageConfig), std::move(name),
                                                  Storage(forceCreate), std::move(shown), std::move(edited));
}

// ---- Send only modified ----

std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, std::optional<int> shown, int edited)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetSendOnlyModified);
    document.fields = [](const QString& text) -> std::optional<Fields> {
        // A document with the right root but no value gives an empty set of fields, not a failure.
        // That is how a recorder without this setting is read.
        if (!DocumentOf(text, kSendOnlyModified))
            return std::nullopt;
        Fields fields;
        if (const std::optional<int> value = recordsettings::SendOnlyModifiedFromReply(text))
            fields[Key(kSendOnlyModified, kRecordValue)] = QString::number(*value);
        return fields;
    };
    document.write = [](const QString&, const Fields& merged) {
        // A missing field is not equal to "1" and so is written as off.
        return recordsettings::SendOnlyModifiedXml(FieldValue(merged, Key(kSendOnlyModified, kRecordValue)) ==
                                                   QStringLiteral("1"));
    };
    document.entryName = [](const QString&, const Fields&) {
        return LangText(u"RECORD_SETUP", u"send_modified_only", QStringLiteral("Send modified settings only"));
    };
    document.changedText = ChangedText(u"record_option_changed_meanwhile", QStringLiteral("recording settings"));
    // Stays empty when the window knew no value, so the edited value then counts as a new field
    // and not as a change of an old one.
    Fields shownFields;
    if (shown)
        shownFields[Key(kSendOnlyModified, kRecordValue)] = QString::number(*shown != 0 ? 1 : 0);
    // Starts from the shown fields and sets the one value. Both sides reduce numbers other than 0
    // to 1, so 2 and 1 are no difference.
    Fields editedFields = shownFields;
    editedFields[Key(kSendOnlyModified, kRecordValue)] = QString::number(edited != 0 ? 1 : 0);
    return std::make_shared<SendOnlyModified>(static_cast<int>(kelm::kCmdSetRecordValues), std::move(name),
                                              std::move(document), std::move(shownFields), std::move(editedFields));
}

// ---- Edits onto the recorder's values ----

EditsOntoRecorders::EditsOntoRecorders(int code, QString name, WriteDocument document, editmerge::Fields edits)
    : RecorderWrite(code, std::move(name)), document_(std::move(document)), edits_(std::move(edits))
{
}

// Applies edits without a record of what the operator saw: the recorder's present values take that
// place, so for each field in edits_ the edit replaces what the recorder holds.
WriteBuild EditsOntoRecorders::Build(IRecorderReads& reads)
{
    QString present;
    // An empty answer counts as a failed read, since edits laid over nothing would lose the
    // recorder's other values.
    if (!reads.Read(document_.readCode, &present) || present.isEmpty())
        return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
    {
        // Stored before the text is parsed, so LastRead gives the answer even when it could not be
        // understood. The lock covers the assignment alone and is not held during the read.
        std::lock_guard lock(lock_);
        lastRead_ = present;
    }
    // A document without a `fields` function is handled like one whose text cannot be read.
    const std::optional<Fields> now = document_.fields ? document_.fields(present) : std::nullopt;
    if (!now)
        return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
    // Starts as a copy, so fields without an edit stay equal on both sides. With a = 1 and b = 2
    // at the recorder and an edit b = 3, the result is a = 1 and b = 3, and b alone differs.
    Fields edited = *now;
    for (const auto& [key, value] : edits_)
        edited[key] = value;
    EditsWrite write(Code(), Name(), document_, *now, std::move(edited));
    // Builds from the text already in hand, so values and document come from the same read.
    // `reads` goes along for further documents a check may need, such as the schedules of
    // TimeEvents.
    return write.BuildFrom(present, &reads);
}

QString EditsOntoRecorders::LastRead() const
{
    // The copy for the caller is made while the lock is held, so a Build on another thread cannot
    // replace the text halfway through.
    std::lock_guard lock(lock_);
    return lastRead_;
}

}  // namespace writedocs
