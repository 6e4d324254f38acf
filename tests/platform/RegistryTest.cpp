// The per-user settings store: QSettings' INI file, read and written without
// QSettings' lock file, never held up by what a killed writer or anything
// else left at its path.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "support/OddFiles.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

namespace {

using platform::DeleteRegistryValue;
using platform::ReadRegistryText;
using platform::ReadRegistryValue;
using platform::WriteRegistryValue;

constexpr const char* kRegistryChild = "WARDWELL_TEST_REGISTRY_CHILD";
constexpr const char* kRegistryChildConfig = "WARDWELL_TEST_REGISTRY_CONFIG";  // the parent's XDG_CONFIG_HOME
const QString kRavel = QStringLiteral("Software\\Halden\\Ravel");

// Each test has a configuration folder of its own, which this process has
// not opened yet.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int count = 0;
        config_ = testsupport::TestRoot() + QStringLiteral("/registry-%1").arg(++count);
        ASSERT_TRUE(QDir().mkpath(config_));
        env_.emplace("XDG_CONFIG_HOME", QFile::encodeName(config_));
    }

    QString Folder() const { return config_ + QStringLiteral("/Halden"); }
    QString Store() const { return Folder() + QStringLiteral("/Halden.ini"); }
    // A path no QSettings of this process has used: QSettings keeps what it
    // wrote in memory, typed, and would not show what its file reads as.
    QString FreshPath(const QString& what)
    {
        static int count = 0;
        return config_ + QStringLiteral("/%1-%2.ini").arg(what).arg(++count);
    }
    QString CopyOf(const QString& path)
    {
        const QString copy = FreshPath(QStringLiteral("copy"));
        EXPECT_TRUE(QFile::copy(path, copy));
        return copy;
    }
    // Starts this test program as a child that runs the RegistryChild test in `mode`.
    void StartChild(QProcess& child, const QString& mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromUtf8(kRegistryChild), mode);
        environment.insert(QString::fromUtf8(kRegistryChildConfig), config_);
        child.setProcessEnvironment(environment);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=RegistryChild.*")});
        child.start();
        ASSERT_TRUE(child.waitForStarted(5000));
    }
    QStringList Leftovers() const
    {
        QStringList names;
        for (const QString& name : QDir(Folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                           QDir::NoDotAndDotDot))
            if (name != QStringLiteral("Halden.ini"))
                names.append(name);
        return names;
    }

    QString config_;
    std::optional<testsupport::ScopedEnv> env_;
};

// Not a test of its own: the child processes the store tests start.
TEST(RegistryChild, WritesAsTold)
{
    const QString mode = qEnvironmentVariable(kRegistryChild);
    if (mode.isEmpty())
        GTEST_SKIP() << "run by the RegistryStore tests only";
    // The test environment gave this process a configuration folder of its own.
    const testsupport::ScopedEnv config("XDG_CONFIG_HOME", qgetenv(kRegistryChildConfig));
    if (mode.startsWith(QStringLiteral("keys:"))) {
        // Its own values, one write each.
        const QString path = QStringLiteral("Software\\Halden\\Child%1").arg(mode.mid(5));
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(WriteRegistryValue(path, QStringLiteral("k%1").arg(i), i));
    } else if (mode.startsWith(QStringLiteral("loop:"))) {
        // Two sets of values in turn until killed, each write a whole file.
        const QString a(3000, QChar('a'));
        const QString b(5000, QChar('b'));
        QFile ready(mode.mid(5));
        ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
        ready.close();
        for (int round = 0;; ++round)
            WriteRegistryValue(QStringLiteral("Software\\Halden\\Loop"), QStringLiteral("k%1").arg(round % 5),
                               round % 10 < 5 ? a : b);
    } else if (mode == QStringLiteral("open")) {
        ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit"));
    }
}

// A value as the file says it, with the registry path the program names it by.
struct StoredCase {
    QString keyPath;
    QString valueName;
    QString settingsKey;  // as QSettings names it
    QVariant value;
};

