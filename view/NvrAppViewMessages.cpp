// CNvrAppView: the message map, the connection-state message, the timers,
// sizing and the status bar.

#include <QTimer>

#include "common/Language.h"
#include "platform/Log.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"
#include "widgets/TextProgressBar.h"

namespace {

// Counted in QString's UTF-16 units. Because the cut comes before the comparison in
// SetConnectionStatus, two texts that differ only after the first 254 units count as the same
// status and are not logged again.
constexpr int kConnectionTextLength = 254;

}  // namespace

// Entry point for both posted window messages and the commands the notify window delivers. The
// notification and tour messages carry a heap text in wParam that the receiving handler takes
// over, so each route for them must end in TakeNotificationText or the text leaks.
LRESULT CNvrAppView::ProcessWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (destroyed_ && msg != WM_DESTROY)
        return DropAfterDestroy(msg, wParam);
    switch (msg) {
    case WM_DESTROY: DestroyWindow(); return 0;
    case WM_INITDIALOG: return Create(nullptr) ? 0 : 1;
    // The size arrives packed as two unsigned 16-bit halves: an lParam of 0x02580320 gives width
    // 800 and height 600.
    case WM_SIZE: OnSize(LOWORD(static_cast<std::uintptr_t>(lParam)), HIWORD(static_cast<std::uintptr_t>(lParam))); return 0;
    case WM_TIMER: OnTimer(static_cast<UINT>(wParam)); return 0;
    case WM_VIEW_TIME_DIFFERENCE: return ShowTimeDifferenceNotice();
    case WM_COMMAND:
        // Only the low word selects the command; the high word is ignored.
        switch (LOWORD(wParam)) {
        case viewcmd::kApplyRecordValues: return OnApplyRecordValues();
        case viewcmd::kApplyStorage: return OnApplyStorage();
        case viewcmd::kCamerasChanged: return OnCamerasChanged(lParam);
        case viewcmd::kApplyVideoEncoding: return OnApplyVideoEncoding(lParam);
        case viewcmd::kApplyScreenModes: return OnApplyScreenModes();
        case viewcmd::kApplyClientSettings: return OnApplyClientSettings();
        case viewcmd::kApplyNvrPorts: return ApplyNvrPorts();
        case viewcmd::kApplyGeneralSettings: return OnApplyGeneralSettings();
        case viewcmd::kApplySerialSetup: return OnApplySerialSetup();
        case viewcmd::kApplyAudioSetup: return OnApplyAudioSetup();
        case viewcmd::kApplyEventHandlers: return OnApplyEventHandlers(lParam);
        case viewcmd::kApplyUserAccounts: return OnApplyUserAccounts();
        case viewcmd::kApplySensorAlarms: return OnApplySensorAlarms();
        case viewcmd::kApplyHolidays: return OnApplyHolidays();
        case viewcmd::kNvrListChanged: return OnNvrListChanged();
        case viewcmd::kApplySystemSetup: return OnApplySystemSetup();
        default: return 0;
        }
    case WM_NVR_SERVER_EVENT: return OnServerEventMessage(wParam);
    case WM_NVR_LOCAL_EVENT: return OnLocalEventMessage(wParam);
    case WM_NVR_TOUR_COMMAND: return OnTourCommand(wParam);
    case WM_VIEW_EXCLUSIVE_MODE: return OnExclusiveModeMessage(wParam, lParam);
    case WM_VIEW_EXCLUSIVE_TEXT: return OnGetSelectedGroup(wParam, lParam);
    case WM_VIEW_SECONDARY_MONITORS: return OnSecondaryMonitorMessage(wParam, lParam);
    case WM_VIEW_SCHEDULE_APPLY: return OnGeneralScheduleApply(wParam, lParam);
    case WM_VIEW_TIME_EVENTS_APPLY: return OnVirtualEventSchedule(wParam, lParam);
    case WM_NVR_CONNECTION: return OnConnectionStatus(wParam, lParam);
    case WM_VIEW_GENERAL_SCHEDULE: return ShowGeneralSchedule(wParam, lParam);
    case WM_NVR_SYSTEM_EVENT: return OnSystemEventMessage(wParam);
    default: return 0;
    }
}

// Discarding the pointer TakeNotificationText returns frees the text. A new message that carries
// an owned text needs its case here too.
LRESULT CNvrAppView::DropAfterDestroy(UINT msg, WPARAM wParam)
{
    switch (msg) {
    case WM_NVR_SERVER_EVENT:
    case WM_NVR_LOCAL_EVENT:
    case WM_NVR_TOUR_COMMAND:
    case WM_NVR_SYSTEM_EVENT: TakeNotificationText(wParam); break;
    default: break;
    }
    return 0;
}

