// The view takes over the camera page's work when the page applied
// (WM_COMMAND 32902), and the corrected camera list after a reconnection.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ViewTestSupport.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/ApplyRules.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// What the view reads of the camera page.
class FakeCameraPage : public ICameraRegistration {
public:
    // No test here expects the view to ask for the page itself; a call ends the whole test
    // program.
    PropertyPage& Page() override { std::abort(); }
    void SetContext(QWidget*, CNvrAppView*, int) override {}
    void SetGroups(const std::vector<std::unique_ptr<CGroupInfo>>&) override {}
    void SetRelays(const std::vector<std::unique_ptr<CRelayInfo>>&) override {}
    void SetRegistrationContext(CameraList*, IUserAssignmentPage*, std::set<DWORD>*, const QString&, const QString&,
                                int) override
    {
    }
    // Clears the target first, so repeated calls never pile up, and hands the caller newly made
    // objects that it owns.
    void GetGroups(std::vector<std::unique_ptr<CGroupInfo>>* groups) const override
    {
        groups->clear();
        for (const QString& name : groupNames)
            groups->push_back(std::make_unique<CGroupInfo>(name));
    }
    void GetRelays(std::vector<std::unique_ptr<CRelayInfo>>* relays) const override
    {
        relays->clear();
        for (const QString& name : relayNames)
            relays->push_back(std::make_unique<CRelayInfo>(name));
    }
    // These values differ from the "admin" that the settings hold when nothing is taken from the
    // page, so a test can tell which side won.
    void GetOnvifDefaults(QString* login, QString* password, int* useDefault) const override
    {
        *login = QStringLiteral("onvif-user");
        *password = QStringLiteral("onvif-pass");
        *useDefault = 0;
    }
    void SetRemoveCamerasFromGroups(std::function<void(const std::set<DWORD>&)>) override {}
    void SetRekeyWindow(std::function<void(int, DWORD, DWORD)>) override {}

    // Two groups against the single "old" one in the view, so the size alone already shows whose
    // list is in place.
    QStringList groupNames{QStringLiteral("Lobby"), QStringLiteral("Yard")};
    QStringList relayNames{QStringLiteral("Relay1")};
};