QList<StoredCase> StoredCases()
{
    const QString group = QStringLiteral("Software\\Halden\\Ravel");
    QList<StoredCase> cases;
    auto add = [&](const QString& name, const QVariant& value) {
        cases.append({group, name, QStringLiteral("Ravel/") + name, value});
    };
    add(QStringLiteral("plain"), QStringLiteral("Deutsch"));
    add(QStringLiteral("spaces"), QStringLiteral("  lead and trail  "));
    add(QStringLiteral("backslashes"), QStringLiteral("C:\\dir\\file \\\\ end\\"));
    add(QStringLiteral("nonAscii"), QString::fromUtf8("Grüße € 😀 日本 ÿ"));
    add(QStringLiteral("commas"), QStringLiteral("a,b, c,"));
    add(QStringLiteral("quotes"), QStringLiteral("say \"hi\" 'there' \""));
    add(QStringLiteral("separators"), QStringLiteral("a;b=c # d [e]"));
    add(QStringLiteral("at"), QStringLiteral("@ByteArray(not bytes)"));
    add(QStringLiteral("atat"), QStringLiteral("@@x"));
    add(QStringLiteral("controls"), QStringLiteral("tab\tnew\nline\r\x01") + QStringLiteral("9 \x7f") + QChar(0x80));
    add(QStringLiteral("nul"), QStringLiteral("a") + QChar(0) + QStringLiteral("1b"));
    add(QStringLiteral("empty"), QString());
    add(QStringLiteral("zero"), 0);
    add(QStringLiteral("negative"), -17);
    add(QStringLiteral("bool"), true);
    add(QStringLiteral("double"), 2.5);
    add(QStringLiteral("bytes"), QByteArray("\x00\x01\xfe\xff AZ\\\"", 9));
    add(QStringLiteral("list"), QStringList{QStringLiteral("one"), QStringLiteral(" two "), QStringLiteral("thr,ee"),
                                            QStringLiteral("@four")});
    add(QStringLiteral("emptyList"), QStringList{});
    add(QStringLiteral("rect"), QRect(1, -2, 3, 4));
    add(QStringLiteral("dateTime"), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
    add(QStringLiteral("variantList"), QVariantList{1, QStringLiteral("x"), QByteArray("y")});
    // Names that the file escapes.
    add(QStringLiteral("name with spaces"), QStringLiteral("1"));
    add(QString::fromUtf8("kommä,ü€ 😀"), QStringLiteral("2"));
    add(QStringLiteral("per%cent%U12"), QStringLiteral("3"));
    add(QStringLiteral("dot.dash-under_score"), QStringLiteral("4"));
    add(QStringLiteral("quote\"d;semi=eq[x]"), QStringLiteral("5"));
    add(QStringLiteral("Sub/deeper"), QStringLiteral("6"));  // a group below Ravel
    // Values outside any group ([General]), in a group named General, and in
    // a group whose name the file escapes.
    cases.append({QStringLiteral("Software\\Halden"), QStringLiteral("top"), QStringLiteral("top"),
                  QStringLiteral("t")});
    cases.append({QStringLiteral("Software\\Halden\\General"), QStringLiteral("g"), QStringLiteral("General/g"),
                  QStringLiteral("g")});
    cases.append({QString::fromUtf8("Software\\Halden\\Grüppe mit, Komma"), QStringLiteral("v"),
                  QString::fromUtf8("Grüppe mit, Komma/v"), QStringLiteral("v")});
    return cases;
}

void WriteWithQSettings(const QString& path, const QList<StoredCase>& cases)
{
    QSettings settings(path, QSettings::IniFormat);
    for (const StoredCase& c : cases)
        settings.setValue(c.settingsKey, c.value);
    settings.sync();
    ASSERT_EQ(settings.status(), QSettings::NoError);
}

void SetModified(const QString& path, qint64 secondsAgo)
{
    const QByteArray native = QFile::encodeName(path);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - secondsAgo;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW), 0) << native.constData();
}

// A file that earlier versions wrote through QSettings, escapes and all,
// reads back the values QSettings reads from it.
TEST_F(RegistryStore, AFileQSettingsWroteReadsBackTheSame)
{
    const QList<StoredCase> cases = StoredCases();
    const QString written = FreshPath(QStringLiteral("qsettings"));
    WriteWithQSettings(written, cases);
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(QFile::copy(written, Store()));
    QSettings reference(CopyOf(written), QSettings::IniFormat);
    for (const StoredCase& c : cases) {
        const QVariant expected = reference.value(c.settingsKey);
        // QSettings reads an empty list as no value.
        EXPECT_TRUE(expected.isValid() || c.valueName == QStringLiteral("emptyList")) << c.settingsKey.toStdString();
        EXPECT_EQ(ReadRegistryValue(c.keyPath, c.valueName), expected) << c.settingsKey.toStdString();
    }
}

