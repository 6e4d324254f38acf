// The event handler sheet offscreen, run as the program runs it over a view
// that is not created: what its pages list, and where their changes land
// (the shared camera handler records, the client's list edited in place,
// the page's own lists handed to the view on OK), with an edit dialog
// double and the copy dialog answered by the prompt script.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QMouseEvent>
#include <QTextEdit>
#include <QTreeWidget>
#include <thread>

#include "events/CopyHandlersDlg.h"
#include "events/EventHandlerSheet.h"
#include "platform/Prompt.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "widgets/PropertySheet.h"

namespace {

using testsupport::WaitUntil;

// Drives the event handler sheet through its widgets and then compares the view's state with what
// was done. The fixture fills a view with two cameras, a client handler and three schedules. Run
// queues an operation with the scripted prompt service, opens the sheet, lets the operation act on
// it and presses a button. The sheet pointer is set only during that operation, so the widget
// accessors work only there. The handler and schedule lists are guarded by cameraLock, which is
// taken after Run returns and not held across it, because the edit double and ViewNames lock it
// themselves.
std::shared_ptr<EventHandlerRecord> Handler(const QString& name, std::uint64_t event = kEventMotion)
{
    auto h = std::make_shared<EventHandlerRecord>(name);
    h->events.emplace_back(event, 1, CameraEventRow(FindCameraEventType(event)).name);
    return h;
}

class EventHandlerSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer is taken before the move, since ownership passes to the platform and the
        // tests still have to queue dialogs.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        view = std::make_unique<CNvrAppView>();
        ViewState& state = view->State();
        // The page allows changes only with this entry; one test erases it to get the look-only
        // page.
        state.rights[2] = 1;
        std::lock_guard lock(state.cameraLock);
        state.cameras.push_back(
            std::make_unique<CCameraInfo>(u"Yard", u"Gate", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
        state.cameras.push_back(
            std::make_unique<CCameraInfo>(u"Yard", u"Door", u"10.0.0.2", u"2220", u"1", 0, u"TCP", u"", u""));
        // The fixture keeps a second reference to the record in the camera's list, so tests can
        // compare identity and count the owners.
        gateHandler = Handler(QStringLiteral("Gate motion"));
        state.cameras[0]->GetEventHandlers() = {gateHandler};
        // Two handlers in this order, alarm before sensor, so that row 1 is "Door sensor" and the
        // order of the type column can be told from the order of the list.
        state.cameras[1]->GetEventHandlers() = {Handler(QStringLiteral("Door alarm"), kEventAlarm2),
                                                Handler(QStringLiteral("Door sensor"), kEventSensor1)};
        systemHandler = std::make_shared<EventHandlerRecord>(QStringLiteral("Started"));
        // This code belongs to a system event and not to a camera type, so the record is filled by
        // hand instead of through Handler, which looks the name up among the camera types.
        systemHandler->events.emplace_back(0x0000000010000000, 1, QStringLiteral("VMS started"));
        state.clientHandlers = {systemHandler};
        // The second argument is the hour pattern given to each day, one bit per hour: 0xFF sets
        // hours 0 to 7. Left out, all hours are set.
        state.handlerSchedules = {HandlerSchedule(QStringLiteral("Full-on")),
                                  HandlerSchedule(QStringLiteral("Full-off"), 0),
                                  HandlerSchedule(QStringLiteral("Nights"), 0xFF)};
    }
    void TearDown() override
    {
        // The view goes first, while the scripted service is still installed. Putting the previous
        // service back discards the scripted one, so prompts must not be used after that.
        view.reset();
        platform::SetPromptService(std::move(previous));
    }

    // Runs the sheet; operate acts on it, then the button (1 OK, 2 Cancel) is pressed.
    void Run(const std::function<void(PropertySheet&)>& operate, int button)
    {
        // Queued before the sheet is opened, because the sheet runs modally and the prompt service
        // calls this from inside that run. The operation is copied into the closure.
        prompts->QueueDialog([&, operate, button](QDialog& d) {
            sheet = &static_cast<PropertySheet&>(d);
            operate(*sheet);
            // A failed ASSERT leaves only the operation, not this closure, so the button is still
            // pressed and the modal run ends. The click sets the result that is returned below.
            Button(*sheet, button)->click();
            // Cleared so that no accessor reaches a sheet that has already been closed.
            sheet = nullptr;
            return d.result();
        });
        // Compared with greater-than afterwards, because an operation may have further dialogs
        // answered inside the sheet, as the copy test does.
        const int before = prompts->DialogsRun();
        RunEventHandlerSheet(nullptr, view.get(), runner);
        EXPECT_GT(prompts->DialogsRun(), before) << "the sheet ran";
    }

    // Widgets carry their control id in decimal as object name. Both pages use 1004, 1005 and
    // 1521, so the search has to start at the page and not at the sheet. An id that is not found
    // gives null.
    static QPushButton* Button(QWidget& w, int id) { return w.findChild<QPushButton*>(QString::number(id)); }
    QWidget* Page(int id) const { return sheet->findChild<QWidget*>(QString::number(id)); }
    QTreeWidget* Sources() const { return Page(226)->findChild<QTreeWidget*>(QStringLiteral("1003")); }
    QListWidget* Handlers() const { return Page(226)->findChild<QListWidget*>(QStringLiteral("1521")); }
    QPushButton* PageButton(int id) const { return Button(*Page(226), id); }
    // Qt keeps the current item and the selection apart, so both are set, as a user's click would
    // do.
    void SelectSource(int row) const
    {
        Sources()->setCurrentItem(Sources()->topLevelItem(row));
        Sources()->topLevelItem(row)->setSelected(true);
    }
    // Reads what the list widget shows. Compared with ViewNames, it tells whether a change is
    // still the page's own or has already reached the view.
    QStringList HandlerNames() const
    {
        QStringList names;
        for (int i = 0; i < Handlers()->count(); ++i)
            names << Handlers()->item(i)->text();
        return names;
    }
    // A negative index means the client's handlers, otherwise it is the camera's position in the
    // view. The names are copied under the lock, which the caller must not hold already.
    QStringList ViewNames(int camera) const
    {
        std::lock_guard lock(view->State().cameraLock);
        QStringList names;
        const EventHandlerList& list = camera < 0 ? view->State().clientHandlers
                                                  : view->State().cameras[static_cast<std::size_t>(camera)]->GetEventHandlers();
        for (const auto& h : list)
            names << h->name;
        return names;
    }

    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    std::unique_ptr<CNvrAppView> view;
    std::shared_ptr<EventHandlerRecord> gateHandler;
    std::shared_ptr<EventHandlerRecord> systemHandler;
    // Null except while an operation runs.
    PropertySheet* sheet = nullptr;

    // The edit dialog double: records its calls; OK renames the handler
    // (under the view's lock, as the dialog does) unless it answers Cancel.
    struct EditCall {
        // The name as it was when the dialog was called, before the double renames the record.
        QString name;
        const CCameraInfo* source;
        bool modify;
        bool lockFree;
    };
    std::vector<EditCall> edits;
    // A test may change this in the middle of an operation; the next call of the double then
    // answers with it.
    int editAnswer = platform::IDOK;
    // Stands in for the edit dialog and works on the record it is handed, so its rename shows
    // wherever that record is shared. A test can set it to null to run the sheet without an
    // editor.
    HandlerEditRunner runner = [this](QWidget*, EventHandlerRecord* handler, const CCameraInfo* source,
                                      CNvrAppView* v, bool modify, const CCameraListHolder<CCameraInfo>* cameras) {
        EXPECT_EQ(v, view.get());
        EXPECT_NE(cameras, nullptr);
        // The page holds no lock while the dialog runs: a worker may read.
        bool lockFree = false;
        // The lock is tried from another thread because a try by the thread that may own it would
        // prove nothing. The join comes before lockFree is read, so the two threads do not race on
        // it.
        std::thread([&] {
            if (v->State().cameraLock.try_lock()) {
                lockFree = true;
                v->State().cameraLock.unlock();
            }
        }).join();
        // Recorded before the answer is looked at, so a cancelled edit is counted as well.
        edits.push_back({handler->name, source, modify, lockFree});
        if (editAnswer == platform::IDOK) {
            std::lock_guard lock(v->State().cameraLock);
            handler->name += QStringLiteral(" (edited)");
        }
        return editAnswer;
    };
};

TEST_F(EventHandlerSheetTest, SourcesHandlersAndDescription)
{
    Run(
        [&](PropertySheet& s) {
            EXPECT_EQ(s.windowTitle(), QStringLiteral("Event handler"));
            // The cameras come first, in the view's order, and the client's own handlers form the
            // last row.
            ASSERT_EQ(Sources()->topLevelItemCount(), 3);
            const QTreeWidgetItem* door = Sources()->topLevelItem(1);
            EXPECT_EQ(door->text(0), QStringLiteral("Yard"));
            EXPECT_EQ(door->text(1), QStringLiteral("Door"));
            // The types follow a fixed order and not that of the handlers: "Door alarm" is first
            // in the list, yet sensor is named first.
            EXPECT_EQ(door->text(2), QStringLiteral("sensor, alarm"));
            const QTreeWidgetItem* system = Sources()->topLevelItem(2);
            EXPECT_EQ(system->text(0), QStringLiteral("System"));
            EXPECT_EQ(system->text(1), QStringLiteral("VMS"));
            EXPECT_EQ(system->text(2), QStringLiteral("VMS started"));
            // Row 0 first, its first handler described.
            EXPECT_EQ(HandlerNames(), QStringList{QStringLiteral("Gate motion")});
            EXPECT_EQ(Handlers()->currentRow(), 0);
            auto* description = Page(226)->findChild<QTextEdit*>(QStringLiteral("1527"));
            // Both fixture events are built with the same middle value 1, but only the camera
            // event shows it as "(On)"; the system event further down has its bare name.
            EXPECT_EQ(description->toPlainText(),
                      QStringLiteral("On events:\n\tMotion(On)\n\nActions:\n\t[no actions]"));
            EXPECT_TRUE(PageButton(1545)->isEnabled());
            SelectSource(2);
            EXPECT_EQ(HandlerNames(), QStringList{QStringLiteral("Started")});
            EXPECT_EQ(description->toPlainText(),
                      QStringLiteral("On events:\n\tVMS started\n\nActions:\n\t[no actions]"));
            EXPECT_FALSE(PageButton(1545)->isEnabled()) << "Copy from... is for cameras";
            // isHidden asks for the label's own flag. isVisible would also be false merely because
            // a parent is not shown.
            EXPECT_TRUE(Page(226)->findChild<QLabel*>(QStringLiteral("1758"))->isHidden());
        },
        platform::IDCANCEL);
}

TEST_F(EventHandlerSheetTest, CameraChangesReachTheViewAsTheSharedRecordsDo)
{
    // Cancelled: Modify stays (the record is shared), Delete and Add do not.
    Run(
        [&](PropertySheet&) {
            // Works on row 0 of the first source, which the sheet has selected on opening.
            PageButton(1006)->click();  // Modify "Gate motion"
            SelectSource(1);
            Handlers()->setCurrentRow(1);
            PageButton(1005)->click();  // Delete "Door sensor"
            EXPECT_EQ(HandlerNames(), QStringList{QStringLiteral("Door alarm")});
            PageButton(1004)->click();  // Add
            // One handler was left after the deletion, so the new one is number 2. The double then
            // adds its suffix, which shows that the list is refreshed after the edit.
            EXPECT_EQ(HandlerNames(), (QStringList{QStringLiteral("Door alarm"), QStringLiteral("Handler 2 (edited)")}));
            EXPECT_EQ(Sources()->currentItem(), Sources()->topLevelItem(1)) << "the source stays selected";
            // Apply is offered because the page's lists now differ from the view's.
            EXPECT_TRUE(Button(*sheet, PropertySheet::ID_APPLY_NOW)->isEnabled());
        },
        platform::IDCANCEL);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_TRUE(edits[0].modify);
    EXPECT_FALSE(edits[1].modify);
    EXPECT_EQ(edits[1].name, QStringLiteral("Handler 2"));
    EXPECT_TRUE(edits[0].lockFree && edits[1].lockFree);
    // Modify changed the record itself, which the page and the view share, so Cancel has nothing
    // to take back.
    EXPECT_EQ(ViewNames(0), QStringList{QStringLiteral("Gate motion (edited)")});
    EXPECT_EQ(ViewNames(1), (QStringList{QStringLiteral("Door alarm"), QStringLiteral("Door sensor")}))
        << "a deleted camera handler comes back at the next opening";

    // OK: the page's lists become the view's.
    Run(
        [&](PropertySheet&) {
            // The page is filled from the view again, so "Door sensor" is back at row 1 and can be
            // deleted a second time.
            SelectSource(1);
            Handlers()->setCurrentRow(1);
            PageButton(1005)->click();
            PageButton(1004)->click();
        },
        platform::IDOK);
    EXPECT_EQ(ViewNames(1), (QStringList{QStringLiteral("Door alarm"), QStringLiteral("Handler 2 (edited)")}));
    EXPECT_EQ(ViewNames(0), QStringList{QStringLiteral("Gate motion (edited)")});
    // Locked only after the last ViewNames call, since that function takes the same lock.
    std::lock_guard lock(view->State().cameraLock);
    // Compares pointers: OK must put the same record back into the view's list, not an equal one.
    EXPECT_EQ(view->State().cameras[0]->GetEventHandlers()[0], gateHandler) << "still the shared record";
}

TEST_F(EventHandlerSheetTest, TheClientsHandlersAreEditedInPlace)
{
    Run(
        [&](PropertySheet&) {
            SelectSource(2);
            PageButton(1004)->click();
            // Read from the view while the sheet is still open, which shows that the client's list
            // has no page copy waiting for OK.
            EXPECT_EQ(ViewNames(-1), (QStringList{QStringLiteral("Started"), QStringLiteral("Handler 2 (edited)")}))
                << "in the view at once";
            Handlers()->setCurrentRow(0);
            PageButton(1005)->click();
            EXPECT_EQ(ViewNames(-1), QStringList{QStringLiteral("Handler 2 (edited)")});
            // The editor cancelled: the new record goes again.
            editAnswer = platform::IDCANCEL;
            // "Started" is gone by now, so one handler is left and the new record is again called
            // "Handler 2". It exists while the editor runs and is removed on its Cancel.
            PageButton(1004)->click();
            EXPECT_EQ(ViewNames(-1), QStringList{QStringLiteral("Handler 2 (edited)")});
            EXPECT_EQ(HandlerNames(), QStringList{QStringLiteral("Handler 2 (edited)")});
        },
        platform::IDCANCEL);
    EXPECT_EQ(ViewNames(-1), QStringList{QStringLiteral("Handler 2 (edited)")}) << "a cancelled sheet keeps them";
    ASSERT_EQ(edits.size(), 2u);
    // The client's handlers belong to no camera, so the editor gets a null source.
    EXPECT_EQ(edits[0].source, nullptr);
    EXPECT_EQ(edits[1].name, QStringLiteral("Handler 2"));
}

TEST_F(EventHandlerSheetTest, TheCheckBoxChangesTheRecordAtOnce)
{
    Run(
        [&](PropertySheet&) {
            // Row 0 is "Gate motion" of the source selected on opening. The box writes to the
            // shared record, which is why Cancel does not undo it.
            Handlers()->item(0)->setCheckState(Qt::Unchecked);
            EXPECT_TRUE(Button(*sheet, PropertySheet::ID_APPLY_NOW)->isEnabled());
        },
        platform::IDCANCEL);
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(gateHandler->enabled, 0);
}

TEST_F(EventHandlerSheetTest, WithoutAnEditDialogAddAndModifyDoNothing)
{
    // Has to be cleared before Run, which hands the runner to the sheet.
    runner = nullptr;
    Run(
        [&](PropertySheet&) {
            PageButton(1004)->click();
            PageButton(1006)->click();
            EXPECT_EQ(HandlerNames(), QStringList{QStringLiteral("Gate motion")});
            // Nothing was added or changed, so there is nothing to apply, and the OK below leaves
            // the names as they were.
            EXPECT_FALSE(Button(*sheet, PropertySheet::ID_APPLY_NOW)->isEnabled());
        },
        platform::IDOK);
    EXPECT_EQ(ViewNames(0), QStringList{QStringLiteral("Gate motion")});
}

TEST_F(EventHandlerSheetTest, DeletingTheOnlyHandlerLeavesNothingToModify)
{
    Run(
        [&](PropertySheet&) {
            // The first source has a single handler, already selected, so this empties its list.
            PageButton(1005)->click();
            EXPECT_TRUE(HandlerNames().isEmpty());
            EXPECT_FALSE(PageButton(1006)->isEnabled());
            EXPECT_FALSE(PageButton(1005)->isEnabled());
            EXPECT_TRUE(Page(226)->findChild<QTextEdit*>(QStringLiteral("1527"))->toPlainText().isEmpty());
            // The type column is made again from the remaining handlers, and none remain.
            EXPECT_EQ(Sources()->topLevelItem(0)->text(2), QString());
        },
        platform::IDOK);
    EXPECT_TRUE(ViewNames(0).isEmpty());
    std::lock_guard lock(view->State().cameraLock);
    // The count starts at two, the fixture's and the camera list's. One left means that the view's
    // list and the closed page have both let the record go.
    EXPECT_EQ(gateHandler.use_count(), 1) << "no list of the view holds the record any longer";
}

TEST_F(EventHandlerSheetTest, WithoutTheRightSourcesCanOnlyBeLookedAt)
{
    // The entry is erased rather than set to 0: a right that is missing counts as not granted. The
    // login name set next appears in the page's notice.
    view->State().rights.erase(2);
    view->State().currentLogin = QStringLiteral("guest");
    Run(
        [&](PropertySheet&) {
            auto* notice = Page(226)->findChild<QLabel*>(QStringLiteral("1758"));
            EXPECT_FALSE(notice->isHidden());
            EXPECT_EQ(notice->text(), QStringLiteral("User guest: No privilege for event handler"));
            for (int id : {1004, 1006, 1005, 1545})
                EXPECT_FALSE(PageButton(id)->isEnabled()) << id;
            EXPECT_FALSE(Handlers()->isEnabled());
            EXPECT_TRUE(Sources()->isEnabled());
            // Browsing still works: choosing "Door" selects its first handler and describes it,
            // although the handler list itself is disabled.
            SelectSource(1);
            EXPECT_EQ(Handlers()->currentRow(), 0);
            EXPECT_TRUE(Page(226)->findChild<QTextEdit*>(QStringLiteral("1527"))->toPlainText().contains(
                QStringLiteral("Alarm2")));
            // Qt ignores a click on a disabled button, so the two handlers of "Door" must still be
            // there after OK.
            PageButton(1005)->click();
        },
        platform::IDOK);
    EXPECT_EQ(ViewNames(1).size(), 2);
    EXPECT_TRUE(edits.empty());
}

TEST_F(EventHandlerSheetTest, CopyFromAppendsCopiesOfTheCheckedHandlers)
{
    // The copy dialog: Door under Yard, its second handler checked.
    Run(
        [&](PropertySheet&) {
            // Queued from inside the running sheet and before the button is clicked, because that
            // click opens the copy dialog and returns only when it has been answered.
            prompts->QueueDialog([](QDialog& d) {
                auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("1133"));
                EXPECT_EQ(tree->topLevelItemCount(), 1) << "the target and cameras without handlers are left out";
                // "Gate" is the target and left out, so "Door" is the first child of its group.
                QTreeWidgetItem* door = tree->topLevelItem(0)->child(0);
                EXPECT_EQ(door->text(0), QStringLiteral("Door"));
                tree->setCurrentItem(door);
                auto* list = d.findChild<QTreeWidget*>(QStringLiteral("1108"));
                EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("alarm"));
                list->topLevelItem(1)->setCheckState(0, Qt::Checked);
                Button(d, 1549)->click();
                return d.result();
            });
            PageButton(1545)->click();
            EXPECT_EQ(HandlerNames(), (QStringList{QStringLiteral("Gate motion"), QStringLiteral("Door sensor")}));
            // Motion is first in the list, but the type column keeps its own order and names
            // sensor first.
            EXPECT_EQ(Sources()->topLevelItem(0)->text(2), QStringLiteral("sensor, motion"));
        },
        platform::IDOK);
    EXPECT_EQ(ViewNames(0), (QStringList{QStringLiteral("Gate motion"), QStringLiteral("Door sensor")}));
    std::lock_guard lock(view->State().cameraLock);
    // With one record shared by both cameras, editing the handler of one would change the other as
    // well.
    EXPECT_NE(view->State().cameras[0]->GetEventHandlers()[1], view->State().cameras[1]->GetEventHandlers()[1])
        << "a copy of its own";
}

