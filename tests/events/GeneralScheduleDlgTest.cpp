// The general schedule dialog offscreen: what it lists and shows, adding,
// renaming in place and deleting, which controls are enabled, what Apply and
// OK send the owner, and the refusal to apply a set that could not be read.

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include "ScheduleDialogTestSupport.h"
#include "events/GeneralScheduleDlg.h"
#include "support/TestEnv.h"
#include "view/ViewMessages.h"

using namespace std::chrono_literals;
using scheduletest::DialogTest;
using testsupport::WaitUntil;

namespace {

// Drives the general schedule dialog without a visible window and checks both its controls and
// what it sends its owner. A test feeds schedules to the dialog as XML, and Run queues a callback
// that clicks and types while the modal call is in progress. What the dialog sent is then parsed
// back with Read and compared field by field, so the checks do not depend on how the XML is laid
// out. The message boxes and owner messages are recorded in the prompts and owner members
// inherited from DialogTest, and tests that loop over cases clear what they count before the next
// case. The callback has to be queued before the dialog starts, and edits have to follow the
// dialog's own enabling rules, a day before an hourly or slot setting.
QString ScheduleXml(int id, const char* name, int mask)
{
    // The mask is written with a trailing l, so 2 becomes 2l. The chained arg calls substitute one
    // after another, so a name that itself contained %3 would have the mask put into it, and a
    // name with markup characters would not be escaped.
    return QStringLiteral("<schedule id=\"%1\"><name>%2</name><weekly_mask>%3l</weekly_mask>"
                          "<daily enabled=\"0\">0</daily></schedule>")
        .arg(id)
        .arg(QString::fromUtf8(name))
        .arg(mask);
}

// Night (7) before Day (3), as the recorder lists them.
const QString kTwo = QStringLiteral("<general_schedule>") + ScheduleXml(7, "Night", 2) + ScheduleXml(3, "Day", 0) +
                     QStringLiteral("</general_schedule>");

// A parse failure is recorded with the offending text but does not stop the test, because a
// function that returns a value cannot use ASSERT. Callers therefore go on with whatever the store
// then holds.
CScheduleStore Read(const QString& text)
{
    CScheduleStore store;
    EXPECT_EQ(store.SetXmlText(text), S_OK) << text.toStdString();
    return store;
}

// Adds to the shared dialog fixture a way to run this dialog to its end, to read its list, and to
// send it raw key and mouse events.
class GeneralScheduleDlgTest : public DialogTest {
protected:
    // Runs the dialog; `operate` acts on it while it runs.
    int Run(CGeneralScheduleDlg& dialog, std::function<void()> operate)
    {
        // The callback is queued first because RunModal returns only after the dialog has ended.
        // It hands back d.result(), the result left by the last click in `operate`, so a test that
        // ends with Click(&dialog, 2) gets IDCANCEL. A failed ASSERT inside `operate` leaves just
        // that lambda, and the checks after Run still execute.
        prompts->QueueDialog([operate](QDialog& d) {
            operate();
            return d.result();
        });
        return dialog.RunModal(nullptr);
    }
    // Reads column 1, which holds the name, from top to bottom, so a comparison covers the row
    // order as well as the names.
    static QStringList Names(const CGeneralScheduleDlg& dialog)
    {
        QStringList names;
        for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
            names << dialog.List()->topLevelItem(i)->text(1);
        return names;
    }
    // Sends the press alone, without a release. sendEvent delivers it before returning, so the
    // effect can be checked on the next line. The target may close itself in response, so callers
    // ask for RenameEdit() again afterwards.
    static void Key(QWidget* target, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
    // Delivers a left button press near the widget's corner, with no release. Going through
    // sendEvent means that event filters see it before the target does, as they would a real
    // press.
    static void Press(QWidget* target)
    {
        const QPointF at(2, 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }
};

// A set that failed to load can still be edited in the dialog, but neither Apply nor OK may send
// it, since the owner would put the nearly empty set in place of the stored one.
TEST_F(GeneralScheduleDlgTest, ASetThatWasNotReadIsNeverApplied)
{
    // The texts fail in different ways: nothing at all, well-formed XML with another root, an id
    // that is not a number, and XML that is cut off. The mode picks the wording: 0 and 1 expect
    // the NVR message, 2 the file play one.
    const struct {
        const char* what;
        int mode;
        const char* text;
        const char* message;
    } cases[] = {
        {"no reply from the recorder", 0, "",
         "The schedules could not be read from the NVR, so changes cannot be applied: they would replace every "
         "schedule of the NVR."},
        {"another document", 1, "<answer/>",
         "The schedules could not be read from the NVR, so changes cannot be applied: they would replace every "
         "schedule of the NVR."},
        {"a damaged set", 0, "<general_schedule><schedule id=\"abc\"/></general_schedule>",
         "The schedules could not be read from the NVR, so changes cannot be applied: they would replace every "
         "schedule of the NVR."},
        {"the file-play schedules", 2, "<general_schedule",
         "The file play schedules could not be read, so changes cannot be applied: they would replace every saved "
         "schedule."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The prompts and the owner outlive a case, so both are emptied here; otherwise the exact
        // message list compared below would include the previous case's entries.
        prompts->Clear();
        owner.messages.clear();
        CGeneralScheduleDlg dialog(c.mode, owner.Window());
        dialog.SetScheduleStoreXML(QString::fromUtf8(c.text));
        EXPECT_FALSE(dialog.IsLoaded());
        const int result = Run(dialog, [&] {
            EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
            Click(&dialog, CGeneralScheduleDlg::IDC_ADD);
            // Adding works even though nothing was loaded. It gives Apply and OK a real change to
            // refuse, so the refusal cannot be put down to an unmodified dialog.
            ASSERT_EQ(dialog.List()->topLevelItemCount(), 1);
            Click(&dialog, CGeneralScheduleDlg::IDC_APPLY);
            Click(&dialog, 1);  // OK stays open
            EXPECT_TRUE(dialog.IsModified());
            Click(&dialog, 2);
        });
        EXPECT_EQ(result, platform::IDCANCEL);
        EXPECT_TRUE(owner.messages.empty()) << "nothing goes to the owner";
        // The same text is expected twice, once for Apply and once for OK. Cancel adds none.
        EXPECT_EQ(MessageTexts(), (QStringList{QString::fromUtf8(c.message), QString::fromUtf8(c.message)}));
        // The schedule added above does not show up here: for a set that was not read, the getter
        // returns this bare element instead of a set that a caller could mistake for the real one.
        EXPECT_EQ(dialog.GetScheduleStoreXML(), QStringLiteral("<schedule />"));
    }
}

// Loads the same two schedules in modes 0, 1 and 2. The mode changes the window title and travels
// back in wParam, while the editing and the XML sent are the same.
TEST_F(GeneralScheduleDlgTest, OkSendsTheWholeSetInTheDialogsMode)
{
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        owner.messages.clear();
        CGeneralScheduleDlg dialog(mode, owner.Window());
        dialog.SetScheduleStoreXML(kTwo);
        ASSERT_TRUE(dialog.IsLoaded());
        const int result = Run(dialog, [&] {
            EXPECT_EQ(dialog.windowTitle(),
                      mode == 2 ? QStringLiteral("File play schedule setup") : QStringLiteral("Schedule setup"));
            EXPECT_EQ(Names(dialog), (QStringList{"Night", "Day"}));
            EXPECT_EQ(dialog.CurrentSchedule(), 3) << "the smallest id is shown";
            // Id 3 is smaller than 7 but stands second in the list, so the selected row is row 1.
            // Choosing the first row instead would select Night.
            EXPECT_EQ(dialog.List()->selectedItems().value(0), dialog.List()->topLevelItem(1));
            // This button is disabled until something is edited, and the same check after the
            // edits below expects it enabled.
            EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("1701"))->isEnabled());
            // The day comes first because a schedule without days has its hourly box disabled, and
            // click() on a disabled button does nothing. Day had mask 0, so setting bit 1 gives
            // the mask 2 expected below.
            dialog.DayBox(1)->click();  // Monday
            dialog.HourlyBox()->click();
            dialog.MinuteEdit()->setText(QStringLiteral("25"));
            EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("1701"))->isEnabled());
            Click(&dialog, 1);
        });
        EXPECT_EQ(result, platform::IDOK);
        ASSERT_EQ(owner.messages.size(), 1u);
        EXPECT_EQ(owner.messages[0].msg, WM_VIEW_SCHEDULE_APPLY);
        EXPECT_EQ(owner.messages[0].wParam, static_cast<WPARAM>(mode));
        const CScheduleStore sent = Read(owner.messages[0].text);
        // The order is the one that was loaded, 7 before 3, not ascending ids. Night's mask of 2
        // is checked further down to show that editing Day left it alone.
        EXPECT_EQ(sent.Order(), (std::vector<std::int32_t>{7, 3}));
        EXPECT_EQ(sent.Find(3)->weeklyMask, 2u);
        EXPECT_EQ(sent.Find(3)->hourlyEnabled, 1);
        EXPECT_EQ(sent.Find(3)->hourlyMinute, 25);
        EXPECT_EQ(sent.Find(7)->weeklyMask, 2u);
        // After OK the dialog's getter returns the very text that was sent, and the modified flag
        // is cleared because the owner accepted it.
        EXPECT_EQ(dialog.GetScheduleStoreXML(), owner.messages[0].text);
        EXPECT_FALSE(dialog.IsModified());
    }
}

