#pragma once
// CIpChangeDlg: edits the IP mode, address, subnet mask and gateway of one
// discovered device. The caller fills the settings, runs it and reads them
// back after IDOK.
//
// Controls by id (objectName): mode combo 1060 ("Fixed IP", "DHCP"), address
// fields 1061 (IP address), 1062 (subnet mask), 1063 (gateway), the hidden
// port edits 1064 (base port) and 1065 (HTTP port), labels 1056-1059, 1011,
// 1066, Change 1 (IDOK) and Cancel 2 (IDCANCEL).
//
// Change refuses, with a message that names the field, an address field that
// holds neither nothing nor an IPv4 address, and a port that is not one; a
// refused port edit is shown, since the operator must correct it.

#include <QDialog>
#include <QString>
#include <cstdint>

class CIpAddressEdit;
class QComboBox;
class QLineEdit;

class CIpChangeDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 205;
    enum ControlId : int {
        IDC_TXT_IP_MODE = 1056,
        IDC_TXT_IP_ADDR = 1057,
        IDC_TXT_SUBNET_MASK = 1058,
        IDC_TXT_GATE = 1059,
        IDC_IP_MODE = 1060,
        IDC_IP_ADDRESS = 1061,
        IDC_SUBNET_MASK = 1062,
        IDC_GATEWAY = 1063,
        IDC_BASE_PORT = 1064,
        IDC_HTTP_PORT = 1065,
        IDC_TXT_BASE_PORT = 1011,
        IDC_TXT_HTTP_PORT = 1066,
    };

    // Mode: 0 fixed IP, 1 DHCP (other values: no mode chosen); addresses as
    // 32-bit values, first octet in the most significant byte (a blank field
    // gives 0); after IDOK the ports are ports (1 to 65535) in their one
    // decimal form.
    struct Settings {
        int mode = 0;
        std::uint32_t address = 0;
        std::uint32_t mask = 0;
        std::uint32_t gateway = 0;
        QString basePort;
        QString httpPort;
    };

    explicit CIpChangeDlg(QWidget* parent = nullptr);

    void SetSettings(const Settings& settings) { settings_ = settings; }
    const Settings& GetSettings() const { return settings_; }

    // Runs the dialog modally over the owner (the active window when none): IDOK or IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    void accept() override;  // Change: checks the input first
    void reject() override;

private:
    void OnInitDialog();
    void OnSelChangeIpMode();
    // Each false after a message naming the field, with the focus in it.
    bool ReadAddress(CIpAddressEdit* edit, int labelId, std::uint32_t* out);
    bool ReadPort(QLineEdit* edit, int labelId, QStringView requiredKey, const QString& requiredEnglish,
                  QString* out);
    void Refuse(QLineEdit* field, int labelId, const QString& message);
    void Warn(const QString& message);

    Settings settings_;
    QComboBox* modeCombo_ = nullptr;
    CIpAddressEdit* addressEdit_ = nullptr;
    CIpAddressEdit* maskEdit_ = nullptr;
    CIpAddressEdit* gatewayEdit_ = nullptr;
    QLineEdit* basePortEdit_ = nullptr;
    QLineEdit* httpPortEdit_ = nullptr;
};
