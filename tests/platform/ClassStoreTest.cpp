// The class store of component registrations: keys and values, both scopes,
// durable files, a damaged file left alone and a folder without rights.

#include "platform/ClassStore.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using platform::ClassStore;
using platform::RegistrationScope;
using testsupport::ScopedEnv;

namespace {

// Exercises a persistent tree of keys and values kept in a JSON file, with one file for the user
// and one for the system. A store is used in a fixed order: load, change in memory, save; a second
// store then loads the same file to show what really reached the disk. The fixture points the
// system scope at a temporary folder through the environment, and the user file is removed after a
// test so that the next one starts without it.
class ClassStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>(testsupport::TestRoot() + QStringLiteral("/store-XXXXXX"));
        ASSERT_TRUE(dir->isValid());
        // The relative entry comes first on purpose: it has to be skipped, so the temporary folder
        // in second place is the one chosen over /elsewhere.
        systemDirs = std::make_unique<ScopedEnv>(
            "XDG_CONFIG_DIRS", QFile::encodeName(QStringLiteral("relative:%1:/elsewhere").arg(dir->path())));
    }
    void TearDown() override { QFile::remove(ClassStore::FilePath(RegistrationScope::User)); }

    // Members are destroyed in reverse order, so the environment guard goes before the folder its
    // value names.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScopedEnv> systemDirs;
};

}  // namespace

TEST_F(ClassStoreTest, ScopesHaveTheirOwnFiles)
{
    EXPECT_EQ(ClassStore::FilePath(RegistrationScope::System), dir->filePath(QStringLiteral("Halden/classes.json")))
        << "the first absolute folder of XDG_CONFIG_DIRS";
    EXPECT_TRUE(ClassStore::FilePath(RegistrationScope::User).startsWith(testsupport::TestRoot()));
    {
        // The guard is confined to this block because the system store saved further down relies
        // on the variable naming the fixture's folder again.
        ScopedEnv none("XDG_CONFIG_DIRS");
        qunsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(ClassStore::FilePath(RegistrationScope::System), "/etc/xdg/Halden/classes.json");
    }

    ClassStore user(RegistrationScope::User);
    ASSERT_EQ(user.Load(), S_OK);
    user.SetValue(u"CLSID\\{1}", {}, QStringLiteral("user class"));
    ASSERT_EQ(user.Save(), S_OK);
    ClassStore system(RegistrationScope::System);
    // The temporary folder is new and holds no file yet, so a missing file loads as an empty store
    // and not as an error.
    ASSERT_EQ(system.Load(), S_OK);
    EXPECT_FALSE(system.KeyExists(u"CLSID\\{1}"));
    system.SetValue(u"CLSID\\{2}", {}, QStringLiteral("system class"));
    ASSERT_EQ(system.Save(), S_OK);
    // The system file has to be readable by other users, since registrations in that scope are
    // shared.
    EXPECT_TRUE(QFileInfo(ClassStore::FilePath(RegistrationScope::System)).permissions() &
                QFileDevice::ReadOther);

    ClassStore again(RegistrationScope::User);
    ASSERT_EQ(again.Load(), S_OK);
    EXPECT_EQ(again.Value(u"clsid\\{1}"), "user class") << "names compare without case";
    EXPECT_FALSE(again.KeyExists(u"CLSID\\{2}"));
}

TEST_F(ClassStoreTest, KeysValuesAndRemoval)
{
    ClassStore store(RegistrationScope::User);
    ASSERT_EQ(store.Load(), S_OK);
    EXPECT_FALSE(store.Value(u"A").has_value());
    // Setting a value creates the keys on the way to it. An empty value name addresses the key's
    // default value.
    store.SetValue(u"A\\B\\C", {}, QStringLiteral("default"));
    store.SetValue(u"A\\B\\C", u"Named", QStringLiteral("one"));
    // Differs from the line before only in case, so it replaces "one" instead of adding a second
    // value.
    store.SetValue(u"a\\b\\c", u"NAMED", QStringLiteral("two"));
    store.CreateKey(u"A\\Empty");
    EXPECT_EQ(store.Value(u"A\\B\\C"), "default");
    EXPECT_EQ(store.Value(u"A\\B\\C", u"named"), "two");
    EXPECT_FALSE(store.Value(u"A\\B").has_value()) << "a key without a default value";
    EXPECT_TRUE(store.KeyExists(u"A\\Empty"));
    ASSERT_EQ(store.Save(), S_OK);

    ClassStore read(RegistrationScope::User);
    ASSERT_EQ(read.Load(), S_OK);
    EXPECT_EQ(read.Value(u"A\\B\\C", u"Named"), "two");
    EXPECT_TRUE(read.KeyExists(u"A\\Empty"));
    EXPECT_TRUE(read.DeleteKey(u"A\\B"));
    EXPECT_FALSE(read.KeyExists(u"A\\B\\C")) << "with everything below it";
    EXPECT_TRUE(read.KeyExists(u"A"));
    // The key went with the first deletion, so a repeat reports false; the empty path is refused
    // as well.
    EXPECT_FALSE(read.DeleteKey(u"A\\B"));
    EXPECT_FALSE(read.DeleteKey(u""));
}

TEST_F(ClassStoreTest, ADamagedFileIsNeverOverwritten)
{
    const QString path = ClassStore::FilePath(RegistrationScope::User);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The samples fail at different depths: broken syntax, an array as root, a number where a
    // value's text belongs, and a number as the name of a subkey.
    for (const QByteArray& damaged : {QByteArray("{ not json"), QByteArray("[1, 2]"),
                                      QByteArray(R"({"name":"","values":{"x":1},"keys":[]})"),
                                      QByteArray(R"({"name":"","values":{},"keys":[{"name":5}]})")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        ClassStore store(RegistrationScope::User);
        EXPECT_EQ(store.Load(), E_FAIL) << damaged.constData();
        store.SetValue(u"CLSID\\{1}", {}, QStringLiteral("x"));
        // After a failed load the store refuses to save, since writing its nearly empty content
        // would destroy whatever the file still holds.
        EXPECT_EQ(store.Save(), E_FAIL);
        QFile check(path);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), damaged);
    }
}

TEST_F(ClassStoreTest, AFolderThatCannotBeWritten)
{
    // A regular file stands where the folder should be, so nothing can be created below it,
    // whatever rights the user running the test has. Loading still succeeds because the store file
    // is simply absent; the failure appears on saving.
    const QString blocked = dir->filePath(QStringLiteral("file"));
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ScopedEnv env("XDG_CONFIG_DIRS", QFile::encodeName(blocked));
    ClassStore store(RegistrationScope::System);
    ASSERT_EQ(store.Load(), S_OK);
    store.SetValue(u"CLSID\\{1}", {}, QStringLiteral("x"));
    EXPECT_EQ(store.Save(), E_ACCESSDENIED);
}