// What the store writes reads back through QSettings as QSettings' own
// writing does, keeps what the file held before, and reads back the same
// through the store in a later run.
TEST_F(RegistryStore, WhatTheStoreWritesQSettingsReadsTheSame)
{
    const QList<StoredCase> cases = StoredCases();
    const QString written = FreshPath(QStringLiteral("qsettings"));
    WriteWithQSettings(written, cases);
    QSettings reference(CopyOf(written), QSettings::IniFormat);
    // A file of an earlier version with values of its own.
    const QString earlier = FreshPath(QStringLiteral("earlier"));
    {
        QSettings settings(earlier, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ravel/DefaultAdminPassword"), QString::fromUtf8(" pa,ss wörd\\ "));
        settings.setValue(QStringLiteral("localization/language"), QStringLiteral("Deutsch"));
        settings.setValue(QStringLiteral("Other/list"), QStringList{QStringLiteral("x"), QStringLiteral("y z")});
    }
    ASSERT_TRUE(QDir().mkpath(Folder()));
    ASSERT_TRUE(QFile::copy(earlier, Store()));
    for (const StoredCase& c : cases)
        ASSERT_TRUE(WriteRegistryValue(c.keyPath, c.valueName, c.value)) << c.settingsKey.toStdString();
    ASSERT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("gone"), 1));
    ASSERT_TRUE(DeleteRegistryValue(kRavel, QStringLiteral("gone")));

    QSettings result(CopyOf(Store()), QSettings::IniFormat);
    EXPECT_EQ(result.status(), QSettings::NoError);
    for (const StoredCase& c : cases)
        EXPECT_EQ(result.value(c.settingsKey), reference.value(c.settingsKey)) << c.settingsKey.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("Ravel/gone")));
    EXPECT_EQ(result.value(QStringLiteral("Ravel/DefaultAdminPassword")), QString::fromUtf8(" pa,ss wörd\\ "));
    EXPECT_EQ(result.value(QStringLiteral("localization/language")), QStringLiteral("Deutsch"));
    EXPECT_EQ(result.value(QStringLiteral("Other/list")), QStringList({QStringLiteral("x"), QStringLiteral("y z")}));

    // Another run: the file changed, so it is read again.
    SetModified(Store(), 60);
    for (const StoredCase& c : cases)
        EXPECT_EQ(ReadRegistryValue(c.keyPath, c.valueName), reference.value(c.settingsKey))
            << c.settingsKey.toStdString();
    EXPECT_EQ(ReadRegistryText(kRavel, QStringLiteral("DefaultAdminPassword"), QString(), 100),
              QString::fromUtf8(" pa,ss wörd\\ "));
}

// The registry path and value name of a key as QSettings names it.
std::pair<QString, QString> RegistryNameOf(const QString& settingsKey)
{
    const qsizetype slash = settingsKey.lastIndexOf(QChar('/'));
    QString path = QStringLiteral("Software\\Halden");
    if (slash > 0)
        path += QChar('\\') + settingsKey.left(slash).replace(QChar('/'), QChar('\\'));
    return {path, settingsKey.mid(slash + 1)};
}

// Files written by hand or by other tools: comments, continued lines, quoted
// line breaks, escapes, lists, sections twice or in another case, keys
// twice, Windows line ends, a file that ends inside quotes or after a
// backslash. Each reads as QSettings reads it, and a write of another value
// keeps what every other one reads as.
TEST_F(RegistryStore, HandWrittenFilesReadAsQSettingsReadsThem)
{
    const QByteArray files[] = {
        "\xef\xbb\xbf; a comment\n"
        "[Ravel]\n"
        "  a =  spaced value   \n"
        "b=\"quoted ; semi\" ; a comment after it\n"
        "c=continued\\\n"
        "line\n"
        "d=\"quoted\n"
        "line break\"\n"
        "e=octal \\101\\0619 hex \\x41\\x4a2 \\q end \\x\n"
        "f=  lead, list , \"q,x\"  ,  \n"
        "g=@String(x\\0y)\n"
        "h=@Invalid()\n"
        "i=tab\\t  \n"
        "j=first\n"
        "j=second\n"
        "k=a;b\n"
        "l=\\\"half\n"
        "m=@@at, @ByteArray(b)\n"
        "n=@Rect(1 2 3)\n"
        "sub\\key=below\n"
        "k%20ey%U00FC=escaped name\n"
        "[ravel]\n"
        "x=a section of another case\n"
        "[Ravel]\n"
        "o=the section again\n"
        "[general]\n"
        "top=1\n"
        "[%General]\n"
        "G=2\n",
        "[Ravel]\nz=ends after a backslash  \\",
        "[Ravel]\nz=\"ends inside quotes , x  ",
        "[Ravel]\r\nw=windows line ends \r\nv=\"a\r\nb\"\r\n\r\n[Other]\r\nu=1",
        "[Ravel]\r\na=an escaped carriage return\\\r\r\nb=the next line\r\n",
        "x=before any section\n[Ravel\ny=a header without its end\nno equals sign\n",
    };
    ASSERT_TRUE(QDir().mkpath(Folder()));
    int index = 0;
    for (const QByteArray& data : files) {
        SCOPED_TRACE(data.toStdString());
        QFile file(Store());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
        file.close();
        SetModified(Store(), 1000 + ++index);  // a file of its own for the store's cache
        QSettings reference(CopyOf(Store()), QSettings::IniFormat);
        const QStringList keys = reference.allKeys();
        ASSERT_FALSE(keys.isEmpty());
        for (const QString& key : keys) {
            const auto [path, name] = RegistryNameOf(key);
            EXPECT_EQ(ReadRegistryValue(path, name), reference.value(key)) << key.toStdString();
        }
        ASSERT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("added"), QStringLiteral("new")));
        QSettings rewritten(CopyOf(Store()), QSettings::IniFormat);
        EXPECT_EQ(rewritten.status(), QSettings::NoError);
        EXPECT_EQ(rewritten.allKeys().size(), keys.size() + 1);
        for (const QString& key : keys)
            EXPECT_EQ(rewritten.value(key), reference.value(key)) << key.toStdString();
        EXPECT_EQ(rewritten.value(QStringLiteral("Ravel/added")), QStringLiteral("new"));
    }
}

