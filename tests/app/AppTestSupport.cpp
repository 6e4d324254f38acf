#include "AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "common/AccountStore.h"
#include "app/Skin.h"
#include "common/Language.h"
#include "support/TestEnv.h"

namespace apptest {

void AppTest::SetUp()
{
    static int n = 0;
    profile_ = testsupport::TestRoot() + QStringLiteral("/app%1").arg(++n);
    QDir().mkpath(profile_);
    QDir().mkpath(SkinDir());
    oldProfile_ = qgetenv("ALLUSERSPROFILE");
    qputenv("ALLUSERSPROFILE", QFile::encodeName(profile_));
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    prompts_ = prompts.get();
    previous_ = platform::SetPromptService(std::move(prompts));
    skin::SetSkinFolder(SkinDir());
    CreateLanguage();
}

void AppTest::TearDown()
{
    DestroyLanguage();
    skin::SetSkinFolder(QString());
    platform::SetPromptService(std::move(previous_));
    qputenv("ALLUSERSPROFILE", oldProfile_);
}

void AppTest::WriteAccounts()
{
    ASSERT_TRUE(CreateDefaultAccountStore(AccountPath()));
    CSecureXML store;
    store.CreateDocument();
    ASSERT_TRUE(store.LoadFile(AccountPath()));
    AccountRecord op;
    op.login = QStringLiteral("operator");
    op.password = QStringLiteral("secret");
    op.description = QStringLiteral("night shift");
    op.privileges[1] = 1;
    op.privileges[3] = 1;
    ASSERT_EQ(store.AddAccount(op), 1);
    ASSERT_TRUE(store.Save(AccountPath()));
}

void AppTest::WriteAutoLoginAdmin()
{
    ASSERT_TRUE(CreateDefaultAccountStore(AccountPath()));
    CSecureXML store;
    ASSERT_TRUE(store.LoadFile(AccountPath()));
    AccountId admin = 0;
    ASSERT_EQ(store.GetAccountId(QStringLiteral("admin"), &admin), 1);
    ASSERT_EQ(store.SetAutoLogin(admin, 1), 1);
    ASSERT_EQ(store.SetDefault(admin), 1);
    ASSERT_TRUE(store.Save(AccountPath()));
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

int FileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}  // namespace apptest