TEST_F(EventHandlerSheetTest, SchedulesBuiltInsStayAndOwnOnesAreAddedAndRenamed)
{
    Run(
        [&](PropertySheet& s) {
            ASSERT_TRUE(s.SetActivePage(1));
            QWidget* page = Page(241);
            auto* list = page->findChild<QTreeWidget*>(QStringLiteral("1521"));
            ASSERT_EQ(list->topLevelItemCount(), 3);
            // The first column counts from one, so the third schedule shows 3.
            EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("3"));
            // Full-on shown: nothing of it can change.
            QWidget* grid = page->findChild<QWidget*>(QStringLiteral("grid"));
            // The property holds the index of the schedule in the grid. Waiting for it makes sure
            // that the page has followed the selection before its buttons are read.
            ASSERT_TRUE(WaitUntil([&] { return grid->property("schedule") == QVariant(0); }));
            EXPECT_FALSE(Button(*page, 1005)->isEnabled());
            EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("1665"))->isEnabled());
            // Add: "Schedule 2" (the count less one) at the end, then renamed in place.
            Button(*page, 1004)->click();
            ASSERT_EQ(list->topLevelItemCount(), 4);
            EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("Schedule 2"));
            QLineEdit* editor = nullptr;
            // The assignment inside the condition is meant: it keeps the editor that ended the
            // wait for the lines below.
            ASSERT_TRUE(WaitUntil([&] { return (editor = page->findChild<QLineEdit*>(QStringLiteral("rename"))); }));
            EXPECT_TRUE(Button(*page, 1005)->isEnabled());
            editor->setText(QStringLiteral("nights"));
            // Sent straight to the editor, so it needs no keyboard focus, and handled before
            // sendEvent returns.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(editor, &enter);
            EXPECT_EQ(list->topLevelItem(3)->text(1), QStringLiteral("nights")) << "another case is another name";
            EXPECT_TRUE(WaitUntil([&] { return !page->findChild<QLineEdit*>(QStringLiteral("rename")); }));
        },
        platform::IDOK);
    std::lock_guard lock(view->State().cameraLock);
    const HandlerScheduleList& schedules = view->State().handlerSchedules;
    ASSERT_EQ(schedules.size(), 4u);
    EXPECT_EQ(schedules[3].name, QStringLiteral("nights"));
    // A schedule that was only added and renamed starts with all hours set.
    EXPECT_EQ(schedules[3].bits[0], HandlerSchedule::kAllHours);
    EXPECT_EQ(schedules[0].name, QStringLiteral("Full-on"));
}

