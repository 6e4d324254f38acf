#pragma once
// The add/edit user dialog of the user-rights pages.
//
// It works on its opener's account store: OK writes the account there (the
// opener saves). A new account gets every privilege and PTZ control at every
// hour of every day and holiday, automatic login off. In edit mode the login
// is read-only and the password field shows a placeholder of five line feeds,
// which no typed password can equal: left as it is, the stored password is
// kept. A refused write keeps the dialog open with a message.
//
// Controls by id (objectName): login 1453, password 1454, description 1526,
// their labels 1013, 1623, 1674; OK 1, Cancel 2.

#include <QDialog>
#include <QString>

#include "common/AccountStore.h"
#include "platform/WinTypes.h"

class QLineEdit;

class CCreateNewUserDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 224;
    enum ControlId : int {
        IDC_TXT_LOGIN = 1013,
        IDC_LOGIN = 1453,
        IDC_TXT_PASSWORD = 1623,
        IDC_PASSWORD = 1454,
        IDC_TXT_DESCRIPTION = 1674,
        IDC_DESCRIPTION = 1526,
    };
    // What the password field shows in edit mode.
    static const QString kPasswordPlaceholder;

    explicit CCreateNewUserDlg(QWidget* parent = nullptr);

    void SetStore(CSecureXML* store) { store_ = store; }
    // Edit mode for that account (add mode when it is not found at opening).
    void SetEditMode(AccountId id);

    // Runs modally over the owner (the active window when none): IDOK when the
    // account was written to the store, else IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    // After the run: the login typed, whether the dialog was in edit mode, the
    // record it wrote and whether the stored password was kept.
    const QString& LoginTyped() const { return loginTyped_; }
    bool IsEditMode() const { return editMode_; }
    const AccountRecord& Record() const { return record_; }
    bool PasswordKept() const { return passwordKept_; }

    void accept() override;

private:
    void InitDialog(QWidget* owner);
    void Warn(QStringView key, const QString& english, UINT icon);

    CSecureXML* store_ = nullptr;
    bool editMode_ = false;
    AccountId editId_ = 0;
    AccountRecord record_;
    QString loginTyped_;
    bool passwordKept_ = false;

    QLineEdit* loginEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLineEdit* descriptionEdit_ = nullptr;
};
