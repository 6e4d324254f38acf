// Every top-level window and dialog the program makes fits a 1366 x 768
// screen and opens on it. The suite runs on the offscreen platform with one
// screen of what such a screen leaves with a panel of 40 pixels: 1366 x 728
// (workarea-1366x768.json, given by the test's environment). A window's
// client area may take that less a title bar of 28 pixels, and lies on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <mutex>
#include <functional>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/AboutDlg.h"
#include "app/CreateNewUserDlg.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/PtzScheduleDlg.h"
#include "app/Run.h"
#include "app/SetupPageFactory.h"
#include "app/Skin.h"
#include "app/SplashWnd.h"
#include "common/AudioStores.h"
#include "common/CameraInfo.h"
#include "common/EventHandlerRecord.h"
#include "common/Language.h"
#include "common/ScheduleStore.h"
#include "events/ActionParamEditor.h"
#include "events/CopyHandlersDlg.h"
#include "events/CriticalEventPopups.h"
#include "events/EventHandlerSheet.h"
#include "events/EventhandlerEditDlg.h"
#include "events/EventsDlg.h"
#include "events/GeneralScheduleDlg.h"
#include "events/HolidaySetup.h"
#include "events/PreviewLogDlg.h"
#include "events/PrintLogDlg.h"
#include "events/RelayStatusDlg.h"
#include "events/StatsWindow.h"
#include "events/TimeEventAssignDlg.h"
#include "platform/Files.h"
#include "registration/AddCameraDlg.h"
#include "registration/CameraAddressForms.h"
#include "registration/DiscoveryDlg.h"
#include "registration/IpChangeDlg.h"
#include "registration/ModifyCamerasDlg.h"
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
#include "registration/OnvifDiscoveryDlg.h"
#include "registration/OnvifGetProfileDlg.h"
#include "setup/AddCameraGroupDlg.h"
#include "setup/AddScheduledFilePlaySessionDlg.h"
#include "setup/AdvancedDlg.h"
#include "setup/ConfigFtpFolders.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/CopyRecModes.h"
#include "setup/EditRecModes.h"
#include "setup/ExRecModes.h"
#include "setup/FormatDlg.h"
#include "setup/MpegTsReceiverStore.h"
#include "setup/SetupDlg.h"
#include "setup/SetupDlgLayout.h"
#include "view/BusyIndicator.h"
#include "view/MonitorWindowRect.h"
#include "view/MsgDiffTimeDlg.h"
#include "view/NvrAppView.h"
#include "view/SecondLiveDlg.h"
#include "view/ViewThreads.h"

using apptest::AppTest;

namespace {

constexpr QSize kWorkArea(1366, 768 - 40);
constexpr int kTitleBar = 28;
constexpr QSize kLargestClient(kWorkArea.width(), kWorkArea.height() - kTitleBar);

std::unique_ptr<CCameraInfo> SizeTestCamera(int n)
{
    auto camera = std::make_unique<CCameraInfo>(u"Outside", QStringLiteral("Camera %1").arg(n),
                                                 QStringLiteral("10.0.0.%1").arg(n), u"2222", u"1", 1, u"TCP",
                                                 u"admin", u"pw");
    return camera;
}

class WindowSizes : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (int i = 1; i <= 16; ++i)
            cameras.push_back(SizeTestCamera(i));
    }

    // The window as shown now: its client area fits and the whole window lies
    // on the screen.
    void ExpectFits(QWidget& window, const std::string& name)
    {
        if (!window.isVisible())
            window.show();
        QCoreApplication::processEvents();
        ++measured;
        const QRect frame = window.frameGeometry();
        EXPECT_LE(window.width(), kLargestClient.width()) << name << ": " << window.width() << " x " << window.height();
        EXPECT_LE(window.height(), kLargestClient.height())
            << name << ": " << window.width() << " x " << window.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), kWorkArea).contains(frame))
            << name << " at " << frame.x() << "," << frame.y() << " " << frame.width() << " x " << frame.height();
    }

    // Runs a modal dialog through the prompt service; `during` sees it shown
    // (and may show more of it), then it is measured and cancelled.
    void Modal(const std::string& name, const std::function<void()>& run,
               const std::function<void(QDialog&)>& during = {})
    {
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            d.show();
            QCoreApplication::processEvents();
            ExpectFits(d, name);
            if (during)
                during(d);
            d.reject();
            return static_cast<int>(QDialog::Rejected);
        });
        run();
        EXPECT_TRUE(ran) << name << " was not run";
    }

    // A run of the setup dialog in one mode, handed what the view hands it;
    // `during` sees it shown.
    void RunSetup(CSetupDlg& dialog, int mask, const std::function<void(QDialog&)>& during)
    {
        dialog.SetCameraList(cameras);
        dialog.SetPageMask(mask);
        dialog.SetContext(nullptr, nullptr, nullptr);
        dialog.SetRegistrationContext({}, {}, CClientSettings());
        dialog.SetEtcContext(1, 0, CClientSettings(), ModeList(), false);
        dialog.SetGeneralSettings(CClientSettings());
        Modal("setup " + std::to_string(mask), [&] { dialog.RunModal(nullptr); }, during);
    }

    CameraList cameras;
    int measured = 0;
};

