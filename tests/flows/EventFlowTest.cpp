// Events: a handler made in the Event handler sheet runs on the recorder's
// matching event and is still there, and runs, after a restart; the Events
// window lists an event the recorder pushes, finds the recorder's stored
// events and previews them for printing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/EventTables.h"
#include "events/EventSearchDlg.h"
#include "events/EventhandlerDlg.h"
#include "events/EventhandlerEditDlg.h"
#include "events/EventsDlg.h"
#include "events/PreviewLogDlg.h"
#include "events/PrintLogDlg.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace {

using testsupport::WaitUntil;


// The sources tree of the handlers page, and its row of a camera.
QTreeWidget* HandlerSources(QWidget& sheet) { return Child<QTreeWidget>(&sheet, CEventhandlerDlg::IDC_SOURCES); }
QListWidget* HandlerList(QWidget& sheet) { return Child<QListWidget>(&sheet, CEventhandlerDlg::IDC_HANDLERS); }

// Compares the camera's name with column 1 of the top-level rows and takes the first match, making
// it both the current and a selected item. Returns false when the tree is missing or no row
// matches, which callers turn into a failed ASSERT.
bool SelectSource(QWidget& sheet, const QString& camera)
{
    QTreeWidget* sources = HandlerSources(sheet);
    if (!sources)
        return false;
    for (int i = 0; i < sources->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = sources->topLevelItem(i);
        if (item->text(1) == camera) {
            sources->setCurrentItem(item);
            item->setSelected(true);
            return true;
        }
    }
    return false;
}

// Takes the result of a child lookup as it comes: a null list gives an empty result, so a missing
// control shows up as a failed comparison and not as a crash.
QStringList ItemTexts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; list && i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Needs exactly one row whose whole text matches, so "Motion" does not tick a row that merely
// contains the word. A failed ASSERT here returns from this helper only; the caller goes on to its
// next step.
void CheckRow(QListWidget* list, const QString& text)
{
    ASSERT_NE(list, nullptr);
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    items.front()->setCheckState(Qt::Checked);
}

// Joins columns 0 and 1 of each top-level row with a bar: "Front door" and "Motion On" become
// "Front door|Motion On". A null list gives no rows.
QStringList Rows(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0) + QLatin1Char('|') + list->topLevelItem(i)->text(1);
    return out;
}

// The events window the program made, once it shows: the operator waits
// until Event Log is offered (once the recorder's log filter is read), then
// presses Ctrl+E.
CEventsDlg* OpenEventsWindow(const Program& program)
{
    QAction* eventLog = program.Frame().Action(cmd::kEventLog);
    // A missing or disabled action is recorded as a failure, but the key is pressed all the same,
    // and the caller learns from the returned pointer whether a window came up.
    EXPECT_TRUE(eventLog && WaitUntil([&] { return eventLog->isEnabled(); }, kQuickWait)) << "Event Log is offered";
    program.Press(QKeySequence(Qt::CTRL | Qt::Key_E));
    // The cast gives null when there is no window or it is of another type; that and a window that
    // does not show in time both end in nullptr, which callers must check.
    auto* window = dynamic_cast<CEventsDlg*>(program.View().EventsWindow());
    if (!window || !WaitUntil([&] { return window->Exists() && window->isVisible(); }, kQuickWait))
        return nullptr;
    return window;
}

class EventFlows : public FlowTest {
protected:
    // Ctrl+H; `operate` acts on the sheet; then its OK or Cancel.
    void RunHandlerSheet(const Program& program, const std::function<void(PropertySheet&)>& operate, int button)
    {
        EXPECT_TRUE(OperateDialog<PropertySheet>(
            QStringLiteral("event handler sheet"), [&] { program.Press(QKeySequence(Qt::CTRL | Qt::Key_H)); },
            operate, button))
            << "Ctrl+H opened the Event handler sheet";
    }
};

