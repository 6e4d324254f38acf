// The "User accounts" page and the add/edit user dialog, on a fixture account
// file (admin, operator/secret, viewer/look), with scripted prompts, a
// recording container and a recording view.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTreeWidget>
#include <array>
#include <cstdint>

#include "UserRightsTestSupport.h"
#include "app/UserMngrDlg.h"

using namespace apptest;

namespace {

// The CRC register part of an account id (the id less the byte count).
std::uint32_t Register(const QString& text)
{
    // Each UTF-16 unit is two bytes, so 10 comes off for "guard". Unsigned arithmetic wraps, so
    // the subtraction is exact even if adding the count overflowed.
    return CSecureXML::HashText(text) - 2u * static_cast<std::uint32_t>(text.size());
}

// Another login of the same length and account id: the register is affine in
// the last four bytes over GF(2), so they are solved for; prefixes are tried
// until both last characters can be kept in the file.
QString CollidingLogin(const QString& login)
{
    const std::uint32_t target = Register(login);
    // The last two characters carry the 32 unknown bits, low half first: bit 0 of x is the lowest
    // bit of the second to last character, bit 16 that of the last.
    auto withTail = [](const QString& prefix, std::uint32_t x) {
        return prefix + QChar(char16_t(x & 0xFFFF)) + QChar(char16_t(x >> 16));
    };
    for (char16_t first = u'a'; first <= u'z'; ++first) {
        // Keeps the length equal to the login's: for "guard" the new first letter plus "ua" plus
        // two tail characters make five. The login needs at least three characters.
        const QString prefix = QString(first) + login.mid(1, login.size() - 3);
        // The register for a zero tail is the constant part of the affine map; XOR with it leaves
        // the linear part.
        const std::uint32_t base = Register(withTail(prefix, 0));
        // Columns of the linear part, then Gauss-Jordan on the 32 x 33 system.
        std::array<std::uint64_t, 32> rows{};
        // Row r is the equation for register bit r: bits 0 to 31 say which tail bits flip it, and
        // bit 32 holds the right-hand side.
        for (int bit = 0; bit < 32; ++bit) {
            // Setting one tail bit and removing the base shows exactly which register bits that
            // tail bit flips.
            const std::uint32_t column = Register(withTail(prefix, 1u << bit)) ^ base;
            for (int r = 0; r < 32; ++r)
                rows[r] |= std::uint64_t((column >> r) & 1) << bit;
        }
        // The right-hand side is the difference the tail has to make to turn the base into the
        // target.
        for (int r = 0; r < 32; ++r)
            rows[r] |= std::uint64_t(((target ^ base) >> r) & 1) << 32;
        bool solvable = true;
        // Row and column advance together, so every column must supply a pivot. A system without
        // full rank is given up and the next prefix tried.
        for (int bit = 0, r = 0; bit < 32; ++bit, ++r) {
            int pivot = r;
            while (pivot < 32 && !((rows[pivot] >> bit) & 1))
                ++pivot;
            if (pivot == 32) {
                solvable = false;
                break;
            }
            std::swap(rows[r], rows[pivot]);
            // Clears the column above the pivot as well as below it, so the left side ends as the
            // identity and no back substitution is needed.
            for (int other = 0; other < 32; ++other)
                if (other != r && ((rows[other] >> bit) & 1))
                    rows[other] ^= rows[r];
        }
        if (!solvable)
            continue;
        std::uint32_t x = 0;
        // With the identity on the left, bit 32 of row r is simply bit r of the tail.
        for (int r = 0; r < 32; ++r)
            x |= std::uint32_t((rows[r] >> 32) & 1) << r;
        const QString candidate = withTail(prefix, x);
        // The solution for a prefix is unique, so trying the login's own first letter, "g" for
        // "guard", gives back the login itself, which is no twin.
        bool storable = candidate != login;
        // XML cannot hold most control characters, lone surrogates or the two code units from
        // 0xFFFE up, so a candidate with one of these would not survive saving.
        for (QChar c : candidate)
            storable = storable && c.unicode() >= 0x20 && !c.isSurrogate() && c.unicode() < 0xFFFE;
        // Compares the full account ids, so a mistake in the solving cannot hand out a false twin.
        if (storable && CSecureXML::HashText(candidate) == CSecureXML::HashText(login))
            return candidate;
    }
    // Null when no first letter works; the caller has to check for it.
    return QString();
}

class UserManager : public UserRightsTest {
protected:
    void SetUp() override
    {
        UserRightsTest::SetUp();
        page = std::make_unique<CUserMngrDlg>();
        page->SetContext(&view, 1);
    }
    void TearDown() override
    {
        // Destroyed before the base TearDown deletes the host that contains the page's window.
        page.reset();
        UserRightsTest::TearDown();
    }
    QTreeWidget* List() { return Item<QTreeWidget>(page->Window(), CUserMngrDlg::IDC_LIST); }
    QCheckBox* AutoLoginBox() { return Item<QCheckBox>(page->Window(), CUserMngrDlg::IDC_AUTO_LOGIN); }
    void Click(int id) { Item<QPushButton>(page->Window(), id)->click(); }
    void Select(const QString& login)
    {
        const auto found = List()->findItems(login, Qt::MatchExactly, 0);
        // A failed assertion leaves only this helper; the test itself goes on with the selection
        // it had.
        ASSERT_EQ(found.size(), 1) << login.toStdString();
        List()->setCurrentItem(found.front());
    }
    std::vector<QString> Rows()
    {
        std::vector<QString> rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = List()->topLevelItem(i);
            rows.push_back(item->text(0) + "|" + item->text(1) + "|" + item->text(2));
        }
        return rows;
    }
    int AutoLoginOf(const QString& login)
    {
        // Starts at -1 so that a lookup that sets nothing is not mistaken for a cleared flag.
        int flag = -1;
        // Saved loads the file anew, so this reports what is on disk and not what the page holds.
        Saved().GetAutoLogin(IdOf(login), &flag);
        return flag;
    }

