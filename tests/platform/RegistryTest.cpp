// The per-user settings store: QSettings' INI file, read and written without
// QSettings' lock file, never held up by what a killed writer or anything
// else left at its path, and read without waiting for a lock another process
// holds.

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRect>
#include <QSettings>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/HeldSettingsLock.h"
#include "support/OddFiles.h"
#include "support/ScopedEnv.h"
#include "support/TestEnv.h"

namespace {

using platform::DeleteRegistryValue;
using platform::ReadRegistryText;
using platform::ReadRegistryValue;
using platform::WriteRegistryValue;
using platform::WriteRegistryValueNow;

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
    // Starts this test program as a child that runs the RegistryChild test in
    // `mode` (a plain fork and exec, which the thread sanitizer follows; the
    // child inherits the two variables).
    void StartChild(testsupport::ChildProcess& child, const QString& mode)
    {
        const testsupport::ScopedEnv childMode(kRegistryChild, mode.toUtf8());
        const testsupport::ScopedEnv childConfig(kRegistryChildConfig, QFile::encodeName(config_));
        ASSERT_TRUE(child.Start(QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(),
                                {"--gtest_filter=RegistryChild.*"}));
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
    } else if (mode.startsWith(QStringLiteral("hold:"))) {
        // The store's lock held, as by a writer stopped in its write, until
        // killed (or a minute has passed).
        const QByteArray folder = qgetenv(kRegistryChildConfig) + "/Halden";
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QFile ready(mode.mid(5));
        ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
        ready.close();
        QThread::sleep(60);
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
    // (Qt's lock would hold each write its 30 s; two durable writes take far less)
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 1);
}

// The temporary copies killed writes of the store left beside it go when a
// process first opens it, whatever their age; nothing else is touched, least
// of all a copy the user made under a name an earlier version's temporary
// copies had too ("Halden.ini." and six letters).
TEST_F(RegistryStore, OnlyTheStoresOwnTemporaryCopiesAreRemovedWhenItIsOpened)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    struct Entry {
        const char* name;
        qint64 secondsAgo;
        bool removed;
    } const entries[] = {
        {".Halden.ini.tmp-a1B2c3", 0, true},  // of a write just killed
        {".Halden.ini.tmp-Zz9Yy8", 3600, true},
        {"Halden.ini.backup", 3600, false},   // the user's copies
        {"Halden.ini.before", 86400, false},
        {"Halden.ini.BackUp", 3600, false},
        {"Halden.ini.QwErTy", 3600, false},   // or an earlier version's: cannot be told apart
        {"Halden.ini.AsDfGh", 0, false},
        {"Halden.ini.bad100", 3600, false},   // a file kept aside
        {"Halden.ini.lock", 3600, false},
        {"Halden.ini.tmp-a1B2c3", 3600, false},  // not the names this program makes
        {".Halden.ini.tmp-a1B2c", 3600, false},
        {".Halden.ini.tmp-a1B2c3d", 3600, false},
        {".Halden.ini.tmp-a1B2c~", 3600, false},
        {".Halden.ini.old-a1B2c3", 3600, false},
        {".other.tmp-a1B2c3", 3600, false},
        {"Other.ini.QwErTy", 3600, false},
    };
    for (const Entry& e : entries) {
        QFile file(Folder() + QChar('/') + QString::fromLatin1(e.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Ravel]\nx=") + e.name + '\n');
        file.close();
        SetModified(file.fileName(), e.secondsAgo);
    }
    // Only regular files: a FIFO or a link with such a name stays.
    const QString fifo = Folder() + QStringLiteral("/.Halden.ini.tmp-FiFo00");
    const QString link = Folder() + QStringLiteral("/.Halden.ini.tmp-LiNk00");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("Halden.ini.bad100", QFile::encodeName(link).constData()), 0);
    SetModified(fifo, 3600);
    SetModified(link, 3600);

    EXPECT_FALSE(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).isValid());
    for (const Entry& e : entries) {
        QFile file(Folder() + QChar('/') + QString::fromLatin1(e.name));
        EXPECT_EQ(file.exists(), !e.removed) << e.name;
        if (!e.removed && file.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(file.readAll(), QByteArray("[Ravel]\nx=") + e.name + '\n') << e.name;
        }
    }
    EXPECT_TRUE(testsupport::IsOddEntry(fifo, testsupport::OddKind::Fifo));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// While another process holds the store's lock (a writer stopped in its
