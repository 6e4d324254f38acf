// The camera information windows offscreen: one window per camera, the
// refresh that runs from the first window to the last, what a reply (or a
// failed request) shows, the web set-up page, and a window against the
// recorder simulator on 127.0.0.1.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QWindow>

#include "SimulatorSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "common/CameraInfo.h"
#include "events/StatsWindow.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"
#include "view/ViewThreads.h"

using namespace std::chrono_literals;
using namespace statswindow;
using testsupport::WaitUntil;

namespace {

// The view's side in the test: the timer, the cameras, the recorder and the browser.
struct FakeView {
    std::mutex lock;
    bool timerRunning = false;
    int timerStarts = 0;
    std::map<LONG, CameraDescriptor> cameras;
    std::map<int, QString> replies;  // none for a code: the request fails
    std::vector<std::pair<int, QString>> requests;
    std::vector<QUrl> opened;
    QObject gui;
    ViewThreads threads{&gui};

    StatsWindowServices Services()
    {
        StatsWindowServices s;
        s.refreshTimer = [this](bool run) {
            timerRunning = run;
            timerStarts += run ? 1 : 0;
        };
        s.describeCamera = [this](LONG key) {
            const auto it = cameras.find(key);
            return it == cameras.end() ? DescribeCamera(nullptr, key) : it->second;
        };
        s.request = [this](int code, const QString& text, QString* reply) -> HRESULT {
            std::lock_guard guard(lock);
            requests.emplace_back(code, text);
            const auto it = replies.find(code);
            if (it == replies.end())
                return E_FAIL;
            *reply = it->second;
            return S_OK;
        };
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.threads = &threads;
        return s;
    }
    void SetReply(int code, const QString& text)
    {
        std::lock_guard guard(lock);
        replies[code] = text;
    }
    void Fail(int code)
    {
        std::lock_guard guard(lock);
        replies.erase(code);
    }
    std::vector<std::pair<int, QString>> Requests()
    {
        std::lock_guard guard(lock);
        return requests;
    }
};

CameraDescriptor Descriptor(LONG key, int kind, const QString& address, const QString& serverText)
{
    CameraDescriptor d;
    d.key = key;
    d.addressKind = kind;
    d.address = address;
    d.serverText = serverText;
    d.name = QStringLiteral("Cam %1").arg(key);
    d.mediaProtocol = QStringLiteral("TCP");
    d.port = 2220;
    d.channel = 1;
    return d;
}

const QString kConnected = QStringLiteral(
    "<server_list><server id=\"5\"><connected>1</connected><model>NV-4</model><firmware>2.1</firmware>"
    "<stream id=\"0\"><vcodec>H264</vcodec><resolution>1920x1080</resolution><framerate>25</framerate>"
    "<vbitrate>4096</vbitrate></stream></server></server_list>");

class StatsWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.cameras[5] = Descriptor(5, 0, QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.5:2220:1"));
        view.cameras[6] = Descriptor(6, 2, QStringLiteral("onvif://cam.local/onvif/device_service"),
                                     QStringLiteral("onvif://cam.local/onvif/device_service"));
        manager = std::make_unique<CStatsWindowManager>(view.Services());
    }
    void TearDown() override
    {
        manager->CloseAll();
        manager.reset();
    }
    // One refresh tick, and the windows redrawn from what it stored.
    void Tick(CStatsWindow* window)
    {
        const std::size_t asked = view.Requests().size();
        const int fills = window->FillCount();
        manager->Refresh();
        ASSERT_TRUE(WaitUntil([&] { return view.Requests().size() > asked; }, 10s));
        WaitUntil([&] { return window->FillCount() > fills; }, 2s);
    }

    FakeView view;
    std::unique_ptr<CStatsWindowManager> manager;
};

