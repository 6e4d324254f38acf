#include "RecorderFrame.h"

#include <QFile>
#include <QSaveFile>

#include "app/MainFrame.h"
#include "link/NetworkMngr.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/NvrAppView.h"

using namespace std::chrono_literals;

namespace apptest {

void RecorderFrameTest::SetUp()
{
    AppTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    BeforeConnect();
    tools::RecorderOptions options;
    options.replyDir = dir.path().toStdString();
    options.logPath = LogPath().toStdString();
    sim = std::make_unique<tools::RecorderSim>(options);
    std::string error;
    ASSERT_TRUE(sim->Start(&error)) << error;

    CMainFrame::Options frameOptions;
    frameOptions.manager.localService.clear();
    frameOptions.manager.reconnectPeriodMs = 100;
    frameOptions.currentRecorderDelayMs = 0;
    frameOptions.worker.waitMs = 50;
    frameOptions.worker.pauseMs = 50;
    frame = std::make_unique<CMainFrame>(frameOptions);
    frame->show();
    CMainFrame::LoginInfo login;
    login.login = QStringLiteral("admin");
    login.password = QStringLiteral("pw");
    for (int r = 1; r <= 10; ++r)
        login.rights[r] = 1;
    ASSERT_TRUE(frame->Create(login));
    view = frame->View();
    view->CreateNetworkManager();
    ASSERT_NE(view->NetworkManager(), nullptr);
    ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                QStringLiteral("pw")),
              0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->IsRecorderConnected(0); }, 10s));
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
    // Replaced whole: the simulator may read the file at any moment.
    QSaveFile file(dir.filePath(QStringLiteral("%1.xml").arg(code)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    ASSERT_TRUE(file.commit());
}

QString RecorderFrameTest::LogPath() const { return dir.filePath(QStringLiteral("commands.log")); }

QStringList RecorderFrameTest::Sent(int code) const
{
    QStringList texts;
    QFile log(LogPath());
    if (!log.open(QIODevice::ReadOnly))
        return texts;
    const QByteArray head = " " + QByteArray::number(code) + " ";
    for (const QByteArray& line : log.readAll().split('\n')) {
        const qsizetype text = line.indexOf(" text=");
        if (line.startsWith("command ") && line.contains(head) && text > 0)
            texts << QString::fromUtf8(line.mid(text + 6));
    }
    return texts;
}

}  // namespace apptest