// A slot keeps its time as seconds since 1970, with the year replaced by 2000, whatever year the
// picker shows.
TEST_F(GeneralScheduleDlgTest, ASpecificTimeIsKeptAsItsTimeOfDayIn2000)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    QDate pickerDate;
    Run(dialog, [&] {
        // Two steps unlock the picker: a day enables the slot boxes, and checking box 4 enables
        // its picker.
        dialog.DayBox(0)->click();
        EXPECT_FALSE(dialog.SlotTime(4)->isEnabled());
        dialog.SlotBox(4)->click();
        EXPECT_TRUE(dialog.SlotTime(4)->isEnabled());
        // The time is changed within the picker's own value, so the month and day stay as the
        // dialog set them. They are noted in pickerDate because the expected value depends on
        // them.
        QDateTime picked = dialog.SlotTime(4)->dateTime();
        pickerDate = picked.date();
        picked.setTime(QTime(8, 30, 15));
        dialog.SlotTime(4)->setDateTime(picked);
        Click(&dialog, 1);
    });
    ASSERT_EQ(owner.messages.size(), 1u);
    const CScheduleStore sent = Read(owner.messages[0].text);
    const ScheduleSpecificTime slot = sent.Find(3)->specificTimes[4];
    EXPECT_EQ(slot.enabled, 1);
    // Built in local time from the picker's month and day. 2000 is a leap year, so even 29
    // February gives a valid date here.
    const QDateTime want(QDate(2000, pickerDate.month(), pickerDate.day()), QTime(8, 30, 15));
    EXPECT_EQ(slot.time, static_cast<std::int32_t>(want.toSecsSinceEpoch()));
}

