// Saving a page's account changes onto the account file as it is at that
// moment, so that what another holder saved meanwhile survives.
#include <gtest/gtest.h>

#include <QFile>

#include "UserRightsTestSupport.h"
#include "app/AccountEdits.h"

using namespace apptest;

namespace {

// Gives the tests the base fixture's account file, read afresh on each call: a store taken earlier
// keeps the old state, while Saved() shows what others have written since.
class Edits : public UserRightsTest {
protected:
    // The page's store as loaded now.
    CSecureXML Loaded() { return Saved(); }
    // The types whose privilege is allowed.
    std::vector<int> AllowedOf(const QString& login)
    {
        // A type stored with 0 is left out just as one without an entry is, so {{1, 0}, {2, 1}}
        // gives the list {2}.
        FunctionalPrivilegeMap map;
        Saved().GetFunctionalPrivileges(IdOf(login), &map);
        std::vector<int> allowed;
        for (const auto& [type, value] : map)
            if (value)
                allowed.push_back(type);
        return allowed;
    }
};

}  // namespace

TEST_F(Edits, EveryKindOfChangeIsReplayedOntoTheFileAsItIsNow)
{
    CSecureXML page = Loaded();
    AccountEdits edits;

    AccountRecord guard;
    guard.login = QStringLiteral("guard");
    guard.password = QStringLiteral("gate");
    ASSERT_EQ(page.AddAccount(guard), 1);
    // Each change is made in the page's store for the page itself and noted in edits; the notes
    // are what can be replayed onto a file that has moved on.
    edits.Added(guard);
    FunctionalPrivilegeMap map{{1, 0}, {2, 1}};
    ASSERT_EQ(page.SetFunctionalPrivileges(IdOf(QStringLiteral("viewer")), map), 1);
    edits.PrivilegesSet(IdOf(QStringLiteral("viewer")), map);
    PtzScheduleMap hours{{0, 0x0F}, {7, 0}};
    ASSERT_EQ(page.SetPtzSchedule(IdOf(QStringLiteral("operator")), hours), 1);
    edits.ScheduleSet(IdOf(QStringLiteral("operator")), hours);
    // Noted but not made in the page's store. The account exists through the Added note alone, so
    // the replay has to have put guard in before it handles this choice.
    edits.AutoLoginChosen(IdOf(QStringLiteral("guard")), 1);

    // Meanwhile another holder changes a password and adds an account.
    ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("rotated"));
    // The page's store knows neither change, so writing it out whole would bring back the old
    // password and drop this account.
    AddAccount(QStringLiteral("night"), QStringLiteral("owl"), {5});

    ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, edits));
    EXPECT_TRUE(edits.Empty());
    const CSecureXML saved = Saved();
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("rotated"));
    EXPECT_EQ(SavedPassword(QStringLiteral("guard")), QStringLiteral("gate"));
    AccountId night = 0;
    EXPECT_EQ(saved.GetAccountId(QStringLiteral("night"), &night), 1);
    EXPECT_EQ(AllowedOf(QStringLiteral("viewer")), std::vector<int>{2});
    PtzScheduleMap schedule;
    saved.GetPtzSchedule(IdOf(QStringLiteral("operator")), &schedule);
    EXPECT_EQ(schedule[0], 0x0F);
    EXPECT_EQ(schedule[7], 0);
    int flag = 0;
    saved.GetAutoLogin(IdOf(QStringLiteral("guard")), &flag);
    EXPECT_EQ(flag, 1);
    AccountId def = 0;
    // No default was noted: turning on automatic login for guard makes that account the default as
    // well.
    ASSERT_EQ(saved.GetDefault(&def), 1);
    EXPECT_EQ(def, IdOf(QStringLiteral("guard")));

    // The page's store is now what was written.
    EXPECT_EQ(page.GetAccountIds(), saved.GetAccountIds());
    QString password;
    page.GetPassword(IdOf(QStringLiteral("operator")), &password);
    EXPECT_EQ(password, QStringLiteral("rotated"));
}

