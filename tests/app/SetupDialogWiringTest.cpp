// The program's setup dialog: the pages it makes, what the view reads of
// the dialog, the operator's login handed over by the main frame, and the
// Manager setup command running the dialog between the live control's
// modal-state pair.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QRadioButton>
#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QLineEdit>

#include "AppTestSupport.h"
#include "app/FrameCommands.h"
#include "app/FunctionalAssignmentSetup.h"
#include "RecorderFrame.h"
#include "app/MainFrame.h"
#include "app/SetupPageFactory.h"
#include "app/UserAssignmentSetup.h"
#include "platform/Files.h"
#include "registration/CameraRegistration.h"
#include "events/HolidaySetup.h"
#include "setup/AutomaticControlPage.h"
#include "setup/EtcPage.h"
#include "setup/SearchPlaybackDlg.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/RecorgSetup.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "setup/VideoEncodingPage.h"
#include "setup/SerialSetup.h"
#include "setup/AudioSetup.h"
#include "setup/AddScheduledFilePlaySessionDlg.h"
#include <QTreeWidget>
#include "setup/SetupDlg.h"
#include "siblings/controls/StandInHost.h"
#include "view/NvrAppView.h"
#include "view/ViewWindow.h"
#include "setup/NetworkSetup.h"

using apptest::AppTest;

namespace {

// Adds shortcuts for tests that need a whole main frame: its options, a login with a chosen setup
// right, and a typed way to the setup dialog. Tests that need no frame build a view or a dialog
// directly.
class SetupDialogWiringTest : public AppTest {
protected:
    static CMainFrame::Options FrameOptions()
    {
        CMainFrame::Options options = apptest::QuickFrameOptions();
        // Replaces the module folder of the quick options with the folder the test program runs
        // from.
        options.moduleFolder = platform::ProgramFolder();
        return options;
    }
    // Grants rights 1 to 10 and then overwrites right 1, the setup right. Login("operator", 0)
    // therefore has rights[1] = 0 and rights[2] to rights[10] = 1. The order matters, as the loop
    // would otherwise undo the caller's choice.
    static CMainFrame::LoginInfo Login(const QString& login, int setupRight)
    {
        CMainFrame::LoginInfo info;
        info.login = login;
        info.password = QStringLiteral("pw");
        for (int r = 1; r <= 10; ++r)
            info.rights[r] = 1;
        info.rights[1] = setupRight;
        return info;
    }
    // Gives null when the view has no setup dialog or one of another type. The view must exist, so
    // the tests call this after Create().
    static CSetupDlg* Dialog(CMainFrame& frame) { return dynamic_cast<CSetupDlg*>(frame.View()->SetupDialog()); }
};

}  // namespace

