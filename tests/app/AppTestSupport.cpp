/*
 * Sets up and takes down the surroundings an application test runs in, and supplies file helpers
 * and scripted dialog answers. SetUp points ALLUSERSPROFILE at a numbered folder and installs the
 * prompt, skin and language services; TearDown puts that process-wide state back. The two account
 * writers build their path from the folder chosen in SetUp, so they must run after it. The other
 * helpers work on whatever path or prompt service they are given.
 */
#include "AppTestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <sys/stat.h>

#include "common/AccountStore.h"
#include "app/Skin.h"
#include "common/Language.h"
#include "registration/IpDiscovery.h"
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
    // The raw pointer is taken before ownership moves to SetPromptService, since Prompts()
    // dereferences it later. It may be used only until TearDown puts the previous service back.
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

struct LoopbackDiscovery::Saved {
    IpDiscovery::Options options;
};

// The options in force are copied in the initializer list, before the body replaces them, so the
// destructor can restore exactly those.
LoopbackDiscovery::LoopbackDiscovery() : saved_(std::make_unique<Saved>(Saved{IpDiscovery::GetOptions()}))
{
    IpDiscovery::Options loopback;
    loopback.bindAddress = discovery::MakeAddress(127, 0, 0, 1);
    loopback.port = 0;
    loopback.destination = discovery::MakeAddress(127, 0, 0, 1);
    loopback.destinationPort = 9;
    IpDiscovery::SetOptions(loopback);
}

LoopbackDiscovery::~LoopbackDiscovery() { IpDiscovery::SetOptions(saved_->options); }

void QueueRecorderAdd(platform::ScriptedPromptService& prompts, const QString& name, const QString& address,
                      const QString& port)
{
    const auto child = [](QWidget* parent, int id) { return parent->findChild<QWidget*>(QString::number(id)); };
    prompts.QueueDialog([child](QDialog& sheet) {
        sheet.show();
        QWidget* page = child(&sheet, 490);
        // EXPECT and a null check, because ASSERT returns no value and cannot be used in a lambda
        // that must return the dialog's result.
        EXPECT_NE(page, nullptr);
        if (page)
            static_cast<QPushButton*>(child(page, 1004))->click();
        static_cast<QPushButton*>(child(&sheet, 1))->click();
        return sheet.result();
    });
    // Queued second because the click on 1004 in the first answer brings up this dialog. The texts
    // are captured by value, as the answers run after this function has returned.
    prompts.QueueDialog([child, name, address, port](QDialog& add) {
        add.show();
        static_cast<QLineEdit*>(child(&add, 1018))->setText(name);
        static_cast<QLineEdit*>(child(&add, 1021))->setText(address);
        static_cast<QLineEdit*>(child(&add, 1023))->setText(port);
        static_cast<QPushButton*>(child(&add, 1))->click();
        return add.result();
    });
}

void AppTest::WriteAccounts()
{
    // A failing ASSERT leaves only this function; the calling test carries on unless it checks for
    // the failure itself.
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

bool HoldsAdministrator(const QString& path)
{
    XmlDocument document;
    return LoadXmlFile(path, &document) == S_OK && CSecureXML::HoldsValidAdministrator(document);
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
    // Only the permission bits are kept: a regular file with mode 0100600 gives 0600. A path that
    // cannot be examined gives -1, which no real mode can equal.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}  // namespace apptest
