#pragma once
// What the central view needs of the windows around it, as small interfaces
// that the program wires at start-up (the view never includes app/, setup/,
// events/ or registration/). Each is handed in and may be absent: the view
// then skips what it would have asked. Tests hand in recording doubles.
//
// Every operation here is called on the GUI thread.

#include <QDateTime>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "common/EditMerge.h"
#include "common/EventHandlerRecord.h"
#include "common/Records.h"
#include "link/RecorderWrite.h"
#include "link/SmtpMail.h"
#include "platform/WinTypes.h"
#include "platform/controls/ControlHost.h"
#include "view/ClientSettings.h"
#include "view/INvrRegistration.h"

class CClientSettings;
class CNetworkMngr;
class CNvrAppView;
class XmlNode;
class QWidget;
struct StorageDiskInfo;

// One registered recorder as the frame's recorder list holds it.
struct ViewRecorder {
    std::uint64_t uid = 0;
    QString name;
    QString address;
    int port = 0;
    QString login;
    QString password;
};

// A splash window shown for the view. It may close itself; Close on a closed
// one does nothing.
class IViewSplash {
public:
    virtual ~IViewSplash() = default;
    virtual bool IsOpen() const = 0;
    // Closes the window (the view posts WM_CLOSE to it and forgets it).
    virtual void Close() = 0;
    // Brings it to the top without moving it.
    virtual void Raise() = 0;
};

// The main frame, as the view calls it.
class IViewHost {
public:
    virtual ~IViewHost() = default;

    // WM_COMMAND 32906: the check marks of the status bar and toolbar commands
    // follow the view's flags again.
    virtual void RefreshBarChecks() = 0;
    // WM_COMMAND 32912: the operator's rights are applied to the commands again.
    virtual void ApplyUserRights() = 0;
    // WM_COMMAND 32933: the event log is loaded; its commands may be enabled.
    virtual void EventLogReady() = 0;
    // WM_COMMAND 32949 with the view's new width: the frame lays out its bars.
    virtual void LayoutPanels(int viewWidth) = 0;
    // WM_APP+7 passed on to the frame: (wParam, lParam) as the view got them;
    // the frame's answer is the view's.
    virtual LRESULT SecondaryMonitorCommands(WPARAM wParam, LPARAM lParam) = 0;
    // The frame's view-mode switch (0 recording, 1 live, 2 search, 3 monitoring).
    virtual void SetViewMode(int mode, bool force) = 0;
    // A control reported a panel's state (codes 10 to 12) with value.
    virtual void OnControlPanelState(int code, int value) = 0;
    // Opens secondary monitor 1..3 when it is closed, closes it when open.
    virtual void ToggleSecondLive(int monitor) = 0;
    // The registered recorder of that UID, or of that list position (a code
    // of 100 or more: position code - 100, else the first).
    virtual std::optional<ViewRecorder> FindNvrByUid(std::uint64_t uid) const = 0;
    virtual std::optional<ViewRecorder> GetNvrByIndex(int code) const = 0;

    // The frame's window placement (its normal rectangle and show command),
    // written into the client settings file of monitor 0.
    virtual bool GetFramePlacement(QRect* normal, int* showCmd) const = 0;

    // Shows a splash window with the text over rect (an empty rect: over the
    // owner), owned by owner; null when none can be shown.
    virtual std::unique_ptr<IViewSplash> CreateSplash(const QString& text, QWidget* owner, const QRect& rect) = 0;
    // Runs the login dialog in its exit mode with the operator's account
    // preset; clamp as the dialog takes it. IDOK when the exit is confirmed;
    // *dialogRect gets the dialog's screen rectangle.
    virtual int RunExitLogin(AccountId presetUser, int clamp, QRect* dialogRect) = 0;
};

// The events window (log and search).
class IEventsWindow {
public:
    virtual ~IEventsWindow() = default;
    // True while its window exists.
    virtual bool Exists() const = 0;
    // One line for its Log tab: source, event text, recorder id, event mask,
    // seconds since 1970 (UTC).
    virtual void AddEvent(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                          std::uint32_t time) = 0;
    // The network manager it asks the recorder through (null: none any more).
    virtual void SetNetworkManager(CNetworkMngr* manager) = 0;
    // How the window's writes to the recorder go: the view's queued writes
    // (built once at the apply while the recorder is connected, so that a
    // refusal is told then; queued, and built again as they go out). The
    // answer as CNvrAppView::ApplyQueuedWrite gives it; *built what the
    // build at the apply gave. Null: the window has none.
    using QueuedWriteFn = std::function<HRESULT(std::shared_ptr<RecorderWrite> write, WriteBuild* built)>;
    virtual void SetQueuedWrite(QueuedWriteFn queue) { (void)queue; }
    // The recorder's event-log filter: the camera events and the recorder
    // events it logs (64-bit masks), as read from the connected recorder, and
    // the reply they were read from (what the Log page's edits go onto, read
    // through the filter's reader: writes/LogFilter.h).
    virtual void SetLogFilter(std::uint64_t serverEvents, std::uint64_t localEvents, const QString& reply) = 0;
    // Another recorder is being connected: the filter held is not its filter
    // (none is, until it was read).
    virtual void ForgetLogFilter() {}
    // Makes the window (modeless, child of parent); false when it cannot be
    // made. Then its Search tab, and showing it.
    virtual bool Create(QWidget* parent)
    {
        (void)parent;
        return false;
    }
    virtual void ShowSearchTab() {}
    virtual void Show() {}
    // The recorder's log duration, from every storage status reply; the
    // window keeps it.
    virtual void SetLogDuration(const QString& text) { (void)text; }
};

