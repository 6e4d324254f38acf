/*
 * Reads the recorder's time reply into typed values and keyed fields, and turns merged fields back
 * into the XML that is sent. TimeSettingsDocument ties the two together: its reading side goes
 * through ParseTimeInformation and TimeFields, its writing side through TimeSettingsText, which
 * starts from the reply as read and alters just what the merge changed. TimeSettingsWrite hands
 * that document to EditsWrite and shares a clock with it, so a wait set through MoveOn before
 * Build shows in the time sent. Build also sends when the merge left nothing to do but a time was
 * set by hand.
 */
#include "view/writes/TimeSettings.h"

#include <QLoggingCategory>
#include <QStringList>
#include <utility>

#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/DocumentParts.h"

Q_LOGGING_CATEGORY(lcTimeSettingsWrite, "wardwell.view.timesettings")

namespace writedocs {

namespace {

using editmerge::Fields;
using editmerge::Key;

const QString kZone = QStringLiteral("time_zone");
const QString kDst = QStringLiteral("DST");
const QString kNtp = QStringLiteral("NTP");

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

QString CutZoneText(const QString& text) { return text.left(kZoneTextChars); }

// The text of the node the XPath selects below `root`; none when absent.
std::optional<QString> TextAt(const XmlNode& node, QStringView xpath)
{
    XmlNode found;
    if (SelectSingleNode(node, xpath, &found) != S_OK || !found)
        return std::nullopt;
    return found.Text();
}

std::optional<int> NumberAt(const XmlNode& node, QStringView xpath)
{
    const std::optional<QString> text = TextAt(node, xpath);
    if (!text)
        return std::nullopt;
    return platform::LenientInt32(*text);
}

QString EntryName(const QString& entry)
{
    if (entry == kZone)
        return LangText(u"SYSTEM_DIALOG", u"tz", QStringLiteral("Time zone:")).remove(QChar(':')).trimmed();
    if (entry == kDst)
        return LangText(u"SYSTEM_DIALOG", u"daylight", QStringLiteral("Daylight Saving Time"));
    return LangText(u"SYSTEM_DIALOG", u"ntp", QStringLiteral("Synchronization:")).remove(QChar(':')).trimmed();
}

// The element the reader takes below `parent` (the first of its name),
// made at the end when there is none.
XmlNode Place(XmlNode parent, QStringView name) { return ChildElement(parent, name, true); }

void SetText(XmlNode element, const QString& text)
{
    if (element && element.Text() != text)
        element.SetText(text);
}

QString TimeSettingsText(const QString& present, const Fields& merged, const std::optional<QDateTime>& clock)
{
    // The reply is loaded twice: here as the tree to map across, and inside ParseTimeInformation
    // as the values to compare with. If either fails, the result is an empty text.
    XmlDocument read;
    TimeInformation info;
    if (LoadXmlString(present, &read) != S_OK || read.DocumentElement().IsNull() ||
        !ParseTimeInformation(present, &info))
        return QString();
    const Fields now = TimeFields(info);
    XmlDocument out = XmlDocument::Create();
    XmlNode root = out.AsNode().AppendElement(u"time_settings");
    // Elements this code does not know are carried across too. A tz_change taken over from the
    // reply would stand beside the one appended at the end.
    for (const XmlNode& child : read.DocumentElement().ChildNodes()) {
        // The zone change is the write's own.
        if (child.IsElement() && child.Name() == u"tz_change")
            continue;
        XmlNode copy = child;
        root.AppendChild(copy);
    }
    // The zones the recorder offers are its list, not a setting.
    std::vector<XmlNode> zones;
    SelectNodesToVector(root, u"time_zone/zones", &zones);
    RemoveNodes(zones);
    // A field counts as changed when the merge holds a value that differs from the one read, or
    // one the reply did not have. A field the merge lacks is left as it stands. Flags are compared
    // in their 0 or 1 form, so a DST element reading 2 with a merged 1 keeps its 2.
    const auto changed = [&](const QString& key) {
        const std::optional<QString> value = FieldValue(merged, key);
        return value && value != FieldValue(now, key) ? value : std::nullopt;
    };
    for (const QString& field : {QStringLiteral("GMT"), QStringLiteral("Region")})
        if (const std::optional<QString> value = changed(Key(kZone, field)))
            SetText(Place(Place(root, kZone), field), *value);
    if (const std::optional<QString> value = changed(Key(kDst, kDst)))
        SetText(Place(root, kDst), *value);
    for (const QString& field : {QStringLiteral("sync"), QStringLiteral("server")})
        if (const std::optional<QString> value = changed(Key(kNtp, field)))
            SetText(Place(Place(root, kNtp), field), *value);
    // Without a valid clock the date and time copied from the reply stay, so the recorder gets its
    // own reading back. The numbers carry no leading zeros: 07:05:09 is written as hour 7, min 5
    // and sec 9.
    if (clock && clock->isValid()) {
        XmlNode date = Place(root, u"date");
        SetText(Place(date, u"day"), QString::number(clock->date().day()));
        SetText(Place(date, u"month"), QString::number(clock->date().month()));
        SetText(Place(date, u"year"), QString::number(clock->date().year()));
        XmlNode time = Place(root, u"time");
        SetText(Place(time, u"hour"), QString::number(clock->time().hour()));
        SetText(Place(time, u"min"), QString::number(clock->time().minute()));
        SetText(Place(time, u"sec"), QString::number(clock->time().second()));
    }
    // Compared with the reply's own texts, a missing field counting as empty. One difference is
    // enough: the same GMT with another Region gives tz_change 1.
    const bool zoneChanged = FieldValue(merged, Key(kZone, QStringLiteral("GMT"))).value_or(QString()) != info.gmt ||
                             FieldValue(merged, Key(kZone, QStringLiteral("Region"))).value_or(QString()) != info.region;
    root.AppendElement(u"tz_change").SetText(Flag(zoneChanged));
    return root.Xml();
}

}  // namespace

bool ParseTimeInformation(const QString& reply, TimeInformation* out)
{
    if (!out)
        return false;
    *out = TimeInformation();
    // The output was reset before the load, so a failed parse leaves defaults and not the values
    // of an earlier reply.
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return false;
    const XmlNode root = document.DocumentElement();
    if (!root)
        return false;
    // These three stay optional, because TimeFields leaves an absent one out. The clock parts
    // below fall back to 0 and the zone texts to empty.
    out->dst = NumberAt(root, u"./DST");
    out->ntpSync = NumberAt(root, u"./NTP/sync");
    out->ntpServer = TextAt(root, u"./NTP/server");
    out->day = NumberAt(root, u"./date/day").value_or(0);
    out->month = NumberAt(root, u"./date/month").value_or(0);
    out->year = NumberAt(root, u"./date/year").value_or(0);
    out->hour = NumberAt(root, u"./time/hour").value_or(0);
    out->minute = NumberAt(root, u"./time/min").value_or(0);
    out->second = NumberAt(root, u"./time/sec").value_or(0);
    out->gmt = TextAt(root, u"./time_zone/GMT").value_or(QString());
    out->region = TextAt(root, u"./time_zone/Region").value_or(QString());
    std::vector<XmlNode> zones;
    SelectNodesToVector(root, u"./time_zone/zones/*", &zones);
    for (const XmlNode& zone : zones) {
        const std::optional<QString> offset = TextAt(zone, u"./offset");
        const std::optional<QString> name = TextAt(zone, u"./name");
        if (!offset && !name)
            continue;
        TimeZoneEntry entry;
        entry.offset = CutZoneText(offset.value_or(QString()));
        entry.name = CutZoneText(name.value_or(QString()));
        entry.dst = NumberAt(zone, u"./dst").value_or(0);
        out->zones.push_back(std::move(entry));
    }
    return true;
}

TimeSettings MovedOn(const TimeSettings& settings, qint64 ms)
{
    if (!settings.date.isValid() || !settings.time.isValid())
        return settings;
    // As a plain clock reading: no zone rules move it.
    const QDateTime moved = QDateTime(settings.date, settings.time, Qt::UTC).addMSecs(ms);
    TimeSettings out = settings;
    // The date is taken from the sum as well, since the wait can cross midnight: 23:59:50 on 31
    // December moved on by 20000 ms gives 00:00:10 on 1 January.
    out.date = moved.date();
    out.time = moved.time();
    return out;
}

Fields TimeFields(const TimeInformation& read)
{
    Fields fields;
    if (!read.gmt.isEmpty() || !read.region.isEmpty()) {
        fields[Key(kZone, QStringLiteral("GMT"))] = read.gmt;
        fields[Key(kZone, QStringLiteral("Region"))] = read.region;
    }
    if (read.dst)
        fields[Key(kDst, kDst)] = Flag(*read.dst != 0);
    if (read.ntpSync)
        fields[Key(kNtp, QStringLiteral("sync"))] = Flag(*read.ntpSync != 0);
    if (read.ntpServer)
        fields[Key(kNtp, QStringLiteral("server"))] = *read.ntpServer;
    return fields;
}

Fields TimeFields(const TimeSettings& settings)
{
    // Unlike the overload for a reply, this one sets DST and both NTP fields every time, because a
    // page's settings have no absent state for them.
    Fields fields;
    if (!settings.offset.isEmpty() || !settings.name.isEmpty()) {
        fields[Key(kZone, QStringLiteral("GMT"))] = settings.offset;
        fields[Key(kZone, QStringLiteral("Region"))] = settings.name;
    }
    fields[Key(kDst, kDst)] = Flag(settings.dst);
    fields[Key(kNtp, QStringLiteral("sync"))] = Flag(settings.ntpSync);
    fields[Key(kNtp, QStringLiteral("server"))] = settings.server;
    return fields;
}

std::optional<Fields> TimeSettingsFields(const QString& reply)
{
    TimeInformation info;
    if (!ParseTimeInformation(reply, &info))
        return std::nullopt;
    return TimeFields(info);
}

WriteDocument TimeSettingsDocument(std::function<std::optional<QDateTime>()> clock)
{
    WriteDocument document;
    document.readCode = static_cast<int>(kelm::kCmdGetDateTime);
    document.fields = [](const QString& text) { return TimeSettingsFields(text); };
    // The clock is asked when the text is written, not when the document is made, so time waited
    // in between is counted. An empty function stands for no clock to send.
    document.write = [clock = std::move(clock)](const QString& present, const Fields& merged) {
        return TimeSettingsText(present, merged, clock ? clock() : std::nullopt);
    };
    document.entryName = [](const QString& entry, const Fields&) { return EntryName(entry); };
    document.changedText = ChangedText(u"time_settings_changed_meanwhile", QStringLiteral("time settings"));
    return document;
}

TimeSettingsWrite::TimeSettingsWrite(QString name, Fields shown, Fields edited, std::optional<QDateTime> time)
    : TimeSettingsWrite(std::move(name), std::move(shown), std::move(edited), [&time] {
          auto clock = std::make_shared<Clock>();
          clock->time = std::move(time);
          return clock;
      }())
{
}

// The document's lambda holds its own reference to the Clock, because the base class is built
// before clock_ exists. Members are initialized after the base, so moving the parameter into
// clock_ comes after the lambda has copied it.
TimeSettingsWrite::TimeSettingsWrite(QString name, Fields shown, Fields edited, std::shared_ptr<Clock> clock)
    : EditsWrite(static_cast<int>(kelm::kCmdSetTimeSettings), std::move(name),
                 TimeSettingsDocument([clock] { return ClockTime(*clock); }),
                 std::move(shown), std::move(edited)),
      clock_(std::move(clock))
{
}

std::optional<QDateTime> TimeSettingsWrite::ClockTime(const Clock& clock)
{
    if (!clock.time)
        return std::nullopt;
    TimeSettings moved;
    moved.date = clock.time->date();
    moved.time = clock.time->time();
    moved = MovedOn(moved, clock.movedOnMs.load());
    return QDateTime(moved.date, moved.time);
}

WriteBuild TimeSettingsWrite::Build(IRecorderReads& reads)
{
    WriteBuild build = EditsWrite::Build(reads);
    // A clock set by hand is not one of the merged fields, so the base can find nothing to send
    // while there is still a time to set.
    if (build.kind == WriteBuild::Kind::Nothing && clock_->time) {
        // The settings as the recorder holds them, with the clock he set.
        const std::optional<Fields> made = Made();
        const std::shared_ptr<Clock> clock = clock_;
        build = WriteBuild::Sending(TimeSettingsDocument([clock] { return ClockTime(*clock); })
                                        .write(LastRead(), made.value_or(Fields())));
    }
    if (build.kind != WriteBuild::Kind::Send && build.kind != WriteBuild::Kind::Nothing) {
        qCInfo(lcTimeSettingsWrite) << "Time settings not sent:" << build.reason;
    }
    return build;
}

}  // namespace writedocs