LRESULT CNvrAppView::OnConnectionStatus(WPARAM wParam, LPARAM)
{
    if (wParam == kControlSessionUp)
        droppedForNetworkChange_ = false;
    const CNetworkMngr* manager = state_.manager.load();
    if (manager) {
        // The status first: an attempt that starts in between shows as under way.
        const int loginStatus = manager->GetLoginStatus();
        // The value told last time is fed back in, so what is shown depends on the earlier
        // messages as well as on the current login status. Without a manager the memory is reset
        // to -1.
        state_.connection.loginStatusTold = LoginStatusToTell(
            state_.connection.loginStatusTold, loginStatus,
            manager->GetSessionStatus(CNetworkMngr::Session::Control).state);
    } else {
        state_.connection.loginStatusTold = -1;
    }
    const ConnectionStatusView view = ConnectionStatusFor(wParam, state_.connection.loginStatusTold);
    // The recorder's notifications went nowhere while its session was lost:
    // the camera list held is read again. The client poll may show its count
    // before this message is handled: the status alone does not tell the end
    // of an outage.
    const bool outageEnds = view.up && (sessionLost_ || state_.flags.connectionState != 2);
    // Must come after outageEnds is worked out, which needs the old value. A down message sets
    // this to true, the next up message then sees an ended outage and clears it, so a repeated up
    // message does not trigger another reading by this flag.
    sessionLost_ = !view.up;
    if (outageEnds && freshness_.IsPlaced()) {
        MarkCamerasChanged();
        // The recorder's clock ran on its own meanwhile: synchronised as the options ask, once.
        ResyncAfterOutage();
    }
    platform::LiveControl live = state_.controls.live[0];
    // The two controls take different codes for the same state: 2 or 5 here, 3 or 4 for the record
    // control below.
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, view.up ? 2 : 5, 0, QString(), nullptr);
    state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::Connection,
                                platform::Variant(view.up ? 3 : 4));
    // Last, because it overwrites flags.connectionState, which the outage test above compares with
    // its previous value.
    SetConnectionStatus(view.text, view.ownerDrawn, view.state);
    return 0;
}

// Logs only when the text or the state changes, but writes to the status bar on each call. Text
// and state are kept even while there is no status bar.
void CNvrAppView::SetConnectionStatus(const QString& text, bool ownerDrawn, int state)
{
    const QString shown = text.left(kConnectionTextLength);
    if (shown != connectionText_ || state != state_.flags.connectionState)
        qCInfo(lcView).noquote() << "Connection status:" << shown;
    connectionText_ = shown;
    state_.flags.connectionState = state;
    if (statusBar_)
        statusBar_->SetText(1, shown, ownerDrawn);
}

LRESULT CNvrAppView::OnExclusiveModeMessage(WPARAM wParam, LPARAM lParam)
{
    // Held for the read as well as the write. With wParam 0, lParam is a pointer to the int that
    // receives the mode; with 1, it is the new mode itself.
    std::lock_guard lock(state_.settingsLock);
    switch (wParam) {
    case 0: {
        auto* out = reinterpret_cast<int*>(lParam);
        if (!out)
            return E_INVALIDARG;
        *out = state_.settings.m_bExclusiveMode;
        return 0;
    }
    case 1: state_.settings.m_bExclusiveMode = static_cast<int>(lParam); return 0;
    default: return E_INVALIDARG;
    }
}

LRESULT CNvrAppView::OnGetSelectedGroup(WPARAM wParam, LPARAM lParam)
{
    auto* out = reinterpret_cast<QString*>(lParam);
    // The caller must pass a null QString, as a default-constructed one is. An empty but non-null
    // string is refused, as is one that already holds text.
    if (wParam != 0 || !out || !out->isNull())
        return E_INVALIDARG;
    *out = state_.exclusiveModeText;
    return 0;
}

LRESULT CNvrAppView::OnSecondaryMonitorMessage(WPARAM wParam, LPARAM lParam)
{
    const WORD high = HIWORD(wParam);
    // The high word may be 0 or 0xFFFF, which is -1 in 16 bits, so wParam 0x00000001 and
    // 0xFFFF0001 both close here. The message still goes on to the host afterwards.
    if (LOWORD(wParam) == 1 && (high == 0 || high == 0xFFFF) && lParam == 0)
        CloseSecondaryMonitor(-1);
    return windows_.host ? windows_.host->SecondaryMonitorCommands(wParam, lParam) : 0;
}

LRESULT CNvrAppView::OnNvrListChanged()
{
    state_.flags.recorderListChanged = 1;
    return 0;
}

// ---- Timers ------------------------------------------------------------------------