// The page set holds its pages through base pointers, so each cast proves the concrete class.
// Other tests rely on this when they use static_cast on the same pages.
TEST_F(SetupDialogWiringTest, TheProgramMakesThePagesItHas)
{
    const SetupPageSet pages = MakeSetupPages();
    EXPECT_NE(dynamic_cast<CUserAssignmentSetup*>(pages.userAssignment.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFunctionalAssignmentSetup*>(pages.functionalAssignment.get()), nullptr);
    EXPECT_NE(dynamic_cast<CCameraRegistration*>(pages.cameras.get()), nullptr);
    EXPECT_NE(dynamic_cast<CVideoEncodingPage*>(pages.videoEncoding.get()), nullptr);
    EXPECT_NE(dynamic_cast<CStorageSetup*>(pages.storage.get()), nullptr);
    EXPECT_NE(dynamic_cast<CRecorgSetup*>(pages.recordSetup.get()), nullptr);
    EXPECT_NE(dynamic_cast<CAutomaticControlPage*>(pages.automaticControl.get()), nullptr);
    EXPECT_NE(dynamic_cast<CGeneralSettingsDlg*>(pages.general.get()), nullptr);
    EXPECT_NE(dynamic_cast<CSystemSetup*>(pages.system.get()), nullptr);
}

TEST_F(SetupDialogWiringTest, TheViewReadsTheDialogThroughItsSeams)
{
    CNvrAppView view;
    ViewWindows windows;
    // The dialog goes into the window set and a plain pointer comes back. Moving the set into the
    // view leaves that pointer usable, and the SetupDialog() check confirms that the view now has
    // the same object.
    CSetupDlg* dialog = AddSetupDialog(windows);
    ASSERT_NE(dialog, nullptr);
    view.SetWindows(std::move(windows));
    WireSetupDialog(view, *dialog);
    EXPECT_EQ(view.SetupDialog(), dialog);

    const ViewApplySeams& seams = view.ApplySeams();
    // A freshly wired dialog must report no change, or the view would take untouched pages as
    // edited.
    EXPECT_EQ(seams.setupChangeMask(), 0);
    EXPECT_FALSE(seams.setupChanged());
    // Addresses are compared, not contents: the seams must lead to the dialog's own objects, so
    // that later edits in the pages are seen by the view.
    EXPECT_EQ(seams.setupCameras(), &dialog->Cameras());
    EXPECT_EQ(seams.setupScreenModes(), &dialog->Pages().automaticControl->GetModes());
    EXPECT_EQ(seams.cameraRegistration(), dialog->Pages().cameras.get());
    EXPECT_EQ(seams.setupVideoEncoding(), dialog->Pages().videoEncoding.get());
    EXPECT_EQ(seams.setupStoragePage(), dialog->Pages().storage.get());
    // The two flags get different values, 1 and 0, so seams that were wired the wrong way round
    // would fail the next two checks.
    dialog->Pages().recordSetup->SetRecordContext(1, 0, &dialog->Cameras().GetList());
    EXPECT_EQ(seams.recordGetVideoSettings(), 1);
    EXPECT_EQ(seams.recordSendOnlyModified(), 0);
    seams.clearSetupChanged();
    EXPECT_FALSE(dialog->IsChanged());

    // The user pages send their commands to the view's message window.
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    // The pages learn their target window from this context, so it has to be set before
    // ViewWindow() is asked below.
    dialog->SetContext(&view, &view, nullptr);
    auto* users = static_cast<CUserAssignmentSetup*>(dialog->Pages().userAssignment.get());
    auto* privileges = static_cast<CFunctionalAssignmentSetup*>(dialog->Pages().functionalAssignment.get());
    EXPECT_EQ(users->ViewWindow(), view.MessageWindow());
    EXPECT_EQ(privileges->ViewWindow(), view.MessageWindow());
    EXPECT_EQ(users->GetEnable(), 1);
    EXPECT_EQ(privileges->GetEnable(), 1);
    // A null pointer and a widget that is no view both give a null target, so the lookup tells
    // views from other widgets instead of casting blindly.
    EXPECT_EQ(ViewMessageTarget(nullptr), nullptr);
    QWidget plain;
    EXPECT_EQ(ViewMessageTarget(&plain), nullptr);

    // The PTZ hours of an account come from the privileges page's file.
    PtzScheduleMap schedule;
    // The result tells a known account from an unknown one: "admin" is found and "nobody" is not,
    // so a caller must look at it before using the schedule.
    EXPECT_TRUE(dialog->GetPtzSchedule(QStringLiteral("admin"), &schedule));
    EXPECT_FALSE(dialog->GetPtzSchedule(QStringLiteral("nobody"), &schedule));
}

// The admin flag follows the exact login name and not the setup right. "Admin" has the right and
// still gets admin 0, which shows that the comparison minds upper and lower case.
TEST_F(SetupDialogWiringTest, TheFrameHandsTheLoginToTheDialog)
{
    struct Case {
        QString login;
        int setupRight;
        int admin;
    };
    for (const Case& c : {Case{QStringLiteral("admin"), 1, 1}, Case{QStringLiteral("operator"), 0, 0},
                          Case{QStringLiteral("Admin"), 1, 0}}) {
        // Each login gets its own frame, destroyed at the end of the round, so that no flag is
        // carried over from the login before.
        CMainFrame frame(FrameOptions());
        frame.show();
        ASSERT_TRUE(frame.Create(Login(c.login, c.setupRight)));
        CSetupDlg* dialog = Dialog(frame);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->AdminFlag(), c.admin) << c.login.toStdString();
        EXPECT_EQ(dialog->SetupRights(), c.setupRight) << c.login.toStdString();
        EXPECT_EQ(dialog->UserName(), c.login);
        frame.Destroy();
    }
}

