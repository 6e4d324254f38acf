/*
 * Drives the encoding page through its real widgets against a scripted live control, a scripted
 * prompt service and a view that records apply commands. A test adds its cameras first and then
 * opens the page, because opening hands the page a pointer to the camera list; after that it edits
 * cells or starts a fetch and compares records, cells, changed flags and prompts. Fetches go on in
 * the event loop, so tests wait for them before they look at results. The NoticeLabels tests at
 * the end need no page: they check how a notice text is split into lines and laid out as labels.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "EncodingTestCameras.h"
#include "PageTestSupport.h"
#include "common/Language.h"
#include "platform/Prompt.h"
#include "setup/NoticeLabels.h"
#include "setup/VideoEncodingPage.h"
#include "siblings/controls/StandInHost.h"

using encodingtest::KnownCamera;
using platform::Variant;

namespace {

// The view's message window as the page sees it: records the apply commands
// and what the page's interface says while the command runs.
class VideoEncodingPageFakeView : public platform::MessageTarget {
public:
    explicit VideoEncodingPageFakeView(const IVideoEncodingPage& page) : page_(page) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // The flags are read while the command runs because a successful apply sets them back to
        // 0; read after Apply returned, they would no longer tell which cameras were sent.
        if (msg == WM_COMMAND) {
            commands.emplace_back(wParam, lParam);
            flagsSeen = page_.GetCameraChangedFlags();
            onlyModifiedSeen = page_.GetOnlyModified();
        }
        // Zero accepts the apply. A test sets 1 to refuse it, and the page then has to stay
        // modified with its flags kept.
        return answer;
    }
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    std::vector<int> flagsSeen;
    // Stays -1 until a command arrives, so a missing command can't pass for an answer of 0 or 1.
    int onlyModifiedSeen = -1;
    LRESULT answer = 0;

private:
    const IVideoEncodingPage& page_;
};

class VideoEncodingPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The prompt service takes ownership on the next line; this raw pointer reads its messages
        // and is valid until TearDown puts the previous service back.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        CreateLanguage();
        live = standin::NewLive();
        // A fatal failure in SetUp skips the test body, so no test runs on without a control,
        // while TearDown still restores the language and the prompt service.
        ASSERT_TRUE(live) << "the stand-in live control is beside the test";
        probe = standin::Of(live);
        page.SetStreamQuery([this](LONG key, LONG stream, QString* reply) {
            if (onQuery)
                onQuery();
            return live.Call(&IRavelLiveCtl::QueryStreamSettings, key, stream, reply);
        });
        page.SetViewTarget(&view);
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
    }
    // The page's window was created under the host widget, so it is destroyed through the page
    // before the host goes. The previous prompt service returns last, once nothing of the page is
    // left to prompt.
    void TearDown() override
    {
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }

    // Preference 0 gives VBR rows, whose bitrate cell is "N/A"; tests that type a bitrate pass 1
    // for CBR.
    void AddCameras(int n, int preference = 0)
    {
        // The last address part is i % 250 + 1, which stays within 1 to 250, and the part before
        // it is i / 250. Index 249 gives 0 and 250, index 250 gives 1 and 1, so no two cameras
        // share an address.
        for (int i = 0; i < n; ++i)
            cameras.push_back(KnownCamera(QStringLiteral("cam%1").arg(i + 1), QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                          preference));
    }
    // Call it after the cameras are added. With autoGet 1 the page starts a fetch by itself; with
    // rights 0 it opens disabled and fetches nothing.
    void Open(int autoGet = 0, int rights = 1)
    {
        page.SetContext(nullptr, nullptr, rights);
        page.SetEtcContext(autoGet, 1, &cameras);
        // A fatal failure here leaves only Open, not the calling test.
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.Window()->move(0, 0);
        page.ShowWindow(true);
    }
    CGridCtrl& Grid() { return *page.Grid(); }
    // Gives the stored value, not what the grid displays: a row on its second stream has "1" here
    // where GetText gives the choice's words.
    QString Cell(int row, int column) { return Grid().GetValue(row, column).ToText(); }
    LONG Key(int i) { return static_cast<LONG>(cameras[static_cast<size_t>(i)]->GetCameraKey()); }
    void WaitForFetch()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.IsFetching(); }, 10000));
    }
    void Edit(int row, int focus) { pagetest::Edit(Grid(), row, focus); }
    void Choose(int column, const QString& text) { pagetest::Choose(Grid(), column, text); }
    void Type(int column, const QString& text) { pagetest::Type(Grid(), column, text); }
    // The scroll offset goes into the cell's rectangle, so the point is right in a scrolled grid
    // too.
    QPoint GlobalCell(int row, int column)
    {
        const auto& inner = Grid().Grid();
        return inner.viewport()->mapToGlobal(inner.Geometry().CellRect(row, column, inner.GetScrollOffset()).center());
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    platform::LiveControl live;
    platform::ComPtr<IStandInControl> probe;
    std::function<void()> onQuery;
    CameraList cameras;
    CVideoEncodingPage page;
    // Declared after page because it is built with a reference to it.
    VideoEncodingPageFakeView view{page};
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
};

TEST_F(VideoEncodingPageTest, RowsShowTheRecords)
{
    AddCameras(2);
    cameras[1]->SetPreference(0, 0, 1);
    // A record without any stream values: each value column shows "-" for unknown, unlike "N/A",
    // which marks a value the row's preference doesn't use.
    cameras.push_back(std::make_unique<CCameraInfo>(u"g", u"blank", u"10.9.9.9", u"2220", u"1", 0, u"TCP", u"", u""));
    Open();
    ASSERT_EQ(Grid().GetRowCount(), 3);
    EXPECT_EQ(Grid().GetText(0, 1), QStringLiteral("Primary"));
    EXPECT_EQ(Grid().GetText(0, 2), QStringLiteral("VBR"));
    EXPECT_EQ(Grid().GetText(0, 3), QStringLiteral("1920x1080"));
    EXPECT_EQ(Grid().GetText(0, 4), QStringLiteral("30"));
    EXPECT_EQ(Grid().GetText(0, 5), QStringLiteral("Economy"));
    EXPECT_EQ(Cell(0, 6), QStringLiteral("N/A"));
    EXPECT_EQ(Cell(1, 5), QStringLiteral("N/A"));
    EXPECT_EQ(Cell(1, 6), QStringLiteral("4096"));
    for (int c = 2; c < 8; ++c)
        EXPECT_EQ(Cell(2, c), QStringLiteral("-"));
    // Filling the rows on opening doesn't count as a change.
    EXPECT_FALSE(page.IsModified());
}

TEST_F(VideoEncodingPageTest, FetchNamesTheFailedCamerasInOneBox)
{
    AddCameras(4);
    cameras[3]->SetConnectState(0);  // fails without being named
    Open();
    // The answer carries no key and so holds for all cameras; the results below carry one and make
    // cameras 1 to 3 fail.
    probe->SetAnswer(36, Variant(QStringLiteral("<any><bitrate>1000</bitrate><quality>2</quality></any>")));
    for (int i : {1, 2, 3})
        probe->SetResult(36, E_FAIL, Key(i));
    QTest::mouseClick(page.Window()->findChild<QPushButton*>("1543"), Qt::LeftButton);
    EXPECT_TRUE(page.IsFetching());
    WaitForFetch();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Couldn't get settings from cameras:\n\tcam2, cam3"));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Wardwell"));
    EXPECT_EQ(cameras[0]->GetBitrate(0, 0), 1000);
    EXPECT_EQ(Grid().GetText(0, 5), QStringLiteral("Fine"));
    // A failed query leaves the record as it was, here at 4096, while the camera that answered got
    // 1000.
    EXPECT_EQ(cameras[1]->GetBitrate(0, 0), 4096);
    EXPECT_TRUE(page.IsModified());
    const auto calls = standin::CallsOf(probe.Get(), 36);
    // One failure doesn't end the round, and the camera without a connection is asked as well, in
    // list order.
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls[static_cast<size_t>(i)].Int(0), Key(i));
    EXPECT_FALSE(page.Window()->findChild<QProgressBar*>("1632")->isVisible());
}

TEST_F(VideoEncodingPageTest, SilentFetchAtOpeningShowsNoBoxAndMarksThePageChanged)
{
    AddCameras(2);
    probe->SetResult(36, E_FAIL);
    Open(1);
    // The fetch has not marked anything when Open returns; it starts from the event loop.
    EXPECT_FALSE(page.IsModified());
    // Waiting for both queries comes first, because IsFetching may still be false before the fetch
    // has begun and WaitForFetch would then return at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return standin::CallsOf(probe.Get(), 36).size() == 2; }, 10000));
    WaitForFetch();
    EXPECT_EQ(standin::CallsOf(probe.Get(), 36).size(), 2u);
    EXPECT_TRUE(prompts->Messages().empty());
    // The page counts as changed even though both cameras failed.
    EXPECT_TRUE(page.IsModified());
}

TEST_F(VideoEncodingPageTest, TheFetchLeavesTheEventLoopRunningAndCancelStopsIt)
{
    AddCameras(200);
    Open();
    probe->SetAnswer(36, Variant(QStringLiteral("<r><bitrate>1000</bitrate></r>")));
    // A start value that fails the check below if the timer never fires.
    size_t askedBeforeProbe = 99;
    // Queued before the click, so it fires on an early turn of the event loop. A fetch that ran to
    // its end inside the click would show 200 queries here; at most one is allowed.
    QTimer::singleShot(0, [&] { askedBeforeProbe = standin::CallsOf(probe.Get(), 36).size(); });
    QPushButton* button = page.Window()->findChild<QPushButton*>("1543");
    int asked = 0;
    onQuery = [&] {
        // The second click is posted from within the tenth query and so runs after that query
        // returns, but before the eleventh. Cameras 0 to 9 then hold 1000, and 10 to 199 keep
        // 4096.
        if (++asked == 10)
            QTimer::singleShot(0, button, [button] { button->click(); });
    };
    button->click();
    // The same button starts and stops the fetch; its text tells which of the two a click does.
    EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(Grid().isEnabled());
    EXPECT_TRUE(page.Window()->findChild<QProgressBar*>("1632")->isVisibleTo(page.Window()));
    WaitForFetch();
    EXPECT_LE(askedBeforeProbe, 1u);
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(cameras[9]->GetBitrate(0, 0), 1000);
    for (size_t i = 10; i < cameras.size(); ++i)
        ASSERT_EQ(cameras[i]->GetBitrate(0, 0), 4096) << i;
    EXPECT_EQ(button->text(), QStringLiteral("Get from cameras"));
    EXPECT_TRUE(Grid().isEnabled());
    EXPECT_TRUE(page.IsModified());
}

TEST_F(VideoEncodingPageTest, AStreamChangeFailureShowsItsBoxAfterTheRowIsLaidOut)
{
    AddCameras(1);
    cameras[0]->SetDualStream(1);
    Open();
    // Only stream 1 of this camera fails, the one chosen below.
    probe->SetResult(36, E_FAIL, Key(0), 1);
    Edit(0, 1);
    Choose(1, QStringLiteral("Secondary"));
    // The box must not open inside the edit. The choice is stored and the row rebuilt first; the
    // short wait further down lets the posted box come.
    EXPECT_TRUE(prompts->Messages().empty());
    EXPECT_EQ(cameras[0]->GetCurrentStream(0), 1);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("-"));  // stream 1 unknown
    QTest::qWait(20);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("Couldn't get settings from cameras:\n\tcam1"));
    // The camera is flagged because its current stream changed, whether or not the settings could
    // be fetched.
    EXPECT_EQ(page.GetCameraChangedFlags(), (std::vector<int>{1}));
}

TEST_F(VideoEncodingPageTest, AStreamOfAlgorithmOneHasAFixedIFrameAndPreference)
{
    AddCameras(1);
    cameras[0]->SetDualStream(1);
    encodingtest::SetKnownStream(*cameras[0], 1, 1);
    Open();
    // The answer is bound to this camera and stream 1. It holds an I-frame of 12, yet the cell
    // must show "-" for this algorithm.
    probe->SetAnswer(36,
                     Variant(QStringLiteral("<r><algorithm>1</algorithm><preference>1</preference>"
                                            "<bitrate>700</bitrate><quality>2</quality><iframe>12</iframe></r>")),
                     Key(0), 1);
    Edit(0, 1);
    Choose(1, QStringLiteral("Secondary"));
    EXPECT_TRUE(Grid().Grid().IsEditing());
    EXPECT_EQ(cameras[0]->GetBitrate(0, 1), 700);
    EXPECT_EQ(cameras[0]->GetCapBitrateMax(0, 1), 8192u);  // capabilities are not taken from a stream change
    EXPECT_EQ(Cell(0, 6), QStringLiteral("700"));
    EXPECT_EQ(Cell(0, 7), QStringLiteral("-"));
    // Column 2 is the preference: its cell is disabled in this row, while the I-frame column gets
    // no editor.
    EXPECT_NE(Grid().Grid().GetRow(0).m_disabled[2], 0);
    EXPECT_EQ(Grid().GetColumn(7).GetType(), CGridCtrl::kTypeNone);
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(VideoEncodingPageTest, StreamIsFixedForRtspAndSingleStreamCameras)
{
    AddCameras(2);
    cameras[0]->SetDualStream(0);
    // Two further streams would normally give a choice; here the address kind alone fixes the
    // stream. The first camera has just one stream.
    cameras[1]->SetDualStream(2);
    cameras[1]->SetAddressKind(1);
    Open();
    for (int row : {0, 1}) {
        // Column types follow the row being edited, so each row is entered before column 1 is
        // checked.
        Edit(row, 2);
        EXPECT_EQ(Grid().GetColumn(1).GetType(), CGridCtrl::kTypeNone) << row;
    }
}

TEST_F(VideoEncodingPageTest, TypedLimitsAreHeld)
{
    AddCameras(1, 1);
    Open();
    // The cases run in order on one camera, each starting from the value left by the one before.
    // 100000 is cut to 8192 and 10 raised to 64; text that is no number gives the lower limit, -5
    // the upper. With a maximum of 0 the limit is unknown, so 500 is dropped and the 2000 of the
    // case before stays.
    const struct {
        const char* typed;
        DWORD max;
        const char* shown;
    } cases[] = {{"100000", 8192, "8192"}, {"10", 8192, "64"}, {"abc", 8192, "64"}, {"-5", 8192, "8192"},
                 {"2000", 8192, "2000"},   {"500", 0, "2000"}};
    for (const auto& c : cases) {
        cameras[0]->SetCapBitrateMax(0, 0, c.max);
        Edit(0, 6);
        Type(6, QString::fromLatin1(c.typed));
        EXPECT_EQ(Cell(0, 6), QString::fromLatin1(c.shown)) << c.typed;
        EXPECT_EQ(cameras[0]->GetBitrate(0, 0), QString::fromLatin1(c.shown).toInt()) << c.typed;
        // Closing the editor must not write the typed text back over the limited value.
        ASSERT_TRUE(Grid().Grid().EndEdit(false));
        EXPECT_EQ(Cell(0, 6), QString::fromLatin1(c.shown)) << c.typed;
    }
    // An unknown highest I-frame keeps the stored one.
    cameras[0]->SetCapIFrameMax(0, 0, 0);
    Edit(0, 7);
    Type(7, QStringLiteral("50"));
    EXPECT_EQ(cameras[0]->GetIFrame(0, 0), 30);
    EXPECT_EQ(Cell(0, 7), QStringLiteral("30"));
}

TEST_F(VideoEncodingPageTest, ChoosingCbrMakesTheBitrateEditable)
{
    AddCameras(1);
    Open();
    Edit(0, 2);
    // In a VBR row the bitrate can't be edited.
    EXPECT_EQ(Grid().GetColumn(6).GetType(), CGridCtrl::kTypeNone);
    Choose(2, QStringLiteral("CBR"));
    EXPECT_EQ(cameras[0]->GetPreference(0, 0), 1);
    EXPECT_TRUE(Grid().Grid().IsEditing());
    EXPECT_EQ(Grid().GetColumn(6).GetType(), CGridCtrl::kTypeNumber);
    EXPECT_EQ(Grid().GetColumn(5).GetType(), CGridCtrl::kTypeNone);
    EXPECT_EQ(Cell(0, 5), QStringLiteral("N/A"));
    EXPECT_EQ(Cell(0, 6), QStringLiteral("4096"));
    // "N/A" was only shown, never stored: the record kept quality 5, so it returns with VBR.
    Choose(2, QStringLiteral("VBR"));
    EXPECT_EQ(Cell(0, 5), QStringLiteral("5"));
    EXPECT_EQ(Cell(0, 6), QStringLiteral("N/A"));
}

TEST_F(VideoEncodingPageTest, ChangedCamerasSurviveATabSwitchUntilApplied)
{
    AddCameras(3, 1);
    Open();
    Edit(1, 6);
    Type(6, QStringLiteral("3000"));
    ASSERT_TRUE(Grid().Grid().EndEdit(false));
    // Hiding and showing the page stands for a switch of tabs; the edit lives in the record and
    // must still be there.
    page.ShowWindow(false);
    page.ShowWindow(true);
    EXPECT_EQ(Cell(1, 6), QStringLiteral("3000"));
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands[0], (std::pair<WPARAM, LPARAM>{32903, 1}));
    EXPECT_EQ(view.flagsSeen, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(view.onlyModifiedSeen, 1);
    // Cleared only after the view accepted; during the command just the second camera was flagged.
    EXPECT_EQ(page.GetCameraChangedFlags(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(page.IsModified());
}

TEST_F(VideoEncodingPageTest, AViewThatRefusesKeepsThePageModified)
{
    AddCameras(2, 1);
    Open();
    Edit(0, 6);
    Type(6, QStringLiteral("3000"));
    view.answer = 1;
    // The editor was not closed first, so Apply has to count a value typed in a cell still being
    // edited.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.GetCameraChangedFlags(), (std::vector<int>{1, 0}));
    view.answer = 0;
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_FALSE(page.IsModified());
}

TEST_F(VideoEncodingPageTest, ApplyWithoutChangesSendsNothing)
{
    AddCameras(1);
    Open();
    // Drops what opening reported, leaving only what Apply tells the site.
    site.log.clear();
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(site.log, (std::vector<std::string>{"unchanged"}));
}

TEST_F(VideoEncodingPageTest, TheMenuIsOfferedOnlyOverValues)
{
    AddCameras(2);
    cameras.push_back(std::make_unique<CCameraInfo>(u"g", u"blank", u"10.9.9.9", u"2220", u"1", 0, u"TCP", u"", u""));
    Open();
    Edit(0, 2);
    for (int column : {0, 1, 6})  // name, stream, "N/A"
        EXPECT_EQ(page.ShowContextMenu(GlobalCell(0, column)), nullptr) << column;
    // A point near the host's corner, away from the rows.
    EXPECT_EQ(page.ShowContextMenu(host->mapToGlobal(QPoint(990, 690))), nullptr);
    Edit(2, 0);
    EXPECT_EQ(page.ShowContextMenu(GlobalCell(2, 3)), nullptr);  // "-"

    // Scrolled to the right, the column under the point is still found.
    Grid().resize(300, Grid().height());
    // Lets the narrowed grid work out its scroll range before the bar is moved to its end.
    QTest::qWait(10);
    Edit(0, 0);
    Grid().Grid().horizontalScrollBar()->setValue(Grid().Grid().horizontalScrollBar()->maximum());
    QMenu* menu = page.ShowContextMenu(GlobalCell(0, 5));
    ASSERT_NE(menu, nullptr);
    QAction* action = menu->findChild<QAction*>("32777");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Propogate to all"));
    // Record and cell are set together, so the row shows what the record holds when the value is
    // copied.
    cameras[0]->SetQuality(0, 0, 1);
    page.Grid()->SetValue(0, 5, Variant(QStringLiteral("1")));
    action->trigger();
    EXPECT_EQ(cameras[1]->GetQuality(0, 0), 1);
    // The camera without known values keeps -1, though its flag below is set like the others.
    EXPECT_EQ(cameras[2]->GetQuality(0, 0), -1);
    EXPECT_EQ(page.GetCameraChangedFlags(), (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(page.IsModified());
    menu->close();
}

TEST_F(VideoEncodingPageTest, WithoutTheSetupRightEverythingIsDisabledAndNothingFetched)
{
    AddCameras(1);
    Open(1, 0);
    // Gives a wrongly started fetch time to show; checked at once, the empty call list would prove
    // nothing.
    QTest::qWait(20);
    EXPECT_TRUE(standin::CallsOf(probe.Get(), 36).empty());
    EXPECT_FALSE(page.Window()->findChild<QPushButton*>("1543")->isEnabled());
    EXPECT_FALSE(Grid().isEnabled());
}

TEST(NoticeLabels, LinesAndLabels)
{
    // Empty lines vanish wherever they stand, and both "\r\n" and "\n" end a line; an empty text
    // gives no lines at all.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"one", {"one"}},
        {"one\r\ntwo\r\n\r\nthree", {"one", "two", "three"}},
        {"one\n\n\r\ntwo\r\n", {"one", "two"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoticeLines(QString::fromLatin1(c.text)), c.lines) << c.text;
    // A single line is cut to 999 characters.
    EXPECT_EQ(NoticeLines(QString(1200, u'x')).value(0).size(), 999);

    QWidget parent;
    auto* label = new QLabel(QStringLiteral("first\r\nsecond\r\n\r\nthird"), &parent);
    label->setGeometry(10, 20, 200, 15);
    // The given label keeps the first line and a new one is made for each further line, so three
    // lines give three labels, the original first among the children.
    SplitStaticText(label, &parent);
    const auto labels = parent.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(label->text(), QStringLiteral("first"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("second"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("third"));
    EXPECT_GT(labels[2]->y(), labels[1]->y());
    EXPECT_EQ(labels[1]->x(), 10);
}

// A line longer than its label wraps; its label is as tall as the text needs,
// the next line lies below it and the notice's group grows to hold them.
TEST(NoticeLabels, ALongLineWrapsAndTheGroupHoldsEveryLine)
{
    QWidget parent;
    auto* group = new QWidget(&parent);
    // Group and labels share one parent, so their geometries compare directly. The group ends 60
    // down, too short for a wrapped first line and a second below it.
    group->setGeometry(5, 10, 130, 50);
    auto* label = new QLabel(QStringLiteral("a first line of many words that cannot fit one short label\r\nsecond"),
                             &parent);
    label->setGeometry(10, 20, 120, 15);
    SplitStaticText(label, &parent, group);
    const auto labels = parent.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), 15) << "more than one line";
    EXPECT_EQ(labels[1]->width(), 120);
    EXPECT_GT(labels[1]->y(), label->geometry().bottom());
    EXPECT_GE(labels[1]->height(), labels[1]->heightForWidth(labels[1]->width()));
    EXPECT_TRUE(group->geometry().contains(labels[1]->geometry()));
}

}  // namespace
