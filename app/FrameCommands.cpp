/*
 * Keeps an enabled and a checked state for the commands of the main window's menu and toolbar, and
 * carries the commands out. One rule decides from user rights, view mode, exclusive mode and event
 * log readiness whether a command may run; it sets the enabled states and is asked again when a
 * command arrives. Commands then change the shared view state, drive the live, record and search
 * controls and have the view save. A mode switch updates the current mode before the states are
 * worked out again, because the rule reads it. Handlers that change states finish by telling a
 * listener, if one is set.
 */
#include "app/FrameCommands.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Variant.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/ViewState.h"

using platform::Variant;

namespace {

// The ids that get an entry in states_. The size is repeated in the return type of
// FrameCommandIds(), so both change together; with fewer entries than the size says, the rest
// would become id 0.
constexpr std::array<int, 52> kCommandIds{
    57665, 59392, 32772, 32773, 32771, 32964, 32958, 32960, 32962, 32774, 32775, 32948, 32776,
    32787, 32788, 32789, 32790, 32791, 32803, 32943, 32806, 32779, 32780, 32781, 32963, 32782,
    32783, 32786, 32785, 32795, 32967, 32797, 32796, 32800, 32798, 32799, 32968, 32954, 32955,
    32956, 32810, 32805, 32793, 57664, 32925, 32924, 32792, 32957, 1919,  32915, 32926, 32927};

struct ModeRow {
    int menu;
    int button;
};
// The index is the mode number: 0 record, 1 live, 2 search, 3 monitor. The row order must
// therefore not change.
constexpr std::array<ModeRow, 4> kModes{{{cmd::kRecordMode, cmd::kTbRecord},
                                         {cmd::kLiveMode, cmd::kTbLive},
                                         {cmd::kSearchMode, cmd::kTbSearch},
                                         {cmd::kMonitorMode, cmd::kTbMonitor}}};

// The View items whose check marks are all on without right 10.
constexpr std::array<int, 11> kViewItems{cmd::kToolbar, cmd::kStatusBar, cmd::kCameraList, cmd::kCameraTree,
                                         cmd::kAlarms, cmd::kColour, cmd::kAudio, cmd::kPtz,
                                         cmd::kStorage, cmd::kSystemStatus, cmd::kTimeline};

// Setup pages of the setup commands, in the order of their page numbers.
struct SetupPageRow {
    int id;
    int page;
};
// OnCommand() searches the rows by id and takes the page from the row, so their order has no
// effect. Page 8 has no row.
constexpr std::array<SetupPageRow, 9> kSetupPages{{{cmd::kSetupPage0, 0},
                                                   {cmd::kSetupPage1, 1},
                                                   {cmd::kSetupPage2, 2},
                                                   {cmd::kSetupPage3, 3},
                                                   {cmd::kSetupPage5, 5},
                                                   {cmd::kSetupPage4, 4},
                                                   {cmd::kSetupPage6, 6},
                                                   {cmd::kSetupPage9, 9},
                                                   {cmd::kSetupPage7, 7}}};

// Monitor n is found at index n - 1, while monitorOpen is indexed by n itself, from 1 to 3.
constexpr int kSecondaryMonitors[] = {cmd::kSecondMonitor1, cmd::kSecondMonitor2, cmd::kSecondMonitor3};

bool IsPanelShown(int flag) { return (flag & 2) != 0; }  // 3 shown, 1 hidden

// Asks the first live control for the state of a panel. A failed call or an answer that is no
// integer gives an empty result, which callers take as "unknown" and not as "hidden".
std::optional<int> LivePanel(const ViewState& state, int panel)
{
    Variant value;
    if (state.controls.live[0].Call(&IRavelLiveCtl::GetPanel, panel, &value) != S_OK || !value.IsInteger())
        return std::nullopt;
    return value.ToInt32();
}

// The counterpart of LivePanel() for the record control, which reports its panels as properties;
// it has the same empty result on failure.
std::optional<int> RecordPanel(const ViewState& state, int property)
{
    Variant value;
    if (state.controls.record.Call(&IRavelRecordCtl::GetProperty, property, &value) != S_OK || !value.IsInteger())
        return std::nullopt;
    return value.ToInt32();
}

}  // namespace

const std::array<int, 52>& FrameCommandIds() { return kCommandIds; }

