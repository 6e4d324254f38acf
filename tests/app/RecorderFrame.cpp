#include "RecorderFrame.h"

#include "app/MainFrame.h"
#include "link/NetworkMngr.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"

using namespace std::chrono_literals;

namespace apptest {

CMainFrame::Options QuickFrameOptions()
{
    CMainFrame::Options options;
    options.manager.localService.clear();
    options.manager.reconnectPeriodMs = 100;
    options.currentRecorderDelayMs = 0;
    options.worker.waitMs = 50;
    options.worker.pauseMs = 50;
    return options;
}

CMainFrame::LoginInfo AdminWithEveryRight(const QString& password)
{
    CMainFrame::LoginInfo login;
    login.login = QStringLiteral("admin");
    login.password = password;
    for (int r = 1; r <= 10; ++r)
        login.rights[r] = 1;
    return login;
}

void RecorderFrameTest::SetUp()
{
    AppTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    // A servers configuration is built from the recorder's as it goes out:
    // the recorder answers one (without cameras unless a test says otherwise).
    WriteReply(2608, QStringLiteral("<srv_config><server_list/></srv_config>"));
    // Its version and clock: the view's connection routine configures it.
    WriteReply(2672, QStringLiteral("Enc: V2.000S-001 16ch Corvane NVR-SIM"));
    WriteReply(2631, QStringLiteral("<time_information><DST>0</DST>"
                                    "<date><day>${day}</day><month>${month}</month><year>${year}</year></date>"
                                    "<time><hour>${hour}</hour><min>${min}</min><sec>${sec}</sec></time>"
                                    "<time_zone><GMT>+00:00</GMT></time_zone></time_information>"));
    BeforeConnect();
    tools::RecorderOptions options;
    options.replyDir = dir.path().toStdString();
    options.logPath = LogPath().toStdString();
    sim = std::make_unique<tools::RecorderSim>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;

    frame = std::make_unique<CMainFrame>(QuickFrameOptions());
    frame->show();
    ASSERT_TRUE(frame->Create(AdminWithEveryRight(QStringLiteral("pw"))));
    view = frame->View();
    view->CreateNetworkManager();
    ASSERT_NE(view->NetworkManager(), nullptr);
    // The view's connection names the simulator.
    ViewState& state = view->State();
    state.connection.address = QStringLiteral("127.0.0.1");
    state.connection.port = QString::number(sim->Port());
    ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                QStringLiteral("pw")),
              0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
    // The routine has put the recorder's (empty) list in place: the cameras
    // a test puts there from now on are that recorder's as its connection
    // read them.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return state.flags.ready.load() != 0; }, 30s)) << "never configured";
    std::lock_guard lock(state.cameraLock);
    state.camerasRecorder = view->ConnectedRecorderId();
}

void RecorderFrameTest::TearDown()
{
    if (frame)
        frame->Destroy();
    frame.reset();
    sim.reset();
    AppTest::TearDown();
}

void RecorderFrameTest::WriteReply(int code, const QString& text)
{
    testsupport::WriteRecorderReply(dir.path(), code, text);
}

QString RecorderFrameTest::LogPath() const { return dir.filePath(QStringLiteral("commands.log")); }

QStringList RecorderFrameTest::Sent(int code) const { return testsupport::SentTexts(LogPath(), code); }

}  // namespace apptest
