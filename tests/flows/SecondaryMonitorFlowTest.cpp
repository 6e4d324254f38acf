// A secondary monitor: opened from the Secondary monitor menu, its window
// holds a live control of its own with the recorder's cameras, the
// operator's privileges and its layout; its events reach the view; closed
// from the menu, it goes and the program goes on.

#include <gtest/gtest.h>

#include <QApplication>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "platform/controls/RavelLiveCtl.h"
#include "siblings/controls/StandInHost.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SecondLiveDlg.h"

namespace flows {
namespace {

using testsupport::WaitUntil;

CSecondLiveDlg* SecondaryWindow(int monitor)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<CSecondLiveDlg*>(w); window && window->Monitor() == monitor && window->isVisible())
            return window;
    return nullptr;
}

class SecondaryMonitorFlows : public FlowTest {};

TEST_F(SecondaryMonitorFlows, OpensWithItsCamerasLayoutAndPrivilegesRaisesEventsAndCloses)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ViewState& state = program.View().State();

        // Secondary monitor > Monitor 2.
        program.Choose(cmd::kSecondMonitor1);
        ASSERT_TRUE(WaitUntil([] { return SecondaryWindow(1) != nullptr; }, kQuickWait)) << "its window shows";
        EXPECT_EQ(SecondaryWindow(1)->windowTitle(), QStringLiteral("(Monitor 2)"));
        EXPECT_TRUE(program.Frame().Action(cmd::kSecondMonitor1)->isChecked());
        const auto live = standin::Of(state.controls.live[1]);
        ASSERT_TRUE(live) << "the monitor has a live control of its own";
        EXPECT_NE(live.Get(), program.Live().Get());

        EXPECT_EQ(live->CameraNames(), kCameraNames) << "its cameras";
        bool privileges = false;
        for (const StandInCall& call : CallsNamed(live.Get(), QStringLiteral("SetConfigXML")))
            privileges |= call.Int(0) == LiveXmlKind::Privileges && call.Text(1).contains(QStringLiteral("<user_privileges"));
        EXPECT_TRUE(privileges) << "the operator's privileges";
        EXPECT_FALSE(CallsNamed(live.Get(), QStringLiteral("SetSettingsXML")).empty()) << "its layout";
        EXPECT_FALSE(CallsNamed(live.Get(), QStringLiteral("SetMonitorRect")).empty()) << "the display rectangles";

        // Its timeline request reaches the view and the recorder.
        const qsizetype timelines = Recorder().Count(2644);
        const platform::FireResult fired =
            live->Raise(DISPID_LIVE_TIMELINE_REQUEST,
                        {platform::Variant(0x21), platform::Variant(kFrontDoorEventAddress), platform::Variant(1)});
        EXPECT_EQ(fired.sinks, 1) << "the view listens to the monitor's control";
        EXPECT_EQ(fired.value.ToInt32(), std::optional<std::int32_t>(0));
        EXPECT_TRUE(Recorder().WaitForCommands(2644, timelines + 1)) << "the request reached the recorder";

        // Closed from the menu: the window and the control go; the main window goes on.
        program.Choose(cmd::kSecondMonitor1);
        EXPECT_TRUE(WaitUntil([] { return SecondaryWindow(1) == nullptr; }, kQuickWait)) << "its window went";
        EXPECT_FALSE(state.controls.monitorOpen[1]);
        EXPECT_FALSE(program.Frame().Action(cmd::kSecondMonitor1)->isChecked());
        bool stopped = false;
        for (const StandInCall& call : CallsNamed(live.Get(), QStringLiteral("SetProperty")))
            stopped |= call.Int(0) == 0 && call.Int(1) == -1;
        EXPECT_TRUE(stopped) << "the monitor's control was stopped";
        EXPECT_TRUE(program.ShowsConnected()) << "status: " << program.Status().toStdString();
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace flows
