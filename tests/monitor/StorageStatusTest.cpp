// The storage status reply (command 2642) and what it writes into a record.

#include "monitor/MonitorTexts.h"
#include "monitor/StorageStatus.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// Builds small storage status replies, parses them and applies them to a monitor record, then
// compares the record's fields. The helpers nest: disk elements go into a reply body, and the
// reply goes through parsing and applying in one step that returns the new record. Feeding that
// record into the next step imitates successive polling cycles, which is how the tests tell values
// that are kept from values that are replaced. The tests near the end call the span parser and the
// time conversions directly.
QString Disk(const QString& children) { return QStringLiteral("<disk>") + children + QStringLiteral("</disk>"); }

QString Reply(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- status --><storage_status>") + body +
           QStringLiteral("</storage_status>");
}

// The record after one reply (a record that was recording, with no times).
RavelMonitorRecord After(const QString& xml, RavelMonitorRecord r = {})
{
    // A reply that does not parse fails the test here but leaves the record as it came in, so the
    // caller's later checks still run on a valid object.
    const auto reply = ReadStorageReply(xml);
    EXPECT_TRUE(reply.has_value()) << xml.toStdString();
    if (reply)
        ApplyStorageReply(*reply, MonitorTexts(), &r);
    return r;
}

// Month and day count from 1 as in the written date. The result depends on the machine's time
// zone, so expected times are computed with this helper and not written as fixed numbers.
std::int64_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return LocalDateTimeToSeconds(y, mo, d, h, mi, s);
}

}  // namespace

TEST(StorageReply, StorageStateGivesTheRecordStatusAndFlagsChanges)
{
    // The change flag compares the new number with the previous one: 0 to 1 sets it, 1 to 1 does
    // not. Numbers are read leniently, so " 16junk" gives 16 and "junk" gives 0, which from a
    // previous 5 counts as a change to Recording.
    struct Case {
        int previous;
        const char* state;
        const char* text;
        bool changed;
    };
    const Case cases[] = {
        {0, "0", "Recording", false},   {0, "1", "Disk full", true},         {1, "1", "Disk full", false},
        {0, "2", "No selected disc", true}, {0, "3", "Disk etc error", true}, {0, "4", "Disk read error", true},
        {0, "8", "Disk write error", true}, {0, " 16junk", "Disk etc error", true}, {5, "junk", "Recording", true},
    };
    for (const Case& c : cases) {
        RavelMonitorRecord r;
        r.storageState = c.previous;
        r = After(Reply(QStringLiteral("<storage_state>%1</storage_state>").arg(QLatin1String(c.state))), r);
        EXPECT_EQ(r.recordStatus, QLatin1String(c.text)) << c.state;
        EXPECT_EQ(r.recordingChanged, c.changed) << c.state;
    }
    // without the element, state, flag and text stay; a flag not logged yet stays set
    RavelMonitorRecord r;
    r.storageState = 4;
    r.recordStatus = QStringLiteral("kept");
    r.recordingChanged = true;
    // The state is 4 before and after, so this reply sees no change. It must still not clear the
    // flag, or a change waiting to be logged would be lost.
    r = After(Reply(QStringLiteral("<storage_state>4</storage_state>")), r);
    EXPECT_TRUE(r.recordingChanged);
    r.recordingChanged = false;
    r = After(Reply(QString()), r);
    EXPECT_EQ(r.storageState, 4);
    EXPECT_FALSE(r.recordingChanged);
}

