#pragma once
// The view with its network manager against the recorder simulator, which
// runs in the test process on 127.0.0.1 and logs every command it receives.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "ViewTestSupport.h"
#include "tools/RecorderSim.h"

namespace viewtest {

class ViewRecorderTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        tools::RecorderOptions options;
        options.replyDir = dir.path().toStdString();
        options.logPath = dir.filePath(QStringLiteral("commands.log")).toStdString();
        sim = std::make_unique<tools::RecorderSim>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        sim.reset();
    }

    // The view as the frame starts it, its manager connected to the simulator.
    void Connect()
    {
        Start();
        ASSERT_EQ(view->CreateNetworkManager(), 1);
        view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
        ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                    QStringLiteral("pw")),
                  0);
    }

    QString Status() const { return view->StatusBar()->Text(1); }
    // The simulator's log lines of the commands with that code, in order.
    QStringList Commands(int code) const
    {
        QFile file(dir.filePath(QStringLiteral("commands.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("command ")) && line.section(QLatin1Char(' '), 2, 2).toInt() == code)
                lines << line;
        return lines;
    }

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
};

}  // namespace viewtest