TEST_F(EventHandlerSheetTest, ScheduleEditsAreDroppedOnCancel)
{
    Run(
        [&](PropertySheet& s) {
            ASSERT_TRUE(s.SetActivePage(1));
            QWidget* page = Page(241);
            auto* list = page->findChild<QTreeWidget*>(QStringLiteral("1521"));
            list->setCurrentItem(list->topLevelItem(2));
            // Row 2 is "Nights", the first schedule that may be deleted. The button follows the
            // selection with a delay, and a click before that would be ignored.
            ASSERT_TRUE(WaitUntil([&] { return Button(*page, 1005)->isEnabled(); }));
            Button(*page, 1005)->click();
            EXPECT_EQ(list->topLevelItemCount(), 2);
        },
        platform::IDCANCEL);
    std::lock_guard lock(view->State().cameraLock);
    // The page deletes from its own list, so all three schedules are still in the view after
    // Cancel.
    EXPECT_EQ(view->State().handlerSchedules.size(), 3u);
}

// Columns are hours and rows are days. Hour 8 in row 1 gives the point (153, 27), hour 17 in row 5
// gives (315, 99).
void Mouse(QWidget* grid, QEvent::Type type, int hour, int row)
{
    // Cells of 18 x 18 pixels: the middle of one.
    const QPointF at(hour * 18 + 9, row * 18 + 9);
    // Qt reports the buttons held after the event, so a release carries none while press and move
    // carry the left one.
    QMouseEvent event(type, at, grid->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &event);
}