TEST_F(SetupDialogWiringTest, ManagerSetupRunsTheDialogBetweenTheModalStatePair)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    ASSERT_TRUE(frame.Action(cmd::kManagerSetup)->isEnabled());
    auto live = standin::Of(frame.View()->State().controls.live[0]);
    ASSERT_TRUE(live);
    // Starting the frame may already have made calls on the control. Clearing them lets the counts
    // below cover just the setup command.
    live->ClearCalls();

    bool ran = false;
    // The answer is queued before the command is triggered, because the command runs the dialog
    // modally and comes back only after it ends. The callback stands in for the operator while the
    // dialog is open, and its return value ends the run.
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        EXPECT_EQ(&d, Dialog(frame));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Manager setup"));
        // The modal state was told before the run.
        const auto before = standin::CallsOf(live.Get(), 19);
        // A callback that returns a value cannot use ASSERT, which returns nothing. The check
        // therefore goes on after a failure, and the next line guards against indexing an empty
        // list.
        EXPECT_EQ(before.size(), 1u);
        EXPECT_EQ(before.empty() ? -1 : before[0].Int(0), 5);
        return 2;
    });
    frame.Action(cmd::kManagerSetup)->trigger();
    EXPECT_TRUE(ran);
    const auto calls = standin::CallsOf(live.Get(), 19);
    // The pair is one call with 5 before the dialog and one with 4 after it. Inside the callback
    // the count was 1, so the second call must have come after the dialog had ended.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].Int(0), 4);
    frame.Destroy();
}

TEST_F(SetupDialogWiringTest, TheClientPagesApplyThroughTheViewsSeams)
{
    const SetupPageSet pages = MakeSetupPages();
    EXPECT_NE(dynamic_cast<CEtcPage*>(pages.displayOptions.get()), nullptr);
    EXPECT_NE(dynamic_cast<CSearchPlaybackDlg*>(pages.searchPlayback.get()), nullptr);

    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    CNvrAppView* view = frame.View();
    {
        // The braces release the settings lock before the command is triggered, so it is not held
        // while the dialog runs and applies.
        std::lock_guard lock(view->State().settingsLock);
        // These are the starting points for the clicks below: one click on a check box turns 0
        // into 1, while 16 and 4 must appear unchanged in their controls.
        view->State().settings.m_nAspectRatio = 0;
        view->State().settings.m_nFontSize = 16;
        view->State().settings.m_bShowUnregistered = 0;
        view->State().settings.m_nBufferingTime = 4;
    }
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog(frame);
        EXPECT_EQ(&d, dialog);
        d.show();
        auto* apply = apptest::Item<QPushButton>(&d, CSetupDlg::IDC_APPLY);
        auto* tabs = apptest::Item<QTabBar>(&d, CSetupDlg::IDC_TABS);
        EXPECT_TRUE(apply && tabs);
        // EXPECT does not stop the callback, so missing controls must end it here, before they are
        // used.
        if (!apply || !tabs)
            return 2;

        // The display group opens with the display options as its third tab,
        // showing the view's settings.
        EXPECT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(2), QStringLiteral("Etc"));
        tabs->setCurrentIndex(2);
        QWidget* etc = dialog->Pages().displayOptions->Page().Window();
        EXPECT_TRUE(etc && etc->isVisible());
        if (!etc)
            return 2;
        EXPECT_EQ(apptest::Item<QSpinBox>(etc, CEtcPage::IDC_FONT_SIZE)->value(), 16);
        // Loading the settings into the page must not count as an edit. Apply goes from off to on
        // with the click, and back to off once the change is applied.
        EXPECT_FALSE(apply->isEnabled());
        apptest::Item<QCheckBox>(etc, CEtcPage::IDC_ASPECT)->click();
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        // The mask names exactly the display options, so the other pages are not reported as
        // changed.
        EXPECT_EQ(dialog->ChangeMask(), kMaskDisplayOptions);
        EXPECT_EQ(view->State().SettingsCopy().m_nAspectRatio, 1);
        EXPECT_FALSE(apply->isEnabled());

        // The playback page: the view's options, applied without a mask bit.
        apptest::Item<QAbstractButton>(&d, setupdlg::IDC_BTN_SEARCH)->click();
        EXPECT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Playback"));
        QWidget* search = dialog->Pages().searchPlayback->Page().Window();
        EXPECT_TRUE(search && search->isVisible());
        if (!search)
            return 2;
        EXPECT_EQ(apptest::Item<QSlider>(search, CSearchPlaybackDlg::IDC_BUFFERING)->value(), 4);
        EXPECT_FALSE(apply->isEnabled()) << "opening the page does not enable Apply";
        apptest::Item<QCheckBox>(search, CSearchPlaybackDlg::IDC_SHOW_UNREGISTERED)->click();
        EXPECT_TRUE(apply->isEnabled());
        apply->click();
        // The mask was kMaskDisplayOptions after the first apply and is 0 now, so it describes the
        // latest apply and not the sum of both. The setting still reaches the view, as the check
        // below shows.
        EXPECT_EQ(dialog->ChangeMask(), 0);
        EXPECT_FALSE(dialog->IsChanged());
        EXPECT_EQ(view->State().SettingsCopy().m_bShowUnregistered, 1);
        d.reject();
        return 2;
    });
    frame.Action(cmd::kManagerSetup)->trigger();
    EXPECT_TRUE(ran);
    frame.Destroy();
}