// write, a frozen network home), every read goes on at once with the file's
// values, also on a thread beside a write that waits, and the tidy of the
// first opening is left to a later one; a write waits its bound, fails and
// leaves the file as it was, unless the file already holds what it writes.
// What is not a regular file is set aside at a
// later look. Once the lock is free, the next opening tidies and writes go
// through.
TEST_F(RegistryStore, AHeldLockHoldsNoReadAndAWriteOnlyForItsBound)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QByteArray stored = "[Ravel]\nDefaultAdminPassword=kept\nAbnormalExit=1\n";
    auto writeFile = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    ASSERT_TRUE(writeFile(Store(), stored));
    ASSERT_EQ(::chmod(QFile::encodeName(Store()).constData(), 0600), 0);
    const QString leftover = Folder() + QStringLiteral("/.Halden.ini.tmp-a1B2c3");
    ASSERT_TRUE(writeFile(leftover, stored));
    SetModified(leftover, 3600);
    const QString ready = config_ + QStringLiteral("/ready");
    testsupport::ChildProcess holder;
    StartChild(holder, QStringLiteral("hold:") + ready);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return QFileInfo::exists(ready); }, std::chrono::seconds(20)))
        << holder.output;

    std::atomic<bool> writing{true};
    bool written = true;
    qint64 writeMs = 0;
    std::thread writer([&] {
        QElapsedTimer timer;
        timer.start();
        written = WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 0);
        writeMs = timer.elapsed();
        writing = false;
    });
    QElapsedTimer reading;
    reading.start();
    qint64 firstHundredMs = -1;
    qint64 longestMs = 0;
    for (int reads = 0; writing || reads < 100; ++reads) {
        QElapsedTimer timer;
        timer.start();
        const QString password =
            ReadRegistryText(kRavel, QStringLiteral("DefaultAdminPassword"), QStringLiteral("6083"), 254);
        const QString exit = ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toString();
        longestMs = std::max(longestMs, timer.elapsed());
        EXPECT_EQ(password, QStringLiteral("kept"));
        EXPECT_EQ(exit, QStringLiteral("1"));
        if (reads == 99)
            firstHundredMs = reading.elapsed();
        if (password != QStringLiteral("kept") || reading.elapsed() > 60000)
            break;
        if (reads >= 99)
            QThread::msleep(2);
    }
    writer.join();
    // A read that waited for the lock would wait its 3 s: a hundred of them
    // 300 s. A small file's read takes milliseconds, even on a busy machine.
    EXPECT_LT(longestMs, 2500) << "a read waited for the lock";
    EXPECT_GE(firstHundredMs, 0);
    EXPECT_LT(firstHundredMs, 30000) << "a hundred reads, none of them waiting out the 3 s lock";
    EXPECT_FALSE(written);
    EXPECT_GE(writeMs, 2900) << "the write did not wait its bound";
    EXPECT_LT(writeMs, 30000);
    QFile file(Store());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);
    EXPECT_EQ(Leftovers(), QStringList{QStringLiteral(".Halden.ini.tmp-a1B2c3")});
    // A write the file already holds writes nothing and waits for nothing.
    bool unchanged = false;
    EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::milliseconds(1000), {}, [&] {
        unchanged = WriteRegistryValue(kRavel, QStringLiteral("DefaultAdminPassword"), QStringLiteral("kept"));
    }));
    EXPECT_TRUE(unchanged);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), stored);

    ASSERT_TRUE(QFile::remove(Store()));
    QStringList fifos;
    ASSERT_TRUE(testsupport::MakeOddEntry(Store(), testsupport::OddKind::Fifo, &fifos));
    QString password;
    EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::milliseconds(1500), fifos, [&] {
        password = ReadRegistryText(kRavel, QStringLiteral("DefaultAdminPassword"), QStringLiteral("6083"), 254);
    }));
    EXPECT_EQ(password, QStringLiteral("6083"));
    EXPECT_TRUE(testsupport::IsOddEntry(Store(), testsupport::OddKind::Fifo));

    ASSERT_TRUE(holder.Kill());
    EXPECT_EQ(ReadRegistryText(kRavel, QStringLiteral("DefaultAdminPassword"), QStringLiteral("6083"), 254),
              QStringLiteral("6083"));
    EXPECT_TRUE(testsupport::IsOddEntry(Store() + QStringLiteral(".bad"), testsupport::OddKind::Fifo));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("AbnormalExit"), 0));
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 0);
}

// A write that must not wait (a close's mark, a choice made in a window) is
// refused at once while another process holds the store, even where the
// hold ends well within a waiting write's bound: that one gets the lock.
TEST_F(RegistryStore, AWriteThatMustNotWaitIsRefusedAtOnceWhileTheStoreIsHeld)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    QFile file(Store());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("[Ravel]\nAbnormalExit=1\n"), 23);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(Store()).constData(), 0600), 0);
    testsupport::HeldSettingsLock lock(Folder());
    ASSERT_TRUE(lock.Held());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        lock.Release();
    });
    EXPECT_FALSE(WriteRegistryValueNow(kRavel, QStringLiteral("AbnormalExit"), 0));
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 1);
    // A write that waits gets the store once the hold ends.
    EXPECT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("Shown"), 1));
    release.join();
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 1);
    EXPECT_TRUE(WriteRegistryValueNow(kRavel, QStringLiteral("AbnormalExit"), 0)) << "free, it writes at once";
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("AbnormalExit")).toInt(), 0);
}

