// Reading the recorder list and the recorder identifier of a row.

#include "MonitorTestSupport.h"
#include "monitor/MonitorRecord.h"

#include <gtest/gtest.h>

using namespace monitortest;

TEST(RecorderList, ChildrenAreReadByExactNameAndTheLastRepeatWins)
{
    std::vector<RavelMonitorRecord> records;
    ASSERT_EQ(ParseRecorderList(
                  u"<?xml version=\"1.0\"?><root><group><nvr name=\"attribute\"><name>first</name>"
                  "<NAME>upper</NAME><ip>10.0.0.1</ip><ip>10.0.0.2</ip><port> 2221x</port><login>op</login>"
                  "<password>s&amp;cret</password><nvr_chid>-42</nvr_chid><extra>x</extra></nvr></group>"
                  "<nvr/></root>",
                  &records),
              S_OK);
    ASSERT_EQ(records.size(), 2u);
    const RavelMonitorRecord& r = records[0];
    EXPECT_EQ(r.name, "first");
    EXPECT_EQ(r.ip, "10.0.0.2");
    // The port's text is kept as written; only PortNumber skips the leading space and stops at the
    // x, giving 2221.
    EXPECT_EQ(r.port, " 2221x");
    EXPECT_EQ(r.PortNumber(), 2221);
    EXPECT_EQ(r.login, "op");
    EXPECT_EQ(r.password, "s&cret");
    EXPECT_EQ(r.nvrChid, "-42");
    EXPECT_EQ(r.connectionState, RavelMonitorRecord::kNotLookedAt);
    // Status columns that the list does not supply start as a dash rather than empty.
    for (const QString* text : {&r.recordStatus, &r.startTime, &r.total, &r.used, &r.free, &r.recycle})
        EXPECT_EQ(*text, "-");
    EXPECT_EQ(r.earliest, 0);
    EXPECT_EQ(r.latest, 0);

    // an nvr element without children is a recorder with empty values and port 0
    EXPECT_TRUE(records[1].ip.isEmpty());
    EXPECT_EQ(records[1].Key(), (RecorderKey{QString(), 0}));
}

TEST(RecorderList, FailuresAndEmptyLists)
{
    struct Case {
        const char16_t* xml;
        HRESULT result;
        std::size_t count;
    };
    const Case cases[] = {
        {u"not xml", E_FAIL, 0},
        {u"", E_FAIL, 0},
        {u"<xmldata><nvr></xmldata>", E_FAIL, 0},
        {u"<a/><b/>", E_FAIL, 0},
        {u"<xmldata/>", S_OK, 0},
        {u"<xmldata><server/></xmldata>", S_OK, 0},
        {u"<nvr><ip>1</ip></nvr>", S_OK, 1},  // the root itself
    };
    for (const Case& c : cases) {
        // Three records are put in beforehand so that both outcomes show: a failed parse leaves 3,
        // while a good one replaces them, down to 0 for a list without recorders.
        std::vector<RavelMonitorRecord> records(3);  // untouched on failure
        EXPECT_EQ(ParseRecorderList(QStringView(c.xml), &records), c.result) << QString::fromUtf16(c.xml).toStdString();
        EXPECT_EQ(records.size(), c.result == S_OK ? c.count : 3u);
    }
}

TEST(RecorderList, AValueLongerThanTheFieldSkipsItsRecorder)
{
    // A value of exactly the maximum length is still accepted; one character more is too long.
    const QString fits(RavelMonitorRecord::kMaxValueLength, QChar('n'));
    const QString tooLong = fits + QChar('n');
    // Each pass makes another of the six fields too long, so every field's limit is tested by
    // itself.
    for (int field = 0; field < 6; ++field) {
        Nvr n;
        n.name = QStringLiteral("second");
        QString* values[] = {&n.name, &n.ip, &n.port, &n.login, &n.password, &n.chid};
        *values[field] = tooLong;
        std::vector<RavelMonitorRecord> records;
        // The overlong recorder stands in the middle, which shows that it alone is dropped: the
        // parse still succeeds and the recorder after it is read.
        ASSERT_EQ(ParseRecorderList(ListXml({Nvr{QStringLiteral("first")}, n, Nvr{fits}}), &records), S_OK);
        ASSERT_EQ(records.size(), 2u) << "field " << field;
        EXPECT_EQ(records[0].name, "first");
        EXPECT_EQ(records[1].name, fits);
    }
}

TEST(RecorderList, RecorderIdentifiers)
{
    struct Case {
        const char16_t* text;
        std::int64_t id;
    };
    // The base follows the prefix as in C: 0x1F is 31, 017 is 1*8+7 = 15, and 019 ends before the
    // 9 and gives 1. Text with no leading number gives -1, the same value that
    // 18446744073709551615 gives, as its 64 bits are all set.
    const Case cases[] = {
        {u"", -1},
        {u"abc", -1},
        {u"-", -1},
        {u"12345", 12345},
        {u"  -7x", -7},
        {u"+9", 9},
        {u"0x1F", 31},
        {u"0XfF", 255},
        {u"0x", 0},          // the "0" converts; the "x" does not belong to it
        {u"017", 15},        // octal after a leading 0
        {u"019", 1},         // stops at the first digit that is not octal
        {u"0", 0},
        {u"-8069529253914279131", -8069529253914279131LL},
        {u"9223372036854775807", 9223372036854775807LL},
        {u"18446744073709551615", -1},  // an unsigned text keeps its bits
        {u"4294967296", 4294967296LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRecorderId(QStringView(c.text)), c.id) << QString::fromUtf16(c.text).toStdString();
}