TEST_F(SetupDialogWiringTest, TheViewReadsTheGeneralPageAndForgetsRemovedCameras)
{
    CNvrAppView view;
    ViewWindows windows;
    CSetupDlg* dialog = AddSetupDialog(windows);
    ASSERT_NE(dialog, nullptr);
    view.SetWindows(std::move(windows));
    WireSetupDialog(view, *dialog);

    CClientSettings settings;
    settings.m_nTimelinePeriod = 17;
    settings.m_bstrLanguage = QStringLiteral("English (English)");
    // The dialog is filled here the way a caller would fill it, and the view then reads the values
    // back through its seam. The period 17 and the language must come out as they went in.
    dialog->SetGeneralSettings(settings);
    const QString holidays = QStringLiteral("<holidays><day><date>2024.12.25</date></day></holidays>");
    dialog->SetHolidaysXML(holidays);
    const ViewApplySeams& seams = view.ApplySeams();
    // Looked at before the call, so that a seam left unwired fails here and not in the middle of
    // the call.
    ASSERT_TRUE(seams.generalPage);
    const std::optional<GeneralPageValues> values = seams.generalPage();
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->timelinePeriod, 17);
    EXPECT_EQ(values->language, settings.m_bstrLanguage);
    EXPECT_TRUE(values->holidaysXml.isEmpty()) << "holidays the operator did not touch do not go back";

    // One id is put in by hand, so the empty set at the end can only come from the seam having
    // cleared it.
    dialog->DeletedCameraIds().insert(7);
    ASSERT_TRUE(seams.clearRemovedCameras);
    seams.clearRemovedCameras();
    EXPECT_TRUE(dialog->DeletedCameraIds().empty());
}

TEST_F(SetupDialogWiringTest, TheFramesViewOpensTheHolidaysDialog)
{
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        // The flag turns true only for the holidays dialog, so the check after the call proves
        // both that a dialog ran and that it was the right kind.
        ran = dynamic_cast<CHolidaySetup*>(&d) != nullptr;
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Holidays setup"));
        return 0;  // cancelled: nothing goes to the recorder
    });
    // Cancelling is a normal outcome: the callback answers 0 and the call still returns S_OK.
    EXPECT_EQ(frame.View()->ShowHolidaySetup(), S_OK);
    EXPECT_TRUE(ran);
    frame.Destroy();
}

