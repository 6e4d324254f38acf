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
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/XmlHelpers.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "view/ControlSinks.h"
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
    // Advises the view's sinks on the live control of monitor 0 and on the
    // record, search and monitor controls (those present and not advised yet).
    void AdviseSinks();
    // Unadvises every advised sink, the secondary monitors' included.
    void UnadviseSinks();
    // The sink of a secondary monitor's live control (1..3), advised and
    // unadvised with its window: E_FAIL when advised already, E_INVALIDARG for
    // another monitor, the control's failure otherwise.
    HRESULT AdviseLiveSink(int monitor);
    HRESULT UnadviseLiveSink(int monitor);
    // The sinks (for the controls that raise events on them).
    CLiveDispEventImpl* LiveSink(int monitor) const;
    CRecordDispEventImpl* RecordSink() const { return recordSink_.get(); }
    CSearchDispEventImpl* SearchSink() const { return searchSink_.get(); }
    CMonitorDispEventImpl* MonitorSink() const { return monitorSink_.get(); }
    // What the sinks hand on to the parts that own the operations (connection
    // routing, timeline and context requests, the recorder commands, the
    // search control's recorder list). Each owner fills its own member:
    //   view->Requests().forwardCommand = ...;
    void SetControlRequests(ControlRequests requests);
    ControlRequests& Requests() { return requests_; }
    const ControlRequests& Requests() const { return requests_; }

    // One operation on one live control or on all (monitor -1: the secondary
    // ones, and monitor 0 too when includeMonitor0 is not 0; below -1: all
    // four). Operations: 0 slot 21 (a, b, c, d, text); 1 slot 25 (a); 2 show
    // the secondary monitor's window with show command a; 3 slot 27 (a, b);
    // 4 slot 20 (text, a); 5 slot 9 (a, text); 6 slot 11 (a, integer b). 0.
    LRESULT CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d, const QString& text,
                             int includeMonitor0);
    // Gives the live control of the monitor (and for monitor 0 the search
    // control) the display-monitor rectangles. 1 when the monitor is not usable.
    int SetMonitorRects(int monitor);
    // True for monitor 0, a number above 3 or required 0; else whether that
    // secondary monitor has both its live control and its window.
    bool HasMonitorControl(int monitor, int required) const;
    // The secondary monitor's window (set by the part that opens it).
    void SetSecondaryMonitorWindow(int monitor, QWidget* window);

    // Events of the controls, as the sinks route them.
    HRESULT OnLiveControlSettings(int monitor, const QString& text, LONG kind);
    HRESULT OnRecordControlSettings(const QString& text, LONG kind);
    // Kind 7 stays in the client; others go to the recorder. 0.
    HRESULT OnControlCommand(int source, const QString& text, LONG kind);
    // S_OK, 1 for an unknown code; code 3 answers 1 or 0; code 19 E_INVALIDARG
    // without the live control of monitor 0.
    HRESULT OnControlNotice(LONG code, LONG a, LONG b);
    HRESULT ControlConnectionRequest(LONG type, LONG a, LONG b, LONG reserved);
    HRESULT ControlTimelineRequest(int source, LONG requestId, const QString& context, LONG value);
    HRESULT ControlContextRequest(const QString& context);
    HRESULT ShowCameraStats(LONG cameraKey);
    // The monitor control's OnReady: the connection request, then view mode 0.
    void OnMonitorReady(LONG command, LONG high, LONG low);
    // 1 when an enabled go-to-preset action of the camera, or a tour step of
    // any camera's action, uses that preset; else 0. Any thread.
    int IsPresetUsed(DWORD cameraKey, int preset);
    // Renumbers the go-to-preset actions after a preset of the camera went.
    void OnPresetDeleted(DWORD cameraKey, int preset);
    // Tells the user once per run that the display could not start.
    void ShowDisplayFailure();

    // Documents for the controls.
    // The camera list to the live control(s): kind bits 1 and 4 add the
    // stream group, 2 connect_state; selection: one entry per camera (0
    // leaves it out), ignored unless it has one per camera. Monitor -1: all
    // four in turn (0). 1 for a monitor not usable; the live control's result.
    HRESULT SetLiveServersXML(LONG kind, int monitor, LONG flag, const std::vector<int>* selection = nullptr);
    // The record control's server list. Any thread. E_POINTER for no out
    // text, E_INVALIDARG when it holds a text already.
    HRESULT GetServerListXML(QString* out);
    // The registered recorders to the monitor control.
    HRESULT SetMonitorNvrConfigXML();
    // The recorder's record state (2640) with the cameras' keys and mode
    // names; *missing: the cameras without complete stream settings (set only
    // when there are some); *changed (may be null): a camera's values
    // changed. A worker's call (the frame's), never on the GUI thread's time.
    HRESULT GetRecordInfoXML(QString* out, QString* missing, int* changed);

    // The search control's settings document.
    // Builds one part (kind 2, 8, 32 or 128) and gives it to the control.
    HRESULT SetSearchSettingsXML(LONG kind);
    // The search control's language texts (kind 512).
    HRESULT SetSearchLocalization();
    // The whole document from the search settings file. GUI thread (a
    // worker's call is queued to it).
    HRESULT SendSearchSettings();
    // Asks the search control for its settings and saves them to the file.
    void SaveSearchSettings();
    // The playback section: read into the client settings when the node has
    // one, else appended from them.
    HRESULT BuildPlaybackXML(const XmlNode& node);
    HRESULT AddSearchGeneralSettings(const XmlNode& node);
    HRESULT AddSearchDisplaySettings(const XmlNode& node);

    // The event handlers and schedules of the settings file of monitor 0:
    // written into xmldata (0, or 1 when it could not be written), and read
    // from a document that parsed and swapped in under the camera-list lock.
    int AddEventHandlerSettings(const XmlDocument& document, const XmlNode& xmldata);
    void ReadEventHandlerSettings(const XmlNode& root);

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

    // ---- hosted-control sinks (NvrAppViewControls.cpp) ----
    std::array<std::unique_ptr<CLiveDispEventImpl>, ViewControls::kMonitors> liveSinks_;
    std::unique_ptr<CRecordDispEventImpl> recordSink_;
    std::unique_ptr<CSearchDispEventImpl> searchSink_;
    std::unique_ptr<CMonitorDispEventImpl> monitorSink_;
    std::array<QPointer<QWidget>, ViewControls::kMonitors> monitorWindows_{};
    ControlRequests requests_;
    void MakeSinks();
};
