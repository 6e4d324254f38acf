#pragma once
// The "User accounts" page: the accounts with their group and description,
// add and edit through the add/edit user dialog, and the box that makes the
// selected account log in automatically (at most one account does; the box
// saves at once). Delete answers "Cannot remove Admin": every account is an
// administrator here.
//
// Controls by id (objectName): label 1622, list 1461 (User ID, Group,
// Description; the account id as item data), Add 1458, Edit 1459, Delete
// 1460, Automatic login 1664.

#include <QPointer>

#include "app/AccountEdits.h"
#include "app/UserRightsPage.h"

class QCheckBox;
class QTreeWidget;

class CUserMngrDlg : public CUserRightsPage {
public:
    static constexpr int IDD = 223;
    enum ControlId : int {
        IDC_TXT_USER_ACCOUNTS = 1622,
        IDC_LIST = 1461,
        IDC_ADD = 1458,
        IDC_EDIT = 1459,
        IDC_DELETE = 1460,
        IDC_AUTO_LOGIN = 1664,
    };
    // Account levels and their group texts.
    enum UserLevel : int { LevelGuest = 0, LevelUser = 1, LevelManager = 2, LevelAdministrator = 3 };

    // Makes sure the account file is there and loads it.
    CUserMngrDlg();
    ~CUserMngrDlg() override;

    // Every account is at the administrator level.
    static int GetUserLevel(AccountId id);
    // "Guest", "User", "Manager", "Administrator" by level.
    static QString GroupText(int level);

    // The list rebuilt from the store.
    void FillUserList();
    // Operations of the window's controls.
    void OnSelChanged();
    void OnAutoLoginClicked();
    void OnAddEdit(bool edit);
    void OnDelete();

    const CSecureXML& Store() const { return store_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    // The selected item's login and its account id; false when nothing is
    // selected or the login names no valid account (the login is still given).
    bool SelectedAccount(QString* login, AccountId* id) const;

    CSecureXML store_;
    AccountEdits edits_;
    QPointer<QTreeWidget> list_;
    QPointer<QCheckBox> autoLogin_;
};
