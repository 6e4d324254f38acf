#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <csignal>
#include <functional>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "common/AccountStore.h"
#include "app/FrameCommands.h"
#include "app/LoginDlg.h"
#include "app/MainFrame.h"
#include "app/Placement.h"
#include "app/Run.h"
#include "common/Language.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "support/RefusedWrites.h"
#include "support/MessageBoxWatch.h"
#include "support/OddFiles.h"
#include "view/StatusBar.h"

using apptest::AppTest;
using apptest::Item;

namespace {

// The main window is never smaller than its least size (1024 x 768 where the
// screen has room), and its frame opens on the work area: the test screen of
// 800 x 800 has no room for a window centred at 1024 x 768.
QRect OnTheWorkArea(const QRect& r, const QMargins& frame)
{
    return FitFrame(r, frame, FrameMinimumSize(PrimaryWorkArea()), PrimaryWorkArea());
}

int LogIn(QDialog& d, const QString& user, const QString& password)
{
    Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(user);
    Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(password);
    Item<QPushButton>(&d, platform::IDOK)->click();
    return d.result();
}

// 1024 x 768 for the whole window where the work area has room, else what it
// leaves with the title bar; once the frame is known, what it leaves inside
// the frame.
TEST(Placement, TheLeastSizeFitsTheWorkArea)
{
    const struct {
        QRect workArea;
        QSize least;
    } cases[] = {
        {QRect(), QSize(1024, 768)},
        {QRect(0, 0, 1920, 1040), QSize(1024, 768)},
        {QRect(0, 0, 1366, 728), QSize(1024, 698)},
        {QRect(0, 24, 800, 800), QSize(800, 768)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameMinimumSize(c.workArea), c.least) << c.workArea.width() << " x " << c.workArea.height();
    const QMargins framed(1, 20, 1, 5);
    EXPECT_EQ(FrameMinimumSize(QRect(0, 0, 800, 560), framed), QSize(798, 535));
    EXPECT_EQ(FrameMinimumSize(QRect(0, 0, 1366, 728), framed), QSize(1024, 703));
    EXPECT_EQ(FrameMinimumSize(QRect(0, 0, 1920, 1040), framed), QSize(1024, 768));
}

TEST(Placement, DefaultRectangleIsCentredAt1024By768)
{
    struct Case {
        QSize screen;
        EdgeRect expected;
    };
    const Case cases[] = {
        {QSize(1920, 1080), {448, 156, 1472, 924}},
        {QSize(1024, 768), {0, 0, 1024, 768}},
        {QSize(800, 600), {-112, -84, 912, 684}},
        {QSize(1023, 767), {0, 0, 1024, 768}},  // halves truncate toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultFrameRect(c.screen), c.expected) << c.screen.width() << "x" << c.screen.height();
}

// The client rectangle asked for, and where the window opens so that its
// frame lies on the work area: a 1366 x 768 screen with a panel of 40 pixels
// leaves 1366 x 728, whose least client size is 1024 x 698.
TEST(Placement, TheFrameFitsTheWorkArea)
{
    const QRect panelled(0, 0, 1366, 728);
    const QSize least(1024, 698);
    const QMargins titled(4, 24, 4, 4);
    struct Case {
        const char* what;
        QRect client;
        QMargins frame;
        QRect workArea;
        QRect expected;
    };
    const Case cases[] = {
        // centred on the screen's 768 pixels: the title bar was above the top edge
        {"the default place", QRect(171, 0, 1024, 768), titled, panelled, QRect(171, 24, 1024, 700)},
        {"a frame without margins", QRect(171, -20, 1024, 768), QMargins(), panelled, QRect(171, 0, 1024, 728)},
        {"already on it", QRect(100, 25, 1024, 698), titled, panelled, QRect(100, 25, 1024, 698)},
        {"past the right and bottom edges", QRect(900, 300, 1024, 698), titled, panelled, QRect(338, 26, 1024, 698)},
        {"left of and above it", QRect(-300, -5, 1100, 700), titled, panelled, QRect(4, 24, 1100, 700)},
        {"a panel at the top", QRect(171, 0, 1024, 768), titled, QRect(0, 32, 1366, 736), QRect(171, 56, 1024, 708)},
        {"a second screen to the left", QRect(-1500, 10, 1024, 700), titled, QRect(-1366, 0, 1366, 728),
         QRect(-1362, 24, 1024, 700)},
        // no room for the least size: the title bar stays on the screen
        {"a small screen", QRect(-112, -84, 1024, 768), titled, QRect(0, 0, 800, 600), QRect(4, 24, 1024, 698)},
        {"no work area", QRect(-112, -84, 1024, 768), titled, QRect(), QRect(-112, -84, 1024, 768)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitFrame(c.client, c.frame, least, c.workArea), c.expected) << c.what;
}

TEST(Placement, ShowCommands)
{
    EXPECT_EQ(ShowStateOf(SW_SHOWMAXIMIZED), ShowState::Maximized);
    for (int cmd : {SW_SHOWMINIMIZED, SW_MINIMIZE, SW_SHOWMINNOACTIVE, SW_FORCEMINIMIZE})
        EXPECT_EQ(ShowStateOf(cmd), ShowState::Minimized) << cmd;
    // Hidden, unknown and the plain commands show the window normally.
    for (int cmd : {SW_HIDE, SW_SHOWNORMAL, SW_SHOW, SW_RESTORE, SW_SHOWDEFAULT, -1, 12, 1000})
        EXPECT_EQ(ShowStateOf(cmd), ShowState::Normal) << cmd;
}

class SavedPlacement : public AppTest {
protected:
    void WriteSettings(const QByteArray& inner)
    {
        apptest::WriteBytes(SettingsPath(), "<xmldata><settings>" + inner + "</settings></xmldata>");
    }
};

TEST_F(SavedPlacement, ElementsReplaceTheirValuesOnly)
{
    struct Case {
        const char* what;
        QByteArray settings;
        EdgeRect rect;
        int showCmd;
    };
    const EdgeRect start{448, 156, 1472, 924};
    const Case cases[] = {
        {"all five",
         "<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>600</pos_bottom>"
         "<pos_showcmd>3</pos_showcmd>",
         {10, 20, 800, 600}, 3},
        {"only the left edge", "<pos_left>100</pos_left>", {100, 156, 1472, 924}, 1},
        {"lenient numbers", "<pos_left> -5abc</pos_left><pos_top>abc</pos_top><pos_showcmd>+2</pos_showcmd>",
         {-5, 0, 1472, 924}, 2},
        {"nothing", "", start, 1},
    };
    for (const Case& c : cases) {
        WriteSettings(c.settings);
        EdgeRect rect = start;
        int cmd = 1;
        EXPECT_TRUE(ReadSavedPlacement(SettingsPath(), &rect, &cmd)) << c.what;
        EXPECT_EQ(rect, c.rect) << c.what;
        EXPECT_EQ(cmd, c.showCmd) << c.what;
    }
    // A file that does not load leaves all five.
    apptest::WriteBytes(SettingsPath(), "<xmldata><pos_left>1</pos_left>");
    EdgeRect rect = start;
    int cmd = 1;
    EXPECT_FALSE(ReadSavedPlacement(SettingsPath(), &rect, &cmd));
    EXPECT_FALSE(ReadSavedPlacement(Profile() + QStringLiteral("/none.ncf"), &rect, &cmd));
    EXPECT_EQ(rect, start);
    EXPECT_EQ(cmd, 1);
}

TEST_F(SavedPlacement, ADegenerateRectangleOpensNormallyAtTheDefaultPlace)
{
    const QSize screen(1920, 1080);
    struct Case {
        const char* what;
        QByteArray settings;
        EdgeRect rect;
        int showCmd;
    };
    const Case cases[] = {
        {"kept", "<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>600</pos_bottom>"
                 "<pos_showcmd>3</pos_showcmd>",
         {10, 20, 800, 600}, SW_SHOWMAXIMIZED},
        {"right < left", "<pos_left>800</pos_left><pos_right>10</pos_right><pos_showcmd>3</pos_showcmd>",
         {448, 156, 1472, 924}, SW_SHOWNORMAL},
        {"bottom = top", "<pos_top>300</pos_top><pos_bottom>300</pos_bottom>", {448, 156, 1472, 924}, SW_SHOWNORMAL},
        {"wider than any screen", "<pos_left>-2147483648</pos_left><pos_right>2147483647</pos_right>",
         {448, 156, 1472, 924}, SW_SHOWNORMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WriteBytes(SettingsPath(), "<xmldata><settings>" + c.settings + "</settings></xmldata>");
        int cmd = SW_SHOWMINIMIZED;
        EXPECT_EQ(FramePlacement(SettingsPath(), screen, &cmd), c.rect);
        EXPECT_EQ(cmd, c.showCmd);
    }
    int cmd = SW_SHOWMINIMIZED;
    EXPECT_EQ(FramePlacement(Profile() + QStringLiteral("/none.ncf"), screen, &cmd), (EdgeRect{448, 156, 1472, 924}));
    EXPECT_EQ(cmd, SW_SHOWMINIMIZED) << "no file: the program's own show command";
}

TEST_F(SavedPlacement, TheLoginDialogNeedsAllFourEdges)
{
    WriteSettings("<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>600</pos_bottom>");
    EXPECT_EQ(ReadLoginPlacement(SettingsPath()), (EdgeRect{10, 20, 800, 600}));
    WriteSettings("<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right>");
    EXPECT_FALSE(ReadLoginPlacement(SettingsPath()).has_value());
}

// Runs the application routine in this process. The login dialog is answered
// by `login`; `inspect` sees the main window once the message loop runs, and
// then the window is closed.
class RunRoutine : public AppTest {
protected:
    struct Outcome {
        int exitCode = -1;
        bool windowShown = false;
        QRect geometry;
        QRect normalGeometry;
        QRect frameGeometry;
        QMargins frame;  // the frame's margins around the client area
        bool maximized = false;
        bool minimized = false;
        QString loginTitle;
    };

    Outcome RunWith(std::optional<std::pair<QString, QString>> credentials,
                    const QStringList& arguments = {QStringLiteral("wardwell")}, int showCmd = SW_SHOWNORMAL)
    {
        Outcome out;
        if (credentials) {
            Prompts().QueueDialog([&out, credentials](QDialog& d) {
                out.loginTitle = d.windowTitle();
                return LogIn(d, credentials->first, credentials->second);
            });
            ConfirmTheExit();
        }
        QTimer::singleShot(0, [&out] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* frame = qobject_cast<QMainWindow*>(w);
                if (!frame || frame->objectName() != QStringLiteral("MainFrame"))
                    continue;
                out.windowShown = frame->isVisible();
                out.geometry = frame->geometry();
                out.normalGeometry = frame->normalGeometry();
                out.frameGeometry = frame->frameGeometry();
                if (frame->windowHandle())
                    out.frame = frame->windowHandle()->frameMargins();
                out.maximized = frame->isMaximized();
                out.minimized = frame->isMinimized();
                frame->close();
            }
        });
        out.exitCode = ::Run(arguments, showCmd);
        QCoreApplication::processEvents();  // the timer, when the loop did not run
        DestroyLanguage();
        CreateLanguage();  // for the fixture's tear-down
        return out;
    }

    void WriteSettings(const QByteArray& inner)
    {
        apptest::WriteBytes(SettingsPath(), "<xmldata><settings>" + inner + "</settings></xmldata>");
    }
    static std::pair<QString, QString> Admin() { return {QStringLiteral("admin"), QStringLiteral("6083")}; }
    // The operator confirms the exit with the administrator's password.
    void ConfirmTheExit()
    {
        Prompts().QueueDialog([](QDialog& d) { return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083")); });
    }
    void CloseTheMainWindowOnceTheLoopRuns()
    {
        ConfirmTheExit();
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("MainFrame"))
                    w->close();
        });
    }
};

TEST_F(RunRoutine, ARefusedLoginEndsWithZeroAndNoWindow)
{
    const Outcome out = RunWith(std::nullopt);
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_FALSE(out.windowShown);
    EXPECT_EQ(Prompts().DialogsRun(), 1);
    // The account file was made for the first start, with the administrator.
    EXPECT_TRUE(apptest::HoldsAdministrator(AccountPath()));
}

TEST_F(RunRoutine, ANormalCloseEndsWithOneAndTheLanguageServiceIsGone)
{
    bool languageDuringRun = false;
    Prompts().QueueDialog([&](QDialog& d) {
        languageDuringRun = GetLanguage() != nullptr;
        return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083"));
    });
    CloseTheMainWindowOnceTheLoopRuns();
    EXPECT_EQ(::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL), 1);
    EXPECT_TRUE(languageDuringRun);
    EXPECT_EQ(GetLanguage(), nullptr);
    CreateLanguage();
}

TEST_F(RunRoutine, WithoutSettingsTheWindowIsCentredAt1024By768)
{
    const Outcome out = RunWith(Admin());
    EXPECT_EQ(out.exitCode, 1);
    ASSERT_TRUE(out.windowShown);
    EXPECT_EQ(out.geometry,
              OnTheWorkArea(DefaultFrameRect(QGuiApplication::primaryScreen()->geometry().size()).ToQRect(), out.frame));
    // The frame on the screen, title bar first (its right edge as far as the
    // window's least width allows).
    EXPECT_TRUE(PrimaryWorkArea().contains(out.frameGeometry.topLeft()))
        << out.frameGeometry.x() << "," << out.frameGeometry.y();
    EXPECT_LE(out.frameGeometry.bottom(), PrimaryWorkArea().bottom());
    EXPECT_EQ(out.loginTitle, QStringLiteral("Login Wardwell"));
}

TEST_F(RunRoutine, TheMainWindowHoldsTheViewWithItsStatusBar)
{
    Prompts().QueueDialog([](QDialog& d) { return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083")); });
    ConfirmTheExit();
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* bar = w->objectName() == QStringLiteral("MainFrame")
                            ? w->findChild<CViewStatusBar*>(QStringLiteral("1875"))
                            : nullptr;
            if (!bar || bar->Text(0).isEmpty())
                continue;
            for (int part = 0; part < CViewStatusBar::kParts; ++part)
                texts << bar->Text(part);
            poll.stop();
            w->close();
        }
    });
    poll.start(10);
    EXPECT_EQ(::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL), 1);
    CreateLanguage();  // for the fixture's tear-down
    // No recorder is registered: the client is disconnected, or has already
    // found the default address unreachable.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("User ID: admin"));
    EXPECT_TRUE(texts[1] == QStringLiteral("Client disconnected") || texts[1].startsWith(QStringLiteral("Trying connection")))
        << texts[1].toStdString();
    EXPECT_EQ(texts[2], QString());
    // The view marked its clean end.
    EXPECT_EQ(platform::ReadRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit")),
              QVariant(0));
}