// Walks through the enabling rules one step at a time: no schedule, a schedule without days, a day
// set, and then hourly switched on.
TEST_F(GeneralScheduleDlgTest, ControlsFollowTheCurrentScheduleAndItsDays)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    // A root element with no schedules is a set that was read and is empty, unlike the unreadable
    // texts of the first test.
    dialog.SetScheduleStoreXML(QStringLiteral("<general_schedule/>"));
    Run(dialog, [&] {
        // No schedule: nothing to edit, nothing to delete.
        EXPECT_FALSE(dialog.DayBox(0)->isEnabled());
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("1113"))->isEnabled());
        Click(&dialog, CGeneralScheduleDlg::IDC_ADD);
        // A new schedule without days: only the day boxes.
        EXPECT_TRUE(dialog.DayBox(7)->isEnabled());
        EXPECT_FALSE(dialog.SlotBox(0)->isEnabled());
        EXPECT_FALSE(dialog.HourlyBox()->isEnabled());
        EXPECT_FALSE(dialog.MinuteEdit()->isEnabled());
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("1113"))->isEnabled());
        // Box 7 stands for holidays rather than a weekday, yet it counts as a day and unlocks the
        // slot and hourly boxes.
        dialog.DayBox(7)->click();  // holidays
        EXPECT_TRUE(dialog.SlotBox(0)->isEnabled());
        EXPECT_FALSE(dialog.SlotTime(0)->isEnabled()) << "its box is not checked";
        EXPECT_TRUE(dialog.HourlyBox()->isEnabled());
        EXPECT_FALSE(dialog.MinuteEdit()->isEnabled()) << "hourly is off";
        dialog.HourlyBox()->click();
        EXPECT_TRUE(dialog.MinuteEdit()->isEnabled());
        Click(&dialog, 2);
    });
    EXPECT_TRUE(owner.messages.empty()) << "Cancel after edits sends nothing";
}