// The camera-information windows.
class IStatsWindows {
public:
    virtual ~IStatsWindows() = default;
    // Closes every window and stops their refresh.
    virtual void CloseAll() = 0;
    // The refresh tick (the view's timer 32958 while the manager runs it).
    virtual void Refresh() = 0;
    // Opens (or raises) the information window of the camera with that key.
    virtual void ShowStatsWindow(LONG cameraKey) = 0;
    // The window registered under oldKey (else one showing the camera of
    // that key) takes the new key and the action: on the next refresh tick
    // it is registered anew under newKey and shows that camera's record as it
    // is then. Nothing happens when no window matches.
    virtual void RekeyWindow(int action, LONG newKey, LONG oldKey) = 0;
};

// What the record setup and storage pages get before a run of the setup dialog.
struct SetupRecordContext {
    int getVideoSettings = 0;       // the view's `get_video_settings`
    int sendOnlyModified = 1;       // the recording settings go out only when modified
    std::mutex* storageLock = nullptr;  // held while the pages copy the disks
    const std::vector<StorageDiskInfo>* storage = nullptr;
    // The recorder's storage values the disks and the delete-old choice were
    // read from, through the storage document's reader (writes/Storage.h;
    // none: not read), copied with the disks.
    const std::optional<editmerge::Fields>* storageShown = nullptr;
    int deleteOldData = 0;          // delete recordings older than deleteOldDays
    int deleteOldDays = 0;
};

// What the view reads of the setup dialog, and how it hands the dialog its
// data before each run: the setters in the order the view calls them, then
// RunModal. A dialog that only answers reads leaves the defaults (it is never
// run: RunModal answers -1).
class ISetupDialog {
public:
    virtual ~ISetupDialog() = default;
    // The account's PTZ hours as the user pages hold them: false for an
    // unknown account.
    virtual bool GetPtzSchedule(const QString& login, PtzScheduleMap* schedule) const = 0;
    // The account's login, password and functional privileges as the user
    // pages saved them: false for an unknown account.
    virtual bool GetAccount(AccountId id, QString* login, QString* password, FunctionalPrivilegeMap* privileges) const
    {
        (void)id, (void)login, (void)password, (void)privileges;
        return false;
    }