void CNvrAppView::SetTimer(UINT id, int periodMs)
{
    // A reference into the map: an id seen for the first time gets a null entry, which is filled
    // below. The timeout is connected only then, so setting the same id again restarts the one
    // timer with the new period instead of doubling its ticks.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    timer->start(periodMs);
}

// The stopped timer stays in the map for the next SetTimer; an id never set is ignored.
void CNvrAppView::KillTimer(UINT id)
{
    auto it = timers_.find(id);
    if (it != timers_.end())
        it->second->stop();
}

bool CNvrAppView::IsTimerRunning(UINT id) const
{
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void CNvrAppView::OnTimer(UINT id)
{
    switch (id) {
    case viewtimer::kBackupProgress: ShowBackupProgress(); break;
    case viewtimer::kStatsRefresh:
        if (windows_.stats)
            windows_.stats->Refresh();
        break;
    case viewtimer::kSerialCounters: ShowSerialCounters(); break;
    default: break;
    }
}

void CNvrAppView::ShowBackupProgress()
{
    // Stays -1 when there is no search control, the call fails or the answer does not convert to a
    // number.
    int value = -1;
    if (state_.controls.search) {
        platform::Variant progress;
        if (SUCCEEDED(state_.controls.search.Call(&IRavelSearchCtl::GetBackupProgress, &progress)))
            value = progress.ToInt32().value_or(-1);
    }
    ViewFlags& flags = state_.flags;
    const BackupProgressView view = BackupProgressFor(value, flags.progressAcknowledged != 0, backupTexts_);
    // The flags are updated before the test for the bar, so they stay current without one. SetPos
    // below uses the stored progress, which keeps its earlier value when the view reports no
    // change.
    if (view.progressChanged)
        flags.backupProgress = view.progress;
    if (view.clearAcknowledged)
        flags.progressAcknowledged = 0;
    if (!progress_)
        return;
    if (view.shown) {
        progress_->SetPos(flags.backupProgress);
        progress_->SetText(view.text);
        progress_->show();  // a child window: showing it does not activate anything
    } else {
        progress_->hide();
    }
}

// Shows the counters at once, so that the first figures do not wait a whole timer period.
void CNvrAppView::StartSerialCounters()
{
    ShowSerialCounters();
    SetTimer(viewtimer::kSerialCounters, viewtimer::kPeriodMs);
}

void CNvrAppView::StopSerialCounters()
{
    KillTimer(viewtimer::kSerialCounters);
}

void CNvrAppView::ShowSerialCounters()
{
    platform::LiveControl live = state_.controls.live[0];
    if (!live || !statusBar_)
        return;
    double transmitted = 0;
    double received = 0;
    // Both values are reset on failure, so a half-filled answer is never shown.
    if (FAILED(live.Call(&IRavelLiveCtl::GetSerialCounters, &transmitted, &received, 0)))
        transmitted = received = 0;
    statusBar_->SetText(2, SerialCountersText(LangText(u"STATUS_BAR", u"serial_tx", QStringLiteral("Serial TX")),
                                              transmitted, received));
}

// ---- Sizing and the status bar ----------------------------------------------------------

void CNvrAppView::OnSize(int width, int height)
{
    // Handed to BackupProgressFor at the next progress tick, which may ask for it to be cleared
    // again.
    state_.flags.progressAcknowledged = 1;
    const bool showBar = statusBar_ && state_.display.showStatusbar;
    // Zero for a hidden bar, so the placeholders get the full height. With a height of 600 and a
    // bar of 20 they get 580; a window lower than the bar gives 0, not a negative height.
    const int barHeight = showBar ? statusBar_->BarHeight() : 0;
    for (auto& [id, placeholder] : placeholders_)
        placeholder->setGeometry(0, 0, width, std::max(height - barHeight, 0));
    if (statusBar_) {
        statusBar_->setVisible(showBar);
        // A hidden bar keeps its own height but is placed just below the view, at y equal to
        // height.
        statusBar_->setGeometry(0, height - barHeight, width, showBar ? barHeight : statusBar_->BarHeight());
        // Right edges of the parts: a width of 1000 gives 300 and 800. Must precede PartRect(2),
        // from which the progress bar takes its place.
        statusBar_->SetParts({3 * width / 10, 8 * width / 10, -1});
        if (progress_)
            progress_->setGeometry(statusBar_->PartRect(2).adjusted(2, 2, -2, -2));
    }
    if (windows_.host)
        windows_.host->LayoutPanels(width);
}

void CNvrAppView::OnStatusBarDoubleClick(int part)
{
    // Part 2 also carries the serial counters, so a double-click counts only while the progress
    // bar is not hidden.
    if (part == 2 && progress_ && !progress_->isHidden())
        state_.controls.search.Call(&IRavelSearchCtl::ShowBackup);
}
