#pragma once
// The "Events" window (dialog 221): a Log tab (CEventLogDlg, page 217) with the
// events that arrive while the window is open, filtered by the log filter
// that the recorder keeps too, and a Search tab (CEventSearchDlg, page 218)
// that asks the recorder for stored events; "Print", "Clear" and "Close"
// under them. It is the view's IEventsWindow: one object for the view's whole
// life, whose window is made by Create and ends with Close (the lists start
// empty at every Create).
//
// Every row of both lists is a QTreeWidgetItem carrying its EventListRow
// (events/EventListRow.h), so a row's record lives and dies with its item.
//
// Threads. AddEvent may be called on any thread and never waits for the GUI
// thread: an event from another thread is filtered there, queued (at most
// eventlog::kMaxLogRows waiting, the oldest dropped first) and listed by the
// GUI thread; everything else runs on the GUI thread. The object must outlive
// the threads that call AddEvent. A search asks the recorder on a thread of
// its own while the GUI thread keeps painting and listing events (input is
// held back meanwhile, the wait cursor shows); closing the window during a
// search closes it right after the search.

#include <QDialog>
#include <QRect>
#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/TimeUtils.h"
#include "events/EventListRow.h"
#include "events/EventLogRules.h"
#include "platform/Thread.h"
#include "view/ViewHost.h"
#include "view/writes/EditsWrite.h"

class CEventsDlg;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// How a list's columns follow its rows (the Log list and the Search result
// list): the widths set at initialisation, and whether the user or the
// vertical scroll bar has settled them.
class EventListColumns {
public:
    // Sets the three columns from the list's client width (28 %, 50 %, 22 %;
    // the date column centred) and keeps them.
    void Init(QTreeWidget* list);
    // After rows were added (eventlog::SettleColumns).
    void Settle(QTreeWidget* list);
    bool Settled() const { return settled_; }

private:
    eventlog::ColumnWidths kept_;
    bool settled_ = false;
};

// Builds an events list (report view, single selection, full rows, three
// columns "Camera", "Event", "Date/Time").
QTreeWidget* MakeEventList(QWidget* parent, int id, const QRect& dlu);
// A row of an events list: the three texts and the record in column 0.
QTreeWidgetItem* MakeEventItem(const QString& camera, const QString& event, const QString& dateTime,
                               const EventListRow& row);
// The record a row carries (none for an item without one).
std::optional<EventListRow> EventRowOf(const QTreeWidgetItem* item);
// Removes every row of the list, their records with them.
void ClearEventList(QTreeWidget* list);
// A type list (check boxes): the 17 camera rows by name, then the local-events row.
QListWidget* MakeTypeList(QWidget* parent, const QRect& dlu);
void FillTypeList(QListWidget* list, const eventlog::EventTypeCopy& types, const QString& localEventsText,
                  const std::vector<bool>& checked);
std::vector<bool> TypeChecks(const QListWidget* list);
void CheckAllTypes(QListWidget* list, bool checked);

// The Log page (dialog 217).
class CEventLogDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 217;
    explicit CEventLogDlg(CEventsDlg* owner, QWidget* parent = nullptr);

    // Translates the owner's table copy and shows the filter as check states;
    // the event list starts empty.
    void OnInitDialog(const eventlog::LogFilter& filter);
    // The filter shown as check states again; the page has no edit pending.
    void ShowFilter(const eventlog::LogFilter& filter);
    // Whether the operator changed the check states since they were shown.
    bool Edited() const;
    QTreeWidget* List() const { return list_; }
    QListWidget* Types() const { return types_; }
    QPushButton* ApplyButton() const { return apply_; }
    // A write of an apply of the page was not taken by the recorder (told):
    // Apply is enabled again, also when that was told while the apply ran.
    void EditsNotTaken();
    EventListColumns& Columns() { return columns_; }

private:
    CEventsDlg* owner_;
    QTreeWidget* list_ = nullptr;
    QGroupBox* group_ = nullptr;
    QListWidget* types_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    EventListColumns columns_;
    bool filling_ = false;
    bool notTaken_ = false;  // told while the running apply ran
};

class CEventSearchDlg;

class CEventsDlg : public QDialog, public IEventsWindow {
    Q_OBJECT
public:
    static constexpr int IDD = 221;
    static constexpr int kApplyLogFilterCommand = 32935;
    static constexpr int kLogFilterTimeoutS = 20;

    // Prints or previews a list (the Log list or the Search result list),
    // modally over owner.
    using PrintLog = std::function<void(QWidget* owner, const QTreeWidget* list)>;
    // One search request: the search_param document; S_OK with the reply, or
    // a failure. Called on the search thread.
    using SearchRequestFn = std::function<HRESULT(const QString& request, QString* reply)>;

    explicit CEventsDlg(QWidget* parent = nullptr);
    ~CEventsDlg() override;

