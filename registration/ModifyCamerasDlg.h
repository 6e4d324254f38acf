#pragma once
// CModifyCameras: changes chosen settings of several selected cameras at
// once. Each setting has a check box that enables its control; only the
// checked settings come back, to be applied to every selected camera.
//
// Controls by id (objectName): check boxes Port 1042, Protocol 1047, Audio
// 1043, PTZ 1048, Login 1044, Password 1045, Relay 1046; their controls port
// 1023, protocol list 1024, "Use audio channel" 1025, "Use PTZ" 1451, login
// 1038, password 1029, relay list 1034 (entry 0 "None": no relay, given
// back as an empty name); notes 1637 and 1628; OK 1, Cancel 2.

#include <QDialog>

#include "common/Records.h"
#include "registration/CameraRegistrationRules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CModifyCameras : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 203;
    enum ControlId : int {
        IDC_PORT = 1023,
        IDC_PROTOCOL = 1024,
        IDC_USE_AUDIO = 1025,
        IDC_PASSWORD = 1029,
        IDC_RELAY = 1034,
        IDC_LOGIN = 1038,
        IDC_APPLY_PORT = 1042,
        IDC_APPLY_AUDIO = 1043,
        IDC_APPLY_LOGIN = 1044,
        IDC_APPLY_PASSWORD = 1045,
        IDC_APPLY_RELAY = 1046,
        IDC_APPLY_PROTOCOL = 1047,
        IDC_APPLY_PTZ = 1048,
        IDC_USE_PTZ = 1451,
        IDC_MULTIPLE_NOTE = 1628,
        IDC_NOTE = 1637,
    };

    // The values shown (the selected cameras' shared values) and the relay
    // list offered, read only.
    CModifyCameras(const camreg::ModifyCamerasValues& values, const RelayList& relays, QWidget* parent = nullptr);

    // Runs the dialog modally over the owner through the prompt service.
    int DoModal(QWidget* owner = nullptr);
    // After IDOK: the apply flags and the values of the checked settings.
    const camreg::ModifyCamerasValues& Values() const { return values_; }

    void accept() override;

private:
    void OnInitDialog();
    void OnApplyCheck();

    camreg::ModifyCamerasValues values_;
    const RelayList& relays_;
    QCheckBox* applyPort_ = nullptr;
    QCheckBox* applyProtocol_ = nullptr;
    QCheckBox* applyAudio_ = nullptr;
    QCheckBox* applyPtz_ = nullptr;
    QCheckBox* applyLogin_ = nullptr;
    QCheckBox* applyPassword_ = nullptr;
    QCheckBox* applyRelay_ = nullptr;
    QLineEdit* port_ = nullptr;
    QComboBox* protocol_ = nullptr;
    QCheckBox* useAudio_ = nullptr;
    QCheckBox* usePtz_ = nullptr;
    QLineEdit* login_ = nullptr;
    QLineEdit* password_ = nullptr;
    QComboBox* relay_ = nullptr;
};
