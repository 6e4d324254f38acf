/*
 * Launches the program binary as child processes and checks that a second copy gives way to a
 * running one, and that a killed copy does not block the next. The fixture gives this test process
 * and its children one private runtime folder, so the lock file read here is the one the children
 * write. The tests poll that file for a child's process id before going on, because a started
 * process may not have taken the lock yet. TearDown ends children that still run before the
 * environment is put back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>

#include "AppTestSupport.h"
#include "app/Run.h"
#include "platform/NamedMutex.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

using apptest::AppTest;
using namespace std::chrono_literals;

namespace {

// Starts the real program twice with a private data folder and runtime folder.
class SecondInstance : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        runtime_ = Profile() + QStringLiteral("/run");
        QDir().mkpath(runtime_);
        // The XDG base directory specification asks for a runtime folder that its owner alone can
        // access, which is mode 0700.
        QFile::setPermissions(runtime_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Holds() works out the lock path in this process, so the variable is needed here as well
        // as in the children's environment.
        runtimeEnv_ = std::make_unique<testsupport::ScopedEnv>("XDG_RUNTIME_DIR", QFile::encodeName(runtime_));
    }
    void TearDown() override
    {
        // The children go first, because they still use the folders and settings that the steps
        // below give up.
        for (auto& p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        processes_.clear();
        runtimeEnv_.reset();
        AppTest::TearDown();
    }

    QProcess& Start()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ALLUSERSPROFILE"), Profile());
        env.insert(QStringLiteral("HOME"), Profile());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        p->setProcessEnvironment(env);
        p->setProgram(QStringLiteral(WARDWELL_BINARY));
        p->start();
        EXPECT_TRUE(p->waitForStarted(10000));
        // The vector holds pointers, so the returned reference stays good when a later Start()
        // makes the vector grow.
        processes_.push_back(std::move(p));
        return *processes_.back();
    }

    // True once the single-instance lock names this process as its holder.
    static bool Holds(const QProcess& p)
    {
        // A missing lock file gives false and not a failure, so WaitUntil can poll from before the
        // child creates it.
        QFile lock(platform::NamedMutex::LockFilePath(kSingleInstanceName));
        if (!lock.open(QIODevice::ReadOnly))
            return false;
        return lock.readLine().trimmed() == QByteArray::number(p.processId());
    }

    QString runtime_;
    std::unique_ptr<testsupport::ScopedEnv> runtimeEnv_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(SecondInstance, TheSecondCopyIsRefusedWithExitCodeZero)
{
    apptest::WriteBytes(DataFolder() + QStringLiteral("language.txt"), "German.mnlng");
    QProcess& first = Start();
    // It holds the lock and has written the account file for its first start.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Holds(first) && QFileInfo(AccountPath()).size() > 0; }, 30s))
        << first.readAllStandardError().toStdString();
    // Taken once the file has content, so that a write by the second copy would show up as a
    // difference at the end.
    const QByteArray accountsBefore = apptest::ReadBytes(AccountPath());

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The box was shown in the chosen language (written to the log, as nobody can see the screen).
    const QString errors = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(errors.contains(QStringLiteral("Die Anwendung läuft bereits"))) << errors.toStdString();

    // The first copy runs on, undisturbed.
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(Holds(first));
    EXPECT_EQ(apptest::ReadBytes(AccountPath()), accountsBefore);
}

TEST_F(SecondInstance, ACopyThatDiedLeavesTheLockFree)
{
    QProcess& first = Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Holds(first); }, 30s)) << first.readAllStandardError().toStdString();
    first.kill();  // no chance to release anything
    ASSERT_TRUE(first.waitForFinished(10000));

    QProcess& second = Start();
    // Waiting for the second copy's own id matters: a lock file left behind with the dead copy's
    // id does not satisfy Holds(second).
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Holds(second); }, 30s));
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_FALSE(QString::fromLocal8Bit(second.readAllStandardError()).contains(QStringLiteral("already running")));
}

}  // namespace
