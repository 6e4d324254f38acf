#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/NamedMutex.h"
#include "platform/Service.h"

using namespace platform;

TEST(NamedMutex, OneHolderAtATime)
{
    NamedMutex first(QStringLiteral("RAVELMANAGER20100720-test"));
    NamedMutex second(QStringLiteral("RAVELMANAGER20100720-test"));
    EXPECT_FALSE(NamedMutex::ExistsElsewhere(QStringLiteral("RAVELMANAGER20100720-test")));
    ASSERT_TRUE(first.TryAcquire());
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
        _exit(m.TryAcquire() ? 0 : 1);  // dies holding it, without unlocking
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    NamedMutex again(name);
    EXPECT_TRUE(again.TryAcquire());
}

TEST(Service, NamesAreCheckedAndAbsentServicesAreNotInstalled)
{
    EXPECT_TRUE(IsValidServiceName(QStringLiteral("nvrs")));
    EXPECT_TRUE(IsValidServiceName(QStringLiteral("getty@tty1")));
    for (const char* bad : {"", "a b", "x;rm -rf /", "a/b", "$(id)"})
        EXPECT_FALSE(IsValidServiceName(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(QueryService(QStringLiteral("no-such-service-wardwell-test")), ServiceState::NotInstalled);
    EXPECT_EQ(QueryService(QStringLiteral("x;reboot")), ServiceState::NotInstalled);
    EXPECT_TRUE(StopService(QStringLiteral("no-such-service-wardwell-test"), 100));
}