// Add moves the dialog to the new schedule, so what was edited on the previous one has to be
// stored before the controls are refilled.
TEST_F(GeneralScheduleDlgTest, AddNamesPastTakenNamesAndKeepsTheEditsOfTheScheduleShownBefore)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(QStringLiteral("<general_schedule>") + ScheduleXml(1, "Schedule 1", 0) +
                               ScheduleXml(2, "Schedule 3", 0) + QStringLiteral("</general_schedule>"));
    Run(dialog, [&] {
        ASSERT_EQ(dialog.CurrentSchedule(), 1);
        dialog.DayBox(6)->click();  // Saturday on Schedule 1, then Add at once
        Click(&dialog, CGeneralScheduleDlg::IDC_ADD);
        // With two schedules present the first number tried is 3. That name is taken, so the new
        // one becomes Schedule 4; the gap at 2 is not used.
        EXPECT_EQ(Names(dialog), (QStringList{"Schedule 1", "Schedule 3", "Schedule 4"}));
        ASSERT_TRUE(dialog.CurrentSchedule().has_value());
        // The new id is not known in advance, so the test checks just that it differs from the
        // schedule shown before. Further down the new schedule is looked up through the third
        // entry of the order.
        EXPECT_NE(*dialog.CurrentSchedule(), 1);
        EXPECT_FALSE(dialog.DayBox(6)->isChecked()) << "the new schedule has no days";
        // The in-place rename of the new name follows.
        ASSERT_TRUE(WaitUntil([&] { return dialog.RenameEdit() != nullptr; }, 20s));
        EXPECT_EQ(dialog.RenameEdit()->text(), QStringLiteral("Schedule 4"));
        // Escape closes the edit and leaves the generated name, which the sent set confirms at the
        // end.
        Key(dialog.RenameEdit(), Qt::Key_Escape);
        EXPECT_EQ(dialog.RenameEdit(), nullptr);
        Click(&dialog, 1);
    });
    ASSERT_EQ(owner.messages.size(), 1u);
    const CScheduleStore sent = Read(owner.messages[0].text);
    EXPECT_EQ(sent.Find(1)->weeklyMask, 1u << 6) << "Saturday was not lost by the addition";
    ASSERT_EQ(sent.Order().size(), 3u);
    EXPECT_EQ(sent.Find(sent.Order()[2])->name, QStringLiteral("Schedule 4"));
}

// The rename that follows Add, asked for at once and ended, is not opened a
// second time by the delayed one: the operator's next click would go to it.
TEST_F(GeneralScheduleDlgTest, ARenameOpenedBeforeTheDelayedOneIsTheOnlyOne)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    Run(dialog, [&] {
        Click(&dialog, CGeneralScheduleDlg::IDC_ADD);
        // Called straight after Add, before the event loop has run again, so this rename opens
        // ahead of the delayed one.
        dialog.RenameInPlace();
        ASSERT_NE(dialog.RenameEdit(), nullptr);
        dialog.RenameEdit()->setText(QStringLiteral("Lunch"));
        Key(dialog.RenameEdit(), Qt::Key_Return);
        ASSERT_EQ(dialog.RenameEdit(), nullptr);
        // qWait keeps processing events, so a delayed rename that was still pending would open
        // during the wait. A plain sleep would hold it back and prove nothing.
        QTest::qWait(300);  // well past the delay of the rename after Add
        EXPECT_EQ(dialog.RenameEdit(), nullptr) << "a second rename opened over the name";
        Click(&dialog, 2);
    });
}