    // ---- IEventsWindow ----
    bool Exists() const override { return exists_.load(); }
    void AddEvent(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                  std::uint32_t time) override;
    // Waits for a search request in flight to end before it lets go of the
    // old manager (the view shuts the manager down first, which ends it).
    void SetNetworkManager(CNetworkMngr* manager) override;
    // The recorder's filter read: the window's, and the Log page's check
    // states unless the operator has an edit pending there.
    void SetLogFilter(std::uint64_t serverEvents, std::uint64_t localEvents, const QString& reply) override;
    void ForgetLogFilter() override;
    void SetQueuedWrite(QueuedWriteFn queue) override { queue_ = std::move(queue); }
    bool Create(QWidget* parent) override;
    void ShowSearchTab() override;
    void Show() override;
    void SetLogDuration(const QString& text) override { logDuration_ = text; }

    // "Print" prints through this (none: Print does nothing).
    void SetPrintLog(PrintLog print) { print_ = std::move(print); }
    // Replaces the recorder as the search asks it (tests); none: the network
    // manager's kelm 2651 request (1800 s).
    void SetSearchRequest(SearchRequestFn request) { searchRequest_ = std::move(request); }

    // Command 32935 (the Log page's Apply): the rows whose check the
    // operator changed since the page showed the filter go to the recorder
    // (kelm 2653, queued through SetQueuedWrite's function, else on the
    // network manager): each time the command is built it reads the
    // recorder's filter (kelm 2652) and puts those rows onto it; every other
    // bit goes back as the recorder holds it then (view/writes/ (one file per document)).
    // The filter so made becomes the window's. Refused with a message (false,
    // the edit stays pending) while a recorder is there whose filter was not
    // read, and when the build refuses or cannot read the filter (told).
    bool ApplyLogFilter();
    // "Print", "Clear" and "Close".
    void OnPrint();
    void OnClear();
    void OnClose();

    eventlog::LogFilter LogFilter() const;
    QString LogDuration() const { return logDuration_; }
    const eventlog::EventTypeCopy& EventTypes() const { return types_; }
    CEventLogDlg* LogPage() const { return log_; }
    CEventSearchDlg* SearchPage() const { return search_; }
    QTabWidget* Tabs() const { return tabs_; }
    CNetworkMngr* NetworkManager() const { return manager_; }

    // The search page's request: runs on the search thread while the GUI
    // thread serves its events (input held back). E_FAIL at once without a
    // recorder. A search that is running keeps a Close for its end.
    HRESULT RunSearchRequest(const QString& request, QString* reply);
    bool HasSearchRequest() const;
    // A search (its requests and questions) runs between these two; a Close
    // meanwhile closes the window at SearchEnded. BeginSearch is false while
    // another search runs.
    bool BeginSearch();
    void SearchEnded();
    bool Searching() const { return searching_; }
    // A Close waits for the search's end (the search stops asking).
    bool CloseRequested() const { return closeRequested_; }

    void reject() override;  // Esc

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct PendingEvent {
        QString source;
        QString text;
        EventListRow row;
    };
    void OnInitDialog();
    void ListEvents(const std::vector<PendingEvent>& events);
    void DrainPending();
    // The filter becomes the window's and shows on the Log page.
    void TakeFilter(const eventlog::LogFilter& filter);
    // The Log page shows the filter held: its baseline is the recorder's read.
    void ShowHeldFilter();
    // The write queued on the network manager (the window without a view):
    // told when it waits for the recorder.
    HRESULT QueueOnManager(std::shared_ptr<RecorderWrite> write);
    const TIME_ZONE_INFORMATION& Zone();

    // Names as the pages show them (translated at every Create) and the masks
    // the filter reads on any thread (never changed).
    eventlog::EventTypeCopy types_;
    const eventlog::EventTypeCopy masks_;
    std::atomic<std::uint64_t> serverEvents_;
    std::atomic<std::uint64_t> localEvents_{1};
    // GUI thread: whether the filter is the connected recorder's as read,
    // and the filter the Log page's check states were shown from.
    bool filterRead_ = false;
    eventlog::LogFilter shown_;
    // GUI thread: the recorder's filter as last read, through the filter's
    // reader (none: not read), and what the Log page's edits go onto: that
    // read as the page showed it, then moved by each apply (WindowBaseline).
    std::optional<editmerge::Fields> readFields_;
    WindowBaseline baseline_;
    std::atomic<bool> exists_{false};

    std::mutex pendingLock_;
    std::deque<PendingEvent> pending_;
    bool drainPosted_ = false;

    CNetworkMngr* manager_ = nullptr;
    QueuedWriteFn queue_;
    SearchRequestFn searchRequest_;
    PrintLog print_;
    QString logDuration_;
    bool searching_ = false;
    bool requesting_ = false;
    bool closeRequested_ = false;
    platform::StoppableThread searchThread_;

    TIME_ZONE_INFORMATION zone_;
    qint64 zoneReadAtMs_ = -1;

    QTabWidget* tabs_ = nullptr;
    CEventLogDlg* log_ = nullptr;
    CEventSearchDlg* search_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* close_ = nullptr;
};
