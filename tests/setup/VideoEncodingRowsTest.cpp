/*
 * Checks the functions behind the page's rows with no grid or window: the choices a camera offers,
 * the cell texts made from its record, the reading and storing of stream replies, and the copying
 * of one value to other cameras. Tests build records with known settings, alter a few and compare
 * the outcome, often through tables of cases. A resolution is stored as a code but shown and
 * edited as its position among the sizes the camera offers, and a range stream's frame rate as its
 * distance from the minimum, so many checks convert between the two.
 */
#include <gtest/gtest.h>

#include "EncodingTestCameras.h"
#include "common/OptionTables.h"
#include "setup/VideoEncodingRows.h"

using namespace encoding;
using encodingtest::KnownCamera;

namespace {

const QString kNA = QStringLiteral("N/A");

QStringList VideoEncodingRowsTexts(const Choices& choices)
{
    QStringList out;
    for (const auto& c : choices)
        out << c.second;
    return out;
}

QStringList Cells(const RowCells& row)
{
    QStringList out;
    for (const QString& c : row.cells)
        out << c;
    return out;
}

TEST(VideoEncodingRows, StreamChoicesFollowDualAndCurrentStream)
{
    // The number of secondary streams is the larger of dual and current, at most 3: 0 and 2 give
    // two, 9 and 9 give three. A lone secondary carries no number.
    const struct {
        int dual, current;
        QStringList texts;
    } cases[] = {
        {0, 0, {"Primary"}},
        {1, 0, {"Primary", "Secondary"}},
        {2, 0, {"Primary", "Secondary 1", "Secondary 2"}},
        {0, 2, {"Primary", "Secondary 1", "Secondary 2"}},
        {3, 0, {"Primary", "Secondary 1", "Secondary 2", "Secondary 3"}},
        {9, 9, {"Primary", "Secondary 1", "Secondary 2", "Secondary 3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VideoEncodingRowsTexts(StreamChoices(c.dual, c.current)), c.texts) << c.dual << " " << c.current;
}

TEST(VideoEncodingRows, RowsOfKnownAndUnknownStreams)
{
    auto vbr = KnownCamera("vbr", "10.0.0.1", 0);
    auto cbr = KnownCamera("cbr", "10.0.0.2", 1);
    auto range = KnownCamera("range", "10.0.0.3", 1);
    // This makes it a range stream: its rate shows as the distance from the minimum, 25 - 5 = 20.
    // Its preference shows "-", and quality and bitrate both appear.
    range->SetUseRtsp(0, 0, 1);
    range->SetCapFrameRateMin(0, 0, 5);
    range->SetFrameRate(0, 0, 25);
    auto unknown = KnownCamera("unknown", "10.0.0.4");
    unknown->SetIFrame(0, 0, 300);  // ignored: stays 30
    auto noIFrame = std::make_unique<CCameraInfo>(u"g", u"blank", u"10.0.0.5", u"2220", u"1", 0, u"TCP", u"", u"");
    auto oddRate = KnownCamera("odd", "10.0.0.6");
    // 12.5 shows as 0, the same cell value as the 30 of the other records.
    oddRate->SetFrameRate(0, 0, 12.5);
    oddRate->SetResolution(0, 0, 3);  // not offered by the camera

    EXPECT_EQ(Cells(RowOf(*vbr, kNA)), (QStringList{"vbr", "0", "0", "2", "0", "5", "N/A", "30"}));
    EXPECT_EQ(Cells(RowOf(*cbr, kNA)), (QStringList{"cbr", "0", "1", "2", "0", "N/A", "4096", "30"}));
    EXPECT_EQ(Cells(RowOf(*range, kNA)), (QStringList{"range", "0", "-", "2", "20", "5", "4096", "30"}));
    EXPECT_EQ(Cells(RowOf(*noIFrame, kNA)), (QStringList{"blank", "0", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(Cells(RowOf(*oddRate, kNA)), (QStringList{"odd", "0", "0", "-", "0", "5", "N/A", "30"}));
    EXPECT_EQ(ShownPreference(*cbr), 1);
    // -1 means the row shows no preference, which is what lets such a row take both quality and
    // bitrate when values are copied.
    EXPECT_EQ(ShownPreference(*range), -1);
    EXPECT_EQ(ShownPreference(*noIFrame), -1);
}

TEST(VideoEncodingRows, FrameRateChoicesOfRangeAndTableStreams)
{
    auto c = KnownCamera("c", "10.0.0.1");
    const Choices table = FrameRateChoices(*c, 0);
    ASSERT_EQ(table.size(), 17u);
    // The first half of a table choice is the code that an edit passes on, the second the text
    // shown.
    EXPECT_EQ(table[0], (Choice{"160", "60"}));
    EXPECT_EQ(table[14], (Choice{"12", "0.6"}));
    c->SetUseRtsp(0, 0, 1);
    c->SetCapFrameRateMin(0, 0, 5);
    c->SetCapFrameRateMax(0, 0, 8);
    // For a range the code is the distance from the minimum: 5 to 8 gives 0 to 3, and 3 stands for
    // 5 + 3 = 8.
    EXPECT_EQ(FrameRateChoices(*c, 0), (Choices{{"0", "5"}, {"1", "6"}, {"2", "7"}, {"3", "8"}}));
    EXPECT_EQ(VideoEncodingRowsTexts(ResolutionChoices(*c, 0)), (QStringList{"720x480", "1280x720", "1920x1080"}));
}

TEST(VideoEncodingRows, RepliesAreReadStrictly)
{
    // A reply counts as parsed when at least one value can be read. A bad value drops only itself:
    // with "25abc" the quality of 3 still arrives, but a bad value on its own leaves nothing.
    // Names must match in case, blanks around a number are allowed, and capabilities may use the
    // full unsigned 32-bit range but not be negative.
    const struct {
        const char* name;
        const char* xml;
        bool parsed;
        std::optional<long long> framerate, quality, capbitrateMax;
    } cases[] = {
        {"plain", "<r><framerate>25</framerate><quality>3</quality></r>", true, 25, 3, std::nullopt},
        {"declaration", "<?xml version=\"1.0\"?><any><framerate> 25 </framerate></any>", true, 25, std::nullopt,
         std::nullopt},
        {"other capitals", "<r><Framerate>25</Framerate></r>", false, std::nullopt, std::nullopt, std::nullopt},
        {"trailing letters", "<r><framerate>25abc</framerate><quality>3</quality></r>", true, std::nullopt, 3,
         std::nullopt},
        {"beyond 32 bits", "<r><bitrate>99999999999</bitrate><quality>3</quality></r>", true, std::nullopt, 3,
         std::nullopt},
        {"unsigned capability", "<r><capbitrateMax>4294967295</capbitrateMax></r>", true, std::nullopt,
         std::nullopt, 4294967295LL},
        {"negative capability", "<r><capbitrateMax>-1</capbitrateMax></r>", false, std::nullopt, std::nullopt,
         std::nullopt},
        {"empty", "<r><framerate></framerate></r>", false, std::nullopt, std::nullopt, std::nullopt},
        {"torn", "<r><framerate>25</fram", false, std::nullopt, std::nullopt, std::nullopt},
        {"no xml", "settings", false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reply = ParseStreamReply(QString::fromUtf8(c.xml));
        // Fatal, because the lines below read through the optional.
        ASSERT_EQ(reply.has_value(), c.parsed) << c.name;
        if (!reply)
            continue;
        EXPECT_EQ(reply->Value("framerate"), c.framerate) << c.name;
        EXPECT_EQ(reply->Value("quality"), c.quality) << c.name;
        EXPECT_EQ(reply->Value("capbitrateMax"), c.capbitrateMax) << c.name;
    }
}

TEST(VideoEncodingRows, AReplyStoresOnlyWhatItHolds)
{
    auto c = KnownCamera("c", "10.0.0.1", 1);
    const auto reply = ParseStreamReply(u"<r><framerate>25</framerate><quality>3</quality></r>");
    ASSERT_TRUE(reply);
    StoreStreamReply(*c, 0, *reply, true);
    EXPECT_EQ(c->GetFrameRate(0, 0), 25.0);
    EXPECT_EQ(c->GetQuality(0, 0), 3);
    // Preference and resolution were not in the reply and keep their values.
    EXPECT_EQ(c->GetPreference(0, 0), 1);
    EXPECT_EQ(c->GetResolution(0, 0), 17);
    EXPECT_EQ(c->GetCapBitrateMax(0, 0), 8192u);

    const auto full = ParseStreamReply(
        u"<r><usertsp>257</usertsp><capbitrateMax>1000</capbitrateMax><bitrate>900</bitrate><iframe>999</iframe></r>");
    ASSERT_TRUE(full);
    StoreStreamReply(*c, 0, *full, false);
    EXPECT_EQ(c->GetCapBitrateMax(0, 0), 8192u);  // no capabilities without them asked for
    EXPECT_EQ(c->GetBitrate(0, 0), 900);
    EXPECT_EQ(c->GetIFrame(0, 0), 30);  // out of range: the record keeps its value
    StoreStreamReply(*c, 0, *full, true);
    EXPECT_EQ(c->GetCapBitrateMax(0, 0), 1000u);
    // The 257 in the reply ends up as 1 in the record.
    EXPECT_EQ(c->GetUseRtsp(0, 0), 1);
}

TEST(VideoEncodingRows, FailureTextAndTraceLine)
{
    EXPECT_EQ(FetchFailureText("Couldn't get settings from cameras", {"b", "c"}),
              QStringLiteral("Couldn't get settings from cameras:\n\tb, c"));
    const auto reply = ParseStreamReply(u"<r><algorithm>1</algorithm><framerate>25</framerate></r>");
    ASSERT_TRUE(reply);
    // Values missing from the reply are written as -1, so the line has the same fields each time.
    EXPECT_EQ(SettingsTraceLine("cam", 2, *reply),
              QStringLiteral("SETTINGS_SPY: received settings for cam stream 2: alg(1), pref(-1), res(-1), fps(25), "
                             "quality(-1), bitrate(-1), iframe(-1)"));
}

TEST(VideoEncodingRows, PropagationOverFourCameras)
{
    // 0: the source (VBR); 1: CBR; 2: a range stream 5..30; 3: values unknown;
    // 1 offers only 720x480 and 1280x720.
    std::vector<std::unique_ptr<CCameraInfo>> cams;
    cams.push_back(KnownCamera("src", "10.0.0.1", 0));
    cams.push_back(KnownCamera("cbr", "10.0.0.2", 1));
    // Each bit stands for the resolution code of its number: bits 0 and 16 are the two sizes named
    // above.
    cams[1]->SetCapResolution(0, 0, (1u << 16) | 1u);
    cams[1]->SetResolution(0, 0, 16);
    cams.push_back(KnownCamera("range", "10.0.0.3", 0));
    cams[2]->SetUseRtsp(0, 0, 1);
    cams[2]->SetCapFrameRateMin(0, 0, 5);
    cams.push_back(std::make_unique<CCameraInfo>(u"g", u"blank", u"10.0.0.4", u"2220", u"1", 0, u"TCP", u"", u""));

    // SourceOf turns the value in the source's row into one that other cameras can use, and
    // PropagateTo fits it to each. The source is among the targets, so its own record is set as
    // well; without a source each entry is false.
    const auto copy = [&](int column, int value) {
        const auto source = SourceOf(*cams[0], column, value);
        std::vector<bool> changed;
        for (auto& c : cams)
            changed.push_back(source && PropagateTo(*c, *source));
        return changed;
    };
    // Frame-rate code 160: the range stream would need 165 > 30.
    EXPECT_EQ(copy(kFrameRate, 160), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(cams[1]->GetFrameRate(0, 0), 60.0);
    EXPECT_EQ(cams[2]->GetFrameRate(0, 0), 30.0);
    // 1920x1080 (position 2 at the source): the camera without it gets its last size.
    EXPECT_EQ(copy(kResolution, 2), (std::vector<bool>{true, true, true, false}));
    // It held 16 before too, yet reports true: the result tells that the value was taken, not that
    // it differed.
    EXPECT_EQ(cams[1]->GetResolution(0, 0), 16);
    EXPECT_EQ(cams[2]->GetResolution(0, 0), 17);
    // Quality only to VBR rows and rows without a shown preference.
    EXPECT_EQ(copy(kQuality, 2), (std::vector<bool>{true, false, true, false}));
    // The CBR camera refuses the quality and keeps 5.
    EXPECT_EQ(cams[1]->GetQuality(0, 0), 5);
    // Bitrate only to CBR rows and rows without a shown preference, within known limits.
    EXPECT_EQ(copy(kBitrate, 100000), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(cams[1]->GetBitrate(0, 0), 8192);
    EXPECT_EQ(copy(kIFrame, 0), (std::vector<bool>{true, true, true, false}));
    // 0 is below the lowest I-frame and is raised to 1.
    EXPECT_EQ(cams[1]->GetIFrame(0, 0), 1);
    // The preference not to the range stream, whose row shows none.
    EXPECT_EQ(copy(kPreference, 1), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(cams[0]->GetPreference(0, 0), 1);
    // Columns that are not values are not copied.
    EXPECT_FALSE(SourceOf(*cams[0], kName, 0));
    EXPECT_FALSE(SourceOf(*cams[0], kStream, 0));
    // The source offers three sizes, positions 0 to 2, so 7 names none.
    EXPECT_FALSE(SourceOf(*cams[0], kResolution, 7));
}

TEST(VideoEncodingRows, EditsStoreForTheCurrentStream)
{
    auto c = KnownCamera("c", "10.0.0.1");
    EXPECT_TRUE(StoreEdit(*c, kFrameRate, 12));
    // The rate is stored as a float and widened, which differs slightly from the double 0.6;
    // comparing with 0.6 would fail.
    EXPECT_EQ(c->GetFrameRate(0, 0), static_cast<double>(0.6f));
    EXPECT_TRUE(StoreEdit(*c, kResolution, 1));
    EXPECT_EQ(c->GetResolution(0, 0), 16);
    // A position beyond the offered sizes is refused and the record left alone.
    EXPECT_FALSE(StoreEdit(*c, kResolution, 5));
    EXPECT_EQ(c->GetResolution(0, 0), 16);
    c->SetUseRtsp(0, 0, 1);
    c->SetCapFrameRateMin(0, 0, 5);
    // On a range stream the edit is a distance: 5 + 3 = 8.
    EXPECT_TRUE(StoreEdit(*c, kFrameRate, 3));
    EXPECT_EQ(c->GetFrameRate(0, 0), 8.0);
}

}  // namespace