    std::unique_ptr<CUserMngrDlg> page;
};

}  // namespace

TEST_F(UserManager, ListsTheValidAccountsAsAdministrators)
{
    Open(*page);
    EXPECT_EQ(page->Window()->objectName(), QStringLiteral("223"));
    EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("User ID"));
    EXPECT_EQ(List()->headerItem()->text(1), QStringLiteral("Group"));
    EXPECT_EQ(List()->headerItem()->text(2), QStringLiteral("Description"));
    // The viewer account was added without any privilege and is still listed in the Administrator
    // group.
    EXPECT_EQ(Rows(), (std::vector<QString>{"admin|Administrator|", "operator|Administrator|night shift",
                                            "viewer|Administrator|"}));
    // The row carries its account id, so it can be matched to an account without going by its
    // text.
    EXPECT_EQ(List()->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), IdOf(QStringLiteral("operator")));
    // The columns share the list's width 30 : 25 : 45.
    EXPECT_LT(List()->columnWidth(1), List()->columnWidth(0));
    EXPECT_LT(List()->columnWidth(0), List()->columnWidth(2));
    EXPECT_TRUE(site.Take().empty());
}

TEST_F(UserManager, AddGivesEveryPrivilegeAndHourAndIsSavedOnApply)
{
    Open(*page);
    const QByteArray before = ReadBytes(AccountPath());
    // Queued before the click, because the click runs the dialog and returns only after it has
    // closed.
    QueueUserDialog(QStringLiteral("guard"), QStringLiteral("gate"), QStringLiteral("front door"));
    Click(CUserMngrDlg::IDC_ADD);
    // The container hears of the new login at once, although the file is written only on Apply.
    EXPECT_EQ(site.Take(), (Log{"changed", "added guard"}));
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(Rows().size(), 4u);
    EXPECT_EQ(ReadBytes(AccountPath()), before);  // not saved before the apply

    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(site.Take(), Log{"unchanged"});
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CUserRightsPage::ID_APPLY_USER_ACCOUNTS});
    EXPECT_FALSE(page->IsModified());

    AccountRecord guard;
    // With 0 as the id the account is looked up by its login.
    ASSERT_EQ(Saved().FindAccount(0, QStringLiteral("guard"), &guard), 1);
    EXPECT_EQ(guard.password, QStringLiteral("gate"));
    EXPECT_EQ(guard.description, QStringLiteral("front door"));
    EXPECT_EQ(guard.auto_login, 0);
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
        EXPECT_EQ(guard.privileges[t], 1) << t;
    for (int day = 0; day <= 7; ++day)
        EXPECT_EQ(guard.ptzSchedule[day], kAllHours) << day;
    // The file holds passwords, so only its owner may read or write it.
    EXPECT_EQ(FileMode(AccountPath()), 0600);
}

