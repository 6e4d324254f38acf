// The program's schedule and time event dialogs, run by the frame's view
// against the recorder simulator on 127.0.0.1: the edited schedules and time
// events reach the recorder, "<Edit items>" runs the schedule editor in
// between, and a failed read is never written back.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "RecorderFrame.h"
#include "app/FrameCommands.h"
#include "app/FrameViewLink.h"
#include "app/MainFrame.h"
#include "events/GeneralScheduleDlg.h"
#include "events/TimeEventAssignDlg.h"
#include "link/NetworkMngr.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"
#include "widgets/GridCells.h"

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// Builds one schedule element. The mask is written in decimal with a literal "l" behind it, so
// mask 1 becomes "1l". The name goes in unescaped, so it must hold no XML markup characters.
QString ScheduleXml(int id, const char* name, int mask)
{
    return QStringLiteral("<schedule id=\"%1\"><name>%2</name><weekly_mask>%3l</weekly_mask>"
                          "<daily enabled=\"0\">0</daily></schedule>")
        .arg(id)
        .arg(QString::fromUtf8(name))
        .arg(mask);
}

// Night (7) stands before Day (3) on purpose: the checks for the order {7, 3} would fail if the
// store sorted by id.
const QString kSchedules = QStringLiteral("<general_schedule>") + ScheduleXml(7, "Night", 1) +
                           ScheduleXml(3, "Day", 0) + QStringLiteral("</general_schedule>");
// Event 0 starts with one assignment, to schedule 7; events 1 to 3 start empty.
const QString kEvents = QStringLiteral(
    "<virtual_events><virtual_event id=\"0\"><entry camera_addr=\"10.0.0.5\" camera_port=\"2222\" camera_chnl=\"0\" "
    "schedule=\"7\"/></virtual_event><virtual_event id=\"1\"/><virtual_event id=\"2\"/><virtual_event id=\"3\"/>"
    "</virtual_events>");

class ScheduleDialogsWiringTest : public apptest::RecorderFrameTest {
protected:
    // 2667 and 2665 are the requests that read schedules and time events; 2666 and 2664 are the
    // matching writes the tests look for.
    void BeforeConnect() override
    {
        WriteReply(2667, kSchedules);
        WriteReply(2665, kEvents);
    }

    // Buttons are found by object name, which is their id in decimal: 1 is OK and 2 is Cancel. The
    // id must exist in the dialog, as the result of findChild is used unchecked.
    static void Click(QWidget* dialog, int id) { dialog->findChild<QPushButton*>(QString::number(id))->click(); }
    static void Choose(CVirtualEventCamAssignDlg& dialog, int row, int column, const QString& text)
    {
        testsupport::ChooseTimeEventItem(dialog, row, column, text);
    }
};

TEST_F(ScheduleDialogsWiringTest, ScheduleSetupSendsTheEditedSetAndNeverAnUnreadOne)
{
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        auto* dialog = dynamic_cast<CGeneralScheduleDlg*>(&d);
        if (!dialog)
            return 0;
        // Stays false when no dialog appears or the cast fails, so the check after the call
        // catches both.
        ran = true;
        EXPECT_EQ(dialog->Mode(), 0);
        EXPECT_EQ(dialog->Store().Order(), (std::vector<std::int32_t>{7, 3}));
        dialog->DayBox(5)->click();  // Friday on Day
        Click(dialog, 1);
        return d.result();
    });
    EXPECT_EQ(view->ShowGeneralSchedule(0, 0), 0);
    EXPECT_TRUE(ran);
    // The write reaches the recorder some time after the dialog closes. Asserting here also keeps
    // the [0] below off an empty list.
    ASSERT_TRUE(WaitUntil([&] { return !Sent(2666).isEmpty(); }, 10s));
    CScheduleStore sent;
    ASSERT_EQ(sent.SetXmlText(Sent(2666)[0]), S_OK) << Sent(2666)[0].toStdString();
    EXPECT_EQ(sent.Order(), (std::vector<std::int32_t>{7, 3}));
    // Day began with mask 0; ticking box 5 sets bit 5, which gives 32.
    EXPECT_EQ(sent.Find(3)->weeklyMask, 1u << 5);

    // The recorder fails the read: OK refuses, Cancel closes, nothing is sent.
    sim->SetReplyStatus(2667, 1);
    Prompts().QueueDialog([&](QDialog& d) {
        auto* dialog = dynamic_cast<CGeneralScheduleDlg*>(&d);
        if (!dialog)
            return 0;
        EXPECT_FALSE(dialog->IsLoaded());
        // Adds a schedule first, so that OK has an edit it could wrongly send.
        Click(dialog, CGeneralScheduleDlg::IDC_ADD);
        Click(dialog, 1);
        Click(dialog, 2);
        return d.result();
    });
    // Makes the message count below cover this second run alone.
    Prompts().Clear();
    EXPECT_EQ(view->ShowGeneralSchedule(0, 0), 0);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_TRUE(
        Prompts().Messages()[0].text.startsWith(QStringLiteral("The schedules could not be read from the NVR")));
    // A later, successful exchange: the recorder holds the one set that was
    // ever sent.
    sim->SetReplyStatus(2667, 0);
    CScheduleStore held;
    // The extra round trip gives a stray write time to arrive before the 2666 messages are
    // counted.
    ASSERT_EQ(held.SetXmlText(view->RequestWhileWaiting({2667})[0]), S_OK);
    EXPECT_EQ(held.Order(), (std::vector<std::int32_t>{7, 3}));
    // The canned reply had mask 0 for Day, so 32 here shows that the simulator now answers with
    // the set it was sent.
    EXPECT_EQ(held.Find(3)->weeklyMask, 1u << 5);
    EXPECT_EQ(Sent(2666).size(), 1);
}