TEST_F(StatsWindows, OneWindowPerCameraAndTheRefreshRunsWhileAnyIsOpen)
{
    manager->ShowStatsWindow(5);
    CStatsWindow* first = manager->FindWindow(5);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(view.timerRunning);
    EXPECT_TRUE(view.threads.IsRunning(CStatsWindowManager::kUpdateThread));

    manager->ShowStatsWindow(5);  // only brought forward
    EXPECT_EQ(manager->FindWindow(5), first);
    manager->ShowStatsWindow(6);
    EXPECT_EQ(manager->WindowCount(), 2);
    EXPECT_EQ(view.timerStarts, 1);

    // Closing one leaves the refresh; closing the last stops timer and thread.
    manager->FindWindow(6)->findChild<QPushButton*>(QStringLiteral("1840"))->click();
    EXPECT_EQ(manager->WindowCount(), 1);
    EXPECT_TRUE(view.timerRunning);
    first->close();
    EXPECT_EQ(manager->WindowCount(), 0);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_FALSE(view.threads.IsStarted(CStatsWindowManager::kUpdateThread));

    // Opening one again restarts both.
    manager->ShowStatsWindow(5);
    EXPECT_TRUE(view.timerRunning);
    EXPECT_EQ(view.timerStarts, 2);
    EXPECT_TRUE(view.threads.IsRunning(CStatsWindowManager::kUpdateThread));

    manager->CloseAll();
    EXPECT_EQ(manager->WindowCount(), 0);
    EXPECT_FALSE(view.timerRunning);
    EXPECT_FALSE(view.threads.IsStarted(CStatsWindowManager::kUpdateThread));
}

TEST_F(StatsWindows, ClosingTheLastWindowDoesNotWaitForARequestInFlight)
{
    // The recorder answers 2681 when the test lets it, or after 5 s.
    std::mutex held;
    std::condition_variable wake;
    bool answer = false;
    std::atomic<int> asked{0};
    std::atomic<bool> inFlight{false};
    StatsWindowServices services = view.Services();
    services.request = [&](int, const QString&, QString* reply) -> HRESULT {
        inFlight = true;
        ++asked;
        std::unique_lock lock(held);
        wake.wait_for(lock, 5s, [&] { return answer; });
        *reply = kConnected;
        inFlight = false;
        return S_OK;
    };
    manager = std::make_unique<CStatsWindowManager>(services);
    manager->ShowStatsWindow(5);
    manager->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return inFlight.load(); }, 10s));

    manager->FindWindow(5)->close();
    EXPECT_TRUE(inFlight.load()) << "the close waited for the recorder";
    EXPECT_EQ(manager->WindowCount(), 0);
    EXPECT_FALSE(view.threads.IsStarted(CStatsWindowManager::kUpdateThread));

    // A window opened meanwhile gets a thread of its own at once.
    manager->ShowStatsWindow(6);
    EXPECT_TRUE(inFlight.load());
    EXPECT_TRUE(view.threads.IsRunning(CStatsWindowManager::kUpdateThread));
    {
        std::lock_guard lock(held);
        answer = true;
    }
    wake.notify_all();
    CStatsWindow* second = manager->FindWindow(6);
    ASSERT_TRUE(second);
    const int fills = second->FillCount();
    manager->Refresh();
    ASSERT_TRUE(WaitUntil([&] { return asked.load() >= 2 && second->FillCount() > fills; }, 10s));
    manager->CloseAll();
    EXPECT_FALSE(view.threads.IsStarted(CStatsWindowManager::kUpdateThread));
}