TEST_F(UserManager, RefusedLoginsKeepTheDialogOpen)
{
    Open(*page);
    const struct {
        const char* login;
        const char* message;
    } cases[] = {
        {"", "Invalid ID"},
        {"operator", "User ID already exist"},
        {"   ", "Invalid ID"},  // a blank login cannot be kept in the file
    };
    for (const auto& c : cases) {
        // Drops the message of the previous case, so that each comparison expects exactly one.
        Prompts().Clear();
        // The script presses Cancel after a refused OK, which ends the dialog without adding an
        // account.
        QueueUserDialog(QString::fromUtf8(c.login), QStringLiteral("pw"), QString());
        Click(CUserMngrDlg::IDC_ADD);
        EXPECT_EQ(MessageTexts(), std::vector<QString>{QString::fromUtf8(c.message)}) << c.login;
        EXPECT_TRUE(site.Take().empty()) << c.login;
    }
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(UserManager, ALoginWhoseAccountIdIsTakenIsRefused)
{
    const QString twin = CollidingLogin(QStringLiteral("guard"));
    ASSERT_FALSE(twin.isEmpty());
    AddAccount(twin, QStringLiteral("pw"), {});
    // A fresh page, so that nothing it holds is older than the twin's account.
    page = std::make_unique<CUserMngrDlg>();
    page->SetContext(&view, 1);
    Open(*page);
    QueueUserDialog(QStringLiteral("guard"), QStringLiteral("gate"), QString());
    Click(CUserMngrDlg::IDC_ADD);
    // The login "guard" is not in the file; only its id is taken, so the check must go by id and
    // not just by text.
    EXPECT_EQ(MessageTexts(), std::vector<QString>{QStringLiteral("User ID already exist")});
    EXPECT_TRUE(site.Take().empty());
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    AccountRecord kept;
    // Looked up by id with a null login, which shows who owns the id after the apply: still the
    // twin.
    ASSERT_EQ(Saved().FindAccount(IdOf(QStringLiteral("guard")), {}, &kept), 1);
    EXPECT_EQ(kept.login, twin);
}

TEST_F(UserManager, EditKeepsTheLoginAndTreatsThePasswordByWhatWasTyped)
{
    const struct {
        const char* name;
        QString typed;  // null: the placeholder stays
        const char* stored;
    } cases[] = {
        {"placeholder kept", QString(), "secret"},
        {"new password", QStringLiteral("changed"), "changed"},
        {"emptied", QStringLiteral(""), ""},
    };
    for (const auto& c : cases) {
        // Puts "secret" back, since an earlier case has stored another password for the same
        // account.
        ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("secret"));
        page = std::make_unique<CUserMngrDlg>();
        page->SetContext(&view, 1);
        Open(*page);
        Select(QStringLiteral("operator"));
        bool readOnly = false;
        QString shownPassword;
        // Scripted here and not through QueueUserDialog, because the test also reads the password
        // field before typing.
        Prompts().QueueDialog([&](QDialog& d) {
            readOnly = Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_LOGIN)->isReadOnly();
            shownPassword = Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_PASSWORD)->text();
            // Read-only stops typing but not setText, so the field really holds "someone" when OK
            // is pressed, and the login must still not change.
            Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_LOGIN)->setText(QStringLiteral("someone"));
            // Null and empty differ here: null leaves the placeholder alone, while an empty string
            // clears the field and so stores an empty password.
            if (!c.typed.isNull())
                Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_PASSWORD)->setText(c.typed);
            Item<QLineEdit>(&d, CCreateNewUserDlg::IDC_DESCRIPTION)->setText(QStringLiteral("day shift"));
            Item<QPushButton>(&d, platform::IDOK)->click();
            return d.result();
        });
        Click(CUserMngrDlg::IDC_EDIT);
        EXPECT_TRUE(readOnly) << c.name;
        EXPECT_EQ(shownPassword, CCreateNewUserDlg::kPasswordPlaceholder) << c.name;
        // An edit is reported to the container by the same "added" call as a new account.
        EXPECT_EQ(site.Take(), (Log{"changed", "added operator"})) << c.name;
        ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
        EXPECT_EQ(site.Take(), Log{"unchanged"}) << c.name;
        EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QString::fromUtf8(c.stored)) << c.name;
        QString description;
        Saved().GetDescription(IdOf(QStringLiteral("operator")), &description);
        EXPECT_EQ(description, QStringLiteral("day shift")) << c.name;
        // Privileges are as they were; "someone" was never made.
        FunctionalPrivilegeMap privileges;
        Saved().GetFunctionalPrivileges(IdOf(QStringLiteral("operator")), &privileges);
        EXPECT_EQ(privileges[1] + privileges[2] + privileges[3], 2) << c.name;
        AccountId someone = 0;
        EXPECT_EQ(Saved().GetAccountId(QStringLiteral("someone"), &someone), 0);
    }
}

