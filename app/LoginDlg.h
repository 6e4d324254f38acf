#pragma once
// The login dialog and the change-password dialog.
//
// CLoginDlg logs the operator in against the account file (login mode) or
// confirms that the program may close (exit mode: the current operator's ID
// is shown read-only and the password must be typed again). It is a
// borderless skinned window with a drawn close button and drag-to-move.
// When the default account has automatic login, the login mode ends with OK
// at once, without showing the dialog.
//
// Nothing in the account file changes unless the ID and password match.
//
// Controls by id (objectName): User ID 1475, password 1194, OK 1, Change
// password 1190, Automatic login 1661 (its label 1874), hidden Cancel 2.

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>

#include "common/AccountStore.h"
#include "app/CloseButtonTracker.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 478;
    enum ControlId : int {
        IDC_TXT_USER_ID = 32907,
        IDC_USER_ID = 1475,
        IDC_TXT_PASSWORD = 32908,
        IDC_PASSWORD = 1194,
        IDC_CHANGE_PASSWORD = 1190,
        IDC_AUTO_LOGIN = 1661,
        IDC_TXT_AUTO_LOGIN = 1874,
    };
    // Where the close button lies on a skin from the file, and on our own.
    static constexpr QPoint kFileButtonPos{385, 15};
    static constexpr QPoint kResourceButtonPos{380, 0};

    // Loads the account file when it is there; otherwise the store stays
    // empty and every login fails.
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Presets the User ID with the account's login when the account is valid.
    void SetUserById(AccountId id);
    // Switches to the exit confirmation.
    void SetExitMode();
    // Non-zero (the default): when the dialog is centred without a placement
    // rectangle it is also kept inside the work area.
    void SetClamp(int clamp) { clamp_ = clamp; }
    // A non-empty rectangle (screen coordinates) to centre the dialog on.
    void SetPlacementRect(const QRect& rect) { placement_ = rect; }

    // Runs the dialog modally over the owner (the active window when none):
    // IDOK after a matching ID and password (or an automatic login), else
    // IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    // After IDOK: the account id of the User ID (1), 0 when it names no
    // valid account.
    int GetAccountId(AccountId* id) const;
    // After IDOK: the User ID and password.
    void GetCredentials(QString* login, QString* password) const;
    // The account's privileges added into *map; 1, or 0 when the account is absent.
    int GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const;
    // The dialog's screen rectangle right after it was centred.
    QRect WindowRect() const { return windowRect_; }

    bool ExitMode() const { return exitMode_; }
    bool SkinFromFile() const { return skinFromFile_; }
    const CloseButtonTracker& CloseButton() const { return tracker_; }
    CSecureXML& Store() { return store_; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Returns true when the dialog ends at once by automatic login.
    bool InitDialog(QWidget* owner);
    void CenterInRect(QWidget* owner);
    void LoadSkin();
    void LoadTexts();
    void OnOK();
    void OnChangePassword();
    void Warn(QStringView key, const QString& english);

    CSecureXML store_;
    QString userId_;
    QString userIdShown_;  // the User ID the dialog opened with
    QString password_;
    bool exitMode_ = false;
    bool userPreset_ = false;
    int clamp_ = 1;
    QRect placement_;
    QRect windowRect_;

    QImage background_;
    std::array<QImage, 3> buttonImages_;  // normal, hover, pressed
    bool skinFromFile_ = false;
    CloseButtonTracker tracker_;
    bool dragging_ = false;
    QPoint lastCursor_;

    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* changeButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QCheckBox* autoLoginBox_ = nullptr;
};

// Sets a new password for a login of its opener's store and saves the file.
// Controls by id: new password 1476, confirmation 1173, OK 1, Cancel 2.
class CLoginChangePassDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 479;
    enum ControlId : int {
        IDC_GROUP = 1481,
        IDC_TXT_OLD = 1556,
        IDC_OLD = 1191,
        IDC_TXT_NEW = 1557,
        IDC_NEW = 1476,
        IDC_TXT_CONFIRM = 1558,
        IDC_CONFIRM = 1173,
    };

    explicit CLoginChangePassDlg(QWidget* parent = nullptr);

    void SetLogin(const QString& login) { login_ = login; }
    void SetStore(CSecureXML* store) { store_ = store; }

    // IDOK when the new password was written and saved, else IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    void reject() override;

private:
    void InitDialog();
    void OnOK();

    QString login_;
    CSecureXML* store_ = nullptr;
    QLineEdit* newEdit_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
};
