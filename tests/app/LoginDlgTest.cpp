/*
 * Runs the login dialog and its change-password dialog against an account file written afresh for
 * each test, and also tests the tracker behind the drawn close button. A test queues handlers that
 * play the user, then calls DoModal, which hands the dialog to the next handler. Handlers must
 * therefore be queued before DoModal, in the order in which the dialogs open. Afterwards the test
 * looks at the modal result, the recorded messages and the file, which it loads again from disk
 * because the dialog works on its own copy.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "AppTestSupport.h"
#include "app/AccountEdits.h"
#include "app/AccountFile.h"
#include "common/AccountStore.h"
#include "common/ConfigFiles.h"
#include "app/CloseButtonTracker.h"
#include "common/ui/DialogUnits.h"
#include "app/LoginDlg.h"
#include "app/Placement.h"
#include "common/Language.h"
#include "support/TestEnv.h"

using apptest::AppTest;
using apptest::Item;
using platform::IDCANCEL;
using platform::IDOK;

namespace {

// An account's ID is the hash of its login, so tests can name an account without asking the store,
// even one that does not exist.
AccountId Id(const char16_t* login) { return CSecureXML::HashText(QString::fromUtf16(login)); }

// Types into the login dialog and presses OK; the dialog's result is the answer.
platform::ScriptedPromptService::DialogHandler TypeAndPressOk(const QString& user, const QString& password,
                                                               bool autoLogin)
{
    // The arguments are captured by value because the handler runs later, inside DoModal, when the
    // references passed in may be gone.
    return [=](QDialog& d) {
        auto* userEdit = Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID);
        // The exit confirmation shows the ID read-only. The text is then left alone, and callers
        // can pass an empty user.
        if (!userEdit->isReadOnly())
            userEdit->setText(user);
        Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(password);
        Item<QCheckBox>(&d, CLoginDlg::IDC_AUTO_LOGIN)->setChecked(autoLogin);
        // After a refused login the dialog has not been accepted, so the result returned here is
        // not IDOK.
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    };
}

class LoginDialog : public AppTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, as the accounts are written into the environment it
        // prepares.
        AppTest::SetUp();
        WriteAccounts();
    }
    CSecureXML Reload()
    {
        CSecureXML store;
        store.CreateDocument();
        // An EXPECT is used because ASSERT can only stand in functions that return void. After a
        // failed load the store is still returned, and the checks on it fail in turn.
        EXPECT_TRUE(store.LoadFile(AccountPath()));
        return store;
    }
    // Sets up the file's default account and automatic-login flags.
    void Prepare(const char16_t* defaultLogin, std::initializer_list<std::pair<const char16_t*, int>> autoLogin)
    {
        // Works on the saved file, so flags that are not listed and a default that is not given
        // (nullptr) stay as they were.
        CSecureXML store = Reload();
        for (auto [login, flag] : autoLogin)
            ASSERT_EQ(store.SetAutoLogin(Id(login), flag), 1);
        if (defaultLogin) {
            ASSERT_EQ(store.SetDefault(Id(defaultLogin)), 1);
        }
        ASSERT_TRUE(store.Save(AccountPath()));
    }
    // In the login dialog the operator changes "operator"'s password ("secret"):
    // the new one and its confirmation; the change dialog's group title and
    // result when asked.
    void ChangeOperatorsPassword(const QString& newPassword, const QString& confirmation,
                                 QString* groupTitle = nullptr, int* changeResult = nullptr)
    {
        // Two handlers are queued for two nested dialogs. The click on the change button opens the
        // second dialog while this handler is still running, so the second handler finishes first.
        // The login itself is then cancelled, which leaves the password change as the sole action.
        Prompts().QueueDialog([](QDialog& d) {
            Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(QStringLiteral("operator"));
            Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QStringLiteral("secret"));
            Item<QPushButton>(&d, CLoginDlg::IDC_CHANGE_PASSWORD)->click();
            return IDCANCEL;
        });
        // The pointers are captured by value. They stay valid because DoModal below returns before
        // this function does.
        Prompts().QueueDialog([=](QDialog& d) {
            if (groupTitle)
                *groupTitle = Item<QGroupBox>(&d, CLoginChangePassDlg::IDC_GROUP)->title();
            Item<QLineEdit>(&d, CLoginChangePassDlg::IDC_NEW)->setText(newPassword);
            Item<QLineEdit>(&d, CLoginChangePassDlg::IDC_CONFIRM)->setText(confirmation);
            Item<QPushButton>(&d, IDOK)->click();
            // The second dialog's result does not reach the test through DoModal, so it is passed
            // out here.
            if (changeResult)
                *changeResult = d.result();
            return d.result();
        });
        CLoginDlg dlg;
        dlg.DoModal(nullptr);
    }
    std::vector<QString> MessageTexts()
    {
        std::vector<QString> out;
        for (const auto& m : Prompts().Messages())
            out.push_back(m.text);
        return out;
    }
};

TEST_F(LoginDialog, AValidLoginPassesAndGivesTheOperatorsRights)
{
    Prompts().QueueDialog(TypeAndPressOk(QStringLiteral("operator"), QStringLiteral("secret"), false));
    CLoginDlg dlg;
    ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
    AccountId id = 0;
    ASSERT_EQ(dlg.GetAccountId(&id), 1);
    EXPECT_EQ(id, Id(u"operator"));
    QString login, password;
    dlg.GetCredentials(&login, &password);
    EXPECT_EQ(login, QStringLiteral("operator"));
    EXPECT_EQ(password, QStringLiteral("secret"));
    FunctionalPrivilegeMap rights;
    ASSERT_EQ(dlg.GetFunctionalPrivileges(id, &rights), 1);
    // All ten privileges are present in the answer, with 0 for those not allowed, so the
    // comparison is with the full map and not just with 1 and 3.
    EXPECT_EQ(rights, (FunctionalPrivilegeMap{{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0},
                                              {9, 0}, {10, 0}}));
    EXPECT_TRUE(Prompts().Messages().empty());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Login Wardwell"));

    // Logging in as another account than the one shown makes it the default.
    AccountId def = 0;
    ASSERT_EQ(Reload().GetDefault(&def), 1);
    EXPECT_EQ(def, Id(u"operator"));
}

TEST_F(LoginDialog, AWrongIdOrPasswordIsRefusedWithoutTouchingTheFile)
{
    struct Case {
        const char* user;
        const char* password;
    };
    // Covers a password in the wrong case, an ID in the wrong case with the right password, an
    // unknown ID and an empty password. All four get the same message, which does not tell whether
    // the ID exists.
    for (const Case& c : {Case{"operator", "Secret"}, Case{"ADMIN", "6083"}, Case{"nobody", "secret"},
                          Case{"operator", ""}}) {
        SCOPED_TRACE(c.user);
        Prompts().Clear();
        // Read anew for every case, so that a write made by one attempt is blamed on that attempt.
        const QByteArray before = apptest::ReadBytes(AccountPath());
        // The box is checked: a wrong password must not arm automatic login.
        Prompts().QueueDialog(TypeAndPressOk(QString::fromLatin1(c.user), QString::fromLatin1(c.password), true));
        CLoginDlg dlg;
        EXPECT_NE(dlg.DoModal(nullptr), IDOK);
        ASSERT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("The ID/Password is not correct. Please try again."));
        EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell"));
        EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
        EXPECT_TRUE(dlg.isVisible() || dlg.result() == 0);  // it stays open
        EXPECT_EQ(apptest::ReadBytes(AccountPath()), before);
    }
}

// A correct retry in the same dialog is compared with the ID the dialog opened
// with, not with the refused attempt before it.
TEST_F(LoginDialog, ACorrectRetryAfterAWrongPasswordMakesTheAccountTheDefault)
{
    struct Case {
        const char* what;
        const char16_t* defaultLogin;
        const char16_t* expectedDefault;
    };
    const Case cases[] = {
        {"no default before", nullptr, u"operator"},
        {"another default before", u"admin", u"operator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before has made operator the default, so the file is written again before the
        // next one.
        WriteAccounts();
        if (c.defaultLogin)
            Prepare(c.defaultLogin, {});
        Prompts().Clear();
        // Both attempts happen in one handler. The refused one leaves the dialog open, so the
        // second click goes to the same dialog, which is what the test is about.
        Prompts().QueueDialog([](QDialog& d) {
            Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(QStringLiteral("operator"));
            Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QStringLiteral("wrong"));
            Item<QPushButton>(&d, IDOK)->click();
            Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QStringLiteral("secret"));
            Item<QPushButton>(&d, IDOK)->click();
            return d.result();
        });
        CLoginDlg dlg;
        ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
        // Exactly one message shows that the first attempt was refused and the second was not.
        EXPECT_EQ(Prompts().Messages().size(), 1u) << "the first attempt was refused";
        AccountId def = 0;
        ASSERT_EQ(Reload().GetDefault(&def), 1);
        EXPECT_EQ(def, Id(c.expectedDefault));
    }
}

TEST_F(LoginDialog, AutomaticLoginEndsAtOnceInLoginModeOnly)
{
    // Checking the box at a good login arms automatic login for that account.
    Prompts().QueueDialog(TypeAndPressOk(QStringLiteral("operator"), QStringLiteral("secret"), true));
    {
        CLoginDlg dlg;
        ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
    }
    int flag = 0;
    ASSERT_EQ(Reload().GetAutoLogin(Id(u"operator"), &flag), 1);
    EXPECT_EQ(flag, 1);

    // The count is taken after the manual login, so a dialog shown by the automatic one would
    // raise it.
    const int runsBefore = Prompts().DialogsRun();
    {
        CLoginDlg dlg;
        // No handler is queued. The good login above made operator the default and armed its flag,
        // so DoModal ends with IDOK without showing anything.
        ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
        EXPECT_EQ(Prompts().DialogsRun(), runsBefore);  // nothing was shown
        QString login, password;
        dlg.GetCredentials(&login, &password);
        EXPECT_EQ(login, QStringLiteral("operator"));
        EXPECT_EQ(password, QStringLiteral("secret"));
    }

    // The exit confirmation shows the flag and asks for the password.
    QString title;
    // The starting values are the opposite of what is expected, so a handler that never ran would
    // fail the checks below.
    bool readOnly = false, changeVisible = true, boxChecked = false;
    QString shownUser;
    Prompts().QueueDialog([&](QDialog& d) {
        title = d.windowTitle();
        readOnly = Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->isReadOnly();
        shownUser = Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->text();
        // Asks whether the button itself was hidden. isVisible would also be false while the
        // dialog as a whole is not shown.
        changeVisible = !Item<QPushButton>(&d, CLoginDlg::IDC_CHANGE_PASSWORD)->isHidden();
        boxChecked = Item<QCheckBox>(&d, CLoginDlg::IDC_AUTO_LOGIN)->isChecked();
        // Calls the ready-made handler directly on this dialog. The empty user is not typed, since
        // the field is read-only here.
        return TypeAndPressOk({}, QStringLiteral("secret"), true)(d);
    });
    CLoginDlg exit;
    exit.SetUserById(Id(u"operator"));
    exit.SetExitMode();
    ASSERT_EQ(exit.DoModal(nullptr), IDOK);
    // The flag is still set, yet the dialog was shown once: automatic login does not get past the
    // exit confirmation.
    EXPECT_EQ(Prompts().DialogsRun(), runsBefore + 1);
    EXPECT_EQ(title, QStringLiteral("Exit Wardwell"));
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(shownUser, QStringLiteral("operator"));
    EXPECT_FALSE(changeVisible);
    EXPECT_TRUE(boxChecked);
}

TEST_F(LoginDialog, AManualLoginWithTheBoxClearTurnsAutomaticLoginOff)
{
    // Operator's flag is set, but admin is the default and is not armed, so the dialog is shown
    // and operator can log in by hand.
    Prepare(u"admin", {{u"operator", 1}});
    Prompts().QueueDialog(TypeAndPressOk(QStringLiteral("operator"), QStringLiteral("secret"), false));
    CLoginDlg dlg;
    ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
    // Starts at 1 so that a call that leaves it untouched cannot look like a cleared flag.
    int flag = 1;
    ASSERT_EQ(Reload().GetAutoLogin(Id(u"operator"), &flag), 1);
    EXPECT_EQ(flag, 0);
}

TEST_F(LoginDialog, TheUserIdShownComesFromTheDefaultOrThePreset)
{
    struct Case {
        const char* what;
        const char16_t* defaultLogin;
        const char16_t* preset;
        bool exitMode;
        const char* shown;
    };
    // At login the file's default wins over the preset, and the preset fills in when there is no
    // default. At exit it is the other way round, because the operator leaving has to be the one
    // who confirms. An ID that belongs to no account shows an empty field.
    const Case cases[] = {
        {"no default, no preset", nullptr, nullptr, false, ""},
        {"no default, preset", nullptr, u"operator", false, "operator"},
        {"default replaces the preset at login", u"admin", u"operator", false, "admin"},
        {"the exit confirmation keeps the operator", u"admin", u"operator", true, "operator"},
        {"the exit confirmation without a preset", u"admin", nullptr, true, "admin"},
        {"an invalid preset", nullptr, u"nobody", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAccounts();
        if (c.defaultLogin)
            Prepare(c.defaultLogin, {});
        // No case expects this value, so it gives away a handler that did not run, which an empty
        // string would hide.
        QString shown = QStringLiteral("?");
        Prompts().QueueDialog([&](QDialog& d) {
            shown = Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->text();
            return IDCANCEL;
        });
        CLoginDlg dlg;
        if (c.preset)
            dlg.SetUserById(Id(c.preset));
        if (c.exitMode)
            dlg.SetExitMode();
        EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    }
}

TEST_F(LoginDialog, WithoutAnAccountFileEveryLoginFails)
{
    // The user and password typed below are right for the fixture's administrator, so the missing
    // file is what makes the login fail. The dialog must not create a file either.
    QFile::remove(AccountPath());
    Prompts().QueueDialog(TypeAndPressOk(QStringLiteral("admin"), QStringLiteral("6083"), false));
    CLoginDlg dlg;
    EXPECT_NE(dlg.DoModal(nullptr), IDOK);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(AccountPath()));
}

TEST_F(LoginDialog, ChangePasswordChecksIdAndPasswordFirst)
{
    struct Case {
        const char* user;
        const char* password;
        const char* message;
    };
    // Each case passes the checks before its own: an ID must be given, then exist, and then the
    // password must match. The first failure ends the attempt with one message.
    for (const Case& c : {Case{"", "secret", "Please enter user ID"}, Case{"nobody", "secret", "User ID not found"},
                          Case{"operator", "wrong", "The Password is not correct"}}) {
        Prompts().Clear();
        const int runs = Prompts().DialogsRun();
        Prompts().QueueDialog([&](QDialog& d) {
            Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(QString::fromLatin1(c.user));
            Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QString::fromLatin1(c.password));
            Item<QPushButton>(&d, CLoginDlg::IDC_CHANGE_PASSWORD)->click();
            return IDCANCEL;
        });
        CLoginDlg dlg;
        dlg.DoModal(nullptr);
        // One run is the login dialog itself. A second would mean that the change dialog opened in
        // spite of the message.
        EXPECT_EQ(Prompts().DialogsRun(), runs + 1) << c.user;  // no change-password dialog
        EXPECT_EQ(MessageTexts(), std::vector<QString>{QString::fromLatin1(c.message)});
    }
}

TEST_F(LoginDialog, ChangePasswordWritesTheNewPassword)
{
    struct Case {
        const char* what;
        QString newPassword;
        QString confirmation;
        bool changed;
        std::vector<QString> messages;
    };
    // An empty new password counts as long as both fields agree. Where they differ, the dialog
    // reports it and the old password stays.
    const Case cases[] = {
        {"matching", QStringLiteral("n3w pass"), QStringLiteral("n3w pass"), true, {}},
        {"both empty", QStringLiteral(""), QStringLiteral(""), true, {}},
        {"not confirmed", QStringLiteral("abc"), QStringLiteral("abd"), false,
         {QStringLiteral("Failed to confirm new password")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAccounts();
        Prompts().Clear();
        const QByteArray before = apptest::ReadBytes(AccountPath());
        QString groupTitle;
        // Neither IDOK nor 0, so a change dialog that never opened is told apart from one that
        // refused.
        int changeResult = -1;
        ChangeOperatorsPassword(c.newPassword, c.confirmation, &groupTitle, &changeResult);
        EXPECT_EQ(groupTitle, QStringLiteral("Login: operator"));
        EXPECT_EQ(MessageTexts(), c.messages);
        CSecureXML store = Reload();
        // Both passwords are tried: after a change the new one fits and the old one does not,
        // after a refusal the reverse. With "abc" against "abd", "abc" must not work and "secret"
        // still must.
        EXPECT_EQ(store.VerifyPassword(c.newPassword, Id(u"operator")), c.changed);
        EXPECT_EQ(store.VerifyPassword(QStringLiteral("secret"), Id(u"operator")), !c.changed);
        EXPECT_EQ(changeResult, c.changed ? IDOK : 0);
        if (!c.changed) {
            EXPECT_EQ(apptest::ReadBytes(AccountPath()), before);
        }
        // The rest of the account is as it was.
        QString description;
        EXPECT_EQ(store.GetDescription(Id(u"operator"), &description), 1);
        EXPECT_EQ(description, QStringLiteral("night shift"));
    }
}

// Every save the program makes of the account file is followed by its
// backup: a password changed at the login, a login by another account, and
// accounts added or deleted on the user-rights pages come back as saved when
// the file is damaged later (its backup put in place at the next start), not
// as the backup of an earlier run had them.
TEST_F(LoginDialog, EverySaveOfTheAccountFileIsFollowedByItsBackup)
{
    const QString backup = DataFolder() + QStringLiteral("Backup/accbook.ssu");
    const auto changePassword = [this] {
        ChangeOperatorsPassword(QStringLiteral("n3w pass"), QStringLiteral("n3w pass"));
    };
    const auto logInAsAnother = [&] {
        Prompts().QueueDialog(TypeAndPressOk(QStringLiteral("operator"), QStringLiteral("secret"), false));
        CLoginDlg dlg;
        ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
    };
    // Wraps an edit the way a page makes it: on the page's own copy of the accounts and on the
    // list of edits, which are then saved together. The edit is copied into the returned function
    // because that runs later, in the loop over the cases.
    const auto pageEdits = [&](const std::function<void(CSecureXML&, AccountEdits&)>& edit) {
        return [this, edit] {
            CSecureXML page = Reload();
            AccountEdits edits;
            edit(page, edits);
            ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, edits));
        };
    };
    // The cases refer to this record by reference, so it has to live until the loop has ended.
    AccountRecord guard;
    guard.login = QStringLiteral("guard");
    guard.password = QStringLiteral("gate");
    struct Case {
        const char* what;
        std::function<void()> save;
        std::function<void(const CSecureXML&)> check;
    };
    const Case cases[] = {
        {"a password changed in the login dialog", changePassword,
         [](const CSecureXML& store) {
             EXPECT_TRUE(store.VerifyPassword(QStringLiteral("n3w pass"), Id(u"operator")));
             EXPECT_FALSE(store.VerifyPassword(QStringLiteral("secret"), Id(u"operator")));
         }},
        {"a login by another account", logInAsAnother,
         [](const CSecureXML& store) {
             AccountId def = 0;
             EXPECT_EQ(store.GetDefault(&def), 1);
             EXPECT_EQ(def, Id(u"operator"));
         }},
        {"an account added on the user-rights page",
         pageEdits([&](CSecureXML& page, AccountEdits& edits) {
             ASSERT_EQ(page.AddAccount(guard), 1);
             edits.Added(guard);
         }),
         [](const CSecureXML& store) { EXPECT_TRUE(store.VerifyPassword(QStringLiteral("gate"), Id(u"guard"))); }},
        {"an account deleted on the user-rights page",
         pageEdits([&](CSecureXML& page, AccountEdits& edits) {
             ASSERT_EQ(page.DeleteAccount(Id(u"operator")), 1);
             edits.Deleted(Id(u"operator"));
         }),
         [](const CSecureXML& store) {
             AccountId id = 0;
             EXPECT_EQ(store.GetAccountId(QStringLiteral("operator"), &id), 0) << "the account deleted stays deleted";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. The backup has to go too, as QFile::copy does not
        // overwrite an existing file and the next copy would fail.
        QDir(DataFolder()).removeRecursively();
        WriteAccounts();
        // The backup an earlier run's close wrote.
        ASSERT_TRUE(QDir().mkpath(DataFolder() + QStringLiteral("Backup")));
        // This stale copy still has the state before the save. If the save did not renew it, the
        // restored file would bring back the old password, the old default or the deleted account.
        ASSERT_TRUE(QFile::copy(AccountPath(), backup));
        Prompts().Clear();
        c.save();
        EXPECT_EQ(apptest::ReadBytes(backup), apptest::ReadBytes(AccountPath())) << "the backup follows the save";
        // The file is damaged before the next start.
        apptest::WriteBytes(AccountPath(), "<users><auth_data info1=");
        // Plays the next start: the truncated file cannot be loaded, so the backup takes its
        // place, and Reload below then reads what was restored.
        const AccountFileOpening opening = OpenAccountFile(AccountPath());
        EXPECT_EQ(opening.load.outcome, ConfigLoadOutcome::Restored);
        c.check(Reload());
    }
    // Checked once at the end, so a failed backup in any of the cases shows here.
    EXPECT_TRUE(TakeConfigBackupFailures().empty());
}

TEST(CloseButton, PressMoveAndReleaseDecideWhetherTheWindowCloses)
{
    struct Step {
        char kind;  // 'p' press, 'm' move, 'r' release
        QPoint at;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool closes;
        CloseButtonTracker::State finalState;
    };
    // The rectangle set below begins at x = 380, so the third point lies on its left edge. A press
    // there does not count as on the button and starts a drag instead.
    const QPoint in(390, 10), out(100, 100), edge(380, 10);
    const Case cases[] = {
        {"press and release on the button", {{'p', in}, {'r', {}}}, true, CloseButtonTracker::Pressed},
        {"press, move off, release", {{'p', in}, {'m', out}, {'r', {}}}, false, CloseButtonTracker::Normal},
        {"press, off, back on, release", {{'p', in}, {'m', out}, {'m', in}, {'r', {}}}, true,
         CloseButtonTracker::Pressed},
        {"press on the edge is a drag", {{'p', edge}, {'r', {}}}, false, CloseButtonTracker::Normal},
        {"hovering only", {{'m', in}}, false, CloseButtonTracker::Hover},
        {"hover then leave", {{'m', in}, {'m', out}}, false, CloseButtonTracker::Normal},
    };
    for (const Case& c : cases) {
        CloseButtonTracker t;
        t.SetRect(QRect(380, 0, 32, 22));
        bool closed = false;
        for (const Step& s : c.steps) {
            CloseButtonTracker::Result r;
            if (s.kind == 'p')
                r = t.Press(s.at, true);
            else if (s.kind == 'm')
                r = t.Move(s.at);
            else
                r = t.Release();
            // Collected over all steps, so closing too early, on the press or a move, would show
            // as well.
            closed |= r.close;
        }
        EXPECT_EQ(closed, c.closes) << c.what;
        EXPECT_EQ(t.GetState(), c.finalState) << c.what;
    }
    // A press with another key held does nothing.
    CloseButtonTracker t;
    t.SetRect(QRect(380, 0, 32, 22));
    const CloseButtonTracker::Result r = t.Press(in, false);
    EXPECT_FALSE(r.redraw || r.startDrag);
    EXPECT_EQ(t.GetState(), CloseButtonTracker::Normal);
}

TEST_F(LoginDialog, TheDrawnCloseButtonAndDraggingWorkWithThePointer)
{
    // Set to 0 by the handler while the dialog is still open, or else to its result. It stays -1
    // if the handler never gets there.
    int afterOffAndRelease = -1;
    QPoint dragged;
    QPoint start;
    Prompts().QueueDialog([&](QDialog& d) {
        auto& dlg = static_cast<CLoginDlg&>(d);
        d.show();
        // Mouse events are sent after the window is on screen, so the button's rectangle is final
        // when it is read.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        const QPoint button = dlg.CloseButton().Rect().center();
        QTest::mousePress(&d, Qt::LeftButton, {}, button);
        QTest::mouseMove(&d, QPoint(60, 230));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(60, 230));
        // Lets a close that was queued by the release take effect before the dialog is checked.
        QCoreApplication::processEvents();
        afterOffAndRelease = d.isVisible() ? 0 : d.result();

        start = d.pos();
        // Presses on the background and moves from (100, 230) to (150, 240), so the window should
        // travel by (50, 10).
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(100, 230));
        QTest::mouseMove(&d, QPoint(150, 240));
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(150, 240));
        dragged = d.pos();

        // The button's rectangle is in the dialog's own coordinates, so the point found before the
        // drag still fits. This time press and release are both on it, which closes the dialog as
        // a cancel.
        QTest::mousePress(&d, Qt::LeftButton, {}, button);
        QTest::mouseRelease(&d, Qt::LeftButton, {}, button);
        testsupport::WaitUntil([&] { return !d.isVisible(); }, std::chrono::seconds(5));
        return d.result();
    });
    CLoginDlg dlg;
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(afterOffAndRelease, 0);
    EXPECT_EQ(dragged - start, QPoint(50, 10));
}

TEST_F(LoginDialog, SkinComesFromTheFilesBesideTheProgramOrOurOwnPictures)
{
    {
        // No skin files exist yet, so the dialog takes its built-in pictures and the button
        // position that belongs to them.
        Prompts().QueueDialog([](QDialog&) { return IDCANCEL; });
        CLoginDlg dlg;
        dlg.DoModal(nullptr);
        EXPECT_FALSE(dlg.SkinFromFile());
        EXPECT_EQ(dlg.size(), QSize(424, 252));
        EXPECT_EQ(dlg.CloseButton().Rect(), QRect(CLoginDlg::kResourceButtonPos, QSize(32, 22)));
        // Magenta corners are transparent, the rest opaque.
        const QImage shot = dlg.grab().toImage();
        EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(shot.pixel(200, 150)), 255);
    }
    // The sizes differ from the built-in 424 x 252 and 32 x 22, so the dialog and its button show
    // which pictures were used. Both files are written before the next dialog is made.
    QImage background(300, 200, QImage::Format_RGB32);
    background.fill(QColor(0x20, 0x40, 0x60));
    ASSERT_TRUE(background.save(SkinDir() + QStringLiteral("/login.bmp"), "BMP"));
    QImage hover(20, 12, QImage::Format_RGB32);
    hover.fill(Qt::red);
    ASSERT_TRUE(hover.save(SkinDir() + QStringLiteral("/login_btn_close.bmp"), "BMP"));
    Prompts().QueueDialog([](QDialog&) { return IDCANCEL; });
    CLoginDlg dlg;
    dlg.DoModal(nullptr);
    EXPECT_TRUE(dlg.SkinFromFile());
    EXPECT_EQ(dlg.size(), QSize(300, 200));
    EXPECT_EQ(dlg.CloseButton().Rect(), QRect(CLoginDlg::kFileButtonPos, QSize(20, 12)));
}

TEST_F(LoginDialog, PlacementCentresOnTheRectangleOrTheWorkArea)
{
    const QSize dialogSize = DluToPixels(QSize(283, 155));
    const QRect area = PrimaryWorkArea();
    struct Case {
        const char* what;
        QRect placement;
        int clamp;
        QRect expected;
    };
    const QRect farAway(5000, 5000, 1024, 768);
    // Clamp is 1 in all three cases, but the result is kept inside the work area only where no
    // rectangle was given. A saved window at (5000, 5000) still has the dialog centred on it, off
    // screen.
    const Case cases[] = {
        {"saved main window", QRect(10, 20, 790, 580), 1, QRect(CentredTopLeft(dialogSize, QRect(10, 20, 790, 580)), dialogSize)},
        {"off screen is kept", farAway, 1, QRect(CentredTopLeft(dialogSize, farAway), dialogSize)},
        {"work area", QRect(), 1, KeepInside(QRect(CentredTopLeft(dialogSize, area), dialogSize), area)},
    };
    for (const Case& c : cases) {
        Prompts().QueueDialog([](QDialog&) { return IDCANCEL; });
        CLoginDlg dlg;
        dlg.SetPlacementRect(c.placement);
        dlg.SetClamp(c.clamp);
        dlg.DoModal(nullptr);
        EXPECT_EQ(dlg.WindowRect(), c.expected) << c.what;
        EXPECT_EQ(dlg.pos(), c.expected.topLeft()) << c.what;
    }
}

}  // namespace
// Labels are sized from the dialog's font: none of the login dialogs cuts its
// text, in English or in a language with longer texts, and no two controls
// overlap.
TEST_F(LoginDialog, NoLabelIsNarrowerThanItsText)
{
    auto check = [](QDialog& d, const char* which) {
        SCOPED_TRACE(which);
        std::vector<QWidget*> shown;
        // Takes direct children only, because a widget's geometry is relative to its parent and
        // these all share the dialog's coordinates.
        for (QWidget* w : d.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isHidden())
                continue;
            EXPECT_TRUE(QRect(QPoint(0, 0), d.size()).contains(w->geometry())) << w->objectName().toStdString();
            // A group box frames other controls and so overlaps them by design. It must lie inside
            // the dialog but is left out of the overlap check.
            if (!w->inherits("QGroupBox"))
                shown.push_back(w);
            auto* label = qobject_cast<QLabel*>(w);
            if (!label)
                continue;
            // Measures with the label's own font, as the text is drawn with it.
            const QFontMetrics fm = label->fontMetrics();
            EXPECT_GE(label->width(), fm.horizontalAdvance(label->text())) << label->text().toStdString();
            EXPECT_GE(label->height(), fm.height()) << label->text().toStdString();
        }
        // Starting j after i compares each pair once and no control with itself.
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
    };
    auto runAll = [&] {
        Prompts().QueueDialog([&](QDialog& d) {
            // The layout is checked before the click, since the click opens the second dialog,
            // whose handler is the one queued next.
            check(d, "login");
            Item<QLineEdit>(&d, CLoginDlg::IDC_USER_ID)->setText(QStringLiteral("operator"));
            Item<QLineEdit>(&d, CLoginDlg::IDC_PASSWORD)->setText(QStringLiteral("secret"));
            Item<QPushButton>(&d, CLoginDlg::IDC_CHANGE_PASSWORD)->click();
            return IDCANCEL;
        });
        Prompts().QueueDialog([&](QDialog& d) {
            check(d, "change password");
            return IDCANCEL;
        });
        {
            CLoginDlg dlg;
            dlg.DoModal(nullptr);
        }
        // Queued after the first dialog has returned. The exit form is checked separately because
        // it has its own texts and hides the change button.
        Prompts().QueueDialog([&](QDialog& d) {
            check(d, "exit");
            return IDCANCEL;
        });
        CLoginDlg exit;
        exit.SetExitMode();
        exit.DoModal(nullptr);
    };
    runAll();

    const QString folder = Profile() + QStringLiteral("/location");
    QDir().mkpath(folder);
    // A language file with texts longer than the English ones. It is stored as UTF-8 because of
    // the umlauts.
    apptest::WriteBytes(folder + QStringLiteral("/long.mnlng"), QStringLiteral(
        "<localization><LANG_OPTIONS><language_name>Long</language_name></LANG_OPTIONS>"
        "<LOGIN_DLG><txt_user_id>Benutzerkennung:</txt_user_id><txt_password>Kennwort des Kontos:</txt_password>"
        "<check_auto_login>Beim nächsten Start automatisch anmelden</check_auto_login></LOGIN_DLG>"
        "<LOGOUT_DLG><txt_user_id>Benutzerkennung:</txt_user_id><txt_password>Kennwort des Kontos:</txt_password>"
        "</LOGOUT_DLG>"
        "<CHNG_PASS_DLG><txt_new_pass>Neues Kennwort des Kontos:</txt_new_pass>"
        "<txt_confirm>Neues Kennwort zur Bestätigung wiederholen:</txt_confirm></CHNG_PASS_DLG>"
        "</localization>").toUtf8());
    // The folder is set before the language is chosen, and the choice goes by the language_name in
    // the file, not by the file's name. The dialogs built in the second run then take the long
    // texts.
    GetLanguage()->SetFolder(folder);
    ASSERT_TRUE(GetLanguage()->SelectLanguage(QStringLiteral("Long")));
    runAll();
}