TEST_F(SetupDialogWiringTest, TheNetworkPageShowsInManagerSetupAndItsApplyReachesTheView)
{
    EXPECT_NE(dynamic_cast<CNetworkSetup*>(MakeSetupPages().network.get()), nullptr);
    {
        // A hosted control's MPEG-TS destination reaches the view's camera.
        CNvrAppView view;
        ViewWindows windows;
        CSetupDlg* dialog = AddSetupDialog(windows);
        view.SetWindows(std::move(windows));
        WireSetupDialog(view, *dialog);
        auto camera = std::make_unique<CCameraInfo>();
        camera->SetAddress(QStringLiteral("10.0.0.3"));
        camera->SetPort(QStringLiteral("2220"));
        camera->SetChannel(QStringLiteral("1"));
        {
            // The lock is held just for the insertion and is free again when the seam is called to
            // change the same camera.
            std::lock_guard lock(view.State().cameraLock);
            view.State().cameras.push_back(std::move(camera));
        }
        ASSERT_TRUE(view.ApplySeams().setMPEGTSDestination);
        EXPECT_EQ(view.ApplySeams().setMPEGTSDestination(
                      QStringLiteral("<list><server addr=\"10.0.0.3:2220:1\" dest=\"6\"/></list>")),
                  S_OK);
        std::lock_guard lock(view.State().cameraLock);
        // The dest attribute "6" of the request has become the number 6 on the matching camera.
        EXPECT_EQ(view.State().cameras[0]->GetTsReceiver(), 6);
    }
    {
        // What the view reads of the page through the dialog.
        CSetupDlg dialog(MakeSetupPages());
        CClientSettings settings;
        settings.m_bstrPortControl = QStringLiteral("2230");
        dialog.SetNetworkSettings(settings);
        dialog.SetMPEGTSReceiversXML(QStringLiteral(
            "<mpeg_ts_receiver_list><ts_receiver id=\"4\"><name>a</name><address>239.0.0.4</address>"
            "<port>5000</port></ts_receiver></mpeg_ts_receiver_list>"));
        CClientSettings read;
        ASSERT_TRUE(dialog.GetNetworkPageSettings(&read));
        EXPECT_EQ(read.m_bstrPortControl, QStringLiteral("2230"));
        EXPECT_TRUE(dialog.BuildNetworkXML().startsWith(QStringLiteral("<network><port control=\"2230\"")));
        XmlNode list;
        // The receiver list goes in as text and comes back as a parsed node, so its own XML is
        // searched for the address that was put in.
        ASSERT_TRUE(dialog.GetMpegTsReceiverList(&list));
        EXPECT_TRUE(list.Xml().contains(QStringLiteral("<address>239.0.0.4</address>")));
        // A dialog made from an empty page set has no network page. Both getters must then return
        // false instead of reaching through a null page, so callers have to check the result.
        CSetupDlg without{SetupPageSet{}};
        EXPECT_FALSE(without.GetNetworkPageSettings(&read));
        EXPECT_FALSE(without.GetMpegTsReceiverList(&list));
    }

    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog(frame);
        EXPECT_EQ(&d, dialog);
        // The network group of the manager setup: the e-mail settings only.
        EXPECT_TRUE(dialog->ShowGroup(4));
        EXPECT_TRUE(dialog->IsSlotOpen(setupdlg::Slot::Network));
        auto* page = static_cast<CNetworkSetup*>(dialog->Pages().network.get());
        EXPECT_TRUE(page->IsWindowShown());
        EXPECT_EQ(page->GetRemoteMode(), 0);
        // The controls carry their numeric ids as object names, so the field is looked up by that
        // text. The search gives null when no such child exists, hence the early return below.
        auto* server = d.findChild<QLineEdit*>(QStringLiteral("1503"));
        EXPECT_NE(server, nullptr);
        if (!server)
            return 2;
        // isHidden() asks whether the field itself was hidden, so it gives a useful answer even
        // while the dialog around it is not on the screen. isVisible() would be false then.
        EXPECT_FALSE(server->isHidden());
        EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("1526"))->isHidden());
        // Typing marks the slot, and ApplyChanges() then carries the text to the view's settings.
        // The mark is checked in between, because it belongs to the time before the apply.
        server->setText(QStringLiteral("smtp.example:2525"));
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::Network));
        EXPECT_TRUE(dialog->ApplyChanges());
        EXPECT_EQ(frame.View()->State().SettingsCopy().m_bstrMailServer, QStringLiteral("smtp.example:2525"));
        EXPECT_FALSE(dialog->IsNetworkPageRemote());
        return 2;
    });
    frame.Action(cmd::kManagerSetup)->trigger();
    EXPECT_TRUE(ran);
    frame.Destroy();
}