// Menu item and toolbar button of a mode lead to the same number, for example kTbSearch to 2. The
// -1 for other ids lets OnCommand() tell mode commands from the rest.
int ModeOfCommand(int id)
{
    for (int mode = 0; mode < 4; ++mode)
        if (kModes[mode].menu == id || kModes[mode].button == id)
            return mode;
    return -1;
}

int MenuCommandOfMode(int mode) { return mode >= 0 && mode < 4 ? kModes[mode].menu : 0; }
int ToolbarButtonOfMode(int mode) { return mode >= 0 && mode < 4 ? kModes[mode].button : 0; }

// Creating the entries here fixes the set of known commands: Enable() and Check() never add one,
// and OnCommand() uses the presence of an entry to decide whether the rule applies.
CFrameCommands::CFrameCommands(IFrameView& view, IFrameWindow& window) : view_(view), window_(window)
{
    for (int id : kCommandIds)
        states_[id] = CommandState{};
}

// An unknown id gets a default state instead of an error.
CommandState CFrameCommands::State(int id) const
{
    auto it = states_.find(id);
    return it == states_.end() ? CommandState{} : it->second;
}

// Ids without an entry are ignored, so callers may pass command ids without testing them first.
void CFrameCommands::Enable(int id, bool enabled)
{
    auto it = states_.find(id);
    if (it != states_.end())
        it->second.enabled = enabled;
}

void CFrameCommands::Check(int id, bool checked)
{
    auto it = states_.find(id);
    if (it != states_.end())
        it->second.checked = checked;
}

// Handlers change a batch of states first and call this at the end, so the listener sees them
// complete.
void CFrameCommands::Changed()
{
    if (changed_)
        changed_();
}

// Reads the rights from the view state at each call, so a change there counts from the next check
// on. A right that is not listed is the same as one with value 0: not granted.
bool CFrameCommands::HasRight(int right) const
{
    const auto& rights = view_.State().rights;
    auto it = rights.find(right);
    return it != rights.end() && it->second != 0;
}

// The rule of each command: rights, mode, exclusive mode, the event log, and
// whether its window is there. The handlers check it again before acting.
bool CFrameCommands::Allowed(int id) const
{
    const bool r10 = HasRight(10);
    const bool liveOrRecord = mode_ == 0 || mode_ == 1;
    // Right 10 is view control and stands in front of the other conditions of the View items. PTZ,
    // Audio and Colour also need their own right and live mode. Example: with rights 10 and 3, PTZ
    // is allowed in mode 1 but refused in mode 0.
    switch (id) {
    case cmd::kSearchMode:
    case cmd::kTbSearch:
        return HasRight(4);
    case cmd::kSecondMonitor1:
    case cmd::kSecondMonitor2:
    case cmd::kSecondMonitor3:
        // Needs the view's permission from SecondaryMonitorCommands() as well. ApplyModeEnables()
        // repeats this condition for secondaryPopup_, so change both together.
        return !exclusive_ && secondaryAllowed_ && (mode_ == 1 || mode_ == 2);
    case cmd::kToolbar:
    case cmd::kStatusBar:
    case cmd::kCameraTree:
    case cmd::kAlarms:
    case cmd::kStorage:
    case cmd::kRelayStatus:
        return r10;
    case cmd::kCameraList:
    case cmd::kTimeline:
        return r10 && liveOrRecord;
    case cmd::kPtz:
        return r10 && HasRight(3) && mode_ == 1;
    case cmd::kAudio:
        return r10 && HasRight(6) && mode_ == 1;
    case cmd::kColour:
        return r10 && HasRight(7) && mode_ == 1;
    case cmd::kSystemStatus:
        return r10 && HasRight(7) && liveOrRecord;
    case cmd::kEventLog:
    case cmd::kEventSearch:
    case cmd::kTbLog:
        // The log commands stay off until EventLogReady() has run, even for a user with right 5.
        return HasRight(5) && eventLogReady_ && view_.Offers(id);
    case cmd::kSetupPage0:
    case cmd::kSetupPage1:
    case cmd::kSetupPage3:
    case cmd::kSetupPage5:
    case cmd::kSetupPage4:
    case cmd::kSetupPage6:
    case cmd::kSetupPage7:
    case cmd::kHolidaySetup:
        return false;  // disabled from the start on
    case cmd::kSetupPage2:
        return (mode_ == 1 || mode_ == 2) && view_.Offers(id);
    case cmd::kSetupPage9:
    case cmd::kNvrRegistration:
    case cmd::kNvrRemoteSetup:
    case cmd::kManagerSetup:
    case cmd::kTbSetup:
    case cmd::kEventHandler:
    case cmd::kScheduleSetup:
    case cmd::kTimeEventSetup:
        return view_.Offers(id);
    // Ids not named above carry no condition, among them Exit, About and the record, live and
    // monitor modes.
    default:
        return true;
    }
}