constexpr int kRemoteSetup = 0x113;
constexpr int kManagerSetup = 0x27C;

TEST_F(WindowSizes, TheScreenIsTheOneTheTestsAreFor)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->availableGeometry(), QRect(QPoint(0, 0), kWorkArea))
        << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/app/workarea-1366x768.json";
}

TEST_F(WindowSizes, TheProgramsDialogsFit)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), kWorkArea);
    const GroupList groups;
    const RelayList relays;

    // The program's own.
    {
        CLoginDlg d;
        Modal("login", [&] { d.DoModal(nullptr); });
    }
    {
        CLoginChangePassDlg d;
        Modal("change password", [&] { d.DoModal(nullptr); });
    }
    {
        CAboutDlg d;
        Modal("about", [&] { d.DoModal(nullptr); });
    }
    {
        CCreateNewUserDlg d;
        Modal("new user", [&] { d.DoModal(nullptr); });
    }
    {
        CPTZSchedule d;
        Modal("PTZ schedule", [&] { d.DoModal(nullptr); });
    }
    {
        auto* splash = new CSplashWnd(skin::kSplashPicture, QStringLiteral("Starting Wardwell"), nullptr, QRect());
        ExpectFits(*splash, "splash");
        splash->close();
        delete splash;
    }

    // Registration.
    for (int type : {kCameraTypeNative, kCameraTypeRtsp, kCameraTypeOnvif}) {
        CAddCamera d(groups, relays, cameras);
        d.Record().type = type;
        Modal("add camera, type " + std::to_string(type), [&] { d.DoModal(nullptr); });
    }
    {
        CModifyCameras d(camreg::ModifyCamerasValues{}, relays);
        Modal("modify cameras", [&] { d.DoModal(nullptr); });
    }
    {
        CNVRAddCamera d(groups, relays, cameras);
        Modal("add recorder", [&] { d.DoModal(nullptr); });
    }
    {
        CNVRModifyCameras d;
        Modal("modify recorders", [&] { d.DoModal(nullptr); });
    }
    {
        CDiscoveryDlg d;
        d.SetRecorderColumns(1);
        Modal("discovery", [&] { d.DoModal(nullptr); });
    }
    {
        CIpChangeDlg d;
        Modal("IP change", [&] { d.DoModal(nullptr); });
    }
    {
        COnvifDiscoveryDlg d(QStringLiteral("admin"), QStringLiteral("pw"), 1);
        Modal("ONVIF discovery", [&] { d.DoModal(nullptr); });
    }
    {
        COnvifGetProfileDlg d(QStringLiteral("http://127.0.0.1:9/onvif/device_service"), QStringLiteral("admin"),
                              QStringLiteral("pw"));
        Modal("ONVIF profiles", [&] { d.DoModal(nullptr); });
    }

    // Setup's own dialogs.
    {
        CAddCameraGroupDlg d(&cameras, std::nullopt);
        Modal("camera group", [&] { d.DoModal(nullptr); });
    }
    {
        CAddScheduledFilePlaySessionDlg d(nullptr, {}, {}, {}, {}, std::nullopt);
        Modal("file play session", [&] { d.DoModal(nullptr); });
    }
    {
        CMPEGTSStreamReceiverStore store;
        CConfigMPEGTS d(store);
        d.SetCameraList(cameras, 1);
        Modal("MPEG-TS destinations", [&] { platform::Prompt().RunModal(d); });
    }
    {
        CEditMPEGTSReceiverDlg d;
        Modal("MPEG-TS destination", [&] { platform::Prompt().RunModal(d); });
    }
    {
        CConfigFtpFolders d;
        d.SetCameraList(cameras, 1);
        Modal("FTP folders", [&] { platform::Prompt().RunModal(d); });
    }
    {
        CCopyRecModes d;
        d.SetCameraList(&cameras);
        d.AttachCamera(cameras[0].get());
        Modal("copy recording modes", [&] { d.DoModal(); });
    }
    {
        CEditRecModes d;
        d.SetCameraList(&cameras);
        d.AttachCamera(cameras[0].get());
        Modal("recording modes", [&] { d.DoModal(); });
    }
    {
        CExRecModes d;
        d.SetCameraList(&cameras);
        d.AttachCamera(cameras[0].get());
        Modal("external events", [&] { d.DoModal(); });
    }
    {
        CAdvancedDlg d;
        Modal("advanced", [&] { platform::Prompt().RunModal(d); });
    }

    // Events.
    {
        CHolidaySetup d;
        Modal("holidays", [&] { d.Run(); });
    }
    {
        EventHandlerRecord record(QStringLiteral("Door open"));
        CEventhandlerEditDlg d;
        d.handler = &record;
        d.cameras = &cameras;
        Modal("event handler", [&] { d.DoModal(nullptr); });
    }
    for (int which = 0; which < 4; ++which) {
        std::unique_ptr<CActionParamEditor> d;
        switch (which) {
        case 0: d = std::make_unique<COnOffDlg>(); break;
        case 1: d = std::make_unique<CDropdownDlg>(); break;
        case 2: d = std::make_unique<CTextDlg>(); break;
        default: d = std::make_unique<CSoundEffectDlg>(); break;
        }
        Modal("action parameters " + std::to_string(which), [&] { d->DoModal(nullptr); });
    }
    {
        CCopyHandlersDlg d(cameras[0].get(), cameras);
        Modal("copy handlers", [&] { d.DoModal(nullptr); });
    }
    for (int mode : {0, 1, 2}) {
        QWidget owner;
        CGeneralScheduleDlg d(mode, &owner);
        Modal("general schedule " + std::to_string(mode), [&] { d.RunModal(&owner); });
    }
    {
        QWidget owner;
        CVirtualEventCamAssignDlg d(&owner);
        Modal("time events", [&] { d.RunModal(&owner); });
    }
    {
        QTreeWidget list;
        CPrintLogDlg d(&list);
        Modal("print log", [&] { platform::Prompt().RunModal(d); });
    }
    {
        CPreviewLogDlg d(QStringLiteral("Log"));
        Modal("print preview", [&] { d.Run(nullptr); });
    }

    // The view's.
    {
        CMsgDiffTimeDlg d;
        Modal("time difference", [&] { platform::Prompt().RunModal(d); });
    }
    {
        CBusyIndicator d(nullptr, QStringLiteral("Wardwell"), QStringLiteral("Please wait"));
        ExpectFits(d, "busy indicator");
    }
    {
        StorageDiskInfo disk;
        disk.name = QStringLiteral("Disk 1");
        CFormatDlg d(disk, QStringLiteral("127.0.0.1"), CFormatDlg::Link{}, nullptr);
        Modal("format", [&] { platform::Prompt().RunModal(d); });
    }
    EXPECT_GT(measured, 40);
}