// The serial page in Manager setup: it shows the live control's serial set-up
// in its own group, and OK hands the rebuilt document back to the control
// through the view with the serial bit in the change mask.
TEST_F(SetupDialogWiringTest, TheSerialPageAppliesThroughTheViewToTheLiveControl)
{
    EXPECT_NE(dynamic_cast<CSerialSetup*>(MakeSetupPages().serial.get()), nullptr);
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    const platform::LiveControl& control = frame.View()->State().controls.live[0];
    auto live = standin::Of(control);
    ASSERT_TRUE(live);
    // Gives the control a serial set-up to show: port 2 must appear as "COM2". Right after this
    // the recorded calls are cleared, so this write is not mistaken for the one made by OK.
    ASSERT_EQ(control.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::SerialSetup,
                           QStringLiteral("<serial_setup><rs_port_num>4</rs_port_num><pc_serial_port>2</pc_serial_port>"
                                          "<pc_serial_bitrate>38400</pc_serial_bitrate></serial_setup>")),
              S_OK);
    live->ClearCalls();

    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog(frame);
        apptest::Item<QAbstractButton>(&d, setupdlg::IDC_BTN_SERIAL)->click();
        EXPECT_EQ(dialog->CurrentGroup(), 5);
        EXPECT_TRUE(dialog->Pages().serial->Page().IsWindowShown());
        auto* port = apptest::Item<QComboBox>(&d, CSerialSetup::IDC_PORT);
        EXPECT_EQ(port ? port->currentText() : QString(), QStringLiteral("COM2"));
        auto* receive = apptest::Item<QRadioButton>(&d, CSerialSetup::IDC_RECEIVE_SELECTED);
        if (receive)
            receive->click();
        // The click on the receive button is the single edit here, so it must be what marks the
        // serial slot.
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::Serial));
        apptest::Item<QAbstractButton>(&d, platform::IDOK)->click();
        EXPECT_EQ(dialog->ChangeMask(), kMaskSerial);
        // OK has already set the result, so it is handed on unchanged and the command sees an
        // accepted dialog.
        return d.result();
    });
    frame.Action(cmd::kManagerSetup)->trigger();
    EXPECT_TRUE(ran);
    QStringList serialTexts;
    // The same control method carries other kinds of document too, so the calls are narrowed to
    // the serial kind by their first argument.
    for (const auto& call : standin::CallsOf(live.Get(), 9))
        if (call.Int(0) == LiveXmlKind::SerialSetup)
            serialTexts << call.Text(1);
    // Comparing whole lists also proves that there was exactly one write. Port 2 and rate 38400
    // come from the seeded document, receive_mode 1 from the click, and the remaining fields are
    // filled in by the page because the seed did not have them.
    EXPECT_EQ(serialTexts,
              QStringList{QStringLiteral("<serial_setup><send_mode>0</send_mode><receive_mode>1</receive_mode>"
                                         "<pc_serial_port>2</pc_serial_port><pc_serial_bitrate>38400</pc_serial_bitrate>"
                                         "<pc_serial_databit>8</pc_serial_databit><pc_serial_parity>0</pc_serial_parity>"
                                         "<pc_serial_stopbit>0</pc_serial_stopbit></serial_setup>")});
    frame.Destroy();
}

