#include "ViewTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "common/Language.h"
#include "platform/Files.h"
#include "tools/RecorderSim.h"

namespace viewtest {

NetworkMngrOptions FastOptions()
{
    NetworkMngrOptions options = NetworkMngrOptions::Client();
    options.reconnectPeriodMs = 100;
    options.commandWaitMs = 50;
    options.controlLoginTimeoutS = 3;
    options.secondLoginTimeoutS = 3;
    options.queuedSendTimeoutS = 3;
    options.localService.clear();
    return options;
}

QString DataFilePath(const QString& name)
{
    return platform::DataFolder().value_or(QString()) + name;
}

void WriteDataFile(const QString& name, const QByteArray& content)
{
    const QString path = DataFilePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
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
    if (!GetLanguage())
        CreateLanguage();
    QDir(platform::DataFolder().value_or(QString())).removeRecursively();
    controls = std::make_unique<FakeControls>(journal);
}

void ViewTest::TearDown()
{
    frame.reset();  // the view with it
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
    events = eventsWindow.get();
    stats = statsWindows.get();
    windows.events = std::move(eventsWindow);
    windows.stats = std::move(statsWindows);
    view->SetWindows(std::move(windows));
    view->SetNetworkManagerOptions(FastOptions());
}

void ViewTest::Start(bool withControls)
{
    Make();
    ASSERT_TRUE(view->Create(frame.get()));
    if (withControls)
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
    journal.Clear();
}

}  // namespace viewtest
