// The recording page's rules without windows: the schedule cells and the
// band, the remap after mode editing, the recorder's stream settings reply,
// the grid's row layouts, clamps and copying to other cameras.

#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>

#include "common/CameraList.h"
#include "common/RecordModes.h"
#include "common/VideoCodes.h"
#include "common/XmlHelpers.h"
#include "setup/RecordGridRules.h"
#include "setup/RecordSchedule.h"
#include "setup/StreamSettingsReply.h"
#include "view/RecordSettingsXml.h"

using platform::Variant;
using namespace recgrid;

namespace {

// The channel text matters beyond naming: it decides which bit of the audio mask belongs to the
// camera. Channel 1 owns bit value 1, channel 3 owns 4, which the copy and round-trip tests rely
// on.
std::unique_ptr<CCameraInfo> RecordSetupRulesCamera(const QString& name, const QString& channel = QStringLiteral("1"))
{
    return std::make_unique<CCameraInfo>(u"g", name, u"10.0.0.1", u"2222", channel, 0, u"TCP", u"admin", u"pw");
}

// A camera whose recording stream `stream` has every value known.
void SetStream(CCameraInfo& c, int stream, int preference, int quality, int bitrate, double rate, int iframe,
               int algorithm = 0)
{
    // The first argument, 1, is the set and the second the stream, so a test can fill stream 1 and
    // leave stream 0 unknown.
    c.SetAlgorithm(1, stream, algorithm);
    c.SetPreference(1, stream, preference);
    c.SetQuality(1, stream, quality);
    c.SetBitrate(1, stream, bitrate);
    c.SetFrameRate(1, stream, rate);
    c.SetIFrame(1, stream, iframe);
    // The resolution is picked from what the camera itself offers, so the stored code is one its
    // list contains. The list must have at least one entry, since front() on an empty vector is
    // undefined. A test that narrows the capability must do so before calling this.
    std::vector<ResolutionEntry> list;
    c.GetResolutionList(1, stream, &list);
    c.SetResolution(1, stream, list.front().code);
}

// Lays the cells out on a 20 pixel raster, each 18 pixels square with a one pixel margin. Hour 2,
// day 1 therefore starts at (41, 21) and ends at the edges 59 and 39. The pixel numbers in the
// tests below are worked out from this.
ScheduleCells GridCells()
{
    ScheduleCells cells;
    for (int hour = 0; hour < kScheduleHours; ++hour)
        for (int day = 0; day < kScheduleDays; ++day)
            cells[ScheduleCellIndex(hour, day)].rect = QRect(hour * 20 + 1, day * 20 + 1, 18, 18);
    return cells;
}

// Counts on the pending value and not on the event set, because a cell can be waiting for paint
// while its stored set is still the old one.
int MarkedCount(const ScheduleCells& cells)
{
    int n = 0;
    for (const ScheduleCell& c : cells)
        n += c.pending != kNotMarked;
    return n;
}

}  // namespace

TEST(RecordSchedule, SlotsLieWhereTheRecorderReadsThem)
{
    // A day takes 24 slots of 8 bytes, so the offset is day * 192 + hour * 8. Day 6, hour 23 gives
    // 1152 + 184 = 1336, and the last slot, day 7, hour 23, starts at 1528.
    struct Case {
        int day, hour, offset;
    };
    const Case cases[] = {{0, 0, 0}, {0, 1, 8}, {1, 0, 192}, {6, 23, 1336}, {7, 23, 1528}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScheduleSlotOffset(c.day, c.hour), c.offset);
        RecordScheduleBlock block;
        // Eight different bytes make the byte order visible: the lowest byte, 0x08, has to come
        // first and the highest, 0x01, seven bytes later.
        block.cells[c.day][c.hour] = 0x0102030405060708ULL;
        const QByteArray bytes = block.ToBytes();
        EXPECT_EQ(static_cast<unsigned char>(bytes[c.offset]), 0x08) << c.day << " " << c.hour;
        EXPECT_EQ(static_cast<unsigned char>(bytes[c.offset + 7]), 0x01) << c.day << " " << c.hour;
    }
    // The cells on screen are numbered hour first, hour * 8 + day, so hour 2, day 1 is 2 * 8 + 1 =
    // 17. The slots in the block run day first, so the two indexes must not be exchanged.
    EXPECT_EQ(ScheduleCellIndex(2, 1), 17);
}

