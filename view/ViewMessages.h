#pragma once
// The numbers of the messages and commands the central view handles, and of
// its timers. Senders (the network manager, the frame, the setup pages, the
// registration page) address the view's message window with these.

#include "platform/Com.h"
#include "platform/WinTypes.h"

// Window messages of the view's own life.
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_INITDIALOG = 0x0110;

// Messages from other parts of the client.
inline constexpr UINT WM_VIEW_TIME_DIFFERENCE = WM_USER + 501;  // run the time-difference notice
inline constexpr UINT WM_VIEW_GENERAL_SCHEDULE = WM_USER + 868; // run the schedule dialog (wParam mode)
inline constexpr UINT WM_VIEW_EXCLUSIVE_MODE = WM_APP + 5;       // wParam 0 get (lParam int*), 1 set (lParam)
inline constexpr UINT WM_VIEW_EXCLUSIVE_TEXT = WM_APP + 6;       // wParam 0, lParam QString* (must be null)
inline constexpr UINT WM_VIEW_SECONDARY_MONITORS = WM_APP + 7;   // passed on to the frame
inline constexpr UINT WM_VIEW_SCHEDULE_APPLY = WM_APP + 150;     // the schedule dialog applied
inline constexpr UINT WM_VIEW_TIME_EVENTS_APPLY = WM_APP + 151;  // the time-event dialog applied
// The answer to WM_VIEW_SCHEDULE_APPLY and WM_VIEW_TIME_EVENTS_APPLY when the
// view refused what the window applied and told the operator why (the window
// says nothing more and keeps its edits).
inline constexpr HRESULT kApplyRefusedAndTold = E_ABORT;

// WM_COMMAND ids the view handles (the apply notifications of the setup pages
// and the recorder registration page).
namespace viewcmd {
inline constexpr UINT kApplyRecordValues = 32900;
inline constexpr UINT kApplyStorage = 32901;
inline constexpr UINT kCamerasChanged = 32902;
inline constexpr UINT kApplyVideoEncoding = 32903;
inline constexpr UINT kApplyScreenModes = 32904;
inline constexpr UINT kApplyClientSettings = 32905;
inline constexpr UINT kApplyNvrPorts = 32930;
inline constexpr UINT kApplyGeneralSettings = 32931;
inline constexpr UINT kApplySerialSetup = 32932;
inline constexpr UINT kApplyAudioSetup = 32934;
inline constexpr UINT kApplyEventHandlers = 32937;
inline constexpr UINT kApplyUserAccounts = 32938;
inline constexpr UINT kApplySensorAlarms = 32944;
inline constexpr UINT kApplyHolidays = 32947;
inline constexpr UINT kNvrListChanged = 32963;
inline constexpr UINT kApplySystemSetup = 32964;
}  // namespace viewcmd

// The view's timers.
namespace viewtimer {
inline constexpr UINT kSerialCounters = 1;      // 1000 ms: status-bar part 2 shows the serial counters
inline constexpr UINT kStatsRefresh = 32958;    // 1000 ms: the camera-information windows refresh
inline constexpr UINT kBackupProgress = 32969;  // 1000 ms: the backup progress
inline constexpr int kPeriodMs = 1000;
}  // namespace viewtimer