// Windows that are not modal, and the setup dialog with every group.
TEST_F(WindowSizes, TheProgramsWindowsFitAndOpenOnTheScreen)
{
    {
        CPaneDlg pane;
        ExpectFits(pane, "relay status");
    }
    {
        CDialogCriticalEvent popup(QStringLiteral("Disk full"), QStringLiteral("System warning"), 1, nullptr);
        ExpectFits(popup, "critical event");
    }
    {
        CEventsDlg events;
        ASSERT_TRUE(events.Create(nullptr));
        events.Show();
        ExpectFits(events, "events window");
    }
}

// The main window at its least size, and what opens over it.
TEST_F(WindowSizes, TheMainWindowAndTheWindowsItOpensFit)
{
    CMainFrame::Options options;
    options.moduleFolder = platform::ProgramFolder();
    options.manager.localService.clear();
    options.currentRecorderDelayMs = 0;
    CMainFrame frame(options);
    frame.show();
    CMainFrame::LoginInfo login;
    login.login = QStringLiteral("admin");
    login.password = QStringLiteral("pw");
    for (int r = 1; r <= 10; ++r)
        login.rights[r] = 1;
    ASSERT_TRUE(frame.Create(login));
    EXPECT_LE(frame.minimumWidth(), kLargestClient.width());
    EXPECT_LE(frame.minimumHeight(), kLargestClient.height());
    frame.setGeometry(QRect(QPoint(0, kTitleBar), frame.minimumSize()));
    ExpectFits(frame, "main window at its least size");

    // The recorder registration and the event handlers.
    Modal("recorder registration", [&] { frame.View()->ShowNvrRegistration(); });
    Modal("event handlers", [&] { RunEventHandlerSheet(&frame, frame.View(), HandlerEditRunner{}); });

    // A camera's information, kept above the main window.
    auto camera = SizeTestCamera(40);
    const LONG key = static_cast<LONG>(camera->GetCameraKey());
    {
        std::lock_guard lock(frame.View()->State().cameraLock);
        frame.View()->State().cameras.push_back(std::move(camera));
    }
    frame.View()->ShowCameraStats(key);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QString::number(CStatsWindow::IDD) && w->isVisible()) {
            ExpectFits(*w, "camera information");
            ASSERT_NE(w->windowHandle(), nullptr);
            EXPECT_EQ(w->windowHandle()->transientParent(), frame.windowHandle());
        }
    }

    // A secondary monitor's window where its settings file put it on a larger screen.
    const QRect placed = SecondaryWindowRect(EdgeRect{26, 128, 26 + 1600, 128 + 917}, frame.geometry(),
                                             {{QGuiApplication::primaryScreen()->geometry(),
                                               QGuiApplication::primaryScreen()->availableGeometry()}});
    CSecondLiveDlg second(1, nullptr, [](int) {});
    second.show();
    second.setGeometry(placed);
    ExpectFits(second, "secondary monitor");
    frame.Destroy();
}