TEST_F(UserManager, EditWithoutSelectionOpensNothing)
{
    Open(*page);
    Click(CUserMngrDlg::IDC_EDIT);
    EXPECT_EQ(Prompts().DialogsRun(), 0);
}

TEST_F(UserManager, AutomaticLoginIsExclusiveSavedAtOnceAndMakesTheDefault)
{
    Open(*page);
    Select(QStringLiteral("operator"));
    EXPECT_FALSE(AutoLoginBox()->isChecked());
    // There is no Apply in this test; the click alone has to reach the file, which the checks
    // below read.
    AutoLoginBox()->click();
    EXPECT_EQ(site.Take(), Log{"changed"});
    EXPECT_EQ(AutoLoginOf(QStringLiteral("operator")), 1);
    AccountId def = 0;
    ASSERT_EQ(Saved().GetDefault(&def), 1);
    EXPECT_EQ(def, IdOf(QStringLiteral("operator")));

    Select(QStringLiteral("admin"));
    EXPECT_FALSE(AutoLoginBox()->isChecked());
    AutoLoginBox()->click();
    EXPECT_EQ(AutoLoginOf(QStringLiteral("admin")), 1);
    // Setting the flag for admin has taken it from operator, so at most one account has it.
    EXPECT_EQ(AutoLoginOf(QStringLiteral("operator")), 0);

    // Cleared: nobody logs in automatically, the selected account is still the default.
    Select(QStringLiteral("viewer"));
    // The first click moves the flag from admin to viewer, the second clears it again, so no
    // account is left with it.
    AutoLoginBox()->click();
    AutoLoginBox()->click();
    for (const char* login : {"admin", "operator", "viewer"})
        EXPECT_EQ(AutoLoginOf(QString::fromUtf8(login)), 0) << login;
    ASSERT_EQ(Saved().GetDefault(&def), 1);
    EXPECT_EQ(def, IdOf(QStringLiteral("viewer")));
    Select(QStringLiteral("admin"));
    EXPECT_FALSE(AutoLoginBox()->isChecked());
}