TEST_F(RunRoutine, SavedPlacementCases)
{
    struct Case {
        const char* what;
        QByteArray settings;
        bool maximized;
        bool minimized;
        QRect normal;
    };
    const QRect centred = DefaultFrameRect(QGuiApplication::primaryScreen()->geometry().size()).ToQRect();
    const Case cases[] = {
        {"maximised with its restored rectangle",
         "<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>600</pos_bottom>"
         "<pos_showcmd>3</pos_showcmd>",
         true, false, QRect(10, 20, 790, 580)},
        {"only the left edge moves", "<pos_left>50</pos_left>", false, false,
         QRect(50, centred.y(), centred.right() + 1 - 50, centred.height())},
        {"a hidden window is shown normally", "<pos_left>0</pos_left><pos_showcmd>0</pos_showcmd>", false, false,
         QRect(0, centred.y(), centred.right() + 1, centred.height())},
        // a rectangle without area would leave the program running with no visible window
        {"right left of left", "<pos_left>900</pos_left><pos_right>100</pos_right><pos_showcmd>3</pos_showcmd>", false,
         false, centred},
        {"no height", "<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>20</pos_bottom>",
         false, false, centred},
        {"edges at the ends of the number range",
         "<pos_left>-99999999999</pos_left><pos_right>99999999999</pos_right>", false, false, centred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        const Outcome out = RunWith(Admin());
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_TRUE(out.windowShown);
        EXPECT_EQ(out.maximized, c.maximized);
        EXPECT_EQ(out.minimized, c.minimized);
        EXPECT_EQ(c.maximized ? out.normalGeometry : out.geometry, OnTheWorkArea(c.normal, out.frame));
        if (!c.maximized) {
            EXPECT_TRUE(PrimaryWorkArea().contains(out.frameGeometry.topLeft()))
                << "the title bar on the screen: " << out.frameGeometry.x() << "," << out.frameGeometry.y();
        }
    }
}

TEST_F(RunRoutine, ArgumentsChangeNothing)
{
    WriteSettings("<pos_left>10</pos_left><pos_top>20</pos_top><pos_right>800</pos_right><pos_bottom>600</pos_bottom>");
    const Outcome plain = RunWith(Admin());
    const Outcome withArgs = RunWith(Admin(), {QStringLiteral("wardwell"), QStringLiteral("--oem"),
                                               QStringLiteral("Some"), QStringLiteral("Name"), QStringLiteral("-x")});
    EXPECT_EQ(withArgs.exitCode, plain.exitCode);
    EXPECT_EQ(withArgs.geometry, plain.geometry);
    EXPECT_EQ(withArgs.geometry, OnTheWorkArea(QRect(10, 20, 790, 580), withArgs.frame));
}

TEST_F(RunRoutine, LanguageComesFromLanguageTxtElseFromTheSettings)
{
    struct Case {
        const char* what;
        std::optional<QByteArray> languageTxt;
        QByteArray settingsLanguage;
        const char* loginTitle;
    };
    const Case cases[] = {
        {"language.txt names the file", QByteArray("German.mnlng\n"), "", "Anmeldung Wardwell"},
        {"the name is case-sensitive", QByteArray("german.mnlng"), "Deutsch (German)", "Login Wardwell"},
        {"an empty language.txt keeps English", QByteArray(), "Deutsch (German)", "Login Wardwell"},
        {"the settings name the language", std::nullopt, "Deutsch (German)", "Anmeldung Wardwell"},
        {"neither", std::nullopt, "", "Login Wardwell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(DataFolder() + QStringLiteral("language.txt"));
        if (c.languageTxt)
            apptest::WriteBytes(DataFolder() + QStringLiteral("language.txt"), *c.languageTxt);
        WriteSettings(c.settingsLanguage.isEmpty() ? QByteArray() : "<language>" + c.settingsLanguage + "</language>");
        const Outcome out = RunWith(Admin());
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_EQ(out.loginTitle, QString::fromUtf8(c.loginTitle));
    }
}

// A damaged client settings file is kept aside and its backup put in place
// before the window is placed and the login shown: the operator's place of
// the window and language come back, and they are told where the damaged
// file is, before the login.
TEST_F(RunRoutine, ADamagedSettingsFileComesBackFromItsBackupBeforeTheLogin)
{
    const QString backup = DataFolder() + QStringLiteral("Backup/ravelmclient.ncf");
    WriteSettings("<language>Deutsch (German)</language><pos_left>10</pos_left><pos_top>20</pos_top>"
                  "<pos_right>800</pos_right><pos_bottom>600</pos_bottom>");
    ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
    ASSERT_TRUE(QFile::rename(SettingsPath(), backup));
    apptest::WriteBytes(SettingsPath(), "<xmldata><settings><pos_le");
    const Outcome out = RunWith(Admin());
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.loginTitle, QStringLiteral("Anmeldung Wardwell"));
    EXPECT_EQ(out.geometry, OnTheWorkArea(QRect(10, 20, 790, 580), out.frame));
    EXPECT_EQ(apptest::ReadBytes(SettingsPath() + QStringLiteral(".bad")), QByteArray("<xmldata><settings><pos_le"));
    ASSERT_GE(Prompts().Messages().size(), 1u);
    EXPECT_TRUE(Prompts().Messages()[0].text.contains(
        QStringLiteral("It was kept as %1.bad and its backup copy of ").arg(QDir::toNativeSeparators(SettingsPath()))))
        << Prompts().Messages()[0].text.toStdString();
}

TEST_F(RunRoutine, ASecondCopyIsToldAndEndsWithZeroWithoutWritingAnything)
{
    apptest::WriteBytes(DataFolder() + QStringLiteral("language.txt"), "German.mnlng");
    platform::NamedMutex first(kSingleInstanceName);
    ASSERT_TRUE(first.TryAcquire());
    const Outcome out = RunWith(Admin());
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_FALSE(out.windowShown);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Die Anwendung läuft bereits"));
    EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Ravel Manager error"));
    EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    EXPECT_EQ(Prompts().DialogsRun(), 0);
    EXPECT_FALSE(QFileInfo::exists(AccountPath()));
    EXPECT_EQ(QDir(DataFolder()).entryList(QDir::Files), QStringList{QStringLiteral("language.txt")});
}

// A damaged account file is kept aside before the login; its backup comes
// back when there is one (the operator logs in with their own password), else
// the administrator alone with the default password. The operator learns what
// happened and where the old file is, before the login.
TEST_F(RunRoutine, ADamagedAccountFileIsKeptAsideAtStartUp)
{
    const QString backup = DataFolder() + QStringLiteral("Backup/accbook.ssu");
    for (const bool withBackup : {false, true}) {
        SCOPED_TRACE(withBackup ? "with a backup" : "without a backup");
        QDir(DataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
        if (withBackup) {
            WriteAccounts();
            ASSERT_TRUE(QFile::rename(AccountPath(), backup));
        }
        apptest::WriteBytes(AccountPath(), "<users><auth_data");
        Prompts().Clear();
        bool toldBeforeLogin = false;
        Prompts().QueueDialog([&](QDialog& d) {
            toldBeforeLogin = Prompts().Messages().size() == 1;
            return withBackup ? LogIn(d, QStringLiteral("operator"), QStringLiteral("secret"))
                              : LogIn(d, QStringLiteral("admin"), QStringLiteral("6083"));
        });
        CloseTheMainWindowOnceTheLoopRuns();
        EXPECT_EQ(::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL), 1) << "logged in";
        CreateLanguage();
        const QString bad = AccountPath() + QStringLiteral(".bad");
        EXPECT_EQ(apptest::ReadBytes(bad), QByteArray("<users><auth_data"));

        EXPECT_TRUE(toldBeforeLogin);
        ASSERT_GE(Prompts().Messages().size(), 1u);
        const QString& told = Prompts().Messages()[0].text;
        EXPECT_TRUE(told.contains(bad)) << told.toStdString();
        EXPECT_TRUE(told.contains(withBackup ? QStringLiteral("its backup copy of") : QStringLiteral("replaced")))
            << told.toStdString();
        EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
    }
}

// A kill during a save leaves the save's temporary copy beside the file (one
// held the recorder's password): the next start removes the program's own,
// never a file it did not make, nor one while another copy runs.
TEST_F(RunRoutine, TemporaryCopiesThatAKillLeftAreRemovedAtTheNextStart)
{
    const QString backup = DataFolder() + QStringLiteral("Backup/");
    QDir().mkpath(backup);
    const auto write = [](const QString& path, long long ageSeconds) {
        apptest::WriteBytes(path, "<xmldata><password>secret</password></xmldata>");
        const timespec when[2] = {{::time(nullptr) - ageSeconds, 0}, {::time(nullptr) - ageSeconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0), 0) << path.toStdString();
    };
    const QStringList stale = {DataFolder() + QStringLiteral(".ravelmserver.ncf.tmp-Ab12Cd"),
                               backup + QStringLiteral(".accbook.ssu.tmp-XyZ789")};
    const QStringList kept = {
        DataFolder() + QStringLiteral("ravelmserver.ncf.tmp-Ab12Cd"),   // no leading dot
        DataFolder() + QStringLiteral(".ravelmserver.ncf.tmp-Ab12"),    // not six characters
        DataFolder() + QStringLiteral(".ravelmserver.ncf.tmp-Ab_2Cd"),  // not letters and digits
        DataFolder() + QStringLiteral(".tmp-Ab12Cd"),                   // no name
        DataFolder() + QStringLiteral(".notes.tmp-NEWER1"),             // written after the start
    };
    for (const QString& path : stale)
        write(path, 3600);
    for (const QString& path : kept)
        write(path, path.endsWith(u"NEWER1") ? -3600 : 3600);
    const QString linked = DataFolder() + QStringLiteral(".link.tmp-LLLLLL");
    const QString target = DataFolder() + QStringLiteral("target.txt");
    write(target, 3600);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(linked).constData()), 0);

    // While another copy runs, nothing is touched.
    {
        platform::NamedMutex first(kSingleInstanceName);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_EQ(RunWith(std::nullopt).exitCode, 0);
        for (const QString& path : stale)
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    Prompts().Clear();
    EXPECT_EQ(RunWith(std::nullopt).exitCode, 0);
    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(RunRoutine, AMissingOrSoundAccountFileNeedsNoNotice)
{
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "sound" : "missing");
        if (!present)
            QFile::remove(AccountPath());
        const Outcome out = RunWith(Admin());
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_TRUE(Prompts().Messages().empty());
    }
}