// Covers the ways to end an in-place rename: Enter and a press elsewhere both try to accept the
// text, and a name that is taken or empty keeps the edit open.
TEST_F(GeneralScheduleDlgTest, RenameInPlaceTakesOnlyAFreeNameAndSwallowsClicksUntilThen)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    Run(dialog, [&] {
        ASSERT_EQ(dialog.CurrentSchedule(), 3);
        dialog.RenameInPlace();
        // The pointer is reused through the refusals, where comparing it also proves that the same
        // edit stayed open. Once a name is accepted the edit is gone, so later lines fetch it
        // again.
        QLineEdit* edit = dialog.RenameEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("Day"));
        EXPECT_EQ(edit->maxLength(), 32);

        const struct {
            const char* name;
            bool viaEnter;
        } refused[] = {{"Night", true}, {"", true}, {"Night", false}};
        for (const auto& r : refused) {
            edit->setText(QString::fromUtf8(r.name));
            if (r.viaEnter)
                Key(edit, Qt::Key_Return);
            else
                Press(dialog.List()->viewport());  // a click elsewhere
            EXPECT_EQ(dialog.RenameEdit(), edit) << r.name << ": the edit stays open";
            EXPECT_EQ(Names(dialog), (QStringList{"Night", "Day"}));
        }
        // Three refused attempts must not count as a change.
        EXPECT_FALSE(dialog.IsModified());

        edit->setText(QStringLiteral("Evening"));
        // The press accepts Evening and goes no further. The list checked below still has two
        // rows, so the button under the press did not act.
        Press(dialog.findChild<QPushButton*>(QStringLiteral("1004")));  // swallowed: no schedule added
        EXPECT_EQ(dialog.RenameEdit(), nullptr);
        EXPECT_EQ(Names(dialog), (QStringList{"Night", "Evening"}));
        EXPECT_TRUE(dialog.IsModified());

        // Its own name again is fine and changes nothing.
        dialog.RenameInPlace();
        ASSERT_NE(dialog.RenameEdit(), nullptr);
        // Key_Enter is the keypad key, whereas Key_Return above is the main one; both have to
        // finish the rename.
        Key(dialog.RenameEdit(), Qt::Key_Enter);
        EXPECT_EQ(dialog.RenameEdit(), nullptr);
        Click(&dialog, 2);
    });
    EXPECT_EQ(dialog.Store().Schedules().size(), 2u);
}

