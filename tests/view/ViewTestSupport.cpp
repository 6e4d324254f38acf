#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "ViewTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Files.h"
#include "tools/RecorderSim.h"

namespace viewtest {

NetworkMngrOptions FastOptions()
{
    NetworkMngrOptions options = NetworkMngrOptions::Client();
    // periods only: the login and send time-outs stay the client's own
    options.reconnectPeriodMs = 100;
    options.commandWaitMs = 50;
    options.refusedRetryFirstMs = 300;
    options.refusedRetryLaterMs = 600;
    options.localService.clear();
    return options;
}

QString DataFilePath(const QString& name)
{
    // Folder and name are joined with no separator added; without a data folder the name stands
    // alone and is relative to the working directory.
    return platform::DataFolder().value_or(QString()) + name;
}

void WriteDataFile(const QString& name, const QByteArray& content)
{
    const QString path = DataFilePath(name);
    // The name may contain subfolders, which have to exist before the file can be opened for
    // writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves this helper only; the calling test runs on unless it checks for
    // the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

std::unique_ptr<tools::RecorderSim> StartRecorder(const QString& replyDir, const QString& logName, std::string* error,
                                                  int port)
{
    tools::RecorderOptions options;
    options.port = port;
    options.replyDir = replyDir.toStdString();
    options.logPath = QDir(replyDir).filePath(logName).toStdString();
    auto sim = std::make_unique<tools::RecorderSim>(options);
    if (!sim->Start(error))
        return nullptr;
    return sim;
}

void ViewTest::SetUp()
{
    // The language object outlives a single test, so only the first one in the process creates it.
    if (!GetLanguage())
        CreateLanguage();
    QDir(platform::DataFolder().value_or(QString())).removeRecursively();
    controls = std::make_unique<FakeControls>(journal);
}

void ViewTest::TearDown()
{
    frame.reset();  // the view with it
    // Events still queued are run here, not in the middle of the next test.
    QCoreApplication::processEvents();
}

void ViewTest::Make()
{
    frame = std::make_unique<QWidget>();
    frame->resize(1000, 700);
    view = new CNvrAppView(frame.get());
    ViewWindows windows;
    windows.host = &host;
    auto eventsWindow = std::make_unique<RecordingEvents>();
    auto statsWindows = std::make_unique<RecordingStats>();
    // The plain pointers are taken before ownership moves into the view's windows; they are valid
    // only as long as the view keeps those objects.
    events = eventsWindow.get();
    stats = statsWindows.get();
    windows.events = std::move(eventsWindow);
    windows.stats = std::move(statsWindows);
    // These two are given away, so a test that wants its own sets them before Make or Start.
    windows.setup = std::move(setupDialog);
    windows.registration = std::move(registration);
    windows.dialogs = dialogs;
    view->SetWindows(std::move(windows));
    view->SetNetworkManagerOptions(FastOptions());
}

void ViewTest::Start(bool withControls)
{
    Make();
    ASSERT_TRUE(view->Create(frame.get()));
    if (withControls)
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
    // Drops what creating the view and handing it the controls recorded, so a test sees only the
    // calls it causes itself.
    journal.Clear();
}

void PromptedViewTest::SetUp()
{
    ViewTest::SetUp();
    auto scripted = std::make_unique<platform::ScriptedPromptService>();
    prompts = scripted.get();
    previousPrompts_ = platform::SetPromptService(std::move(scripted));
}

void PromptedViewTest::TearDown()
{
    // The view goes while the scripted prompts are still installed; restoring the previous service
    // then destroys the scripted one, and prompts must not be used afterwards.
    ViewTest::TearDown();
    platform::SetPromptService(std::move(previousPrompts_));
}

void RecorderViewTest::SetUp()
{
    ViewTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    std::string error;
    sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error);
    ASSERT_TRUE(sim) << error;
    // A servers configuration is built from the recorder's as it goes out:
    // the recorder answers one (without cameras unless a test says otherwise).
    WriteReply(2608, QStringLiteral("<srv_config><server_list/></srv_config>"));
}

void RecorderViewTest::TearDown()
{
    // The view closes its connections while the simulator is still running.
    ViewTest::TearDown();
    sim.reset();
}

void RecorderViewTest::Connect()
{
    Start();
    ASSERT_EQ(view->CreateNetworkManager(), 1);
    view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
    ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                QStringLiteral("pw")),
              0);
    // ConnectTo has only begun the connection here; a test that needs it established waits for
    // IsRecorderConnected.
    HoldSimulatorsList();
}

void RecorderViewTest::HoldSimulatorsList()
{
    // Marks the view's camera list as belonging to the connected recorder without reading one;
    // camerasRecorder is written under cameraLock.
    ViewState& state = view->State();
    state.connection.address = QStringLiteral("127.0.0.1");
    state.connection.port = QString::number(sim->Port());
    std::lock_guard lock(state.cameraLock);
    state.camerasRecorder = view->ConnectedRecorderId();
}

void RecorderViewTest::SilenceAfterTheFilterRead()
{
    // An empty log, or one with unanswered requests only, keeps the wait going. Silencing the
    // simulator before one answer is logged could leave the view's own filter read without a
    // reply.
    const auto answered = [this] {
        const QStringList lines = Logged(static_cast<int>(kelm::kCmdGetLogEvents));
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString& line) { return !line.contains(QStringLiteral("(not answered)")); });
    };
    ASSERT_TRUE(testsupport::WaitUntil(answered)) << "the view read the recorder's event-log filter";
    sim->SetAnswering(false);
}

void RecorderViewTest::WriteReply(int code, const QString& text)
{
    testsupport::WriteRecorderReply(dir.path(), code, text);
}

QStringList RecorderViewTest::Logged(int code) const
{
    // The log name must match the one SetUp gave StartRecorder.
    return testsupport::LoggedCommands(dir.filePath(QStringLiteral("commands.log")), code);
}

::testing::AssertionResult InOrder(const QStringList& lines, const QStringList& parts)
{
    // The position only moves forward: for lines a, b, a the parts b, a match at 1 and 2, while a,
    // a, b fails because nothing is left after the second a. Other lines may lie between matches,
    // and an empty parts list succeeds.
    int at = 0;
    for (const QString& part : parts) {
        while (at < lines.size() && !lines[at].contains(part))
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << part.toStdString() << "\n"
                                                 << lines.join(QChar('\n')).toStdString();
        // Steps past the matched line, so one line cannot satisfy two parts.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace viewtest
