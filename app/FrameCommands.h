#pragma once
// The main frame's commands without widgets: the command ids, the 52-entry
// state table (enabled, checked), the rules that derive it from the
// operator's rights, the view mode and the view's flags, the view-mode switch
// with its control calls, and the handler of every menu, toolbar and
// accelerator command. The frame window (MainFrame.*) shows the table in its
// QActions and forwards triggered commands here.
//
// GUI thread only.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/controls/ControlHost.h"

struct ViewState;

namespace cmd {
// View modes and their commands.
inline constexpr int kLiveMode = 32772, kRecordMode = 32773, kSearchMode = 32771, kMonitorMode = 32964;
inline constexpr int kTbSetup = 32779, kTbLive = 32780, kTbRecord = 32781, kTbSearch = 32782, kTbGeoplan = 32783,
                     kTbLog = 32786, kTbMonitor = 32963;
inline constexpr int kSecondMonitor1 = 32954, kSecondMonitor2 = 32955, kSecondMonitor3 = 32956;
inline constexpr int kExit = 57665, kAbout = 57664, kToolbarWindow = 59392;
inline constexpr int kToolbar = 32785, kStatusBar = 32805, kCameraList = 32967, kCameraTree = 32795,
                     kAlarms = 32800, kColour = 32799, kAudio = 32798, kPtz = 32797, kStorage = 32796,
                     kSystemStatus = 32968, kTimeline = 32810, kRelayStatus = 32793, kRelayStatusKey = 32929;
inline constexpr int kNvrRegistration = 32958, kNvrRemoteSetup = 32960, kManagerSetup = 32962;
inline constexpr int kSetupPage0 = 32774, kSetupPage1 = 32775, kSetupPage2 = 32776, kSetupPage3 = 32789,
                     kSetupPage5 = 32790, kSetupPage4 = 32791, kSetupPage6 = 32803, kSetupPage9 = 32948,
                     kSetupPage7 = 32806, kHolidaySetup = 32787, kSecuritySetup = 32788, kSaSetup = 32943;
inline constexpr int kEventHandler = 32792, kEventLog = 32925, kEventSearch = 32924, kScheduleSetup = 1919,
                     kTimeEventSetup = 32957;
inline constexpr int kGeoplan = 32927, kSeekwell = 32926, kRemoteSearch = 32915;
inline constexpr int kAspectRatio = 32801, kStatOverlay = 32802, kEscape = 32936;
// Sent by the view.
inline constexpr int kRefreshBarChecks = 32906, kApplyRights = 32912, kEventLogReady = 32933, kViewResized = 32949;
}  // namespace cmd

// The command-state table in its order (52 entries).
const std::array<int, 52>& FrameCommandIds();

// The view mode of a mode command or mode button; -1 for another command.
int ModeOfCommand(int id);
// The menu command and the toolbar button of a mode (0..3); 0 for another.
int MenuCommandOfMode(int mode);
int ToolbarButtonOfMode(int mode);

struct CommandState {
    bool enabled = true;
    bool checked = false;
    friend bool operator==(const CommandState&, const CommandState&) = default;
};

// What the frame's commands ask of the view (CFrameViewLink in the program).
class IFrameView {
public:
    virtual ~IFrameView() = default;
    virtual ViewState& State() = 0;
    // Commands whose window is there to open (setup, registration, handlers,
    // events, schedules); the others stay disabled.
    virtual bool Offers(int command) const = 0;
    virtual void MarkCommandSeen() = 0;
    virtual int SaveLocalXMLFile(int monitor) = 0;
    virtual void SetLiveSettingsXML(int monitor) = 0;
    virtual void SetSearchSettingsXML(int sections) = 0;
    // Operation 0..6 on the live control of one monitor or of all (-1).
    virtual void CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d, const QString& text,
                                  bool includeMonitor0) = 0;
    virtual void CloseSecondaryMonitor(int monitor) = 0;
    virtual bool OpenSecondaryMonitor(int monitor, const platform::LiveControl& live, const QString& caption) = 0;
    // Lays the view out again at its current size.
    virtual void Relayout() = 0;
    virtual void ShowRelayStatus() = 0;
    virtual void ShowSetupPages(int pageMask, int remote) = 0;
    virtual void OnSetupCommand() = 0;
    virtual void ShowSetupPage(int page) = 0;
    virtual void ShowHolidaySetup() = 0;
    virtual void ShowEventHandlerSheet() = 0;
    virtual void ShowEventLog() = 0;
    virtual void ShowEventSearch() = 0;
    virtual void ShowScheduleSetup() = 0;
    virtual void ShowTimeEventSetup() = 0;
    // 1 when the registration was confirmed and the recorder list changed.
    virtual int ShowNvrRegistration() = 0;
};

