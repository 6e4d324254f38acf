#pragma once
// CSerialSetup: the "Serial" page of manager setup. How serial data is relayed
// between a serial port of the PC and the cameras: whether the PC sends to
// and receives from the selected camera or all cameras, which COM port it
// uses with its line settings, and for each camera whether its serial port is
// RS-232 or RS-422/485.
//
// The PC side travels as the live control's serial_setup document (its
// rules in SerialSetupRules.h): the setup dialog hands the page the control's
// text before each run, the apply builds it anew and tells the view (32932),
// which gives it back to the control. A camera's kind goes straight into the
// dialog's camera record (rs_port), which the view takes over on the same
// command. The page keeps its values between runs; a text that does not
// parse leaves them as they were.
//
// Control ids (objectNames): send group 1624 with 1490 off, 1465 selected
// camera, 1466 all cameras; receive group 1483 with 1493 off, 1494 selected
// camera, 1495 all cameras; camera group 1625 with the grid 5910; PC group
// 1626 with the lists 1484 port, 1485 bit rate, 1486 data bits, 1487 parity,
// 1488 stop bits and their labels 1011, 1140, 1496, 1497, 1498.
//
// GUI thread only.

#include <QPointer>
#include <QString>
#include <vector>

#include "platform/Messages.h"
#include "setup/SerialSetupRules.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"
#include "widgets/PropertyPage.h"

class QComboBox;
class QRadioButton;

class CSerialSetup : public PropertyPage, public ISerialSetup, private CGridCtrl::CListener {
public:
    static constexpr int IDD = 480;
    static constexpr int IDC_SEND_GROUP = 1624;
    static constexpr int IDC_SEND_OFF = 1490;
    static constexpr int IDC_SEND_SELECTED = 1465;
    static constexpr int IDC_SEND_ALL = 1466;
    static constexpr int IDC_RECEIVE_GROUP = 1483;
    static constexpr int IDC_RECEIVE_OFF = 1493;
    static constexpr int IDC_RECEIVE_SELECTED = 1494;
    static constexpr int IDC_RECEIVE_ALL = 1495;
    static constexpr int IDC_CAMERA_GROUP = 1625;
    static constexpr int IDC_GRID = 5910;
    static constexpr int IDC_PC_GROUP = 1626;
    static constexpr int IDC_PORT_LABEL = 1011;
    static constexpr int IDC_PORT = 1484;
    static constexpr int IDC_BITRATE_LABEL = 1140;
    static constexpr int IDC_BITRATE = 1485;
    static constexpr int IDC_DATABIT_LABEL = 1496;
    static constexpr int IDC_DATABIT = 1486;
    static constexpr int IDC_PARITY_LABEL = 1497;
    static constexpr int IDC_PARITY = 1487;
    static constexpr int IDC_STOPBIT_LABEL = 1498;
    static constexpr int IDC_STOPBIT = 1488;
    // Grid columns.
    static constexpr int kCameraColumn = 0;
    static constexpr int kSerialPortColumn = 1;
    // The view's command on apply.
    static constexpr UINT ID_APPLY_SERIAL_SETUP = 32932;

    CSerialSetup();
    ~CSerialSetup() override;

    // ---- ISerialSetup --------------------------------------------------------
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, int setupRights) override;
    void SetConfigXML(const QString& text) override;
    void SetCameraList(CameraList* cameras) override;
    HRESULT GetSerialConfigXML(QString* text) const override;
    int GetSendMode() const override { return settings_.sendMode; }
    int GetReceiveMode() const override { return settings_.receiveMode; }

    // The values the page holds (as the last parse or apply left them).
    const serialsetup::SerialSettings& Settings() const { return settings_; }
    // Where the apply command goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    CGridCtrl* Grid() const { return grid_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;

private:
    // CGridCtrl::CListener
    void OnModified(int id, int column, VARIANT value) override;

    void BuildControls(QWidget& window);
    void FillLists();
    void FillCameraGrid();
    void OnPortChanged();
    void EnableLineSettings(bool enable);
    platform::MessageTarget* ViewTarget() const;

    serialsetup::SerialSettings settings_;
    QString config_;  // the current serial_setup document; null: none
    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    int setupRights_ = 0;
    CameraList* cameras_ = nullptr;
    std::vector<CCameraInfo*> rowCameras_;  // the record of each grid row

    CGridCtrl* grid_ = nullptr;
    QComboBox* port_ = nullptr;
    QComboBox* bitrate_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    std::vector<QRadioButton*> send_;     // off, selected camera, all cameras
    std::vector<QRadioButton*> receive_;  // the same
};
