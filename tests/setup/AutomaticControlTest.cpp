/*
 * Checks the automatic control settings at two levels: the row rules as plain functions, then the
 * page with its grid. In the rule tests, the texts of a row are checked by RowInputError and
 * written into a CModeInfo by StoreRow, and a field the record cannot keep stays as it was. In the
 * page tests, edits go through the grid to Apply, which has to leave the records right and send
 * the view one command, or refuse and change nothing. The fixture scripts the prompts and records
 * what the view receives, so no test waits for an operator.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "PageTestSupport.h"
#include "common/Language.h"
#include "common/VideoCodes.h"
#include "platform/Prompt.h"
#include "setup/AutomaticControlPage.h"
#include "setup/AutomaticControlRows.h"

using platform::Variant;

namespace {

TEST(AutomaticControlRows, ResolutionsAreTheStorableCodesBySize)
{
    const std::vector<int>& order = automode::ResolutionOrder();
    ASSERT_FALSE(order.empty());
    // These starting values let the first code pass whatever its size, code 0 included.
    long long previous = 0;
    int previousCode = -1;
    for (int code : order) {
        ASSERT_GE(code, 0);
        ASSERT_LE(code, 30);
        int w = 0, h = 0;
        GetResolutionSize(code, &w, &h);
        const long long pixels = static_cast<long long>(w) * h;
        // The order is strict: by pixel count, and by code where two sizes have equally many
        // pixels. A code listed twice fails too, because its second entry has the same pixels and
        // no higher code.
        EXPECT_TRUE(pixels > previous || (pixels == previous && code > previousCode)) << code;
        previous = pixels;
        previousCode = code;
    }
    EXPECT_NE(std::find(order.begin(), order.end(), 0), order.end());
    EXPECT_EQ(automode::ResolutionText(0), QStringLiteral("720x480"));
}

TEST(AutomaticControlRows, EditableCellsByOnOff)
{
    // The columns run layout, on/off, stream, preference, resolution, frame rate, quality,
    // bitrate, I-frame. The first two stay editable for each value, so a row can be switched on
    // again. Value 3 adds the frame rate alone, and value 2 locks the same cells as 0.
    const struct {
        int onOff;
        std::array<bool, automode::kColumnCount> editable;
    } cases[] = {
        {0, {true, true, false, false, false, false, false, false, false}},
        {1, {true, true, true, true, true, true, true, true, true}},
        {2, {true, true, false, false, false, false, false, false, false}},
        {3, {true, true, false, false, false, true, false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(automode::EditableCells(c.onOff), c.editable) << c.onOff;
    EXPECT_EQ(automode::FrameRateListOf(3), automode::kRestrictedRates);
    EXPECT_EQ(automode::FrameRateListOf(1), -1);
}

TEST(AutomaticControlRows, FrameRateEntryWithinAHundredth)
{
    EXPECT_EQ(automode::FrameRateValue(-1, 30.0), 0);
    // This is 0.6 after a trip through single precision; an exact comparison would not find its
    // entry.
    EXPECT_EQ(automode::FrameRateValue(-1, 0.6000000238418579), 12);
    EXPECT_EQ(automode::FrameRateValue(-1, 60.004), 160);
    EXPECT_EQ(automode::FrameRateValue(-1, 12.5), std::nullopt);
    // The number depends on the list. In the restricted list it is the position in 30, 15, 10, 5,
    // so 15 gives 1, while 25 has no entry there.
    EXPECT_EQ(automode::FrameRateValue(automode::kRestrictedRates, 15.0), 1);
    EXPECT_EQ(automode::FrameRateValue(automode::kRestrictedRates, 25.0), std::nullopt);
}

TEST(AutomaticControlRows, RowsStoreOnlyWhatTheRecordCanKeep)
{
    const QLocale previous;
    // German writes decimals with a comma, so "0.6" is read correctly only if the parsing ignores
    // the default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const automode::RowInput base{"1", "1", "1", "352x240", "0.6", "N/A", "2000", "40"};
    const struct {
        const char* name;
        automode::RowInput input;
        std::optional<int> error;
        // The record's order differs from the row's: the stream is second in the input and last in
        // CModeInfo.
        CModeInfo expected;
    } cases[] = {
        {"all stored", base, std::nullopt, CModeInfo(0, 1, 1, 3, 0.6, 1, 2000, 40, 1)},
        {"on/off outside", {"5", "1", "1", "352x240", "0.6", "N/A", "2000", "40"}, std::nullopt,
         CModeInfo(0, 0, 1, 3, 0.6, 1, 2000, 40, 1)},
        {"stream outside", {"1", "4", "1", "352x240", "0.6", "N/A", "2000", "40"}, std::nullopt,
         CModeInfo(0, 1, 1, 3, 0.6, 1, 2000, 40, 0)},
        {"code above 30", {"1", "1", "1", "160x90", "0.6", "N/A", "2000", "40"}, std::nullopt,
         CModeInfo(0, 1, 1, 5, 0.6, 1, 2000, 40, 1)},
        {"near a larger size", {"1", "1", "1", "1920x1056", "0.6", "N/A", "2000", "40"}, std::nullopt,
         CModeInfo(0, 1, 1, 26, 0.6, 1, 2000, 40, 1)},
        {"no size shown", {"1", "1", "1", "", "0.6", "N/A", "2000", "40"}, std::nullopt,
         CModeInfo(0, 1, 1, 5, 0.6, 1, 2000, 40, 1)},
        {"VBR quality", {"1", "1", "0", "352x240", "25", "4", "N/A", "40"}, std::nullopt,
         CModeInfo(0, 1, 0, 3, 25, 4, 1500, 40, 1)},
        {"quality outside", {"1", "1", "0", "352x240", "25", "9", "N/A", "40"}, std::nullopt,
         CModeInfo(0, 1, 0, 3, 25, 1, 1500, 40, 1)},
        {"bitrate outside", {"1", "1", "1", "352x240", "25", "N/A", "70000", "40"}, automode::kBitrate,
         CModeInfo(0, 1, 1, 3, 25, 1, 1500, 40, 1)},
        {"bitrate not typed", {"1", "1", "1", "352x240", "25", "N/A", "", "40"}, automode::kBitrate,
         CModeInfo(0, 1, 1, 3, 25, 1, 1500, 40, 1)},
        {"I-frame outside", {"1", "1", "1", "352x240", "25", "N/A", "2000", "256"}, automode::kIFrame,
         CModeInfo(0, 1, 1, 3, 25, 1, 2000, 30, 1)},
    };
    for (const auto& c : cases) {
        // Each case starts from values that differ from the base row, so a field that was skipped
        // shows its old value: resolution 5, bitrate 1500, I-frame 30, stream 0.
        CModeInfo mode(0, 0, 1, 5, 30, 1, 1500, 30, 0);
        // Only bitrate and I-frame are reported as errors. Other unusable texts, such as quality 9
        // or on/off 5, just leave the field alone.
        EXPECT_EQ(automode::RowInputError(c.input), c.error) << c.name;
        // StoreRow does not stop at an error: with bitrate 70000 the bitrate stays 1500, yet
        // I-frame 40 is stored. A caller that wants all or nothing must ask RowInputError first.
        automode::StoreRow(mode, c.input);
        EXPECT_EQ(mode, c.expected) << c.name;
    }
    // The default locale is shared by the whole process, so it has to be put back for later tests.
    // The checks above are non-fatal, so a failing case still reaches this line.
    QLocale::setDefault(previous);
}

// Stands in for the main view and keeps both parameters of each WM_COMMAND in order of arrival;
// other messages are answered with 0 and not recorded.
class FakeView : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND)
            commands.emplace_back(wParam, lParam);
        return 0;
    }
    std::vector<std::pair<WPARAM, LPARAM>> commands;
};

class AutomaticControlPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The unique_ptr is handed over on the next line, so this borrowed pointer is the tests'
        // way to the messages. It is good until TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
        // Context, modes and target are set before Create, so the grid is filled from the default
        // list when the tests begin.
        page.SetContext(nullptr, 1);
        page.SetModes(DefaultModeList());
        page.SetViewTarget(&view);
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the page's window goes while its host, the
        // language and the prompts still exist.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }
    CGridCtrl& Grid() { return *page.Grid(); }
    const CModeInfo& Mode(int i) { return *page.GetModes().GetList()[static_cast<size_t>(i)]; }
    void Edit(int row, int focus) { pagetest::Edit(Grid(), row, focus); }
    void Choose(int column, const QString& text) { pagetest::Choose(Grid(), column, text); }
    void Type(int column, const QString& text) { pagetest::Type(Grid(), column, text); }
    // Turns the grid's per-cell disabled flags into "can be edited", one entry per column, for
    // comparison with the rules' table.
    std::vector<bool> Enabled(int row)
    {
        std::vector<bool> out;
        for (int c = 0; c < automode::kColumnCount; ++c)
            out.push_back(Grid().Grid().GetRow(row).m_disabled[static_cast<size_t>(c)] == 0);
        return out;
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CAutomaticControlPage page;
    FakeView view;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
};

TEST_F(AutomaticControlPageTest, RowsShowTheLayouts)
{
    ASSERT_EQ(Grid().GetRowCount(), 11);
    const QStringList first{"1 x 1", "Off", "Primary", "CBR", "720x480", "30", "N/A", "1500", "30"};
    for (int c = 0; c < automode::kColumnCount; ++c)
        EXPECT_EQ(Grid().GetText(0, c), first[c]) << c;
    EXPECT_EQ(Grid().GetText(10, 0), QStringLiteral("8 x 8"));
    EXPECT_EQ(Grid().GetText(10, 4), QStringLiteral("352x240"));
    EXPECT_EQ(Grid().GetText(10, 5), QStringLiteral("15"));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(AutomaticControlPageTest, OnOffDecidesWhatCanBeEdited)
{
    Edit(0, 1);
    EXPECT_EQ(Enabled(0), (std::vector<bool>{true, true, false, false, false, false, false, false, false}));
    // The choice takes effect while the row is still being edited: the cells unlock at once and
    // the edit stays open.
    Choose(1, QStringLiteral("On"));
    EXPECT_TRUE(Grid().Grid().IsEditing());
    EXPECT_EQ(Enabled(0), std::vector<bool>(automode::kColumnCount, true));
    Choose(1, QStringLiteral("Restricted"));
    EXPECT_EQ(Enabled(0), (std::vector<bool>{true, true, false, false, false, true, false, false, false}));
    auto* combo = qobject_cast<QComboBox*>(Grid().GetColumn(5).GetCell()->GetEditor());
    ASSERT_NE(combo, nullptr);
    QStringList rates;
    for (int i = 0; i < combo->count(); ++i)
        rates << combo->itemText(i);
    // The editor's list is refilled for the restricted rates, and its order matters because the
    // position is the value. The shown rate 30 is in both lists and therefore stays.
    EXPECT_EQ(rates, (QStringList{"30", "15", "10", "5"}));
    EXPECT_EQ(Grid().GetText(0, 5), QStringLiteral("30"));
    EXPECT_TRUE(page.IsModified());
}

TEST_F(AutomaticControlPageTest, PreferenceSwitchShowsTheStoredValues)
{
    Edit(0, 1);
    Choose(1, QStringLiteral("On"));
    Choose(3, QStringLiteral("VBR"));
    EXPECT_EQ(Grid().GetText(0, 6), QStringLiteral("Very fine"));
    EXPECT_EQ(Grid().GetText(0, 7), QStringLiteral("N/A"));
    EXPECT_EQ(Grid().GetColumn(6).GetType(), CGridCtrl::kTypeDropdownList);
    Choose(3, QStringLiteral("CBR"));
    EXPECT_EQ(Grid().GetText(0, 6), QStringLiteral("N/A"));
    // The bitrate returns although the cell read "N/A" in between, so that text must not reach the
    // stored value. The column's editor type follows the preference as well.
    EXPECT_EQ(Grid().GetText(0, 7), QStringLiteral("1500"));
    EXPECT_EQ(Grid().GetColumn(7).GetType(), CGridCtrl::kTypeNumber);
}

TEST_F(AutomaticControlPageTest, ATypedBitrateSurvivesLeavingTheRowAndIsApplied)
{
    Edit(0, 1);
    // The bitrate cell is locked while the row is off, so this has to come before typing.
    Choose(1, QStringLiteral("On"));
    Type(7, QStringLiteral("2000"));
    Choose(5, QStringLiteral("0.6"));
    ASSERT_TRUE(Grid().Grid().EndEdit(false));
    // Moving to another row and back loads row 0 again, which would show 1500 if the typed value
    // had not been kept.
    Edit(1, 0);
    Edit(0, 0);
    EXPECT_EQ(Grid().GetText(0, 7), QStringLiteral("2000"));
    const QLocale previousLocale;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    QLocale::setDefault(previousLocale);
    EXPECT_EQ(Mode(0).bitrate, 2000);
    EXPECT_EQ(Mode(0).enabled, 1);
    // Compares almost to the last bit of a double, so a rate that had passed through single
    // precision (0.60000002) would fail.
    EXPECT_DOUBLE_EQ(Mode(0).frameRate, 0.6);
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands[0], (std::pair<WPARAM, LPARAM>{32904, 0}));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(AutomaticControlPageTest, AnOutOfRangeBitrateIsNamedAndNothingApplied)
{
    Edit(2, 1);
    Choose(1, QStringLiteral("On"));
    Type(7, QStringLiteral("70000"));
    // Apply checks before it stores. The refused bitrate also holds back the valid "On" of the
    // same row, no command goes out and the page stays marked.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.startsWith(QStringLiteral("3 x 3: Bitrate")))
        << prompts->Messages()[0].text.toStdString();
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(Mode(2).bitrate, 1500);
    EXPECT_EQ(Mode(2).enabled, 0);
    EXPECT_TRUE(page.IsModified());
}

TEST_F(AutomaticControlPageTest, ApplyWithoutEditsSendsNothing)
{
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(view.commands.empty());
}

}  // namespace