class CamerasChangedTest : public RecorderViewTest {
protected:
    // Each test calls this first. It connects to the recorder, gives the view one camera and one
    // group, fills the dialog with an edited list, and routes the apply seams to the fixture's
    // members.
    void Prepare()
    {
        Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        {
            std::lock_guard lock(view->State().cameraLock);
            view->State().cameras.push_back(
                std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
            // Index 0 is the camera just added only because the view's list is empty at this
            // point.
            view->State().cameras[0]->SetConfigId(7, 0);
            view->State().groups.push_back(std::make_unique<CGroupInfo>(u"old"));
        }
        CameraList edited;
        // Address, port and the fifth argument equal those of the view's camera and only the name
        // differs, so the two must be matched by something other than the name. The second camera
        // has another address and therefore counts as new.
        edited.push_back(std::make_unique<CCameraInfo>(u"g", u"renamed", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
        edited.push_back(std::make_unique<CCameraInfo>(u"g", u"new", u"10.0.0.2", u"2220", u"1", 0, u"TCP", u"", u""));
        edited[1]->SetModified(1);  // the page added it
        dialog.CopyFromList(edited, 1);
        ViewApplySeams& seams = view->ApplySeams();
        // The lambdas use only fixture members, so [&] captures just this and they stay valid
        // after Prepare returns. They must not refer to locals such as edited.
        seams.setupCameras = [&] { return &dialog; };
        seams.cameraRegistration = [&]() -> ICameraRegistration* { return &page; };
        // This seam and the next share one variable: the view reads it as the dialog's pending
        // state and resets it through clearSetupChanged.
        seams.setupChanged = [&] { return changed; };
        seams.clearSetupChanged = [&] { changed = false; };
        seams.buildServersConfigXML = [](int, int) { return QStringLiteral("<servers/>"); };
        seams.getServerListXML = [] { return QStringLiteral("<server_list/>"); };
        // Turns each push into a line of kind, monitor and flag, followed by the selection's
        // entries. A null selection adds nothing: kind 2, monitor -1, flag 1 becomes "cameras 2 -1
        // 1".
        seams.setLiveServersXML = [&](int kind, int monitor, int flag, const std::vector<int>* selection) {
            QString line = QStringLiteral("cameras %1 %2 %3").arg(kind).arg(monitor).arg(flag);
            if (selection)
                for (int entry : *selection)
                    line += QStringLiteral(" %1").arg(entry);
            pushes << line;
        };
        // Drops the lines written while connecting, because the first test compares the entire
        // journal.
        journal.Clear();
    }

    CCameraListHolder<CCameraInfo> dialog;
    FakeCameraPage page;
    bool changed = true;
    QStringList pushes;
};

TEST_F(CamerasChangedTest, ThePagesWorkBecomesTheViewsAndGoesToTheControlsAndTheRecorder)
{
    Prepare();
    // Read before the command, since the view's list is replaced by the dialog's and the old
    // camera may be gone afterwards.
    const ULONGLONG id = view->State().cameras[0]->GetConfigId();
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32902, 0), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        ASSERT_EQ(view->State().cameras.size(), 2u);
        EXPECT_EQ(view->State().cameras[0]->GetName(), QStringLiteral("renamed"));
        EXPECT_EQ(view->State().cameras[0]->GetConfigId(), id) << "same identity: the id is carried over";
        ASSERT_EQ(view->State().groups.size(), 2u);
        EXPECT_EQ(view->State().groups[1]->GetName(), QStringLiteral("Yard"));
        ASSERT_EQ(view->State().relays.size(), 1u);
        EXPECT_EQ(view->State().relays[0]->GetName(), QStringLiteral("Relay1"));
    }
    const CClientSettings settings = view->State().SettingsCopy();
    EXPECT_EQ(settings.m_bstrOnvifId, QStringLiteral("onvif-user"));
    EXPECT_EQ(settings.m_bstrOnvifPassword, QStringLiteral("onvif-pass"));
    EXPECT_EQ(settings.m_bOnvifUseDefault, 0);

    const PrivilegesDocument privileges = BuildPrivilegesDocument();
    // Compares the full list, so an additional line or another order fails too. The record control
    // gets the forRecord text, the live control the whole one.
    EXPECT_EQ(journal.Lines(), (QStringList{QStringLiteral("record 9 \"<server_list/>\" 0"),
                                            QStringLiteral("record 11 ") + privileges.forRecord,
                                            QStringLiteral("live 9 7 \"%1\"").arg(privileges.whole)}));
    // The camera the page added goes to the live controls as a change, once.
    EXPECT_EQ(pushes, (QStringList{QStringLiteral("cameras 4 -1 1 0 1"), QStringLiteral("cameras 2 -1 1")}));
    {
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_EQ(view->State().cameras[1]->GetModified(), 0);
    }
    EXPECT_FALSE(changed);
    // The command can return before the recorder has logged 2609, so the test waits for it instead
    // of checking once.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));
}

TEST_F(CamerasChangedTest, AfterAReconnectionGroupsRelaysAndDefaultsStay)
{
    Prepare();
    // Nothing is pending in the dialog, and lParam 1 below marks the reconnection case.
    changed = false;
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32902, 1), 0);
    {
        std::lock_guard lock(view->State().cameraLock);
        // The dialog still offers two cameras, so a size of 1 shows that its list was not taken.
        ASSERT_EQ(view->State().cameras.size(), 1u) << "the view's own list stays";
        ASSERT_EQ(view->State().groups.size(), 1u);
        EXPECT_EQ(view->State().groups[0]->GetName(), QStringLiteral("old"));
        EXPECT_TRUE(view->State().relays.empty());
    }
    EXPECT_EQ(view->State().SettingsCopy().m_bstrOnvifId, QStringLiteral("admin"));
    EXPECT_EQ(pushes, QStringList{QStringLiteral("cameras 2 -1 1")});
    // An absence cannot be waited for, so this gives a wrongly sent 2609 some time to reach the
    // log before the check.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(Logged(2609).isEmpty()) << "nothing flagged: no servers configuration";
}

TEST_F(CamerasChangedTest, WithoutAPageTheDialogsCamerasStillArrive)
{
    Prepare();
    // Has to follow Prepare, which sets this seam. The setupCameras seam stays, so the cameras
    // still have a source while the groups have none and keep "old".
    view->ApplySeams().cameraRegistration = nullptr;
    EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, 32902, 0), 0);
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(view->State().cameras.size(), 2u);
    ASSERT_EQ(view->State().groups.size(), 1u);
    EXPECT_EQ(view->State().groups[0]->GetName(), QStringLiteral("old"));
}

}  // namespace
}  // namespace viewtest