TEST(RecordSchedule, ABandMarksACellOnlyWhenItOverlapsByMoreThanThreePixels)
{
    // The cell of hour 1, day 1 spans x 21..39 (right edge 39) and y 21..39.
    struct Case {
        const char* what;
        QRect band;
        bool marked;
    };
    // Each pair of cases sits on both sides of the limit at one edge. From the left, a band ending
    // at 24 covers 24 - 21 = 3 pixels and is refused, while one ending at 25 covers 4 and marks.
    // On the other axis the band lies 5 pixels deep in the cell, so that axis does not decide.
    const Case cases[] = {
        {"3 px from the left", QRect(0, 25, 24, 5), false},
        {"4 px from the left", QRect(0, 25, 25, 5), true},
        {"3 px from the right", QRect(36, 25, 3, 5), false},
        {"4 px from the right", QRect(35, 25, 4, 5), true},
        {"3 px from the top", QRect(25, 0, 5, 24), false},
        {"4 px from the top", QRect(25, 0, 5, 25), true},
        {"3 px from the bottom", QRect(25, 36, 5, 3), false},
        {"4 px from the bottom", QRect(25, 35, 5, 4), true},
    };
    for (const Case& c : cases) {
        // Every case starts from unmarked cells, so a mark can only come from its own band.
        ScheduleCells cells = GridCells();
        MarkSelectedCells(cells, c.band, 0x20);
        const ScheduleCell& cell = cells[ScheduleCellIndex(1, 1)];
        EXPECT_EQ(cell.pending != kNotMarked, c.marked) << c.what;
        if (c.marked) {
            EXPECT_EQ(cell.pending, 0x20u) << c.what;
        }
    }
    // A band over nine cells marks those and unmarks the rest.
    ScheduleCells cells = GridCells();
    // This band marks hours 0 to 19 of all eight days, 160 cells, so that the next call has old
    // marks to take away.
    MarkSelectedCells(cells, QRect(0, 0, 400, 400), 1);
    // The band spans x 50 to 90 and y 30 to 70. It covers hours 2 and 4 and days 1 and 3 by 9
    // pixels each, and the middle ones fully, which gives 3 * 3 cells.
    MarkSelectedCells(cells, QRect(50, 30, 40, 40), 7);  // hours 2..4, days 1..3
    EXPECT_EQ(MarkedCount(cells), 9);
}