TEST_F(EventFlows, AHandlerRunsOnItsEventAndAfterARestart)
{
    // Written once for both runs: the second run starts on what the first one left, which is how
    // the handler's survival is tested.
    WriteConnectedInstallation();
    const int first = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));

        // Ctrl+H: a handler for the Front door camera's motion that pops its video up.
        RunHandlerSheet(
            program,
            [&](PropertySheet& sheet) {
                ASSERT_TRUE(SelectSource(sheet, QStringLiteral("Front door"))) << "the camera is a source";
                // The script for the edit dialog is registered before Add is clicked, since it has
                // to be in place when the dialog opens.
                Operator().Expect<CEventhandlerEditDlg>(QStringLiteral("handler edit"), [&](CEventhandlerEditDlg& edit) {
                    Show(&edit);
                    Type(Child<QLineEdit>(&edit, CEventhandlerEditDlg::IDC_NAME), kDoorMotionHandler);
                    CheckRow(Child<QListWidget>(&edit, CEventhandlerEditDlg::IDC_EVENTS), QStringLiteral("Motion"));
                    CheckRow(Child<QListWidget>(&edit, CEventhandlerEditDlg::IDC_ACTIONS),
                             QStringLiteral("Popup video window"));
                    Click(Child<QAbstractButton>(&edit, platform::IDOK));
                    return edit.result();
                });
                Click(Child<QAbstractButton>(&sheet, CEventhandlerDlg::IDC_ADD));
                // Takes the script back in case the dialog never opened, so that it is not left
                // waiting during later steps.
                Operator().Withdraw(QStringLiteral("handler edit"));
                EXPECT_TRUE(ItemTexts(HandlerList(sheet)).contains(kDoorMotionHandler)) << "the page lists it";
            },
            platform::IDOK);

        // The events window is open when the recorder reports the motion.
        CEventsDlg* events = OpenEventsWindow(program);
        const auto live = program.Live();
        // Forgets earlier calls, so that only a popup after the pushed event can satisfy the wait.
        live->ClearCalls();
        ASSERT_TRUE(PushFrontDoorEvent(QStringLiteral("1000"), 1));
        EXPECT_TRUE(WaitUntil([&] { return FrontDoorPoppedUp(live.Get()); }, kStateWait))
            << "the handler popped the video up";
        // Asserted only now, so that a missing events window does not keep the popup from being
        // checked first.
        ASSERT_NE(events, nullptr) << "Ctrl+E opened the events window";
        EXPECT_TRUE(WaitUntil([&] { return Rows(events->LogPage()->List()).contains(QStringLiteral("Front door|Motion On")); },
                              kQuickWait))
            << Rows(events->LogPage()->List()).join(QStringLiteral(", ")).toStdString();
    });
    EXPECT_EQ(first, 1);

    // Started again: the handler is there and runs.
    const int second = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        // The sheet is only looked at and left with Cancel, so the handler that runs below is the
        // one kept from the first run.
        RunHandlerSheet(
            program,
            [&](PropertySheet& sheet) {
                ASSERT_TRUE(SelectSource(sheet, QStringLiteral("Front door")));
                // The whole list is compared: a lost handler, a duplicate or an extra one would
                // each fail.
                EXPECT_EQ(ItemTexts(HandlerList(sheet)), QStringList{kDoorMotionHandler}) << "the handler was kept";
            },
            platform::IDCANCEL);
        const auto live = program.Live();
        live->ClearCalls();
        ASSERT_TRUE(PushFrontDoorEvent(QStringLiteral("1000"), 1));
        EXPECT_TRUE(WaitUntil([&] { return FrontDoorPoppedUp(live.Get()); }, kStateWait)) << "the kept handler ran";
    });
    EXPECT_EQ(second, 1);
}

TEST_F(EventFlows, TheEventsWindowListsSearchesAndPreviews)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        CEventsDlg* events = OpenEventsWindow(program);
        ASSERT_NE(events, nullptr) << "Ctrl+E opened the events window";

        // A pushed event is listed.
        ASSERT_TRUE(PushFrontDoorEvent(QStringLiteral("1000"), 1));
        EXPECT_TRUE(WaitUntil([&] { return Rows(events->LogPage()->List()).contains(QStringLiteral("Front door|Motion On")); },
                              kStateWait))
            << Rows(events->LogPage()->List()).join(QStringLiteral(", ")).toStdString();

        // The Search tab: every event of the recorder from first to last.
        events->Tabs()->setCurrentIndex(1);
        CEventSearchDlg* search = events->SearchPage();
        Click(Child<QCheckBox>(search, 1176));
        Click(Child<QAbstractButton>(search, 1182));
        // Rows may arrive one after another, so the count is polled until it is exactly 6.
        EXPECT_TRUE(WaitUntil([&] { return search->List()->topLevelItemCount() == 6; }, kStateWait))
            << Rows(search->List()).join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(Rows(search->List()).first(), QStringLiteral("Front door|Motion On"));
        // The last search command is the one examined; its camera field must be "*" and not a
        // single camera.
        const auto searches = Recorder().Commands(2651);
        ASSERT_FALSE(searches.empty());
        EXPECT_TRUE(searches.back().text.contains(QStringLiteral("<search_param><camera>*</camera>")))
            << searches.back().text.toStdString();

        // Print, Preview: the found events on a page.
        int previewPages = -1;
        std::size_t previewRows = 0;
        bool inked = false;
        // The scripts are nested like the dialogs: print is registered before the events window's
        // button is clicked, and preview, inside it, before the Preview button is.
        Operator().Expect<CPrintLogDlg>(QStringLiteral("print"), [&](CPrintLogDlg& print) {
            Show(&print);
            Operator().Expect<CPreviewLogDlg>(QStringLiteral("preview"), [&](CPreviewLogDlg& preview) {
                Show(&preview);
                previewPages = preview.PageCount();
                // Counted from the search list itself, so this checks the rows offered for
                // printing and not what the preview drew.
                previewRows = ReadPrintRows(search->List()).size();
                QImage page(800, 1100, QImage::Format_RGB32);
                // A new QImage holds uninitialised pixels; without the white fill the search for
                // ink could succeed on leftovers.
                page.fill(Qt::white);
                preview.RenderPage(page, 0);
                // Samples every second pixel both ways, at most 400 by 550 points, and both loops
                // stop at the first one that is not white.
                for (int y = 0; y < page.height() && !inked; y += 2)
                    for (int x = 0; x < page.width() && !inked; x += 2)
                        inked = page.pixel(x, y) != qRgb(255, 255, 255);
                Click(Child<QAbstractButton>(&preview, platform::IDCANCEL));
                return preview.result();
            });
            Click(Child<QAbstractButton>(&print, CPrintLogDlg::IDC_PREVIEW));
            Operator().Withdraw(QStringLiteral("preview"));
            Click(Child<QAbstractButton>(&print, platform::IDCANCEL));
            return print.result();
        });
        Click(Child<QAbstractButton>(events, 1187));
        // Must come before the Withdraw below, which would remove the very entry that shows the
        // print dialog never opened.
        EXPECT_TRUE(Operator().Waiting().isEmpty()) << Operator().Waiting().join(QStringLiteral(", ")).toStdString();
        Operator().Withdraw(QStringLiteral("print"));
        EXPECT_EQ(previewPages, 1);
        EXPECT_EQ(previewRows, 6u);
        EXPECT_TRUE(inked) << "the preview drew the page";
        events->OnClose();
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
