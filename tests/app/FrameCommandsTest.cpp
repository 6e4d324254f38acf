/*
 * Checks which frame commands are enabled, checked and carried out, and which calls they make in
 * which order. CFrameCommands is built on one fake that plays both the view and the frame window,
 * and the fake record, live and search controls sit in that fake's view state. All of them write
 * into one shared journal, so a test triggers a command and compares the lines. Start comes before
 * the commands are triggered: it sets the rights, enters a mode, disables the start entries and
 * empties the journal. Several table tests call SetUp again to get fresh objects for each case.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <set>

#include "ViewFakes.h"
#include "app/FrameCommands.h"
#include "view/ViewState.h"

using viewtest::FakeControls;
using viewtest::Journal;

namespace {

// The view and the frame window as the commands see them; every call goes
// into the controls' journal, so the order of view and control calls shows.
class FakeFrame : public IFrameView, public IFrameWindow {
public:
    explicit FakeFrame(Journal& journal) : journal_(journal) {}

    // The commands work on this same object, so tests use it both ways: they put rights and
    // control handles in, and read flags such as showStorage back out.
    ViewState state;
    // One answer for whichever window is asked about. It is false in each new frame, so a test
    // that needs a window on offer sets it after SetUp.
    bool offers = false;
    // What the registration dialog reports: 0 leaves the recorder list alone, 1 leads to a
    // rebuild.
    int registrationAnswer = 0;
    // Empty until a test assigns a handle; an empty one plays a live control that could not be
    // made.
    platform::LiveControl secondaryLive;

    ViewState& State() override { return state; }
    bool Offers(int) const override { return offers; }
    void MarkCommandSeen() override { Add(QStringLiteral("view seen")); }
    int SaveLocalXMLFile(int monitor) override
    {
        Add(QStringLiteral("view save %1").arg(monitor));
        return 0;
    }
    void SetLiveSettingsXML(int monitor) override { Add(QStringLiteral("view live settings %1").arg(monitor)); }
    void SetSearchSettingsXML(int sections) override { Add(QStringLiteral("view search settings %1").arg(sections)); }
    // Writes the arguments in call order: monitor, operation, a to d, text, then 1 or 0 for
    // includeMonitor0. An expected line that begins "view lives -1 op 2 5 0 0 0" therefore means
    // monitor -1, operation 2, a = 5 and b, c and d zero. A null text and an empty text are
    // written differently, so the expected lines can tell them apart.
    void CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d, const QString& text,
                          bool includeMonitor0) override
    {
        Add(QStringLiteral("view lives %1 op %2 %3 %4 %5 %6 %7 %8")
                .arg(monitor)
                .arg(operation)
                .arg(a)
                .arg(b)
                .arg(c)
                .arg(d)
                .arg(text.isNull() ? QStringLiteral("<null>") : QStringLiteral("\"%1\"").arg(text))
                .arg(includeMonitor0 ? 1 : 0));
    }
    void CloseSecondaryMonitor(int monitor) override { Add(QStringLiteral("view close monitor %1").arg(monitor)); }
    // Marks the monitor open in the shared state and reports success; the control and the text it
    // is given are not recorded. CloseSecondaryMonitor leaves the flag as it is.
    bool OpenSecondaryMonitor(int monitor, const platform::LiveControl&, const QString&) override
    {
        Add(QStringLiteral("view open monitor %1").arg(monitor));
        state.controls.monitorOpen[monitor] = true;
        return true;
    }
    void Relayout() override { Add(QStringLiteral("view relayout")); }
    void ShowRelayStatus() override { Add(QStringLiteral("view relay status")); }
    void ShowSetupPages(int mask, int remote) override { Add(QStringLiteral("view setup pages %1 %2").arg(mask).arg(remote)); }
    void OnSetupCommand() override { Add(QStringLiteral("view setup")); }
    void ShowSetupPage(int page) override { Add(QStringLiteral("view setup page %1").arg(page)); }
    void ShowHolidaySetup() override { Add(QStringLiteral("view holidays")); }
    void ShowEventHandlerSheet() override { Add(QStringLiteral("view handlers")); }
    void ShowEventLog() override { Add(QStringLiteral("view event log")); }
    void ShowEventSearch() override { Add(QStringLiteral("view event search")); }
    void ShowScheduleSetup() override { Add(QStringLiteral("view schedules")); }
    void ShowTimeEventSetup() override { Add(QStringLiteral("view time events")); }
    int ShowNvrRegistration() override
    {
        Add(QStringLiteral("view registration"));
        return registrationAnswer;
    }

    // A bool goes through arg as an integer, so shown appears as 1 or 0 in the journal.
    void ShowToolbar(bool shown) override { Add(QStringLiteral("frame toolbar %1").arg(shown)); }
    void UpdateLayout() override { Add(QStringLiteral("frame layout")); }
    void ShowModePlaceholder(int mode, bool shown) override
    {
        Add(QStringLiteral("frame placeholder %1 %2").arg(mode).arg(shown));
    }
    void RedrawModePlaceholder(int mode) override { Add(QStringLiteral("frame redraw %1").arg(mode)); }
    void PostClose() override { Add(QStringLiteral("frame close")); }
    void ShowAbout() override { Add(QStringLiteral("frame about")); }
    void StartSiblingProgram(const QString& name) override { Add(QStringLiteral("frame start ") + name); }
    void RedrawLogoArea(int width) override { Add(QStringLiteral("frame logo %1").arg(width)); }
    platform::LiveControl CreateSecondaryLive() override
    {
        Add(QStringLiteral("frame new live"));
        return secondaryLive;
    }
    void RebuildRecorderList() override { Add(QStringLiteral("frame rebuild")); }
    void CollectVideoMemory() override { Add(QStringLiteral("frame collect")); }

private:
    void Add(const QString& line) { journal_.Add(line); }
    Journal& journal_;
};

// Fills keys 1 to 10 with 0 first and then sets the held ones to 1, so a right that is not held is
// present with the value 0 instead of being absent. Rights({10, 3}) gives 1 for keys 3 and 10 and
// 0 for the other eight.
FunctionalPrivilegeMap Rights(std::initializer_list<int> held)
{
    FunctionalPrivilegeMap map;
    for (int r = 1; r <= 10; ++r)
        map[r] = 0;
    for (int r : held)
        map[r] = 1;
    return map;
}

FunctionalPrivilegeMap AllRights() { return Rights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }

class FrameCommandsTest : public ::testing::Test {
protected:
    // Tests also call this by hand to start over. It replaces the frame, the controls and the
    // commands but not the journal, which Start empties. Whatever was set on the old frame or
    // controls, such as offers or panelStates, is gone and has to be set again.
    void SetUp() override
    {
        frame = std::make_unique<FakeFrame>(journal);
        controls = std::make_unique<FakeControls>(journal);
        auto& c = frame->state.controls;
        c.record = controls->recordHandle;
        c.live[0] = controls->liveHandle;
        c.search = controls->searchHandle;
        // The one fake is passed twice, first as the view and then as the window, which is why
        // view and window calls end up in a single order.
        commands = std::make_unique<CFrameCommands>(*frame, *frame);
    }
    // The frame's creation: rights, then the saved mode.
    void Start(const FunctionalPrivilegeMap& rights, int mode = 1, bool exclusive = false)
    {
        // ApplyUserRights takes no argument, so the rights have to be in the state before it runs.
        frame->state.rights = rights;
        commands->SetExclusiveMode(exclusive);
        commands->ApplyUserRights();
        // Forced, so the switch runs even if the commands already stand in that mode. A failed
        // assertion here returns from Start only, not from the calling test.
        ASSERT_TRUE(commands->SetViewMode(mode, true));
        commands->DisableAtStart();
        // The forced mode switch writes calls of its own; left in, they would stand in front of
        // the lines a test expects.
        journal.Clear();
    }
    // Gives the checked ids in the order they were asked for. Comparing the result with a list of
    // one id therefore also proves that the rest of the group is unchecked.
    QStringList Checked(std::initializer_list<int> ids) const
    {
        QStringList out;
        for (int id : ids)
            if (commands->IsChecked(id))
                out << QString::number(id);
        return out;
    }

    // Members are destroyed in reverse order: the commands go first, then the controls and the
    // frame, and last the journal that both hold a reference to. Keep this order when adding
    // members.
    Journal journal;
    std::unique_ptr<FakeFrame> frame;
    std::unique_ptr<FakeControls> controls;
    std::unique_ptr<CFrameCommands> commands;
};

TEST(FrameCommandTable, FiftyTwoEntriesInOrderWithoutRepeats)
{
    const auto& ids = FrameCommandIds();
    EXPECT_EQ(ids.front(), 57665);
    EXPECT_EQ(ids.back(), 32927);
    // The set keeps each id once, so its size is the number of different ids; adding or removing a
    // command means changing the 52 below.
    std::set<int> seen(ids.begin(), ids.end());
    EXPECT_EQ(seen.size(), 52u);
    // Both maps have to lead back to the mode they started from, since a mode can be chosen from
    // the menu and from the toolbar.
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(ModeOfCommand(MenuCommandOfMode(mode)), mode);
        EXPECT_EQ(ModeOfCommand(ToolbarButtonOfMode(mode)), mode);
    }
    // An id that selects no mode gives -1, which is outside the valid modes 0 to 3.
    EXPECT_EQ(ModeOfCommand(32785), -1);
}

// Each row is one question to IsEnabled in a fresh setup. Neighbouring rows often differ in one
// thing only: PTZ is enabled with rights 10 and 3 in mode 1, and disabled when right 3 is missing
// or the mode is 0.
TEST_F(FrameCommandsTest, EnablesByRightsAndMode)
{
    struct Case {
        const char* what;
        FunctionalPrivilegeMap rights;
        int mode;
        bool exclusive;
        int id;
        bool enabled;
    };
    // The modes are 0 recording, 1 live, 2 search and 3 monitoring. Rows that start in mode 2 hold
    // right 4, because the switch to search is refused without it. The registration row holds all
    // rights and is still disabled, as offers is false in a new frame.
    const Case cases[] = {
        {"search mode needs right 4", Rights({10}), 1, false, cmd::kSearchMode, false},
        {"search button needs right 4", Rights({10}), 1, false, cmd::kTbSearch, false},
        {"search mode with right 4", Rights({4}), 1, false, cmd::kSearchMode, true},
        {"live mode is always there", Rights({}), 0, false, cmd::kLiveMode, true},
        {"monitor mode is always there", Rights({}), 1, false, cmd::kTbMonitor, true},
        {"PTZ in live mode with 10 and 3", Rights({10, 3}), 1, false, cmd::kPtz, true},
        {"PTZ without 3", Rights({10}), 1, false, cmd::kPtz, false},
        {"PTZ in recording mode", Rights({10, 3}), 0, false, cmd::kPtz, false},
        {"audio needs 6", Rights({10, 3}), 1, false, cmd::kAudio, false},
        {"colour with 10 and 7", Rights({10, 7}), 1, false, cmd::kColour, true},
        {"toolbar needs 10", Rights({1, 2, 3, 4, 5, 6, 7, 8, 9}), 1, false, cmd::kToolbar, false},
        {"camera list in recording mode", Rights({10}), 0, false, cmd::kCameraList, true},
        {"camera list in monitoring mode", Rights({10}), 3, false, cmd::kCameraList, false},
        {"secondary monitor in live mode", Rights({}), 1, false, cmd::kSecondMonitor2, true},
        {"secondary monitor in search mode", Rights({4}), 2, false, cmd::kSecondMonitor1, true},
        {"secondary monitor in recording mode", Rights({}), 0, false, cmd::kSecondMonitor1, false},
        {"exclusive mode greys the monitors", AllRights(), 1, true, cmd::kSecondMonitor3, false},
        {"exclusive mode greys them in search mode too", AllRights(), 2, true, cmd::kSecondMonitor1, false},
        {"event log waits for the log", AllRights(), 1, false, cmd::kEventLog, false},
        {"setup page 0 is disabled from the start", AllRights(), 1, false, cmd::kSetupPage0, false},
        {"a window not there to open", AllRights(), 1, false, cmd::kNvrRegistration, false},
        {"geoplan", Rights({}), 1, false, cmd::kGeoplan, true},
        {"exit", Rights({}), 3, false, cmd::kExit, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Start(c.rights, c.mode, c.exclusive);
        EXPECT_EQ(commands->IsEnabled(c.id), c.enabled) << c.what;
        // The popup for the secondary monitors has to agree with its entries. The range check
        // relies on the three monitor ids being in ascending order with nothing else between them.
        if (c.id >= cmd::kSecondMonitor1 && c.id <= cmd::kSecondMonitor3) {
            EXPECT_EQ(commands->SecondaryPopupEnabled(), c.enabled) << c.what;
        }
    }
}

TEST_F(FrameCommandsTest, DisabledCommandsDoNothingEvenWhenTriggered)
{
    Start(Rights({10}));
    // The menu entry, the toolbar button and the direct mode switch are three ways into search
    // mode, and each has to be refused without right 4.
    EXPECT_FALSE(commands->OnCommand(cmd::kSearchMode));
    EXPECT_FALSE(commands->OnCommand(cmd::kTbSearch));
    EXPECT_FALSE(commands->SetViewMode(2, false));
    EXPECT_EQ(commands->Mode(), 1);
    // The rights change under the table: the handler checks again.
    frame->state.rights = Rights({});
    EXPECT_FALSE(commands->OnCommand(cmd::kToolbar));
    // A refused command leaves no trace at all, not even the mark-seen call.
    EXPECT_TRUE(journal.Lines().isEmpty()) << journal.Lines().join(u'\n').toStdString();
}

TEST_F(FrameCommandsTest, EventLogWithRightFiveOnceTheViewSaysSo)
{
    frame->offers = true;
    Start(Rights({5}));
    EXPECT_FALSE(commands->IsEnabled(cmd::kEventLog));
    // This id is a notice that the log is ready rather than a user's choice; it enables the log,
    // the event search and the toolbar button together.
    commands->OnCommand(cmd::kEventLogReady);
    EXPECT_TRUE(commands->IsEnabled(cmd::kEventLog));
    EXPECT_TRUE(commands->IsEnabled(cmd::kEventSearch));
    EXPECT_TRUE(commands->IsEnabled(cmd::kTbLog));
    ASSERT_TRUE(commands->OnCommand(cmd::kTbLog));
    EXPECT_EQ(journal.Lines(), (QStringList{"view event log", "view seen"}));

    SetUp();
    // SetUp has made a new frame with offers false. With it set again, the second half differs
    // from the first in the rights alone: 10 instead of 5, so the notice enables nothing.
    frame->offers = true;
    Start(Rights({10}));
    commands->OnCommand(cmd::kEventLogReady);
    EXPECT_FALSE(commands->IsEnabled(cmd::kEventLog));
}

TEST_F(FrameCommandsTest, MonitoringToLiveLeavesOnlyLiveChecked)
{
    Start(AllRights(), 3);
    ASSERT_TRUE(commands->OnCommand(cmd::kLiveMode));
    // The menu entries and the toolbar buttons are separate groups of ids, so each is checked for
    // a mark left over from monitoring mode.
    EXPECT_EQ(Checked({cmd::kLiveMode, cmd::kRecordMode, cmd::kSearchMode, cmd::kMonitorMode}),
              QStringList{QString::number(cmd::kLiveMode)});
    EXPECT_EQ(Checked({cmd::kTbLive, cmd::kTbRecord, cmd::kTbSearch, cmd::kTbMonitor}),
              QStringList{QString::number(cmd::kTbLive)});
    EXPECT_EQ(frame->state.flags.viewMode.load(), 1);
    // The order counts: the new mode's placeholder is shown before the controls are told, the old
    // one is hidden after that, and the toolbar and layout come last. "live 25 1" carries the new
    // mode number.
    const QStringList expected{
        "view seen",
        "frame placeholder 1 1",
        "live 25 1",
        "view lives -1 op 2 5 0 0 0 <null> 0",
        "view lives -1 op 6 11 1 0 0 <null> 1",
        "search 12 5 0",
        "frame placeholder 3 0",
        "live 11 8 0",
        "frame toolbar 1",
        "frame layout",
    };
    EXPECT_EQ(journal.Lines(), expected) << journal.Lines().join(u'\n').toStdString();
}

TEST_F(FrameCommandsTest, ModeSwitchCallTable)
{
    struct Case {
        int from;
        int to;
        QStringList calls;  // between the mark-seen call and the check marks
    };
    // Modes 0 and 3 do not offer the secondary monitors, so the two switches that end there finish
    // by closing them, with -1 as the monitor number. The switch from 1 to 2 has no such call,
    // since both modes offer them.
    const Case cases[] = {
        {1, 0,
         {"frame placeholder 0 1", "live 25 0", "frame collect", "search 12 5 0",
          "view lives -1 op 2 5 0 0 0 <null> 0", "frame placeholder 1 0", "record 12 0 1", "record 12 4 1",
          "record 12 1 1", "record 12 2 1", "record 12 3 1", "record 12 6 0", "record 12 5 1",
          "view close monitor -1"}},
        {1, 2,
         {"frame placeholder 2 1", "live 25 2", "search 12 0 1", "search 12 5 1",
          "view lives -1 op 6 11 0 0 0 <null> 1", "view lives -1 op 2 5 0 0 0 <null> 0", "frame placeholder 1 0"}},
        {2, 3,
         {"frame placeholder 3 1", "live 25 3", "search 12 5 0", "search 12 0 0", "frame placeholder 2 0",
          "view close monitor -1"}},
    };
    for (const Case& c : cases) {
        SetUp();
        Start(AllRights(), c.from);
        ASSERT_TRUE(commands->SetViewMode(c.to, false));
        QStringList calls = journal.Lines();
        // Taking the front of an empty list or removing its first entry is not allowed, so a run
        // with too few calls has to stop here.
        ASSERT_GE(calls.size(), 3);
        EXPECT_EQ(calls.front(), "view seen");
        calls.removeFirst();
        // The toolbar and layout calls are taken out wherever they stand; their place in the order
        // is pinned by the test for the switch from monitoring to live.
        calls.removeAll("frame toolbar 1");
        calls.removeAll("frame layout");
        EXPECT_EQ(calls, c.calls) << c.from << " -> " << c.to << "\n" << calls.join(u'\n').toStdString();
    }
    // The same mode again without force: nothing switches.
    SetUp();
    Start(AllRights(), 1);
    // The switch in Start was forced and did run; this one names the current mode without force,
    // so the placeholders are not touched.
    commands->SetViewMode(1, false);
    EXPECT_TRUE(journal.Starting("frame placeholder").isEmpty());
    // A mode outside 0..3 is refused.
    EXPECT_FALSE(commands->SetViewMode(4, true));
    EXPECT_FALSE(commands->SetViewMode(-1, true));
}

TEST_F(FrameCommandsTest, WithoutViewControlEveryViewItemIsCheckedAndGreyed)
{
    // Right 10, which governs the view items, is missing. Right 3 is held, which shows that PTZ
    // stays greyed without 10 even when its own right is there.
    Start(Rights({3, 4}));
    commands->OnInitMenu();
    for (int id : {cmd::kToolbar, cmd::kStatusBar, cmd::kCameraList, cmd::kCameraTree, cmd::kAlarms, cmd::kStorage,
                   cmd::kSystemStatus, cmd::kTimeline, cmd::kPtz}) {
        EXPECT_TRUE(commands->IsChecked(id)) << id;
        EXPECT_FALSE(commands->IsEnabled(id)) << id;
    }
    // Audio and colour only with their own rights.
    EXPECT_FALSE(commands->IsChecked(cmd::kAudio));
    EXPECT_FALSE(commands->IsChecked(cmd::kColour));
}

TEST_F(FrameCommandsTest, MenuStatesFollowThePanels)
{
    // Each pair is a panel number and its state: 3 is available and shown, 1 available but hidden,
    // 0 not available. Panel 1 is the camera tree, 2 storage, 3 PTZ, 4 audio and 5 colour.
    controls->live->panelStates = {{1, 3}, {2, 1}, {3, 3}, {4, 0}, {6, 3}};  // 5 does not answer
    Start(AllRights(), 1);
    // Colour is checked beforehand so that the missing answer can be seen to change nothing.
    commands->Check(cmd::kColour, true);
    commands->OnInitMenu();
    EXPECT_TRUE(commands->IsChecked(cmd::kCameraTree));
    EXPECT_TRUE(commands->IsEnabled(cmd::kCameraTree));
    EXPECT_FALSE(commands->IsChecked(cmd::kStorage));  // available, hidden
    EXPECT_TRUE(commands->IsEnabled(cmd::kStorage));
    EXPECT_FALSE(commands->IsEnabled(cmd::kAudio));  // not available
    EXPECT_TRUE(commands->IsChecked(cmd::kColour));  // no answer: left as it was
    EXPECT_TRUE(commands->IsEnabled(cmd::kPtz));

    // Recording mode asks the record control: property 8 available and shown.
    SetUp();
    // The same state values, but held as properties of the record control: 8 is the camera tree,
    // available and shown, and 9 is storage, not available.
    controls->record->properties = {{8, platform::Variant(3)}, {9, platform::Variant(0)}};
    Start(AllRights(), 0);
    commands->OnInitMenu();
    EXPECT_TRUE(commands->IsChecked(cmd::kCameraTree));
    EXPECT_TRUE(commands->IsEnabled(cmd::kCameraTree));
    EXPECT_FALSE(commands->IsEnabled(cmd::kStorage));
    EXPECT_FALSE(commands->IsEnabled(cmd::kPtz));
}

TEST_F(FrameCommandsTest, PanelTogglesSaveAndPushAsTheirRowsSay)
{
    struct Case {
        int id;
        QStringList calls;
    };
    // In the "live 17" lines the panel number is followed by the new state. A panel that was
    // unchecked is sent 3, while the camera list and the alarms are switched off with 0, which the
    // record control receives as well. Rows differ on purpose: colour does not save, the camera
    // tree does not push live settings, and the toolbar neither saves nor marks the command seen.
    const Case cases[] = {
        {cmd::kColour, {"live 17 5 3", "view live settings 0", "view seen"}},
        {cmd::kAudio, {"live 17 4 3", "view save 0", "view live settings 0", "view seen"}},
        {cmd::kPtz, {"live 17 3 3", "view save 0", "view live settings 0", "view seen"}},
        {cmd::kCameraTree, {"live 17 1 3", "view save 0", "view seen"}},
        {cmd::kAlarms, {"live 17 7 0", "view save 0", "view live settings 0", "record 12 1 0", "view seen"}},
        {cmd::kStatusBar, {"view save 0", "view relayout", "view seen"}},
        {cmd::kToolbar, {"frame toolbar 0", "frame layout", "frame redraw 1"}},
        {cmd::kCameraList,
         {"live 17 0 0", "view save 0", "view live settings 0", "record 12 0 0", "record 12 4 0", "view seen"}},
    };
    for (const Case& c : cases) {
        SetUp();
        Start(AllRights(), 1);
        ASSERT_TRUE(commands->OnCommand(c.id)) << c.id;
        EXPECT_EQ(journal.Lines(), c.calls) << c.id << "\n" << journal.Lines().join(u'\n').toStdString();
    }
    // A checked panel is hidden with 1.
    SetUp();
    Start(AllRights(), 1);
    // Check sets the mark without calling a control, so the first journal line below is the
    // toggle's own.
    commands->Check(cmd::kColour, true);
    commands->OnCommand(cmd::kColour);
    EXPECT_EQ(journal.Lines().front(), "live 17 5 1");
    EXPECT_FALSE(commands->IsChecked(cmd::kColour));
    // Storage in recording mode goes to the view's flag and the record control.
    SetUp();
    Start(AllRights(), 0);
    commands->OnCommand(cmd::kStorage);
    EXPECT_EQ(journal.Lines(), (QStringList{"record 12 9 1", "view save 0", "view seen"}));
    EXPECT_EQ(frame->state.display.showStorage, 1);
}

TEST_F(FrameCommandsTest, KeysAndProgramCommands)
{
    // One setup serves all rows, as none of them changes the mode; only the journal is emptied in
    // between.
    Start(AllRights(), 1);
    struct Case {
        int id;
        QStringList calls;
    };
    const Case cases[] = {
        {cmd::kEscape, {"view lives -1 op 6 0 0 0 0 <null> 1", "search 12 6 27", "view seen"}},
        {cmd::kAspectRatio, {"view lives -1 op 0 25 1 0 0 \"\" 1"}},
        {cmd::kStatOverlay, {"view lives -1 op 0 21 2 0 0 \"\" 1", "view seen"}},
        {cmd::kGeoplan, {"frame start Geoplan.exe", "view seen"}},
        {cmd::kTbGeoplan, {"frame start Geoplan.exe", "view seen"}},
        {cmd::kExit, {"frame close"}},
        {cmd::kAbout, {"frame about", "view seen"}},
        {cmd::kViewResized, {"frame logo 800"}},
    };
    for (const Case& c : cases) {
        journal.Clear();
        // The second argument is the new width and matters for the resize row alone, where 800
        // comes back in the logo call.
        ASSERT_TRUE(commands->OnCommand(c.id, c.id == cmd::kViewResized ? 800 : 0)) << c.id;
        EXPECT_EQ(journal.Lines(), c.calls) << c.id << "\n" << journal.Lines().join(u'\n').toStdString();
    }
    // Arrow keys go to the live control in live mode only, and not while the events window is open.
    journal.Clear();
    // On Windows the arrow keys have the codes 0x25 to 0x28. 0x25 is taken, 0x27 is refused
    // because of the open events window, and 0x24 lies just below the range.
    EXPECT_TRUE(commands->OnArrowKey(0x25, false));
    EXPECT_FALSE(commands->OnArrowKey(0x27, true));
    EXPECT_FALSE(commands->OnArrowKey(0x24, false));
    commands->SetViewMode(0, false);
    // The switch to recording mode has written calls of its own, which would hide whether the
    // arrow key made one.
    journal.Clear();
    EXPECT_FALSE(commands->OnArrowKey(0x26, false));
    EXPECT_TRUE(journal.Lines().isEmpty());
}

TEST_F(FrameCommandsTest, SecondaryMonitorMessageAndToggle)
{
    Start(AllRights(), 1);
    struct Case {
        WPARAM w;
        LPARAM l;
        LRESULT result;
    };
    // The low word of w is the operation and 1 is the one carried out; 0 gives E_NOTIMPL. A high
    // word of 0 or 0xFFFF is accepted, while 0x10000 has 1 there and gives E_INVALIDARG. The row
    // {1, 0} stands last because its effect, greying the monitors, is checked after the loop.
    for (const Case c : {Case{0x10000, 1, E_INVALIDARG}, Case{0, 1, E_NOTIMPL}, Case{0xFFFF0000u, 1, E_NOTIMPL},
                         Case{1, 0, S_OK}})
        EXPECT_EQ(commands->SecondaryMonitorCommands(c.w, c.l), c.result) << c.w;
    EXPECT_FALSE(commands->IsEnabled(cmd::kSecondMonitor1));
    EXPECT_FALSE(commands->SecondaryPopupEnabled());
    // With l as 1 the entries are enabled again, which the toggles below need: a disabled command
    // would do nothing.
    EXPECT_EQ(commands->SecondaryMonitorCommands(0xFFFF0001u, 1), S_OK);
    EXPECT_TRUE(commands->IsEnabled(cmd::kSecondMonitor1));

    // No live control can be made: the monitor stays closed.
    journal.Clear();
    commands->OnCommand(cmd::kSecondMonitor2);
    // The journal ends with the failed attempt: no open call and no mark-seen call follow.
    EXPECT_EQ(journal.Lines(), QStringList{"frame new live"});
    EXPECT_FALSE(commands->IsChecked(cmd::kSecondMonitor2));
    // With one, it opens; the second toggle closes it after collecting.
    frame->secondaryLive = controls->liveHandle;
    commands->OnCommand(cmd::kSecondMonitor2);
    EXPECT_TRUE(commands->IsChecked(cmd::kSecondMonitor2));
    journal.Clear();
    frame->state.controls.monitorOpen[2] = true;
    commands->OnCommand(cmd::kSecondMonitor2);
    // Video memory is collected while the monitor is still open, and the close comes after it.
    EXPECT_EQ(journal.Lines(), (QStringList{"frame collect", "view close monitor 2"}));
}

TEST_F(FrameCommandsTest, PanelStateReportsReadTheRecordControl)
{
    Start(AllRights(), 0);
    controls->record->properties = {{9, platform::Variant(1)}};
    // A report of state 1 makes the commands read property 9 of the record control; the 1 found
    // there is stored in showStorage and saved.
    commands->OnControlPanelState(11, 1);
    EXPECT_EQ(frame->state.display.showStorage, 1);
    EXPECT_EQ(journal.Lines(), (QStringList{"record 13 9", "view save 0", "view seen"}));
    journal.Clear();
    // A report of state 0 is dropped before the record control is even asked.
    commands->OnControlPanelState(11, 0);
    EXPECT_TRUE(journal.Lines().isEmpty());
}

TEST_F(FrameCommandsTest, RegistrationRebuildsOnlyWhenConfirmed)
{
    frame->offers = true;
    Start(AllRights(), 1);
    commands->OnCommand(cmd::kNvrRegistration);
    // The dialog answered 0, so nothing follows it; the second run answers 1 and differs by the
    // rebuild alone.
    EXPECT_EQ(journal.Lines(), QStringList{"view registration"});
    journal.Clear();
    frame->registrationAnswer = 1;
    commands->OnCommand(cmd::kNvrRegistration);
    EXPECT_EQ(journal.Lines(), (QStringList{"view registration", "frame rebuild"}));
}

}  // namespace