TEST_F(StatsWindows, ARekeyedWindowShowsTheCameraOfItsNewKeyAfterTheNextTick)
{
    manager->ShowStatsWindow(5);
    CStatsWindow* window = manager->FindWindow(5);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->ItemText(CStatsWindow::kAddress), QStringLiteral("10.0.0.5"));

    // No window of that key: nothing happens.
    manager->RekeyWindow(2, 9, 9);
    // The camera of key 5 was imported anew with another address: the window
    // keeps what it shows until the next tick, then shows the record as it is.
    view.cameras[5] = Descriptor(5, 0, QStringLiteral("10.0.0.50"), QStringLiteral("10.0.0.50:2220:1"));
    manager->RekeyWindow(2, 5, 5);
    EXPECT_EQ(window->ItemText(CStatsWindow::kAddress), QStringLiteral("10.0.0.5"));
    view.SetReply(kelm::kCmdGetCameraStatistics, kConnected);
    Tick(window);
    EXPECT_EQ(manager->FindWindow(5), window);
    EXPECT_EQ(window->ItemText(CStatsWindow::kAddress), QStringLiteral("10.0.0.50"));
    EXPECT_EQ(view.Requests().back().second,
              QStringLiteral("<server_list>\n<server id=\"5\">10.0.0.50:2220:1</server></server_list>"));

    // A new key moves the window; a window of the new key already open stays
    // and the moved one goes.
    manager->RekeyWindow(2, 7, 5);
    manager->Refresh();
    EXPECT_EQ(manager->FindWindow(5), nullptr);
    EXPECT_EQ(manager->FindWindow(7), window);
    manager->ShowStatsWindow(6);
    manager->RekeyWindow(2, 6, 7);
    manager->Refresh();
    EXPECT_EQ(manager->WindowCount(), 1);
    EXPECT_NE(manager->FindWindow(6), nullptr);
    EXPECT_EQ(manager->FindWindow(7), nullptr);
}

TEST_F(StatsWindows, ShowsTheIdentityAndWhatTheRecorderReports)
{
    manager->ShowStatsWindow(5);
    CStatsWindow* window = manager->FindWindow(5);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Camera Information - Cam 5"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kType), QStringLiteral("Ostra/Ocula"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kPortChannel), QStringLiteral("Port = 2220, Channel = 1"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral(" - "));
    EXPECT_EQ(window->ItemText(1973), QStringLiteral("Primary"));
    EXPECT_EQ(window->ItemText(1989), QStringLiteral("Secondary 3"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kCameraSetup), QStringLiteral("Camera setup"));

    view.SetReply(kelm::kCmdGetCameraStatistics, kConnected);
    Tick(window);
    const auto requests = view.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().first, 2681);
    EXPECT_EQ(requests.back().second,
              QStringLiteral("<server_list>\n<server id=\"5\">10.0.0.5:2220:1</server></server_list>"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral("NV-4"));
    EXPECT_EQ(window->ItemText(1976), QStringLiteral("H264"));
    EXPECT_EQ(window->ItemText(1982), QStringLiteral("25 fps"));
    EXPECT_EQ(window->ItemText(1983), QStringLiteral("4096 kbps"));
    EXPECT_EQ(window->ItemText(1978), QString());  // stream 1 not reported

    // A reply that does not load changes nothing and redraws nothing.
    view.SetReply(kelm::kCmdGetCameraStatistics, QStringLiteral("<broken"));
    const int fills = window->FillCount();
    Tick(window);
    EXPECT_EQ(window->FillCount(), fills);
    EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral("NV-4"));

    // A failed request shows the camera as not connected; the rows stay.
    view.Fail(kelm::kCmdGetCameraStatistics);
    Tick(window);
    EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral(" - "));
    EXPECT_EQ(window->ItemText(1976), QStringLiteral("H264"));
}

TEST_F(StatsWindows, ACameraWithoutARecordStillOpens)
{
    manager->ShowStatsWindow(99);
    CStatsWindow* window = manager->FindWindow(99);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Camera Information - "));
    EXPECT_EQ(window->ItemText(CStatsWindow::kAddress), QString());
    EXPECT_EQ(window->ItemText(CStatsWindow::kPortChannel), QStringLiteral("Port = 0, Channel = 0"));
}