// Whatever stands in place of the client's files (a FIFO, a folder, a link to
// a device or to a FIFO) holds neither the start, which reads the account
// file, the client settings and the language choice, nor the close, which
// reads the search settings before it replaces them. The account file and the
// files the close saves are made anew; what stood there is kept aside.
TEST_F(RunRoutine, OddEntriesInTheDataFolderHoldNeitherTheStartNorTheClose)
{
    const QString search = DataFolder() + QStringLiteral("ravelmsearch.ncf");
    const QString language = DataFolder() + QStringLiteral("language.txt");
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        SCOPED_TRACE(c.what);
        QDir(DataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        QStringList fifos;
        for (const QString& path : {AccountPath(), SettingsPath(), language, search})
            ASSERT_TRUE(testsupport::MakeOddEntry(path, c.kind, &fifos));
        Prompts().Clear();
        Outcome out;
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(60), fifos, [&] { out = RunWith(Admin()); }));
        EXPECT_EQ(out.exitCode, 1);
        EXPECT_TRUE(out.windowShown);
        EXPECT_EQ(out.loginTitle, QStringLiteral("Login Wardwell"));

        ASSERT_TRUE(testsupport::IsPlainFile(AccountPath()));  // before it is read: a FIFO would hold the test
        EXPECT_TRUE(apptest::HoldsAdministrator(AccountPath()));
        EXPECT_TRUE(testsupport::IsOddEntry(AccountPath() + QStringLiteral(".bad"), c.kind));

        EXPECT_TRUE(testsupport::IsPlainFile(SettingsPath()));
        EXPECT_TRUE(testsupport::IsOddEntry(SettingsPath() + QStringLiteral(".bad"), c.kind));
        EXPECT_TRUE(testsupport::IsPlainFile(search));
        EXPECT_TRUE(testsupport::IsOddEntry(search + QStringLiteral(".bad"), c.kind));
        EXPECT_TRUE(testsupport::IsOddEntry(language, c.kind)) << "not a choice, and not removed";
    }
}


