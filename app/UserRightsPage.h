#pragma once
// What the three user-rights pages share: the account file they work on, the
// view window they notify on apply and the enable value that their container
// hands them with the rest of the setup dialog's context.
//
// Rights: every operation of these pages that changes the account file or a
// camera's access checks the enable value itself; with 0 nothing changes and
// nothing is saved, whatever the state of the controls.

#include <QPointer>
#include <QString>
#include <optional>

#include "common/AccountStore.h"
#include "platform/Messages.h"
#include "platform/Variant.h"
#include "widgets/PropertyPage.h"

// A check cell of the pages' grids as a number: a text read as a decimal
// integer, an integer as it is, anything else 0; no value for an empty cell.
std::optional<int> CheckCellValue(const VARIANT& cell);

class AccountEdits;

class CUserRightsPage : public PropertyPage {
public:
    // Commands to the central view on apply: the operator's accounts changed
    // (the view reloads the current operator's password and rights), and the
    // cameras' records changed.
    static constexpr UINT ID_APPLY_USER_ACCOUNTS = 32938;
    static constexpr UINT ID_APPLY_CAMERAS = 32902;

    // The view window (may be null: nothing is notified) and the enable value
    // (non-zero: the controls are enabled and changes allowed).
    void SetContext(platform::MessageTarget* viewWindow, int enable);
    int GetEnable() const { return enable_; }
    platform::MessageTarget* ViewWindow() const { return view_; }
    // Path of the account file (configuration file 0).
    const QString& AccountPath() const { return path_; }

protected:
    // Resolves the account file and makes sure it is there: a missing file
    // becomes the default store, a file without a valid administrator is set
    // aside and replaced by it.
    explicit CUserRightsPage(int dialogId);

    bool CanChange() const { return enable_ != 0; }
    // Sends the command to the view window (synchronously) when there is one.
    // False when the view answered that it did not take the change (it told the operator why).
    bool SendToView(UINT command) const;
    // Enables or disables the window's controls by the enable value (every
    // control, unless the page knows better).
    virtual void EnableControls();
    // Runs the add/edit user dialog on the page's store (edit mode for an
    // account id); an account written is noted, marked changed and told to
    // the container. True on OK.
    bool RunUserDialog(CSecureXML& store, AccountEdits& edits, std::optional<AccountId> editId);
    // Saves the page's account changes onto the file; tells the operator when
    // the file could not be written.
    bool SaveEdits(CSecureXML& store, AccountEdits& edits) const;

private:
    QString path_;
    QPointer<platform::MessageTarget> view_;
    int enable_ = 0;
};
