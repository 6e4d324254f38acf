#pragma once
// The "Relay status" window (dialog 231): the recorder's relays above, their
// client sessions below, in a splitter; refreshed every 3000 ms by a thread
// that asks the recorder for the client sessions (kelm 2610) and the relays
// (kelm 2693).
//
// The GUI thread never waits on the recorder: the refresh thread hands copies
// of what it read to the GUI thread (queued), and a failed request's warning
// is shown on the GUI thread while the refresh thread waits for it to be
// closed (or for its stop event). Closing the window stops the thread; the
// run returns once it has ended, with the events of the program still served
// in the meantime, so nothing it uses is freed under it.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "events/RelayStatusRows.h"
#include "platform/Com.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class CNetworkMngr;
class CNvrAppView;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;

// The upper pane: the relay list with its sort order.
class CRelaysDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 482;
    explicit CRelaysDlg(QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }
    relaystatus::SortOrder Order() const { return order_; }
    // A click on header column k: the new order and its mark; then Refresh.
    void OnColumnClick(int column);

signals:
    void Refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* group_ = nullptr;
    QTreeWidget* list_ = nullptr;
    relaystatus::SortOrder order_;
};

// The lower pane: the client sessions, "Show all clients", the selected
// camera, the totals and Close.
class CClientsDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 483;
    explicit CClientsDlg(QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }
    QCheckBox* ShowAll() const { return showAll_; }
    void SetSelectedCamera(bool showAll, const QString& name);
    void SetTotals(std::int64_t rx, std::int64_t tx);

signals:
    void CloseClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGroupBox* group_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QCheckBox* showAll_ = nullptr;
    QLabel* selected_ = nullptr;
    QLabel* totals_ = nullptr;
    QPushButton* close_ = nullptr;
    QString selectedPrefix_;  // the texts after the language texts, as prefixes
    QString totalsPrefix_;
};

class CPaneDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 231;
    static constexpr int kMinWidth = 640;
    static constexpr int kMinHeight = 480;

    // One request to the recorder: S_OK with the reply, or a failure.
    using Fetch = std::function<HRESULT(int code, QString* reply)>;

    explicit CPaneDlg(QWidget* owner = nullptr);
    ~CPaneDlg() override;  // stops and joins the refresh thread

    // Before the window runs: the recorder's network manager (20 s a request).
    void SetNetworkManager(CNetworkMngr* manager);
    void SetFetch(Fetch fetch);

    // Starts the refresh thread (once); the first pass runs at once.
    bool StartRefresh();
    // Stops the refresh thread without waiting; no list changes afterwards.
    void StopRefresh();
    // Serves the program's events until the refresh thread has ended.
    void WaitForRefreshEnd();
    bool RefreshEnded() const { return ended_.load(); }

    CRelaysDlg* Relays() const { return relays_; }
    CClientsDlg* Clients() const { return clients_; }
    QSplitter* Splitter() const { return splitter_; }
    // How many times the lists were filled from the recorder's replies.
    int ListsShown() const { return listsShown_; }

    void reject() override;  // Close, Esc, the close box

signals:
    void RefreshThreadEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RefreshBody(platform::Event& stop);
    // Shows a warning on the GUI thread; returns when it was closed or stop is set.
    void Warn(const QString& text, platform::Event& stop);
    void OnListsReady(std::vector<relaystatus::RelayRecord> relays,
                      std::vector<relaystatus::ClientSessionRecord> clients);
    void RefreshLists();

    CRelaysDlg* relays_ = nullptr;
    CClientsDlg* clients_ = nullptr;
    QSplitter* splitter_ = nullptr;
    bool splitterPlaced_ = false;
    bool refreshing_ = false;

    Fetch fetch_;
    // The records as last read (GUI thread only).
    std::vector<relaystatus::RelayRecord> relayRecords_;
    std::vector<relaystatus::ClientSessionRecord> clientRecords_;
    int listsShown_ = 0;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    platform::StoppableThread thread_;
};

// Runs the window modally over owner with the view's network manager, and
// returns once its refresh thread has ended; the dialog's result.
int RunRelayStatus(QWidget* owner, CNvrAppView* view, CNetworkMngr* manager);
