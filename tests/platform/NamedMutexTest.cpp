/*
 * Checks a lock that one holder at a time can have, across objects and processes, and the calls
 * that query and stop a system service. The lock tests use NamedMutex objects, forked children and
 * a lock file written by hand, then look at the lock file's path, folder and content. Where the
 * lock lives depends on XDG_RUNTIME_DIR and XDG_CACHE_HOME, so the folder test changes both. The
 * stop test puts a script named systemctl first in PATH and steers it through small files beside
 * it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <chrono>
#include <optional>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/NamedMutex.h"
#include "platform/Service.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

using namespace platform;

TEST(NamedMutex, OneHolderAtATime)
{
    NamedMutex first(QStringLiteral("RAVELMANAGER20100720-test"));
    NamedMutex second(QStringLiteral("RAVELMANAGER20100720-test"));
    EXPECT_FALSE(NamedMutex::ExistsElsewhere(QStringLiteral("RAVELMANAGER20100720-test")));
    ASSERT_TRUE(first.TryAcquire());
    // Both objects live in this one process, so the refusal shows that the lock belongs to an
    // object and not to the process.
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(NamedMutex::ExistsElsewhere(QStringLiteral("RAVELMANAGER20100720-test")));
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
}

TEST(NamedMutex, ADeadHolderDoesNotKeepItHeld)
{
    const QString name = QStringLiteral("crashed holder");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedMutex m(name);
        // _exit runs no destructors, so m has no chance to release. The exit code tells the parent
        // that the lock was really taken; otherwise the last check would prove nothing.
        _exit(m.TryAcquire() ? 0 : 1);  // dies holding it, without unlocking
    }
    int status = 0;
    // The lock may be tried again only once the child is gone, as until then it could still be
    // held.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    NamedMutex again(name);
    EXPECT_TRUE(again.TryAcquire());
}

// What a holder killed with this very process id leaves behind: a lock file
// that names this id (as a lock file of the kind that trusts its content
// writes it: id, program name, host name). A later start that got the same id,
// as one in a container or sandbox does, must still take the lock.
TEST(NamedMutex, ALockFileLeftByACrashedHolderWithThisPidIsNotHeld)
{
    const QString name = QStringLiteral("crashed with this pid");
    const QString path = NamedMutex::LockFilePath(name);
    ASSERT_FALSE(path.isEmpty());
    QFile left(path);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The id is that of a running process, and program and host name match too, so a check that
    // went by the content would find the holder alive.
    left.write(QByteArray::number(static_cast<qint64>(::getpid())) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    left.close();

    EXPECT_FALSE(NamedMutex::ExistsElsewhere(name));
    NamedMutex again(name);
    EXPECT_TRUE(again.TryAcquire());
    // TryAcquire alone is not enough here: it also returns true where no lock can be enforced, and
    // then IsHeld is false.
    EXPECT_TRUE(again.IsHeld());
}

// A real second process: refused while the first lives, free once the first
// is killed without any chance to let go.
TEST(NamedMutex, ALiveHolderInAnotherProcessKeepsItAndAKilledOneFreesIt)
{
    const QString name = QStringLiteral("held by a child");
    int ready[2];
    // Through this pipe the child says that it has tried the lock, so the parent does not look too
    // early.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(60);  // never outlives a test that failed before its kill
        ::close(ready[0]);
        NamedMutex m(name);
        const char held = m.TryAcquire() && m.IsHeld() ? 'y' : 'n';
        (void)::write(ready[1], &held, 1);
        for (;;)
            ::pause();  // until killed
    }
    // A failed ASSERT returns from the test at once; this destructor then still kills and reaps
    // the child.
    struct KillOnExit {
        pid_t pid;
        ~KillOnExit()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } guard{child};
    ::close(ready[1]);
    char held = 0;
    // Blocks until the child has written its byte. The parent closed its own write end first, so a
    // child that dies early gives 0 here instead of a read without end.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');

    EXPECT_TRUE(NamedMutex::ExistsElsewhere(name));
    {
        NamedMutex second(name);
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_FALSE(second.IsHeld());
    }
    QFile content(NamedMutex::LockFilePath(name));
    ASSERT_TRUE(content.open(QIODevice::ReadOnly));
    // Read after second was refused, so this also shows that a failed attempt leaves the holder's
    // id in the file.
    EXPECT_EQ(content.readLine().trimmed(), QByteArray::number(static_cast<qint64>(child))) << "the holder is named";
    content.close();

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child is already reaped and its id may be given to another process, so the guard must
    // not signal it any more.
    guard.pid = 0;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(NamedMutex::ExistsElsewhere(name));
    NamedMutex after(name);
    EXPECT_TRUE(after.TryAcquire());
    EXPECT_TRUE(after.IsHeld());
}

namespace {

// The defaults describe a path that could not be looked up. Owner 0 is also root's id, so exists
// has to be checked before owner means anything.
struct FolderFacts {
    bool exists = false;
    bool isLink = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

FolderFacts Facts(const QString& path)
{
    FolderFacts f;
    struct stat st {};
    // lstat does not follow a link, so a link standing in for the folder is seen as a link.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        f.exists = true;
        f.isLink = S_ISLNK(st.st_mode);
        f.owner = st.st_uid;
        // Drops the file type and keeps the permission bits with setuid, setgid and sticky: 040700
        // becomes 0700.
        f.mode = st.st_mode & 07777;
    }
    return f;
}

}  // namespace

// The lock lives in a folder of this user that no one else can write to:
// without a private runtime folder, never in the shared temporary folder.
TEST(NamedMutex, TheLockLivesInAFolderPrivateToTheUser)
{
    const QString root = testsupport::TestRoot() + QStringLiteral("/locks");
    const QString cache = root + QStringLiteral("/cache");
    const QString shared = root + QStringLiteral("/shared");
    const QString privateRun = root + QStringLiteral("/run");
    // mkpath leaves the modes to the umask, so chmod sets them exactly: 01777 lets everyone write,
    // with the sticky bit, and 0700 admits the owner alone.
    QDir().mkpath(shared);
    QDir().mkpath(privateRun);
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    ::chmod(QFile::encodeName(privateRun).constData(), 0700);
    // This test never creates the cache folder, so making the fallback folder with its parents is
    // left to the lock code.
    testsupport::ScopedEnv cacheEnv("XDG_CACHE_HOME", QFile::encodeName(cache));
    const QString fallback = cache + QStringLiteral("/halden-locks");

    struct Case {
        const char* what;
        std::optional<QString> runtime;  // nothing: unset
        QString folder;
    };
    const Case cases[] = {
        {"a private runtime folder", privateRun, privateRun},
        {"no runtime folder", std::nullopt, fallback},
        {"a runtime folder others can write to", shared, fallback},
        {"a runtime folder that does not exist", root + QStringLiteral("/none"), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR");
        if (c.runtime)
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtime));
        else
            qunsetenv("XDG_RUNTIME_DIR");
        const QString path = NamedMutex::LockFilePath(QStringLiteral("RAVELMANAGER20100720"));
        EXPECT_EQ(QFileInfo(path).absolutePath(), c.folder);
        EXPECT_FALSE(path.startsWith(QStringLiteral("/tmp/halden-")));
        const FolderFacts f = Facts(c.folder);
        EXPECT_TRUE(f.exists && !f.isLink);
        EXPECT_EQ(f.owner, ::geteuid());
        // 022 are the write bits of group and others: 0700 & 022 is 0, while 01777 & 022 is 022.
        EXPECT_EQ(f.mode & 022, 0u) << std::oct << f.mode;

        // Three of the rounds share the fallback folder and so the same lock file; each can take
        // the lock only because the objects of the round before freed it when they were destroyed.
        NamedMutex first(QStringLiteral("RAVELMANAGER20100720"));
        NamedMutex second(QStringLiteral("RAVELMANAGER20100720"));
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_FALSE(second.TryAcquire());
    }

    // The fallback folder is ours: one left open to others is closed again.
    ::chmod(QFile::encodeName(fallback).constData(), 0777);
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // Asking for the path is what closes the folder again, so the mode is checked after this call.
    EXPECT_EQ(QFileInfo(NamedMutex::LockFilePath(QStringLiteral("x"))).absolutePath(), fallback);
    EXPECT_EQ(Facts(fallback).mode, 0700u);

    // A folder another user made in its place is never used.
    if (::geteuid() == 0) {
        // Giving a folder to another user takes root's rights, so this part is skipped for
        // everyone else.
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
        EXPECT_TRUE(NamedMutex::LockFilePath(QStringLiteral("x")).isEmpty());
        NamedMutex unheld(QStringLiteral("x"));
        // Success here means only that the program may go on. A caller that needs to be the single
        // holder must ask IsHeld.
        EXPECT_TRUE(unheld.TryAcquire()) << "without a safe place the lock is not enforced";
        EXPECT_FALSE(unheld.IsHeld());
        ASSERT_EQ(::chown(QFile::encodeName(fallback).constData(), 0, 0), 0);
    }
}

// A stop tells apart what happened, through the real service-manager calls
// against a stand-in systemctl: a refusal returns at once, only a service that
// was asked and did not stop is a time-out.
TEST(Service, StopOutcomesAreToldApart)
{
    const QString bin = testsupport::TestRoot() + QStringLiteral("/fake-systemctl");
    QDir().mkpath(bin);
    // ASSERT_TRUE returns from the function it stands in, so this lambda has to return nothing.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(bin + QChar('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // The script keeps its state in files next to itself. "show" prints load and active; "stop"
    // appends its arguments to asked, copies err to stderr and exits with code. Only with code 0
    // and a file obeys does it set active to inactive. In the case "stops" the next "show"
    // therefore reports inactive, while in "asked, never stops" it goes on reporting active until
    // the wait runs out.
    write("systemctl",
          "#!/bin/sh\n"
          "d=$(dirname \"$0\")\n"
          "case \"$1\" in\n"
          "show) printf 'LoadState=%s\\nActiveState=%s\\n' \"$(cat \"$d/load\")\" \"$(cat \"$d/active\")\"; exit 0;;\n"
          "stop) echo \"$*\" >> \"$d/asked\"; cat \"$d/err\" >&2; code=$(cat \"$d/code\");\n"
          "      if [ \"$code\" = 0 ] && [ -f \"$d/obeys\" ]; then echo inactive > \"$d/active\"; fi; exit \"$code\";;\n"
          "esac\n"
          "exit 1\n");
    ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/systemctl"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Put in front, the script is found before a real systemctl, and the rest of PATH still
    // supplies the cat and dirname it calls.
    testsupport::ScopedEnv path("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    struct Case {
        const char* what;
        const char* load;
        const char* active;
        int code;
        const char* err;
        bool obeys;
        ServiceStop outcome;
        bool asked;
    };
    // Exit code 1 stands for both AccessDenied and Failed, so the code alone cannot decide and the
    // error text has to. The last two rows would obey a stop, yet none may be sent.
    const Case cases[] = {
        {"stops", "loaded", "active", 0, "", true, ServiceStop::Stopped, true},
        {"asked, never stops", "loaded", "active", 0, "", false, ServiceStop::TimedOut, true},
        {"access denied", "loaded", "active", 4, "Failed to stop nvrs.service: Access denied\n", false,
         ServiceStop::AccessDenied, true},
        {"no password prompt for this user", "loaded", "active", 1,
         "Failed to stop nvrs.service: Interactive authentication required.\n", false, ServiceStop::AccessDenied, true},
        {"refused otherwise", "loaded", "active", 1, "Failed to stop nvrs.service: Unit nvrs.service is masked.\n",
         false, ServiceStop::Failed, true},
        {"not installed", "not-found", "inactive", 0, "", true, ServiceStop::NotInstalled, false},
        {"not running", "loaded", "inactive", 0, "", true, ServiceStop::NotRunning, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("load", c.load);
        write("active", c.active);
        write("code", QByteArray::number(c.code));
        write("err", c.err);
        // asked is only ever appended to and obeys counts by its presence, so leftovers of the
        // round before would falsify this one.
        QFile::remove(bin + QStringLiteral("/asked"));
        QFile::remove(bin + QStringLiteral("/obeys"));
        if (c.obeys)
            write("obeys", "");
        // A time-out uses up its whole wait, so it gets 600 ms. The others get 300 s, so that a
        // needless wait breaks the 30 s limit below.
        const std::uint32_t waitMs = c.outcome == ServiceStop::TimedOut ? 600 : 300000;
        QString detail;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(StopService(QStringLiteral("nvrs"), waitMs, &detail), c.outcome);
        if (c.outcome != ServiceStop::TimedOut) {
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
                << "no wait for a refusal (it would last 300 s)";
        }
        QFile asked(bin + QStringLiteral("/asked"));
        EXPECT_EQ(asked.exists(), c.asked);
        if (c.asked) {
            ASSERT_TRUE(asked.open(QIODevice::ReadOnly));
            // The whole file is compared, so a second stop request would fail here too. With
            // --no-block systemctl does not wait for the service to stop, which leaves the waiting
            // to StopService.
            EXPECT_EQ(asked.readAll().trimmed(), QByteArray("stop --no-block --no-ask-password -- nvrs.service"));
        }
        if (c.outcome == ServiceStop::Failed) {
            EXPECT_TRUE(detail.contains(QStringLiteral("masked"))) << detail.toStdString();
        }
    }
}

TEST(Service, NamesAreCheckedAndAbsentServicesAreNotInstalled)
{
    EXPECT_TRUE(IsValidServiceName(QStringLiteral("nvrs")));
    EXPECT_TRUE(IsValidServiceName(QStringLiteral("getty@tty1")));
    for (const char* bad : {"", "a b", "x;rm -rf /", "a/b", "$(id)"})
        EXPECT_FALSE(IsValidServiceName(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(QueryService(QStringLiteral("no-such-service-wardwell-test")), ServiceState::NotInstalled);
    // A malformed name gives the same answer as an absent service, so callers cannot tell the two
    // apart by the state.
    EXPECT_EQ(QueryService(QStringLiteral("x;reboot")), ServiceState::NotInstalled);
    EXPECT_EQ(StopService(QStringLiteral("no-such-service-wardwell-test"), 100), ServiceStop::NotInstalled);
}
