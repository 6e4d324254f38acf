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
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/EditMerge.h"
#include "view/writes/EditsWrite.h"
#include "common/RecorderTags.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "common/XmlHelpers.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "view/ClientFileSections.h"
#include "view/ApplySeams.h"
#include "view/CameraRenewal.h"
#include "view/ControlSinks.h"
#include "view/ConnectionHooks.h"
#include "view/FailedSaves.h"
#include "view/NotificationEvents.h"
#include "view/NotificationQueue.h"
#include "view/NotifyWindow.h"
#include "view/SettingsSection.h"
#include "view/MonitorWindowRect.h"
#include "view/RecorderKeep.h"
#include "view/StatusBar.h"
#include "view/UnsentSettings.h"
#include "view/ViewHost.h"
#include "view/ViewState.h"
#include "view/ViewThreads.h"
#include "view/writes/ServersConfig.h"

class CTextProgressBar;
struct ConfigLoadResult;
class ContextRequestQueue;
class QTimer;
class TimelineWorker;
namespace connection {
struct CameraBuild;
struct RecorderNetwork;
}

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
    INvrRegistration* NvrRegistration() const { return windows_.registration.get(); }
    // The modal windows the program hands the view (each may be absent).
    const ViewDialogFactories& DialogFactories() const { return windows_.dialogs; }
    // The options the network manager is made with (default: the client's).
    void SetNetworkManagerOptions(NetworkMngrOptions options);
    // The local time the view goes by (tests inject one).
    void SetClock(Clock clock);
    QDateTime LocalNow() const;
    // Where an operator's PTZ hours are read. The view's own (also for an
    // empty source): the setup dialog's while one is handed in, else the
    // account file. False for an unknown account.
    using PtzScheduleSource = std::function<bool(const QString& login, PtzScheduleMap*)>;
    void SetPtzScheduleSource(PtzScheduleSource source);

    ViewState& State() { return state_; }
    const ViewState& State() const { return state_; }
    // What the client keeps for each recorder (RecorderKeep.h): GUI thread,
    // what touches the camera list under its lock.
    RecorderKeep& Keep() { return keep_; }
    const RecorderKeep& Keep() const { return keep_; }
    ViewThreads& Threads() { return *threads_; }
    // The view's window for messages: the network manager's notify window, and
    // where the setup pages send their apply commands (any thread may post).
    platform::MessageTarget* MessageWindow() const;
    // The network manager's notify window: on a thread of its own, it puts
    // notifications into their queues and hands connection changes and tour
    // commands to MessageWindow (NotifyWindow.h). Made with the manager, null
    // before and once the workers stopped.
    platform::MessageTarget* NotifyTarget() const;
    NotifyWindow* NotificationWindow() const { return notifyWindow_.get(); }
    QWidget* Placeholder(int id) const;
    CViewStatusBar* StatusBar() const { return statusBar_; }
    CTextProgressBar* ProgressBar() const { return progress_; }

    // ==== Lifecycle (NvrAppView.cpp) ===============================================
    // Makes the view a child of parent and initialises it (WM_INITDIALOG).
    // False when it was created already.
    bool Create(QWidget* parent);
    bool IsCreated() const { return created_; }
    // Runs the destroy steps once (WM_DESTROY). Files that could not be saved
    // are told at the end, in one message.
    void DestroyWindow();
    // The close was asked from outside the program (a termination signal):
    // the message of the destroy steps closes by itself after `limit`, so
    // that the close ends with nobody there to answer it.
    void SetUnattendedClose(std::chrono::milliseconds limit) { closeMessageLimit_ = limit; }
    // A termination signal closes the program (GUI thread): a close that asks
    // about the settings not sent yet, or waits for the recorder to take them,
    // asks and waits no more; the termination's own close follows, and the
    // stop logs what was not sent, also what a page let go unsent as the
    // close ended its wait (HoldUnsentWrite).
    void SetClosingOnTermination();
    bool IsDestroyed() const { return destroyed_; }
    LRESULT OnInitDialog();
    LRESULT OnDestroy();

    // The hosted controls, as the frame created them; then the sinks are advised.
    void SetControls(platform::RecordControl record, platform::LiveControl live, platform::SearchControl search,
                     platform::MonitorControl monitor);

    // 1 when it made the manager, 0 when one exists already.
    int CreateNetworkManager();
    CNetworkMngr* NetworkManager() const { return state_.manager.load(); }
    // The first half of StopWorkers, which waits for nothing: every view
    // thread's stop event is set and the manager is told to stop (its waits on
    // the recorder end). The frame calls it before it ends what else waits on
    // recorders, so that no join waits for another's wait. Idempotent.
    void RequestStopWorkers();
    // Stops every view thread (RequestStopWorkers, then the manager's Shutdown
    // and the joins), then deletes the manager. The frame calls it from its
    // own destroy, before the view's, and joins its own threads that use the
    // manager in joinOthers (run once the manager is shut down, before it is
    // deleted). Idempotent.
    void StopWorkers(const std::function<void()>& joinOthers = {});
    // Disconnects the manager and stops the reconnect routine.
    void DisconnectRecorder();
    // any != 0: either session is up; 0: both are. False without a manager.
    // Any thread.
    bool IsRecorderConnected(int any) const;
    // The network page's apply dropped the link on purpose (the recorder's
    // network values changed), and the control session has not been reported
    // up since: what else that apply sends waits for the new link, which the
    // operator sees come (GUI thread).
    bool IsReconnectingAfterNetworkChange() const { return droppedForNetworkChange_; }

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
    // A connection's read of monitor 0's file: once this run handed the file
    // to the live control, the file is no newer than what the run holds, so
    // what a save would write now is read back instead (what the operator
    // changed since the last save stays); before that, LoadLocalXMLFile.
    int ReloadLocalXMLFile(int monitor, EdgeRect* rect, int* showCmd);
    // Writes one monitor's file (-1: all four): 0 saved, 1 not.
    int SaveLocalXMLFile(int monitor);
    // The server file and the presets file: 0 saved, 1 not.
    int SaveServerXMLFile();
    int SavePresetsFile();
    // The sections the live control keeps (audio_setup, serial_setup) handed back.
    void LoadLiveControlSections(int monitor, const XmlDocument& document);
    // The path of a monitor's client settings file ("ravelmclient<n>.ncf" for
    // 1..3); empty for another monitor or before the data folder is known.
    QString GetLocalXMLFilePath(int monitor) const;
    // The camera entries of the server file refine the cameras held (0 all
    // read); the recorder entries are appended to the recorder list. 1 when
    // the file is missing or does not load.
    int LoadServerXMLFile();
    int LoadNVRXMLFile();
    // The presets file handed to monitor 0's live control: 0, or 1 when it is
    // missing, does not load or there is no live control.
    int LoadPresetsFile();
    // Appends the mode's `automatic` element to a layout; 1 for an unknown mode.
    HRESULT AddModeSettings(int mode, const XmlNode& layout);
    // Builds the live settings document of the monitor (-1: all four) and
    // hands it to its live control: 0, or 1 when the monitor is not usable.
    int SetLiveSettingsXML(int monitor);
    // Monitor 0's audio and serial set-up into xmldata (the copy last loaded
    // or saved when the control cannot give them). E_FAIL without a node.
    HRESULT AddAudioSetupSettings(const XmlNode& xmldata);
    HRESULT AddSerialSetupSettings(const XmlNode& xmldata);
    // The audio set-up as the setup dialog's audio page builds it. -1 for no
    // out text, 1 without a setup dialog or when it cannot build it.
    int GetAudioXML(QString* text);
    // The event-handler sections of monitor 0's file: the view's own writer
    // and reader (AddEventHandlerSettings, ReadEventHandlerSettings) from its
    // making; a test may put its own. `read` gets only a document that
    // parsed, builds the lists aside and puts them in place of the view's
    // under the camera-list lock. An empty member restores the view's own.
    struct HandlerFileSections {
        std::function<HRESULT(CNvrAppView& view, const XmlNode& xmldata)> write;
        std::function<HRESULT(CNvrAppView& view, const XmlDocument& document)> read;
    };
    void SetHandlerFileSections(HandlerFileSections sections);
    static HandlerFileSections OwnHandlerFileSections();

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
    // search control's recorder list): the view's own from its making
    // (OwnControlRequests); a test may replace one:
    //   view->Requests().forwardCommand = ...;
    void SetControlRequests(ControlRequests requests);
    ControlRequests OwnControlRequests();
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
    // Kind 7 stays in the client (0); others go to the recorder: the outcome
    // of the send (ForwardControlCommand), so a control never hears "sent"
    // for a document that did not go out.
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
    // The search control's own parts as a save of the file takes them; none
    // when the control gives no document.
    std::optional<XmlDocument> ControlSearchDocument();
    // The playback section: read into the client settings when the node has
    // one, else appended from them.
    HRESULT BuildPlaybackXML(const XmlNode& node);
    HRESULT AddSearchGeneralSettings(const XmlNode& node);
    HRESULT AddSearchDisplaySettings(const XmlNode& node);

    // The event handlers and schedules of the settings file of monitor 0:
    // written into xmldata (0, or 1 when it could not be written), and read
    // from a document that parsed and swapped in under the camera-list lock.
    int AddEventHandlerSettings(const XmlNode& xmldata);
    void ReadEventHandlerSettings(const XmlNode& root);

    // ==== Recorder documents (NvrAppViewDocuments.cpp) ==============================
    // The servers configuration (command 2609) for the apply mask: -1 without
    // an out text, 0 built, -2 when it could not be built (*out untouched,
    // nothing to send). Every camera gets "admin" access first. GUI thread
    // (the live control's tours are asked for).
    int BuildServersConfigXML(QString* out, int applyMask, int flag);
    // The same with the MPEG-TS destination list the configuration carries
    // (when the mask asks for one); nothing: the network page's, if it shows.
    int BuildServersConfigXML(QString* out, int applyMask, int flag, const std::optional<QString>& destinations);
    // Builds the document and queues it with command 2609 (20 s): S_OK queued,
    // E_FAIL when it could not be built (nothing is sent), else the manager's
    // result (E_FAIL without a manager).
    HRESULT SendServersConfig(int applyMask);
    // A hosted control's document of camera addresses: each named camera's
    // connection state becomes `state`. Any thread (takes the camera-list lock).
    void SetConnectStateFromXML(const QString& xml, int state);
    // A camera's `rec_cfg` into its `server` element / from the recorder's.
    // The caller holds the camera-list lock. -1 when an argument is missing.
    int BuildRecordSettingsXML(XmlNode& server, const CCameraInfo* camera);
    int ParseRecordSettingsXML(const XmlNode& recCfg, CCameraInfo* camera);
    // The storage configuration (command 2643) of the disks with the view's
    // delete-old setting, or the one given (the storage page's, which
    // becomes the view's only once the recorder took it): -1 without an out
    // text, else 0.
    struct DeleteOldSetting {
        int flag = 0;
        int days = 0;
    };
    int BuildStorageConfigXML(QString* out, const std::vector<StorageDiskInfo>& disks, int forceCreate,
                              std::optional<DeleteOldSetting> deleteOld = std::nullopt);
    // The storage status (2642) and the controls' data (2704) from the second
    // session: E_INVALIDARG without an out text, E_FAIL without a manager,
    // else the manager's result. Any thread.
    HRESULT GetStorageStatus(QString* out);
    HRESULT RequestControlData(QString* out);
    // Reads a storage status reply into the view (the frame's worker thread
    // calls it; the page and events-window hand-offs go to the GUI thread).
    // The five replies after a storage apply are skipped.
    void RefreshStorageList(const QString* status);
    // The storage apply's part: the page's setting and disks become the view's
    // (and `made`, what the write made of the recorder's values, what its
    // next edits go onto) and the next five status replies are skipped.
    void TakeStorageApply(int deleteOldFiles, int days, const std::vector<StorageDiskInfo>& disks,
                          std::optional<editmerge::Fields> made = std::nullopt);
    // Fills the holiday list from the recorder's holidays document and hands it
    // to the live control: S_OK, or E_FAIL when the text has no root element
    // (the list is then empty). Any thread.
    HRESULT FillHolidaysByXML(const QString& xml);
    // Runs the holiday dialog over the recorder's holidays; on OK sends the
    // dates edited (WriteHolidays): a refused send is shown and the old list
    // kept; an edit refused, or not sent because the holidays could not be
    // read, is told and the dialog runs again with it. 0; E_FAIL when no
    // dialog can be made.
    HRESULT ShowHolidaySetup();
    using HolidayDialogFactory = std::function<std::unique_ptr<IHolidayDialog>()>;
    void SetHolidayDialogFactory(HolidayDialogFactory factory);
    // Appends the search control's recorder list (`servers`) to parent. 0;
    // E_INVALIDARG without a parent element.
    HRESULT BuildServersListXML(XmlNode& parent);
    // One display monitor found by the enumeration (the primary goes first).
    void EnumMonitorProc(const EdgeRect& rect);
    // Where the display monitors come from (the view's own, also for an empty
    // source: the screens Qt knows).
    using ScreenSource = std::function<std::vector<EdgeRect>()>;
    void SetScreenSource(ScreenSource source);
    // "Full-on" and "Full-off" as the first two handler schedules, when the
    // list does not start with them already (a loaded settings file puts them there).
    void AddBuiltInSchedules();
    void EnumerateDisplayMonitors();
    // The removal of old AVI files from the cameras' FTP folders: one pass
    // (the number of files deleted), and the routine that runs a pass every
    // hour until the view stops. Nothing in the client starts the routine.
    int CleanupFtpAviFilesPass();
    int CleanupFtpAviFiles(ViewThreadContext& context);
    bool StartAviCleanupThread();

    // ==== Connection routines (NvrAppViewConnection.cpp) ===========================
    // How long the connection routines wait (tests shorten them).
    struct ConnectionTimings {
        int spacingMs = 5000;          // from a disconnection to the next connection
        int disconnectPauseMs = 1000;  // before the controls hear of a disconnection
        int retryWaitMs = 1000;        // between failed requests of the reconnect routine
        int settleMs = 600;            // before the cameras are pushed again
        int pollPeriodMs = 20000;      // the client poll
        int requestTimeoutS = 20;
        int networkSendTimeoutS = 30;  // the recorder network document
        // An apply's queued write, the recorder connected: how long the apply
        // waits for the recorder to take it before it is told as waiting.
        int answerWaitMs = 10000;
    };
    void SetConnectionTimings(const ConnectionTimings& timings);
    // Milliseconds since an arbitrary start that never goes back (tests inject one).
    using Ticks = std::function<qint64()>;
    void SetTicks(Ticks ticks);
    // Operations of the other parts that the connection routines call: the
    // view's own from its making (OwnConnectionHooks); a test may replace one.
    ConnectionHooks& Hooks() { return hooks_; }
    ConnectionHooks OwnConnectionHooks();

    // A connection request of a control or the frame (type, a, b; the fourth
    // value is not read). Types 1, 2: the splash closes; 3: disconnect; 4:
    // connect to the recorder of UID (a high, b low); 10-12: a panel's state;
    // 40: connect to the recorder at list index a. Any thread (a call from
    // another thread is handed to the GUI thread). 0.
    LRESULT OnNvrConnectionState(LONG type, LONG a, LONG b, LONG reserved = 0);
    // Where a connection request comes from decides what is taken: the
    // search control's only for type 40, the monitor control's followed by
    // view mode 0, the frame's only types 3 and 4. A control's goes through
    // Requests().connectionState (the view's OnNvrConnectionState).
    enum class ConnectionSource { Record, Live, Search, Monitor, Frame };
    LRESULT RouteConnectionRequest(ConnectionSource source, LONG type, LONG a, LONG b, LONG reserved = 0);
    // Milliseconds until a connection request that waits for the spacing runs, -1 for none.
    int PendingConnectionDelay() const;
    // The reconnect routine for the current recorder (once per connection).
    // Started so (as the frame does at its creation) it logs in to nothing:
    // it waits until a connection is there.
    void StartReconnectRoutine();
    void StartClientsRoutine();
    // The connected recorder's UID (~0 for none). Any thread.
    std::uint64_t ConnectedRecorderUid() const { return state_.connection.uid.load(); }

    // Any thread but the GUI thread: the recorder's ports, DNS and IP values
    // into the client settings and the network page (handed to the GUI thread,
    // where they are taken while the connection `serial` is still the current one).
    void LoadNvrNetworkSettings(std::uint64_t serial);
    // Any thread: the time sync the client's options ask for; non-zero sends
    // the PC's time to the recorder (2692), 0 asks the recorder to set its
    // cameras' clocks (2688). Never queued: it goes only while the control
    // session is up (the PC's clock read as it goes out), on the calling
    // thread (from the GUI thread on a view thread of its own); one the
    // recorder does not take is logged. A control session that comes back
    // runs the sync the options ask for once (ResyncAfterOutage).
    void SyncRecorderTime(int flag);
    // The operator's "Synchronize now" (2688): queued like his other
    // settings, told when it waits for the recorder.
    HRESULT SyncCameraClocksNow();
    // MPEG-TS destination numbers a live control reports for cameras.
    void SetMPEGTSDestination(const QString& text);
    // Any thread but the GUI thread: the recorder's stream settings of every
    // camera (request null) or of those the request names, filled into the
    // camera records where they have no value. 0; the DOM's result when the
    // reply has no root element.
    int GetVideoSettings(const QString* request = nullptr);

    // The recorder's camera list as last read (CameraRenewal.h). Any thread:
    // the recorder says its configuration changed (or its control session came
    // back, when notifications may have been missed): the list is stale, and
    // the client poll reads it again at once.
    void MarkCamerasChanged();
    bool IsCameraListStale() const { return freshness_.Stale(); }
    // GUI: a stale list is read again now (while the GUI thread waits behind
    // the busy window) and put in place; true when the list held is as new as
    // the recorder's (also when no list is held). Before anything is written
    // over the list, and as the setup dialog opens.
    bool EnsureCameraListFresh();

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
    // The search control's recorder list refreshed after the cameras were read
    // again with their configuration ids (GUI thread): the view's own (its
    // recorder list part to the search control) unless a test puts another;
    // empty restores the view's own.
    void SetRecorderListRefresh(std::function<void()> refresh);
    void RefreshRecorderList();
    // The local-event and server-event queues emptied (the system-event queue stays).
    void ClearRecorderEventQueues();

    // ==== Apply handlers, timeline and log filter (NvrAppViewApply.cpp) ============
    LRESULT OnApplyRecordValues();
    LRESULT OnApplyStorage();
    LRESULT OnCamerasChanged(LPARAM lParam);
    LRESULT OnApplyVideoEncoding(LPARAM lParam);
    LRESULT OnApplyScreenModes();
    LRESULT OnApplyClientSettings();
    LRESULT ApplyNvrPorts();
    // 0, or E_FAIL when the page's holidays edit was not taken (the page keeps it pending).
    LRESULT OnApplyGeneralSettings();
    LRESULT OnApplySerialSetup();
    LRESULT OnApplyAudioSetup();
    LRESULT OnApplyUserAccounts();
    LRESULT OnApplySensorAlarms();
    LRESULT OnApplyHolidays();
    LRESULT OnGeneralScheduleApply(WPARAM wParam, LPARAM lParam);  // WM_APP+150
    LRESULT OnVirtualEventSchedule(WPARAM wParam, LPARAM lParam);  // WM_APP+151
    void StartLogEventsRoutine();
    // The log-events routine's body (on its view thread, for the run): reads
    // the event-log filter once for each connection, hands it to the events
    // window while that connection is the current one and tells the frame
    // the event log can be shown.
    void GetLogEventsRoutine(ViewThreadContext& context);
    // A control asks for timeline data (source 1 record control, 0 live
    // control of monitor 0, 256 a secondary monitor's): only the newest
    // request waits; the timeline worker serves it. 0.
    LRESULT QueueTimelineRequest(int source, LONG requestId, const QString& context, LONG value);
    // The timeline worker ends its run (its request in flight is ended by the
    // manager) and its thread is joined; the next request starts it again.
    void StopTimelineRequests();
    TimelineWorker* Timeline() const { return timeline_.get(); }
    // The record control asks for the recorder's data of one context: queued
    // for the context worker, which asks 2625 and 2626 and hands both answers
    // to the record control (slot 15). 0.
    LRESULT StartContextRequest(const QString& context);
    // The work of one context request (on the context worker).
    void RequestRecordContext(const QString& context);
    // The parts the apply handlers call that are filled from elsewhere.
    ViewApplySeams& ApplySeams() { return applySeams_; }
    // Queues the servers configuration (2609) when the setup dialog flagged a
    // change, and then clears the flag; the flag stays when nothing was queued.
    // When the manager drops a queued one, the setup dialog is told which
    // changes it carried (setupNotTaken), so that they can be applied again.
    // False (the operator told, the flag kept) when a recorder is connected
    // and the configuration would carry a camera list that is not its list
    // as read in this run; true otherwise.
    bool RebuildServersConfig();
    // Whether a servers configuration of that mask may go: one that carries
    // the camera list only once the connected recorder's list was read.
    bool ServerListReadFor(int mask) const;
    // The connected (or connecting) recorder's identity as the view's files
    // name it: its UID as decimal text; "" when none was asked for.
    QString ConnectedRecorderId() const;
    // A configuration request of a hosted control (source 1 record control,
    // 0 live control of monitor 0, 256 a secondary monitor's), by its kind:
    // the manager's answer to the queued command (E_FAIL without a manager),
    // S_OK for a kind that stays in the client, S_FALSE for an unknown kind.
    HRESULT ForwardControlCommand(int source, const QString& text, int kind);
    // The privileges document to the record control (slot 11) and every live
    // control (slot 9, kind 7).
    void BuildPrivilegesXML();
    // How a page's apply hands the setup dialog's cameras back: the record
    // page's carries what the cameras reported as its page opened (another
    // page's leaves that as the dialog showed it: the cameras' report is no
    // edit), the camera page's the relays it holds.
    struct CameraApply {
        bool withReport;            // (no member initialisers: `{}` is a default argument below)
        const RelayList* relays;
    };
    // What the setup dialog's pages changed in its camera list since it was
    // handed the view's (or took it back last): the fields of the recorder's
    // servers configuration it changed (its cameras rendered as that
    // document's fields as it showed them and as it hands them back, onto the
    // document it was shown: editmerge::Onto) wait for the servers
    // configuration that carries them; the view's list takes them at once
    // (TakeCameraListEdits, member by member), the configuration ids carried
    // over by identity, then `alsoUnderLock` (under the camera-list lock).
    // False when an edit meets a change made on the recorder's document as
    // the view holds it (the one rule the configuration's build keeps too):
    // nothing is taken and the operator is told which cameras (the page
    // stays changed).
    bool TakeCamerasFromDialog(const std::function<void()>& alsoUnderLock = {}, CameraApply apply = {});
    // The record page fetched the cameras' values as it opened (with "Get
    // settings whenever Record setup is opened"): `before` its cameras before
    // the fetch, `reported` after. That is the cameras' report, not the
    // operator's edit: only the record page's apply sends it (GUI thread).
    void NoteCamerasReport(const CameraList& before, const CameraList& reported);
    // The manager dropped a queued configuration command (any thread): the
    // operator is told which settings did not reach which recorder.
    void ReportDroppedCommand(const PendingCommand& dropped);
    // Queues a command for the recorder (SetCmd queued) and, when it waits
    // for the control session, tells the operator so (any thread: from
    // another one the telling goes to the GUI thread). The manager's answer
    // (E_FAIL without a manager).
    HRESULT QueueForRecorder(int code, const QString& text);
    // Tells the operator that the settings of that command wait for the
    // recorder, when hr says so (kQueuedUntilConnected); any thread.
    void TellIfWaiting(HRESULT hr, int code);
    void TellIfWaiting(HRESULT hr, const QString& name);
    // After an apply queued a write of that code while the recorder is
    // connected: the GUI thread waits behind the busy window (which the
    // operator may leave) for the queue to send it, at most the answer wait
    // (ConnectionTimings::answerWaitMs). One still queued then (a recorder
    // connected that does not answer, one that went away meanwhile) is told
    // as waiting for the recorder, as one queued while it is away; it is
    // named at the close. A refusal or a drop meanwhile is told by its
    // report. GUI thread.
    void TellIfUnanswered(int code);
    // The recorder at that address as the operator knows it: its name in the
    // registration and the address, or the address alone (GUI thread).
    QString RecorderCalled(const QString& host, int port) const;
    unsent::RecorderCalled RecorderNaming() const;  // RecorderCalled as a function

    // ---- Writes to the recorder, each built when it goes out (view/writes/EditsWrite.h) ----
    // Queues a write; when it waits for the control session, the operator is
    // told so (any thread). The manager's answer (E_FAIL without a manager).
    HRESULT QueueWrite(std::shared_ptr<RecorderWrite> write);
    // A write the recorder must confirm before the apply goes on: read, built
    // and sent on a view thread while the GUI thread waits behind a modal busy
    // window (painting and timers go on, user input waits). One such send at
    // a time: the next waits its turn. S_OK sent; S_FALSE nothing to send (the
    // recorder holds the edits); kApplyRefusedAndTold when the build refused
    // or could not read (told here: the window keeps its edits); E_FAIL when
    // the recorder is not connected or did not take the command (not told).
    // *built, when given, is what the build gave.
    HRESULT WriteNow(std::shared_ptr<RecorderWrite> write, int timeoutS, WriteBuild* built = nullptr);
    // A queued write an apply makes. With the recorder connected it is built
    // once now (the GUI thread waits; the operator may leave the wait), so that
    // a refusal is told while the window still holds the edits; then it is
    // queued, to be built again as it goes out. Without the recorder it is
    // queued at once (told that it waits). The manager's answer when queued;
    // S_FALSE when there is nothing to send; kApplyRefusedAndTold when refused
    // or the wait was left (the window keeps its edits); E_FAIL.
    HRESULT ApplyQueuedWrite(std::shared_ptr<RecorderWrite> write, WriteBuild* built = nullptr);
    // What the operator is told of a write the recorder did not get: the
    // build's refusal, or "Failed settings." with why (GUI thread).
    void TellWriteNotSent(const WriteBuild& build);
    // "Failed settings." with why a write WriteNow gave back unsent or
    // unconfirmed (not refused) did not go through (`built`, what it gave).
    void TellWriteFailed(const RecorderWrite& write, const WriteBuild& built);
    // The manager's build of a queued write refused it, or could not read what
    // it rests on (any thread): the operator is told which settings did not
    // reach which recorder, and why.
    void ReportRefusedWrite(const PendingCommand& refused, const QString& reason);
    // How long the applies' synchronous sends wait for the recorder (30 s).
    void SetApplySendTimeout(int seconds) { applySendTimeoutS_ = seconds; }
    // The network page's edits of the MPEG-TS destinations: the list as the
    // page showed it and as the operator left it (keyed fields:
    // writedocs::MpegTsFields), a difference taken onto the recorder's list
    // the page was handed (read through the same reader), or onto the edits
    // still waiting, or onto what the last configuration that carried them
    // stands on once the recorder took it (WindowBaseline). Held for the servers
    // configuration that carries them: it puts them onto the destinations the
    // recorder holds at its send (writedocs::MpegTsDestinations). A later
    // apply's edits stand on these; a connection to a recorder drops them,
    // and so does the configuration that carried them once the recorder took
    // it (a later apply's stand on this one's). GUI thread.
    struct MpegTsEdits {
        editmerge::Fields shown;   // what the merge at the send takes them against
        editmerge::Fields edited;
        unsigned apply = 0;        // the page's apply that made them (WindowBaseline::Applied)
        std::optional<editmerge::Fields> made;  // what the configuration that carried them made
    };
    void SetMpegTsEdits(const editmerge::Fields& before, const editmerge::Fields& after);
    bool HasMpegTsEdits() const { return mpegTsEdits_.has_value(); }
    // A write a page sends on its own worker and waits for (the System page's
    // time settings): while the hold lives, the write counts as not sent; a
    // stop of the view (a close anyway, a termination) that comes first names
    // it in its log line with what the queue did not send, and so does a
    // termination's close during which the page lets it go unsent (the close
    // ends the page's wait before it stops the view). Taken(): the recorder
    // took it (or held it already), so that its end names nothing. The
    // recorder is the one connected now. GUI thread; the hold may end, and be
    // taken, on any thread.
    class UnsentWriteHold {
    public:
        virtual ~UnsentWriteHold() = default;
        virtual void Taken() = 0;
    };
    std::shared_ptr<UnsentWriteHold> HoldUnsentWrite(int code, const QString& name);

    // ==== The view's dialogs and secondary monitors (NvrAppViewDialogs.cpp) ========
    LRESULT OnApplyEventHandlers(LPARAM lParam);            // WM_COMMAND 32937
    LRESULT OnApplySystemSetup();                           // WM_COMMAND 32964
    // WM_USER+501: the time-difference notice, modal over the active window. 0.
    LRESULT ShowTimeDifferenceNotice();
    // WM_USER+868: the schedule dialog. mode 0 (from the main window), 1 (the
    // time-event dialog: *text its time events), 2 (file-play sessions: *text
    // the sessions). text is a QString* (null only in mode 0; E_INVALIDARG
    // otherwise); afterwards it holds the dialog's schedules. 0; E_NOTIMPL
    // when the program has no schedule dialog.
    LRESULT ShowGeneralSchedule(WPARAM mode, LPARAM text);

    // The frame's close: the exit login (preset with the operator); then, when
    // queued settings have not reached the recorder yet, the operator chooses
    // to wait for it, to close anyway or to stay (SettleUnsentSettings); true
    // when confirmed, then the live control is told and the closing splash
    // shows.
    bool ConfirmExit();
    // The setup dialog over a command's pages (setuppages::k*SetupMask); key:
    // the command bit of the start page, 0 when it needs no recorder. A key
    // other than 0 needs both sessions up, else "NVR is not connected".
    void ShowSetupPages(int mask, int key);
    // The setup dialog on a page with the pages last chosen (the manager
    // setup's until a command chose some).
    void ShowSetupDialog(int page);
    void OnSetupCommand();  // page 2 outside recording mode, else 1
    void ShowSetupPage0();
    void ShowSetupPage1();
    void ShowSetupPage2();
    void ShowSetupPage3();  // only with a live control
    void ShowSetupPage4();
    void ShowSetupPage5();
    void ShowSetupPage6();
    void ShowSetupPage7();
    void ShowSetupPage8();
    void ShowSetupPage9();
    // The relay status window, while both sessions are up.
    void ShowRelayStatus();
    // The event handler sheet (menu command 32792), modal over the active
    // window, with the live control told around it (modal state 4, then 5).
    // 0. Whether the program gave the view one.
    int ShowEventHandlerSheet();
    bool OffersEventHandlerSheet() const { return static_cast<bool>(windows_.dialogs.eventHandlerSheet); }
    // The events window, made and shown once; an existing one is left as it is.
    void ShowEventLog();
    void ShowEventSearch();
    // The time-event dialog over the recorder's schedules and the cameras.
    void ShowTimeEventSetup();
    // The recorder registration over copies of the registered recorders
    // (menu command 32958). 1: confirmed with a change; the recorders were
    // replaced by the registration's (each keeps its recorder-id text, a
    // moved one gets its new UID text, and what was kept with its old one
    // follows it: FollowRegistration) and the server file was saved. 0:
    // confirmed without a change, or cancelled. -1: no registration window,
    // or it could not run. Anything but 1 leaves the recorders as they were.
    int ShowNvrRegistration();
    // Frame commands that do nothing. 0.
    LRESULT OnCommandNoOp1() { return 0; }
    LRESULT OnCommandNoOp2() { return 0; }

    // Opens secondary monitor 1..3 with a new live control the frame made,
    // under the caption text (the frame's is empty). S_OK; E_INVALIDARG for
    // another monitor or one already open; E_FAIL when the control gives no
    // window (the monitor stays closed).
    HRESULT OpenSecondaryMonitor(int monitor, platform::LiveControl control, const QString& caption);
    // Closes an open secondary monitor (1..3; -1 all three); its settings
    // file keeps the window's position. A closed one: nothing.
    void CloseSecondaryMonitor(int monitor);
    bool IsSecondaryMonitorOpen(int monitor) const;
    // The placement of an open secondary monitor's window.
    std::optional<MonitorPlacement> SecondaryMonitorPlacement(int monitor) const;
    // The window of an open secondary monitor (null otherwise).
    QWidget* SecondaryMonitorWindow(int monitor) const;
    // The screens a secondary window must meet (default: the application's).
    void SetScreensSource(std::function<std::vector<ScreenArea>()> source);
    // Steps of opening and closing a monitor that other parts of the view do:
    // the view's own from its making (OwnSecondaryMonitorSteps); a test may
    // put its own, an empty member keeps the view's.
    struct SecondaryMonitorSteps {
        std::function<void(int monitor)> setMonitorRects;    // the display rectangles
        std::function<void(int monitor)> sendCameraList;     // the camera list (kind 3, flag 1)
        std::function<void(int monitor)> sendPrivileges;     // the operator's privileges
        std::function<void(int monitor)> sendDisplayLayout;  // the monitor's screen layout
        std::function<HRESULT(int monitor)> adviseSink;      // the monitor's event sink
        std::function<HRESULT(int monitor)> unadviseSink;
    };
    void SetSecondaryMonitorSteps(SecondaryMonitorSteps steps);
    SecondaryMonitorSteps OwnSecondaryMonitorSteps();
    // What the setup dialog's record and system pages get that other parts
    // of the view keep: the send-only-modified option the recording apply
    // set, the recorder's delete-old setting, the recorder's start time
    // (OwnSetupValues; a test may put a source of its own, empty restores it).
    struct SetupValues {
        int sendOnlyModified = 1;
        int deleteOldData = 0;
        int deleteOldDays = 0;
        QDateTime recorderStart;  // invalid: the PC's local time
    };
    void SetSetupValuesSource(std::function<SetupValues()> source);
    SetupValues OwnSetupValues() const;
    // Runs the recorder requests on a worker while the GUI thread waits under
    // the wait cursor (timers still run); the replies in order, an empty text
    // for each that failed. Without both sessions up: all empty at once. A
    // wait that lasts shows the busy window, whose Cancel (or Escape) ends it
    // at once: then every reply is empty, *cancelled is set, and the worker is
    // let go (its request ends by its time-out; the view's stop joins it).
    std::vector<QString> RequestWhileWaiting(const std::vector<int>& codes, int timeoutS = 20,
                                             bool* cancelled = nullptr);
    // Runs the work on the named view thread while the GUI thread waits under
    // the wait cursor (timers still run, user input waits but for the busy
    // window's Cancel); Done, Cancelled (the thread let go, not joined), or
    // NotStarted. The busy window shows `text` ("Reading the settings of the
    // NVR..." when empty).
    enum class WaitEnd { Done, Cancelled, NotStarted };
    WaitEnd RunWhileWaiting(const char* thread, std::function<void(ViewThreadContext&)> work,
                            const QString& text = {});
    // What the setup dialog's pages edit, read from the recorder as the dialog
    // opens (while the GUI thread waits; none without both sessions up): the
    // MPEG-TS destinations (2668), the network values (2627) and the
    // send-only-modified setting (2624, second session). Empty texts for
    // what was not read; all empty when the operator stopped the wait.
    struct SetupReads {
        QString destinations;
        QString network;
        QString sendOnlyModified;
        bool cancelled = false;
    };
    SetupReads ReadForSetup();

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
    // Files: a monitor whose file may be loaded or saved now; a damaged or
    // unreadable file noted (the user told once, no backup at exit); a file
    // loaded so.
    bool IsMonitorUsable(int monitor) const;
    void NoteFailedLoad(int configKey, const ConfigLoadResult& result);
    // The backups that were due and could not be written, into the close's report.
    void NoteFailedBackups();
    ConfigLoadResult LoadOwnFile(const QString& path, int configKey);
    // True when this run could not read the file at that path: it is not
    // written in this run, which is logged and noted (with why) while a
    // report is open.
    bool KeepUnreadFile(const QString& path, const char* what);
    // A notice about one of the client's files (logged, and shown; during
    // the close as its own message is).
    void TellFileNotice(const QString& text);
    // Writes a document durably over one of the client's files (never over
    // one this run could not read); a failure is logged, and noted (with the
    // system's reason) while a report is open. The outcome is noted for the
    // file's backup at exit (configKey -1: a file without backup).
    // A document larger than the program reads as that file (`byteLimit`,
    // else the limit of its key) is not written: noted so, with why.
    HRESULT SaveDocument(const XmlDocument& document, const QString& path, const char* what, int configKey,
                         qint64 byteLimit = 0);
    // One message listing the files that could not be saved (none: nothing
    // shown); with a limit it closes by itself after it.
    void TellFailedSaves(const std::vector<FailedSave>& failed,
                         std::optional<std::chrono::milliseconds> limit = std::nullopt);
    enum class LocalSource { File, Held };
    int LoadOneLocalFile(int monitor, EdgeRect* rect, int* showCmd, LocalSource source = LocalSource::File);
    int SaveOneLocalFile(int monitor);
    // The document a save of the monitor's file writes now; none without
    // the live control's document. *whole false when a section of the view
    // could not be written into it.
    std::optional<XmlDocument> BuildLocalDocument(int monitor, bool* whole = nullptr);
    // The server file's camera entries of `recorder` (the recorder whose list
    // it is), and those that name none, into the cameras of a list (under the
    // lock, when one is given): 0 all read, 1 no file or it did not load.
    int RefineCamerasByServerFile(CameraList& cameras, std::recursive_mutex* lock, const QString& recorder);
    // The server file as read, with the registration's changes it was not
    // written with yet (RecorderKeep::ChangeServerFile).
    ConfigLoadResult LoadServerFileAsKept();
    // What registration's OK changed (RecorderKeep::TakeRegistration) in
    // what the view holds: the list's recorder and its handlers, the owners
    // of what the windows were handed, the presets (in the control and the
    // file); the client settings and presets files saved.
    void FollowRegistration(const RecorderChange& change);
    // The presets file the live control was not given yet, changed as a
    // text (saved only when the change changed something).
    void ChangePresetsFile(const std::function<QString(const QString&)>& change);
    // The operator told that the recorder registered at the connected
    // address answers with other cameras than those known as its own.
    void TellOtherCamerasAtAddress();
    HRESULT AddKeptLiveSection(const XmlNode& xmldata, LONG kind, QStringView name, QString& kept);
    // GUI: the presets monitor 0's control holds, taken into the presets
    // file as this run knows it as the recorder's it was given them for.
    // False when the control gives none that parse (the file's stand).
    bool TakeControlPresets();
    // A message after the destroy: notification texts are freed, the rest dropped.
    LRESULT DropAfterDestroy(UINT msg, WPARAM wParam);
    // The close's question about settings still queued: true to close (all
    // sent, or the operator closes anyway), false to stay.
    bool SettleUnsentSettings();
    // Waits behind a busy window with Cancel until the manager's queue is
    // sent, the recorder refuses, or the operator cancels.
    CNetworkMngr::QueueWaitEnd WaitForUnsentSettings(const std::vector<PendingCommand>& pending,
                                                     const CNetworkMngr::QueueMark& since);

    // Connecting (NvrAppViewConnection.cpp).
    void RequestConnection(LONG type, LONG a, LONG b);
    void Connect(const ViewRecorder& recorder);
    // The reconnect routine; with logIn, it first logs in to the current
    // recorder and reports the login (AfterConnectTo).
    void StartConnectionRoutine(bool logIn);
    void Disconnect();
    void AfterConnectTo(std::uint64_t serial, std::uint64_t uid, int loginStatus);
    void ShowTimeDifference(std::uint64_t serial);
    void OpenStartupMonitors();
    void RestoreCursor();
    void MarkConnectedCameras();
    void ForgetRecorderNetworkValues();
    // GUI: the recorder's network values read into the client settings and
    // handed to the network page, as what the page was given.
    // `document`: the recorder's network document they were read from.
    void TakeRecorderNetwork(const connection::RecorderNetwork& network, const QString& document);
    // GUI: the 2627 reply read as the setup dialog opens: the network page
    // shows the recorder's values as it holds them now, or says they were
    // not read (then it sends only values the operator entered whole).
    void TakeNetworkValuesAsOpened(const QString& reply);
    // The holidays of the recorder no longer connected (or not read) are none.
    void ForgetRecorderHolidays();
    void ReconnectRoutine(ViewThreadContext& context, std::uint64_t serial);
    // The cameras, groups and relays a connection's routine read from its
    // recorder, refined by the server file and put in place (GUI thread).
    void PutCamerasInPlace(connection::CameraBuild& build);
    // GUI: the list to the setup dialog's analytics page and the record control.
    void HandOutCameraList();
    // The camera list goes (a disconnection): saved to the server file first.
    void DropCameraList();
    // GUI: the controls hear that the recorder went; no monitor keeps its cameras.
    void TellControlsRecorderGone();
    void ClientsRoutine(ViewThreadContext& context);
    // A read of the recorder's servers configuration: its cameras as text
    // (CameraListText) and, with `records`, the camera records built from it
    // (any thread).
    struct CameraListRead {
        QString text;
        std::shared_ptr<connection::CameraBuild> build;
        QString document;  // the servers configuration read, as text
    };
    CameraListRead ReadOfCameraList(const XmlDocument& document, bool records);
    // The client poll's read of the list (its thread): handed to the GUI
    // thread when it differs from the list held, or when that is stale.
    void PollCameraList(CNetworkMngr& manager, std::uint64_t serial, int timeoutS);
    // GUI: a read of the list that started at `mark` for the connection
    // `serial`: a newer list than the one held is put in place with what this
    // run keeps (RenewCameraList).
    void TakeCameraListRead(std::uint64_t serial, std::uint64_t mark, const CameraListRead& read);
    // GUI: the read `document` (a servers configuration as read) becomes
    // the list in place, with the camera edits the recorder has not taken
    // yet on it (ComposeCamerasDocument), the server file's values for new
    // cameras and this run's values of those held (`build`: the read's
    // records, made again from the document when edits are on it). The
    // edits no servers configuration carries yet that meet a change made on
    // the recorder are dropped and, with `tellRefused`, told; those a
    // queued configuration carries stay for it to refuse and tell.
    QStringList RenewCameraList(const QString& document, connection::CameraBuild& build, bool tellRefused = true);
    // "The recorder's cameras changed and could not be read again ...".
    void TellCamerasNotReadAgain();
    CameraListFreshness freshness_;
    platform::Event renewWake_{platform::Event::Reset::Auto};  // wakes the client poll
    // GUI: the recorder's servers configuration as the list in place was
    // read (camerasRead_), and with the camera edits on it that the recorder
    // has not taken yet (camerasDocument_): the document the list in place
    // shows, and what a window that opens is shown (writes/ServersConfig.h).
    QString camerasRead_;
    QString camerasDocument_;
    // GUI: the camera edits taken into the view's list that the recorder has
    // not taken yet, in the order taken: those a queued servers
    // configuration carries (`carried`) and those waiting for the next one.
    // A servers configuration that ends takes its own out.
    struct CameraEdit {
        writedocs::ServerListEdit edit;
        std::uint64_t serial = 0;        // in the order taken (cameraEditSerial_)
        bool carried = false;            // a queued servers configuration holds it
    };
    std::vector<CameraEdit> cameraEdits_;
    std::uint64_t cameraEditSerial_ = 0;  // GUI: numbers the camera edits taken
    // GUI: camerasDocument_ made again from camerasRead_ and cameraEdits_.
    // Those that meet a change made on the recorder are left out; of those,
    // the ones no configuration carries are dropped, and the cameras they
    // name returned.
    QStringList ComposeCamerasDocument();
    // GUI: a camera edit not made in a window of the setup dialog (a hosted
    // control's MPEG-TS destination, the list corrected after a connection):
    // the view's cameras as it rendered them (`before`) and as they are now
    // (`after`, the list in place) onto the document the list shows; it
    // waits for the next servers configuration that carries the list.
    void NoteCameraEdit(const writedocs::RenderedCameras& before, const writedocs::RenderedCameras& after);
    // GUI: cameras as the servers configuration's fields, with the view's
    // relays (or `relays`). The live control's tours are not among them: they
    // are the client's own values, put in as the command is built
    // (WithControlTours).
    writedocs::RenderedCameras RenderCameraFields(const CameraList& cameras, const RelayList* relays,
                                                  const std::map<std::uint64_t, QString>& keys = {},
                                                  const QStringList& taken = {});
    // GUI: the list `made` (a servers configuration) with the live control's
    // PTZ tours of each camera it gives one for in place of what the list
    // holds (asked now); a camera it gives none for keeps the list's.
    QString WithControlTours(const QString& made);
    // The servers configuration as it goes out (ServersConfigWrite, GUI
    // thread): the camera list read at the send (`list`, when the mask
    // carries it; its read started at freshness mark `mark`) is put in place
    // with the edits not taken yet, and the command is the list as read with
    // the camera edits it carries (`edits`, each merged by the one rule onto
    // what those before it made) in place. A camera edit that meets a change
    // made on the recorder refuses it (the edits stay on the setup pages).
    // *made: the list the command makes of the recorder's.
    // `destinations`: the MPEG-TS destinations read at the send (when the
    // mask carries them; empty when the read failed), onto which the network
    // page's destination edits go (*carriedDestinations: the edits it carries).
    WriteBuild ComposeServersConfig(int mask, const QString& recorder, std::uint64_t mark, const QString& list,
                                    const QString& destinations, const std::vector<writedocs::ServerListEdit>& edits,
                                    QString* made, std::optional<MpegTsEdits>* carriedDestinations);
    // A servers configuration ended (any thread): the camera edits it
    // carried (by serial) are out of the view's; once the recorder took them
    // the list it made is the one read, the setup dialog's cameras are shown
    // it, and the destination edits it carried are the recorder's.
    void ServersConfigEnded(int mask, std::vector<std::uint64_t> carried, QString made,
                            std::optional<MpegTsEdits> carriedDestinations, RecorderWrite::End end);
    friend class ServersConfigWrite;
    // The control session came back after a loss: the time sync the options
    // ask for, once.
    void ResyncAfterOutage();
    // The events window's log filter read again as the window opens.
    void RenewLogFilter();
    std::uint64_t AllCameraEventsMask() const;
    bool IsCurrentConnection(std::uint64_t serial) const { return connectionSerial_.load() == serial; }
    qint64 Now() const;

    ViewState state_;
    ViewWindows windows_;
    NetworkMngrOptions managerOptions_ = NetworkMngrOptions::Client();
    Clock clock_;
    // The view's own PTZ hours of an operator (see SetPtzScheduleSource).
    bool ReadPtzSchedule(const QString& login, PtzScheduleMap* schedule) const;
    PtzScheduleSource ptzSource_;
    HolidayDialogFactory holidayDialogFactory_;  // recorder documents
    ScreenSource screenSource_;                  // recorder documents
    std::unique_ptr<MessageWindowTarget> window_;
    std::unique_ptr<ViewThreads> threads_;
    std::unique_ptr<CNetworkMngr> manager_;
    std::unique_ptr<IViewSplash> splash_;
    std::map<int, QWidget*> placeholders_;
    CViewStatusBar* statusBar_ = nullptr;
    CTextProgressBar* progress_ = nullptr;
    std::map<UINT, QTimer*> timers_;
    BackupTexts backupTexts_;
    ClientFileMemory files_;  // the files part (NvrAppViewFiles.cpp)
    // What the client keeps for each recorder, and its rules: the list's
    // proof, the saves' drops, the registration's moves and deletions.
    RecorderKeep keep_;
    HandlerFileSections handlerSections_;
    QString connectionText_;
    bool created_ = false;
    bool destroyed_ = false;
    bool droppedForNetworkChange_ = false;  // IsReconnectingAfterNetworkChange
    // A session went down since one was last told up: the return is
    // an outage's end, whatever the status bar shows meanwhile.
    bool sessionLost_ = false;
    bool workersStopped_ = false;
    // The saves of the registration and of the close, told when they fail.
    FailedSaves failedSaves_;
    std::optional<std::chrono::milliseconds> closeMessageLimit_;  // see SetUnattendedClose
    bool closingOnTermination_ = false;                          // see SetClosingOnTermination
    bool tellAtClose_ = true;  // false when the destructor runs the destroy steps
    // Apply handlers, timeline and log filter (NvrAppViewApply.cpp).
    std::unique_ptr<TimelineWorker> timeline_;
    std::unique_ptr<ContextRequestQueue> contexts_;
    ViewApplySeams applySeams_;
    int applySendTimeoutS_ = 30;
    unsigned busySends_ = 0;  // GUI: numbers the threads of WriteNow
    int queuedServersMask_ = 0;  // GUI: change-mask bits of servers configurations queued since the last drop
    bool recorderNetworkRead_ = false;  // GUI: the connected recorder gave its network values
    QString recorderNetworkDocument_;   // GUI: the document it gave them in
    std::optional<MpegTsEdits> mpegTsEdits_;  // GUI: see SetMpegTsEdits
    WindowBaseline mpegTsShown_;              // GUI: what the network page's destination edits go onto
    // GUI: the recorder's destinations as handed to the network page (the
    // page's baseline then).
    void HandDestinationsToSetup(const QString& destinations);
    // Any thread: the writes pages hold while they wait (HoldUnsentWrite),
    // and those a stop left unsent; `stopping` once StopWorkers began, or a
    // termination's close (SetClosingOnTermination).
    struct UnsentHolds {
        std::mutex lock;
        std::map<unsigned, PendingCommand> held;
        std::vector<PendingCommand> leftAtStop;
        unsigned next = 0;
        bool stopping = false;
    };
    std::shared_ptr<UnsentHolds> unsentHolds_ = std::make_shared<UnsentHolds>();
    class HeldWrite;  // HoldUnsentWrite's hold
    // GUI: the modal windows running now whose applies queue writes, counted
    // by the command they write (OpenWriteWindow), so that a refusal at the
    // send tells to close and open the window again only while it is open.
    std::map<int, int> writeWindowsOpen_;
    class OpenWriteWindow {
    public:
        OpenWriteWindow(CNvrAppView& view, int code) : view_(view), code_(code) { ++view_.writeWindowsOpen_[code_]; }
        ~OpenWriteWindow() { --view_.writeWindowsOpen_[code_]; }
        OpenWriteWindow(const OpenWriteWindow&) = delete;
        OpenWriteWindow& operator=(const OpenWriteWindow&) = delete;

    private:
        CNvrAppView& view_;
        const int code_;
    };
    // Whether a window whose apply queues that command is open (GUI thread).
    bool WriteWindowOpen(int code) const;
    // GUI: what the setup dialog's pages were handed (copies, each taken as
    // the page took its own), so that an apply takes back only what its page
    // changed since; after an apply, what the page handed back. See the
    // view's README, "What a window hands back".
    struct SetupHandedOut {
        // Set when the dialog opened (ShowSetupDialog). A dialog the view
        // never opened is taken to have been handed the view's lists as they
        // are at its first apply (HandOutUnlessHeld).
        bool held = false;
        CameraList cameras;
        QString camerasOwner;  // the recorder whose list the cameras were ("": none read)
        GroupList groups;
        RelayList relays;
        ModeList screenModes;
        // The client settings of the network, display options, general,
        // system, search and playback, and camera pages.
        std::optional<CClientSettings> network;
        std::optional<CClientSettings> display;
        std::optional<CClientSettings> general;
        std::optional<CClientSettings> system;
        std::optional<CClientSettings> playback;
        std::optional<CClientSettings> registration;
        // The video encoding and record pages' options.
        std::optional<int> autoGet;
        std::optional<int> onlyModified;
        std::optional<int> getVideoSettings;
        std::optional<int> sendOnlyModified;
        // The recorder's send-only-modified setting as the record page was
        // handed it, through its reader (writedocs::SendOnlyModifiedFields
        // of the reply read as the dialog opened; none: not read), and after
        // an apply the recorder took, what that apply made.
        std::optional<editmerge::Fields> sendOnlyModifiedShown;
        // The network page was handed the recorder's network values (false:
        // none were read; its edits then go onto the recorder's at the send),
        // and the recorder's document they were read from.
        bool networkRead = false;
        QString networkDocument;
        // The recorder's holidays the general and playback pages were handed
        // ("": none read); what their edits are taken against; and the
        // recorder's holidays as the pages were shown them, through the
        // document's reader, moved by each apply the recorder took.
        QString holidays;
        std::optional<editmerge::Fields> holidaysShown;
        // The recorder's servers configuration the cameras were shown from
        // (the view's camerasDocument_); after an apply, with that apply's
        // edits on it; once the recorder took them, what the command made of
        // the recorder's list.
        QString camerasText;
        // The cameras as the dialog showed them, as that document's fields
        // (writedocs::RenderCameras), their keys by lineage and their order;
        // after an apply, as it handed them back.
        editmerge::Fields cameraFields;
        std::map<std::uint64_t, QString> cameraKeys;
        QStringList cameraOrder;
        // What the record page fetched from the cameras as it opened: the
        // fields the fetch changed, as it left them.
        editmerge::Fields report;
    };
    SetupHandedOut setupGiven_;
    // GUI: the time events Time event setup holds as the recorder gave them
    // (as it opened, then as its last apply left them), while it runs; none
    // when they could not be read: the window's values as it showed them. An
    // apply puts what the window changed since onto what the window was
    // shown of the recorder's (the reply through the document's reader,
    // moved by each apply: timeEventsBaseline_), built onto the recorder's
    // time events read again.
    std::optional<CVirtualEventScheduleStore> timeEventsShown_;
    WindowBaseline timeEventsBaseline_;
    // GUI: the same for the general schedules of the schedule dialog (modes
    // 0 and 1) while it runs.
    std::optional<CScheduleStore> schedulesShown_;
    WindowBaseline schedulesBaseline_;
    // A window's apply whose baseline the view keeps (`baseline`): the
    // write's edits are the baseline from then on (once the recorder took it,
    // with what the write added to complete them: EditsWrite::ShownAfter); a
    // write not taken leaves the baseline as it was. One the recorder did not
    // take later (refused at its send, dropped) leaves the edits the
    // window's (WindowBaseline::NotTaken), and `notTaken` runs on the GUI
    // thread while that window is still open (it shows itself modified).
    // As ApplyQueuedWrite.
    HRESULT ApplyWindowWrite(const std::shared_ptr<EditsWrite>& write, WindowBaseline CNvrAppView::*baseline,
                             WriteBuild* built = nullptr, std::function<void()> notTaken = {});
    // GUI: the time event and schedule windows the view runs now (none: none
    // runs), told when a write of theirs was not taken.
    ITimeEventDialog* timeEventsWindow_ = nullptr;
    IGeneralScheduleDialog* schedulesWindow_ = nullptr;
    // GUI: the schedules Time event setup was handed (to name them).
    std::optional<CScheduleStore> timeEventSchedules_;
    // The names of the view's cameras now, for what the operator is told of a
    // time event (any thread may call the function).
    std::function<QString(const VirtualEventEntry&)> CameraNaming() const;
    // A window's apply reads the recorder's values again (while the GUI
    // thread waits): the reply; none without both sessions or when the read
    // failed; *cancelled when the operator cancelled the wait.
    std::optional<QString> ReadAgainForApply(int code, bool* cancelled);
    // A window the view did not open counts as handed the recorder's values
    // as they are at its apply: read now (`readCode`) and given to `take`.
    // False when they could not be read, or `take` found no such document
    // ("Failed settings." told, naming the settings `name`), or the operator
    // left the wait: nothing may be sent.
    bool ReadForUnheldWindow(int readCode, const QString& name, const std::function<bool(const QString& text)>& take);
    void HandOutUnlessHeld();
    // The setup dialog was handed its cameras (setupGiven_.cameras): the
    // document they were shown from, and they as its fields.
    void HandOutCameraDocument();
    // The page's copy into the view's settings as above; `given` then holds the copy.
    void TakePageSettings(std::optional<CClientSettings>& given, const CClientSettings& page);
    // A page's option: taken when the page changed it from what it was handed
    // (or when it was handed none); `given` then holds the page's value.
    static void TakePageOption(std::optional<int>& given, int page, int& into);
    // The setup dialog's camera list `edited` as TakeCamerasFromDialog takes it.
    bool TakeSetupCameraEdits(const CameraList& edited, const std::function<void()>& alsoUnderLock = {},
                              CameraApply apply = {});
    // The edits of the setup dialog's camera list taken into the view's (see
    // TakeCamerasFromDialog); what the dialog was handed then holds copies
    // of `edited`, and its cameras as the document's fields.
    bool TakeCameraEdits(const CameraList& edited, const CameraApply& apply,
                         const std::function<void()>& alsoUnderLock);
    // "These settings changed while this window was open ..." with what.
    void TellEditsRefused(const QStringList& what);
    static QString EditsRefusedText(const QStringList& what);
    // The camera page's groups and relays (only what it changed), taken
    // together with the cameras or not at all. False when refused.
    bool TakeRegistrationLists(ICameraRegistration& page, const std::function<bool()>& takeCameras);
    // GUI: what the event handler sheet was handed: each camera's handlers
    // (as values), the recorder whose cameras they were, the schedules.
    struct HandlersHandedOut {
        struct Camera {
            std::uint64_t lineage = 0;
            QString address;
            QString port;
            QString channel;
            std::vector<EventHandlerRecord> handlers;
        };
        std::vector<Camera> cameras;
        QString owner;
        HandlerScheduleList schedules;
        bool held = false;
    };
    HandlersHandedOut handlerSheetGiven_;
    QStringList TakeHandlerEdits(const CameraList* cameras, const HandlerScheduleList* schedules);
    std::mutex busySendTurn_;  // held by the thread whose send is on the wire
    void PushLiveSettings(int monitor);
    void PushLiveServers(LONG kind, int monitor, LONG flag, const std::vector<int>* selection = nullptr);
    void PushServerList();
    // The holidays document a page gives back to the recorder (see
    // WriteHolidays, against what the pages were handed); a failed send is
    // shown and the view keeps its holidays. False when a document was not
    // taken (refused, not read, unanswered, not sent: the page keeps its edit
    // pending); true when it was, or when there was none to send.
    bool SendHolidays(const QString& text);
    // The holidays an editor gives back to the recorder (2646): its changes
    // (`edited` against `before`, the document it showed) onto the
    // recorder's holidays as it was shown them (`shown`, through the
    // document's reader; none: the reader of `before`), built as it goes
    // (behind the busy window) onto the recorder's holidays read then, then
    // into the view. S_OK sent, or nothing to send, with *made what the
    // recorder holds now (what the editor's next changes go onto);
    // kApplyRefusedAndTold otherwise: refused, not read, not sent (the
    // recorder away) or not confirmed, each told with why; the editor keeps
    // its edits.
    HRESULT WriteHolidays(const std::optional<editmerge::Fields>& shown, const QString& before, const QString& edited,
                          std::optional<editmerge::Fields>* made = nullptr);
    std::optional<AccountValues> ReadAccount(AccountId id) const;
    // Connecting (NvrAppViewConnection.cpp).
    ConnectionHooks hooks_;
    ConnectionTimings timings_;
    Ticks ticks_;
    std::atomic<std::uint64_t> connectionSerial_{0};  // advanced by every connection and disconnection
    std::optional<qint64> lastDisconnect_;             // GUI
    QTimer* pendingConnect_ = nullptr;                 // GUI: a request that waits for the spacing
    std::function<void()> pendingConnectCall_;
    std::uint64_t requestedUid_ = ~0ull;               // GUI: the recorder being connected
    bool waitCursor_ = false;                          // GUI: the wait cursor shows while connecting
    // The dialogs' part: the secondary monitors' windows and its seams.
    struct DialogsPart;
    DialogsPart& Dialogs() const;
    mutable std::shared_ptr<DialogsPart> dialogs_;

    // ---- hosted-control sinks (NvrAppViewControls.cpp) ----
    std::array<std::unique_ptr<CLiveDispEventImpl>, ViewControls::kMonitors> liveSinks_;
    std::unique_ptr<CRecordDispEventImpl> recordSink_;
    std::unique_ptr<CSearchDispEventImpl> searchSink_;
    std::unique_ptr<CMonitorDispEventImpl> monitorSink_;
    std::array<QPointer<QWidget>, ViewControls::kMonitors> monitorWindows_{};
    ControlRequests requests_;
    void MakeSinks();

    // Recorder notifications (NvrAppViewNotifications.cpp): queues, workers'
    // shared parts, the hand-offs of log lines and control actions.
    struct Notifications;
    void MakeNotificationState();
    void CarryOut(NotificationOutcome outcome);
    void QueueEventLogLine(EventLogEntry line);
    void FlushEventLogLines();
    std::shared_ptr<Notifications> notifications_;
    NotifyWindow::Routes NotifyRoutes();
    // After threads_: stopped by StopWorkers, gone before the threads' owner.
    std::unique_ptr<NotifyWindow> notifyWindow_;
};