TEST(RecordSchedule, APointHitsTheCellThatStrictlyContainsIt)
{
    // Both edges are excluded: in the first cell 2 and 18 hit while 1 and 19 do not. The point
    // (20, 20) falls into the gap between four cells.
    const ScheduleCells cells = GridCells();  // hour 0 day 0: 1..19
    struct Case {
        QPoint p;
        std::optional<int> cell;
    };
    // The last point, (478, 158), lies one pixel inside the far edges 479 and 159 of hour 23, day
    // 7, so it proves that the search reaches the last cell.
    const Case cases[] = {
        {{1, 5}, std::nullopt},   {{2, 5}, 0}, {{18, 18}, 0}, {{19, 5}, std::nullopt}, {{5, 19}, std::nullopt},
        {{20, 20}, std::nullopt}, {{22, 22}, ScheduleCellIndex(1, 1)}, {{-5, 5}, std::nullopt},
        {{478, 158}, ScheduleCellIndex(23, 7)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellFromPoint(cells, c.p), c.cell) << c.p.x() << "," << c.p.y();
}

TEST(RecordSchedule, PaintingTakesTheMarkedCellsAndTheCellUnderTheRelease)
{
    ScheduleCells cells = GridCells();
    // The band reaches x 30 and y 10. It covers 18 pixels of hour 0 and 9 of hour 1, both 9 pixels
    // deep in day 0, and stays clear of day 1.
    MarkSelectedCells(cells, QRect(0, 0, 30, 10), 0x40);  // hours 0 and 1 of Sunday
    // Hour 5, day 5 spans 101 to 119 both ways, so (105, 105) is inside it. The band did not mark
    // that cell; it is painted only because the button was released there.
    PaintMarkedCells(cells, {0x40, 3}, QPoint(105, 105));  // release over hour 5 day 5
    for (int i : {ScheduleCellIndex(0, 0), ScheduleCellIndex(1, 0), ScheduleCellIndex(5, 5)}) {
        EXPECT_EQ(cells[i].eventSet, 0x40u) << i;
        EXPECT_EQ(cells[i].colour, 3) << i;
        // Painting uses up the mark. If it stayed, the next stroke would paint these cells again
        // with its own brush.
        EXPECT_EQ(cells[i].pending, kNotMarked) << i;
    }
    EXPECT_EQ(cells[ScheduleCellIndex(2, 0)].eventSet, 0u);
    // A release outside the cells paints only what was marked.
    MarkSelectedCells(cells, QRect(40, 40, 20, 20), 0x80);
    PaintMarkedCells(cells, {0x80, 4}, QPoint(-10, -10));
    EXPECT_EQ(cells[ScheduleCellIndex(2, 2)].eventSet, 0x80u);
    // The cell from the first stroke keeps 0x40, which shows that the second stroke found no mark
    // left on it.
    EXPECT_EQ(cells[ScheduleCellIndex(5, 5)].eventSet, 0x40u);
}

TEST(RecordSchedule, TheLegendColourIsTheFirstModeWithTheSet)
{
    // The first value of a mode is its colour, the second its current event set and the third the
    // set it had before editing. Two modes share 0x20 here, so the result 5 and not 7 shows that
    // the earlier one wins.
    const std::vector<RecordModeInfo> modes{
        {2, 0x10, 0x10, u"a"}, {5, 0x20, 0x20, u"b"}, {7, 0x20, 0x20, u"c"}, {12, 0x40, 0x40, u"d"}};
    EXPECT_EQ(FindLegendColour(modes, 0x20), 5);
    // A colour number is handed back as it stands, even one as high as 12, so whoever turns it
    // into a real colour has to deal with high numbers.
    EXPECT_EQ(FindLegendColour(modes, 0x40), 12);
    // A set that no mode has, and an empty mode list, both fall back to colour 0.
    EXPECT_EQ(FindLegendColour(modes, 0x99), 0);
    EXPECT_EQ(FindLegendColour({}, 0), 0);
}

TEST(RecordSchedule, SlotsFollowTheirModeAfterEditing)
{
    struct Case {
        const char* what;
        std::vector<RecordModeInfo> modes;
        ULONGLONG before, after;
    };
    // A slot is matched against the set each mode had before editing and takes over that mode's
    // current set. With modes 4 to 8 and 8 to 16, a slot of 4 ends as 8: the second mode is
    // compared with the original 4, not with the 8 just found, so changes do not chain. A slot
    // whose set no mode had before becomes 0.
    const Case cases[] = {
        {"unchanged mode", {{1, 0x4, 0x4, u"a"}}, 0x4, 0x4},
        {"events changed", {{1, 0x6, 0x4, u"a"}}, 0x4, 0x6},
        {"mode deleted", {{1, 0x8, 0x8, u"a"}}, 0x4, 0},
        {"last match decides", {{1, 0x10, 0x4, u"a"}, {2, 0x20, 0x4, u"b"}}, 0x4, 0x20},
        {"compared with the value before", {{1, 0x8, 0x4, u"a"}, {2, 0x10, 0x8, u"b"}}, 0x4, 0x8},
        {"current set wins after a previous one", {{1, 0x10, 0x4, u"a"}, {2, 0x4, 0x4, u"b"}}, 0x4, 0x4},
        {"empty slot with no mode 0", {{1, 0x4, 0x4, u"a"}}, 0, 0},
    };
    for (const Case& c : cases) {
        RecordScheduleBlock block;
        // The whole block gets the same set, so any slot looked at afterwards must show the same
        // result.
        for (auto& day : block.cells)
            day.fill(c.before);
        // The word lies outside the slots and must come through a remap unchanged. The cast is
        // needed because the value does not fit a positive LONG.
        block.reserved = static_cast<LONG>(0xDEADBEEF);
        RemapSchedule(&block, c.modes);
        EXPECT_EQ(block.cells[3][7], c.after) << c.what;
        // Day 7, hour 23 is the last slot, so this catches a remap that stops short of the end.
        EXPECT_EQ(block.cells[7][23], c.after) << c.what;
        EXPECT_EQ(block.reserved, static_cast<LONG>(0xDEADBEEF)) << c.what;
    }
    std::vector<RecordModeInfo> modes{{1, 0x6, 0x4, u"a"}};
    // Committing makes the current sets the new starting point. It has to follow the remap,
    // because the remap finds its slots by the previous sets, and these are gone afterwards.
    CommitModeEventSets(&modes);
    EXPECT_EQ(modes[0].PreviousEventSet(), 0x6u);
}

TEST(RecordSchedule, ACopiedScheduleKeepsTheTargetsChannelBit)
{
    // The two cameras sit on different channels on purpose. With equal channels a plain copy of
    // the mask would pass as well.
    auto source = RecordSetupRulesCamera(QStringLiteral("s"), QStringLiteral("3"));
    auto target = RecordSetupRulesCamera(QStringLiteral("t"), QStringLiteral("1"));
    RecordScheduleBlock block;
    block.cells[1][2] = 0x1000;
    block.recordValue1 = 7;
    block.recordValue2 = 90;
    block.reserved = 0x1234;
    source->SetRecordSchedule(block);
    // Any value other than 0 stands for audio on and is stored as the camera's own bit, so 1 on
    // channel 3 reads back as 4.
    source->SetChannelMask(1);
    ASSERT_EQ(source->GetChannelMask(), 4);
    CopyScheduleTo(*source, target.get());
    // The target is on channel 1 and gets 1, not the 4 of its source: only on or off is carried
    // over, while slots, times and the reserved word are copied as they are.
    EXPECT_EQ(target->GetChannelMask(), 1);
    EXPECT_EQ(target->GetRecordSchedule().cells[1][2], 0x1000u);
    EXPECT_EQ(target->GetRecordValue1(), 7);
    EXPECT_EQ(target->GetRecordValue2(), 90);
    EXPECT_EQ(target->GetRecordSchedule().reserved, 0x1234);
    // Audio off must be copied too. The target still has its bit from the copy before, so a copy
    // that only switches on would leave 1 here.
    source->SetChannelMask(0);
    CopyScheduleTo(*source, target.get());
    EXPECT_EQ(target->GetChannelMask(), 0);
}

// ---- The recorder's stream settings ------------------------------------------------

TEST(StreamSettingsReply, RepliesAreTakenIntoTheCurrentRecordingStream)
{
    struct Case {
        const char* what;
        const char* reply;
        bool readable;
        bool received;   // camera 1
        int quality;     // camera 1, stream 0 (set 1) afterwards; -1 untouched
        int bitrate;
        double rate;
    };
    // The server id is a position in the camera list counted from 1, so with two cameras 0 and 3
    // match nothing. Being received is a separate matter from having values stored: a server that
    // describes only another stream counts as received, while a quality of -1 makes it count as
    // not received although its bitrate of 300 is kept. A value such as 2x is dropped whole and
    // not read as 2.
    const Case cases[] = {
        {"full", "<r><server id='1'><stream id='0'><quality>3</quality><bitrate>512</bitrate>"
                 "<framerate>12.5</framerate></stream></server></r>",
         true, true, 3, 512, 12.5},
        {"id 0 ignored", "<r><server id='0'><stream id='0'><quality>3</quality></stream></server></r>", true, false,
         -1, -1, -1},
        {"id beyond ignored", "<r><server id='3'><stream id='0'><quality>3</quality></stream></server></r>", true,
         false, -1, -1, -1},
        {"id not a number", "<r><server id='1x'><stream id='0'><quality>3</quality></stream></server></r>", true,
         false, -1, -1, -1},
        {"blanks trimmed", "<r><server id=' 1 '><stream id=' 0'><quality> 4 </quality></stream></server></r>", true,
         true, 4, -1, -1},
        {"other stream: received, unchanged",
         "<r><server id='1'><stream id='1'><quality>3</quality></stream></server></r>", true, true, -1, -1, -1},
        {"quality -1: the rest stored",
         "<r><server id='1'><stream id='0'><quality>-1</quality><bitrate>300</bitrate></stream></server></r>", true,
         false, -1, 300, -1},
        {"a bad value skipped", "<r><server id='1'><stream id='0'><quality>2x</quality><bitrate>64</bitrate>"
                                "</stream></server></r>",
         true, true, -1, 64, -1},
        {"deep servers", "<a><b><server id='1'><stream id='0'><iframe>9</iframe></stream></server></b></a>", true,
         true, -1, -1, -1},
        {"no root", "", false, false, -1, -1, -1},
        {"malformed", "<r><server id='1'>", false, false, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // New cameras for each case, since the -1 expected for untouched values is what a camera
        // holds before anything is known about it.
        CameraList cameras;
        cameras.push_back(RecordSetupRulesCamera(QStringLiteral("one")));
        cameras.push_back(RecordSetupRulesCamera(QStringLiteral("two")));
        // The result has one flag for each list entry, or no value at all when the text is not
        // readable XML.
        const auto received = TakeStreamSettingsReply(QString::fromUtf8(c.reply), cameras);
        // This has to stop the test on a mismatch, because the lines below open the optional.
        ASSERT_EQ(received.has_value(), c.readable) << c.what;
        if (!c.readable)
            continue;
        EXPECT_EQ((*received)[0], c.received) << c.what;
        // No reply names the second camera, so its flag must stay false whatever is said about the
        // first.
        EXPECT_FALSE((*received)[1]) << c.what;
        EXPECT_EQ(cameras[0]->GetQuality(1, 0), c.quality) << c.what;
        EXPECT_EQ(cameras[0]->GetBitrate(1, 0), c.bitrate) << c.what;
        EXPECT_DOUBLE_EQ(cameras[0]->GetFrameRate(1, 0), c.rate) << c.what;
        // Stream 1 is not the current recording stream. Its quality stays unknown even in the case
        // where the reply gives one for it.
        EXPECT_EQ(cameras[0]->GetQuality(1, 1), -1) << c.what;
    }
}

TEST(StreamSettingsReply, TheFrameRateIsReadTheSameUnderAnyLocale)
{
    // Both the Qt default and the C numeric locale are switched to German, where the decimal sign
    // is a comma. A parser that follows either one would not read 12.5 correctly.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* cBefore = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because the pointer from setlocale may no longer be valid after the next
    // setlocale call.
    const std::string saved = cBefore ? cBefore : "C";
    // If the system does not have this locale, setlocale returns null and changes nothing. The
    // test then checks the Qt part alone.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    CameraList cameras;
    cameras.push_back(RecordSetupRulesCamera(QStringLiteral("one")));
    TakeStreamSettingsReply(QStringLiteral("<r><server id='1'><stream id='0'><framerate>12.5</framerate>"
                                           "</stream></server></r>"),
                            cameras);
    // Both locales are process-wide, so they are put back before the check and later tests run
    // under the former ones.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(before);
    EXPECT_DOUBLE_EQ(cameras[0]->GetFrameRate(1, 0), 12.5);
}

TEST(StreamSettingsReply, TheReportNamesMissingCamerasThatShouldBeConnected)
{
    CameraList cameras;
    cameras.push_back(RecordSetupRulesCamera(QStringLiteral("one")));
    // An empty list entry still takes up a position, so the flags passed below have four values
    // for three cameras.
    cameras.push_back(nullptr);
    cameras.push_back(RecordSetupRulesCamera(QStringLiteral("two")));
    cameras.push_back(RecordSetupRulesCamera(QStringLiteral("three")));
    cameras[0]->SetConnectState(1);
    cameras[2]->SetConnectState(1);
    cameras[3]->SetConnectState(0);
    // Camera three was not received either but is left out, because its connect state is 0 and
    // nothing was expected from it.
    EXPECT_EQ(MissingCameraNames(cameras, {false, false, false, false}), QStringLiteral("one, two"));
    EXPECT_EQ(MissingCameraNames(cameras, {true, false, false, false}), QStringLiteral("two"));
    EXPECT_EQ(MissingCameraNames(cameras, {true, false, true, false}), QString());
}

// ---- Grid rules -------------------------------------------------------------------------

TEST(RecordGridRules, StreamChoicesFollowTheDualStreamValue)
{
    // The list runs up to the larger of the two arguments. With 0 and 2, three streams are offered
    // although the first value alone would give one. The second stream is called plain Secondary
    // when it is the only one and is numbered otherwise.
    EXPECT_EQ(StreamChoices(1, 0), (std::vector<Choice>{{0, "Primary"}, {1, "Secondary"}}));
    EXPECT_EQ(StreamChoices(0, 0), (std::vector<Choice>{{0, "Primary"}}));
    EXPECT_EQ(StreamChoices(0, 2), (std::vector<Choice>{{0, "Primary"}, {1, "Secondary 1"}, {2, "Secondary 2"}}));
    EXPECT_EQ(StreamChoices(3, 0).size(), 4u);
}

TEST(RecordGridRules, ARowShowsWhatTheCameraCanDo)
{
    struct Case {
        const char* what;
        std::function<void(CCameraInfo&)> setup;
        std::vector<QString> cells;  // preference .. I-frame as texts
        bool preferenceEnabled;
    };
    // The inner function captures by copy, because it is called after preference and algorithm
    // have gone out of scope.
    const auto known = [](int preference, int algorithm = 0) {
        return [=](CCameraInfo& c) { SetStream(c, 0, preference, 2, 800, 15, 30, algorithm); };
    };
    // Preference 0 hides the bitrate and preference 1 the quality. Algorithm 1 overrules a stored
    // preference of 1: the cell shows 0 and is locked, and there is no I-frame. The third text is
    // a choice number, not a rate: 15 frames per second is 3 in the fixed table, and 12 in a range
    // starting at 5 is 12 - 5 = 7. Unknown values show a dash.
    const Case cases[] = {
        {"VBR", known(0), {"0", "0", "3", "2", "N/A", "30"}, true},
        {"CBR", known(1), {"1", "0", "3", "N/A", "800", "30"}, true},
        {"algorithm 1", known(1, 1), {"0", "0", "3", "N/A", "800", "-"}, false},
        {"unknown", [](CCameraInfo&) {}, {"-", "-", "-", "-", "-", "-"}, true},
        {"range",
         [](CCameraInfo& c) {
             SetStream(c, 0, 0, 2, 800, 12, 30);
             c.SetUseRtsp(1, 0, 1);
             c.SetCapFrameRateMin(1, 0, 5);
             c.SetCapFrameRateMax(1, 0, 25);
         },
         {"-", "0", "7", "2", "800", "30"},
         true},
    };
    for (const Case& c : cases) {
        auto camera = RecordSetupRulesCamera(QStringLiteral("c"));
        c.setup(*camera);
        const RowLayout row = FillLayout(ReadStream(*camera, 0));
        // Collecting the texts in column order depends on the columns from kPreference to kIFrame
        // having consecutive numbers.
        std::vector<QString> texts;
        for (int column = kPreference; column <= kIFrame; ++column)
            texts.push_back(row.Cell(column).ToText());
        EXPECT_EQ(texts, c.cells) << c.what;
        EXPECT_EQ(row.preferenceEnabled, c.preferenceEnabled) << c.what;
    }
    // A range camera's frame rates run from its minimum to its maximum.
    auto camera = RecordSetupRulesCamera(QStringLiteral("c"));
    camera->SetUseRtsp(1, 0, 1);
    camera->SetCapFrameRateMin(1, 0, 5);
    camera->SetCapFrameRateMax(1, 0, 7);
    EXPECT_EQ(FrameRateChoices(ReadStream(*camera, 0)), (std::vector<Choice>{{0, "5"}, {1, "6"}, {2, "7"}}));
    // A maximum below the minimum yields no choices at all, not a reversed or endless list.
    camera->SetCapFrameRateMax(1, 0, 4);
    EXPECT_TRUE(FrameRateChoices(ReadStream(*camera, 0)).empty());
    // A camera without a range gets the fixed table of rates, which has 17 entries.
    EXPECT_EQ(FrameRateChoices(ReadStream(*RecordSetupRulesCamera(QStringLiteral("d")), 0)).size(), 17u);
}

TEST(RecordGridRules, EntriesAreKeptWithinTheCapabilityRange)
{
    struct Case {
        const char* what;
        Variant entry;
        DWORD min, max;
        bool store;
        int value;
    };
    // An entry of -1 is compared as an unsigned number, 4294967295, and so ends at the maximum of
    // 1000. Text that is no number acts like 0 and ends at the minimum. When both limits are 0
    // nothing is to be stored, and the value handed back is the present 640, not the entry.
    const Case cases[] = {
        {"inside", Variant(300), 100, 1000, true, 300},
        {"below", Variant(0), 100, 1000, true, 100},
        {"above", Variant(5000), 100, 1000, true, 1000},
        {"negative counts as above", Variant(-1), 100, 1000, true, 1000},
        {"not a number", Variant(QString()), 100, 1000, true, 100},
        {"unknown limits keep the value", Variant(300), 0, 0, false, 640},
        {"edges", Variant(1000), 100, 1000, true, 1000},
    };
    for (const Case& c : cases) {
        // 640 stands for the value the camera has now. It differs from each entry and limit, so it
        // shows up only where the present value was kept.
        const Clamped clamped = ClampToCapability(c.entry, 640, c.min, c.max);
        EXPECT_EQ(clamped.store, c.store) << c.what;
        EXPECT_EQ(clamped.value, c.value) << c.what;
    }
    // The pre time is held between 0 and 30 and the post time has a top of 180. Only values that
    // leave the range are changed, as 60 shows.
    EXPECT_EQ(ClampPre(-3), 0);
    EXPECT_EQ(ClampPre(31), 30);
    EXPECT_EQ(ClampPost(181), 180);
    EXPECT_EQ(ClampPost(60), 60);
}

TEST(RecordGridRules, CopyingToOtherCamerasRespectsEachTarget)
{
    // Frame rate to a range target with minimum 5: minimum + value.
    auto target = RecordSetupRulesCamera(QStringLiteral("t"));
    SetStream(*target, 0, 0, 2, 800, 10, 30);
    target->SetUseRtsp(1, 0, 1);
    target->SetCapFrameRateMin(1, 0, 5);
    target->SetCapFrameRateMax(1, 0, 25);
    // The source's value is an offset here: 5 + 3 = 8 frames per second.
    EXPECT_EQ(PropagateFrameRate(3, target.get()), 3);
    EXPECT_DOUBLE_EQ(target->GetFrameRate(1, 0), 8);
    // 5 + 21 = 26 exceeds 25. The target is skipped, not cut down to its maximum, and keeps the 8
    // from before.
    EXPECT_EQ(PropagateFrameRate(21, target.get()), std::nullopt) << "above the maximum";
    EXPECT_DOUBLE_EQ(target->GetFrameRate(1, 0), 8);
    // Other targets take a code; an unknown code is 30 frames per second.
    auto plain = RecordSetupRulesCamera(QStringLiteral("p"));
    SetStream(*plain, 0, 0, 2, 800, 10, 30);
    EXPECT_EQ(PropagateFrameRate(160, plain.get()), 160);
    EXPECT_DOUBLE_EQ(plain->GetFrameRate(1, 0), 60);
    // 20 is not in the table of codes, so the target gets code 0, which is 30 frames per second.
    EXPECT_EQ(PropagateFrameRate(20, plain.get()), 0);
    EXPECT_DOUBLE_EQ(plain->GetFrameRate(1, 0), 30);

    // Resolution from the source's stream 1 to a target on stream 0.
    auto source = RecordSetupRulesCamera(QStringLiteral("s"));
    source->SetCurrentStream(1, 1);
    SetStream(*source, 1, 0, 2, 800, 10, 30);
    std::vector<ResolutionEntry> sourceList;
    source->GetResolutionList(1, 1, &sourceList);
    auto narrow = RecordSetupRulesCamera(QStringLiteral("n"));
    // The narrowing has to come before SetStream, which chooses the first resolution the camera
    // offers.
    narrow->SetCapResolution(1, 0, 0x3);  // codes 0 and 1 only
    SetStream(*narrow, 0, 0, 2, 800, 10, 30);
    std::vector<ResolutionEntry> narrowList;
    narrow->GetResolutionList(1, 0, &narrowList);
    ASSERT_EQ(narrowList.size(), 2u);
    // List positions differ between cameras, so a size is looked up in the source by width and
    // height and not by number.
    const auto samePosition = [&](const ResolutionEntry& wanted) {
        for (std::size_t i = 0; i < sourceList.size(); ++i)
            if (sourceList[i].width == wanted.width && sourceList[i].height == wanted.height)
                return static_cast<int>(i);
        return -1;
    };
    const int position = samePosition(narrowList[0]);
    ASSERT_GE(position, 0);
    EXPECT_EQ(PropagateResolution(*source, position, narrow.get()), 0);
    EXPECT_EQ(narrow->GetResolution(1, 0), narrowList[0].code);
    // A size the target does not offer: its last entry.
    const int largest = static_cast<int>(sourceList.size()) - 1;
    // The size must occur first at its own position. If an earlier entry had the same size, the
    // position would not stand for it alone.
    ASSERT_EQ(samePosition(sourceList[largest]), largest);
    EXPECT_EQ(PropagateResolution(*source, largest, narrow.get()), 1);
    EXPECT_EQ(narrow->GetResolution(1, 0), narrowList[1].code);

    // Bitrate and I-frame within the target's known limits.
    plain->SetCapBitrateMin(1, 0, 100);
    plain->SetCapBitrateMax(1, 0, 2000);
    EXPECT_EQ(PropagateBitrate(5000, plain.get()), 2000);
    EXPECT_EQ(PropagateBitrate(50, plain.get()), 100);
    plain->SetCapIFrameMax(1, 0, 0);
    // With unknown limits a copied value is stored as it is. An entry typed into the grid behaves
    // differently and is dropped in that case.
    EXPECT_EQ(PropagateIFrame(90, plain.get()), 90) << "no limits known";
    auto unknown = RecordSetupRulesCamera(QStringLiteral("u"));
    // A camera whose bitrate is unknown is left alone, so copying does not invent a setting for
    // it.
    EXPECT_EQ(PropagateBitrate(500, unknown.get()), std::nullopt);
    EXPECT_EQ(unknown->GetBitrate(1, 0), -1);
}

// ---- Round trip with the recorder's record settings ----------------------------------

TEST(RecordSchedule, EditedBlocksTravelToTheRecorderByteForByte)
{
    auto camera = RecordSetupRulesCamera(QStringLiteral("cam"), QStringLiteral("3"));
    RecordScheduleBlock block;
    block.reserved = static_cast<LONG>(0xDEADBEEF);
    // The set lies wholly above bit 31. Code that passes a slot through a 32-bit value would turn
    // it into 0.
    block.cells[0][0] = 0xF00000000ULL;  // bits 32..35
    camera->SetRecordSchedule(block);
    // The first two modes both had 0x4 before. The second still has it, and the later match
    // decides, so slots with 0x4 keep their set.
    camera->GetRecordModes() = {
        {1, 0x6, 0x4, u"Motion"}, {2, 0x4, 0x4, u"Continuous"}, {3, 0xF00000000ULL, 0xF00000000ULL, u"Time"}};
    // The strip paints, the grid edits pre, post and audio, the modes remap.
    ScheduleCells cells = GridCells();
    LoadScheduleCells(cells, camera->GetRecordSchedule(), camera->GetRecordModes());
    // The band covers hours 2 to 4 of days 1 to 3. No mode in the list has the set 0x1000, so the
    // remap further down finds no match for these slots.
    MarkSelectedCells(cells, QRect(40, 20, 60, 60), 0x1000);
    PaintMarkedCells(cells, {0x1000, 3}, std::nullopt);
    // Editing starts from the camera's own block, so the words behind the slots, the reserved one
    // among them, come along when the cells are written back.
    RecordScheduleBlock edited = camera->GetRecordSchedule();
    StoreScheduleCells(cells, &edited);
    camera->SetRecordSchedule(edited);
    camera->SetRecordValue1(ClampPre(12));
    camera->SetRecordValue2(ClampPost(150));
    camera->SetChannelMask(1);
    // The remap has to run before the commit, as it still needs the previous sets. The bytes to
    // compare are taken after both.
    RemapSchedule(&camera->GetRecordSchedule(), camera->GetRecordModes());
    CommitModeEventSets(&camera->GetRecordModes());
    const QByteArray before = camera->GetRecordSchedule().ToBytes();
    ASSERT_EQ(before.size(), RecordScheduleBlock::kSize);

    XmlDocument document;
    ASSERT_EQ(LoadXmlString(u"<server/>", &document), S_OK);
    XmlNode server = document.DocumentElement();
    ASSERT_EQ(recordsettings::AppendRecordSettings(server, *camera), S_OK);
    XmlNode recCfg;
    ASSERT_EQ(SelectSingleNode(server, u"rec_cfg", &recCfg), S_OK);
    // The reading camera is on the same channel as the writing one, so the audio bit means the
    // same on both sides.
    auto fresh = RecordSetupRulesCamera(QStringLiteral("fresh"), QStringLiteral("3"));
    ASSERT_EQ(recordsettings::ReadRecordSettings(recCfg, *fresh), S_OK);
    EXPECT_EQ(fresh->GetRecordSchedule().ToBytes(), before);
    // Already covered by the byte comparison, but a failure here names the word or the slot that
    // was lost.
    EXPECT_EQ(fresh->GetRecordSchedule().reserved, static_cast<LONG>(0xDEADBEEF));
    EXPECT_EQ(fresh->GetRecordSchedule().cells[0][0], 0xF00000000ULL);
}
