// The search and playback page offscreen: its four values taken from the
// view's client settings, the slider's label, the page's own mark on opening
// that the dialog is not told of, apply storing the controls before the
// view's command whether or not the page was changed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include "PageTestSupport.h"
#include "common/Language.h"
#include "setup/SearchPlaybackDlg.h"
#include "view/NvrAppView.h"

namespace {

// One page, one view and a recording command target are shared by the tests. SetView fills the
// view's settings, Open hands the view to the page and builds its window, and the page takes its
// four values over in SetContext, so SetView has to come first. Later checks read the controls,
// the page's getters or the two logs.
class SearchPlaybackPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(700, 500);
        host->show();
        page.SetViewTarget(&log);
        // Runs while the page sends its command and takes the four getters in the order of
        // SetView's parameters. Inside the lambda the name means the fixture's array, not the
        // log's hook.
        log.atCommand = [this] {
            atCommand = {page.GetShowPlaybackTime(), page.GetDecodeOnlyKeyframes(), page.GetBufferingTime(),
                         page.GetShowUnregistered()};
        };
    }
    void TearDown() override
    {
        // The page's window was created under the host, and Qt deletes children with their parent,
        // so the page gives it up first.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
    }
    void Open(int enable = 1)
    {
        page.SetContext(nullptr, &view, enable);
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    void SetView(int showTime, int keyframes, int buffering, int unregistered)
    {
        // The guard ends with this helper, so the lock is free again before a test calls into the
        // page.
        std::lock_guard lock(view.State().settingsLock);
        CClientSettings& s = view.State().settings;
        s.m_bShowPlaybackTime = showTime;
        s.m_bDecodeOnlyKeyframes = keyframes;
        s.m_nBufferingTime = buffering;
        s.m_bShowUnregistered = unregistered;
    }
    template <class W>
    W* Item(int id) const
    {
        // Controls carry their decimal id as object name; a wrong widget type finds nothing, just
        // like a wrong id.
        W* w = page.Window()->findChild<W*>(QString::number(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    CNvrAppView view;
    CSearchPlaybackDlg page;
    pagetest::CommandLog log;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
    // No test sets -1, so an array still holding it means that no command arrived.
    std::array<int, 4> atCommand{-1, -1, -1, -1};
};

TEST_F(SearchPlaybackPageTest, TheControlsShowTheViewsSettings)
{
    // Covers both ends of the slider, 0 and 60, and 17 in between.
    const struct {
        int showTime, keyframes, buffering, unregistered;
        const char* label;
    } cases[] = {{1, 0, 0, 0, "0"}, {0, 1, 60, 1, "60"}, {1, 1, 17, 0, "17"}};
    for (const auto& c : cases) {
        SetView(c.showTime, c.keyframes, c.buffering, c.unregistered);
        Open();
        EXPECT_EQ(Item<QCheckBox>(CSearchPlaybackDlg::IDC_SHOW_PLAYBACK_TIME)->isChecked(), c.showTime != 0);
        EXPECT_EQ(Item<QCheckBox>(CSearchPlaybackDlg::IDC_KEYFRAMES_ONLY)->isChecked(), c.keyframes != 0);
        EXPECT_EQ(Item<QCheckBox>(CSearchPlaybackDlg::IDC_SHOW_UNREGISTERED)->isChecked(), c.unregistered != 0);
        auto* slider = Item<QSlider>(CSearchPlaybackDlg::IDC_BUFFERING);
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 60);
        EXPECT_EQ(slider->value(), c.buffering);
        // The number only: the unit is a label of its own.
        EXPECT_EQ(Item<QLabel>(CSearchPlaybackDlg::IDC_BUFFERING_LABEL)->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(Item<QLabel>(CSearchPlaybackDlg::IDC_SEC)->text(), QStringLiteral("sec"));
        // Opening marks the page itself, but tells the dialog nothing.
        EXPECT_TRUE(page.IsModified());
        EXPECT_TRUE(site.log.empty());
        // The same page object serves the next case, which needs a new window filled from the new
        // settings.
        page.DestroyWindow();
    }
}

TEST_F(SearchPlaybackPageTest, EditsTellTheDialogAndApplyStoresThemBeforeTheCommand)
{
    // Each start value differs from what the edits below leave: 1 to 0, 0 to 1, 5 to 33 and 0 to
    // 1.
    SetView(1, 0, 5, 0);
    Open();
    Item<QCheckBox>(CSearchPlaybackDlg::IDC_SHOW_UNREGISTERED)->click();
    EXPECT_EQ(site.log, (std::vector<std::string>{"changed"}));
    Item<QCheckBox>(CSearchPlaybackDlg::IDC_SHOW_PLAYBACK_TIME)->click();
    Item<QCheckBox>(CSearchPlaybackDlg::IDC_KEYFRAMES_ONLY)->click();
    Item<QSlider>(CSearchPlaybackDlg::IDC_BUFFERING)->setValue(33);
    EXPECT_EQ(Item<QLabel>(CSearchPlaybackDlg::IDC_BUFFERING_LABEL)->text(), QStringLiteral("33"));

    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(log.commands, (std::vector<int>{32947}));
    // These values were taken during the command. Reading the getters after Apply could not tell
    // whether storing came first.
    EXPECT_EQ(atCommand, (std::array<int, 4>{0, 1, 33, 1}));
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(site.log.back(), "unchanged");
}

TEST_F(SearchPlaybackPageTest, ApplyWithoutChangesStillSendsTheValues)
{
    SetView(0, 1, 9, 1);
    Open();
    // Opening leaves the page marked, so the mark has to be cleared here to get an apply without
    // changes.
    page.ResetModified();
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(log.commands, (std::vector<int>{32947}));
    EXPECT_EQ(atCommand, (std::array<int, 4>{0, 1, 9, 1}));
}

TEST_F(SearchPlaybackPageTest, TheEnableValueDecidesTheControls)
{
    for (int enable : {0, 1}) {
        Open(enable);
        EXPECT_EQ(Item<QCheckBox>(CSearchPlaybackDlg::IDC_SHOW_UNREGISTERED)->isEnabled(), enable != 0);
        EXPECT_EQ(Item<QSlider>(CSearchPlaybackDlg::IDC_BUFFERING)->isEnabled(), enable != 0);
        page.DestroyWindow();
    }
}

TEST_F(SearchPlaybackPageTest, WithoutAViewThePageKeepsItsValues)
{
    SetView(0, 1, 12, 1);
    page.SetContext(nullptr, &view, 1);
    // Changes the view after the page has taken 12 and 0. Had the null context below reset the
    // page, or had the page read the view late, the getters would not return the first values.
    SetView(1, 0, 0, 0);
    page.SetContext(nullptr, nullptr, 1);
    EXPECT_EQ(page.GetBufferingTime(), 12);
    EXPECT_EQ(page.GetShowPlaybackTime(), 0);
}

}  // namespace