TEST_F(ScheduleDialogsWiringTest, TimeEventSetupEditsTheSchedulesInBetweenAndSendsTheAssignments)
{
    {
        // The inner braces release the lock before the view runs the dialog.
        std::lock_guard lock(view->State().cameraLock);
        // Address and port match the entry in kEvents, so this camera's row already shows Night
        // for event 0.
        view->State().cameras.push_back(
            std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"2222", u"1", 0, u"", u"", u""));
    }
    std::int32_t added = 0;
    QStringList offered;
    Prompts().QueueDialog([&](QDialog& d) {
        auto* dialog = dynamic_cast<CVirtualEventCamAssignDlg*>(&d);
        if (!dialog)
            return 0;
        EXPECT_TRUE(dialog->IsLoaded());
        // Column 0 is not an event: event n sits in column n + 1, so column 1 is event 0 and
        // column 2 is event 1.
        EXPECT_EQ(dialog->Grid()->GetText(0, 1), QStringLiteral("Night"));
        // "<Edit items>": the view runs the schedule editor (mode 1) in between.
        Prompts().QueueDialog([&](QDialog& inner) {
            auto* editor = dynamic_cast<CGeneralScheduleDlg*>(&inner);
            if (!editor)
                return 0;
            EXPECT_EQ(editor->Mode(), 1);
            Click(editor, CGeneralScheduleDlg::IDC_ADD);
            // Read after Add has made the new schedule current. Zero stands for "none" and fails
            // the ASSERT_NE further down.
            added = editor->CurrentSchedule().value_or(0);
            editor->DayBox(0)->click();
            Click(editor, 1);
            return inner.result();
        });
        // The editor runs to its end inside this call, so the next line can pick a schedule that
        // did not exist before.
        Choose(*dialog, 0, 2, QStringLiteral("<Edit items>"));
        // The number belongs to the name and is not the id, since Day already holds id 3; hence
        // the id kept in added.
        Choose(*dialog, 0, 2, QStringLiteral("Schedule 3"));
        Click(dialog, 1);
        return d.result();
    });
    view->ShowTimeEventSetup();
    ASSERT_NE(added, 0);
    // Waits for both writes without assuming which comes first.
    ASSERT_TRUE(WaitUntil([&] { return !Sent(2664).isEmpty() && !Sent(2666).isEmpty(); }, 10s));

    CScheduleStore schedules;
    ASSERT_EQ(schedules.SetXmlText(Sent(2666)[0]), S_OK);
    ASSERT_NE(schedules.Find(added), nullptr);
    EXPECT_EQ(schedules.Find(added)->name, QStringLiteral("Schedule 3"));

    XmlNode root;
    ASSERT_EQ(CreateNodeFromXmlText(Sent(2664)[0], &root), S_OK);
    CVirtualEventScheduleStore events;
    ASSERT_EQ(events.SetXML(root), S_OK);
    // Comparing stores instead of text keeps the check independent of XML layout. The entry for
    // event 0 must survive unchanged beside the new one for event 1.
    CVirtualEventScheduleStore want;
    want.Insert(0, VirtualEventEntry(QStringLiteral("10.0.0.5"), 2222, 0, 7));
    want.Insert(1, VirtualEventEntry(QStringLiteral("10.0.0.5"), 2222, 0, added));
    EXPECT_EQ(events, want);
    // The view keeps the camera's assignments too.
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(view->State().cameras[0]->GetVirtualEvent(1), added);
}

}  // namespace

namespace {

TEST_F(ScheduleDialogsWiringTest, TheFramesScheduleCommandsAreOfferedOnlyWithTheirDialogs)
{
    CFrameViewLink link(*view);
    EXPECT_TRUE(link.Offers(cmd::kScheduleSetup));
    EXPECT_TRUE(link.Offers(cmd::kTimeEventSetup));
    // The frame's own actions must agree with what the link offers.
    EXPECT_TRUE(frame->Action(cmd::kScheduleSetup)->isEnabled());
    EXPECT_TRUE(frame->Action(cmd::kTimeEventSetup)->isEnabled());

    // A view built on its own, without the fixture's setup, must offer neither command.
    CNvrAppView bare;
    CFrameViewLink without(bare);
    EXPECT_FALSE(without.Offers(cmd::kScheduleSetup));
    EXPECT_FALSE(without.Offers(cmd::kTimeEventSetup));
}

}  // namespace
