// The System page's time settings as they are built when they go out: the
// operator's changes onto the recorder's time information read then, and the
// clock he set (moved on by the wait) or the recorder's as read; and, by the
// write table, each setting edited alone (or set where the recorder gave
// none) changes that setting alone in the recorder's time information.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "WriteTable.h"
#include "link/CommandCodes.h"
#include "support/FakeRecorderReads.h"
#include "view/writes/TimeSettings.h"

namespace {

using namespace writedocs;
using namespace writetable;
using editmerge::Fields;
using editmerge::Key;

// The recorder answering its time information, or failing the read.
testsupport::FakeRecorderReads TimeReads(const std::optional<QString>& time)
{
    // Without a time the map stays empty, so read 2631 has no text to answer with; the case of the
    // failing read is made this way.
    std::map<int, QString> texts;
    if (time)
        texts[2631] = *time;
    return testsupport::FakeRecorderReads(texts);
}

// The recorder's time information: zone, NTP server, its clock at 9:05:04 on 7 March 2026.
QString TimeInfo(const QString& region, const QString& server, int sync = 1)
{
    // Only the name Athens gets +02:00 and any other region gets +01:00, so a case with a region
    // in a third zone needs its own branch here.
    const QString offset = region == QStringLiteral("Athens") ? QStringLiteral("+02:00") : QStringLiteral("+01:00");
    // The call with three strings fills %1, %2 and %3 in one pass, and the second call then fills
    // %4, the lowest marker left.
    return QStringLiteral("<time_information><DST>0</DST><NTP><sync>%4</sync><server>%3</server></NTP>"
                          "<date><day>7</day><month>3</month><year>2026</year></date>"
                          "<time><hour>9</hour><min>5</min><sec>4</sec></time>"
                          "<time_zone><GMT>%1</GMT><Region>%2</Region></time_zone></time_information>")
        .arg(offset, region, server)
        .arg(sync);
}

// A document that does not parse is recorded as a failure, but the information is still returned,
// so the test goes on with whatever the parser left in it.
TimeInformation ReadTime(const QString& text)
{
    TimeInformation info;
    EXPECT_TRUE(ParseTimeInformation(text, &info));
    return info;
}

// Fields taken from a parsed read and from settings filled in by hand must match in key and value,
// because a write tells the operator's edits by comparing such sets, and a difference in spelling
// would pass for an edit. The last check holds that a document with DST alone gives one field: an
// absent server, sync or zone is left out, not given as empty.
TEST(TimeSettingsWrite, TheFieldsOfAReadAreThoseOfTheSettingsItShows)
{
    const TimeInformation info = ReadTime(TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org")));
    TimeSettings shown;
    shown.offset = QStringLiteral("+01:00");
    shown.name = QStringLiteral("Berlin");
    shown.dst = false;
    shown.ntpSync = true;
    shown.server = QStringLiteral("pool.ntp.org");
    EXPECT_EQ(TimeFields(info), TimeFields(shown));
    // A read without a zone holds none.
    EXPECT_EQ(TimeFields(ReadTime(QStringLiteral("<time_information><DST>1</DST></time_information>"))).size(), 1u);
}

TEST(TimeSettingsWrite, TheOperatorsChangesGoOntoTheRecordersSettingsAtTheBuild)
{
    // The common base of the cases: Berlin at +01:00 with pool.ntp.org. The operator's edits are
    // the difference between this and the edited fields; another client's changes are the
    // difference between this and the recorder's text.
    const editmerge::Fields shown = TimeFields(ReadTime(TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org"))));
    editmerge::Fields athens = shown;
    athens[editmerge::Key(QStringLiteral("time_zone"), QStringLiteral("GMT"))] = QStringLiteral("+02:00");
    athens[editmerge::Key(QStringLiteral("time_zone"), QStringLiteral("Region"))] = QStringLiteral("Athens");
    editmerge::Fields myNtp = shown;
    myNtp[editmerge::Key(QStringLiteral("NTP"), QStringLiteral("server"))] = QStringLiteral("my.ntp");
    const QDateTime set(QDate(2026, 3, 7), QTime(10, 11, 12));
    // The strings in sent are looked for in the command when the kind is Send and in the reason
    // otherwise. No recorder text makes the read fail, and no time means the recorder's own clock
    // goes out.
    struct Case {
        const char* what;
        editmerge::Fields edited;
        std::optional<QDateTime> time;
        qint64 waitedMs;
        std::optional<QString> recorder;
        WriteBuild::Kind kind;
        QStringList sent;
    };
    // Each field is settled from three values. In the first case the server is pool.ntp.org both
    // shown and edited but other.ntp on the recorder, so other.ntp stays, while the edited zone
    // goes out. In the third the server is pool.ntp.org shown, my.ntp edited and other.ntp on the
    // recorder, so the write is refused. A time set by hand is sent even though no field was
    // edited.
    const Case cases[] = {
        {"another client's NTP server stays with this operator's zone", athens, std::nullopt, 0,
         TimeInfo(QStringLiteral("Berlin"), QStringLiteral("other.ntp")), WriteBuild::Kind::Send,
         {QStringLiteral("<Region>Athens</Region>"), QStringLiteral("<server>other.ntp</server>"),
          QStringLiteral("<tz_change>1</tz_change>"),
          // the recorder's clock as read at the build
          QStringLiteral("<time><hour>9</hour><min>5</min><sec>4</sec></time>")}},
        {"an NTP server typed alone", myNtp, std::nullopt, 0,
         TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org")), WriteBuild::Kind::Send,
         {QStringLiteral("<server>my.ntp</server>"), QStringLiteral("<tz_change>0</tz_change>"),
          QStringLiteral("<Region>Berlin</Region>")}},
        {"a server both changed", myNtp, std::nullopt, 0,
         TimeInfo(QStringLiteral("Berlin"), QStringLiteral("other.ntp")), WriteBuild::Kind::Refused,
         {QStringLiteral("Synchronization")}},
        {"the recorder holds the changes already", athens, std::nullopt, 0,
         TimeInfo(QStringLiteral("Athens"), QStringLiteral("pool.ntp.org")), WriteBuild::Kind::Nothing, {}},
        {"a time set by hand goes on by the wait", shown, set, 5400,
         TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org")), WriteBuild::Kind::Send,
         {QStringLiteral("<time><hour>10</hour><min>11</min><sec>17</sec></time>"),
          QStringLiteral("<server>pool.ntp.org</server>")}},
        {"a read that fails", athens, std::nullopt, 0, std::nullopt, WriteBuild::Kind::ReadFailed,
         {QStringLiteral("Time settings")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::FakeRecorderReads reads = TimeReads(c.recorder);
        TimeSettingsWrite write(QStringLiteral("Time settings"), shown, c.edited, c.time);
        // The wait has to be added before Build makes the text: 10:11:12 moved on by 5400 ms is
        // 10:11:17.4, which goes out as second 17.
        write.MoveOn(c.waitedMs);
        const WriteBuild built = write.Build(reads);
        // Every case, the refused and the failed ones too, must read 2631 exactly once and read
        // nothing else.
        EXPECT_EQ(reads.reads, std::vector<int>{2631});
        // A wrong kind ends the whole test, because the parts would then be sought in the wrong
        // text; the cases after it do not run.
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString() << built.reason.toStdString();
        for (const QString& part : c.sent)
            EXPECT_TRUE((c.kind == WriteBuild::Kind::Send ? built.text : built.reason).contains(part))
                << part.toStdString() << "\n"
                << built.text.toStdString() << built.reason.toStdString();
    }
}

Table TimeSettingsTable()
{
    Table table;
    table.writeCode = static_cast<int>(kelm::kCmdSetTimeSettings);
    table.name = QStringLiteral("Time settings");
    table.document = TimeSettingsDocument({});
    // Without this, Send would build a plain EditsWrite, which is given no clock. No time is
    // passed, so the fields are all that can differ, and unedited fields must build to Nothing.
    table.make = [](const Fields& shown, const Fields& edited) {
        return std::make_shared<TimeSettingsWrite>(QStringLiteral("Time settings"), shown, edited, std::nullopt);
    };
    // The result has to differ from the value, or Check reports the table itself. The flags flip,
    // +02:00 becomes +03:00 and any other offset +02:00. The region and the server also gain
    // characters that XML must escape: pool.ntp.org has 12 characters and becomes ntp<12>.example.
    table.another = [](const QString& key, const QString& value, const Fields&) -> std::optional<QString> {
        const QString field = FieldOf(key);
        if (field == u"DST" || field == u"sync")
            return value == u"1" ? QStringLiteral("0") : QStringLiteral("1");
        if (field == u"GMT")
            return value == u"+02:00" ? QStringLiteral("+03:00") : QStringLiteral("+02:00");
        if (field == u"Region")
            return value + QStringLiteral(" & Athens");
        return QStringLiteral("ntp<%1>.example").arg(value.size());  // the server, with a character to escape
    };
    table.places = [](const QString& key, const Fields&) {
        const QString entry = editmerge::EntryOf(key);
        const QString field = FieldOf(key);
        if (field.isEmpty())
            return QStringList{QStringLiteral("/*/") + entry};
        if (entry == u"DST")
            return QStringList{QStringLiteral("(/*/DST)[1]")};
        return QStringList{QStringLiteral("(/*/%1)[1]/%2[1]").arg(entry, field)};
    };
    // Offers only what the reply lacks, so a full reply gets no additions and the variants with
    // something left out get theirs. Server, sync and summer time are each added in a write of
    // their own, but the zone's offset and name go together as one addition, since each describes
    // the same zone.
    table.additions = [](const Fields& read) {
        const Fields all = {
            {Key(QStringLiteral("DST"), QStringLiteral("DST")), QStringLiteral("1")},
            {Key(QStringLiteral("NTP"), QStringLiteral("server")), QStringLiteral("ntp.example")},
            {Key(QStringLiteral("NTP"), QStringLiteral("sync")), QStringLiteral("0")},
        };
        std::vector<Fields> added;
        for (const auto& [key, value] : all)
            if (!read.contains(key))
                added.push_back({{key, value}});
        if (!read.contains(Key(QStringLiteral("time_zone"), QStringLiteral("GMT"))))
            added.push_back({{Key(QStringLiteral("time_zone"), QStringLiteral("GMT")), QStringLiteral("+01:00")},
                             {Key(QStringLiteral("time_zone"), QStringLiteral("Region")), QStringLiteral("Berlin")}});
        return added;
    };
    return table;
}

TEST(TimeSettingsWriteTable, EachSettingEditedAloneChangesOnlyThatSetting)
{
    std::vector<Reply> replies;
    // Each folder gives eight replies, the plain one and seven variants, so sixteen go through
    // Check.
    for (const char* folder : {"recorder", "system"}) {
        const std::vector<Reply> some = WithVariants(
            {std::string(folder) + " 2631", SimulatorReply(2631, folder)},
            {
                {"without the NTP server", Without("/*/NTP/server")},
                {"without summer time", Without("/*/DST")},
                {"without the zone", Without("/*/time_zone")},
                {"an unknown element", WithUnknownElement("/*")},
                {"an unknown element in the NTP settings", WithUnknownElement("/*/NTP")},
                {"summer time twice", WithCopy("/*/DST", [](pugi::xml_node copy) { copy.text().set("1"); })},
                {"the settings reordered", Reordered("/*/*")},
            });
        replies.insert(replies.end(), some.begin(), some.end());
    }
    const QStringList skipped = Check(TimeSettingsTable(), replies);
    EXPECT_TRUE(skipped.isEmpty()) << skipped.join(u", ").toStdString();
}

// The write in the document's own form: the read's settings, the recorder's
// clock as read, the zone change; the list of zones it offers is not sent.
TEST(TimeSettingsWriteTable, TheWriteIsTheTimeInformationAsReadWithTheEditsInPlace)
{
    // SimulatorReply fills in a fixed clock, 6 April 2026 at 9:30:15, which is why the expected
    // command below carries that date and time.
    const QString reply = SimulatorReply(2631);
    const Fields shown = *TimeSettingsFields(reply);
    Fields edited = shown;
    // The server holds characters with a meaning in XML, so the expected text shows them escaped.
    // The zone is not edited, so tz_change stays 0.
    edited[Key(QStringLiteral("NTP"), QStringLiteral("server"))] = QStringLiteral("a<b&c");
    const Sent sent = Send(TimeSettingsTable(), reply, shown, edited);
    ASSERT_EQ(sent.build.kind, WriteBuild::Kind::Send);
    EXPECT_EQ(Canonical(sent.command),
              "<time_settings><DST>0</DST><NTP><sync>1</sync><server>a&lt;b&amp;c</server></NTP>"
              "<date><day>6</day><month>4</month><year>2026</year></date>"
              "<time><hour>9</hour><min>30</min><sec>15</sec></time>"
              "<time_zone><GMT>+01:00</GMT><Region>Amsterdam, Berlin, Rome, Stockholm, Vienna</Region></time_zone>"
              "<tz_change>0</tz_change></time_settings>");
}

}  // namespace