// What a write keeps of a file written by hand. A write that changes no
// value leaves the file as it is. One that does keeps every value, reading as
// it did, but writes the file's layout anew: comments, notes after a value
// and blank lines go; groups keep the order they first appear in, new ones
// go last, and a group's second part joins its first; in every group, the one
// written to or not, the keys are sorted by character code; the text after a
// "=" is kept as it stands, names are written in the file's escapes, a key
// written twice is written once with the value a read gives (the last), each
// line ends with a line feed and a leading byte-order mark goes.
TEST_F(RegistryStore, AWriteKeepsEveryValueButNotTheFilesLayout)
{
    ASSERT_TRUE(QDir().mkpath(Folder()));
    const QByteArray handWritten =
        "\xef\xbb\xbf; a note at the top\n"
        "[Untouched]\n"
        "; a note in a group no write touches\n"
        "zeta=last\n"
        "alpha = spaced  \n"
        "Mixed=\"quoted, value\" ; a note after a value\n"
        "\n"
        "[General]\r\n"
        "top=1\r\n"
        "\n"
        "[Ravel]\n"
        "; a note in the group written to\n"
        "b=first\n"
        "b=2\n"
        "a=1\n"
        "[Untouched]\n"
        "again=in the group's second part\n"
        "spaced key=y\n";
    QFile file(Store());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(handWritten);
    file.close();
    const QString before = CopyOf(Store());

    ASSERT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("a"), QStringLiteral("1")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), handWritten);
    file.close();

    ASSERT_TRUE(WriteRegistryValue(kRavel, QStringLiteral("c"), 3));
    ASSERT_TRUE(WriteRegistryValue(QStringLiteral("Software\\Halden\\New"), QStringLiteral("n"), 4));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Untouched]\n"
                                         "Mixed=\"quoted, value\" \n"
                                         "again=in the group's second part\n"
                                         "alpha= spaced  \n"
                                         "spaced%20key=y\n"
                                         "zeta=last\n"
                                         "\n"
                                         "[General]\n"
                                         "top=1\n"
                                         "\n"
                                         "[Ravel]\n"
                                         "a=1\n"
                                         "b=2\n"
                                         "c=3\n"
                                         "\n"
                                         "[New]\n"
                                         "n=4\n"));
    QSettings original(before, QSettings::IniFormat);
    QSettings result(CopyOf(Store()), QSettings::IniFormat);
    EXPECT_EQ(result.allKeys().size(), original.allKeys().size() + 2);
    for (const QString& key : original.allKeys())
        EXPECT_EQ(result.value(key), original.value(key)) << key.toStdString();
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
    testsupport::ChildProcess first, second;
    StartChild(first, QStringLiteral("keys:A"));
    StartChild(second, QStringLiteral("keys:B"));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(WriteRegistryValue(QStringLiteral("Software\\Halden\\Parent"), QStringLiteral("k%1").arg(i), i));
    for (testsupport::ChildProcess* child : {&first, &second}) {
        child->ReadUntil("[  PASSED  ]", std::chrono::seconds(60));
        EXPECT_EQ(child->Wait(std::chrono::seconds(60)), 0) << child->output;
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
        testsupport::ChildProcess child;
        StartChild(child, QStringLiteral("loop:") + ready);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return QFileInfo::exists(ready); }, std::chrono::seconds(10)));
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 40000));
        ASSERT_TRUE(child.Kill());
        // Nothing the killed writer left holds the store: a write that never
        // waits for another process gets it at once.
        EXPECT_TRUE(WriteRegistryValueNow(kRavel, QStringLiteral("Round"), rounds)) << "round " << rounds;
        for (int k = 0; k < 5; ++k) {
            const QString value =
                ReadRegistryValue(QStringLiteral("Software\\Halden\\Loop"), QStringLiteral("k%1").arg(k)).toString();
            EXPECT_TRUE(value.isEmpty() || value == a || value == b) << "round " << rounds << " k" << k;
        }
    }
    EXPECT_GE(rounds, 5);
    testsupport::ChildProcess next;
    StartChild(next, QStringLiteral("open"));
    EXPECT_EQ(next.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_EQ(ReadRegistryValue(kRavel, QStringLiteral("Round")).toInt(), rounds - 1);
}

}  // namespace