TEST_F(StatsWindows, CameraSetupOpensTheCamerasOwnPage)
{
    // An ONVIF camera: straight from its address.
    manager->ShowStatsWindow(6);
    manager->FindWindow(6)->findChild<QPushButton*>(QStringLiteral("1818"))->click();
    ASSERT_EQ(view.opened.size(), 1u);
    EXPECT_EQ(view.opened[0].toString(), QStringLiteral("http://cam.local:80/"));

    // A native camera: where the recorder says, asked on a thread of its own.
    view.SetReply(kelm::kCmdGetCameraContext,
                  QStringLiteral("<r><context>10.0.0.5:2220:1</context><http_port>8080</http_port></r>"));
    view.SetReply(kelm::kCmdGetCameraContext2, QStringLiteral("<r><system_type>3</system_type></r>"));
    manager->ShowStatsWindow(5);
    manager->FindWindow(5)->findChild<QPushButton*>(QStringLiteral("1818"))->click();
    ASSERT_TRUE(WaitUntil([&] { return view.opened.size() == 2; }, 10s));
    EXPECT_EQ(view.opened[1].toString(), QStringLiteral("http://10.0.0.5:8080/setup_index.html"));
    std::vector<int> codes;
    for (const auto& [code, text] : view.Requests()) {
        if (code != 2681) {
            codes.push_back(code);
            EXPECT_EQ(text, QStringLiteral("<server><context>10.0.0.5:2220:1</context></server>"));
        }
    }
    EXPECT_EQ(codes, (std::vector<int>{2625, 2626}));

    // A recorder type that has no such page opens nothing.
    auto contextAsks = [&] {
        int n = 0;
        for (const auto& request : view.Requests())
            n += request.first == 2626 ? 1 : 0;
        return n;
    };
    view.SetReply(kelm::kCmdGetCameraContext2, QStringLiteral("<r><system_type>20</system_type></r>"));
    manager->FindWindow(5)->findChild<QPushButton*>(QStringLiteral("1818"))->click();
    ASSERT_TRUE(WaitUntil(
        [&] { return contextAsks() == 2 && !view.threads.IsRunning(CStatsWindowManager::kSetupThread); }, 10s));
    QCoreApplication::processEvents();  // an open handed to the GUI thread would run here
    EXPECT_EQ(view.opened.size(), 2u);
}

// ---- Through the view ---------------------------------------------------------------------------

// The view with one camera, "Door", and the program's camera information
// windows; the camera's key in *key.
CStatsWindowManager* WithDoorCameraAndStatsWindows(CNvrAppView& view, LONG* key)
{
    auto camera = std::make_unique<CCameraInfo>(u"", u"Door", u"10.0.0.5", u"2220", u"1", 0, u"TCP", u"", u"");
    *key = static_cast<LONG>(camera->GetCameraKey());
    {
        std::lock_guard lock(view.State().cameraLock);
        view.State().cameras.push_back(std::move(camera));
    }
    ViewWindows windows;
    auto stats = std::make_unique<CStatsWindowManager>(StatsWindowServicesForView(&view));
    CStatsWindowManager* manager = stats.get();
    windows.stats = std::move(stats);
    view.SetWindows(std::move(windows));
    return manager;
}

TEST(StatsWindowView, TheViewsTimerRefreshesTheWindowsUntilTheViewGoes)
{
    auto view = std::make_unique<CNvrAppView>();
    LONG key = 0;
    CStatsWindowManager* manager = WithDoorCameraAndStatsWindows(*view, &key);

    view->ShowCameraStats(key);
    CStatsWindow* window = manager->FindWindow(key);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Camera Information - Door"));
    EXPECT_EQ(window->ItemText(CStatsWindow::kAddress), QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(view->IsTimerRunning(viewtimer::kStatsRefresh));
    // Without a recorder every tick's request fails: the window is told each time.
    const int fills = window->FillCount();
    ASSERT_TRUE(WaitUntil([&] { return window->FillCount() >= fills + 2; }, 10s));
    EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral(" - "));

    window->close();
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kStatsRefresh));
    EXPECT_FALSE(view->Threads().IsStarted(CStatsWindowManager::kUpdateThread));

    // As the frame ends it: the workers first, then the window's destroy.
    view->ShowCameraStats(key);
    EXPECT_TRUE(view->Threads().IsRunning(CStatsWindowManager::kUpdateThread));
    view->StopWorkers();
    view->OnDestroy();
    EXPECT_EQ(manager->WindowCount(), 0);
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kStatsRefresh));
    view.reset();
}

