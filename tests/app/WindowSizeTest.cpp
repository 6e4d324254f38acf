// Every top-level window and dialog the program makes fits the screen and
// opens on it, and every control of every setup page can be reached. The
// suite runs on the offscreen platform with one screen of what a screen
// leaves with a panel of 40 pixels: 1366 x 728 of a 1366 x 768 screen
// (workarea-1366x768.json) and, a second time, 800 x 560 of an 800 x 600 one
// (workarea-800x600.json; the CTest names end in .On800x600). A window
// manager frames each window only after it shows, as many do on X11 (the
// platform reports no frame at the show): a window's frame, title bar
// included, lies on the work area once it is framed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QExposeEvent>
#include <QGroupBox>
#include <QLabel>
#include <QCalendarWidget>
#include <QPointer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
#include "events/HandlerShedulerDlg.h"
#include "events/HolidaySetup.h"
#include "events/PreviewLogDlg.h"
#include "events/PrintLogDlg.h"
#include "events/RelayStatusDlg.h"
#include "events/StatsWindow.h"
#include "events/TimeEventAssignDlg.h"
#include "platform/Files.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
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
#include "setup/GeneralSettingsDlg.h"
#include "setup/AutomaticControlPage.h"
#include "setup/ConfigFtpFolders.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/CopyRecModes.h"
#include "setup/EditRecModes.h"
#include "setup/ExRecModes.h"
#include "setup/FormatDlg.h"
#include "setup/MpegTsReceiverStore.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "setup/SetupDlgLayout.h"
#include "setup/StorageSetup.h"
#include "setup/VideoEncodingPage.h"
#include "view/BusyIndicator.h"
#include "view/MonitorWindowRect.h"
#include "view/MsgDiffTimeDlg.h"
#include "view/NvrAppView.h"
#include "view/SecondLiveDlg.h"
#include "view/ViewThreads.h"
#include "support/TestEnv.h"
#include "widgets/PropertySheet.h"
#include "support/WheelTurns.h"
#include "widgets/WheelGuard.h"
#include "widgets/WindowFit.h"

using apptest::AppTest;

namespace {

// What the two screens leave with a panel.
constexpr QSize kLargeWorkArea(1366, 768 - 40);
constexpr QSize kSmallWorkArea(800, 600 - 40);

QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }
bool OnTheLargeScreen() { return WorkArea().size() == kLargeWorkArea; }

void Settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A window manager that frames a window only once it has shown (the
// platform reports no frame at the show), with a title bar of 24 pixels and
// borders of 4, and tells the window by an expose, as an X11 one does. Its
// frame first is one of 1 x 1 pixels, not sized yet, which the platform
// reports as margins below nothing; the real one follows. Like most, it
// keeps a new window's title bar on the work area: a frame that would begin
// above or left of it is moved in (the window's client area with it). Popups,
// tool tips, splash screens and frameless windows get no frame.
class LateFramingWindowManager : public QObject {
public:
    static constexpr QMargins kFrame{4, 24, 4, 4};

    LateFramingWindowManager()
    {
        qApp->installEventFilter(this);
        SetFrameMarginsSource([this](const QWidget& window) -> std::optional<QMargins> {
            if (const Framed* framed = Find(window))
                return framed->sized ? framed->frame : UnsizedFrame(window);
            return std::nullopt;
        });
    }
    ~LateFramingWindowManager() override
    {
        SetFrameMarginsSource(nullptr);
        qApp->removeEventFilter(this);
    }

    QMargins FrameOf(const QWidget& window) const
    {
        const Framed* framed = Find(window);
        return framed && framed->sized ? framed->frame : QMargins();
    }
    static bool GetsFrame(const QWidget& window)
    {
        const Qt::WindowType type = window.windowType();
        return (type == Qt::Window || type == Qt::Dialog) && !(window.windowFlags() & Qt::FramelessWindowHint);
    }
    // The frame sized: its real margins.
    void SizeFrame(QWidget& window)
    {
        for (Framed& f : framed_)
            if (f.window.data() == &window)
                f.sized = true;
        const QRect area = WorkArea();
        const QRect frame = window.geometry().marginsAdded(kFrame);
        const QPoint in(std::max(area.left() - frame.left(), 0), std::max(area.top() - frame.top(), 0));
        if (!in.isNull())
            window.setGeometry(window.geometry().translated(in));
        Expose(window);
    }
    // Frames stay of 1 x 1 pixels until SizeFrame.
    bool holdUnsized = false;

    // The window's frame changes while it shows (another theme, a frame
    // without borders): told by an expose.
    void Reframe(QWidget& window, const QMargins& frame)
    {
        for (Framed& f : framed_)
            if (f.window.data() == &window)
                f.frame = frame;
        Expose(window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && GetsFrame(*window) && !Find(*window)) {
                QPointer<QWidget> shown(window);
                QTimer::singleShot(0, this, [this, shown] {
                    if (!shown || !shown->isVisible() || !shown->windowHandle())
                        return;
                    // Reparented into a frame of 1 x 1 pixels.
                    framed_.push_back({shown, kFrame, false});
                    Expose(*shown);
                    if (holdUnsized)
                        return;
                    QTimer::singleShot(0, this, [this, shown] {
                        if (shown && shown->isVisible())
                            SizeFrame(*shown);
                    });
                });
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Framed {
        QPointer<QWidget> window;
        QMargins frame;
        bool sized;
    };

    const Framed* Find(const QWidget& window) const
    {
        for (const Framed& f : framed_)
            if (f.window.data() == &window)
                return &f;
        return nullptr;
    }
    // A frame of 1 x 1 pixels at the client area's corner.
    static QMargins UnsizedFrame(const QWidget& window)
    {
        return QMargins(0, 0, 1 - window.width(), 1 - window.height());
    }
    static void Expose(QWidget& window)
    {
        if (!window.windowHandle())
            return;
        QExposeEvent expose(QRegion(QRect(QPoint(0, 0), window.size())));
        QCoreApplication::sendEvent(window.windowHandle(), &expose);
    }

    std::vector<Framed> framed_;
};

// What of a control one sees: its rectangle cut by each widget it lies in
// and by the work area, on the screen.
QRect SeenPart(const QWidget& control)
{
    QRect seen(control.mapToGlobal(QPoint(0, 0)), control.size());
    for (const QWidget* p = control.parentWidget(); p; p = p->parentWidget()) {
        seen &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
        if (p->isWindow())
            break;
    }
    return seen & WorkArea();
}

// The operator gets to the control: once the scroll areas it lies in are
// scrolled to it, it is seen whole (as much of it as the innermost one's
// viewport holds, for a control larger than that).
void ExpectReachable(QWidget* control, const std::string& name)
{
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(control->isVisible()) << name << " is not shown";
    QSize room(INT_MAX, INT_MAX);
    bool inner = true;
    for (QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            scroll->ensureWidgetVisible(control, 0, 0);
            if (inner)
                room = scroll->viewport()->size();
            inner = false;
        }
    }
    QCoreApplication::processEvents();
    const QSize whole = control->size().boundedTo(room);
    const QRect seen = SeenPart(*control);
    EXPECT_TRUE(seen.width() >= whole.width() && seen.height() >= whole.height())
        << name << ": " << seen.width() << " x " << seen.height() << " of " << control->width() << " x "
        << control->height() << " seen";
}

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

    // The window as shown now, once the window manager has framed it: the
    // whole window, its frame included, lies on the work area.
    void ExpectFits(QWidget& window, const std::string& name)
    {
        if (!window.isVisible())
            window.show();
        Settle();
        // The window manager frames it in turns of the event loop, which a
        // busy machine may give late.
        if (LateFramingWindowManager::GetsFrame(window) && !windowManager.holdUnsized)
            (void)testsupport::WaitUntil([&] { return !windowManager.FrameOf(window).isNull(); });
        ++measured;
        const QMargins margins = windowManager.FrameOf(window);
        EXPECT_EQ(margins.isNull(), !LateFramingWindowManager::GetsFrame(window)) << name << " was framed";
        const QRect frame = window.geometry().marginsAdded(margins);
        // A window nothing sized gets two thirds of the screen from Qt
        // (533 x 400 on 800 x 600), whatever its content needs.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        EXPECT_FALSE(window.width() == screen.width() * 2 / 3 || window.height() == screen.height() * 2 / 3)
            << name << " is left at the size Qt gives a window nothing sized: " << window.width() << " x "
            << window.height();
        EXPECT_TRUE(WorkArea().contains(frame))
            << name << ": its frame at " << frame.x() << "," << frame.y() << " " << frame.width() << " x "
            << frame.height() << " on " << WorkArea().width() << " x " << WorkArea().height();
    }

    // Runs a modal dialog through the prompt service; `during` sees it shown
    // (and may show more of it), then it is measured and cancelled. Measured
    // as it shows too, unless `measureShown` is false.
    void Modal(const std::string& name, const std::function<void()>& run,
               const std::function<void(QDialog&)>& during = {}, bool measureShown = true)
    {
        bool ran = false;
        Prompts().QueueDialog([&](QDialog& d) {
            ran = true;
            d.show();
            QCoreApplication::processEvents();
            if (measureShown)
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
    void RunSetup(CSetupDlg& dialog, int mask, const std::function<void(QDialog&)>& during, bool measureShown = true)
    {
        dialog.SetCameraList(cameras);
        dialog.SetPageMask(mask);
        dialog.SetContext(nullptr, nullptr, nullptr);
        dialog.SetRegistrationContext({}, {}, CClientSettings());
        dialog.SetEtcContext(1, 0, CClientSettings(), ModeList(), false);
        dialog.SetGeneralSettings(CClientSettings());
        Modal("setup " + std::to_string(mask), [&] { dialog.RunModal(nullptr); }, during, measureShown);
    }

    // Shows each page of the setup dialog in turn, group by group and tab by
    // tab; `page` sees it shown, with a name for it.
    static void ForEachPage(QDialog& d, const std::string& setup,
                            const std::function<void(int group, int tab, const std::string& where)>& page)
    {
        auto* tabs = d.findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
        ASSERT_NE(tabs, nullptr);
        for (const setupdlg::ToolbarButton& entry : setupdlg::ToolbarButtons()) {
            auto* button = d.findChild<QAbstractButton*>(QString::number(entry.id));
            if (!button || !button->isVisible())
                continue;
            button->click();
            for (int tab = 0; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                QCoreApplication::processEvents();
                page(entry.id, tab,
                     setup + ", group " + std::to_string(entry.id) + ", tab " + tabs->tabText(tab).toStdString());
            }
        }
    }

    // The main window as the program makes it, shown and logged in with
    // every right; null when it could not be made.
    static std::unique_ptr<CMainFrame> ShowLoggedInFrame()
    {
        CMainFrame::Options options;
        options.moduleFolder = platform::ProgramFolder();
        options.manager.localService.clear();
        options.currentRecorderDelayMs = 0;
        auto frame = std::make_unique<CMainFrame>(options);
        frame->show();
        CMainFrame::LoginInfo login;
        login.login = QStringLiteral("admin");
        login.password = QStringLiteral("pw");
        for (int r = 1; r <= 10; ++r)
            login.rights[r] = 1;
        if (!frame->Create(login))
            return nullptr;
        Settle();
        return frame;
    }

    LateFramingWindowManager windowManager;
    // As the program holds its value controls.
    WheelGuard wheelGuard;
    CameraList cameras;
    int measured = 0;
};

constexpr int kRemoteSetup = 0x113;
constexpr int kManagerSetup = 0x27C;

TEST_F(WindowSizes, TheScreenIsTheOneTheTestsAreFor)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->availableGeometry().topLeft(), QPoint(0, 0));
    ASSERT_TRUE(screen->availableGeometry().size() == kLargeWorkArea ||
                screen->availableGeometry().size() == kSmallWorkArea)
        << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/app/workarea-1366x768.json (or 800x600)";
}

TEST_F(WindowSizes, TheProgramsDialogsFit)
{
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

    // Registration: the camera dialog opened for each type, and changed to
    // Onvif (which shows more of it) while it shows.
    auto reachOkAndCancel = [](QDialog& d, const std::string& name) {
        ExpectReachable(apptest::Item<QWidget>(&d, AddCameraId::Ok), name + ": OK");
        ExpectReachable(apptest::Item<QWidget>(&d, AddCameraId::Cancel), name + ": Cancel");
    };
    for (int type : {kCameraTypeNative, kCameraTypeRtsp, kCameraTypeOnvif}) {
        CAddCamera d(groups, relays, cameras);
        d.Record().type = type;
        const std::string name = "add camera, type " + std::to_string(type);
        Modal(name, [&] { d.DoModal(nullptr); }, [&](QDialog& shown) {
            reachOkAndCancel(shown, name);
            if (type == kCameraTypeOnvif)
                return;
            auto* typeBox = apptest::Item<QComboBox>(&shown, AddCameraId::Type);
            ASSERT_NE(typeBox, nullptr);
            typeBox->setCurrentIndex(kCameraTypeOnvif);
            emit typeBox->activated(kCameraTypeOnvif);
            ExpectFits(shown, name + ", changed to Onvif");
            reachOkAndCancel(shown, name + ", changed to Onvif");
        });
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
        Modal("print preview", [&] { d.Run(nullptr); }, [](QDialog& shown) {
            for (int id : {CPreviewLogDlg::IDC_PREVIOUS, CPreviewLogDlg::IDC_NEXT, static_cast<int>(platform::IDCANCEL)})
                ExpectReachable(apptest::Item<QWidget>(&shown, id), "print preview: button " + std::to_string(id));
            // The page shows in its own proportions, whatever room it has.
            const QWidget* page = apptest::Item<QWidget>(&shown, CPreviewLogDlg::IDC_PAGE);
            ASSERT_NE(page, nullptr);
            EXPECT_GE(page->height(), page->minimumSizeHint().height());
        });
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
        // Print, Clear, Close, and the log page's Select all, Clear all and Apply.
        for (int id : {1187, 1660, static_cast<int>(platform::IDCANCEL)})
            ExpectReachable(apptest::Item<QWidget>(&events, id), "events window: control " + std::to_string(id));
        QWidget* log = apptest::Item<QWidget>(&events, CEventLogDlg::IDD);
        ASSERT_NE(log, nullptr);
        for (int id : {1702, 1191, 1701})
            ExpectReachable(apptest::Item<QWidget>(log, id), "events window, log: control " + std::to_string(id));
    }
}

// The main window at its least size, and what opens over it.
TEST_F(WindowSizes, TheMainWindowAndTheWindowsItOpensFit)
{
    const std::unique_ptr<CMainFrame> shown = ShowLoggedInFrame();
    ASSERT_NE(shown, nullptr);
    CMainFrame& frame = *shown;
    // Framed, its least size leaves room for the frame on the work area; placed there at that size.
    const QMargins margins = windowManager.FrameOf(frame);
    EXPECT_FALSE(margins.isNull());
    EXPECT_LE(frame.minimumWidth() + margins.left() + margins.right(), WorkArea().width());
    EXPECT_LE(frame.minimumHeight() + margins.top() + margins.bottom(), WorkArea().height());
    frame.setGeometry(FitFrame(QRect(WorkArea().topLeft(), frame.minimumSize()), FrameMarginsOf(frame),
                               frame.minimumSize(), WorkArea()));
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

    // A secondary monitor's window where its settings file put it on a larger
    // screen: placed with room for the title bar, then, once framed, with its
    // side borders too.
    CSecondLiveDlg second(1, nullptr, [](int) {});
    second.show();
    second.Place(EdgeRect{26, 128, 26 + 1600, 128 + 917}, frame.geometry(), [] {
        return std::vector<ScreenArea>{
            {QGuiApplication::primaryScreen()->geometry(), QGuiApplication::primaryScreen()->availableGeometry()}};
    });
    ExpectFits(second, "secondary monitor");
    frame.Destroy();
}

// The schedule page of the event handler sheet, opened over the main window
// as the operator opens it: each day label lies level with its row of cells
// whatever room the sheet has (on 800 x 600 the labels sat squeezed beside
// the taller rows, and a click beside "H" painted Thursday), so a click
// beside "H" paints the holidays' row and no other.
TEST_F(WindowSizes, AClickBesideADayLabelPaintsThatDaysRow)
{
    const std::unique_ptr<CMainFrame> shown = ShowLoggedInFrame();
    ASSERT_NE(shown, nullptr);
    CMainFrame& frame = *shown;
    ViewState& state = frame.View()->State();
    std::size_t nights = 0;
    {
        std::lock_guard lock(state.cameraLock);
        ASSERT_GE(state.handlerSchedules.size(), 2u) << "the built-in schedules";
        state.handlerSchedules.emplace_back(QStringLiteral("Nights"), 0u);
        nights = state.handlerSchedules.size() - 1;
    }

    bool ran = false;
    Prompts().QueueDialog([&](QDialog& d) {
        ran = true;
        d.show();
        Settle();
        auto* tabs = d.findChild<QTabBar*>(QString::number(PropertySheet::IDC_TABS));
        EXPECT_NE(tabs, nullptr);
        if (!tabs)
            return static_cast<int>(QDialog::Rejected);
        tabs->setCurrentIndex(1);
        Settle();
        ExpectFits(d, "event handlers, schedule setup");
        QWidget* page = apptest::Item<QWidget>(&d, CHandlerShedulerDlg::IDD);
        auto* list = page ? apptest::Item<QTreeWidget>(page, CHandlerShedulerDlg::IDC_LIST) : nullptr;
        QWidget* grid = page ? page->findChild<QWidget*>(QStringLiteral("grid")) : nullptr;
        auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
        EXPECT_TRUE(list && grid && scroll);
        if (!list || !grid || !scroll)
            return static_cast<int>(QDialog::Rejected);
        list->setCurrentItem(list->topLevelItem(static_cast<int>(nights)));
        // The page shows the chosen schedule after a moment; its Delete then
        // goes on (an own schedule).
        QWidget* remove = apptest::Item<QWidget>(page, CHandlerShedulerDlg::IDC_DELETE);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return remove->isEnabled(); }, std::chrono::seconds(10)));
        const int rowHeight = grid->height() / HandlerSchedule::kRows;
        for (int day = 0; day < HandlerSchedule::kRows; ++day) {
            auto* label = apptest::Item<QWidget>(page, CHandlerShedulerDlg::IDC_FIRST_DAY + day);
            EXPECT_NE(label, nullptr);
            if (!label)
                continue;
            const int middle = grid->mapFromGlobal(label->mapToGlobal(label->rect().center())).y();
            EXPECT_TRUE(middle >= day * rowHeight && middle < (day + 1) * rowHeight)
                << "day label " << day << " lies at " << middle << ", its row from " << day * rowHeight;
        }
        // The operator scrolls to "H" and clicks the 03 o'clock cell beside it.
        QWidget* holidays = apptest::Item<QWidget>(page, CHandlerShedulerDlg::IDC_FIRST_DAY + HandlerSchedule::kHolidayRow);
        scroll->ensureWidgetVisible(holidays, 0, 0);
        Settle();
        ExpectReachable(holidays, "the holidays' label");
        const int beside = grid->mapFromGlobal(holidays->mapToGlobal(holidays->rect().center())).y();
        const int cellWidth = grid->width() / 24;
        QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(3 * cellWidth + cellWidth / 2, beside));
        Settle();
        apptest::Item<QAbstractButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(RunEventHandlerSheet(&frame, frame.View(), HandlerEditRunner{}), 1);
    EXPECT_TRUE(ran);
    {
        std::lock_guard lock(state.cameraLock);
        ASSERT_GT(state.handlerSchedules.size(), nights);
        const HandlerSchedule& painted = state.handlerSchedules[nights];
        EXPECT_EQ(painted.bits[HandlerSchedule::kHolidayRow], 1u << 3) << "the holidays' row was painted";
        for (int day = 0; day < HandlerSchedule::kHolidayRow; ++day)
            EXPECT_EQ(painted.bits[static_cast<std::size_t>(day)], 0u) << "row " << day << " was painted";
    }
    frame.Destroy();
}