// The audio page in Manager setup: it shows the live control's audio set-up
// in its own group, and OK hands the page's document back to the control
// through the view with the audio bit in the change mask.
TEST_F(SetupDialogWiringTest, TheAudioPageAppliesThroughTheViewToTheLiveControl)
{
    EXPECT_NE(dynamic_cast<CAudioSetup*>(MakeSetupPages().audio.get()), nullptr);
    CMainFrame frame(FrameOptions());
    frame.show();
    ASSERT_TRUE(frame.Create(Login(QStringLiteral("admin"), 1)));
    const platform::LiveControl& control = frame.View()->State().controls.live[0];
    auto live = standin::Of(control);
    ASSERT_TRUE(live);
    // The parts refer to each other by id: session 6 plays file 4, named "Bell", on schedule 8.
    // Play mode 0 is the state that the "off" button must show.
    ASSERT_EQ(control.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::AudioSetup,
                           QStringLiteral("<audio_setup><play_mode>0</play_mode><wave_files><wave_file id=\"4\">"
                                          "<name>Bell</name><file_path>/s/bell.wav</file_path></wave_file>"
                                          "</wave_files><file_play_sessions><file_play_session id=\"6\" "
                                          "enabled=\"1\"><name>Noon</name><group>5</group><file>4</file>"
                                          "<schedule>8</schedule></file_play_session></file_play_sessions>"
                                          "</audio_setup>")),
              S_OK);
    // The audio document holds just the schedule's id. Its name comes from this second document,
    // so "Lunch" in the session list proves that the page joined the two.
    ASSERT_EQ(control.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Schedules,
                           QStringLiteral("<general_schedule><schedule id=\"8\"><name>Lunch</name>"
                                          "<weekly_mask>62l</weekly_mask><daily enabled=\"0\">0</daily></schedule>"
                                          "</general_schedule>")),
              S_OK);
    live->ClearCalls();

    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        CSetupDlg* dialog = Dialog(frame);
        apptest::Item<QAbstractButton>(&d, setupdlg::IDC_BTN_AUDIO)->click();
        EXPECT_EQ(dialog->CurrentGroup(), 3);
        auto* tabs = apptest::Item<QTabBar>(&d, CSetupDlg::IDC_TABS);
        EXPECT_EQ(tabs ? tabs->tabText(0) : QString(), QStringLiteral("Audio"));
        EXPECT_TRUE(dialog->Pages().audio->Page().IsWindowShown());
        QWidget* page = dialog->Pages().audio->Page().Window();
        EXPECT_TRUE(apptest::Item<QRadioButton>(page, CAudioSetup::IDC_PLAY_OFF)->isChecked());
        EXPECT_EQ(apptest::Item<QLineEdit>(page, CAudioSetup::kSlotIds[0].name)->text(), QStringLiteral("Bell"));
        auto* sessions = apptest::Item<QTreeWidget>(page, CAudioSetup::IDC_SESSIONS);
        // Both the list and its first row may be missing, so each is tested before the text is
        // read. An empty text then fails the comparison instead of ending the program.
        EXPECT_EQ(sessions && sessions->topLevelItem(0) ? sessions->topLevelItem(0)->text(3) : QString(),
                  QStringLiteral("Lunch"));
        EXPECT_FALSE(dialog->IsSlotMarked(setupdlg::Slot::Audio)) << "opening the page is no change";
        // Choosing this button is the one edit in the test, and it is what turns play_mode 0 into
        // 3 in the document sent on OK.
        apptest::Item<QRadioButton>(page, CAudioSetup::IDC_PLAY_ALL)->click();
        EXPECT_TRUE(dialog->IsSlotMarked(setupdlg::Slot::Audio));
        apptest::Item<QAbstractButton>(&d, platform::IDOK)->click();
        EXPECT_EQ(dialog->ChangeMask(), kMaskAudio);
        return d.result();
    });
    frame.Action(cmd::kManagerSetup)->trigger();
    EXPECT_TRUE(ran);
    QStringList audioTexts;
    for (const auto& call : standin::CallsOf(live.Get(), 9))
        if (call.Int(0) == LiveXmlKind::AudioSetup)
            audioTexts << call.Text(1);
    // The count has to be certain before the first text is used below. One audio document is
    // expected, as the seeding calls were cleared earlier.
    ASSERT_EQ(audioTexts.size(), 1);
    EXPECT_TRUE(audioTexts[0].contains(QStringLiteral("<play_mode>3</play_mode>"))) << audioTexts[0].toStdString();
    // The file path and the schedule id were not edited, so they must survive the trip through the
    // page and back.
    EXPECT_TRUE(audioTexts[0].contains(QStringLiteral("<file_path>/s/bell.wav</file_path>")));
    EXPECT_TRUE(audioTexts[0].contains(QStringLiteral("<schedule>8</schedule>")));
    frame.Destroy();
}