// The window opens above the main window the view lies in: the window
// manager keeps it over its owner (transient parent), never behind it.
TEST(StatsWindowView, TheWindowIsKeptAboveTheMainWindow)
{
    QMainWindow frame;
    auto* view = new CNvrAppView;
    frame.setCentralWidget(view);
    frame.show();
    LONG key = 0;
    CStatsWindowManager* manager = WithDoorCameraAndStatsWindows(*view, &key);

    view->ShowCameraStats(key);
    CStatsWindow* window = manager->FindWindow(key);
    ASSERT_TRUE(window);
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), frame.windowHandle());
    EXPECT_EQ(window->parentWidget(), nullptr) << "kept above, not owned";

    view->StopWorkers();
    view->OnDestroy();
    EXPECT_EQ(manager->WindowCount(), 0);
}

// ---- Against the recorder simulator -------------------------------------------------------------

class StatsWindowTarget : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

TEST(StatsWindowRecorder, TheWindowShowsTheSimulatorsStatistics)
{
    // The canned reply names the camera 127.0.0.1:2220:1 by its key.
    CCameraInfo camera(u"", u"Simulated", u"127.0.0.1", u"2220", u"1", 0, u"TCP", u"", u"");
    const LONG key = static_cast<LONG>(camera.GetCameraKey());
    const QString replyDir = QStringLiteral(WARDWELL_SOURCE_DIR "/tools/replies/stats");
    QFile canned(replyDir + QStringLiteral("/2681.xml"));
    ASSERT_TRUE(canned.open(QIODevice::ReadOnly));
    ASSERT_TRUE(QString::fromUtf8(canned.readAll()).contains(QStringLiteral("id=\"%1\"").arg(key))) << key;

    tools::RecorderOptions options;
    options.replyDir = replyDir.toStdString();
    options.logPath = (testsupport::TestRoot() + QStringLiteral("/stats-sim.log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    StatsWindowTarget target;
    const NetworkMngrOptions managerOptions = eventstest::ClientWithoutLocalService();
    CNetworkMngr network(&target, nullptr, managerOptions);
    ASSERT_GT(network.ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"), QStringLiteral("pw")),
              0);

    QObject gui;
    ViewThreads threads(&gui);
    std::vector<QUrl> opened;
    StatsWindowServices services;
    services.describeCamera = [&](LONG k) { return DescribeCamera(&camera, k); };
    services.request = [&](int code, const QString& text, QString* reply) { return network.Request2(code, text, reply); };
    services.openUrl = [&](const QUrl& url) { opened.push_back(url); };
    services.threads = &threads;
    {
        CStatsWindowManager manager(services);
        manager.ShowStatsWindow(key);
        CStatsWindow* window = manager.FindWindow(key);
        manager.Refresh();
        ASSERT_TRUE(WaitUntil([&] { return window->ItemText(CStatsWindow::kModel) != QStringLiteral(" - "); }, 15s));
        EXPECT_EQ(window->ItemText(CStatsWindow::kModel), QStringLiteral("Corvane CAM-SIM"));
        EXPECT_EQ(window->ItemText(1982), QStringLiteral("25 fps"));
        EXPECT_EQ(window->ItemText(CStatsWindow::kAudioBitrate), QStringLiteral("64 kbps"));

        window->findChild<QPushButton*>(QStringLiteral("1818"))->click();
        ASSERT_TRUE(WaitUntil([&] { return !opened.empty(); }, 15s));
        EXPECT_EQ(opened[0].toString(), QStringLiteral("http://127.0.0.1:8080/setup_index.html"));
        manager.CloseAll();
    }
    threads.JoinAll();
    network.Shutdown();
}

}  // namespace
