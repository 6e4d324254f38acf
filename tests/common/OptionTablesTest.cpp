/*
 * Checks the option lists, the frame rate tables that run parallel to one of them, and the
 * replacement of list texts by a language. The lists are shared by the whole process, so a test
 * that applies a language runs in a fixture that puts the English texts back. Other code relies on
 * positions in these lists, which is why sizes, order and codes are pinned down here.
 */
#include <gtest/gtest.h>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/OptionTables.h"

namespace {

// Puts the English texts back after a test that applied a language.
class OptionTablesLanguage : public ::testing::Test {
protected:
    // Runs after a failed assertion in the test body too, so later tests in the process do not
    // meet translated lists. Replacing the texts one by one is enough because the lists keep their
    // length.
    void TearDown() override
    {
        for (OptionList* list : {&BitrateModeList(), &StreamNameList(), &QualityNameList(), &ViewModeNameList()}) {
            for (int i = 0; i < list->Size(); ++i)
                list->SetText(i, english_[list][static_cast<size_t>(i)]);
        }
        DestroyLanguage();
    }
    // Copies taken when the fixture is built, which is before the test body applies a language.
    // The list's address serves as key because each accessor returns the same object every time.
    std::map<OptionList*, std::vector<QString>> english_{
        {&BitrateModeList(), BitrateModeList().Texts()},
        {&StreamNameList(), StreamNameList().Texts()},
        {&QualityNameList(), QualityNameList().Texts()},
        {&ViewModeNameList(), ViewModeNameList().Texts()},
    };
};

}  // namespace

TEST(OptionTables, ContentsAndLookups)
{
    struct Table {
        OptionList& list;
        int size;
        const char16_t* first;
        const char16_t* last;
    };
    const std::vector<Table> tables{
        {BitrateModeList(), 2, u"VBR", u"CBR"},
        {FrameRateTextList(), 17, u"60", u"0.2"},
        {AutoFrameRateList(), 4, u"30", u"5"},
        {StreamNameList(), 4, u"Primary", u"Secondary 3"},
        {QualityNameList(), 8, u"Ultra fine", u"Very poor"},
        {ViewModeNameList(), 7, u"Setup", u"Log"},
        {ScreenLayoutList(), 11, u"1 x 1", u"8 x 8"},
        {ResolutionNameList(), 31, u"720x480", u"1440X1080"},
        {SnapshotCountList(), 8, u"1", u"30"},
    };
    // Size, first and last entry together catch an entry added or lost. Positions outside the list
    // give a null text and unknown texts give -1.
    for (const Table& t : tables) {
        SCOPED_TRACE(QString::fromUtf16(t.first).toStdString());
        EXPECT_EQ(t.list.Size(), t.size);
        EXPECT_EQ(t.list.Text(0), QStringView(t.first));
        EXPECT_EQ(t.list[t.size - 1], QStringView(t.last));
        EXPECT_EQ(t.list.IndexOf(t.last), t.size - 1);
        for (int outside : {-1, t.size, 1000})
            EXPECT_TRUE(t.list.Text(outside).isNull()) << outside;
        EXPECT_EQ(t.list.IndexOf(u"no such entry"), -1);
    }
    EXPECT_EQ(ResolutionNameList().IndexOf(u"320X288"), 20) << "from entry 20 on with a capital X";
    EXPECT_EQ(ResolutionNameList().IndexOf(u"320x288"), -1);
    EXPECT_EQ(ResolutionNameList().IndexOf(u"160x90"), -1) << "code 31 has no name";
    EXPECT_EQ(ScreenLayoutList().IndexOf(u"1 + 12"), 4);

    // Texts and values must match entry by entry, since one index is used for both.
    ASSERT_EQ(FrameRateValueTable.size(), static_cast<size_t>(FrameRateTextList().Size()));
    for (int i = 0; i < kFrameRateCount; ++i)
        EXPECT_EQ(QString::number(FrameRateValueTable[static_cast<size_t>(i)]), FrameRateTextList().Text(i)) << i;
    // The first two entries have codes of their own; from entry 2 on the code is the position less
    // 2, so entry 2 has code 0 and entry 3 code 1.
    EXPECT_EQ(FrameRateCodeTable[0], 160);
    EXPECT_EQ(FrameRateCodeTable[1], 150);
    for (int i = 2; i < kFrameRateCount; ++i)
        EXPECT_EQ(FrameRateCodeTable[static_cast<size_t>(i)], i - 2);

    OptionList& list = SnapshotCountList();
    // Writing outside the list is ignored and does not make it grow.
    list.SetText(99, QStringLiteral("ignored"));
    list.SetText(-1, QStringLiteral("ignored"));
    EXPECT_EQ(list.Size(), 8);
    EXPECT_EQ(list.IndexOf(u"ignored"), -1);
}

TEST_F(OptionTablesLanguage, ReplacedEntriesKeepTheirPositions)
{
    CreateLanguage();
    ASSERT_TRUE(GetLanguage()->InitXML(
        u"<lang><APP_CONSTANTS><preference_quality>Qualit\u00e4t</preference_quality>"
        u"<preference_bitrate>Bitrate</preference_bitrate><streamtype_primary>Haupt</streamtype_primary>"
        u"<streamtype_secondary>Neben</streamtype_secondary><quantity_fine>Fein</quantity_fine>"
        u"<tb_btn_live>Live-Bild</tb_btn_live></APP_CONSTANTS></lang>"));
    // Copies the selected texts into the shared lists. The single key for secondary streams fills
    // three entries, with the number added after the text: "Neben 1" to "Neben 3".
    ApplyOptionTableLanguage();
    EXPECT_EQ(BitrateModeList().Texts(), (std::vector<QString>{QStringLiteral("Qualit\u00e4t"), QStringLiteral("Bitrate")}));
    EXPECT_EQ(StreamNameList().Texts(),
              (std::vector<QString>{QStringLiteral("Haupt"), QStringLiteral("Neben 1"), QStringLiteral("Neben 2"), QStringLiteral("Neben 3")}));
    EXPECT_EQ(QualityNameList().Text(2), u"Fein");
    EXPECT_EQ(QualityNameList().Text(3), u"Normal") << "a missing key keeps the text";
    EXPECT_EQ(ViewModeNameList().Text(1), u"Live-Bild");
    EXPECT_EQ(ViewModeNameList().Text(0), u"Setup");

    // The record's range checks go by the lists' lengths, not their texts.
    CCameraInfo c;
    // A value outside the range leaves the stored one as it was. Two bitrate modes allow 0 and 1,
    // so 2 is dropped; eight qualities allow 0 to 7, so 8 is dropped.
    c.SetPreference(0, 0, 1);
    EXPECT_EQ(c.GetPreference(0, 0), 1);
    c.SetPreference(0, 0, 2);
    EXPECT_EQ(c.GetPreference(0, 0), 1);
    c.SetQuality(0, 0, 7);
    c.SetQuality(0, 0, 8);
    EXPECT_EQ(c.GetQuality(0, 0), 7);
}