TEST_F(EventHandlerSheetTest, PaintedHoursAndDeletionsReachTheViewOnOk)
{
    {
        // The block gives the lock back before Run opens the sheet. The two schedules take indices
        // 3 and 4, behind "Nights" at 2.
        std::lock_guard lock(view->State().cameraLock);
        view->State().handlerSchedules.emplace_back(QStringLiteral("Middle"), 0x1);
        view->State().handlerSchedules.emplace_back(QStringLiteral("Last"), 0xF0F0F0);
    }
    Run(
        [&](PropertySheet& s) {
            ASSERT_TRUE(s.SetActivePage(1));
            QWidget* page = Page(241);
            auto* list = page->findChild<QTreeWidget*>(QStringLiteral("1521"));
            QWidget* grid = page->findChild<QWidget*>(QStringLiteral("grid"));
            // "Nights": On dragged from 08 on Monday to 17 on Friday.
            list->setCurrentItem(list->topLevelItem(2));
            ASSERT_TRUE(WaitUntil([&] { return grid->property("schedule") == QVariant(2); }));
            EXPECT_TRUE(page->findChild<QRadioButton*>(QStringLiteral("1665"))->isChecked());
            // The drag covers the rectangle between both corners, hours 8 to 17 in rows 1 to 5,
            // and not just the cells under the pointer.
            Mouse(grid, QEvent::MouseButtonPress, 8, 1);
            Mouse(grid, QEvent::MouseMove, 17, 5);
            Mouse(grid, QEvent::MouseButtonRelease, 17, 5);
            // "Middle" deleted: the grid of "Nights" was stored on the way.
            list->setCurrentItem(list->topLevelItem(3));
            // Without the wait, the deletion could come while the page still has "Nights" in its
            // grid.
            ASSERT_TRUE(WaitUntil([&] { return grid->property("schedule") == QVariant(3); }));
            Button(*page, 1005)->click();
            // "Full-on": a click changes nothing.
            ASSERT_TRUE(WaitUntil([&] { return grid->property("schedule") == QVariant(0); }));
            Mouse(grid, QEvent::MouseButtonPress, 3, 3);
            Mouse(grid, QEvent::MouseButtonRelease, 3, 3);
        },
        platform::IDOK);
    std::lock_guard lock(view->State().cameraLock);
    const HandlerScheduleList& schedules = view->State().handlerSchedules;
    // Five schedules less the deleted "Middle".
    ASSERT_EQ(schedules.size(), 4u);
    EXPECT_EQ(schedules[0].bits[3], HandlerSchedule::kAllHours);
    EXPECT_EQ(schedules[2].name, QStringLiteral("Nights"));
    EXPECT_EQ(schedules[2].bits[0], 0xFFu);
    // Hours 0 to 7 were set already (0xFF) and the drag adds 8 to 17 (0x3FF00), which makes
    // 0x3FFFF. Rows 0 and 6 lie outside the drag and keep 0xFF.
    for (int day = 1; day <= 5; ++day)
        EXPECT_EQ(schedules[2].bits[static_cast<std::size_t>(day)], 0x3FFFFu) << day;
    EXPECT_EQ(schedules[2].bits[6], 0xFFu);
    // "Last" moved from index 4 to 3 and must bring its own pattern along, not take over that of
    // the deleted entry.
    EXPECT_EQ(schedules[3].name, QStringLiteral("Last"));
    EXPECT_EQ(schedules[3].bits, (std::array<std::uint32_t, 8>{0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xF0F0F0, 0xF0F0F0,
                                                               0xF0F0F0, 0xF0F0F0, 0xF0F0F0}));
}