// Deleting asks first if file play sessions or virtual events refer to the schedule, and the
// question names those uses. Both texts below refer to schedule 3, Day, which is the one selected
// on opening.
TEST_F(GeneralScheduleDlgTest, DeletingAScheduleInUseAsksWithItsUses)
{
    const QString sessions = QStringLiteral(
        "<file_play_sessions><file_play_session id=\"1\" enabled=\"1\"><name>Bell</name><group>1</group><file>1</file>"
        "<schedule>3</schedule></file_play_session></file_play_sessions>");
    const QString events = QStringLiteral(
        "<virtual_events><virtual_event id=\"0\"/><virtual_event id=\"1\"><entry camera_addr=\"10.0.0.5\" "
        "camera_port=\"2222\" camera_chnl=\"0\" schedule=\"3\"/></virtual_event></virtual_events>");
    const struct {
        const char* what;
        bool sessions;
        bool events;
        const char* uses;
    } cases[] = {
        {"both", true, true, " -Scheduled audio file play sessions;\n -Time events generation.\n"},
        {"time events", false, true, " -Time events generation.\n"},
        {"sessions", true, false, " -Scheduled audio file play sessions.\n"},
        {"neither", false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompts->Clear();
        // The sessions go with mode 2 and the cases without them run in mode 0. The expected
        // caption is the same for both.
        CGeneralScheduleDlg dialog(c.sessions ? 2 : 0, owner.Window());
        dialog.SetScheduleStoreXML(kTwo);
        if (c.events)
            dialog.SetVirtualEventsXML(events);
        if (c.sessions)
            dialog.SetEventDataXML(sessions);
        Run(dialog, [&] {
            ASSERT_EQ(dialog.CurrentSchedule(), 3);
            // An unused schedule is deleted by the first click without a question, so in that case
            // this answer is not asked for. For a schedule in use, No keeps the row and the second
            // click, answered Yes, removes it.
            prompts->QueueAnswer(platform::IDNO);
            Click(&dialog, CGeneralScheduleDlg::IDC_DELETE);
            if (c.uses) {
                EXPECT_EQ(Names(dialog), (QStringList{"Night", "Day"})) << "No keeps it";
                prompts->QueueAnswer(platform::IDYES);
                Click(&dialog, CGeneralScheduleDlg::IDC_DELETE);
            }
            EXPECT_EQ(Names(dialog), QStringList{"Night"});
            EXPECT_EQ(dialog.CurrentSchedule(), 7) << "the remaining row is shown";
            EXPECT_TRUE(dialog.IsModified());
            Click(&dialog, 2);
        });
        if (!c.uses) {
            EXPECT_TRUE(prompts->Messages().empty());
            continue;
        }
        // One question for the No and one for the Yes. The first is examined in full.
        ASSERT_EQ(prompts->Messages().size(), 2u);
        const auto& asked = prompts->Messages()[0];
        EXPECT_EQ(asked.text, QStringLiteral("The schedule \"Day\" is used for:\n%1\nDo you really want to delete it?")
                                  .arg(QString::fromUtf8(c.uses)));
        EXPECT_EQ(asked.caption, QStringLiteral("Schedule setup"));
        EXPECT_EQ(asked.type, platform::MB_YESNO | platform::MB_ICONQUESTION);
    }
}

// A failed send must not lose the edits: the dialog stays open and modified, and Apply or OK can
// be tried again.
TEST_F(GeneralScheduleDlgTest, AnOwnerThatDoesNotTakeTheSetLeavesItModified)
{
    owner.result = E_FAIL;
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    const int result = Run(dialog, [&] {
        dialog.DayBox(3)->click();
        Click(&dialog, CGeneralScheduleDlg::IDC_APPLY);
        EXPECT_TRUE(dialog.IsModified());
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("1701"))->isEnabled());
        // OK sends again and fails like Apply, which gives two messages to the owner and two
        // prompts. The Cancel that follows is what ends the dialog.
        Click(&dialog, 1);
        Click(&dialog, 2);
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    EXPECT_EQ(owner.Of(WM_VIEW_SCHEDULE_APPLY).size(), 2u);
    EXPECT_EQ(MessageTexts(), (QStringList{"The schedules could not be sent to the NVR.",
                                           "The schedules could not be sent to the NVR."}));
}

// A schedule the operator only looked at goes back as it came (its times of
// 0 included); only the one changed is stored from the controls.
TEST_F(GeneralScheduleDlgTest, AScheduleOnlyLookedAtGoesBackAsItCame)
{
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    // Parsed by the same reader as the sent text, so the comparison at the end is between two
    // stores and not between two spellings of XML.
    const CScheduleStore given = Read(kTwo);
    Run(dialog, [&] {
        ASSERT_EQ(dialog.CurrentSchedule(), 3);
        // Each change of the current item makes the dialog leave a schedule, which is where
        // controls could be written back by mistake. Day is left unedited once and Night once
        // before Day is changed.
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(0));  // Night, looked at
        ASSERT_EQ(dialog.CurrentSchedule(), 7);
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));  // Day, changed
        ASSERT_EQ(dialog.CurrentSchedule(), 3);
        dialog.DayBox(2)->click();
        Click(&dialog, 1);
    });
    ASSERT_EQ(owner.messages.size(), 1u);
    const CScheduleStore sent = Read(owner.messages[0].text);
    // Stops the test before the pointers are dereferenced, should either schedule be missing from
    // what was sent.
    ASSERT_TRUE(sent.Find(7) && sent.Find(3));
    EXPECT_EQ(*sent.Find(7), *given.Find(7));
    EXPECT_EQ(sent.Find(3)->weeklyMask, 1u << 2);
}

// The owner refused the set and told the operator why: the dialog adds no
// message of its own and keeps its changes.
TEST_F(GeneralScheduleDlgTest, ARefusalTheOwnerToldIsNotToldAgain)
{
    owner.result = kApplyRefusedAndTold;
    CGeneralScheduleDlg dialog(0, owner.Window());
    dialog.SetScheduleStoreXML(kTwo);
    const int result = Run(dialog, [&] {
        dialog.DayBox(2)->click();
        Click(&dialog, 1);
        EXPECT_TRUE(dialog.IsModified());
        Click(&dialog, 2);
    });
    EXPECT_EQ(result, platform::IDCANCEL) << "OK left the dialog open";
    // OK reached the owner once, and with this result the dialog shows no prompt, unlike the
    // E_FAIL test, where a prompt followed each attempt.
    EXPECT_EQ(owner.Of(WM_VIEW_SCHEDULE_APPLY).size(), 1u);
    EXPECT_TRUE(MessageTexts().isEmpty()) << MessageTexts().join(u"; ").toStdString();
}

}  // namespace
