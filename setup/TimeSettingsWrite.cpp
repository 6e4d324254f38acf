/*
 * Turns the recorder's time answer and the operator's edits into one settings message. Both sides
 * are first flattened by TimeFields into the same keyed text fields, so the merge can compare them
 * as plain strings. Build reads the recorder, merges, and ends in one of four results: unread,
 * refused, nothing to send, or the XML to send. MoveOn has to come before Build to count, since
 * the waiting time is loaded while the message is built.
 */
#include "setup/TimeSettingsWrite.h"

#include <QLoggingCategory>
#include <QStringList>
#include <utility>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "view/writes/EditsWrite.h"
#include "view/writes/DocumentParts.h"

Q_LOGGING_CATEGORY(lcTimeSettingsWrite, "wardwell.setup.timesettings")

namespace systemrules {

namespace {

using editmerge::Key;

const QString kZone = QStringLiteral("time_zone");
const QString kDst = QStringLiteral("DST");
const QString kNtp = QStringLiteral("NTP");

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

QString Value(const editmerge::Fields& fields, const QString& key)
{
    const auto it = fields.find(key);
    return it == fields.end() ? QString() : it->second;
}

// The dialog labels end in a colon, which is cut so the name can stand in a list: "Time zone:"
// becomes "Time zone". An entry that is neither the zone nor DST gets the NTP name.
QString EntryName(const QString& entry)
{
    if (entry == kZone)
        return LangText(u"SYSTEM_DIALOG", u"tz", QStringLiteral("Time zone:")).remove(QChar(':')).trimmed();
    if (entry == kDst)
        return LangText(u"SYSTEM_DIALOG", u"daylight", QStringLiteral("Daylight Saving Time"));
    return LangText(u"SYSTEM_DIALOG", u"ntp", QStringLiteral("Synchronization:")).remove(QChar(':')).trimmed();
}

}  // namespace

editmerge::Fields TimeFields(const TimeInformation& read)
{
    editmerge::Fields fields;
    // Offset and region go in as a pair, so one may be an empty text beside the other.
    if (!read.gmt.isEmpty() || !read.region.isEmpty()) {
        fields[Key(kZone, QStringLiteral("GMT"))] = read.gmt;
        fields[Key(kZone, QStringLiteral("Region"))] = read.region;
    }
    // A value the recorder did not report leaves its field out. Reported numbers become "1" for
    // anything but 0, so a 2 and a 1 compare as equal.
    if (read.dst)
        fields[Key(kDst, kDst)] = Flag(*read.dst != 0);
    if (read.ntpSync)
        fields[Key(kNtp, QStringLiteral("sync"))] = Flag(*read.ntpSync != 0);
    if (read.ntpServer)
        fields[Key(kNtp, QStringLiteral("server"))] = *read.ntpServer;
    return fields;
}

editmerge::Fields TimeFields(const TimeSettings& settings)
{
    editmerge::Fields fields;
    if (!settings.offset.isEmpty() || !settings.name.isEmpty()) {
        fields[Key(kZone, QStringLiteral("GMT"))] = settings.offset;
        fields[Key(kZone, QStringLiteral("Region"))] = settings.name;
    }
    // Unlike the recorder's answer, the page's settings have no unset state here, so these three
    // fields are present even when the server is empty.
    fields[Key(kDst, kDst)] = Flag(settings.dst);
    fields[Key(kNtp, QStringLiteral("sync"))] = Flag(settings.ntpSync);
    fields[Key(kNtp, QStringLiteral("server"))] = settings.server;
    return fields;
}

TimeSettingsWrite::TimeSettingsWrite(QString name, editmerge::Fields shown, editmerge::Fields edited,
                                     std::optional<QDateTime> time)
    : RecorderWrite(static_cast<int>(kelm::kCmdSetTimeSettings), std::move(name)),
      shown_(std::move(shown)),
      edited_(std::move(edited)),
      time_(std::move(time))
{
}

WriteBuild TimeSettingsWrite::Build(IRecorderReads& reads)
{
    QString reply;
    TimeInformation read;
    if (!reads.Read(static_cast<int>(kelm::kCmdGetDateTime), &reply) || reply.isEmpty() ||
        !ParseTimeInformation(reply, &read)) {
        qCInfo(lcTimeSettingsWrite) << "Time settings not built: the recorder's time information was not read";
        return WriteBuild::Unread(EditsWrite::ReadFailedText(Name()));
    }
    const editmerge::Fields present = TimeFields(read);
    // A three-way merge: shown_ is the base, edited_ the operator's side and present the
    // recorder's side.
    const editmerge::Merged merged = editmerge::Merge(shown_, edited_, present);
    if (merged.Refused()) {
        QStringList what;
        for (const QString& entry : merged.conflicts)
            what << EntryName(entry);
        qCWarning(lcTimeSettingsWrite).noquote() << "Time settings refused; changed on the recorder meanwhile:"
                                                 << what.join(u", ");
        return WriteBuild::RefusedFor(platform::FormatText(
            writedocs::ChangedText(u"time_settings_changed_meanwhile", QStringLiteral("time settings")),
            {what.join(QChar('\n'))}));
    }
    // A set clock is sent even if the other settings match, because the fields hold no time.
    if (!time_ && merged.SameAs(present))
        return WriteBuild::NothingToSend();
    TimeSettings settings;
    settings.offset = Value(merged.fields, Key(kZone, QStringLiteral("GMT")));
    settings.name = Value(merged.fields, Key(kZone, QStringLiteral("Region")));
    // A field missing from the merge reads as an empty text, so the flag becomes false.
    settings.dst = Value(merged.fields, Key(kDst, kDst)) == QStringLiteral("1");
    settings.ntpSync = Value(merged.fields, Key(kNtp, QStringLiteral("sync"))) == QStringLiteral("1");
    settings.server = Value(merged.fields, Key(kNtp, QStringLiteral("server")));
    // Measured against the recorder's fresh answer, not against what the page showed.
    settings.zoneChanged = settings.offset != read.gmt || settings.name != read.region;
    if (time_) {
        settings.date = time_->date();
        settings.time = time_->time();
        // Needs date and time filled in first, since it works on the whole settings.
        settings = MovedOn(settings, movedOnMs_.load());
    } else {
        // The recorder's clock as it answered now.
        settings.date = QDate(read.year, read.month, read.day);
        settings.time = QTime(read.hour, read.minute, read.second);
    }
    lastBuilt_ = TimeSettingsXML(settings);
    return WriteBuild::Sending(lastBuilt_);
}

}  // namespace systemrules
