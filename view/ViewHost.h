#pragma once
// What the central view needs of the windows around it, as small interfaces
// that the program wires at start-up (the view never includes app/, setup/,
// events/ or registration/). Each is handed in and may be absent: the view
// then skips what it would have asked. Tests hand in recording doubles.
//
// Every operation here is called on the GUI thread.

#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "link/SmtpMail.h"
#include "platform/WinTypes.h"
#include "view/ClientSettings.h"

class CNetworkMngr;
class QWidget;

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
};

// The camera-information windows.
class IStatsWindows {
public:
    virtual ~IStatsWindows() = default;
    // Closes every window and stops their refresh.
    virtual void CloseAll() = 0;
    // The refresh tick (the view's timer 32958 while the manager runs it).
    virtual void Refresh() = 0;
};

// What the view reads of the setup dialog.
class ISetupDialog {
public:
    virtual ~ISetupDialog() = default;
    // The account's PTZ hours as the user pages hold them: false for an
    // unknown account.
    virtual bool GetPtzSchedule(const QString& login, PtzScheduleMap* schedule) const = 0;
    // The system page's copy of the client settings after it applied the
    // recorder's time settings (WM_COMMAND 32964); none when it has none.
    virtual std::optional<CClientSettings> SystemPageSettings() const { return std::nullopt; }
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
    // Recorder events (any may be absent: that output is skipped).
    std::unique_ptr<ICriticalEvents> popups;
    std::unique_ptr<IEventMail> mail;
    std::unique_ptr<IEventSound> sound;
};