// Writes the enabled state of every known id anew. This also replaces the finer states that
// OnInitMenu() took from the panels, until the menu opens again.
void CFrameCommands::ApplyModeEnables()
{
    for (int id : kCommandIds)
        Enable(id, Allowed(id));
    secondaryPopup_ = !exclusive_ && secondaryAllowed_ && (mode_ == 1 || mode_ == 2);
}

void CFrameCommands::ApplyViewChecks()
{
    const ViewDisplay& d = view_.State().display;
    // The loop checks everything first and the three lines after it correct PTZ, Audio and Colour,
    // so this order matters.
    if (!HasRight(10)) {
        // Without view control every View item is checked (PTZ, Audio and
        // Colour only with their own rights) and greyed.
        for (int id : kViewItems)
            Check(id, true);
        Check(cmd::kPtz, HasRight(3));
        Check(cmd::kAudio, HasRight(6));
        Check(cmd::kColour, HasRight(7));
        return;
    }
    Check(cmd::kToolbar, d.showToolbar != 0);
    Check(cmd::kStatusBar, d.showStatusbar != 0);
    Check(cmd::kAlarms, d.showAlarms != 0);
    // Storage holds a panel value and not a plain flag: 1 means hidden, so a test for non-zero
    // would check a hidden panel. Camera tree, camera list and the live panels are not touched
    // here; OnInitMenu() updates them.
    Check(cmd::kStorage, IsPanelShown(d.showStorage));
    Check(cmd::kTimeline, d.showTimeline != 0);
}

// Exclusive mode takes away the secondary monitor commands and their popup; the other rules do not
// look at it.
void CFrameCommands::SetExclusiveMode(bool on)
{
    exclusive_ = on;
    ApplyModeEnables();
    Changed();
}

void CFrameCommands::DisableAtStart()
{
    ApplyModeEnables();
    Changed();
}

// Call it after the rights in the view state have changed, since enables and checks are both
// worked out from them.
void CFrameCommands::ApplyUserRights()
{
    ApplyModeEnables();
    ApplyViewChecks();
    Changed();
}

// Nothing here sets the flag back, so from now on the log commands depend only on right 5 and on
// what the view offers.
void CFrameCommands::EventLogReady()
{
    eventLogReady_ = true;
    ApplyModeEnables();
    Changed();
}

// Updates just the two bar items, for when the view has changed its bars itself. Without right 10
// they show as checked whatever the display flags say, as in ApplyViewChecks().
void CFrameCommands::RefreshBarChecks()
{
    const ViewDisplay& d = view_.State().display;
    const bool r10 = HasRight(10);
    Check(cmd::kStatusBar, r10 ? d.showStatusbar != 0 : true);
    Check(cmd::kToolbar, r10 ? d.showToolbar != 0 : true);
    Changed();
}

// Takes the marks from the monitors really open and not from the last command, so a failed opening
// leaves its item unchecked.
void CFrameCommands::RefreshSecondaryChecks()
{
    const auto& open = view_.State().controls.monitorOpen;
    for (int n = 1; n <= 3; ++n)
        Check(kSecondaryMonitors[n - 1], open[n]);
    Changed();
}