// A data folder with no room left: the recorder registered is told as not
// saved at once, with the file and the reason; a close that a termination
// signal asks for lists what it could not save in one message, which a
// further signal ends (nobody may be there to answer it); the server file
// keeps what it held.
TEST_F(RunRoutine, FailedSavesAreToldAndATerminationCloseStillEnds)
{
    const apptest::LoopbackDiscovery loopback;
    const QString server = DataFolder() + QStringLiteral("ravelmserver.ncf");
    apptest::WriteBytes(server, "<xmldata><nvr_server><nvr_name>Kept</nvr_name><nvr_ip>127.0.0.1</nvr_ip>"
                                "<nvr_port>1</nvr_port></nvr_server></xmldata>");
    const QByteArray before = apptest::ReadBytes(server);
    const auto failures = [this] {
        QStringList texts;
        for (const auto& shown : Prompts().Messages())
            if (shown.text.contains(QStringLiteral("could not be saved")))
                texts << shown.text;
        return texts;
    };

    Prompts().QueueDialog([](QDialog& d) { return LogIn(d, QStringLiteral("admin"), QStringLiteral("6083")); });
    std::optional<testsupport::RefusedWrites> refused;
    std::unique_ptr<platform::PromptService> scripted;
    QStringList registrationMessages;
    std::size_t recorders = 0;
    QElapsedTimer shown;  // the close's message, which a further signal ends
    std::optional<testsupport::MessageBoxWatch> watch;
    // Once the main window is made and the message loop runs.
    QTimer start;
    start.setInterval(20);
    QObject::connect(&start, &QTimer::timeout, [&] {
        CMainFrame* frame = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = dynamic_cast<CMainFrame*>(w))
                frame = f;
        if (!frame || !frame->IsCreated())
            return;
        start.stop();
        if (frame->Action(cmd::kNvrRegistration)) {
            apptest::QueueRecorderAdd(Prompts(), QStringLiteral("Lobby"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("2"));
            refused.emplace(testsupport::RefusalWay::NoRoom, DataFolder());
            frame->Action(cmd::kNvrRegistration)->trigger();
            recorders = frame->Nvrs().Count();
        }
        registrationMessages = failures();
        // The close shows real message boxes, as the program does.
        scripted = platform::SetPromptService(std::make_unique<platform::WidgetPromptService>());
        watch.emplace([&shown](QMessageBox&) {
            shown.start();
            std::raise(SIGTERM);  // a further signal
        });
        std::raise(SIGTERM);
    });
    start.start();
    const int code = ::Run({QStringLiteral("wardwell")}, SW_SHOWNORMAL);
    start.stop();
    const qint64 elapsed = shown.isValid() ? shown.elapsed() : -1;
    const QString closeMessage = watch ? watch->Text() : QString();
    watch.reset();
    const QString cause = refused ? refused->Cause() : QString();
    refused.reset();
    if (scripted)
        platform::SetPromptService(std::move(scripted));
    QCoreApplication::processEvents();
    DestroyLanguage();
    CreateLanguage();  // for the fixture's tear-down

    EXPECT_EQ(code, 1);
    EXPECT_EQ(recorders, 2u) << "the registration is held although not saved";
    const QString serverLine = QDir::toNativeSeparators(server) + QStringLiteral(": ") + cause;
    ASSERT_EQ(registrationMessages.size(), 1) << registrationMessages.join(u'\n').toStdString();
    EXPECT_TRUE(registrationMessages.front().contains(serverLine)) << registrationMessages.front().toStdString();
    for (const QString& path : {server, SettingsPath()})
        EXPECT_TRUE(closeMessage.contains(QDir::toNativeSeparators(path) + QStringLiteral(": ") + cause))
            << closeMessage.toStdString();
    // Once the message shows, only the end of the run is left: were the
    // signal not to end it, the message would stay its 10 s.
    EXPECT_GE(elapsed, 0) << "the close showed no message";
    EXPECT_LT(elapsed, 5000) << "the close waited for its message";
    EXPECT_EQ(apptest::ReadBytes(server), before);
}
}  // namespace