TEST_F(Edits, AnEditTakesOnlyWhatTheDialogShows)
{
    CSecureXML page = Loaded();
    AccountRecord op;
    ASSERT_EQ(page.FindAccount(0, QStringLiteral("operator"), &op), 1);
    op.description = QStringLiteral("edited");
    AccountEdits kept;
    // With true the password stays out of the edit, since op still holds the one loaded above and
    // would undo a newer one; with false the record's password is written.
    kept.Edited(op, true);
    op.password = QStringLiteral("typed");
    AccountEdits typed;
    typed.Edited(op, false);

    // Another holder changes the password and the privileges meanwhile.
    ChangePasswordElsewhere(QStringLiteral("operator"), QStringLiteral("rotated"));
    {
        CSecureXML other = Saved();
        ASSERT_EQ(other.SetFunctionalPrivileges(IdOf(QStringLiteral("operator")), {{4, 1}}), 1);
        ASSERT_TRUE(other.Save(AccountPath()));
    }
    ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, kept));
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("rotated"));
    EXPECT_EQ(AllowedOf(QStringLiteral("operator")), std::vector<int>{4});
    ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, typed));
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("typed"));
    QString description;
    Saved().GetDescription(IdOf(QStringLiteral("operator")), &description);
    EXPECT_EQ(description, QStringLiteral("edited"));

    // An edit of an account deleted meanwhile writes the record as the page knew it.
    {
        CSecureXML other = Saved();
        ASSERT_EQ(other.DeleteAccount(IdOf(QStringLiteral("operator"))), 1);
        ASSERT_TRUE(other.Save(AccountPath()));
    }
    AccountEdits again;
    // An edit brings a missing account back, unlike a privilege or automatic login change, which
    // is dropped when its account is gone.
    again.Edited(op, false);
    ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, again));
    EXPECT_EQ(SavedPassword(QStringLiteral("operator")), QStringLiteral("typed"));
}

TEST_F(Edits, ChangesWhoseAccountIsGoneAreLeftOut)
{
    CSecureXML page = Loaded();
    AccountEdits edits;
    edits.PrivilegesSet(IdOf(QStringLiteral("viewer")), {{1, 1}});
    edits.AutoLoginChosen(IdOf(QStringLiteral("viewer")), 1);
    edits.Deleted(IdOf(QStringLiteral("operator")));
    CSecureXML now = Saved();
    ASSERT_EQ(now.DeleteAccount(IdOf(QStringLiteral("viewer"))), 1);
    // The result counts the changes left out: both notes for viewer, while the deletion of
    // operator goes through. Of the three accounts admin remains.
    EXPECT_EQ(edits.ReplayOnto(now), 2);
    EXPECT_EQ(now.GetAccountIds().size(), 1u);  // admin
    AccountId def = 0;
    EXPECT_EQ(now.GetDefault(&def), 0);
}

TEST_F(Edits, AnUnreadableFileIsNeverOverwritten)
{
    CSecureXML page = Loaded();
    AccountEdits edits;
    edits.Deleted(IdOf(QStringLiteral("viewer")));
    WriteBytes(AccountPath(), "<users><auth_data");
    EXPECT_FALSE(SaveAccountEdits(AccountPath(), page, edits));
    EXPECT_EQ(ReadBytes(AccountPath()), QByteArray("<users><auth_data"));
    // The notes survive a failed save, so the same object can be saved again, as happens below.
    EXPECT_FALSE(edits.Empty());

    // Without a file the page's own document is written whole.
    QFile::remove(AccountPath());
    // The page's document goes out as it stands, so the deletion has to be made in it too; admin
    // and operator are left.
    ASSERT_EQ(page.DeleteAccount(IdOf(QStringLiteral("viewer"))), 1);
    ASSERT_TRUE(SaveAccountEdits(AccountPath(), page, edits));
    EXPECT_EQ(Saved().GetAccountIds().size(), 2u);
    EXPECT_EQ(FileMode(AccountPath()), 0600);
}

TEST_F(Edits, NothingNotedWritesNothing)
{
    CSecureXML page = Loaded();
    AccountEdits edits;
    // This text does not parse, and a save that loaded it would fail as in the test before.
    // Success here means that empty notes end the save before the content matters.
    WriteBytes(AccountPath(), "kept as it is");
    EXPECT_TRUE(SaveAccountEdits(AccountPath(), page, edits));
    EXPECT_EQ(ReadBytes(AccountPath()), QByteArray("kept as it is"));
}