// Returns false, with nothing changed, for a mode outside 0 to 3 or for search without right 4.
// Asking for the mode already shown skips the switch of the controls unless force is set, but the
// checks, enables and settings below are still applied again.
bool CFrameCommands::SetViewMode(int mode, bool force)
{
    if (mode < 0 || mode > 3 || (mode == 2 && !HasRight(4)))
        return false;
    ViewState& state = view_.State();
    view_.MarkCommandSeen();
    SwitchMainControl(mode, force);

    // Works on a copy, so settingsLock is not held during the control calls below.
    const CClientSettings settings = state.SettingsCopy();
    const ViewDisplay& d = state.display;
    // Checks menu item and toolbar button of the new mode and unchecks those of the other three,
    // like a radio group.
    for (int m = 0; m < 4; ++m) {
        Check(kModes[m].menu, m == mode);
        Check(kModes[m].button, m == mode);
    }
    switch (mode) {
    case 0: {
        // The record control is given the panel and format settings again on each entry, so
        // changes made during another mode reach it.
        const auto& record = state.controls.record;
        const int left = settings.m_bLeftPanel & 1;
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::LeftPanel, Variant(left));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::LeftPanelShown, Variant(left));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::ShowAlarms, Variant(d.showAlarms & 1));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::ShowStorage, Variant(d.showStorage & 1));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::ShowTimeline, Variant(d.showTimeline & 1));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, Variant(settings.m_nDateFormat));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, Variant(settings.m_nTimeFormat));
        view_.CloseSecondaryMonitor(-1);
        break;
    }
    case 1:
        state.controls.live[0].Call(&IRavelLiveCtl::SetProperty, 8, Variant(settings.m_bDisableLackMsg));
        break;
    case 3:
        view_.CloseSecondaryMonitor(-1);
        break;
    default:
        break;
    }
    // Has to follow SwitchMainControl(), because the rule reads mode_, which is set there.
    ApplyModeEnables();
    ApplyViewChecks();
    // Read only now, since the branches for modes 0 and 3 have called CloseSecondaryMonitor() by
    // this point.
    const auto& open = state.controls.monitorOpen;
    for (int n = 1; n <= 3; ++n)
        Check(kSecondaryMonitors[n - 1], open[n]);
    window_.ShowToolbar(d.showToolbar != 0);
    window_.UpdateLayout();
    Changed();
    return true;
}

// Brings the controls from the old mode to the new one. The new mode is set up first, then the old
// one is wound down, and mode_ is stored last, so it still holds the old mode during the calls
// above.
void CFrameCommands::SwitchMainControl(int mode, bool force)
{
    if (!force && modeShown_ && mode == mode_)
        return;
    ViewState& state = view_.State();
    const int old = mode_;
    // On the first call the wanted mode can equal the initial mode_. It still counts as a change,
    // so the mode is published to the view state. A forced repeat later is no change and only
    // makes the control calls again.
    const bool changed = !modeShown_ || mode != old;
    const auto& live = state.controls.live[0];
    const auto& search = state.controls.search;

    window_.ShowModePlaceholder(mode, true);
    // The shared flag is true only in record mode and is set before the controls are switched.
    if (pushStorage_)
        pushStorage_->store(mode == 0);
    live.Call(&IRavelLiveCtl::SetViewMode, mode);
    switch (mode) {
    case 0:
        window_.CollectVideoMemory();
        search.Call(&IRavelSearchCtl::SetProperty, 5, Variant(0));
        break;
    case 1:
        view_.CallLiveControls(-1, 2, 5, 0, 0, 0, QString(), false);
        view_.CallLiveControls(-1, 6, 11, 1, 0, 0, QString(), true);
        search.Call(&IRavelSearchCtl::SetProperty, 5, Variant(0));
        break;
    case 2:
        search.Call(&IRavelSearchCtl::SetProperty, 0, Variant(1));
        search.Call(&IRavelSearchCtl::SetProperty, 5, Variant(1));
        view_.CallLiveControls(-1, 6, 11, 0, 0, 0, QString(), true);
        break;
    case 3:
        search.Call(&IRavelSearchCtl::SetProperty, 5, Variant(0));
        break;
    default:
        break;
    }
    // Undoes what the old mode had set. The test for a different mode matters with force:
    // repeating mode 2 would otherwise set search property 0 back to 0 right after case 2 had set
    // it to 1.
    if (mode != old) {
        if (old == 1)
            view_.CallLiveControls(-1, 2, 5, 0, 0, 0, QString(), false);
        if (old == 2)
            search.Call(&IRavelSearchCtl::SetProperty, 0, Variant(0));
    }
    if (changed) {
        // When the first call asks for the mode mode_ already holds, hiding the old placeholder
        // would hide the one just shown.
        if (mode != old)
            window_.ShowModePlaceholder(old, false);
        // mode_ serves the rules here and the stored flag serves readers of the view state; the
        // two have to change together.
        mode_ = mode;
        state.flags.viewMode.store(mode);
    }
    modeShown_ = true;
}