TEST_F(EventHandlerSheetTest, TheCopyDialogCountsOnlyTheLastCameraShown)
{
    std::lock_guard lock(view->State().cameraLock);
    const CameraList& cameras = view->State().cameras;
    // Gives "Gate" two handlers like "Door", so an index chosen for one camera would also be valid
    // for the other.
    cameras[0]->GetEventHandlers().push_back(Handler(QStringLiteral("Gate sensor"), kEventSensor3));
    // A list of its own, with the target at 0 and copies of "Gate" and "Door" at 1 and 2. The
    // dialog hands out pointers into it, so it must outlive their use.
    CameraList withTarget;
    withTarget.push_back(std::make_unique<CCameraInfo>(u"", u"Target", u"10.0.0.9", u"2220", u"1", 0, u"TCP", u"", u""));
    for (const auto& camera : cameras)
        withTarget.push_back(std::make_unique<CCameraInfo>(camera.get()));

    // OK without a camera: nothing chosen.
    CCopyHandlersDlg none(withTarget[0].get(), withTarget);
    prompts->QueueDialog([](QDialog& d) {
        Button(d, 1552)->click();
        Button(d, 1549)->click();
        return d.result();
    });
    // OK is returned even when nothing was chosen, so a caller has to check the source for null
    // before using the choice.
    EXPECT_EQ(none.DoModal(nullptr), platform::IDOK);
    EXPECT_EQ(none.ChosenSource(), nullptr);

    CCopyHandlersDlg dialog(withTarget[0].get(), withTarget);
    prompts->QueueDialog([](QDialog& d) -> int {
        auto* tree = d.findChild<QTreeWidget*>(QStringLiteral("1133"));
        auto* list = d.findChild<QTreeWidget*>(QStringLiteral("1108"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Copy recording modes"));
        QTreeWidgetItem* yard = tree->topLevelItem(0);
        // Tested by hand because ASSERT macros need a function returning void. Leaving here keeps
        // the code below from using a child that does not exist.
        if (yard->childCount() != 2) {
            ADD_FAILURE() << "Gate and Door under Yard";
            return 0;
        }
        tree->setCurrentItem(yard->child(1));  // Door
        // Checks every handler of "Door", so that there are marks to lose when another camera is
        // shown.
        Button(d, 1552)->click();
        tree->setCurrentItem(yard);  // a group: not a camera, the list stays
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
        tree->setCurrentItem(yard->child(0));  // Gate: a new list, nothing checked
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
        list->topLevelItem(1)->setCheckState(0, Qt::Checked);
        Button(d, 1549)->click();
        return d.result();
    });
    EXPECT_EQ(dialog.DoModal(nullptr), platform::IDOK);
    // The result points to the handler list of "Gate" itself. The marks once set for "Door" play
    // no part, and only index 1 is left.
    EXPECT_EQ(dialog.ChosenSource(), &withTarget[1]->GetEventHandlers());
    EXPECT_EQ(dialog.ChosenIndices(), std::vector<int>{1});
}

}  // namespace
