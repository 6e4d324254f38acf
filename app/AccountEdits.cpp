/*
 * Notes a page's account changes as a list of variants and later applies them to a freshly read
 * account file. The noting methods only append, so the order of calls is the order of replay.
 * SaveAccountEdits loads the file into a second store, runs ReplayOnto on it and writes it, or
 * writes the page's own store when there is no file content to merge with. The notes are cleared
 * only after a write succeeds.
 */
#include "app/AccountEdits.h"

#include <QFileInfo>

#include "app/AccountFile.h"
#include "platform/Log.h"

namespace {

// Joins the lambdas' call operators into one object, so std::visit picks the handler by the
// change's type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void AccountEdits::Added(const AccountRecord& record) { edits_.emplace_back(Add{record}); }

void AccountEdits::Edited(const AccountRecord& record, bool passwordKept)
{
    edits_.emplace_back(Edit{record, passwordKept});
}

void AccountEdits::Deleted(AccountId id) { edits_.emplace_back(Delete{id}); }

void AccountEdits::PrivilegesSet(AccountId id, const FunctionalPrivilegeMap& map)
{
    edits_.emplace_back(Privileges{id, map});
}

void AccountEdits::ScheduleSet(AccountId id, const PtzScheduleMap& map) { edits_.emplace_back(Schedule{id, map}); }

void AccountEdits::AutoLoginChosen(AccountId id, int flag) { edits_.emplace_back(AutoLogin{id, flag}); }

int AccountEdits::ReplayOnto(CSecureXML& store) const
{
    int skipped = 0;
    for (const Change& change : edits_) {
        const bool done = std::visit(
            Overloaded{
                [&](const Add& c) { return store.AddAccount(c.record) == 1; },
                [&](const Edit& c) {
                    // The account is looked up by login, not id, and its current record is the
                    // base. If another holder changed the password and passwordKept is set, that
                    // newer password survives.
                    AccountRecord now;
                    if (!store.FindAccount(0, c.record.login, &now))
                        return store.AddAccount(c.record) == 1;
                    // What the edit dialog does not show stays as the file has it.
                    now.description = c.record.description;
                    if (!c.passwordKept)
                        now.password = c.record.password;
                    return store.AddAccount(now) == 1;
                },
                [&](const Delete& c) { return store.DeleteAccount(c.id) == 1; },
                [&](const Privileges& c) { return store.SetFunctionalPrivileges(c.id, c.map) == 1; },
                [&](const Schedule& c) { return store.SetPtzSchedule(c.id, c.map) == 1; },
                [&](const AutoLogin& c) {
                    AccountRecord chosen;
                    // This check comes before the loop, so a vanished account does not clear the
                    // flag on the others.
                    if (!store.FindAccount(c.id, {}, &chosen))
                        return false;
                    for (AccountId id : store.GetAccountIds())
                        store.SetAutoLogin(id, id == c.id ? c.flag : 0);
                    return store.SetDefault(c.id) == 1;
                },
            },
            change);
        // A failed change is counted and the replay goes on with the next one.
        if (!done)
            ++skipped;
    }
    return skipped;
}

bool SaveAccountEdits(const QString& path, CSecureXML& store, AccountEdits& edits)
{
    if (edits.Empty())
        return true;
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0) {
        // Nothing to keep on disk: the page's own document is the whole truth.
        if (!SaveAccountFile(store, path))
            return false;
        edits.Clear();
        return true;
    }
    // Loading into a separate store leaves the page's own untouched if reading or writing fails.
    CSecureXML current;
    current.CreateDocument();
    if (!current.Load(path)) {
        qCWarning(lcApp).noquote() << "The account file" << path << "cannot be read; the changes are not saved";
        return false;
    }
    if (const int skipped = edits.ReplayOnto(current))
        qCWarning(lcApp) << skipped << "account change(s) no longer apply to the account file and were left out";
    if (!SaveAccountFile(current, path))
        return false;
    store = std::move(current);
    // Changes that ReplayOnto skipped are dropped here too, so they are not tried again on the
    // next save.
    edits.Clear();
    return true;
}

CSecureXML ReadSavedAccounts(const QString& path)
{
    CSecureXML store;
    store.CreateDocument();
    if (!path.isEmpty() && QFileInfo::exists(path))
        store.Load(path);
    return store;
}