    // ---- Connecting to a recorder and the network page ----------------------
    // The analytics page gets the connected recorder's cameras (copies).
    virtual void SetServerList(const CameraList& cameras) { (void)cameras; }
    // What the network page's apply hands the view: its copy of the client
    // settings (false when there is no page), the dialog's camera list, the
    // network document of its values (checked before anything goes out; the
    // MPEG-TS destinations: below), and whether it shows the recorder's own
    // network fields (remote setup).
    virtual bool GetNetworkPageSettings(CClientSettings* settings) const
    {
        (void)settings;
        return false;
    }
    // False (the view's list stays) when the dialog has no list to give.
    virtual bool GetCameraList(CameraList* cameras) const
    {
        (void)cameras;
        return false;
    }
    virtual QString BuildNetworkXML() const { return {}; }
    virtual bool IsNetworkPageRemote() const { return false; }
    // 1. Copies of the view's cameras (the dialog's list is cleared first).
    virtual void SetCameraList(const CameraList& cameras) { (void)cameras; }
    // 2. The pages of this run (bit n = page n: 0 cameras, 1 recording,
    //    2 display, 3 audio, 4 network, 5 serial ports, 6 general, 7 video
    //    analytics, 8 recorder system, 9 search and playback), the page the
    //    command asked for, and the live control of monitor 0 (may be empty).
    virtual void SetPageMask(int pageMask) { (void)pageMask; }
    virtual void SetStartPage(int page) { (void)page; }
    virtual void SetLiveControl(const platform::LiveControl& live) { (void)live; }
    // 3. Through what the pages talk back: the view's window, the view, the manager.
    virtual void SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager)
    {
        (void)viewWindow, (void)view, (void)manager;
    }
    // 4. The audio page reads the live control's audio set-up and schedules.
    virtual void LoadAudioPage() {}
    // 5. The registration page's groups, relays and default camera login.
    virtual void SetRegistrationContext(const std::vector<std::unique_ptr<CGroupInfo>>& groups,
                                        const std::vector<std::unique_ptr<CRelayInfo>>& relays,
                                        const CClientSettings& settings)
    {
        (void)groups, (void)relays, (void)settings;
    }
    // 6. The serial page reads the live control's serial set-up.
    virtual void InitSerial() {}
    // 7. The network page's copy of the client settings, and whether its
    //    recorder network values are the recorder's (false: none were read,
    //    the copy holds the client's own values).
    virtual void SetNetworkSettings(const CClientSettings& settings) { (void)settings; }
    virtual void SetNetworkValuesRead(bool read) { (void)read; }
    // 8. The recorder's MPEG-TS destinations (an empty text when it gave none),
    //    and whether the recorder gave them (false: it refused or did not
    //    answer, or the operator stopped the wait; the camera list is then
    //    the one read before).
    virtual void SetMPEGTSReceiversXML(const QString& xml) { (void)xml; }
    virtual void SetRecorderValuesRead(bool read) { (void)read; }
    // 9. The video-encoding options, the display page's copy of the settings,
    //    the screen modes, and whether the view is in another mode than recording.
    virtual void SetEtcContext(int autoGet, int onlyModified, const CClientSettings& settings, const ModeList& modes,
                               bool notRecordingMode)
    {
        (void)autoGet, (void)onlyModified, (void)settings, (void)modes, (void)notRecordingMode;
    }
    // 10. The record setup and storage pages.
    virtual void SetRecordContext(const SetupRecordContext& context) { (void)context; }
    // 11. The general page's fields.
    virtual void SetGeneralSettings(const CClientSettings& settings) { (void)settings; }
    // 12. The system page: the recorder's start time and its copy of the settings.
    virtual void SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings)
    {
        (void)recorderStart, (void)settings;
    }
    // 13. The general page's holidays document: the recorder's as read when
    //     the dialog opens, an empty text when they were not read.
    virtual void SetHolidaysXML(const QString& xml) { (void)xml; }
    // Runs the dialog modally over owner (through the prompt service); its result.
    virtual int RunModal(QWidget* owner)
    {
        (void)owner;
        return -1;
    }
    // The system page's copy of the client settings after it applied the
    // recorder's time settings (WM_COMMAND 32964; the view takes its
    // "sync_nvr_from_pc" only); none when it has none.
    virtual std::optional<CClientSettings> SystemPageSettings() const { return std::nullopt; }
    // The audio set-up document as the audio page builds it from what it
    // shows: S_OK, or a failure when the page cannot build it.
    virtual HRESULT BuildAudioConfigXML(QString* text)
    {
        (void)text;
        return E_NOTIMPL;
    }
    // Recorder documents. The network page's MPEG-TS destination list
    // (`mpeg_ts_receiver_list`): false when the page cannot give it.
    virtual bool GetMpegTsReceiverList(XmlNode* out) const
    {
        (void)out;
        return false;
    }
    // The keys of the cameras the camera page removed (or whose identity it
    // changed) since the search control last got the recorder list.
    virtual std::set<DWORD> RemovedCameraKeys() const { return {}; }
    // The storage page, while its window exists and is visible: the
    // recorder's delete-old setting and disks, then its drive list redrawn.
    virtual bool IsStoragePageVisible() const { return false; }
    virtual void SetStorageDeleteOldFiles(int flag, int days)
    {
        (void)flag;
        (void)days;
    }
    virtual void SetStorageDisks(const std::vector<StorageDiskInfo>& disks) { (void)disks; }
    // The recorder's storage values the disks handed next were read from,
    // through the storage document's reader.
    virtual void SetStorageShown(const editmerge::Fields& recorders) { (void)recorders; }
};

// The schedule dialog ("Schedule setup"): mode 0 from the main window, 1 from
// the time-event dialog, 2 from the file-play session dialog.
class IGeneralScheduleDialog {
public:
    virtual ~IGeneralScheduleDialog() = default;
    // The recorder's time events (modes 0 and 1); an invalid text leaves them.
    virtual void SetVirtualEventsXML(const QString& xml) = 0;
    // The general schedules; an invalid text leaves them.
    virtual void SetScheduleStoreXML(const QString& xml) = 0;
    // Mode 2: the file-play sessions whose schedules are edited.
    virtual void SetEventDataXML(const QString& xml) = 0;
    virtual int RunModal(QWidget* owner) = 0;
    // The schedules as edited ("<schedule />" when they cannot be written).
    virtual QString GetScheduleStoreXML() const = 0;
    // A write of an apply of this window was not taken by the recorder (told
    // to the operator): the window shows its edits as not applied, so that
    // Apply or OK sends them again.
    virtual void EditsNotTaken() {}
};