// An earlier version took Qt's lock file for each write; one that a kill left
// naming a running process of the same name (in a container, the next client
// gets the killed one's process id) held every later write for up to 30 s.
TEST_F(RegistryStore, AStaleQtLockNamingThisProcessDoesNotSlowAWrite)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    QByteArray content;
    {
        // The lock file as Qt writes it for this process.
        const QString probe = Folder() + QStringLiteral("/probe.lock");
        QLockFile lock(probe);
        ASSERT_TRUE(lock.tryLock(0));
        QFile file(probe);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        content = file.readAll();
        ASSERT_TRUE(content.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    }
    QFile stale(Store() + QStringLiteral(".lock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(content);
    stale.close();
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 0));
    EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 1));
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 1);
}

// The temporary copies killed writes left beside the store go when a process
// first opens it: those of this store's writes whatever their age, those of an
// earlier version's once they are older than any write lasts. Nothing else is
// touched.
TEST_F(RegistryStore, LeftoverTemporaryCopiesAreRemovedWhenTheStoreIsOpened)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    struct Entry {
        const char* name;
        qint64 secondsAgo;
        bool removed;
    } const entries[] = {
        {".Halden.ini.tmp-a1B2c3", 0, true},  // this store's, of a write just killed
        {".Halden.ini.tmp-Zz9Yy8", 3600, true},
        {"Halden.ini.QwErTy", 3600, true},    // an earlier version's
        {"Halden.ini.AsDfGh", 0, false},      // could be an earlier version's write under way
        {"Halden.ini.bad100", 3600, false},   // a file kept aside
        {"Halden.ini.lock", 3600, false},
        {".other.tmp-a1B2c3", 3600, false},   // not the store's
        {"Other.ini.QwErTy", 3600, false},
    };
    for (const Entry& e : entries) {
        QFile file(Folder() + QChar('/') + QString::fromLatin1(e.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Ravel]\nx=1\n");
        file.close();
        SetModified(file.fileName(), e.secondsAgo);
    }
    // Only regular files: a FIFO or a link with such a name stays.
    const QString fifo = Folder() + QStringLiteral("/Halden.ini.PoIuYt");
    const QString link = Folder() + QStringLiteral("/.Halden.ini.tmp-LiNk00");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("Halden.ini.bad100", QFile::encodeName(link).constData()), 0);
    SetModified(fifo, 3600);
    SetModified(link, 3600);

    EXPECT_FALSE(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).isValid());
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(Folder() + QChar('/') + QString::fromLatin1(e.name)), !e.removed) << e.name;
    EXPECT_TRUE(testsupport::IsOddEntry(fifo, testsupport::OddKind::Fifo));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// What stands at the store's path and is not a regular file is kept aside as
