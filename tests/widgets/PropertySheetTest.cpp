// The page protocol and the plain tabbed sheet: page windows made on first
// show and destroyed at close, change marks and the Apply button, the apply
// order, a refusing page, results, re-entrancy and busy pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Prompt.h"
#include "widgets/PropertySheet.h"

namespace {

using Log = std::vector<std::string>;

// A page that records what happens to it; its window holds one button that
// marks a change.
class FakePage : public PropertyPage {
public:
    // The page keeps a reference to the log, so the log must outlive it; the fixture declares its
    // log before the pages for that reason.
    FakePage(int id, Log& log, std::string name) : PropertyPage(id), log_(log), name_(std::move(name))
    {
        SetTitle(QString::fromStdString(name_));
    }
    // Called here and not left to the base class, because in a base destructor the
    // OnDestroyWindow() override below would no longer be reached and the log would miss the
    // entry.
    ~FakePage() override { DestroyWindow(); }

    bool markWhileCreating = false;
    bool refuseApply = false;
    std::function<void()> duringApply;
    int applied = 0;
    int kept = 0;  // data of the page object, kept between runs

    void Change() { SetModified(true); }
    void Unchange() { SetModified(false); }
    void Busy(bool busy) { SetBusy(busy); }
    bool SiteKnown() const { return Site() != nullptr; }

protected:
    void OnInitDialog(QWidget& window) override
    {
        log_.push_back(name_ + ".init");
        window.resize(120, 80);
        auto* button = new QPushButton(QStringLiteral("change"), &window);
        button->setObjectName(QStringLiteral("change"));
        QObject::connect(button, &QPushButton::clicked, [this] { Change(); });
        // Marks a change while the window is still being made, so a test can tell the page's own
        // flag from the mark the sheet keeps.
        if (markWhileCreating)
            Change();
    }
    void OnDestroyWindow() override { log_.push_back(name_ + ".destroy"); }
    void OnShowWindow(bool shown) override { log_.push_back(name_ + (shown ? ".shown" : ".hidden")); }
    // The call is logged and counted before the page decides, so `applied` counts refused attempts
    // too. A refusal returns before Unchange(), which leaves the page marked; a success clears the
    // mark itself.
    bool OnApply() override
    {
        log_.push_back(name_ + ".apply");
        ++applied;
        if (duringApply)
            duringApply();
        if (refuseApply)
            return false;
        Unchange();
        return true;
    }

private:
    Log& log_;
    std::string name_;
};

// The sheet's buttons carry their command id in decimal as object name. An unknown id gives null,
// which the callers here do not test for.
QPushButton* Button(QWidget& sheet, int id) { return sheet.findChild<QPushButton*>(QString::number(id)); }
QTabBar* Tabs(QWidget& sheet) { return sheet.findChild<QTabBar*>(QString::number(PropertySheet::IDC_TABS)); }

class Sheet : public ::testing::Test {
protected:
    // SetPromptService() takes ownership and hands back the service it replaces, so a raw pointer
    // is kept for queueing scripts. It is good until TearDown() puts the previous service back.
    void SetUp() override
    {
        auto prompts = std::make_unique<platform::ScriptedPromptService>();
        prompts_ = prompts.get();
        previous_ = platform::SetPromptService(std::move(prompts));
        a = std::make_unique<FakePage>(301, log, "a");
        b = std::make_unique<FakePage>(302, log, "b");
        c = std::make_unique<FakePage>(303, log, "c");
        sheet = std::make_unique<PropertySheet>(QStringLiteral("Sheet"));
        sheet->AddPage(*a);
        sheet->AddPage(*b);
        sheet->AddPage(*c);
    }
    // The sheet goes first: it was given references to the pages, which are members and die later,
    // and it ran under the scripted service that the next line replaces.
    void TearDown() override
    {
        sheet.reset();
        platform::SetPromptService(std::move(previous_));
    }
    // Runs the sheet with a script that drives it while it is up.
    int Run(std::function<void(PropertySheet&)> script)
    {
        // Queued before DoModal(), which blocks until the script returns. The script works on the
        // shown sheet directly, so the effect of a click can be checked on the next line, and the
        // dialog's own result code is handed back.
        prompts_->QueueDialog([&, script](QDialog& d) {
            EXPECT_EQ(&d, sheet.get());
            d.show();
            script(*sheet);
            return d.result();
        });
        return sheet->DoModal();
    }
    // Qt ignores click() on a disabled button, so clicking one that is locked does nothing and
    // does not fail the test by itself.
    void Click(int id) { Button(*sheet, id)->click(); }
    bool ApplyEnabled() { return Button(*sheet, PropertySheet::ID_APPLY_NOW)->isEnabled(); }

