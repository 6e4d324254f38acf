#pragma once
// COnvifDiscoveryDlg: finds ONVIF devices on the local network and lets the
// user pick one for the camera add dialog.
//
// The search is done by the discovery library (discovery.dll) on a worker
// thread; it calls back once per device found. The callback only queues the
// device, with the login and password typed in the dialog (a snapshot taken
// when the device is found), and returns at once. Lookup threads, at most
// kLookupThreads at once for a search (devices beyond them wait their turn),
// ask the ONVIF helper library (Strand10.dll) for each device's
// manufacturer, model and firmware, each ask bounded by that library's own
// time-out, and hand a copy of the row to the GUI thread; a device whose
// information cannot be read is listed with its address only. So a device
// that never answers holds up neither the search nor the devices found after
// it. The callback, which the library calls without a context argument,
// finds the dialog through a locked, module-wide context with a generation
// number: rows of an older search or after Close are dropped, and the
// devices of such a search still waiting are dropped unasked. At most
// kMaxRows rows are taken per search.
//
// The GUI thread never waits long for the worker: Discover, Close and the
// destruction make the search end, wait at most 500 ms, and otherwise leave
// the worker detached; it then touches only the libraries (which it keeps
// loaded) and the shared context. Nothing waits for the lookup threads: they
// end on their own when their ask ends, holding the context and the helper
// library meanwhile, never the dialog. They count with the ONVIF calls that
// WaitForOnvifCalls (OnvifCall.h) waits for, as the program does before it
// exits.
//
// Controls by id (objectName): list 1051 (the firmware column 3 has width 0),
// Discover 1052, label 1054, count 1055, check box 1812 with the login 1809
// and password 1029 edits and their labels 1813 and 1814, Select 1 (IDOK),
// Close 2 (IDCANCEL).

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "registration/DiscoveryLogic.h"

class DiscoveryLibrary;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace onvifdiscovery {
struct Context;
struct Worker;
struct FoundRow;
}  // namespace onvifdiscovery

class COnvifDiscoveryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 486;
    enum ControlId : int {
        IDC_LIST = 1051,
        IDC_DISCOVER = 1052,
        IDC_TXT_FOUND = 1054,
        IDC_COUNT = 1055,
        IDC_USE_LOGIN = 1812,
        IDC_TXT_USER_ID = 1813,
        IDC_TXT_PASSWORD = 1814,
        IDC_LOGIN = 1809,
        IDC_PASSWORD = 1029,
    };
    static constexpr int kProbeTimeoutMs = 30000;
    static constexpr int kWorkerWaitMs = 500;
    static constexpr int kSortChars = 2047;
    static constexpr int kMaxRows = 1024;
    static constexpr int kLookupThreads = 8;  // device lookups at once per search
    static constexpr int kAddressLimit = 1024;  // the address result keeps at most 1023 characters
    static constexpr int kTextLimit = 255;

    // Takes the login and password (at most 255 characters each) and the
    // use-login flag that the opener keeps.
    COnvifDiscoveryDlg(const QString& login, const QString& password, int useLogin, QWidget* parent = nullptr);
    ~COnvifDiscoveryDlg() override;

    // Runs the dialog modally over the owner (the active window when none).
    // IDOK: a device was chosen; IDCANCEL: closed; 0: a library was missing
    // or the local address could not be found (a message said so).
    int DoModal(QWidget* owner = nullptr);

    // After IDOK.
    QString GetLogin() const { return login_; }
    QString GetPassword() const { return password_; }
    int GetUseLogin() const { return useLogin_; }
    QString GetAddress() const { return address_; }
    QString GetManufacturer() const { return manufacturer_; }
    QString GetModel() const { return model_; }
    QString GetFirmware() const { return firmware_; }

    int DeviceCount() const { return count_; }
    bool WorkerRunning() const;

    // Where the libraries are loaded from (default: the program's folder).
    void SetLibraryFolder(const QString& folder) { libraryFolder_ = folder; }

    // The local IPv4 address the search starts from. The default is the
    // first interface that is up and not a loopback (FirstLocalIPv4; also
    // what an empty source sets back); tests replace it.
    using LocalAddressSource = std::function<std::optional<QString>()>;
    static void SetLocalAddressSource(LocalAddressSource source);
    static std::optional<QString> FirstLocalIPv4();

    // The service address a device's callback text gives: the part after the
    // first blank, or the whole text without one.
    static QString ServiceAddress(const QString& xaddrs);

    void reject() override;  // Escape and the window's close button: as Close

    // GUI thread: adds the row of a device the search found.
    void AddRow(const onvifdiscovery::FoundRow& row);

private:
    bool LoadLibraries();
    void OnInitControls();
    void Discover();
    void StopWorker();
    void OnBnClickedUseLogin();
    void OnCredentialsEdited();
    void OnOK();
    void OnCancel(int result);
    void Finish();
    std::shared_ptr<DiscoveryLibrary> Discovery() const;
    void OnColumnClick(int column);
    QString Message(QStringView key, const QString& english) const;

    QString login_;
    QString password_;
    int useLogin_ = 0;
    QString address_;
    QString manufacturer_;
    QString model_;
    QString firmware_;
    int count_ = 0;
    discovery::SortState sort_;
    QString localAddress_;
    QString libraryFolder_;
    std::shared_ptr<onvifdiscovery::Context> context_;
    std::shared_ptr<onvifdiscovery::Worker> worker_;

    QTreeWidget* list_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QCheckBox* useLoginBox_ = nullptr;
    QLineEdit* loginEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
};