// Brings the View items up to date as the menu opens, by asking the control of the current mode
// for its panels. The panels can change without a command passing through here, so stored states
// alone could be out of date.
void CFrameCommands::OnInitMenu()
{
    ViewState& state = view_.State();
    const bool r10 = HasRight(10);
    // Without view control the controls are not asked: the items get their fixed checks and are
    // all disabled.
    if (!r10) {
        ApplyModeEnables();
        ApplyViewChecks();
        for (int id : kViewItems)
            Enable(id, false);
        Changed();
        return;
    }
    const CClientSettings settings = state.SettingsCopy();
    const bool liveOrRecord = mode_ == 0 || mode_ == 1;
    // The panel items can be used only while the left panel is open in live or record mode.
    const bool p = settings.m_bLeftPanel != 0 && liveOrRecord;

    Check(cmd::kCameraList, settings.m_bLeftPanel != 0);
    Enable(cmd::kCameraList, liveOrRecord);

    // A panel whose control does not answer keeps its item as it was.
    auto panel = [&](int id, std::optional<int> value, bool extra) {
        // Bit 2 of the value says shown and sets the check; bit 1 says the panel can be used and
        // enables the item. So 3 gives checked and enabled, 1 unchecked and enabled, 0 unchecked
        // and disabled, the enabling always subject to p and the extra right.
        if (!value)
            return;
        Check(id, (*value & 2) != 0);
        Enable(id, p && (*value & 1) && extra);
    };
    // Outside live mode this gives no value, so panel() leaves the item alone and the lines
    // further down have to disable it.
    auto livePanel = [&](int panelNo) { return mode_ == 1 ? LivePanel(state, panelNo) : std::nullopt; };
    auto eitherPanel = [&](int panelNo, int property) {
        if (mode_ == 1)
            return LivePanel(state, panelNo);
        if (mode_ == 0)
            return RecordPanel(state, property);
        return std::optional<int>();
    };
    // In modes 2 and 3 no control is asked and panel() would change nothing, so the items are
    // switched off here.
    if (!liveOrRecord) {
        for (int id : {cmd::kCameraTree, cmd::kPtz, cmd::kAudio, cmd::kColour, cmd::kSystemStatus, cmd::kStorage})
            Enable(id, false);
    }
    panel(cmd::kCameraTree, eitherPanel(1, RecordProperty::CameraTree), true);
    panel(cmd::kPtz, livePanel(3), HasRight(3));
    panel(cmd::kAudio, livePanel(4), HasRight(6));
    panel(cmd::kColour, livePanel(5), HasRight(7));
    panel(cmd::kSystemStatus, eitherPanel(6, RecordProperty::SystemInfo), HasRight(7));
    panel(cmd::kStorage, eitherPanel(2, RecordProperty::StoragePanel), true);
    // Also covers record mode, where these three have no panel to ask for and the block above does
    // not apply.
    if (mode_ != 1) {
        Enable(cmd::kPtz, false);
        Enable(cmd::kAudio, false);
        Enable(cmd::kColour, false);
    }
    Check(cmd::kAlarms, state.display.showAlarms != 0);
    // Stricter than Allowed(), which asks only for right 10: here the left panel has to be open as
    // well.
    Enable(cmd::kAlarms, p);
    Check(cmd::kTimeline, state.display.showTimeline != 0);
    Enable(cmd::kTimeline, liveOrRecord);
    Changed();
}

// Takes over a panel change the user made inside the record control, so that the saved display
// flags follow it. Only value 1 counts. Example: code 11 reads the StoragePanel property and
// stores it in showStorage. Other codes change no flag but still lead to a save.
void CFrameCommands::OnControlPanelState(int code, int value)
{
    if (value != 1)
        return;
    ViewState& state = view_.State();
    const int property = code == 10 ? RecordProperty::CameraTree
                         : code == 11 ? RecordProperty::StoragePanel
                         : code == 12 ? RecordProperty::SystemInfo
                                      : -1;
    if (property >= 0) {
        // If the record control gives no answer, the flag keeps its last value.
        if (std::optional<int> v = RecordPanel(state, property)) {
            int& flag = code == 10 ? state.display.showCameraTree
                        : code == 11 ? state.display.showStorage
                                     : state.display.showSystemInfo;
            flag = *v;
        }
    }
    view_.SaveLocalXMLFile(0);
    view_.MarkCommandSeen();
}