    // Declared before the pages and so destroyed after them, since their destructors may still
    // write to it.
    Log log;
    std::unique_ptr<FakePage> a, b, c;
    std::unique_ptr<PropertySheet> sheet;
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

}  // namespace

TEST_F(Sheet, PageWindowsAreMadeOnFirstShowAndGoWhenTheSheetCloses)
{
    a->kept = 7;
    const int result = Run([&](PropertySheet& s) {
        EXPECT_TRUE(a->HasWindow());
        EXPECT_FALSE(b->HasWindow());
        EXPECT_EQ(a->Window()->objectName(), QStringLiteral("301"));
        EXPECT_EQ(a->Window()->parentWidget()->window(), &s);
        Tabs(s)->setCurrentIndex(1);
        EXPECT_TRUE(b->HasWindow());
        EXPECT_FALSE(a->IsWindowShown());
        EXPECT_TRUE(b->IsWindowShown());
        Tabs(s)->setCurrentIndex(0);  // shown again: the same window
        Click(platform::IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    // The new page is made before the old one is hidden, and shown last. Going back to the first
    // page adds a hide and a show but no second init. Closing destroys the made windows in tab
    // order without a hide, and the third page, never visited, leaves no entry.
    EXPECT_EQ(log, (Log{"a.init", "a.shown", "b.init", "a.hidden", "b.shown", "b.hidden", "a.shown", "a.destroy",
                        "b.destroy"}));
    EXPECT_FALSE(a->HasWindow());
    EXPECT_FALSE(b->HasWindow());
    EXPECT_FALSE(c->HasWindow());
    EXPECT_EQ(a->kept, 7);

    // The next run makes the windows again, on the start page chosen.
    log.clear();
    // The page objects outlive the run, so the same sheet can run again. Starting on the third
    // page makes that window alone: the first page is not made just for being first.
    sheet->SetStartPage(2);
    Run([&](PropertySheet& s) {
        EXPECT_EQ(s.GetActiveIndex(), 2);
        Click(platform::IDCANCEL);
    });
    EXPECT_EQ(log, (Log{"c.init", "c.shown", "c.destroy"}));
}

TEST_F(Sheet, ChangesMarkedWhileAPageIsMadeStayWithThePage)
{
    b->markWhileCreating = true;
    Run([&](PropertySheet& s) {
        EXPECT_FALSE(ApplyEnabled());
        s.SetActivePage(1);
        EXPECT_TRUE(b->IsModified());        // its own flag
        EXPECT_FALSE(s.IsPageChanged(*b));   // not the sheet's mark
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_TRUE(b->SiteKnown());
        Click(platform::IDCANCEL);
    });
    // The page lets go of its site when the sheet closes, so a page object kept for another run
    // does not point at the old one.
    EXPECT_FALSE(b->SiteKnown());
}

TEST_F(Sheet, ApplyIsEnabledWhileAnyPageHoldsChanges)
{
    Run([&](PropertySheet& s) {
        s.SetActivePage(1);
        // The first page is hidden by now but still has its window, so its mark counts. With two
        // marks set, clearing one leaves Apply on; clearing the second turns it off.
        a->Change();
        b->Change();
        EXPECT_TRUE(ApplyEnabled());
        a->Unchange();
        EXPECT_TRUE(ApplyEnabled());
        b->Unchange();
        EXPECT_FALSE(ApplyEnabled());
        // A page without a window marks nothing.
        c->Change();
        EXPECT_FALSE(ApplyEnabled());
        Click(platform::IDCANCEL);
    });
}

TEST_F(Sheet, OkAndApplyApplyEveryMadePageInTabOrder)
{
    const int result = Run([&](PropertySheet& s) {
        // Jumping from the first tab to the third leaves the second page without a window, which
        // is why it is missing from both logs below and its count stays 0.
        s.SetActivePage(2);
        // One page is changed, yet the first is applied as well: having a window decides, not
        // having a mark.
        c->Change();
        log.clear();
        Click(PropertySheet::ID_APPLY_NOW);
        EXPECT_EQ(log, (Log{"a.apply", "c.apply"}));
        EXPECT_FALSE(ApplyEnabled());  // Apply turns itself off
        EXPECT_TRUE(s.isVisible());
        // No mark is left at this point, so the second log shows that OK applies the made pages
        // again regardless.
        log.clear();
        Click(platform::IDOK);
        EXPECT_EQ(log, (Log{"a.apply", "c.apply"}));
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(b->applied, 0);
    EXPECT_TRUE(sheet->AnyApplied());
}

TEST_F(Sheet, ResultTellsWhetherAnythingWasApplied)
{
    // The scripts run one after another on the same sheet and pages, so each also checks that
    // nothing is left over from the run before.
    const std::vector<std::pair<const char*, std::function<void()>>> scripts = {
        {"cancel", [&] { Click(platform::IDCANCEL); }},
        {"escape", [&] { QTest::keyClick(sheet.get(), Qt::Key_Escape); }},
        {"ok", [&] { Click(platform::IDOK); }},
        {"apply then cancel",
         [&] {
             // Without a mark the Apply button is disabled and the click on it would be ignored.
             a->Change();
             Click(PropertySheet::ID_APPLY_NOW);
             Click(platform::IDCANCEL);
         }},
        {"refused apply then cancel",
         [&] {
             a->refuseApply = true;
             a->Change();
             Click(PropertySheet::ID_APPLY_NOW);
             Click(platform::IDCANCEL);
         }},
    };
    // Matched to the scripts by position. Cancel after a successful Apply still gives 1, since
    // what was applied is not undone; after a refused one it gives 0, although the run before it
    // ended with 1, so the result belongs to a single run.
    const std::vector<int> expected = {0, 0, 1, 1, 0};
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        a->refuseApply = false;
        EXPECT_EQ(Run([&](PropertySheet&) { scripts[i].second(); }), expected[i]) << scripts[i].first;
        EXPECT_FALSE(a->HasWindow()) << scripts[i].first;
    }
}

TEST_F(Sheet, ARefusingPageStopsTheApplyAndKeepsTheSheetOpenOnIt)
{
    const int result = Run([&](PropertySheet& s) {
        // Visiting both tabs gives all three pages a window, so the third page would be applied if
        // the second did not stop the pass.
        s.SetActivePage(1);
        s.SetActivePage(2);
        b->refuseApply = true;
        b->Change();
        log.clear();
        Click(platform::IDOK);
        // There is no entry for applying the third page. The sheet then turns from it to the
        // refusing page, which already has its window and is shown without another init.
        EXPECT_EQ(log, (Log{"a.apply", "b.apply", "c.hidden", "b.shown"}));
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.GetActiveIndex(), 1);
        EXPECT_EQ(Tabs(s)->currentIndex(), 1);
        EXPECT_TRUE(s.IsPageChanged(*b));
        EXPECT_TRUE(ApplyEnabled());
        Click(platform::IDCANCEL);
    });
    // The first page did apply.
    EXPECT_EQ(result, 1);
    // The result is 1 in spite of the refusal and the cancel, because the first page went through
    // before the second refused.
    EXPECT_EQ(c->applied, 0);
}

TEST_F(Sheet, NothingToRunGivesMinusOne)
{
    PropertySheet empty;
    // A sheet without pages gives -1, which sets it apart from 0 for cancelled and 1 for applied.
    EXPECT_EQ(empty.DoModal(), -1);
    int inner = 0;
    Run([&](PropertySheet& s) {
        // The sheet is already up, so the nested call must come back at once; the outer run goes
        // on and is closed as usual.
        inner = s.DoModal();
        Click(platform::IDCANCEL);
    });
    EXPECT_EQ(inner, -1);
}

TEST_F(Sheet, NothingCanCloseOrApplyAgainWhileThePagesApply)
{
    // A page that waits in a local event loop while it applies, as pages do
    // when the view handles their command; meanwhile the operator presses
    // everything.
    bool tried = false;
    // The flag keeps the checks to one pass. If a second apply did get through, it would return
    // early here and show up in the page's count instead.
    a->duringApply = [&] {
        if (tried)
            return;
        tried = true;
        EXPECT_TRUE(sheet->IsApplying());
        EXPECT_FALSE(Button(*sheet, platform::IDOK)->isEnabled());
        EXPECT_FALSE(Button(*sheet, platform::IDCANCEL)->isEnabled());
        // These calls go to the dialog itself and so pass by the disabled buttons; the sheet has
        // to refuse them on its own account.
        sheet->accept();
        sheet->reject();
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
        EXPECT_FALSE(sheet->close());
        EXPECT_FALSE(sheet->SetActivePage(1));
        // A tab bar changes its own index first, so the sheet must set it back; the index is
        // checked once the apply is over.
        Tabs(*sheet)->setCurrentIndex(1);
        // Runs the event loop for about 10 ms, so that anything the presses above have queued is
        // delivered while the page is still applying.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const int result = Run([&](PropertySheet& s) {
        a->Change();
        Click(PropertySheet::ID_APPLY_NOW);
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(s.GetActiveIndex(), 0);
        EXPECT_EQ(Tabs(s)->currentIndex(), 0);
        EXPECT_FALSE(b->HasWindow());
        Click(platform::IDCANCEL);
    });
    EXPECT_TRUE(tried);
    // Accepting the dialog would have applied the pages again, so a count of one shows that no
    // second pass ran inside the first.
    EXPECT_EQ(a->applied, 1);
    EXPECT_EQ(result, 1);
}

TEST_F(Sheet, ABusyPageLocksClosingUntilItIsDone)
{
    const int result = Run([&](PropertySheet& s) {
        a->Change();
        // Busy wins over the mark: the page holds a change, yet Apply goes off together with OK.
        a->Busy(true);
        EXPECT_FALSE(ApplyEnabled());
        EXPECT_FALSE(Button(s, platform::IDOK)->isEnabled());
        s.reject();
        s.accept();
        EXPECT_TRUE(s.isVisible());
        // Accepting would apply the pages before closing, so the count shows that the lock stopped
        // it ahead of that.
        EXPECT_EQ(a->applied, 0);
        a->Busy(false);
        EXPECT_TRUE(ApplyEnabled());  // recomputed from the marks
        Click(platform::IDCANCEL);
    });
    EXPECT_EQ(result, 0);
}

TEST_F(Sheet, APageDestroyedBusyUnlocksItsSheet)
{
    Run([&](PropertySheet& s) {
        a->Busy(true);
        // The page never reports that it is done. Losing its window has to release the lock, or
        // the sheet could no longer be closed.
        a->DestroyWindow();
        EXPECT_TRUE(Button(s, platform::IDOK)->isEnabled());
        Click(platform::IDCANCEL);
    });
}
