#pragma once
// The account changes a user-rights page made since it last saved, kept so
// that saving writes them onto the account file as it is at that moment.
//
// Every holder of the account file keeps its own document of it; saving a
// whole document would undo what another holder (the login dialog, another
// page) saved meanwhile, e.g. a password changed since the page was loaded.
// So a page makes each change in its own document for display and notes it
// here; SaveAccountEdits reads the file again, makes the noted changes on it
// in order and writes that.

#include <QString>
#include <variant>
#include <vector>

#include "common/AccountStore.h"

class AccountEdits {
public:
    // An account written by the add dialog: the whole record.
    void Added(const AccountRecord& record);
    // An account written by the edit dialog: its description and, unless the
    // password was kept, its password change; the rest of the record is what
    // the file holds at save time (the whole record when the file no longer
    // has the account).
    void Edited(const AccountRecord& record, bool passwordKept);
    void Deleted(AccountId id);
    void PrivilegesSet(AccountId id, const FunctionalPrivilegeMap& map);
    void ScheduleSet(AccountId id, const PtzScheduleMap& map);
    // The automatic-login box: the account gets the flag, every other account
    // loses it, and the account becomes the default.
    void AutoLoginChosen(AccountId id, int flag);

    bool Empty() const { return edits_.empty(); }
    void Clear() { edits_.clear(); }

    // Makes the noted changes on the store, in order. Changes whose account is
    // gone (or no longer passes its check) are left out; the count of those
    // left out is returned.
    int ReplayOnto(CSecureXML& store) const;

private:
    struct Add {
        AccountRecord record;
    };
    struct Edit {
        AccountRecord record;
        bool passwordKept;
    };
    struct Delete {
        AccountId id;
    };
    struct Privileges {
        AccountId id;
        FunctionalPrivilegeMap map;
    };
    struct Schedule {
        AccountId id;
        PtzScheduleMap map;
    };
    struct AutoLogin {
        AccountId id;
        int flag;
    };
    using Change = std::variant<Add, Edit, Delete, Privileges, Schedule, AutoLogin>;

    std::vector<Change> edits_;
};

// Saves a page's changes: reads the account file again, makes the noted
// changes on it and writes it durably; the page's store then holds what was
// written and the notes are cleared. Nothing noted: nothing is written (true).
// False, with the file and the notes as they were, when the file exists but
// cannot be read as an account file (it is never overwritten then) or cannot
// be written.
bool SaveAccountEdits(const QString& path, CSecureXML& store, AccountEdits& edits);

// The account file as saved, read without creating anything: an empty store
// when there is no file.
CSecureXML ReadSavedAccounts(const QString& path);