LRESULT CFrameCommands::SecondaryMonitorCommands(WPARAM wParam, LPARAM lParam)
{
    // Accepts values that fit 16 bits, or those from 0xFFFF0000 up, as a negative 16-bit number
    // gives when widened. So 5 and 0xFFFF0002 pass, while 0x12345 is refused.
    if (wParam > 0xFFFF && wParam < 0xFFFF0000u)
        return E_INVALIDARG;
    // A low word of 0 is answered as not implemented and leaves the permission unchanged.
    if ((wParam & 0xFFFF) == 0)
        return E_NOTIMPL;
    // The view allows or forbids the secondary monitors; the mode and the
    // exclusive mode still decide as well.
    secondaryAllowed_ = lParam != 0;
    // Only the permission changes here; monitors already open are not closed by this call.
    ApplyModeEnables();
    RefreshSecondaryChecks();
    return S_OK;
}

void CFrameCommands::ToggleSecondLive(int monitor)
{
    // monitorOpen and the check marks are used for monitors 1 to 3 only, so other numbers are
    // dropped before any access.
    if (monitor < 1 || monitor > 3)
        return;
    ViewState& state = view_.State();
    // An open monitor is closed, a closed one gets a newly created live control. If none can be
    // created, nothing is opened, and the refresh at the end leaves the item unchecked.
    if (state.controls.monitorOpen[monitor]) {
        window_.CollectVideoMemory();
        view_.CloseSecondaryMonitor(monitor);
    } else if (platform::LiveControl live = window_.CreateSecondaryLive()) {
        view_.OpenSecondaryMonitor(monitor, live, QString());
    }
    RefreshSecondaryChecks();
}

// Switches one panel on the control of the current mode. Outside live mode the new value is also
// kept in the display flags, which SaveLocalXMLFile() follows, so the flag is set before the save.
// Colour, Audio and PTZ go straight to the live control because their rule allows them in mode 1
// only.
void CFrameCommands::TogglePanel(int id)
{
    ViewState& state = view_.State();
    const auto& live = state.controls.live[0];
    const auto& record = state.controls.record;
    // Worked out before anything is changed, so that control, display flag and check mark all get
    // the same value.
    const int v = ToggleValue(id);
    switch (id) {
    case cmd::kCameraTree:
        if (mode_ == 1) {
            live.Call(&IRavelLiveCtl::SetPanel, 1, Variant(v));
        } else {
            state.display.showCameraTree = v;
            record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::CameraTree, Variant(v));
        }
        view_.SaveLocalXMLFile(0);
        break;
    case cmd::kColour:
        live.Call(&IRavelLiveCtl::SetPanel, 5, Variant(v));
        view_.SetLiveSettingsXML(0);
        break;
    case cmd::kAudio:
    case cmd::kPtz:
        live.Call(&IRavelLiveCtl::SetPanel, id == cmd::kAudio ? 4 : 3, Variant(v));
        view_.SaveLocalXMLFile(0);
        view_.SetLiveSettingsXML(0);
        break;
    case cmd::kStorage:
        if (mode_ == 1) {
            live.Call(&IRavelLiveCtl::SetPanel, 2, Variant(v));
        } else {
            state.display.showStorage = v;
            record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::StoragePanel, Variant(v));
        }
        view_.SaveLocalXMLFile(0);
        break;
    case cmd::kSystemStatus:
        if (mode_ == 1) {
            live.Call(&IRavelLiveCtl::SetPanel, 6, Variant(v));
            view_.SetLiveSettingsXML(0);
        } else {
            state.display.showSystemInfo = v;
            record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::SystemInfo, Variant(v));
        }
        view_.SaveLocalXMLFile(0);
        break;
    default:
        return;
    }
    // 3 is the value of a shown panel, so 1, a hidden one, clears the mark. Ids that are no panel
    // have returned before this.
    Check(id, v == 3);
}

// Passes the arrow keys, virtual key codes 0x25 (left) to 0x28 (down), to the live control. True
// means the key is used up, whatever the control answers. In other modes, with the events window
// open or without a live control it returns false, so the caller can handle the key.
bool CFrameCommands::OnArrowKey(int keyCode, bool eventsWindowOpen)
{
    if (keyCode < 0x25 || keyCode > 0x28 || mode_ != 1 || eventsWindowOpen)
        return false;
    const auto& live = view_.State().controls.live[0];
    if (!live)
        return false;
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::ArrowKey, keyCode, 0, QStringLiteral(""), nullptr);
    return true;
}