TEST_F(UserManager, DeleteSaysTheAdministratorCannotBeRemoved)
{
    Open(*page);
    const QByteArray before = ReadBytes(AccountPath());
    Click(CUserMngrDlg::IDC_DELETE);  // nothing selected
    // Without a selection the button does nothing and shows no message.
    EXPECT_TRUE(MessageTexts().empty());
    Select(QStringLiteral("viewer"));
    Click(CUserMngrDlg::IDC_DELETE);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Cannot remove Admin"));
    EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell"));
    EXPECT_EQ(ReadBytes(AccountPath()), before);
    EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(UserManager, WithoutTheRightNothingChangesAndNothingIsSaved)
{
    // Replaces the right given in SetUp, and must come before Open so that the controls are
    // created disabled.
    page->SetContext(&view, 0);
    Open(*page);
    const QByteArray before = ReadBytes(AccountPath());
    for (int id : {CUserMngrDlg::IDC_LIST, CUserMngrDlg::IDC_ADD, CUserMngrDlg::IDC_EDIT, CUserMngrDlg::IDC_DELETE,
                   CUserMngrDlg::IDC_AUTO_LOGIN})
        EXPECT_FALSE(Item<QWidget>(page->Window(), id)->isEnabled()) << id;

    // The operations refuse on their own, whatever the controls say.
    Select(QStringLiteral("operator"));
    // setChecked works on a disabled box but sends no clicked signal, so the handler is called by
    // hand; it then puts the box back.
    AutoLoginBox()->setChecked(true);
    page->OnAutoLoginClicked();
    EXPECT_FALSE(AutoLoginBox()->isChecked());
    // An account is selected by now, so a missing selection cannot be what stops these calls.
    page->OnAddEdit(false);
    page->OnAddEdit(true);
    page->OnDelete();
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(Prompts().DialogsRun(), 0);
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(site.Take(), Log{"unchanged"});
    EXPECT_EQ(ReadBytes(AccountPath()), before);
}

TEST_F(UserManager, APasswordChangedElsewhereSurvivesTheApply)
{
    Open(*page);
    // Done after Open, so the page was shown while the file still held the old password.
    ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("rotated"));
    QueueUserDialog(QStringLiteral("guard"), QStringLiteral("gate"), QString());
    Click(CUserMngrDlg::IDC_ADD);
    // The edit keeps the placeholder: the password the file holds now stays.
    Select(QStringLiteral("operator"));
    // Null login and password leave both fields as shown; only the description is typed.
    QueueUserDialog(QString(), QString(), QStringLiteral("edited"));
    Click(CUserMngrDlg::IDC_EDIT);
    ASSERT_EQ(page->Apply(), PSNRET_NOERROR);
    // Writing back the password known when the page opened would have restored "secret".
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("rotated"));
    EXPECT_EQ(SavedPassword(QStringLiteral("guard")), QStringLiteral("gate"));
    // The three fixture accounts and guard: the edit made no second operator.
    EXPECT_EQ(Saved().GetAccountIds().size(), 4u);
}

TEST_F(UserManager, AnUnwritableFileKeepsTheSheetOnThePage)
{
    Open(*page);
    QueueUserDialog(QStringLiteral("guard"), QStringLiteral("gate"), QString());
    Click(CUserMngrDlg::IDC_ADD);
    // Drops the entries of the add, so the empty log below proves that the failed Apply reported
    // nothing.
    site.Take();
    // The file turned into something that is not an account file.
    WriteBytes(AccountPath(), "not xml <");
    EXPECT_EQ(page->Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_EQ(MessageTexts(), std::vector<QString>{QStringLiteral("The account file could not be written.")});
    // The failed save leaves the unreadable content as it is and does not replace it with a new
    // account file.
    EXPECT_EQ(ReadBytes(AccountPath()), QByteArray("not xml <"));
    EXPECT_TRUE(view.commands.empty());
    EXPECT_TRUE(site.Take().empty());
    // The added account still counts as a pending change after the failure.
    EXPECT_TRUE(page->IsModified());
}