// The session dialog's "<Edit items>" runs the schedule editor the view's
// factory makes (mode 2, with the sessions), and takes its schedules back.
TEST_F(SetupDialogWiringTest, TheSessionDialogRunsTheScheduleEditorThroughTheView)
{
    // Replaces the schedule editor: it records the sessions it is given and offers one ready-made
    // schedule with id 77. It keeps a reference to the caller's log, so that list must outlive the
    // editor.
    struct FakeScheduleDialog : IGeneralScheduleDialog {
        explicit FakeScheduleDialog(QStringList& log) : log(log) {}
        void SetVirtualEventsXML(const QString&) override {}
        void SetScheduleStoreXML(const QString&) override {}
        void SetEventDataXML(const QString& xml) override { log << xml; }
        // Answers at once as if the operator had accepted, so the caller goes on to take the
        // schedules from GetScheduleStoreXML().
        int RunModal(QWidget*) override { return 1; }
        QString GetScheduleStoreXML() const override
        {
            return QStringLiteral("<general_schedule><schedule id=\"77\"><name>Made</name>"
                                  "<weekly_mask>1l</weekly_mask><daily enabled=\"0\">0</daily></schedule>"
                                  "</general_schedule>");
        }
        QStringList& log;
    };
    CNvrAppView view;
    ViewWindows windows;
    CSetupDlg* setup = AddSetupDialog(windows);
    QStringList modes;
    QStringList sessionsSeen;
    // The factory must be in place before the window set is moved into the view. It notes the mode
    // of each call and returns a new editor that logs to the test's list.
    windows.dialogs.generalSchedule = [&](int mode, QWidget*) {
        modes << QString::number(mode);
        return std::make_unique<FakeScheduleDialog>(sessionsSeen);
    };
    view.SetWindows(std::move(windows));
    WireSetupDialog(view, *setup);

    FilePlaySession existing;
    existing.id = 3;
    existing.name = QStringLiteral("Old");
    // There are no schedules to begin with, so the entry for editing is the first one in the combo
    // box and index 0 reaches it.
    CAddScheduledFilePlaySessionDlg dialog(&view, {existing}, {}, {}, {}, std::nullopt);
    Prompts().QueueDialog([&](QDialog& d) {
        auto* schedule = apptest::Item<QComboBox>(&d, CAddScheduledFilePlaySessionDlg::IDC_SCHEDULE);
        schedule->setCurrentIndex(0);
        // Qt sends activated() for a choice made by the user, not for setCurrentIndex(), so the
        // signal is sent by hand to start the editor.
        emit schedule->activated(0);
        EXPECT_EQ(schedule->currentText(), QStringLiteral("Made"));
        return 0;
    });
    // The callback answers 0, which DoModal() reports as a cancel.
    EXPECT_EQ(dialog.DoModal(nullptr), platform::IDCANCEL);
    // One entry proves that the editor was made once, and that it was asked for in mode 2.
    EXPECT_EQ(modes, QStringList{QStringLiteral("2")});
    ASSERT_EQ(sessionsSeen.size(), 1);
    EXPECT_TRUE(sessionsSeen[0].contains(QStringLiteral("<name>Old</name>")));
    // The schedule made in the editor is still in the dialog's list although the session dialog
    // was cancelled, so callers can pick up new schedules in either case.
    EXPECT_NE(dialog.Schedules().Find(77), nullptr);
}
