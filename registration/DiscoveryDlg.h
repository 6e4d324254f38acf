#pragma once
// CDiscoveryDlg: lists the maker's devices that answer a discover broadcast
// and lets the user pick one or change its IP settings.
//
// Two modes, chosen by the opener before DoModal: recorder mode (the recorder
// registration page) lists only the maker's recorders and gives the chosen
// one's address and base port; camera mode (the camera registration page)
// lists every other device and also gives its HTTP port.
//
// While it is open the dialog holds the UDP discovery listener. Replies reach
// it on the receive thread, which only copies them into a capped queue; the
// GUI thread adds their rows. Closing stops the listener (which never waits
// for the GUI thread) and drops whatever was still queued.
//
// Changing a device's IP settings sends an unauthenticated broadcast that the
// device obeys, so it is offered only with the setup right the opener grants
// (SetIpChangeAllowed), for the selected row's device, once per confirmation,
// and it is logged.
//
// Controls by id (objectName): list 1051, Discover 1052, IP Change 1053,
// label 1054, count 1055, Select 1 (IDOK), Close 2 (IDCANCEL).

#include <QDialog>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "registration/DiscoveryLogic.h"
#include "registration/DiscoveryProtocol.h"
#include "registration/IpDiscovery.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CDiscoveryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 204;
    enum ControlId : int {
        IDC_LIST = 1051,
        IDC_DISCOVER = 1052,
        IDC_IP_CHANGE = 1053,
        IDC_TXT_FOUND = 1054,
        IDC_COUNT = 1055,
    };
    static constexpr int kTextLimit = 255;       // result texts keep at most 254 characters
    static constexpr int kSortChars = 49;        // characters compared when sorting
    static constexpr int kDiscoverRequests = 3;  // requests per Discover
    static constexpr int kRequestIntervalMs = 100;
    static constexpr std::size_t kMaxRows = 8192;     // devices listed at most
    static constexpr std::size_t kMaxPending = 4096;  // replies waiting for the GUI thread at most

    explicit CDiscoveryDlg(QWidget* parent = nullptr);
    ~CDiscoveryDlg() override;

    // 1: recorder caption, columns and results; 0: camera mode.
    void SetRecorderColumns(int flag) { recorderColumns_ = flag != 0; }
    // 1: only the maker's recorders are listed; 0: only other devices.
    void SetRecorderFilter(int flag) { recorderFilter_ = flag != 0; }
    // Whether the operator may change a device's IP settings (the setup right).
    void SetIpChangeAllowed(bool allowed) { ipChangeAllowed_ = allowed; }

    // Runs the dialog modally over the owner (the active window when none).
    // IDOK: a device was chosen (see the results). IDCANCEL: nothing was
    // chosen, also after an IP change.
    int DoModal(QWidget* owner = nullptr);

    // Results after IDOK: column 0 (address), column 2 (base port) and, in
    // camera mode, column 3 (HTTP port; empty in recorder mode).
    QString GetAddress() const { return address_; }
    QString GetBasePort() const { return basePort_; }
    QString GetHttpPort() const { return httpPort_; }

    int DeviceCount() const { return count_; }
    bool OwnsListener() const { return ownsListener_; }
    // Replies dropped because the queue or the list was full.
    std::uint64_t DroppedReplies() const;

    // The reply callback given to the listener (receive thread): applies the
    // acceptance test and queues a copy of the record.
    void OnDiscoveryReply(const std::uint8_t* data, std::size_t length, const IpDiscovery::Sender& sender);

    void reject() override;  // Escape and the window's close button: as Close

private:
    void BuildControls();
    void OnInitDialog();
    void LoadTexts();
    void DrainReplies();
    // The row of a device not listed yet (the caller adds it), else null.
    QTreeWidgetItem* OnDeviceFound(const discovery::DiscoveryDeviceRecord& record);
    void ShowCount();
    void ClearRows();
    void OnBnClickedDiscover();
    void SendDiscoverRequest();
    void OnOK();
    void OnCancel(int result);
    // Stops the listener and drops what is queued; the dialog takes no more rows.
    void Shutdown();
    void OnColumnClick(int column);
    void OnBnClickedIpChange();
    QString Message(QStringView key, const QString& english) const;
    QTreeWidgetItem* SelectedRow() const;

    // What the receive thread hands over.
    struct Inbox {
        std::mutex lock;
        std::deque<discovery::DiscoveryDeviceRecord> pending;
        bool accepting = false;
        bool drainPosted = false;
        std::uint64_t dropped = 0;
    };
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();

    bool recorderColumns_ = false;
    bool recorderFilter_ = false;
    bool ipChangeAllowed_ = false;
    bool ownsListener_ = false;
    bool closed_ = false;
    QString address_;
    QString basePort_;
    QString httpPort_;
    int count_ = 0;
    std::uint64_t rowsDropped_ = 0;
    discovery::SortState sort_;
    std::unordered_set<std::uint64_t> macs_;  // MACs listed
    int requestsLeft_ = 0;

    QTreeWidget* list_ = nullptr;
    QLabel* foundLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* discoverButton_ = nullptr;
    QPushButton* selectButton_ = nullptr;
    QPushButton* ipChangeButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QTimer* requestTimer_ = nullptr;
};