// "Halden.ini.bad"; the defaults are used at once and the next write makes
// the file again.
TEST_F(RegistryStore, WhatIsNotARegularFileIsSetAsideAndTheDefaultsUsed)
{
    for (const testsupport::OddCase& odd : testsupport::kOddCases) {
        SCOPED_TRACE(odd.what);
        QDir(Folder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Folder()));
        QStringList fifos;
        ASSERT_TRUE(testsupport::MakeOddEntry(Store(), odd.kind, &fifos));
        QString password;
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), fifos, [&] {
            password = ReadRegistryText(kRavel, QStringLiteral("DefaultOnvifPassword"), QStringLiteral("6083"), 254);
        }));
        EXPECT_EQ(password, QStringLiteral("6083"));
        EXPECT_TRUE(testsupport::IsOddEntry(Store() + QStringLiteral(".bad"), odd.kind));
        EXPECT_FALSE(QFileInfo::exists(Store()));
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), fifos, [&] {
            EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 0));
        }));
        EXPECT_TRUE(testsupport::IsPlainFile(Store()));
        EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 0);
        // A FIFO put there after the start: found at the next look, and kept
        // under the next free name.
        ASSERT_TRUE(QFile::remove(Store()));
        ASSERT_TRUE(testsupport::MakeOddEntry(Store(), testsupport::OddKind::Fifo));
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(5), {Store()}, [&] {
            EXPECT_FALSE(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).isValid());
        }));
        EXPECT_TRUE(testsupport::IsOddEntry(Store() + QStringLiteral(".bad2"), testsupport::OddKind::Fifo));
    }
}

// A file with lines QSettings cannot read either: what can be read is used,
// and the file as it was stays beside the rewritten one.
TEST_F(RegistryStore, LinesThatCannotBeReadAreKeptInACopy)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QByteArray damaged = "[Ravel]\nDefaultAdminPassword=kept\nno equals sign here\n[broken\nx=1\n";
    QFile file(Store());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("DefaultAdminPassword")), QStringLiteral("kept"));
    ASSERT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 0));
    QFile copy(Store() + QStringLiteral(".bad"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), damaged);
    QSettings result(CopyOf(Store()), QSettings::IniFormat);
    EXPECT_EQ(result.status(), QSettings::NoError);
    EXPECT_EQ(result.value(QStringLiteral("Ravel/DefaultAdminPassword")), QStringLiteral("kept"));
    EXPECT_EQ(result.value(QStringLiteral("Ravel/AbnormalExit")), QStringLiteral("0"));
}

// Two processes writing values of their own at the same time (a second copy
// of the client starting while the first closes) lose none of each other's.
TEST_F(RegistryStore, ConcurrentWritersInTwoProcessesKeepEachOthersValues)
{
    QProcess first, second;
    StartChild(first, QStringLiteral("keys:A"));
    StartChild(second, QStringLiteral("keys:B"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteRegistryValue(QStringLiteral("Software\\Halden\\Parent"), QStringLiteral("k%1").arg(i), i));
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(60000));
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString();
    }
    SetModified(Store(), 60);  // read from the file, not from what this process wrote
    for (const char* who : {"ChildA", "ChildB", "Parent"})
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(ReadRegistryValue(QStringLiteral("Software\\Halden\\") + QString::fromLatin1(who),
                                        QStringLiteral("k%1").arg(i))
                          .toInt(),
                      i)
                << who << i;
}

// A writer killed at any moment leaves the old or the new file, nothing that
// holds up or breaks the next writer, and its temporary copy goes when the
// next process opens the store.
TEST_F(RegistryStore, AKilledWriterLeavesNothingThatHoldsUpTheNext)
{
    const QString a(3000, QChar('a'));
    const QString b(5000, QChar('b'));
    const QString ready = config_ + QStringLiteral("/ready");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int rounds = 0;
    for (; rounds < 12 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        QFile::remove(ready);
        QProcess child;
        StartChild(child, QStringLiteral("loop:") + ready);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return QFileInfo::exists(ready); }, std::chrono::seconds(10)));
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 40000));
        child.kill();
        ASSERT_TRUE(child.waitForFinished(5000));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("Round"), rounds)) << "round " << rounds;
        // (a lock left held would make the write wait its 3 s, and fail)
        EXPECT_LT(timer.elapsed(), 1500) << "round " << rounds;
        for (int k = 0; k < 5; ++k) {
            const QString value =
                ReadRegistryValue(QStringLiteral("Software\\Halden\\Loop"), QStringLiteral("k%1").arg(k)).toString();
            EXPECT_TRUE(value.isEmpty() || value == a || value == b) << "round " << rounds << " k" << k;
        }
    }
    EXPECT_GE(rounds, 5);
    QProcess next;
    StartChild(next, QStringLiteral("open"));
    ASSERT_TRUE(next.waitForFinished(30000));
    EXPECT_EQ(next.exitCode(), 0);
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("Round")).toInt(), rounds - 1);
}

}  // namespace
