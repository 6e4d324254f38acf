// The display options page's rules without widgets: channel information
// entries, the dwell slider's start, the de-interlacing selection and the
// counted labels filled from language templates.
#include <gtest/gtest.h>

#include "setup/DisplayOptionsRules.h"

using namespace displayopts;

namespace {

TEST(DisplayOptionsRules, EntryValuesShowAndStoreTheSameWay)
{
    const struct {
        int value;
        bool shown, top, radiosEnabled;
    } cases[] = {
        {0, false, true, false},
        {1, true, true, true},
        {2, true, false, true},
        {3, false, false, false},
    };
    for (const auto& c : cases) {
        const std::optional<OsdEntryView> view = OsdEntryFromValue(c.value);
        ASSERT_TRUE(view) << c.value;
        EXPECT_EQ(view->shown, c.shown) << c.value;
        EXPECT_EQ(view->top, c.top) << c.value;
        EXPECT_EQ(view->radiosEnabled, c.radiosEnabled) << c.value;
        // What the controls show is stored back unchanged.
        EXPECT_EQ(OsdValue(view->shown, view->top), c.value);
    }
    for (int bad : {-1, 4, 255})
        EXPECT_FALSE(OsdEntryFromValue(bad)) << bad;
    // An entry switched off while at the bottom keeps its place.
    EXPECT_EQ(OsdValue(false, false), 3);
}

TEST(DisplayOptionsRules, DwellSliderStartsAtTheRecordsTimeWithinRange)
{
    const struct {
        int seconds;
        std::optional<int> position;
    } cases[] = {{0, std::nullopt}, {-5, std::nullopt}, {1, 1}, {10, 10}, {60, 60}, {61, 60}, {1000, 60}};
    for (const auto& c : cases)
        EXPECT_EQ(DwellPosition(c.seconds), c.position) << c.seconds;
}

TEST(DisplayOptionsRules, DeinterlacingKeepsTheRecordsValueWithoutASelection)
{
    ASSERT_EQ(DeinterlacingTexts().size(), 4u);
    EXPECT_STREQ(DeinterlacingTexts()[0].english, "None (Weave)");
    EXPECT_STREQ(DeinterlacingTexts()[3].english, "Auto");
    const struct {
        int selection, previous, stored;
    } cases[] = {{0, 1, 0}, {3, 1, 3}, {-1, 2, 2}, {4, 1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DeinterlacingFromSelection(c.selection, c.previous), c.stored) << c.selection;
}

TEST(DisplayOptionsRules, CountedLabelsNeverUseTheTemplateAsAFormat)
{
    const struct {
        const char* templ;
        int value;
        const char* text;
    } cases[] = {
        {"%d sec", 10, "10 sec"},
        {"%d frames", 2, "2 frames"},
        {"%i", 60, "60"},
        {"Dwell: %d s (%d)", 5, "Dwell: 5 s (%d)"},
        {"100%% %d", 7, "100% 7"},
        {"%s sec %n", 3, "%s sec %n"},  // a translator's slip shows as typed
        {"sec", 4, "sec"},
        {"", 4, ""},
        {"%", 4, "%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCount(QString::fromUtf8(c.templ), c.value), QString::fromUtf8(c.text)) << c.templ;
}

}  // namespace
