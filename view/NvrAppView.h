#pragma once
// CNvrAppView: the central view, a child window of the main frame that hosts
// the four controls (placeholders "1000" record, "1069" live, "1744" search,
// "1070" monitor) above its status bar ("1875"), and owns the network
// manager, the records of all recorders and cameras, the client settings and
// the view's threads.
//
// A thin façade: other code calls the view by these names; each job lives in
// a part of its own file (see view/README.md), and the state the parts share
// is one plain struct (ViewState). The façade's .cpp is split by job in the
// same sections as this header.
//
// Threads: every operation here runs on the GUI thread unless its comment says
// otherwise; view threads start through Threads() and hand results back with
// Threads().PostToGui.

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/XmlHelpers.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "view/NotificationEvents.h"
#include "view/NotificationQueue.h"
#include "view/SettingsSection.h"
#include "view/StatusBar.h"
#include "view/ViewHost.h"
#include "view/ViewState.h"
#include "view/ViewThreads.h"

class CTextProgressBar;
class QTimer;

class CNvrAppView : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 129;
    static constexpr int kRecordPlaceholder = 1000;
    static constexpr int kLivePlaceholder = 1069;
    static constexpr int kSearchPlaceholder = 1744;
    static constexpr int kMonitorPlaceholder = 1070;
    static constexpr int kStatusBar = CViewStatusBar::kId;

    using Clock = std::function<QDateTime()>;  // local time

    explicit CNvrAppView(QWidget* parent = nullptr);
    // Destroys the window when that was not done, stops the workers and frees
    // what is left; notification texts still queued for the view are freed.
    ~CNvrAppView() override;

    // ==== Wiring (NvrAppView.cpp) ==================================================
    // The windows around the view; call before Create.
    void SetWindows(ViewWindows windows);
    IViewHost* Host() const { return windows_.host; }
    IEventsWindow* EventsWindow() const { return windows_.events.get(); }
    IStatsWindows* StatsWindows() const { return windows_.stats.get(); }
    ISetupDialog* SetupDialog() const { return windows_.setup.get(); }
    // The options the network manager is made with (default: the client's).
    void SetNetworkManagerOptions(NetworkMngrOptions options);
    // The local time the view goes by (tests inject one).
    void SetClock(Clock clock);
    QDateTime LocalNow() const;
    // Where an operator's PTZ hours are read when no setup dialog is handed
    // in (default: the account file). False for an unknown account.
    using PtzScheduleSource = std::function<bool(const QString& login, PtzScheduleMap*)>;
    void SetPtzScheduleSource(PtzScheduleSource source);

    ViewState& State() { return state_; }
    const ViewState& State() const { return state_; }
    ViewThreads& Threads() { return *threads_; }
    // The view's window for messages: the network manager's notify window, and
    // where the setup pages send their apply commands (any thread may post).
    platform::MessageTarget* MessageWindow() const;
    QWidget* Placeholder(int id) const;
    CViewStatusBar* StatusBar() const { return statusBar_; }
    CTextProgressBar* ProgressBar() const { return progress_; }

    // ==== Lifecycle (NvrAppView.cpp) ===============================================
    // Makes the view a child of parent and initialises it (WM_INITDIALOG).
    // False when it was created already.
    bool Create(QWidget* parent);
    bool IsCreated() const { return created_; }
    // Runs the destroy steps once (WM_DESTROY).
    void DestroyWindow();
    bool IsDestroyed() const { return destroyed_; }
    LRESULT OnInitDialog();
    LRESULT OnDestroy();

    // The hosted controls, as the frame created them; then the sinks are advised.
    void SetControls(platform::RecordControl record, platform::LiveControl live, platform::SearchControl search,
                     platform::MonitorControl monitor);

    // 1 when it made the manager, 0 when one exists already.
    int CreateNetworkManager();
    CNetworkMngr* NetworkManager() const { return state_.manager.load(); }
    // Stops every view thread (their stop events set, the manager's requests
    // ended by its Shutdown, then joined), then deletes the manager. The frame
    // calls it from its own destroy, before the view's. Idempotent.
    void StopWorkers();
    // Disconnects the manager and stops the reconnect routine.
    void DisconnectRecorder();
    // any != 0: either session is up; 0: both are. False without a manager.
    // Any thread.
    bool IsRecorderConnected(int any) const;

    // The operator: kept, given to the manager as its recorder login, shown in
    // status-bar part 0 ("User ID: <login>").
    void SetCurrentUser(const QString& login, const QString& password);
    // The operator's account (the exit confirmation presets it).
    void SetCurrentAccount(AccountId id);
    // Every frame command marks the backup progress as seen. Any thread.
    void MarkCommandSeen();

    // The splash window shown while the client starts (and ends).
    bool HasSplash() const;
    void CloseSplash();
    void RaiseSplash();

    // ==== Messages, timers and the status bar (NvrAppViewMessages.cpp) =============
    // The message map, on the GUI thread.
    LRESULT ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // WM_USER+666 from the network manager.
    LRESULT OnConnectionStatus(WPARAM wParam, LPARAM lParam);
    LRESULT OnExclusiveModeMessage(WPARAM wParam, LPARAM lParam);  // WM_APP+5
    LRESULT OnGetSelectedGroup(WPARAM wParam, LPARAM lParam);      // WM_APP+6
    LRESULT OnSecondaryMonitorMessage(WPARAM wParam, LPARAM lParam);  // WM_APP+7
    LRESULT OnNvrListChanged();                                    // WM_COMMAND 32963
    void OnTimer(UINT id);
    void OnSize(int width, int height);
    // Starts or stops one of the view's timers (viewtimer::*).
    void SetTimer(UINT id, int periodMs = 1000);
    void KillTimer(UINT id);
    bool IsTimerRunning(UINT id) const;
    // Status-bar part 1: the connection status text (up to 254 characters),
    // red and bold when ownerDrawn; state 1 trying, 2 connected, 3 disconnected.
    void SetConnectionStatus(const QString& text, bool ownerDrawn, int state);
    QString ConnectionStatusText() const { return connectionText_; }
    // Timer 1: shows the serial counters at once, then every second.
    void StartSerialCounters();
    void StopSerialCounters();
    // A double-click on status-bar part 2 while the backup progress shows
    // opens the search control's backup.
    void OnStatusBarDoubleClick(int part);

    // ==== The settings and record-view sections (NvrAppViewSettings.cpp) ===========
    // Writes the `settings` section of the monitor's file into xmldata (the
    // monitor's window placement and the record control's tree height taken
    // first). 0; E_INVALIDARG without a node.
    HRESULT AddSettings(const XmlNode& xmldata, int monitor);
    // Writes `record_view`. E_FAIL without a node.
    HRESULT AddRecordViewSettings(const XmlNode& xmldata);
    // Reads `settings` of a loaded file (monitor 0: the record and the view's
    // flags; 1..3: the window's rectangle and show command).
    HRESULT ReadSettings(const XmlDocument& document, int monitor, EdgeRect* rect, int* showCmd);
    // The control calls that follow the section (for that monitor).
    void PushSettingsToControls(int monitor, const XmlDocument& document);
    // Reads `record_view` (monitor 0), then gives the record control its panels.
    HRESULT ReadRecordViewSettings(const XmlDocument& document);
    void PushRecordViewToControls();
    // The placement of a monitor's window, when it has one.
    std::optional<MonitorPlacement> GetMonitorPlacement(int monitor) const;
    // The frame stores at exit which secondary monitors were open.
    void SetSecondaryMonitorWord(int word);
    // Bit n for each secondary monitor open now.
    int OpenSecondaryMonitorMask() const;

    // ==== Services for the other parts (NvrAppViewServices.cpp) ====================
    // A line for the events window's log, while it exists and both texts are
    // not empty. Any thread (a worker's line is handed to the GUI thread).
    void AddEventLogLine(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                         std::uint32_t time);
    // 1 when the account may control PTZ now, else 0 (unknown account 0):
    // the row of today's weekday, or the holiday row on a holiday, must have
    // the hour's bit.
    int IsPtzAllowedNow(const QString& login) const;
    // Lookups; the caller holds the camera-list lock while it uses the result.
    CGroupInfo* FindGroupByName(QStringView name) const;
    CRelayInfo* FindRelayByName(QStringView name) const;
    CCameraInfo* FindCameraByKey(DWORD key) const;
    // The index of the camera's recording mode whose event set is (high:low),
    // -1 when none or for no camera.
    static int FindCameraEntryIndex(const CCameraInfo* camera, DWORD low, DWORD high);
    // The timeline-request slot (any thread; nothing happens without the slot).
    void CreateTimelineSlot();
    void PutTimelineRequest(const TimelineRequest& request);
    bool TakeTimelineRequest(TimelineRequest* out);
    void DeleteTimelineSlot();

    // ==== The client settings file and the files beside it (NvrAppViewFiles.cpp) ====
    // Reads one monitor's client settings file (-1: all four) into the view and
    // its controls: 0 read through, 1 nothing or a part.
    int LoadLocalXMLFile(int monitor, EdgeRect* rect, int* showCmd);
    // Writes one monitor's file (-1: all four): 0 saved, 1 not.
    int SaveLocalXMLFile(int monitor);
    // The server file and the presets file: 0 saved, 1 not.
    int SaveServerXMLFile();
    int SavePresetsFile();
    // The sections the live control keeps (audio_setup, serial_setup) handed back.
    void LoadLiveControlSections(int monitor, const XmlDocument& document);

    // ==== Hosted-control events and documents (NvrAppViewControls.cpp) =============
    void AdviseSinks();
    void UnadviseSinks();
    void SaveSearchSettings();

    // ==== Recorder documents (NvrAppViewDocuments.cpp) ==============================
    void AddBuiltInSchedules();
    void EnumerateDisplayMonitors();

    // ==== Connection routines (NvrAppViewConnection.cpp) ===========================
    void StartClientsRoutine();

    // ==== Recorder notifications (NvrAppViewNotifications.cpp) =====================
    LRESULT OnServerEventMessage(WPARAM wParam);  // WM_APP+1
    LRESULT OnLocalEventMessage(WPARAM wParam);   // WM_APP+2
    LRESULT OnTourCommand(WPARAM wParam);         // WM_APP+3
    LRESULT OnSystemEventMessage(WPARAM wParam);  // WM_APP+4
    void StartEventWorkers();
    // The destroy's steps for the queues: intake stops, then the queues go.
    void StopNotificationIntake();
    void ReleaseNotificationQueues();
    // Runs the handlers that match the event: the camera's (camera given) or
    // the client's. text: the comment of a mail. Any thread; the handler
    // records are read under the camera-list lock, the actions run after it.
    void ExecuteEventActions(const EventCamera* camera, std::uint64_t mask, int state, const QString& text);
    // Slot 21 of the live control of monitor 0 (target 0), or of monitor 0 and
    // every open secondary monitor (target -1); other targets E_INVALIDARG.
    // async != 0: queued to the GUI thread (a bounded number in flight, more
    // are refused with E_FAIL), S_OK. async 0 on the GUI thread: made at once,
    // monitor 0's result (S_OK for target -1).
    HRESULT StartMakeAction(int async, int target, LONG cameraKey, LONG id, LONG param, LONG dwell,
                            const QString& text);
    // The queue of WM_APP+1, +2 or +4 (null for another message).
    NotificationQueue* NotificationQueueOf(UINT msg) const;
    // Control actions refused since the start because too many were in flight.
    std::uint64_t DroppedControlActions() const;
    // Event-log lines dropped since the start because too many waited for the GUI thread.
    std::uint64_t DroppedEventLogLines() const;
    // Seam: refreshes the search control's recorder list after a camera's
    // configuration id changed (GUI thread).
    void SetRecorderListRefresh(std::function<void()> refresh);

    // ==== Apply handlers, timeline and log filter (NvrAppViewApply.cpp) ============
    LRESULT OnApplyRecordValues();
    LRESULT OnApplyStorage();
    LRESULT OnCamerasChanged(LPARAM lParam);
    LRESULT OnApplyVideoEncoding();
    LRESULT OnApplyScreenModes();
    LRESULT OnApplyClientSettings();
    LRESULT ApplyNvrPorts();
    LRESULT OnApplyGeneralSettings();
    LRESULT OnApplySerialSetup();
    LRESULT OnApplyAudioSetup();
    LRESULT OnApplyUserAccounts();
    LRESULT OnApplySensorAlarms();
    LRESULT OnApplyHolidays();
    LRESULT OnGeneralScheduleApply(WPARAM wParam, LPARAM lParam);  // WM_APP+150
    LRESULT OnVirtualEventSchedule(WPARAM wParam, LPARAM lParam);  // WM_APP+151
    void StartLogEventsRoutine();

    // ==== The view's dialogs and secondary monitors (NvrAppViewDialogs.cpp) ========
    LRESULT OnApplyEventHandlers(LPARAM lParam);            // WM_COMMAND 32937
    LRESULT OnApplySystemSetup();                           // WM_COMMAND 32964
    LRESULT ShowTimeDifferenceNotice();                     // WM_USER+501
    LRESULT ShowGeneralSchedule(WPARAM mode, LPARAM text);  // WM_USER+868
    void CloseSecondaryMonitor(int monitor);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class MessageWindowTarget;

    void CreateStatusBar();
    void ResolveConfigPaths(bool withSearch);
    void ReadLanguageChoice();
    void ReadPortsFromSettingsFile();
    void ShowBackupProgress();
    void ShowSerialCounters();
    // A message after the destroy: notification texts are freed, the rest dropped.
    LRESULT DropAfterDestroy(UINT msg, WPARAM wParam);

    ViewState state_;
    ViewWindows windows_;
    NetworkMngrOptions managerOptions_ = NetworkMngrOptions::Client();
    Clock clock_;
    PtzScheduleSource ptzSource_;
    std::unique_ptr<MessageWindowTarget> window_;
    std::unique_ptr<ViewThreads> threads_;
    std::unique_ptr<CNetworkMngr> manager_;
    std::unique_ptr<IViewSplash> splash_;
    std::map<int, QWidget*> placeholders_;
    CViewStatusBar* statusBar_ = nullptr;
    CTextProgressBar* progress_ = nullptr;
    std::map<UINT, QTimer*> timers_;
    BackupTexts backupTexts_;
    QString connectionText_;
    bool created_ = false;
    bool destroyed_ = false;
    bool workersStopped_ = false;

    // Recorder notifications (NvrAppViewNotifications.cpp): queues, workers'
    // shared parts, the hand-offs of log lines and control actions.
    struct Notifications;
    void MakeNotificationState();
    void CarryOut(NotificationOutcome outcome);
    void QueueEventLogLine(EventLogEntry line);
    void FlushEventLogLines();
    std::shared_ptr<Notifications> notifications_;
};
