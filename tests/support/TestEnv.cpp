#include "support/TestEnv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <memory>

namespace testsupport {
namespace {
std::unique_ptr<QTemporaryDir>& Root()
{
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}
}  // namespace

QString TestRoot() { return Root() ? Root()->path() : QString(); }

void SelectPart()
{
    bool partsRead = false;
    bool partRead = false;
    const int parts = qEnvironmentVariableIntValue("WARDWELL_TEST_PARTS", &partsRead);
    const int part = qEnvironmentVariableIntValue("WARDWELL_TEST_PART", &partRead);
    qunsetenv("WARDWELL_TEST_PARTS");
    qunsetenv("WARDWELL_TEST_PART");
    if (!partsRead || !partRead || parts < 1 || part < 0 || part >= parts || GTEST_FLAG_GET(filter) != "*")
        return;
    std::string filter;
    int index = 0;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        const std::string suiteName = suite.name();
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const std::string name = suite.GetTestInfo(j)->name();
            if (suiteName.rfind("DISABLED_", 0) == 0 || name.rfind("DISABLED_", 0) == 0)
                continue;
            if (index++ % parts == part)
                filter += (filter.empty() ? "" : ":") + suiteName + "." + name;
        }
    }
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
}

void PrepareEnvironment()
{
    Root() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/wardwell-test-XXXXXX"));
    const QString root = Root()->path();
    auto setDir = [&](const char* var, const QString& sub) {
        QString p = root + sub;
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    };
    setDir("HOME", QStringLiteral("/home"));
    setDir("ALLUSERSPROFILE", QStringLiteral("/profile"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    setDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));  // the system's settings and class store
    setDir("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    setDir("XDG_CACHE_HOME", QStringLiteral("/home/.cache"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("/run"));
    QFile::setPermissions(root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeout.count())
            return pred();
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

ScopedLocale::ScopedLocale(const char* name)
{
    const char* prev = std::setlocale(LC_ALL, nullptr);
    previous_ = prev ? prev : "C";
    ok_ = std::setlocale(LC_ALL, name) != nullptr;
    if (ok_)
        QLocale::setDefault(QLocale(QString::fromLatin1(name).section(QChar('.'), 0, 0)));
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, previous_.c_str());
    QLocale::setDefault(QLocale::c());
}

}  // namespace testsupport