// The main window where the program opens it without saved settings: centred
// at 1024 x 768 on the screen's 768 pixels, its frame with the title bar
// fitted to the work area.
TEST_F(WindowSizes, TheMainWindowOpensOnTheScreen)
{
    auto logIn = [](QDialog& d) {
        apptest::Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(QStringLiteral("admin"));
        apptest::Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QStringLiteral("6083"));
        apptest::Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    };
    Prompts().QueueDialog(logIn);
    Prompts().QueueDialog(logIn);  // the exit, confirmed
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QStringLiteral("MainFrame"))
                continue;
            seen = true;
            ExpectFits(*w, "main window at its default place");
            EXPECT_EQ(w->x(), (kWorkArea.width() - 1024) / 2) << "centred";
            w->close();
        }
    });
    EXPECT_EQ(::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL), 1);
    EXPECT_TRUE(seen);
    QCoreApplication::processEvents();
    DestroyLanguage();
    CreateLanguage();  // for the fixture's tear-down
}

TEST_F(WindowSizes, TheSetupDialogFitsWithEveryGroup)
{
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    for (int mask : {kRemoteSetup, kManagerSetup}) {
        RunSetup(*dialog, mask, [&](QDialog& d) {
            for (const setupdlg::ToolbarButton& entry : setupdlg::ToolbarButtons()) {
                auto* button = d.findChild<QAbstractButton*>(QString::number(entry.id));
                if (!button || !button->isVisible())
                    continue;
                button->click();
                ExpectFits(d, "setup " + std::to_string(mask) + ", group " + std::to_string(entry.id));
            }
        });
    }
}

// Every setup page, in the dialog the screen leaves it, is no wider than the
// dialog's room for pages: none needs a horizontal scroll bar (a page taller
// than the room scrolls down).
TEST_F(WindowSizes, EverySetupPageFitsTheDialogsWidth)
{
    struct PageCase {
        const char* page;
        int mask;    // the setup that shows it: remote or manager
        int button;  // its group
        int tab;
    };
    const PageCase pages[] = {
        {"cameras", kRemoteSetup, setupdlg::IDC_BTN_CAMERAS, 0},
        {"storage", kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0},
        {"record", kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1},
        {"recorder network", kRemoteSetup, setupdlg::IDC_BTN_NETWORK, 0},
        {"system", kRemoteSetup, setupdlg::IDC_BTN_SYSTEM, 0},
        {"video encoding", kManagerSetup, setupdlg::IDC_BTN_DISPLAY, 0},
        {"automatic control", kManagerSetup, setupdlg::IDC_BTN_DISPLAY, 1},
        {"display options", kManagerSetup, setupdlg::IDC_BTN_DISPLAY, 2},
        {"playback", kManagerSetup, setupdlg::IDC_BTN_SEARCH, 0},
        {"audio", kManagerSetup, setupdlg::IDC_BTN_AUDIO, 0},
        {"e-mail", kManagerSetup, setupdlg::IDC_BTN_NETWORK, 0},
        {"serial", kManagerSetup, setupdlg::IDC_BTN_SERIAL, 0},
        {"general", kManagerSetup, setupdlg::IDC_BTN_GENERAL, 0},
    };
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    int seen = 0;
    for (int mask : {kRemoteSetup, kManagerSetup}) {
        RunSetup(*dialog, mask, [&](QDialog& d) {
            auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
            auto* tabs = d.findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
            ASSERT_TRUE(scroll && tabs);
            for (const PageCase& c : pages) {
                if (c.mask != mask)
                    continue;
                SCOPED_TRACE(c.page);
                auto* button = d.findChild<QAbstractButton*>(QString::number(c.button));
                ASSERT_TRUE(button && button->isVisible());
                button->click();
                ASSERT_LT(c.tab, tabs->count());
                tabs->setCurrentIndex(c.tab);
                QCoreApplication::processEvents();
                ++seen;
                const QWidget* page = scroll->widget();
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
                    << c.page << " needs " << page->minimumSizeHint().width() << " pixels of "
                    << scroll->viewport()->width();
            }
        });
    }
    EXPECT_EQ(seen, static_cast<int>(std::size(pages)));
}

}  // namespace