// The main window where the program opens it without saved settings: centred
// at 1024 x 768 on the screen's 768 pixels, its frame with the title bar
// fitted to the work area (on a screen narrower than that, the whole width
// of the work area).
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
        // Windows of earlier tests may go while this one is measured.
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows) {
            if (!w || w->objectName() != QStringLiteral("MainFrame"))
                continue;
            seen = true;
            ExpectFits(*w, "main window at its default place");
            if (OnTheLargeScreen())
                EXPECT_EQ(w->x(), (kLargeWorkArea.width() - 1024) / 2) << "centred";
            else
                EXPECT_EQ(w->x(), LateFramingWindowManager::kFrame.left()) << "the frame at the left edge";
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

// Every page of both setups, in the dialog the screen leaves it (the
// dialog's first show, before its frame is known, included): each control
// the page shows can be reached, the page area scrolling to it where the
// page needs more room than it has; on the 1366 x 768 screen no page needs a
// horizontal scroll bar. OK, Cancel and Apply are on the screen.
TEST_F(WindowSizes, EveryControlOfEverySetupPageCanBeReached)
{
    // What the 800 x 600 screen cut off: the schedule's last rows and the
    // legend, the disk-full choice and the days of the storage page, the
    // notices of the encoding pages.
    struct Named {
        int mask;    // the setup that shows it: remote or manager
        int button;  // its group
        int tab;
        int id;
        const char* what;
    };
    const Named named[] = {
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1, CRecorgSetup::IDC_FIRST_DAY_HEAD + 5, "the schedule's Friday row"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1, CRecorgSetup::IDC_FIRST_DAY_HEAD + 6, "the schedule's Saturday row"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1, CRecorgSetup::IDC_FIRST_DAY_HEAD + 7, "the schedule's holiday row"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1, CRecorgSetup::IDC_GROUP_LEGEND, "the legend"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 1, CRecorgSetup::IDC_LEGEND, "the legend's list"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0, 1566, "On disk full"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0, CStorageSetup::kStop, "On disk full: Stop"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0, CStorageSetup::kOverwrite, "On disk full: Overwrite"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0, 1885, "Max recorded duration"},
        {kRemoteSetup, setupdlg::IDC_BTN_RECORD, 0, CStorageSetup::kDays, "the days of Max recorded duration"},
        {kManagerSetup, setupdlg::IDC_BTN_DISPLAY, 0, CVideoEncodingPage::IDC_NOTICE_GROUP, "Video encoding: Notice"},
        {kManagerSetup, setupdlg::IDC_BTN_DISPLAY, 1, CAutomaticControlPage::IDC_NOTICE_GROUP,
         "Automatic control: Notice"},
    };
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    int pagesSeen = 0;
    int namedSeen = 0;
    for (int mask : {kRemoteSetup, kManagerSetup}) {
        RunSetup(*dialog, mask, [&](QDialog& d) {
            const std::string setup = "setup " + std::to_string(mask);
            for (int id : {static_cast<int>(platform::IDOK), static_cast<int>(platform::IDCANCEL),
                           static_cast<int>(CSetupDlg::IDC_APPLY)})
                ExpectReachable(apptest::Item<QWidget>(&d, id), setup + ", button " + std::to_string(id));
            auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
            ASSERT_NE(scroll, nullptr);
            ForEachPage(d, setup, [&](int group, int tab, const std::string& where) {
                QWidget* page = nullptr;
                for (QWidget* w : scroll->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (w->isVisible())
                        page = w;
                ASSERT_NE(page, nullptr) << where;
                ++pagesSeen;
                for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                    if (control->isVisibleTo(page))
                        ExpectReachable(control, where + ", control " + control->objectName().toStdString() + " " +
                                                     control->metaObject()->className());
                for (const Named& n : named) {
                    if (n.mask != mask || n.button != group || n.tab != tab)
                        continue;
                    ++namedSeen;
                    ExpectReachable(apptest::Item<QWidget>(page, n.id), where + ": " + n.what);
                }
                if (OnTheLargeScreen()) {
                    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
                        << where << " needs " << page->minimumSizeHint().width() << " pixels of "
                        << scroll->viewport()->width();
                }
                scroll->ensureVisible(0, 0);
            });
        });
    }
    EXPECT_GE(pagesSeen, 13);
    EXPECT_EQ(namedSeen, static_cast<int>(std::size(named)));
}

// Each line of the encoding pages' notices (the automatic control's says
// that the mode changes every camera's encoding) shows its whole text inside
// the notice's group.
TEST_F(WindowSizes, TheEncodingPagesNoticesShowTheirText)
{
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    int lines = 0;
    RunSetup(*dialog, kManagerSetup, [&](QDialog& d) {
        auto* tabs = d.findChild<QTabBar*>(QString::number(CSetupDlg::IDC_TABS));
        ASSERT_NE(tabs, nullptr);
        apptest::Item<QAbstractButton>(&d, setupdlg::IDC_BTN_DISPLAY)->click();
        for (int tab : {0, 1}) {
            tabs->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const std::string page = tabs->tabText(tab).toStdString();
            auto* group = d.findChild<QGroupBox*>(QString::number(CVideoEncodingPage::IDC_NOTICE_GROUP));
            ASSERT_NE(group, nullptr) << page;
            for (QGroupBox* g : d.findChildren<QGroupBox*>(QString::number(CVideoEncodingPage::IDC_NOTICE_GROUP)))
                if (g->isVisible())
                    group = g;
            QWidget* window = group->parentWidget();
            for (QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                if (!label->isVisibleTo(window) || !group->geometry().intersects(label->geometry()))
                    continue;
                ++lines;
                const std::string line = page + " notice line \"" + label->text().toStdString() + "\"";
                EXPECT_FALSE(label->text().isEmpty()) << line;
                EXPECT_TRUE(group->geometry().contains(label->geometry())) << line << " lies in its group";
                const int needed = label->wordWrap() ? label->heightForWidth(label->width())
                                                     : label->sizeHint().height();
                EXPECT_GE(label->height(), needed) << line;
                EXPECT_GE(label->width(), label->wordWrap() ? 1 : label->sizeHint().width()) << line;
                ExpectReachable(label, line);
            }
        }
    });
    EXPECT_EQ(lines, 4) << "two lines in each notice";
}

}  // namespace

