// Two operators on one recorder: this program, and another operator's client
// that writes the recorder's values while this program's window is open or
// while its link is down. What this program sends is built as it goes out,
// from the recorder's values read then, with only its operator's changes on
// them: the other operator's change stays, an edit of what the other changed
// is refused and told, and a read that fails sends nothing.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "events/TimeEventAssignDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

const QString kTimeEventsWait = QStringLiteral(
    "The NVR is not connected: the settings \"Time events\" will be sent when the NVR is connected again.");
// Front door's second time event on "Office hours", as this operator sets it.
const QString kFrontDoorOnOfficeHours = QStringLiteral("camera_chnl=\"0\" schedule=\"1700000001\"");
// The Yard on the third time event, as the other operator sets it.
const QString kYardOnThirdEvent = QStringLiteral(
    "<entry camera_addr=\"192.168.10.22\" camera_port=\"2220\" camera_chnl=\"0\" schedule=\"1700000002\" />");

class TwoOperatorFlows : public FlowTest {
protected:
    // The other operator's client, logged in to the simulator.
    std::unique_ptr<testsupport::OtherClient> OtherOperator()
    {
        auto other = std::make_unique<testsupport::OtherClient>(Recorder().Port());
        EXPECT_TRUE(other->LoggedIn());
        return other;
    }
    // Time event setup opens with the recorder's values; `meanwhile` happens
    // while it is open; then the operator gives Front door's second time
    // event "Office hours" and presses OK.
    void SetOfficeHoursOnFrontDoor(Program& program, const std::function<void()>& meanwhile)
    {
        const bool ran = OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                meanwhile();
                testsupport::ChooseTimeEventItem(dialog, 0, 2, QStringLiteral("Office hours"));
            },
            platform::IDOK);
        ASSERT_TRUE(ran);
    }
    // The other operator puts the Yard on the third time event, keeping what
    // the recorder holds.
    static void PutTheYardOnTheThirdEvent(testsupport::OtherClient& other)
    {
        const std::optional<QString> events = other.Read(2665);
        ASSERT_TRUE(events);
        QString changed = *events;
        changed.replace(QStringLiteral("<virtual_event id=\"2\" />"),
                        QStringLiteral("<virtual_event id=\"2\">%1</virtual_event>").arg(kYardOnThirdEvent));
        ASSERT_NE(changed, *events);
        ASSERT_TRUE(other.Write(2664, changed));
    }
    // The messages told since `from` that hold the text.
    QStringList ToldSince(std::size_t from, const QString& text)
    {
        QStringList told;
        const std::vector<OperatorPrompts::Message>& messages = Operator().Messages();
        for (std::size_t i = from; i < messages.size(); ++i)
            if (messages[i].text.contains(text))
                told << messages[i].text;
        return told;
    }
    // The other operator's sessions (told by his login ID).
    std::set<int> OtherOperatorsPeers()
    {
        return Recorder().PeersLoggedInAs(testsupport::OtherClient::DefaultLogin());
    }
    // The commands of that code this program sent (the other operator's are on his peers).
    QStringList SentByTheProgram(int code, const std::set<int>& others)
    {
        QStringList sent;
        for (const LoggedCommand& command : Recorder().Commands(code))
            if (!others.contains(command.peer))
                sent << command.text;
        return sent;
    }
};

// This program's link is down (the recorder refuses its login) when its
// operator applies Time event setup: the time events wait for the recorder.
// Meanwhile the other operator puts the Yard on the third time event. When
// this program is back, its time events go out onto the recorder's as they
// are then: the Yard stays.
TEST_F(TwoOperatorFlows, QueuedTimeEventsGoOntoWhatTheOtherOperatorSetMeanwhile)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        auto other = OtherOperator();
        // the other operator's sessions stay; the program's (its monitor control's too) go
        const std::set<int> others = OtherOperatorsPeers();
        ASSERT_EQ(others.size(), 2u);
        SetOfficeHoursOnFrontDoor(program, [&] {
            ASSERT_TRUE(Recorder().RefuseAllBut(others));
            ASSERT_TRUE(program.WaitForStatus(kPasswordRefused)) << program.Status().toStdString();
        });
        EXPECT_FALSE(ToldSince(0, kTimeEventsWait).isEmpty()) << "the apply says that the time events wait";
        PutTheYardOnTheThirdEvent(*other);

        ASSERT_TRUE(Recorder().Control("login 0"));
        ASSERT_TRUE(WaitUntil([&] { return Recorder().Count(2664) == 2; }, kStateWait + kStateWait))
            << "the program's time events never went out";
        const QString sent = Recorder().LastPayload(2664);
        EXPECT_TRUE(sent.contains(kFrontDoorOnOfficeHours)) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("camera_addr=\"192.168.10.22\""))) << "the other's change stays: "
                                                                                     << sent.toStdString();
        const std::optional<QString> now = other->Read(2665);
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->contains(kFrontDoorOnOfficeHours)) << now->toStdString();
        EXPECT_TRUE(now->contains(QStringLiteral("camera_addr=\"192.168.10.22\""))) << now->toStdString();
    });
    EXPECT_EQ(code, 1);
}

// While Time event setup is open the other operator deletes the schedule
// "Office hours"; this operator then puts Front door on it: the time events
// are refused and told, and nothing is sent.
TEST_F(TwoOperatorFlows, TimeEventsOnAScheduleTheOtherOperatorDeletedAreRefused)
{
    WriteConnectedInstallation();
    const QString deleted = QStringLiteral("deleted on the NVR while this window was open");
    Operator().AnswerMessage(deleted, platform::IDOK);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        auto other = OtherOperator();
        const std::set<int> others = OtherOperatorsPeers();
        ASSERT_EQ(others.size(), 2u);
        const std::size_t told = Operator().Messages().size();
        bool closed = true;
        const bool ran = OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                OtherDeletesSchedule(*other, QStringLiteral("1700000001"));
                testsupport::ChooseTimeEventItem(dialog, 0, 2, QStringLiteral("Office hours"));
                Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                closed = !dialog.isVisible();
            },
            platform::IDCANCEL);
        ASSERT_TRUE(ran);
        const QStringList refusal = ToldSince(told, deleted);
        ASSERT_EQ(refusal.size(), 1) << "told once";
        EXPECT_TRUE(refusal.front().contains(QStringLiteral("Office hours"))) << refusal.front().toStdString();
        EXPECT_FALSE(closed) << "the window stays open with the operator's choice";
        EXPECT_TRUE(SentByTheProgram(2664, others).isEmpty()) << "nothing was sent";
    });
    EXPECT_EQ(code, 1);
}

// The read of the recorder's time events fails at the apply: nothing is sent
// (not the values Time event setup read as it opened), and the operator is
// told.
TEST_F(TwoOperatorFlows, TimeEventsWhoseReadFailsAtTheApplyAreNotSent)
{
    WriteConnectedInstallation();
    const QString failed = QStringLiteral("Failed settings.");
    Operator().AnswerMessage(failed, platform::IDOK);
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const std::size_t told = Operator().Messages().size();
        SetOfficeHoursOnFrontDoor(program, [&] { ASSERT_TRUE(Recorder().Control("status 2665 1")); });
        const QStringList refusal = ToldSince(told, failed);
        ASSERT_EQ(refusal.size(), 1);
        EXPECT_TRUE(refusal.front().contains(QStringLiteral("\"Time events\" could not be read")))
            << refusal.front().toStdString();
        EXPECT_EQ(Recorder().Count(2664), 0) << Recorder().LastPayload(2664).toStdString();
        ASSERT_TRUE(Recorder().Control("status 2665 0"));
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