// What the commands ask of the frame window.
class IFrameWindow {
public:
    virtual ~IFrameWindow() = default;
    virtual void ShowToolbar(bool shown) = 0;
    virtual void UpdateLayout() = 0;
    // Shows or hides the placeholder that hosts a mode's control.
    virtual void ShowModePlaceholder(int mode, bool shown) = 0;
    virtual void RedrawModePlaceholder(int mode) = 0;
    virtual void PostClose() = 0;
    virtual void ShowAbout() = 0;
    // Starts a program of the program folder by file name with "/nosec".
    virtual void StartSiblingProgram(const QString& fileName) = 0;
    virtual void RedrawLogoArea(int viewWidth) = 0;
    // A new live control for a secondary monitor (empty when none).
    virtual platform::LiveControl CreateSecondaryLive() = 0;
    // The recorder registration confirmed a change: the recorder list is built again.
    virtual void RebuildRecorderList() = 0;
    // WM_APP+8 (0, 0): the live controls' values are collected.
    virtual void CollectVideoMemory() = 0;
};

class CFrameCommands {
public:
    CFrameCommands(IFrameView& view, IFrameWindow& window);

    // ---- the state table --------------------------------------------------------
    CommandState State(int id) const;
    bool IsEnabled(int id) const { return State(id).enabled; }
    bool IsChecked(int id) const { return State(id).checked; }
    void Enable(int id, bool enabled);
    void Check(int id, bool checked);
    bool SecondaryPopupEnabled() const { return secondaryPopup_; }
    // Called after every change of the table (the frame shows it).
    void SetChangedCallback(std::function<void()> changed) { changed_ = std::move(changed); }

    // ---- inputs ------------------------------------------------------------------
    void SetExclusiveMode(bool on);
    bool ExclusiveMode() const { return exclusive_; }
    int Mode() const { return mode_; }
    // Creation: the commands disabled at start, before the first SetViewMode.
    void DisableAtStart();
    // The right (1..10) of the operator; a missing one is not held.
    bool HasRight(int right) const;
    // The frame worker's push-storage-state flag: 1 exactly in recording mode.
    void SetPushStorageFlag(std::atomic<bool>* flag) { pushStorage_ = flag; }

    // ---- operations ------------------------------------------------------------------
    // The rights applied to their commands (also 32912).
    void ApplyUserRights();
    // Switches the view mode. A saved mode outside 0..3, or search without
    // right 4, is refused (false).
    bool SetViewMode(int mode, bool force);
    // The View menu opens: check marks and enables from the controls' panels.
    void OnInitMenu();
    // A control reported a panel's state.
    void OnControlPanelState(int code, int value);
    // 32906: Status bar and Toolbar follow the view's flags.
    void RefreshBarChecks();
    // 32933: the event log may be shown.
    void EventLogReady();
    // WM_APP+7 from the view.
    LRESULT SecondaryMonitorCommands(WPARAM wParam, LPARAM lParam);
    // The check marks of 32954..32956 from the monitors open now.
    void RefreshSecondaryChecks();
    // Opens or closes secondary monitor 1..3.
    void ToggleSecondLive(int monitor);

    // A triggered command; false when it is disabled or unknown. lParam: the
    // view's width for 32949.
    bool OnCommand(int id, LPARAM lParam = 0);
    // An arrow key (0x25..0x28) in live mode with the events window closed goes
    // to the live control: true when it was taken.
    bool OnArrowKey(int keyCode, bool eventsWindowOpen);

private:
    struct Rule;
    void Changed();
    void SwitchMainControl(int mode, bool force);
    void TogglePanel(int id);
    int ToggleValue(int id) const { return IsChecked(id) ? 1 : 3; }
    bool Allowed(int id) const;
    void ApplyModeEnables();
    void ApplyViewChecks();

    IFrameView& view_;
    IFrameWindow& window_;
    std::map<int, CommandState> states_;
    std::function<void()> changed_;
    std::atomic<bool>* pushStorage_ = nullptr;
    int mode_ = 1;
    bool modeShown_ = false;
    bool exclusive_ = false;
    bool eventLogReady_ = false;
    bool secondaryPopup_ = true;
    bool secondaryAllowed_ = true;  // WM_APP+7
};