namespace {

// What the operator set in the dialog: every value control's value, every
// field's text, every check and choice.
QStringList ValuesIn(const QWidget& dialog)
{
    QStringList values;
    for (const QWidget* w : dialog.findChildren<QWidget*>()) {
        const QString name = w->objectName() + QLatin1Char(' ');
        if (const auto* combo = qobject_cast<const QComboBox*>(w))
            values << name + QString::number(combo->currentIndex()) + combo->currentText();
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            values << name + spin->text();
        else if (const auto* slider = qobject_cast<const QAbstractSlider*>(w); slider && TakesWheelOnlyWhenFocused(*w))
            values << name + QString::number(slider->value());
        else if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            values << name + edit->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
            values << name + (button->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
        else if (const auto* calendar = qobject_cast<const QCalendarWidget*>(w))
            values << name + calendar->selectedDate().toString(Qt::ISODate) + QLatin1Char(' ') +
                          QString::number(calendar->yearShown()) + QLatin1Char('-') +
                          QString::number(calendar->monthShown());
        else if (const auto* tabs = qobject_cast<const QTabBar*>(w))
            values << name + QString::number(tabs->currentIndex());
    }
    return values;
}

// The held control (TakesWheelOnlyWhenFocused) that has the focus or holds
// the widget that has it; null for none.
const QWidget* HeldControlWithFocus()
{
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (TakesWheelOnlyWhenFocused(*w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

}  // namespace

// The wheel over the pages of both setups, as the operator turns it with the
// pointer over a page and nothing clicked: twenty notches down and up again
// in the middle of the page area, then a notch each way over each value
// control the page shows. The pages scroll (on the 800 x 600 screen most
// need to) and no value changes; Apply stays off and no control takes the
// focus. Each page shown anew starts at its top left, however far the page
// before it was scrolled.
TEST_F(WindowSizes, TheWheelScrollsTheSetupPagesAndChangesNoValue)
{
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    dialog->SetHolidaysXML(QStringLiteral("<holidays/>"));
    int pages = 0;
    int scrolling = 0;
    int controls = 0;
    for (int mask : {kRemoteSetup, kManagerSetup}) {
        RunSetup(*dialog, mask, [&](QDialog& d) {
            auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
            QWidget* apply = apptest::Item<QWidget>(&d, CSetupDlg::IDC_APPLY);
            ASSERT_TRUE(scroll && apply);
            QScrollBar* down = scroll->verticalScrollBar();
            QScrollBar* across = scroll->horizontalScrollBar();
            ForEachPage(d, "setup " + std::to_string(mask), [&](int, int, const std::string& where) {
                ++pages;
                EXPECT_EQ(down->value(), 0) << where << " starts at its top";
                EXPECT_EQ(across->value(), 0) << where << " starts at its left";
                // What the page does as it opens is done (the encoding page
                // of the manager setup gets the cameras' settings, a change
                // to apply, one camera a turn of the loop).
                for (int i = 0; i < 10; ++i)
                    Settle();
                const QStringList before = ValuesIn(d);
                const bool applyBefore = apply->isEnabled();
                const QWidget* focusBefore = QApplication::focusWidget();
                if (mask == kRemoteSetup) {
                    EXPECT_FALSE(applyBefore) << where;
                }
                if (down->maximum() > 0)
                    ++scrolling;
                testsupport::TurnWheel(*scroll->viewport(), -20);
                if (down->maximum() > 0) {
                    EXPECT_GT(down->value(), 0) << where << " scrolled";
                }
                testsupport::TurnWheel(*scroll->viewport(), 20);
                for (QWidget* control : scroll->widget()->findChildren<QWidget*>()) {
                    if (!TakesWheelOnlyWhenFocused(*control) || !control->isVisible())
                        continue;
                    ++controls;
                    scroll->ensureWidgetVisible(control, 0, 0);
                    QCoreApplication::processEvents();
                    testsupport::TurnWheel(*control, -1);
                    testsupport::TurnWheel(*control, 1);
                }
                Settle();
                const QStringList after = ValuesIn(d);
                for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i)
                    EXPECT_EQ(after[i].toStdString(), before[i].toStdString()) << where;
                EXPECT_EQ(after.size(), before.size()) << where;
                EXPECT_EQ(apply->isEnabled(), applyBefore) << where << ": nothing more to apply";
                const QWidget* focus = HeldControlWithFocus();
                EXPECT_TRUE(!focus || QApplication::focusWidget() == focusBefore)
                    << where << ": the wheel gave " << focus->objectName().toStdString() << " the focus";
                // Left at its bottom right.
                down->setValue(down->maximum());
                across->setValue(across->maximum());
            });
        });
    }
    EXPECT_GE(pages, 13);
    EXPECT_GE(controls, 20) << "value controls under the wheel";
    if (!OnTheLargeScreen()) {
        EXPECT_GE(scrolling, 8) << "pages that scroll on the small screen";
    }
}

// Controls the operator turned by the wheel without meaning to: the holiday
// calendar of the manager setup's General page (a pass went to June 1986, and
// Add then added the hidden selected date) and the Events window's Log and
// Search tabs. Unfocused, they change nothing under the wheel, and the
// General page scrolls instead.
TEST_F(WindowSizes, TheWheelLeavesTheHolidayCalendarAndTheEventsTabsAsTheyAre)
{
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    // The recorder's holidays, read as the dialog opened: the calendar is offered.
    dialog->SetHolidaysXML(QStringLiteral("<holidays/>"));
    RunSetup(*dialog, kManagerSetup, [&](QDialog& d) {
        auto* general = apptest::Item<QAbstractButton>(&d, setupdlg::IDC_BTN_GENERAL);
        ASSERT_NE(general, nullptr);
        general->click();
        Settle();
        QWidget* page = apptest::Item<QWidget>(&d, CGeneralSettingsDlg::IDD);
        auto* calendar = page ? apptest::Item<QCalendarWidget>(page, CGeneralSettingsDlg::IDC_CALENDAR) : nullptr;
        auto* scroll = d.findChild<QScrollArea*>(QStringLiteral("pages scroll"));
        ASSERT_TRUE(calendar && scroll);
        scroll->ensureWidgetVisible(calendar, 0, 0);
        Settle();
        ASSERT_TRUE(calendar->isVisible());
        ASSERT_TRUE(calendar->isEnabled());
        const QDate selected = calendar->selectedDate();
        const int year = calendar->yearShown();
        const int month = calendar->monthShown();
        const int scrolled = scroll->verticalScrollBar()->value();
        const QWidget* focusBefore = QApplication::focusWidget();
        // Over its table of days, as the pointer lies over it.
        testsupport::TurnWheel(*calendar, 3);
        testsupport::TurnWheel(*calendar, -5);
        Settle();
        EXPECT_EQ(calendar->selectedDate(), selected);
        EXPECT_EQ(calendar->yearShown(), year);
        EXPECT_EQ(calendar->monthShown(), month);
        EXPECT_FALSE(calendar->isAncestorOf(QApplication::focusWidget()) && QApplication::focusWidget() != focusBefore)
            << "the wheel gave the calendar the focus";
        if (scroll->verticalScrollBar()->maximum() > 0) {
            EXPECT_NE(scroll->verticalScrollBar()->value(), scrolled) << "the page scrolled instead";
        }
    });

    CEventsDlg events;
    ASSERT_TRUE(events.Create(nullptr));
    events.Show();
    Settle();
    QTabBar* tabs = events.Tabs()->tabBar();
    ASSERT_EQ(tabs->count(), 2);
    ASSERT_EQ(tabs->currentIndex(), 0);
    testsupport::TurnWheel(*tabs, -1);
    testsupport::TurnWheel(*tabs, -1);
    Settle();
    EXPECT_EQ(tabs->currentIndex(), 0) << "the Log tab stays";
    tabs->setCurrentIndex(1);
    testsupport::TurnWheel(*tabs, 1);
    Settle();
    EXPECT_EQ(tabs->currentIndex(), 1) << "the Search tab stays";
    events.hide();
}

// The setup dialog's frame stays on the work area while it shows: framed
// late (after a frame not sized yet), resized larger than the screen leaves
// room for, and framed anew with a thicker frame.
TEST_F(WindowSizes, TheSetupDialogStaysOnTheScreenWhenResizedOrFramedAnew)
{
    std::unique_ptr<CSetupDlg> dialog = std::make_unique<CSetupDlg>(MakeSetupPages());
    dialog->SetLoginInfo(1, 1, QStringLiteral("admin"));
    windowManager.holdUnsized = true;
    RunSetup(*dialog, kRemoteSetup, [&](QDialog& d) {
        // Framed with a frame not sized yet: placed with the title bar's allowance.
        Settle();
        windowManager.holdUnsized = false;
        const QRect guessed = d.geometry().marginsAdded(QMargins(0, kTitleBarAllowance, 0, 0));
        EXPECT_TRUE(WorkArea().contains(guessed)) << "before the frame is sized: at " << guessed.x() << ","
                                                  << guessed.y() << " " << guessed.width() << " x " << guessed.height();
        windowManager.SizeFrame(d);
        ExpectFits(d, "setup framed");
        d.resize(d.size() + QSize(300, 300));
        ExpectFits(d, "setup resized");
        d.move(WorkArea().topLeft() + QPoint(LateFramingWindowManager::kFrame.left(), LateFramingWindowManager::kFrame.top()));
        Settle();
        d.resize(d.size() + QSize(200, 200));
        ExpectFits(d, "setup resized at the top left");
        windowManager.Reframe(d, QMargins(12, 40, 12, 30));
        ExpectFits(d, "setup framed anew");
    }, false);
}

// A secondary monitor's window that the window manager shows at a place of
// its own before it frames it: once framed, it is where it was asked to be;
// resized later past the screen's edge (the window manager carrying out an
// earlier request late), its frame is kept on the screen.
TEST_F(WindowSizes, TheSecondaryMonitorIsWhereItWasAskedOnceFramedAndStaysOnTheScreen)
{
    windowManager.holdUnsized = true;
    CSecondLiveDlg second(1, nullptr, [](int) {});
    second.show();
    Settle();
    windowManager.holdUnsized = false;
    const QRect asked(WorkArea().topLeft() + QPoint(60, 80), QSize(400, 300));
    second.Place(EdgeRect::From(asked), QRect(0, 0, 800, 560), [] {
        return std::vector<ScreenArea>{
            {QGuiApplication::primaryScreen()->geometry(), QGuiApplication::primaryScreen()->availableGeometry()}};
    });
    second.setGeometry(QRect(WorkArea().topLeft() + QPoint(140, 99), QSize(300, 200)));
    windowManager.SizeFrame(second);
    ExpectFits(second, "secondary monitor framed");
    EXPECT_TRUE(second.geometry() == asked) << "at " << second.geometry().x() << "," << second.geometry().y() << " " << second.width()
                                            << " x " << second.height();

    second.setGeometry(QRect(WorkArea().right() - 300, 80, 500, 300));
    ExpectFits(second, "secondary monitor resized past the screen's edge");
}
