#pragma once
// The recorder registration page's two dialogs.
//
// CNVRAddCamera (dialog 263): one recorder's name, address, port, login and
// password, to add it or to modify it. OK is enabled exactly while name,
// address and port are filled; on OK an address that is neither a dotted
// IPv4 address nor a host name, a port outside 1..65535, and a login or a
// password that the recorder's login block cannot carry whole are refused
// with a message naming the field (the port is kept without leading zeros),
// and a recorder of the same address (without regard to case) and port
// elsewhere in the page's list is refused with a message; the dialog stays
// open. The texts the dialog does not show
// (group, protocol, relay, user information, channel) come back as they were
// given when modifying, and empty when adding.
//
// CNVRModifyCameras (dialog 488): port, login and password for several
// recorders, each applied only when its box is checked, and checked as in
// dialog 263 before it is.
//
// Both run through the prompt service; every box too. Controls by id
// (objectName): name 1018, address 1021, port 1023, login 1038, password
// 1029 with their labels 1007, 1057, 1011, 1013, 1028; the boxes of dialog
// 488 1042 (port), 1044 (login), 1045 (password), its note 1637 / 1628; OK 1,
// Cancel 2.

#include <QDialog>
#include <QString>

#include "common/CameraList.h"
#include "common/Records.h"
#include "registration/NvrRegistrationRules.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class CNVRAddCamera : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 263;
    enum ControlId : int {
        IDC_NAME = 1018,
        IDC_ADDRESS = 1021,
        IDC_PORT = 1023,
        IDC_LOGIN = 1038,
        IDC_PASSWORD = 1029,
        IDC_TXT_NAME = 1007,
        IDC_TXT_ADDRESS = 1057,
        IDC_TXT_PORT = 1011,
        IDC_TXT_LOGIN = 1013,
        IDC_TXT_PASSWORD = 1028,
    };

    // The page's lists, read while the dialog runs.
    CNVRAddCamera(const GroupList& groups, const RelayList& relays, const CameraList& records,
                  QWidget* parent = nullptr);
    ~CNVRAddCamera() override;

    // 0 add, 1 modify (the caption).
    void SetMode(int mode) { mode_ = mode; }
    int Mode() const { return mode_; }
    // The place of the recorder being modified in the page's list (-1 adding).
    void SetIndex(int index) { index_ = index; }
    // What the dialog starts from and, after IDOK, what it gives.
    nvrreg::RecorderTexts& Texts() { return texts_; }
    const nvrreg::RecorderTexts& Texts() const { return texts_; }

    // Runs it modally over the owner (the active window when none).
    int DoModal(QWidget* owner = nullptr);

    void accept() override;  // OK: the duplicate test, then IDOK
    void reject() override;  // Cancel

private:
    void OnInitDialog();
    void UpdateOkButton();

    const GroupList& groups_;
    const RelayList& relays_;
    const CameraList& records_;
    int mode_ = 0;
    int index_ = -1;
    nvrreg::RecorderTexts texts_;

    QLineEdit* name_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CNVRModifyCameras : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 488;
    enum ControlId : int {
        IDC_PORT = 1023,
        IDC_LOGIN = 1038,
        IDC_PASSWORD = 1029,
        IDC_USE_PORT = 1042,
        IDC_USE_LOGIN = 1044,
        IDC_USE_PASSWORD = 1045,
        IDC_NOTE_GROUP = 1637,
        IDC_NOTE = 1628,
    };

    explicit CNVRModifyCameras(QWidget* parent = nullptr);
    ~CNVRModifyCameras() override;

    // What the dialog starts from (port, login and password are shown).
    nvrreg::RecorderTexts& Texts() { return texts_; }
    const nvrreg::RecorderTexts& Texts() const { return texts_; }

    // After IDOK: which values apply, and their texts in Texts(). The dialog
    // offers only these three; the others never apply.
    bool ApplyPort() const { return applyPort_; }
    bool ApplyLogin() const { return applyLogin_; }
    bool ApplyPassword() const { return applyPassword_; }

    int DoModal(QWidget* owner = nullptr);

    void accept() override;

private:
    void OnInitDialog();

    nvrreg::RecorderTexts texts_;
    bool applyPort_ = false;
    bool applyLogin_ = false;
    bool applyPassword_ = false;

    QCheckBox* usePort_ = nullptr;
    QCheckBox* useLogin_ = nullptr;
    QCheckBox* usePassword_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
};
