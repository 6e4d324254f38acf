// The System page's time settings as they are built when they go out: the
// operator's changes onto the recorder's time information read then, and the
// clock he set (moved on by the wait) or the recorder's as read.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "setup/TimeSettingsWrite.h"
#include "support/FakeRecorderReads.h"

namespace {

using namespace systemrules;

// The recorder answering its time information, or failing the read.
testsupport::FakeRecorderReads Reads(const std::optional<QString>& time)
{
    std::map<int, QString> texts;
    // Without a text the map stays empty, so the fake has nothing to give for 2631. The
    // failed-read case below depends on this: an empty string put in here would be an answer, not
    // a missing one.
    if (time)
        texts[2631] = *time;
    return testsupport::FakeRecorderReads(texts);
}

// The recorder's time information: zone, NTP server, its clock at 9:05:04 on 7 March 2026.
QString TimeInfo(const QString& region, const QString& server, int sync = 1)
{
    // Athens gets +02:00 and every other region +01:00. A test that uses a further zone needs its
    // own branch here, or the GMT and Region fields will contradict each other.
    const QString offset = region == QStringLiteral("Athens") ? QStringLiteral("+02:00") : QStringLiteral("+01:00");
    // The placeholders are numbered by argument, not by place in the text: the first arg call
    // fills %1 to %3 together, and the second puts the number into %4, the one left.
    return QStringLiteral("<time_information><DST>0</DST><NTP><sync>%4</sync><server>%3</server></NTP>"
                          "<date><day>7</day><month>3</month><year>2026</year></date>"
                          "<time><hour>9</hour><min>5</min><sec>4</sec></time>"
                          "<time_zone><GMT>%1</GMT><Region>%2</Region></time_zone></time_information>")
        .arg(offset, region, server)
        .arg(sync);
}

// A text that doesn't parse marks the test as failed but still returns the info, because gtest's
// ASSERT macros can't be used in a function that returns a value.
TimeInformation Read(const QString& text)
{
    TimeInformation info;
    EXPECT_TRUE(ParseTimeInformation(text, &info));
    return info;
}

TEST(TimeSettingsWrite, TheFieldsOfAReadAreThoseOfTheSettingsItShows)
{
    const TimeInformation info = Read(TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org")));
    // Filled by hand to match the text above, where DST 0 is false and the default sync of 1 is
    // true. No clock is set, yet the fields must be equal, so the clock in the read can't be one
    // of them.
    TimeSettings shown;
    shown.offset = QStringLiteral("+01:00");
    shown.name = QStringLiteral("Berlin");
    shown.dst = false;
    shown.ntpSync = true;
    shown.server = QStringLiteral("pool.ntp.org");
    EXPECT_EQ(TimeFields(info), TimeFields(shown));
    // A read without a zone holds none.
    EXPECT_EQ(TimeFields(Read(QStringLiteral("<time_information><DST>1</DST></time_information>"))).size(), 1u);
}

TEST(TimeSettingsWrite, TheOperatorsChangesGoOntoTheRecordersSettingsAtTheBuild)
{
    // The common starting point of every case. Both edits are copies of it, so they differ from it
    // just in the keys the operator changed.
    const editmerge::Fields shown = TimeFields(Read(TimeInfo(QStringLiteral("Berlin"), QStringLiteral("pool.ntp.org"))));
    editmerge::Fields athens = shown;
    // A zone change takes two keys. Both values must match what TimeInfo writes for Athens, or the
    // case where the recorder already holds the changes would find something to send.
    athens[editmerge::Key(QStringLiteral("time_zone"), QStringLiteral("GMT"))] = QStringLiteral("+02:00");
    athens[editmerge::Key(QStringLiteral("time_zone"), QStringLiteral("Region"))] = QStringLiteral("Athens");
    editmerge::Fields myNtp = shown;
    myNtp[editmerge::Key(QStringLiteral("NTP"), QStringLiteral("server"))] = QStringLiteral("my.ntp");
    const QDateTime set(QDate(2026, 3, 7), QTime(10, 11, 12));
    // An empty time means the operator set no clock; an empty recorder means the read fails. The
    // strings in sent are looked for in the text for Send and in the reason for the other kinds.
    struct Case {
        const char* what;
        editmerge::Fields edited;
        std::optional<QDateTime> time;
        qint64 waitedMs;
        std::optional<QString> recorder;
        WriteBuild::Kind kind;
        QStringList sent;
    };
    // The outcome hangs on three values. For the server both changed, shown has pool.ntp.org, the
    // operator my.ntp and the recorder other.ntp, so the build is refused. In the hand-set case
    // 5400 ms move 10:11:12 on to 10:11:17.4, sent as second 17.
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
        // A new fake for each case, so its list of reads starts empty and the check below counts
        // this build alone.
        testsupport::FakeRecorderReads reads = Reads(c.recorder);
        TimeSettingsWrite write(QStringLiteral("Time settings"), shown, c.edited, c.time);
        write.MoveOn(c.waitedMs);
        const WriteBuild built = write.Build(reads);
        // Exactly one read is expected in each case, even when the clock was set by hand or
        // nothing needs sending.
        EXPECT_EQ(reads.reads, std::vector<int>{2631});
        // A wrong kind ends the whole test, so later cases don't run; the trace names the case
        // that stopped it.
        ASSERT_EQ(built.kind, c.kind) << built.text.toStdString() << built.reason.toStdString();
        for (const QString& part : c.sent)
            EXPECT_TRUE((c.kind == WriteBuild::Kind::Send ? built.text : built.reason).contains(part))
                << part.toStdString() << "\n"
                << built.text.toStdString() << built.reason.toStdString();
    }
}

}  // namespace
