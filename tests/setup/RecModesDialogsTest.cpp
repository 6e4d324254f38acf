/*
 * Drives the recording mode editor, and the external events and copy dialogs it opens, through
 * their controls under a scripted prompt service. A test queues a handler and then calls DoModal,
 * which hands the open dialog to that handler to select, check, type and click. Checks inside the
 * handler look at controls and working lists, while those after DoModal look at what the dialog
 * gives back. The fixture's four cameras are shared by the tests: their order fixes the positions
 * in the camera trees, and their addresses reappear in the context strings of external events. A
 * nested dialog needs its own handler queued before the button that opens it is clicked.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "common/CameraList.h"
#include "common/Language.h"
#include "common/RecordModes.h"
#include "platform/Prompt.h"
#include "setup/CopyRecModes.h"
#include "setup/EditRecModes.h"
#include "setup/ExRecModes.h"
#include "setup/LegendDelegate.h"
#include "setup/ReportList.h"

using platform::IDCANCEL;
using platform::IDOK;

namespace {

// A mode's set holds these bits, while the event list is addressed by row, so each event needs
// both constants. For these three the row is the bit number less three: 0x8 is bit 3 and row 0,
// 0x1000 is bit 12 and row 9.
constexpr ULONGLONG kSensor1 = 0x8;
constexpr ULONGLONG kSensor2 = 0x10;
constexpr ULONGLONG kMotion = 0x1000;
constexpr int kSensor1Row = 0;
constexpr int kSensor2Row = 1;
constexpr int kMotionRow = 9;

// The one is widened to 64 bits before the shift, so bits past 31 work too; n must be from 0 to
// 63.
ULONGLONG Bit(int n) { return ULONGLONG{1} << n; }

// Controls carry their numeric id, in decimal, as object name, and findChild also searches nested
// widgets. A wrong id or a wrong widget type records a failure but still returns null, so the
// caller needs an id that exists in that dialog.
template <class W>
W* RecModesDialogsItem(QWidget* dialog, int id)
{
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

std::unique_ptr<CCameraInfo> RecModesDialogsCamera(const char16_t* group, const char16_t* name, const QString& address)
{
    return std::make_unique<CCameraInfo>(group, name, address, u"2222", u"1", 0, u"TCP", u"admin", u"pw");
}

// Needed before a test relies on final geometry, keyboard focus or drawn pixels. The ASSERT leaves
// this helper alone: when the window does not become active, the failure is recorded and the
// caller carries on.
void ShowAndWait(QWidget& w)
{
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Reads top-level items only, so on a camera tree it gives the groups and the root cameras, not
// the cameras inside a group.
QStringList RowTexts(QTreeWidget* list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        texts << list->topLevelItem(r)->text(column);
    return texts;
}

QStringList ModeNames(QListWidget* list)
{
    QStringList names;
    for (int r = 0; r < list->count(); ++r)
        names << list->item(r)->text();
    return names;
}

// A changed state makes the tree widget emit itemChanged, as a click on the box would, so the
// dialog reacts at once. Setting the state a row already has emits nothing.
void SetChecked(QTreeWidget* list, int row, bool checked)
{
    list->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Rows come out in ascending order, so expected vectors must be written in that order whatever the
// order of checking.
std::vector<int> CheckedRows(QTreeWidget* list)
{
    std::vector<int> rows;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        if (list->topLevelItem(r)->checkState(0) == Qt::Checked)
            rows.push_back(r);
    }
    return rows;
}

// Four cameras: Gate (edited), Door in the same group, Hall without a group,
// Lobby (an RTSP camera) in a group of its own.
class RecModes : public ::testing::Test {
protected:
    // Installs the scripted service and the language before a dialog is built, since the dialogs
    // take their messages and texts from them. The cameras go in last, in the order the accessors
    // and the tree positions rely on.
    void SetUp() override
    {
        auto prompts = std::make_unique<platform::ScriptedPromptService>();
        // The plain pointer has to be taken before the move, which leaves the local unique_ptr
        // null.
        prompts_ = prompts.get();
        previous_ = platform::SetPromptService(std::move(prompts));
        CreateLanguage();
        cameras.push_back(RecModesDialogsCamera(u"Yard", u"Gate", QStringLiteral("10.0.0.5")));
        cameras.push_back(RecModesDialogsCamera(u"Yard", u"Door", QStringLiteral("10.0.0.6")));
        cameras.push_back(RecModesDialogsCamera(u"", u"Hall", QStringLiteral("10.0.0.7")));
        cameras.push_back(RecModesDialogsCamera(u"House", u"Lobby", QStringLiteral("rtsp://h/s")));
    }
    // Undoes SetUp so that the next test starts from the service that was there before. The
    // scripted service has left its place after this, so prompts_ must not be used any more.
    void TearDown() override
    {
        DestroyLanguage();
        platform::SetPromptService(std::move(previous_));
    }

    // Finds the camera by its place in SetUp's order. The list holds pointers to the cameras, so
    // the reference stays good when a test appends another camera; inserting one in front would
    // silently rename them all.
    CCameraInfo& Gate() { return *cameras[0]; }
    // The one message shown so far, or null (a failure) when there is not exactly one.
    const platform::ScriptedPromptService::Shown* OnlyMessage()
    {
        // Counts all messages since the start of the test or the last Clear(), so a loop over
        // several cases has to clear before each of them. The result points into the service's own
        // list and should be used before more messages arrive.
        EXPECT_EQ(Prompts().Messages().size(), 1u);
        return Prompts().Messages().size() == 1 ? &Prompts().Messages().front() : nullptr;
    }
    CCameraInfo& Door() { return *cameras[1]; }
    platform::ScriptedPromptService& Prompts() { return *prompts_; }

    // Runs the editor on Gate's lists with `handler` driving it; returns its result.
    int RunEditor(CEditRecModes& dialog, platform::ScriptedPromptService::DialogHandler handler)
    {
        // The handler is queued first because DoModal takes it as soon as it runs. The camera
        // list, the edited camera and both lists must be set before DoModal too, as the handler
        // already sees the filled controls.
        Prompts().QueueDialog(std::move(handler));
        dialog.SetCameraList(&cameras);
        dialog.AttachCamera(&Gate());
        dialog.SetModes(Gate().GetRecordModes());
        dialog.SetEvents(Gate().GetRecordEvents());
        return dialog.DoModal();
    }

    CameraList cameras;

private:
    // Not owned: the installed service is held by the platform from SetUp to TearDown, and this is
    // just the way to reach its scripting calls.
    platform::ScriptedPromptService* prompts_ = nullptr;
    std::unique_ptr<platform::PromptService> previous_;
};

// The controls of an open editor.
struct Editor {
    // The cast is unchecked, so this may be built only on the dialog RunEditor passes in, not on a
    // nested external events or copy dialog. The controls are looked up once, and the pointers are
    // good while that dialog lives.
    explicit Editor(QDialog& d)
        : dialog(static_cast<CEditRecModes&>(d)),
          modes(RecModesDialogsItem<QListWidget>(&d, CEditRecModes::IDC_MODE_LIST)),
          events(RecModesDialogsItem<QTreeWidget>(&d, CEditRecModes::IDC_EVENT_LIST)),
          name(RecModesDialogsItem<QLineEdit>(&d, CEditRecModes::IDC_MODE_NAME)),
          add(RecModesDialogsItem<QPushButton>(&d, CEditRecModes::IDC_ADD)),
          modify(RecModesDialogsItem<QPushButton>(&d, CEditRecModes::IDC_MODIFY)),
          remove(RecModesDialogsItem<QPushButton>(&d, CEditRecModes::IDC_DELETE)),
          ok(RecModesDialogsItem<QPushButton>(&d, IDOK)),
          cancel(RecModesDialogsItem<QPushButton>(&d, IDCANCEL))
    {
    }
    // Changing the current row makes the editor load that mode: its name goes into the name field
    // and its events become the checked rows.
    void Select(int row) { modes->setCurrentRow(row); }
    // Replaces the name the way an operator does. Real key events make the line edit emit
    // textEdited, which setText does not, and a name entered this way stops the automatic naming.
    void Type(const QString& text)
    {
        name->clear();
        QTest::keyClicks(name, text);
    }
    // Sets rows in both directions, so what was checked before does not matter; an empty list
    // unchecks everything. Checks can rewrite an automatic name, so the tests call this before
    // Type.
    void CheckOnly(std::initializer_list<int> rows)
    {
        for (int r = 0; r < events->topLevelItemCount(); ++r)
            SetChecked(events, r, std::find(rows.begin(), rows.end(), r) != rows.end());
    }

    CEditRecModes& dialog;
    QListWidget* modes;
    QTreeWidget* events;
    QLineEdit* name;
    QPushButton* add;
    QPushButton* modify;
    QPushButton* remove;
    QPushButton* ok;
    QPushButton* cancel;
};

}  // namespace

// Opening selects the last mode. With just the four built-in ones that is Motion in row 3, which
// is locked itself, so Modify and Delete start disabled; a fifth mode moves the selection to row 4
// and enables both.
TEST_F(RecModes, EditorOpensOnTheLastModeWithTheFixedOnesLocked)
{
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        EXPECT_EQ(d.objectName(), QStringLiteral("207"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Edit  recording modes"));
        EXPECT_EQ(ModeNames(e.modes), (QStringList{"Off", "Continuous", "Sensor(Any)", "Motion"}));
        EXPECT_EQ(e.modes->currentRow(), 3);
        EXPECT_TRUE(e.modes->item(3)->isSelected());
        EXPECT_EQ(e.name->text(), QStringLiteral("Motion"));
        EXPECT_FALSE(e.modify->isEnabled());
        EXPECT_FALSE(e.remove->isEnabled());
        EXPECT_EQ(e.events->topLevelItemCount(), 17);
        EXPECT_EQ(e.events->headerItem()->text(0), QStringLiteral("Event"));
        EXPECT_EQ(e.events->headerItem()->text(1), QStringLiteral("Description"));
        EXPECT_GE(e.events->columnWidth(0), CEditRecModes::kEventColumnWidth);
        // The two columns must fill the viewport exactly: a smaller sum leaves a gap, a larger one
        // brings sideways scrolling.
        EXPECT_EQ(e.events->columnWidth(0) + e.events->columnWidth(1), e.events->viewport()->width())
            << "the description takes the rest";
        EXPECT_EQ(CheckedRows(e.events), (std::vector<int>{kMotionRow}));
        e.Select(2);
        EXPECT_EQ(CheckedRows(e.events), (std::vector<int>{0, 1, 2, 3})) << "Sensor(Any) holds the four sensors";
        EXPECT_EQ(e.name->text(), QStringLiteral("Sensor(Any)"));
        return IDCANCEL;
    });

    // A fifth mode may be changed, and is the one selected at opening.
    Gate().GetRecordModes().emplace_back(4, kSensor1 | kMotion, kSensor1 | kMotion, u"Entry");
    // A second dialog object is used because the added mode must be in Gate's list before
    // RunEditor hands the list over.
    CEditRecModes second;
    RunEditor(second, [&](QDialog& d) {
        Editor e(d);
        EXPECT_EQ(e.modes->currentRow(), 4);
        EXPECT_TRUE(e.modify->isEnabled());
        EXPECT_TRUE(e.remove->isEnabled());
        e.Select(0);
        EXPECT_FALSE(e.modify->isEnabled());
        EXPECT_FALSE(e.remove->isEnabled());
        // The slots are called directly because click() does nothing on a disabled button. This
        // shows that the methods refuse a locked mode themselves and do not lean on the button
        // state.
        e.dialog.OnDelete();
        e.dialog.OnModify();
        EXPECT_EQ(e.dialog.WorkingModes().size(), 5u) << "the fixed modes can be neither modified nor deleted";
        return IDCANCEL;
    });
}

// What the list's first column needs for its widest row, as the list measures it.
struct ListMeasure : QTreeWidget {
    using QTreeWidget::sizeHintForColumn;
};
// Measures a list it did not create. sizeHintForColumn is protected in the tree view, so it is
// reached through a member pointer instead of a call on the object.
int FirstColumnNeeds(const QTreeWidget& list)
{
    // The using declaration makes the name accessible through ListMeasure, but the pointer still
    // has the base class's type. It can therefore be applied to a plain QTreeWidget, with no cast
    // to a type the object does not have.
    int (QTreeWidget::*needs)(int) const = &ListMeasure::sizeHintForColumn;
    return (list.*needs)(0);
}

// Every event's name is shown whole (the four time events apart), the
// descriptions beside them without scrolling sideways; the mode name's label
// too, in the dialog's font.
TEST_F(RecModes, EventNamesAndTheModeNameLabelShowWhole)
{
    // Shared by the editor's event list and the one in the external events dialog, with the text
    // naming the list that failed. An ASSERT in here ends the lambda, not the test.
    auto expectWhole = [](QTreeWidget* list, const char* what) {
        ASSERT_EQ(list->topLevelItemCount(), 17) << what;
        EXPECT_GE(list->columnWidth(0), FirstColumnNeeds(*list)) << what;
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << what;
        EXPECT_EQ(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width()) << what;
    };
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        // Widths settle when the window is laid out, so it is shown before anything is measured.
        ShowAndWait(d);
        Editor e(d);
        expectWhole(e.events, "edit recording modes");
        auto* label = RecModesDialogsItem<QLabel>(&d, CEditRecModes::IDC_TXT_MODE_NAME);
        EXPECT_GE(label->width(), label->sizeHint().width()) << "\"" << label->text().toStdString() << "\" is cut";
        EXPECT_LE(label->geometry().right(), e.name->geometry().left());
        EXPECT_TRUE(d.rect().contains(e.name->geometry()));

        // Queued while the editor's own handler is still running. The click further down opens the
        // nested dialog, runs this handler and returns when that dialog has ended, so the captured
        // references are still alive.
        Prompts().QueueDialog([&](QDialog& x) {
            ShowAndWait(x);
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
            // The event list is empty until a camera is chosen, and the row count of 17 would fail
            // without this. Gate is the attached camera and is left out, so Yard's first child is
            // Door.
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // Door
            expectWhole(RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST), "external events");
            return IDCANCEL;
        });
        d.findChild<QPushButton*>(QString::number(CEditRecModes::IDC_EXTERNAL_EVENTS))->click();
        return IDCANCEL;
    });
}

// Names too long for half the list are cut in their middle: rows that
// differ at their ends stay apart.
TEST(ReportList, AFirstColumnTooNarrowCutsItsTextsInTheMiddle)
{
    // Uses no fixture: the list is built on a bare window, without the prompt service or the
    // language that SetUp creates.
    QWidget window;
    QTreeWidget* list = CreateReportList(&window, 1129, QRect(0, 0, 140, 120));
    SetReportColumns(list, u"EDIT_REC_MODES_DLG", {{u"grid_event", u"Event", 60}, {u"grid_description", u"Description", 80}});
    QStringList names;
    for (int i = 1; i <= 4; ++i) {
        names << QStringLiteral("Recording schedule of the entrance, time event %1").arg(i);
        AddCheckRow(list, {names.back(), QStringLiteral("d")}, i - 1, false);
    }
    // The rows must be in the list by now, as the width is worked out from their texts. The long
    // names want more than half of the 140 pixels, so the column is held at about half the
    // viewport.
    FitFirstColumn(list);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(list->columnWidth(0), list->viewport()->width() / 2 + 1);
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    QStringList shown;
    // Estimates the width left for the text: the column less the check box and 12 pixels for the
    // gaps around them.
    const int room = list->columnWidth(0) - list->style()->pixelMetric(QStyle::PM_IndicatorWidth) - 12;
    for (const QString& name : names)
        shown << list->fontMetrics().elidedText(name, list->textElideMode(), room);
    // The names differ in their last digit alone. Cut at the end they would all look the same and
    // one would be left here; cut in the middle they keep "1" to "4", so four remain.
    shown.removeDuplicates();
    EXPECT_EQ(shown.size(), 4) << shown.join(QStringLiteral(" | ")).toStdString();
}

// Automatic naming works from the list, not from the order of clicks: Motion is checked first and
// Sensor1 second, yet the name reads "Sensor1+Motion" because Sensor1 stands in row 0.
TEST_F(RecModes, AutomaticNameFollowsTheChecksInRowOrderUntilANameIsTyped)
{
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        e.Select(0);
        // Selecting Off filled in its name. Emptying the field lets the checks that follow supply
        // one.
        e.name->clear();
        SetChecked(e.events, kMotionRow, true);
        SetChecked(e.events, kSensor1Row, true);
        EXPECT_EQ(e.name->text(), QStringLiteral("Sensor1+Motion"));
        e.Type(QStringLiteral("Doors"));
        SetChecked(e.events, kSensor2Row, true);
        EXPECT_EQ(e.name->text(), QStringLiteral("Doors")) << "a typed name sticks";
        e.add->click();
        EXPECT_TRUE(Prompts().Messages().empty());
        const RecordModeList& modes = e.dialog.WorkingModes();
        EXPECT_EQ(modes.size(), 5u);
        EXPECT_EQ(modes.back().Name(), QStringLiteral("Doors"));
        // The set is 0x8, 0x10 and 0x1000 together, 0x1018. A new mode has no history, so its
        // previous set is the same, and it gets colour 4 because the four modes before it use 0 to
        // 3.
        EXPECT_EQ(modes.back().EventSet(), kSensor1 | kSensor2 | kMotion);
        EXPECT_EQ(modes.back().PreviousEventSet(), kSensor1 | kSensor2 | kMotion);
        EXPECT_EQ(modes.back().Colour(), 4);
        EXPECT_EQ(ModeNames(e.modes).back(), QStringLiteral("Doors"));
        EXPECT_TRUE(e.modes->selectedItems().isEmpty());

        // An empty name adds nothing.
        e.name->clear();
        // Without Sensor2 the set is one no mode has, so a refusal cannot be put down to a
        // duplicate. The check change may fill in an automatic name again, which is why the field
        // is cleared a second time before Add.
        SetChecked(e.events, kSensor2Row, false);
        e.name->clear();
        e.add->click();
        EXPECT_EQ(e.dialog.WorkingModes().size(), 5u);
        return IDCANCEL;
    });
}

// Add compares event sets, not names: "Anything" is a new name, yet each case is refused because
// its set is taken. No checks at all match Off, and rows 0 to 3 match Sensor(Any).
TEST_F(RecModes, AddingASetThatExistsNamesTheFirstModeWithIt)
{
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        struct Case {
            std::initializer_list<int> rows;
            const char* named;
        } cases[] = {{{}, "Off"}, {{0, 1, 2, 3}, "Sensor(Any)"}, {{kMotionRow}, "Motion"}};
        for (const Case& c : cases) {
            // OnlyMessage expects exactly one message, so those of the previous case have to go.
            Prompts().Clear();
            e.CheckOnly(c.rows);
            e.Type(QStringLiteral("Anything"));
            e.add->click();
            const auto* m = OnlyMessage();
            if (!m)
                break;
            EXPECT_EQ(m->text, QStringLiteral("Recording mode \"%1\" with the same events set already exists. Please "
                                             "change the set of events and try again.")
                                  .arg(QString::fromLatin1(c.named)));
            EXPECT_EQ(m->caption, QStringLiteral("Edit record modes"));
            EXPECT_EQ(m->type, platform::MB_OK | platform::MB_ICONINFORMATION);
            EXPECT_EQ(e.dialog.WorkingModes().size(), 4u);
        }
        return IDCANCEL;
    });
}

TEST_F(RecModes, AnEleventhModeIsRefusedSilently)
{
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        // Seven adds start from four modes, so six reach the limit of ten and the seventh, "mode
        // 6", is dropped. Each set joins Sensor2 with another row from 4 to 10, which makes all of
        // them new; the last one is thus turned away for the count and not as a duplicate.
        for (int r = 0; r < 7; ++r) {
            e.CheckOnly({4 + r, kSensor2Row});
            e.Type(QStringLiteral("mode %1").arg(r));
            e.add->click();
        }
        EXPECT_EQ(e.dialog.WorkingModes().size(), 10u);
        EXPECT_TRUE(Prompts().Messages().empty());
        std::vector<int> colours;
        for (const RecordModeInfo& m : e.dialog.WorkingModes())
            colours.push_back(m.Colour());
        EXPECT_EQ(colours, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        // "mode 5" is the sixth add and the tenth mode, so the list shows no trace of the seventh.
        EXPECT_EQ(ModeNames(e.modes).back(), QStringLiteral("mode 5"));
        return IDCANCEL;
    });
}

// Follows one mode through an accepted change, a refused change and OK, with the deletion of
// another mode between them. The previous set must still be the one the mode had when the editor
// opened.
TEST_F(RecModes, ModifyKeepsThePreviousSetAndDeleteSelectsTheLastMode)
{
    Gate().GetRecordModes().emplace_back(4, kSensor1 | kSensor2, kSensor1 | kSensor2, u"Doors");
    Gate().GetRecordModes().emplace_back(5, kSensor2, kSensor2, u"Back");
    CEditRecModes dialog;
    const int result = RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        e.Select(4);
        EXPECT_EQ(CheckedRows(e.events), (std::vector<int>{kSensor1Row, kSensor2Row}));
        e.CheckOnly({kSensor1Row, kMotionRow});
        e.Type(QStringLiteral("Front"));
        e.modify->click();
        EXPECT_EQ(e.modes->item(4)->text(), QStringLiteral("Front"));

        // A set that another mode has is refused with the message.
        e.CheckOnly({kSensor2Row});
        // Row 4 is still the mode being changed, but Sensor2 alone is the set of "Back" in row 5.
        // The refusal leaves the working mode at its earlier set, 0x1008.
        e.modify->click();
        if (const auto* m = OnlyMessage()) {
            EXPECT_TRUE(m->text.contains(QStringLiteral("\"Back\"")));
        }
        EXPECT_EQ(e.dialog.WorkingModes()[4].EventSet(), kSensor1 | kMotion);

        // The deleted mode was the last row, so the selection moves to the new last row, 4.
        e.Select(5);
        e.remove->click();
        EXPECT_EQ(ModeNames(e.modes), (QStringList{"Off", "Continuous", "Sensor(Any)", "Motion", "Front"}));
        EXPECT_EQ(e.modes->currentRow(), 4);
        EXPECT_TRUE(e.modes->item(4)->isSelected());
        e.ok->click();
        return d.result();
    });
    ASSERT_EQ(result, IDOK);
    RecordModeList modes;
    ASSERT_TRUE(dialog.GetModes(&modes));
    ASSERT_EQ(modes.size(), 5u);
    EXPECT_EQ(modes[4].Name(), QStringLiteral("Front"));
    EXPECT_EQ(modes[4].EventSet(), kSensor1 | kMotion);
    // The mode went from 0x18 to 0x1008. Keeping 0x18 as the previous set lets a user of the list
    // match values stored under the old set to the changed mode.
    EXPECT_EQ(modes[4].PreviousEventSet(), kSensor1 | kSensor2) << "the schedule's cells can follow the mode";
    EXPECT_EQ(modes[4].Colour(), 4);
}

TEST_F(RecModes, CancelGivesNothingBack)
{
    // A copy, so that the comparison after the dialog would show a change made to Gate's own list;
    // the added mode must stay in the editor's working list.
    const RecordModeList before = Gate().GetRecordModes();
    CEditRecModes dialog;
    const int result = RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        e.CheckOnly({kSensor1Row});
        e.Type(QStringLiteral("New"));
        e.add->click();
        e.cancel->click();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    RecordModeList modes;
    // GetModes and GetEvents return false after Cancel. Callers must test the result, since the
    // list they pass in is not touched.
    EXPECT_FALSE(dialog.GetModes(&modes));
    EXPECT_TRUE(modes.empty()) << "the list handed in is left alone";
    RecordEventList events;
    EXPECT_FALSE(dialog.GetEvents(&events));
    EXPECT_EQ(Gate().GetRecordModes(), before);

    // Escape (reject) is Cancel as well.
    CEditRecModes escaped;
    EXPECT_EQ(RunEditor(escaped, [](QDialog& d) {
                  d.reject();
                  return d.result();
              }),
              IDCANCEL);
    // A dialog ended without its OK button gives nothing back.
    CEditRecModes unanswered;
    // The handler's return value alone does not confirm: DoModal still reports IDCANCEL, because
    // the OK button was never clicked.
    EXPECT_EQ(RunEditor(unanswered, [](QDialog&) { return IDOK; }), IDCANCEL);
    EXPECT_FALSE(unanswered.GetModes(&modes));
}

// The new text is still in an open cell editor when OK is clicked. A click() from code does not
// move the focus, so the cell is not closed by losing it, and OK has to take the text over itself.
TEST_F(RecModes, OkTakesTheDescriptionOfAnOpenEditor)
{
    CEditRecModes dialog;
    const int result = RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        ShowAndWait(d);
        QTreeWidgetItem* motion = e.events->topLevelItem(kMotionRow);
        const QRect rect = e.events->visualItemRect(motion);
        // Five pixels into column 1 and half way down the Motion row, in viewport coordinates, so
        // that the double click hits the description cell.
        const QPoint at(e.events->header()->sectionViewportPosition(1) + 5, rect.center().y());
        // The event is sent to the window and not to the list, hence the mapping from the viewport
        // to the dialog.
        QTest::mouseDClick(d.windowHandle(), Qt::LeftButton, {}, e.events->viewport()->mapTo(&d, at));
        auto* editor = e.events->findChild<QLineEdit*>(QStringLiteral("1447"));
        EXPECT_TRUE(editor && editor->isVisible());
        // Leaves early when no editor opened, as the next step would use a null pointer; the check
        // for IDOK after the dialog then fails as well.
        if (!editor)
            return IDCANCEL;
        QTest::keyClicks(editor, QStringLiteral("front gate"));
        e.ok->click();
        return d.result();
    });
    ASSERT_EQ(result, IDOK);
    RecordEventList events;
    ASSERT_TRUE(dialog.GetEvents(&events));
    EXPECT_EQ(events[kMotionRow].Description(), QStringLiteral("front gate"));
    EXPECT_EQ(events[kSensor1Row].Description(), Gate().GetRecordEvents()[kSensor1Row].Description());
}

// A description typed into the list survives choosing external events and
// copying modes, both of which refill the list.
TEST_F(RecModes, TypedDescriptionsSurviveExternalEventsAndCopy)
{
    CEditRecModes dialog;
    const int result = RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        e.events->topLevelItem(kSensor1Row)->setText(1, QStringLiteral("gate contact"));
        Prompts().QueueDialog([&](QDialog& x) {
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // Yard / Door
            SetChecked(RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST), kMotionRow, true);
            RecModesDialogsItem<QPushButton>(&x, IDOK)->click();
            return x.result();
        });
        // Button 1132 opens the external events dialog and 1545 the copy dialog. The click returns
        // after the nested dialog has ended, so the rows can be checked straight away.
        d.findChild<QPushButton*>(QStringLiteral("1132"))->click();
        // Gate's 17 own events plus the one just taken from Door, which is named after its camera
        // and its event.
        EXPECT_EQ(e.events->topLevelItemCount(), 18);
        EXPECT_EQ(e.events->topLevelItem(kSensor1Row)->text(1), QStringLiteral("gate contact"));
        EXPECT_EQ(e.events->topLevelItem(17)->text(0), QStringLiteral("Door:Motion"));
        EXPECT_EQ(e.modes->currentRow(), 3) << "the last mode is selected again";

        e.events->topLevelItem(17)->setText(1, QStringLiteral("door's camera"));
        Prompts().QueueDialog([](QDialog& x) {
            // Even a cancelled copy must leave the typed texts in place.
            RecModesDialogsItem<QPushButton>(&x, IDCANCEL)->click();
            return x.result();
        });
        d.findChild<QPushButton*>(QStringLiteral("1545"))->click();
        EXPECT_EQ(e.events->topLevelItem(kSensor1Row)->text(1), QStringLiteral("gate contact"));
        EXPECT_EQ(e.events->topLevelItem(17)->text(1), QStringLiteral("door's camera"));
        e.ok->click();
        return d.result();
    });
    ASSERT_EQ(result, IDOK);
    RecordEventList events;
    ASSERT_TRUE(dialog.GetEvents(&events));
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[kSensor1Row].Description(), QStringLiteral("gate contact"));
    // The first external event gets bit 20. Its context holds Door's address, "2222", "1" and the
    // mask of Motion in Door's own numbering, 0x1000, so it does not depend on the bit given here.
    EXPECT_EQ(events[17].Mask(), Bit(20));
    EXPECT_EQ(events[17].Name(), QStringLiteral("Door:Motion"));
    EXPECT_EQ(events[17].Description(), QStringLiteral("door's camera"));
    EXPECT_EQ(events[17].Context(), QStringLiteral("10.0.0.6:2222:1:0x1000"));
}

// External masks are packed again when one is given up, and the modes must follow. Without Door's
// bit 20, "Door only" has an empty set like Off and disappears; Hall's event moves from bit 21 to
// bit 20, and "Hall and here" changes with it.
TEST_F(RecModes, GivingUpAnExternalEventMergesTheModesThatUsedIt)
{
    Gate().GetRecordEvents().push_back(RecordEventInfo(Bit(20), u"Door:Motion", u"d", u"10.0.0.6:2222:1:0x1000"));
    Gate().GetRecordEvents().push_back(RecordEventInfo(Bit(21), u"Hall:Motion", u"h", u"10.0.0.7:2222:1:0x1000"));
    Gate().GetRecordModes().emplace_back(4, Bit(20), Bit(20), u"Door only");
    Gate().GetRecordModes().emplace_back(5, Bit(21) | kMotion, Bit(21) | kMotion, u"Hall and here");
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        Prompts().QueueDialog([&](QDialog& x) {
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // Door
            auto* list = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST);
            // The box is checked at once because the context in Gate's list matches Door's key and
            // its Motion mask.
            EXPECT_EQ(CheckedRows(list), (std::vector<int>{kMotionRow}));
            SetChecked(list, kMotionRow, false);
            RecModesDialogsItem<QPushButton>(&x, IDOK)->click();
            return x.result();
        });
        d.findChild<QPushButton*>(QStringLiteral("1132"))->click();
        EXPECT_EQ(ModeNames(e.modes), (QStringList{"Off", "Continuous", "Sensor(Any)", "Motion", "Hall and here"}));
        const RecordModeList& modes = e.dialog.WorkingModes();
        EXPECT_EQ(modes[4].EventSet(), Bit(20) | kMotion) << "Hall's event moved to the first mask";
        // The previous set stays in the old numbering, with bit 21, so it still matches what was
        // stored before the renumbering.
        EXPECT_EQ(modes[4].PreviousEventSet(), Bit(21) | kMotion);
        EXPECT_EQ(e.dialog.WorkingEvents().size(), 18u);
        EXPECT_EQ(e.dialog.WorkingEvents()[17].Name(), QStringLiteral("Hall:Motion"));
        EXPECT_EQ(e.modes->currentRow(), 4);

        // Cancelling the external events changes nothing.
        Prompts().QueueDialog([&](QDialog& x) {
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
            tree->setCurrentItem(tree->topLevelItem(1));
            x.reject();
            return x.result();
        });
        // A copy is needed because modes refers to the dialog's live working list, which would
        // otherwise be compared with itself.
        const RecordModeList modesBefore = modes;
        d.findChild<QPushButton*>(QStringLiteral("1132"))->click();
        EXPECT_EQ(e.dialog.WorkingModes(), modesBefore);
        return IDCANCEL;
    });
}

TEST_F(RecModes, ExternalEventsTreeListsTheOtherCamerasByGroup)
{
    // Door uses Gate's Motion; Gate uses one of Lobby's events.
    Door().GetRecordEvents().push_back(RecordEventInfo(Bit(20), u"Gate:Motion", u"", u"10.0.0.5:2222:1:0x1000"));
    // Runs the dialog on its own, without the editor, so the external events come straight from
    // the test. Lobby's Sensor1 is given by its context, which is what marks Lobby as used.
    CExRecModes dialog;
    dialog.SetCameraList(&cameras);
    dialog.AttachCamera(&Gate());
    dialog.SetExternalEvents({RecordEventInfo(Bit(20), u"Lobby:Sensor1", u"", u"rtsp://h/s:0x8")});
    Prompts().QueueDialog([&](QDialog& x) {
        EXPECT_EQ(x.objectName(), QStringLiteral("212"));
        EXPECT_EQ(x.windowTitle(), QStringLiteral("Selecting external events"));
        auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
        auto* list = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST);
        EXPECT_EQ(list->topLevelItemCount(), 0) << "empty until a camera is chosen";
        EXPECT_EQ(list->columnWidth(0), CExRecModes::kEventColumnWidth);
        EXPECT_EQ(list->columnWidth(1), CExRecModes::kDescriptionColumnWidth);
        // Groups and cameras without a group share the root level in camera order, so the
        // positions 0, 1 and 2 are Yard, Hall and House throughout these tests.
        EXPECT_EQ(RowTexts(tree, 0), (QStringList{"Yard", "Hall", "House"}));
        QTreeWidgetItem* yard = tree->topLevelItem(0);
        QTreeWidgetItem* hall = tree->topLevelItem(1);
        QTreeWidgetItem* house = tree->topLevelItem(2);
        EXPECT_FALSE(yard->isExpanded());
        EXPECT_EQ(yard->childCount(), 1) << "Gate itself is not listed";
        EXPECT_EQ(house->childCount(), 1);
        // The counts were checked without stopping, so this return protects the child(0) calls
        // below.
        if (yard->childCount() != 1 || house->childCount() != 1)
            return IDCANCEL;
        EXPECT_EQ(yard->child(0)->text(0), QStringLiteral("Door"));
        EXPECT_FALSE(yard->child(0)->font(0).bold()) << "Door uses Gate's events, not the other way round";
        EXPECT_TRUE(house->child(0)->font(0).bold());

        // A camera without a group sits at the root and lists nothing; a group neither.
        tree->setCurrentItem(hall);
        // Hall is a camera, but at the root it cannot supply events, so the dialog treats it like
        // a group and lists nothing.
        EXPECT_EQ(dialog.ListedCamera(), nullptr);
        tree->setCurrentItem(yard);
        EXPECT_EQ(dialog.ListedCamera(), nullptr);
        EXPECT_EQ(list->topLevelItemCount(), 0);

        // The keyboard chooses as the mouse does.
        ShowAndWait(x);
        tree->setFocus();
        // Yard is current and collapsed: Right opens it and Down moves to its first child, Door.
        // The keys need the active window and the focus set above.
        QTest::keyClick(tree, Qt::Key_Right);
        QTest::keyClick(tree, Qt::Key_Down);
        EXPECT_EQ(dialog.ListedCamera(), &Door());
        // Door has 18 events by now, but the one it borrows from Gate is not offered, which leaves
        // its 17 own events.
        EXPECT_EQ(list->topLevelItemCount(), 17);
        EXPECT_TRUE(CheckedRows(list).empty());

        tree->setCurrentItem(house->child(0));
        EXPECT_EQ(dialog.ListedCamera(), cameras[3].get());
        EXPECT_EQ(CheckedRows(list), (std::vector<int>{kSensor1Row}));
        // Filling the list checks Sensor1 from code, which emits the same signal as an operator's
        // check. The dialog must not take that for a new choice.
        EXPECT_EQ(dialog.GetExternalEvents().size(), 1u) << "filling the list adds and removes nothing";
        x.reject();
        return x.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

// A new event takes the lowest free mask from bit 20 up. Bit 21 is reserved here, so the three
// checks give bits 20, 22 and 23.
TEST_F(RecModes, CheckingAddsExternalEventsAndUncheckingRenumbers)
{
    CExRecModes dialog;
    dialog.SetCameraList(&cameras);
    dialog.AttachCamera(&Gate());
    dialog.SetReservedMasks(Bit(21));  // e.g. a mode holding a bit the recorder set
    Prompts().QueueDialog([&](QDialog& x) {
        auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
        auto* list = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // Door
        // The description is typed before the row is checked and still has to end up in the event
        // that the check creates.
        list->topLevelItem(kMotionRow)->setText(1, QStringLiteral("door motion"));
        SetChecked(list, kMotionRow, true);
        SetChecked(list, kSensor1Row, true);
        tree->setCurrentItem(tree->topLevelItem(2)->child(0));  // Lobby
        SetChecked(list, kSensor2Row, true);
        // A reference to the dialog's own list, so the later checks see each addition and removal
        // without fetching it again.
        const RecordEventList& ext = dialog.GetExternalEvents();
        EXPECT_EQ(ext.size(), 3u);
        EXPECT_EQ(ext[0].Mask(), Bit(20));
        EXPECT_EQ(ext[0].Name(), QStringLiteral("Door:Motion"));
        EXPECT_EQ(ext[0].Description(), QStringLiteral("door motion"));
        EXPECT_EQ(ext[0].Context(), QStringLiteral("10.0.0.6:2222:1:0x1000"));
        EXPECT_EQ(ext[1].Mask(), Bit(22)) << "a reserved bit is skipped";
        EXPECT_EQ(ext[2].Mask(), Bit(23));
        EXPECT_EQ(ext[2].Context(), QStringLiteral("rtsp://h/s:0x10"));

        tree->setCurrentItem(tree->topLevelItem(0)->child(0));  // Door again
        EXPECT_EQ(CheckedRows(list), (std::vector<int>{kSensor1Row, kMotionRow}));
        // Taking away Door's Motion packs the other two: Door's Sensor1 goes from bit 22 to 20 and
        // Lobby's Sensor2 from 23 to 21. Checking Motion again then gets bit 22 and a place at the
        // end.
        SetChecked(list, kMotionRow, false);
        EXPECT_EQ(ext.size(), 2u);
        EXPECT_EQ(ext[0].Context(), QStringLiteral("10.0.0.6:2222:1:0x8"));
        EXPECT_EQ(ext[0].Mask(), Bit(20)) << "renumbered from the first mask";
        EXPECT_EQ(ext[1].Mask(), Bit(21));
        SetChecked(list, kMotionRow, true);
        EXPECT_EQ(ext.back().Mask(), Bit(22)) << "the lowest mask nothing uses";
        EXPECT_TRUE(Prompts().Messages().empty());
        RecModesDialogsItem<QPushButton>(&x, IDOK)->click();
        return x.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetExternalEvents().size(), 3u);
}

// A refused check must undo itself: the box goes back to unchecked, the events stay as they were
// and one message tells why. The dialog can still be closed with OK.
TEST_F(RecModes, ExternalEventsAreRefusedWhenTheRangeIsFullOrTheKeyTooLong)
{
    RecordEventList full;
    for (int i = 0; i < kExternalMaskCount; ++i)
        full.push_back(RecordEventInfo(ExternalMask(i), u"x", u"", QStringLiteral("x:1:1:0x%1").arg(i)));
    // Appended last, so its group "Far" stands at position 3 of the tree, after Yard, Hall and
    // House. The 250 characters make the context too long to be used.
    cameras.push_back(RecModesDialogsCamera(u"Far", u"Long", QString(250, u'a')));
    struct Case {
        const char* what;
        RecordEventList external;
        // Position of the camera's group at the root of the tree; the camera taken is that group's
        // first child.
        int group;
        const char* message;
    } cases[] = {
        {"range full", full, 0,
         "No more events of other cameras can be used: a camera can use at most 40 of them."},
        {"key too long", {}, 3, "The events of this camera cannot be used: its address is too long."},
    };
    for (const Case& c : cases) {
        Prompts().Clear();
        CExRecModes dialog;
        dialog.SetCameraList(&cameras);
        dialog.AttachCamera(&Gate());
        dialog.SetExternalEvents(c.external);
        Prompts().QueueDialog([&](QDialog& x) {
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_CAMERA_TREE);
            auto* list = RecModesDialogsItem<QTreeWidget>(&x, CExRecModes::IDC_EVENT_LIST);
            tree->setCurrentItem(tree->topLevelItem(c.group)->child(0));
            // The refusal happens inside this call, so the box can be read on the next line.
            SetChecked(list, kMotionRow, true);
            EXPECT_EQ(list->topLevelItem(kMotionRow)->checkState(0), Qt::Unchecked) << c.what;
            EXPECT_EQ(dialog.GetExternalEvents().size(), c.external.size()) << c.what;
            if (const auto* m = OnlyMessage()) {
                EXPECT_EQ(m->text, QString::fromLatin1(c.message));
                EXPECT_EQ(m->caption, QStringLiteral("Selecting external events"));
            }
            RecModesDialogsItem<QPushButton>(&x, IDOK)->click();
            return x.result();
        });
        EXPECT_EQ(dialog.DoModal(), IDOK) << c.what;
    }
}

TEST_F(RecModes, CopyDialogCopiesTheCheckedModesOfTheListedCamera)
{
    // Door's modes: one over Gate's Sensor1 (through Door's external event)
    // and Door's own Motion, one over Hall's Motion.
    RecordEventList& doorEvents = Door().GetRecordEvents();
    // The same event has two forms. For Door it is external bit 20, but its context names Gate's
    // Sensor1, so once copied to Gate it must become Gate's own 0x8 and not an external event.
    doorEvents.push_back(RecordEventInfo(Bit(20), u"Gate:Sensor1", u"", u"10.0.0.5:2222:1:0x8"));
    doorEvents.push_back(RecordEventInfo(Bit(21), u"Hall:Motion", u"hall", u"10.0.0.7:2222:1:0x1000"));
    Door().GetRecordModes().emplace_back(6, Bit(20) | kMotion, 0, u"Gate and door");
    Door().GetRecordModes().emplace_back(4, Bit(21), 0, u"Hall");

    // Copies of Gate's lists serve as the target. The dialog gets pointers to them and writes
    // there on OK, so both must outlive DoModal.
    RecordModeList modes = Gate().GetRecordModes();
    RecordEventList events = Gate().GetRecordEvents();
    CCopyRecModes dialog;
    dialog.SetCameraList(&cameras);
    dialog.AttachCamera(&Gate());
    dialog.SetTargetLists(&modes, &events);
    Prompts().QueueDialog([&](QDialog& x) {
        EXPECT_EQ(x.objectName(), QStringLiteral("232"));
        EXPECT_EQ(x.windowTitle(), QStringLiteral("Copy recording modes"));
        auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CCopyRecModes::IDC_CAMERA_TREE);
        auto* list = RecModesDialogsItem<QTreeWidget>(&x, CCopyRecModes::IDC_MODE_LIST);
        auto* ok = RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_OK);
        // OK is neither default nor auto-default, so Enter pressed in the tree or the list does
        // not start the copy.
        EXPECT_FALSE(ok->isDefault());
        EXPECT_FALSE(ok->autoDefault());
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Recording mode"));
        EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Events"));
        EXPECT_EQ(list->columnWidth(0), CCopyRecModes::kModeColumnWidth);
        EXPECT_EQ(list->columnWidth(1), CCopyRecModes::kEventsColumnWidth);
        EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
        EXPECT_TRUE(tree->topLevelItem(2)->isExpanded());

        tree->setCurrentItem(tree->topLevelItem(1));  // Hall, at the root: not choosable
        EXPECT_EQ(list->topLevelItemCount(), 0);
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        EXPECT_EQ(dialog.ListedCamera(), &Door());
        EXPECT_EQ(RowTexts(list, 0),
                  (QStringList{"Off", "Continuous", "Sensor(Any)", "Motion", "Gate and door", "Hall"}));
        EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("Sensor1; Sensor2; Sensor3; Sensor4"));
        // Event names follow the order of the event list, own events before external ones, so
        // Motion comes before Gate:Sensor1.
        EXPECT_EQ(list->topLevelItem(4)->text(1), QStringLiteral("Motion; Gate:Sensor1"));
        EXPECT_TRUE(CheckedRows(list).empty());
        RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_SELECT_ALL)->click();
        EXPECT_EQ(CheckedRows(list).size(), 6u);
        RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_CLEAR_ALL)->click();
        EXPECT_TRUE(CheckedRows(list).empty());
        // Checked on purpose: its set is already in the target, so it is passed over without a
        // message. Of the three checked modes two arrive, giving 4 + 2 = 6.
        SetChecked(list, 3, true);  // Motion: the same set as Gate's Motion
        SetChecked(list, 4, true);
        SetChecked(list, 5, true);
        ok->click();
        return x.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(modes.size(), 6u);
    EXPECT_EQ(modes[4].Name(), QStringLiteral("Gate and door"));
    EXPECT_EQ(modes[4].EventSet(), kSensor1 | kMotion) << "Gate's own Sensor1";
    // A copied mode keeps its own colour, 6 here, where a mode added in the editor takes a free
    // one.
    EXPECT_EQ(modes[4].Colour(), 6);
    // Hall's Motion was bit 21 in Door's numbering. Gate has no external events yet, so it is
    // added there under the first mask, bit 20, and the mode's set is rewritten to match.
    EXPECT_EQ(modes[5].EventSet(), Bit(20));
    EXPECT_EQ(modes[5].Colour(), 4);
    ASSERT_EQ(events.size(), 18u);
    EXPECT_EQ(events[17].Context(), QStringLiteral("10.0.0.7:2222:1:0x1000"));
    EXPECT_EQ(events[17].Name(), QStringLiteral("Hall:Motion"));
    EXPECT_TRUE(Prompts().Messages().empty());
}

TEST_F(RecModes, CopyWithoutAListedCameraCopiesNothing)
{
    RecordModeList modes = Gate().GetRecordModes();
    RecordEventList events = Gate().GetRecordEvents();
    CCopyRecModes dialog;
    dialog.SetCameraList(&cameras);
    dialog.AttachCamera(&Gate());
    dialog.SetTargetLists(&modes, &events);
    Prompts().QueueDialog([&](QDialog& x) {
        // OK with no camera chosen still ends with IDOK, so that result does not prove that
        // something was copied.
        RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_OK)->click();
        return x.result();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(modes, Gate().GetRecordModes());
    EXPECT_EQ(events, Gate().GetRecordEvents());
}

// Gate's external masks are all in use and the copied mode needs one more, for Hall's Motion. The
// mode is left out whole instead of arriving with an incomplete set, and the message comes up
// once.
TEST_F(RecModes, CopyIntoAFullRangeSaysWhyAModeWasLeftOut)
{
    RecordEventList& gateEvents = Gate().GetRecordEvents();
    for (int i = 0; i < kExternalMaskCount; ++i)
        gateEvents.push_back(RecordEventInfo(ExternalMask(i), u"x", u"", QStringLiteral("x:1:1:0x%1").arg(i)));
    Door().GetRecordEvents().push_back(RecordEventInfo(Bit(20), u"Hall:Motion", u"", u"10.0.0.7:2222:1:0x1000"));
    Door().GetRecordModes().emplace_back(6, Bit(20), 0, u"Hall");
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        Prompts().QueueDialog([&](QDialog& x) {
            auto* tree = RecModesDialogsItem<QTreeWidget>(&x, CCopyRecModes::IDC_CAMERA_TREE);
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            SetChecked(RecModesDialogsItem<QTreeWidget>(&x, CCopyRecModes::IDC_MODE_LIST), 4, true);
            RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_OK)->click();
            return x.result();
        });
        d.findChild<QPushButton*>(QStringLiteral("1545"))->click();
        EXPECT_EQ(e.dialog.WorkingModes().size(), 4u);
        // 17 own events and the 40 external ones that were there before; nothing was added for the
        // mode left out.
        EXPECT_EQ(e.dialog.WorkingEvents().size(), 57u);
        if (const auto* m = OnlyMessage()) {
            EXPECT_EQ(m->caption, QStringLiteral("Copy recording modes"));
        }
        return IDCANCEL;
    });
}

TEST_F(RecModes, ModeRowsShowTheirLegendColours)
{
    // Eleven modes from a recorder, one with a colour outside the table.
    RecordModeList& modes = Gate().GetRecordModes();
    modes[1].SetColour(12);
    // Brings the list to eleven modes. Colours run from 4 to 9 and the last is 10 % 10 = 0, while
    // the bits from 24 to 30 keep the sets distinct.
    for (int i = 4; i < 11; ++i)
        modes.emplace_back(i % 10, Bit(20 + i), 0, QStringLiteral("m%1").arg(i));
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        // Tall enough for eleven rows; a row outside the viewport would not be in the grabbed
        // image.
        e.modes->resize(e.modes->width(), 600);
        ShowAndWait(d);
        // The selection highlight would otherwise be part of the picture that is sampled.
        e.modes->clearSelection();
        const QImage image = e.modes->viewport()->grab().toImage();
        // Samples the middle of a row's swatch, away from its edges. visualItemRect answers in
        // viewport coordinates, which is also what the image covers.
        const auto swatch = [&](int row) {
            const QRect r = CLegendDelegate::SwatchRect(e.modes->visualItemRect(e.modes->item(row)));
            return image.pixelColor(r.center());
        };
        EXPECT_EQ(swatch(0), LegendBrushColour(0));
        EXPECT_EQ(swatch(0), QColor(255, 245, 245));
        EXPECT_EQ(swatch(1), QColor(192, 192, 192)) << "colour 12 draws grey";
        EXPECT_EQ(swatch(9), QColor(0, 128, 0));
        const QRect eleventh = e.modes->visualItemRect(e.modes->item(10));
        // Row 10 must lie inside the picture, or the next check would pass for the wrong reason.
        // The row has colour 0, so a drawn swatch would give exactly LegendBrushColour(0).
        EXPECT_TRUE(image.rect().contains(eleventh.center()));
        EXPECT_NE(swatch(10), LegendBrushColour(0)) << "rows from the eleventh on are not drawn";
        QStyleOptionViewItem option;
        option.initFrom(e.modes);
        const QModelIndex index = e.modes->model()->index(0, 0);
        // Compares with a plain delegate given the same option, so the check holds for whatever
        // font and style are in use.
        EXPECT_EQ(e.modes->itemDelegate()->sizeHint(option, index).height(),
                  QStyledItemDelegate().sizeHint(option, index).height() + CLegendDelegate::kExtraRowHeight);
        return IDCANCEL;
    });
}

TEST_F(RecModes, LanguageTextsReplaceTheBuiltInOnesKeyByKey)
{
    // Loaded before the dialogs are built, which read their texts then. Each dialog has its own
    // section and the OK text comes from COMMON, so one entry changes all three; keys left out
    // here show the built-in English.
    ASSERT_TRUE(GetLanguage()->InitXML(QStringLiteral(
        "<localization><COMMON><ok>Gut</ok></COMMON><EDIT_REC_MODES_DLG><dlg_caption>Aufnahmemodi</dlg_caption>"
        "<btn_add>Dazu</btn_add><grid_event>Ereignis</grid_event>"
        "<msg_e_legend_already_exists>Gibt es schon: %s</msg_e_legend_already_exists></EDIT_REC_MODES_DLG>"
        "<EXTERNAL_REC_MODES_DLG><group_cam_list>Kameras</group_cam_list></EXTERNAL_REC_MODES_DLG>"
        "<COPY_REC_MODES_DLG><btn_select_all>Alle</btn_select_all><grid_events>Ereignisse</grid_events>"
        "</COPY_REC_MODES_DLG></localization>")));
    CEditRecModes dialog;
    RunEditor(dialog, [&](QDialog& d) {
        Editor e(d);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Aufnahmemodi"));
        EXPECT_EQ(e.add->text(), QStringLiteral("Dazu"));
        EXPECT_EQ(e.modify->text(), QStringLiteral("Modify")) << "a missing key keeps the built-in text";
        EXPECT_EQ(e.ok->text(), QStringLiteral("Gut"));
        EXPECT_EQ(e.events->headerItem()->text(0), QStringLiteral("Ereignis"));
        EXPECT_EQ(e.events->headerItem()->text(1), QStringLiteral("Description"));
        e.CheckOnly({kMotionRow});
        e.Type(QStringLiteral("again"));
        e.add->click();
        if (const auto* m = OnlyMessage()) {
            // The %s in the translated text is replaced by the name of the mode that has the set,
            // as %1 is in the expected English text.
            EXPECT_EQ(m->text, QStringLiteral("Gibt es schon: Motion"));
            EXPECT_EQ(m->caption, QStringLiteral("Aufnahmemodi"));
        }

        Prompts().QueueDialog([](QDialog& x) {
            EXPECT_EQ(x.windowTitle(), QStringLiteral("Selecting external events"));
            // The title is read as a property, so the test need not know which widget class draws
            // the group.
            EXPECT_EQ(x.findChild<QWidget*>(QStringLiteral("1134"))->property("title").toString(),
                      QStringLiteral("Kameras"));
            EXPECT_EQ(RecModesDialogsItem<QPushButton>(&x, IDOK)->text(), QStringLiteral("Gut"));
            return IDCANCEL;
        });
        d.findChild<QPushButton*>(QStringLiteral("1132"))->click();
        Prompts().QueueDialog([](QDialog& x) {
            EXPECT_EQ(RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_SELECT_ALL)->text(),
                      QStringLiteral("Alle"));
            EXPECT_EQ(RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_CLEAR_ALL)->text(),
                      QStringLiteral("Clear all"));
            EXPECT_EQ(RecModesDialogsItem<QPushButton>(&x, CCopyRecModes::IDC_OK)->text(), QStringLiteral("Gut"));
            auto* list = RecModesDialogsItem<QTreeWidget>(&x, CCopyRecModes::IDC_MODE_LIST);
            EXPECT_EQ(list->headerItem()->text(1), QStringLiteral("Ereignisse"));
            return IDCANCEL;
        });
        d.findChild<QPushButton*>(QStringLiteral("1545"))->click();
        // The editor itself counts as one, and the external events and copy dialogs make three; a
        // button that opened nothing would show up here.
        EXPECT_EQ(Prompts().DialogsRun(), 3);
        return IDCANCEL;
    });
}