TEST(StorageReply, StartTimeFromFixedPositions)
{
    // Fields are found by column and not by separator: day at 0, month at 3, year at 6 and hour at
    // 12, which is why slashes work as well as dashes. Missing or non-numeric fields become 0. The
    // five-digit year is followed by a single space, so the hour still starts at column 12; 70000
    // - 65536 gives 4464.
    struct Case {
        const char16_t* text;
        const char* expected;
    };
    const Case cases[] = {
        {u"05-06-2014  13:07:09", "2014-06-05 13:07:09"},
        {u"5", "0000-00-05 00:00:00"},
        {u"", "0000-00-00 00:00:00"},
        {u"31/12/1999  23:59:58 extra", "1999-12-31 23:59:58"},
        {u"xx-yy-zzzz  aa:bb:cc", "0000-00-00 00:00:00"},
        {u"01-01-70000 00:00:00", "4464-01-01 00:00:00"},  // 70000 cut to 16 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartTimeText(QStringView(c.text)), QLatin1String(c.expected)) << c.expected;

    RavelMonitorRecord r = After(Reply(QStringLiteral("<start_time>05-06-2014  13:07:09</start_time>")));
    EXPECT_EQ(r.startTime, "2014-06-05 13:07:09");
    r = After(Reply(QString()), r);
    EXPECT_EQ(r.startTime, "2014-06-05 13:07:09") << "kept when missing";
}

TEST(StorageReply, SizesRecycleAndDiskErrors)
{
    // Sizes are summed over the disks and divided by 1024: 1024 + 2048 gives 3.0GB, free 512 + 512
    // gives 1.0GB, and used is the difference. For recycling a later disk overrides an earlier
    // one, so 1 then 0 is Stopped and 0 then 2 is Recycle. Storage counts as failed when the disks
    // that report last_error all give a non-zero value; a disk without the element does not
    // prevent it. Element names are case-sensitive, so Total_Size is ignored.
    struct Case {
        QString disks;
        const char* total;
        const char* used;
        const char* free;
        const char* recycle;
        bool initFailed;
    };
    const Case cases[] = {
        {Disk("<total_size>1024</total_size><free_size>512</free_size>") +
             Disk("<total_size>2048</total_size><free_size>512</free_size>"),
         "3.0GB", "2.0GB", "1.0GB", "Stopped", false},
        {QString(), "0.0GB", "0.0GB", "0.0GB", "Stopped", false},
        {Disk("<is_recycle>1</is_recycle>") + Disk("<is_recycle>0</is_recycle>"), "0.0GB", "0.0GB", "0.0GB",
         "Stopped", false},
        {Disk("<is_recycle>0</is_recycle>") + Disk("<name>no element</name>"), "0.0GB", "0.0GB", "0.0GB", "Stopped",
         false},
        {Disk("<is_recycle>0</is_recycle>") + Disk("<is_recycle>2</is_recycle>"), "0.0GB", "0.0GB", "0.0GB",
         "Recycle", false},
        {Disk("<last_error>1</last_error>") + Disk("<last_error>0</last_error>"), "0.0GB", "0.0GB", "0.0GB",
         "Stopped", false},
        {Disk("<last_error>1</last_error>") + Disk("<last_error>1</last_error>"), "0.0GB", "0.0GB", "0.0GB",
         "Stopped", true},
        {Disk("<last_error>0</last_error>") + Disk("<last_error>1</last_error>"), "0.0GB", "0.0GB", "0.0GB",
         "Stopped", false},
        {Disk("<last_error>7</last_error>") + Disk(QString()), "0.0GB", "0.0GB", "0.0GB", "Stopped", true},
        // more free than total: nothing used, never a negative or wrapped size
        {Disk("<total_size>100</total_size><free_size>1124</free_size>"), "0.1GB", "0.0GB", "1.1GB", "Stopped",
         false},
        {Disk("<Total_Size>2048</Total_Size><total_size>1536</total_size>"), "1.5GB", "1.5GB", "0.0GB", "Stopped",
         false},
        // disks anywhere in the reply count
        {QStringLiteral("<a><b>") + Disk("<total_size>10240</total_size>") + QStringLiteral("</b></a>"), "10.0GB",
         "10.0GB", "0.0GB", "Stopped", false},
    };
    for (const Case& c : cases) {
        RavelMonitorRecord before;
        // The replies carry no storage_state, so this preset text survives unless the disk errors
        // replace it.
        before.recordStatus = QStringLiteral("Recording");
        const RavelMonitorRecord r = After(Reply(c.disks), before);
        EXPECT_EQ(r.total, QLatin1String(c.total)) << c.disks.toStdString();
        EXPECT_EQ(r.used, QLatin1String(c.used)) << c.disks.toStdString();
        EXPECT_EQ(r.free, QLatin1String(c.free)) << c.disks.toStdString();
        EXPECT_EQ(r.recycle, QLatin1String(c.recycle)) << c.disks.toStdString();
        EXPECT_EQ(r.recordStatus, c.initFailed ? "Init storage failed" : "Recording") << c.disks.toStdString();
    }
}

TEST(StorageReply, SizesDoNotFollowTheLocale)
{
    // Under this locale the C library prints 1.5 as 1,5, so formatting that followed the locale
    // would fail the comparisons below.
    testsupport::ScopedLocale comma("de_DE.UTF-8");
    if (!comma.Available())
        GTEST_SKIP() << "no decimal-comma locale installed";
    EXPECT_EQ(GigabyteText(1536), "1.5GB");
    EXPECT_EQ(After(Reply(Disk("<total_size>3584</total_size>"))).total, "3.5GB");
}

TEST(StorageReply, RecordedSpansOnlyWiden)
{
    auto span = [](const char* from, const char* to) {
        return Disk(QStringLiteral("<duration>%1 ~ %2</duration>").arg(QLatin1String(from), QLatin1String(to)));
    };
    // The record starts without times, so the first span sets both ends; from then on an end moves
    // only outwards.
    RavelMonitorRecord r = After(Reply(span("2014/01/01 00:00:00", "2014/01/02 00:00:00")));
    EXPECT_EQ(r.earliest, Local(2014, 1, 1));
    EXPECT_EQ(r.latest, Local(2014, 1, 2));
    // a later cycle: the earliest time stays, the latest moves on
    r = After(Reply(span("2014/01/05 00:00:00", "2014/01/06 00:00:00")), r);
    EXPECT_EQ(r.earliest, Local(2014, 1, 1));
    EXPECT_EQ(r.latest, Local(2014, 1, 6));
    // the widest of several disks
    r = After(Reply(span("2013/12/30 10:00:00", "2014/01/03 00:00:00") +
                    span("2014/01/02 00:00:00", "2014/02/01 12:30:15")),
              r);
    EXPECT_EQ(r.earliest, Local(2013, 12, 30, 10));
    EXPECT_EQ(r.latest, Local(2014, 2, 1, 12, 30, 15));

    // "no data" in any case clears both, also after an earlier disk of the same reply set them
    for (const char* noData : {"no data", "No Data", "NO DATA"}) {
        // The record is passed by value, so r keeps its span and the three spellings start from
        // the same state.
        RavelMonitorRecord cleared =
            After(Reply(span("2014/01/01 00:00:00", "2014/01/02 00:00:00") +
                        Disk(QStringLiteral("<duration>%1</duration>").arg(QLatin1String(noData)))),
                  r);
        EXPECT_EQ(cleared.earliest, 0) << noData;
        EXPECT_EQ(cleared.latest, 0) << noData;
    }
    // a text that does not convert changes nothing
    const RavelMonitorRecord same = After(Reply(Disk(QStringLiteral("<duration>garbage</duration>"))), r);
    EXPECT_EQ(same.earliest, r.earliest);
    EXPECT_EQ(same.latest, r.latest);
}

TEST(StorageReply, SpanTexts)
{
    struct Case {
        const char16_t* text;
        std::int64_t start;
        std::int64_t end;
    };
    // Blanks around the fields and the tilde are optional, and single digits are accepted. In the
    // last case the year takes 2014 and then meets a 1 where a slash is due, so reading stops and
    // the remaining fields, including the whole second half, are 0.
    const Case cases[] = {
        {u"2014/06/05 13:07:09 ~ 2014/07/20 18:30:00", Local(2014, 6, 5, 13, 7, 9), Local(2014, 7, 20, 18, 30)},
        {u"2014/6/5 1:2:3~2014/7/20 4:5:6", Local(2014, 6, 5, 1, 2, 3), Local(2014, 7, 20, 4, 5, 6)},
        {u"  2014/06/05   13:07:09   ~   2014/06/06 00:00:00", Local(2014, 6, 5, 13, 7, 9), Local(2014, 6, 6)},
        // the first half alone: the second reads as zeros (no valid time)
        {u"2014/06/05 13:07:09", Local(2014, 6, 5, 13, 7, 9), Local(0, 0, 0)},
        // a field stops the reading: the rest counts as 0
        {u"2014/06/xx 13:07:09 ~ 2014/06/06 00:00:00", Local(2014, 6, 0), Local(0, 0, 0)},
        // at most four digits of a year and two of the other fields
        {u"20141/06/05 00:00:00 ~ 2014/06/06 00:00:00", Local(2014, 0, 0), Local(0, 0, 0)},
    };
    for (const Case& c : cases) {
        // Expected values go through the same conversion as the parsed ones, so a mismatch means
        // that different fields were read.
        const StorageReply::Span span = ReadSpan(QStringView(c.text));
        EXPECT_FALSE(span.noData);
        EXPECT_EQ(span.start, c.start) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(span.end, c.end) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(StorageReply, TheRootElementIsReadNotWhatComesBeforeIt)
{
    EXPECT_FALSE(ReadStorageReply(u"").has_value());
    // An unclosed root gives no reply at all, even though the state element inside it is complete.
    EXPECT_FALSE(ReadStorageReply(u"<storage_status><storage_state>1</storage_state>").has_value());
    // a declaration and a comment before the root element
    const RavelMonitorRecord r =
        After(QStringLiteral("<?xml version=\"1.0\"?>\n<!-- x -->\n<s><storage_state>2</storage_state>"
                             "<start_time>01-02-2003  04:05:06</start_time></s>"));
    EXPECT_EQ(r.recordStatus, "No selected disc");
    EXPECT_EQ(r.startTime, "2003-02-01 04:05:06");
    // storage_state and start_time are children of the root only
    const RavelMonitorRecord deep = After(QStringLiteral("<s><x><storage_state>1</storage_state></x></s>"));
    // The dash is the status a fresh record starts with, so the nested state was not picked up.
    // Disk elements differ here: they count at any depth.
    EXPECT_EQ(deep.recordStatus, "-");
}

TEST(StorageReply, LocalTimeTextRoundTrip)
{
    const std::int64_t t = Local(2014, 6, 5, 13, 7, 9);
    EXPECT_EQ(LocalTimeText(t), "2014-06-05 13:07:09");
    // February 2014 has 28 days, so day 30 runs over by two and becomes 2 March.
    EXPECT_EQ(Local(2014, 2, 30), Local(2014, 3, 2)) << "the C library's normalisation";
}