// Entry point for commands from menu, toolbar, keys and the view. It returns true when the command
// was dealt with and false when it is refused or unknown. lParam is used only for the resize
// message.
bool CFrameCommands::OnCommand(int id, LPARAM lParam)
{
    // Commands the view sends.
    switch (id) {
    // These four are notices from the view and not user commands, so they run before the rule is
    // checked and are not marked as seen.
    case cmd::kRefreshBarChecks:
        RefreshBarChecks();
        return true;
    case cmd::kApplyRights:
        ApplyUserRights();
        return true;
    case cmd::kEventLogReady:
        EventLogReady();
        return true;
    case cmd::kViewResized:
        window_.RedrawLogoArea(static_cast<int>(lParam));
        return true;
    default:
        break;
    }
    // Every other command is checked against its rule again before it acts.
    if (states_.count(id) && (!IsEnabled(id) || !Allowed(id)))
        return false;

    // Reached by commands that passed the rule and by ids without an entry in states_. For the
    // latter the switch decides: a case handles them, such as kRelayStatusKey, or the default
    // branch refuses them.
    ViewState& state = view_.State();
    const auto& live = state.controls.live[0];
    const auto& record = state.controls.record;
    // Branches that must not count as a seen command clear this; the call itself comes once, after
    // the switch.
    bool markSeen = true;

    if (const int mode = ModeOfCommand(id); mode >= 0) {
        return SetViewMode(mode, false);  // marks the command seen itself
    }
    switch (id) {
    case cmd::kSecondMonitor1:
    case cmd::kSecondMonitor2:
    case cmd::kSecondMonitor3:
        // Turns the id into monitor 1, 2 or 3, which needs the three ids to be consecutive.
        ToggleSecondLive(id - cmd::kSecondMonitor1 + 1);
        markSeen = false;
        break;
    case cmd::kExit:
        window_.PostClose();
        markSeen = false;
        break;
    case cmd::kToolbar: {
        // Any non-zero value counts as shown and becomes 0. The layout is updated only after the
        // toolbar has changed, and the mode placeholder is redrawn last, in its new place.
        state.display.showToolbar = state.display.showToolbar ? 0 : 1;
        Check(id, state.display.showToolbar != 0);
        window_.ShowToolbar(state.display.showToolbar != 0);
        window_.UpdateLayout();
        window_.RedrawModePlaceholder(mode_);
        markSeen = false;
        break;
    }
    case cmd::kStatusBar:
        state.display.showStatusbar = state.display.showStatusbar ? 0 : 1;
        Check(id, state.display.showStatusbar != 0);
        view_.SaveLocalXMLFile(0);
        view_.Relayout();
        break;
    case cmd::kCameraList: {
        // The new value is carried out of the locked block, so the control calls and the save run
        // without settingsLock. Each toggle also sets the panel width back to 212.
        int value = 0;
        {
            std::lock_guard lock(state.settingsLock);
            state.settings.m_bLeftPanel = state.settings.m_bLeftPanel ? 0 : 1;
            state.settings.m_nLeftPanelWidth = 212;
            value = state.settings.m_bLeftPanel;
        }
        Check(id, value != 0);
        live.Call(&IRavelLiveCtl::SetPanel, 0, Variant(value));
        view_.SaveLocalXMLFile(0);
        view_.SetLiveSettingsXML(0);
        // Live and record control are both told, whatever the mode, so they agree after the next
        // switch.
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::LeftPanel, Variant(value & 1));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::LeftPanelShown, Variant(value & 1));
        break;
    }
    case cmd::kAlarms: {
        // The flag is flipped before the saves below, so that they can see the new value; then the
        // record control follows the live one.
        state.display.showAlarms = state.display.showAlarms ? 0 : 1;
        const int value = state.display.showAlarms;
        Check(id, value != 0);
        live.Call(&IRavelLiveCtl::SetPanel, 7, Variant(value));
        view_.SaveLocalXMLFile(0);
        view_.SetLiveSettingsXML(0);
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::ShowAlarms, Variant(value & 1));
        break;
    }
    case cmd::kCameraTree:
    case cmd::kColour:
    case cmd::kAudio:
    case cmd::kPtz:
    case cmd::kStorage:
    case cmd::kSystemStatus:
        TogglePanel(id);
        break;
    case cmd::kTimeline: {
        state.display.showTimeline = state.display.showTimeline ? 0 : 1;
        Check(id, state.display.showTimeline != 0);
        view_.SaveLocalXMLFile(0);
        view_.SetLiveSettingsXML(0);
        const CClientSettings settings = state.SettingsCopy();
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, Variant(settings.m_nDateFormat));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, Variant(settings.m_nTimeFormat));
        record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::ShowTimeline, Variant(state.display.showTimeline & 1));
        break;
    }
    case cmd::kRelayStatus:
    case cmd::kRelayStatusKey:
        view_.ShowRelayStatus();
        break;
    case cmd::kNvrRegistration:
        // The recorder list is rebuilt only when the registration dialog returns 1.
        if (view_.ShowNvrRegistration() == 1)
            window_.RebuildRecorderList();
        markSeen = false;
        break;
    case cmd::kNvrRemoteSetup:
        view_.ShowSetupPages(23, 1);
        markSeen = false;
        break;
    case cmd::kManagerSetup:
        view_.ShowSetupPages(504, 0);
        markSeen = false;
        break;
    case cmd::kTbSetup:
        view_.OnSetupCommand();
        break;
    case cmd::kHolidaySetup:
        view_.ShowHolidaySetup();
        break;
    case cmd::kSecuritySetup:
    case cmd::kSaSetup:
        break;
    case cmd::kEventHandler:
        view_.ShowEventHandlerSheet();
        break;
    case cmd::kEventLog:
    case cmd::kTbLog:
        view_.ShowEventLog();
        break;
    case cmd::kEventSearch:
        view_.ShowEventSearch();
        break;
    case cmd::kScheduleSetup:
        view_.ShowScheduleSetup();
        break;
    case cmd::kTimeEventSetup:
        view_.ShowTimeEventSetup();
        break;
    case cmd::kGeoplan:
    case cmd::kTbGeoplan:
        window_.StartSiblingProgram(QStringLiteral("Geoplan.exe"));
        break;
    case cmd::kSeekwell:
        window_.StartSiblingProgram(QStringLiteral("Seekwell.exe"));
        markSeen = false;
        break;
    case cmd::kAbout:
        window_.ShowAbout();
        break;
    case cmd::kAspectRatio: {
        int value = 0;
        {
            std::lock_guard lock(state.settingsLock);
            state.settings.m_nAspectRatio = state.settings.m_nAspectRatio ? 0 : 1;
            value = state.settings.m_nAspectRatio;
        }
        // The setting has been flipped in any mode, but only the control on show is told: live
        // directly, search through its settings.
        if (mode_ == 1)
            view_.CallLiveControls(-1, 0, LiveAction::AspectRatio, value, 0, 0, QStringLiteral(""), true);
        else if (mode_ == 2 && state.controls.search)
            view_.SetSearchSettingsXML(2);
        markSeen = false;
        break;
    }
    case cmd::kStatOverlay:
        // Unlike the aspect ratio, nothing is flipped unless the mode has its control. Live and
        // search use different settings.
        if (mode_ == 1 && live) {
            int placement = 0;
            {
                std::lock_guard lock(state.settingsLock);
                // Flips the lowest bit only and keeps the others: 2 becomes 3, and 3 becomes 2
                // again.
                state.settings.m_nOsd[2] ^= 1;
                placement = state.settings.m_nOsd[2];
            }
            view_.CallLiveControls(-1, 0, LiveAction::StatPlacement, placement, 0, 0, QStringLiteral(""), true);
        } else if (mode_ == 2 && state.controls.search) {
            {
                std::lock_guard lock(state.settingsLock);
                state.settings.m_bShowPlaybackTime = state.settings.m_bShowPlaybackTime ? 0 : 1;
            }
            view_.SetSearchSettingsXML(128);
        }
        break;
    case cmd::kEscape:
        // Escape goes to the live controls and to the search control in every mode; 27 is the key
        // code of Escape.
        view_.CallLiveControls(-1, 6, 0, 0, 0, 0, QString(), true);
        state.controls.search.Call(&IRavelSearchCtl::SetProperty, 6, Variant(27));
        break;
    default:
        if (!states_.count(id) && id != cmd::kAspectRatio)
            return false;
        // Handles the setup pages, which have no case of their own. Only kSetupPage2 and
        // kSetupPage9 can get this far, since the rule refuses the other rows. Known ids without a
        // row do nothing here but are still marked as seen.
        if (const auto* row = std::find_if(kSetupPages.begin(), kSetupPages.end(),
                                           [id](const SetupPageRow& r) { return r.id == id; });
            row != kSetupPages.end())
            view_.ShowSetupPage(row->page);
        break;
    }
    if (markSeen)
        view_.MarkCommandSeen();
    Changed();
    return true;
}