// The time-event dialog ("Time event setup").
class ITimeEventDialog {
public:
    virtual ~ITimeEventDialog() = default;
    virtual void SetScheduleStoreXML(const QString& xml) = 0;
    virtual void SetVirtualEventsXML(const QString& xml) = 0;
    // One camera row: address, port, channel counted from 0, name.
    virtual void AddCamera(const QString& address, int port, int channel, const QString& name) = 0;
    virtual int RunModal(QWidget* owner) = 0;
    // As IGeneralScheduleDialog::EditsNotTaken.
    virtual void EditsNotTaken() {}
};

// The modal windows the view runs, as the program makes them. Each may be
// absent: the view then shows nothing (the frame keeps the command disabled).
struct ViewDialogFactories {
    std::function<std::unique_ptr<IGeneralScheduleDialog>(int mode, QWidget* owner)> generalSchedule;
    std::function<std::unique_ptr<ITimeEventDialog>(QWidget* owner)> timeEvents;
    // Runs the relay status window modally over owner; its result.
    std::function<int(QWidget* owner, CNvrAppView* view, CNetworkMngr* manager)> relayStatus;
    // Runs the event handler sheet modally over owner on the view's cameras,
    // client handlers and handler schedules (the view tells the live control
    // around the run); the sheet's result.
    std::function<int(QWidget* owner, CNvrAppView* view)> eventHandlerSheet;
};

// The block the event handler pages send with WM_COMMAND 32937: allocated by
// the pages with new, owned and deleted by the view from then on.
struct EventHandlersApplyBlock {
    std::int32_t kind = 1;
    const CCameraListHolder<CCameraInfo>* cameras = nullptr;  // the handlers page's cameras and their handlers
    const HandlerScheduleList* schedules = nullptr;           // the schedule page's handler schedules
};

// ---- Where recorder events go besides the log (notification workers) ----------
// Unlike the windows above, these are called from the view's event workers:
// each operation may be called from any thread and returns at once.

// The request of a critical-event pop-up: the event mask and its parameter
// (the drive of a drive event, the value of "disk full").
struct CriticalEventRecord {
    std::uint64_t mask = 0;
    std::int32_t param = 0;
    friend bool operator==(const CriticalEventRecord&, const CriticalEventRecord&) = default;
};

// The critical-event pop-ups.
class ICriticalEvents {
public:
    virtual ~ICriticalEvents() = default;
    // Queues one pop-up with the message and the caption (empty: the default
    // caption); no record stands for mask 0 and parameter 0.
    virtual void NotifyCriticalEvent(const QString& message, const QString& caption,
                                     std::optional<CriticalEventRecord> record) = 0;
};

// The mail of event handlers.
class IEventMail {
public:
    virtual ~IEventMail() = default;
    // Queues one mail; false when it was dropped (the queue is full).
    virtual bool SendMail(const EmailSettings& settings, const QString& body, const QString& subject) = 0;
};

// The sound of event handlers.
class IEventSound {
public:
    virtual ~IEventSound() = default;
    // Plays the wave file `times` times in a row (0: not at all), then calls
    // finished once, on any thread, also when nothing could be played.
    virtual void PlayWave(const QString& path, int times, std::function<void()> finished) = 0;
};

// The windows the view works with, as the program hands them in. The host
// (the frame) owns the view; the view owns the others from then on and
// destroys them with itself.
struct ViewWindows {
    IViewHost* host = nullptr;
    std::unique_ptr<IEventsWindow> events;
    std::unique_ptr<IStatsWindows> stats;
    std::unique_ptr<ISetupDialog> setup;
    ViewDialogFactories dialogs;
    // Recorder events (any may be absent: that output is skipped).
    std::unique_ptr<ICriticalEvents> popups;
    std::unique_ptr<IEventMail> mail;
    std::unique_ptr<IEventSound> sound;
    // The recorder registration (absent: the view offers none).
    std::unique_ptr<INvrRegistration> registration;
};

// The holiday dialog as the view runs it: given the recorder's holidays
// document, run modally over the active window; on OK its edited document.
// Run again (the recorder refused the edit), it shows what the last OK took.
class IHolidayDialog {
public:
    virtual ~IHolidayDialog() = default;
    virtual void SetHolidaysXML(const QString& xml) = 0;
    // True when the operator ended it with OK.
    virtual bool Run() = 0;
    virtual QString GetHolidaysXML() const = 0;
};
