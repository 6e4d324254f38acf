// The view with the stand-in controls: its sinks route every event of the
// controls, the calls that reach all live controls, the preset checks, the
// display-failure notice, and the documents the controls are fed.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <thread>

#include "ViewTestSupport.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelMonitorControl.h"
#include "siblings/controls/StandInHost.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using platform::Variant;

struct Request {
    QString what;
    std::vector<QString> args;
    friend bool operator==(const Request&, const Request&) = default;
};

// The view gets the record and search controls and the live control of monitor 0 at set-up. The
// live controls for monitors 1 to 3 are created too but stay unknown to the view until a test
// opens them, so a test can also prove that a closed monitor is left alone.
class ControlEventsTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The service is about to be moved away, so a plain pointer is kept to read its messages
        // later. It is installed before the view is made, so messages from the view's creation are
        // caught as well.
        prompts = scripted.get();
        previousPrompts = platform::SetPromptService(std::move(scripted));
        Make();
        ASSERT_TRUE(view->Create(frame.get()));
        record = standin::NewRecord();
        search = standin::NewSearch();
        for (auto& l : live)
            l = standin::NewLive();
        ASSERT_TRUE(record && search && live[0]) << "the stand-in controls are beside the test";
        view->SetControls(record, live[0], search, {});
        ControlRequests requests;
        // The callbacks answer S_OK, which comes back as the 0 that a raised event returns. They
        // capture this, so they must not be called after the fixture is gone.
        requests.connectionState = [this](LONG type, LONG a, LONG b, LONG reserved) {
            Add("connect", {type, a, b, reserved});
            return S_OK;
        };
        requests.timelineRequest = [this](int source, LONG id, const QString& context, LONG value) {
            // The context is stored last, after the numbers, although it arrives between them.
            // Expected records therefore read source, id, value, context.
            Add("timeline", {source, id, value}, context);
            return S_OK;
        };
        requests.contextRequest = [this](const QString& context) {
            Add("context", {}, context);
            return S_OK;
        };
        requests.forwardCommand = [this](int source, const QString& text, LONG kind) {
            Add("command", {source, kind}, text);
            return S_OK;
        };
        // Provides the servers part of the search documents, which the tests below look for as a
        // direct child of nvr_search.
        requests.serversList = [](const XmlNode& parent) {
            XmlNode p = parent;
            p.AppendElement(u"servers").AppendElement(u"server").SetAttribute(u"id", QStringLiteral("100"));
            return S_OK;
        };
        view->SetControlRequests(std::move(requests));
    }
    void TearDown() override
    {
        // The base class cleans up first, while the scripted service is still installed, so a
        // prompt raised on the way out does not reach the real one. The scripted service is
        // destroyed with the discarded return value of the next call, after which the prompts
        // pointer must not be used.
        ViewTest::TearDown();
        platform::SetPromptService(std::move(previousPrompts));
    }

    void Add(const char* what, std::initializer_list<LONG> ints, const QString& text = {})
    {
        Request r{QString::fromLatin1(what), {}};
        for (LONG v : ints)
            r.args.push_back(QString::number(v));
        // A null text adds no argument, but an empty one does. Connection records therefore have
        // just their numbers.
        if (!text.isNull())
            r.args.push_back(text);
        requests.push_back(r);
    }

    // Secondary monitors 1..3 with their live controls, open and advised.
    void OpenSecondaryMonitors(std::initializer_list<int> monitors)
    {
        for (int m : monitors) {
            // The control and its open flag go into the state first, because the view takes the
            // control to advise from there.
            view->State().controls.live[static_cast<std::size_t>(m)] = live[static_cast<std::size_t>(m)];
            view->State().controls.monitorOpen[static_cast<std::size_t>(m)] = true;
            ASSERT_EQ(view->AdviseLiveSink(m), S_OK);
        }
    }

    platform::ComPtr<IStandInControl> Probe(int monitor) { return standin::Of(live[static_cast<std::size_t>(monitor)]); }
    // Clears the closed monitors' controls as well, so a call that wrongly reaches one of them
    // shows up as new.
    void ClearAll()
    {
        for (auto& l : live)
            standin::Of(l)->ClearCalls();
        standin::Of(record)->ClearCalls();
        standin::Of(search)->ClearCalls();
        requests.clear();
    }

    platform::RecordControl record;
    platform::SearchControl search;
    std::array<platform::LiveControl, 4> live;
    std::vector<Request> requests;
    // Not owned here: the installed prompt service belongs to the platform until TearDown replaces
    // it.
    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previousPrompts;
};

// Gives the monitors in rising order and lists a control once however often it was called, so the
// result shows who was reached and not how many times.
std::vector<int> MonitorsWithSlot(const std::array<platform::LiveControl, 4>& live, int slot)
{
    std::vector<int> out;
    for (int m = 0; m < 4; ++m)
        if (!standin::CallsOf(standin::Of(live[static_cast<std::size_t>(m)]).Get(), slot).empty())
            out.push_back(m);
    return out;
}

TEST_F(ControlEventsTest, SettingsReportedByALiveControlGoToTheOthersAndTheRecorder)
{
    OpenSecondaryMonitors({1, 2, 3});
    const struct {
        int monitor;
        LONG kind;
        std::vector<int> shared;
        // Kinds 0 and 1 go to the other open live controls and to the recorder, kind 4 to the
        // recorder alone, and kind 7 to neither. The first number of the command is the source: 0
        // for monitor 0 and 256 for the secondary monitors.
        std::vector<Request> sent;
    } cases[] = {
        {2, 1, {0, 1, 3}, {{"command", {"256", "1", "<doc/>"}}}},
        {0, 0, {1, 2, 3}, {{"command", {"0", "0", "<doc/>"}}}},
        {1, 4, {}, {{"command", {"256", "4", "<doc/>"}}}},
        {3, 7, {}, {}},
    };
    for (const auto& c : cases) {
        // Monitor and kind in one number: 201 is kind 1 from monitor 2.
        SCOPED_TRACE(c.monitor * 100 + c.kind);
        ClearAll();
        const platform::FireResult r =
            Probe(c.monitor)->Raise(DISPID_LIVE_CONTROL_SETTINGS, {Variant(QStringLiteral("<doc/>")), Variant(c.kind)});
        EXPECT_EQ(r.sinks, 1);
        EXPECT_EQ(r.value, Variant(std::int32_t{0}));
        // The control that reported the settings is missing from the expected list, as it must not
        // get its own change back.
        EXPECT_EQ(MonitorsWithSlot(live, 20), c.shared);
        EXPECT_EQ(requests, c.sent);
    }
}

TEST_F(ControlEventsTest, KindSevenMarksTheClientHandlersAndClearsClosedMonitorsMemory)
{
    OpenSecondaryMonitors({2});
    // All four limits start alike, so the zeros show which ones were reset. Monitors 0 and 2 are
    // open and keep 5.0; 1 and 3 are closed and drop to 0.0.
    view->State().settings.m_dVideoMemoryLimit = {5.0, 5.0, 5.0, 5.0};
    ASSERT_EQ(Probe(0)->Raise(DISPID_LIVE_CONTROL_SETTINGS, {Variant(QStringLiteral("x")), Variant(7)}).sinks, 1);
    EXPECT_TRUE(requests.empty()) << "nothing is sent";
    EXPECT_EQ(view->State().flags.clientHandlersChanged.load(), 1);
    EXPECT_EQ(view->State().settings.m_dVideoMemoryLimit, (std::array<double, 4>{5.0, 0.0, 5.0, 0.0}));
}

TEST_F(ControlEventsTest, EventsOfEverySinkReachTheirHandlers)
{
    OpenSecondaryMonitors({2});
    auto rec = standin::Of(record);
    auto sea = standin::Of(search);
    // The view has no cameras in this test, so this key belongs to none and the preset notice at
    // the end of the table is answered with 0.
    const LONG key = 4242;
    // The first number of a timeline or command record tells the source: 0 for the main live
    // control, 256 for a secondary one and 1 for the record control. The search sink passes on
    // connection type 40 but answers 1 to type 39 without passing it on. The table holds plain
    // control pointers, which stay valid because the fixture keeps the controls.
    const struct {
        const char* name;
        IStandInControl* control;
        DISPID id;
        std::vector<Variant> args;
        Variant answer;
        std::vector<Request> requests;
    } cases[] = {
        {"live timeline", Probe(0).Get(), DISPID_LIVE_TIMELINE_REQUEST, {Variant(3), Variant(QStringLiteral("ctx")), Variant(9)},
         Variant(0), {{"timeline", {"0", "3", "9", "ctx"}}}},
        {"second live timeline", Probe(2).Get(), DISPID_LIVE_TIMELINE_REQUEST, {Variant(3), Variant(QStringLiteral("c")), Variant(1)},
         Variant(0), {{"timeline", {"256", "3", "1", "c"}}}},
        {"live connection", Probe(0).Get(), DISPID_LIVE_CONNECTION_STATE, {Variant(40), Variant(2), Variant(0), Variant(0)},
         Variant(0), {{"connect", {"40", "2", "0", "0"}}}},
        {"live acknowledged", Probe(0).Get(), DISPID_LIVE_ACKNOWLEDGE, {}, Variant(0), {}},
        {"record timeline", rec.Get(), DISPID_RECORD_TIMELINE_REQUEST, {Variant(5), Variant(QStringLiteral("r")), Variant(2)},
         Variant(0), {{"timeline", {"1", "5", "2", "r"}}}},
        {"record connection", rec.Get(), DISPID_RECORD_CONNECTION_STATE, {Variant(3), Variant(0), Variant(0), Variant(0)},
         Variant(0), {{"connect", {"3", "0", "0", "0"}}}},
        {"record context", rec.Get(), DISPID_RECORD_CONTEXT_REQUEST, {Variant(QStringLiteral("<ctx/>"))}, Variant(0),
         {{"context", {"<ctx/>"}}}},
        {"record settings", rec.Get(), DISPID_RECORD_CONTROL_SETTINGS, {Variant(QStringLiteral("s")), Variant(2)},
         Variant(0), {{"command", {"1", "2", "s"}}}},
        {"search other connection", sea.Get(), DISPID_SEARCH_CONNECTION_STATE, {Variant(39), Variant(1), Variant(0), Variant(0)},
         Variant(1), {}},
        {"search connection", sea.Get(), DISPID_SEARCH_CONNECTION_STATE, {Variant(40), Variant(1), Variant(0), Variant(0)},
         Variant(0), {{"connect", {"40", "1", "0", "0"}}}},
        {"search unknown notice", sea.Get(), DISPID_SEARCH_NOTICE, {Variant(77), Variant(0), Variant(0)}, Variant(1), {}},
        {"live preset unused", Probe(0).Get(), DISPID_LIVE_NOTICE, {Variant(3), Variant(key), Variant(2)}, Variant(0), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the fixture's list, not the row's field of the same name, so that each row is
        // compared with its own requests alone.
        requests.clear();
        const platform::FireResult r = c.control->Raise(c.id, c.args);
        // Exactly one sink must take the event. Two would mean the view had been advised twice and
        // would send its requests double.
        EXPECT_EQ(r.sinks, 1);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value, c.answer);
        EXPECT_EQ(requests, c.requests);
    }
}

TEST_F(ControlEventsTest, CameraInformationMonitorReadyAndNotices)
{
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_CAMERA_INFO, {Variant(11), Variant(0)}).value, Variant(0));
    EXPECT_EQ(standin::Of(record)->Raise(DISPID_RECORD_CAMERA_INFO, {Variant(12), Variant(0)}).value, Variant(0));
    // Camera information from the live and the record control ends up in the same place, in the
    // order the events came.
    EXPECT_EQ(stats->shown, (std::vector<LONG>{11, 12}));

    // The monitor control's OnReady: the connection request, then recording mode.
    Variant args[3] = {Variant(4), Variant(1), Variant(2)};
    // The arguments come out in the order they are written here: 4, 1, 2 becomes the request 4, 1,
    // 2, with a 0 in the fourth place that this event does not supply.
    DISPPARAMS params{args, 3};
    Variant result;
    ASSERT_EQ(view->MonitorSink()->Invoke(DISPID_MONITOR_ONREADY, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                          nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result, Variant(0));
    EXPECT_EQ(requests, (std::vector<Request>{{"connect", {"4", "1", "2", "0"}}}));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("mode 0 0"))) << host.calls.join(u',').toStdString();
    // An unknown event number is reported as such rather than answered, unlike an unknown notice,
    // which the search sink answers with 1.
    EXPECT_EQ(view->MonitorSink()->Invoke(99, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // Notice 19: the live control's audio set-up is set back on it.
    Probe(0)->SetAnswer(10, Variant(QStringLiteral("<audio_setup a=\"1\"/>")), LiveXmlKind::AudioSetup);
    // Cleared so that the single call counted below is the one the notice caused.
    Probe(0)->ClearCalls();
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_NOTICE, {Variant(19), Variant(0), Variant(0)}).value, Variant(0));
    // On the live control the document is read through slot 10 and set through slot 9. The search
    // control has them the other way round: 9 reads and 10 sets.
    const auto sets = standin::CallsOf(Probe(0).Get(), 9);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].Int(0), LiveXmlKind::AudioSetup);
    EXPECT_EQ(sets[0].Text(1), QStringLiteral("<audio_setup a=\"1\"/>"));
}

TEST_F(ControlEventsTest, NoticeNineteenWithoutTheLiveControlAndSinksWithoutAView)
{
    // The sinks are taken off while the view still has the control, and only then is the control
    // dropped. Advising again connects the search sink without a main live control, so its notice
    // 19 finds nothing to work on.
    view->UnadviseSinks();
    view->State().controls.live[0].Reset();
    view->AdviseSinks();
    EXPECT_EQ(standin::Of(search)->Raise(DISPID_SEARCH_NOTICE, {Variant(19), Variant(0), Variant(0)}).value,
              Variant(static_cast<std::int32_t>(E_INVALIDARG)));

    // These sinks belong to no view. Notice 1 is the display failure, yet they answer 1 and no
    // message is shown, because there is no view to handle it.
    CLiveDispEventImpl lone(0);
    CSearchDispEventImpl loneSearch;
    Variant args[1] = {Variant(1)};
    DISPPARAMS params{args, 1};
    Variant result;
    ASSERT_EQ(lone.Invoke(DISPID_LIVE_NOTICE, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result, Variant(1));
    ASSERT_EQ(loneSearch.Invoke(DISPID_SEARCH_NOTICE, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result, Variant(1));
    EXPECT_TRUE(prompts->Messages().empty());
}

TEST_F(ControlEventsTest, AdvisingTwiceIsRefusedAndUnadviseLeavesTheControls)
{
    OpenSecondaryMonitors({1});
    // Monitor 1 already has its sink, so a second one fails. Monitor 0 is refused because
    // AdviseSinks connects it, and 4 is past the last monitor.
    EXPECT_EQ(view->AdviseLiveSink(1), E_FAIL);
    EXPECT_EQ(view->AdviseLiveSink(0), E_INVALIDARG);
    EXPECT_EQ(view->AdviseLiveSink(4), E_INVALIDARG);
    view->AdviseSinks();  // again: nothing changes
    // Still one sink after the repeated call; a second connection would have made this 2.
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_ACKNOWLEDGE, {}).sinks, 1);
    view->UnadviseSinks();
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_ACKNOWLEDGE, {}).sinks, 0);
    // Unadvising the main sinks also takes off those of the secondary monitors, though these were
    // advised one by one.
    EXPECT_EQ(Probe(1)->Raise(DISPID_LIVE_ACKNOWLEDGE, {}).sinks, 0);
    EXPECT_EQ(standin::Of(record)->Raise(DISPID_RECORD_CAMERA_INFO, {Variant(1)}).sinks, 0);
}

TEST_F(ControlEventsTest, TheDestroyUnadvisesAndSavesTheSearchSettings)
{
    OpenSecondaryMonitors({3});
    // The answer must be ready beforehand, since the view reads the search control's settings
    // while its window is being destroyed.
    standin::Of(search)->SetAnswer(9, Variant(QStringLiteral("<nvr_search><bookmark id=\"1\"/></nvr_search>")));
    view->DestroyWindow();
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_ACKNOWLEDGE, {}).sinks, 0);
    EXPECT_EQ(Probe(3)->Raise(DISPID_LIVE_ACKNOWLEDGE, {}).sinks, 0);
    EXPECT_EQ(standin::Of(search)->Raise(DISPID_SEARCH_NOTICE, {Variant(1)}).sinks, 0);
    XmlDocument saved = XmlDocument::Create();
    ASSERT_EQ(saved.Load(view->State().searchSettingsPath), S_OK);
    EXPECT_TRUE(saved.Xml().contains(u"<bookmark id=\"1\"/>"));
    // The control's answer has no playback part, so finding one in the file shows that the view
    // adds its own when it saves.
    EXPECT_TRUE(saved.Xml().contains(u"<playback "));
}

TEST_F(ControlEventsTest, TheDisplayFailureIsToldOncePerRun)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_NOTICE, {Variant(1), Variant(0), Variant(0)}).value, Variant(0));
    // The search control's notice comes third and adds no message, so the told-once mark is shared
    // by the sinks and not kept by each of them.
    EXPECT_EQ(standin::Of(search)->Raise(DISPID_SEARCH_NOTICE, {Variant(1), Variant(0), Variant(0)}).value, Variant(0));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.startsWith(QStringLiteral("Failed to initialize display.")));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Oriel error"));
}

TEST_F(ControlEventsTest, CallLiveControlsServesTheMonitorsAsked)
{
    OpenSecondaryMonitors({1, 3});
    // With -1 the open secondary monitors are served, and monitor 0 joins them when the last
    // argument is 1. With -2 monitor 0 is served even when that argument is 0. A plain number
    // means that monitor alone, and monitor 2, which is not open, gets nothing although the answer
    // is still 0.
    const struct {
        int monitor;
        int include0;
        std::vector<int> served;
    } cases[] = {{-1, 0, {1, 3}}, {-1, 1, {0, 1, 3}}, {-2, 0, {0, 1, 3}}, {0, 0, {0}}, {2, 1, {}}, {3, 0, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitor * 10 + c.include0);
        ClearAll();
        EXPECT_EQ(view->CallLiveControls(c.monitor, 1, 2, 0, 0, 0, QString(), c.include0), 0);
        EXPECT_EQ(MonitorsWithSlot(live, 25), c.served);
    }
    // Each operation reaches its slot with its arguments.
    const struct {
        int operation;
        int slot;
    } ops[] = {{0, 21}, {1, 25}, {3, 27}, {4, 20}, {5, 9}, {6, 11}};
    for (const auto& op : ops) {
        ClearAll();
        view->CallLiveControls(0, op.operation, 7, 8, 9, 10, QStringLiteral("t"), 1);
        const auto calls = standin::CallsOf(Probe(0).Get(), op.slot);
        ASSERT_EQ(calls.size(), 1u) << op.operation;
        // For operation 4 the text comes first and the number 7 second; the other operations in
        // the table take the number first.
        EXPECT_EQ(calls[0].Int(op.operation == 4 ? 1 : 0), 7) << op.operation;
    }
    ClearAll();
    view->CallLiveControls(0, 0, -1, 202, 5, 0, QString(), 1);
    const auto actions = standin::CallsOf(Probe(0).Get(), 21);
    ASSERT_EQ(actions.size(), 1u);
    // A default QString must arrive as a null value and not as an empty string, so the control can
    // tell that no text was given.
    EXPECT_EQ(actions[0].args[4].Type(), VT_NULL) << "a null text stays null";
}

TEST_F(ControlEventsTest, MonitorRectsGoToTheLiveAndSearchControls)
{
    view->State().monitorRects = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    EXPECT_EQ(view->SetMonitorRects(0), 0);
    const auto liveRects = standin::CallsOf(Probe(0).Get(), 22);
    const auto searchRects = standin::CallsOf(standin::Of(search).Get(), 13);
    // One call is made for each monitor rectangle, so two rectangles give two calls on both
    // controls.
    ASSERT_EQ(liveRects.size(), 2u);
    ASSERT_EQ(searchRects.size(), 2u);
    EXPECT_EQ(liveRects[1].Int(0), 1920);
    // The first four arguments are the rectangle and the fifth is its index in the list, here 1.
    EXPECT_EQ(liveRects[1].Int(4), 1);
    EXPECT_EQ(view->SetMonitorRects(2), 0) << "without its live control nothing is called";
    EXPECT_TRUE(standin::CallsOf(Probe(2).Get(), 22).empty());
    // A negative monitor is answered with 1, whereas a valid monitor without a control gives 0 as
    // if the work were done.
    EXPECT_EQ(view->SetMonitorRects(-1), 1);
    OpenSecondaryMonitors({2});
    EXPECT_EQ(view->SetMonitorRects(2), 0);
    const auto second = standin::CallsOf(Probe(2).Get(), 22);
    ASSERT_EQ(second.size(), 2u);
    // For a secondary monitor the first rectangle goes out with -1 in place of its index 0, while
    // the second keeps its 1.
    EXPECT_EQ(second[0].Int(4), -1);
    EXPECT_EQ(second[1].Int(4), 1);
    // Monitors 0 and 2 are open, which as bits makes 1 + 4 = 5. That value holds with 1 as the
    // second argument, while bit 0 alone holds with 0 but not with 1.
    EXPECT_TRUE(view->HasMonitorControl(5, 1));
    EXPECT_TRUE(view->HasMonitorControl(1, 0));
    EXPECT_FALSE(view->HasMonitorControl(1, 1));
}

// Two cameras with go-to-preset actions on their first events.
class PresetTest : public ControlEventsTest {
protected:
    void AddCamera(const QString& channel)
    {
        auto camera = std::make_unique<CCameraInfo>(u"g", u"c", u"10.0.0.1", u"2220", channel, 0, u"TCP", u"a", u"b");
        // Indexes 0 to 16 are the camera's own events. Anything from 17 on stands for another
        // camera's event, which the delete test uses.
        camera->GetRecordEvents().resize(17);
        view->State().cameras.push_back(std::move(camera));
    }
    // The returned reference lasts until the next action is added to the same event, since the
    // list may then move its entries.
    PresetActionEntry& Action(int camera, int event, int preset, int enabled, std::vector<PresetTourStep> tour = {})
    {
        auto& actions = view->State().cameras[static_cast<std::size_t>(camera)]
                            ->GetRecordEvents()[static_cast<std::size_t>(event)]
                            .PresetActions();
        actions.push_back({PresetActionEntry::kGotoPreset, preset, QStringLiteral("p%1").arg(preset), enabled, tour});
        return actions.back();
    }
    DWORD Key(int camera) const { return view->State().cameras[static_cast<std::size_t>(camera)]->GetCameraKey(); }
};

TEST_F(PresetTest, DeletingPresetTwo)
{
    AddCamera(QStringLiteral("1"));
    AddCamera(QStringLiteral("2"));
    // Both cameras have a preset 2, so the keys are what tells the deleted one from the other
    // camera's.
    const DWORD owner = Key(0);
    const DWORD other = Key(1);
    Action(0, 0, 2, 1);
    Action(0, 1, 3, 1);
    Action(0, 2, 3, 0);
    // Deleting the owner's preset 2 drops the first step, leaves the other camera's preset 2 alone
    // and turns the owner's 3 into 2, so two steps remain.
    Action(0, 3, 1, 1, {{owner, 2}, {other, 2}, {owner, 3}});
    // The action goes to this camera's own preset 2 and must not change. Its tour visits the
    // owner's presets, though: 1 stays, 2 is dropped and 5 becomes 4.
    Action(1, 0, 2, 1, {{owner, 1}, {owner, 2}, {owner, 5}, {other, 3}});
    Action(1, 20 - 4, 4, 1);  // the last own event
    view->State().cameras[0]->GetRecordEvents().resize(18);
    view->State().cameras[0]->GetRecordEvents()[17].PresetActions().push_back(
        {PresetActionEntry::kGotoPreset, 3, QStringLiteral("x"), 1, {}});  // another camera's event: not walked

    view->OnPresetDeleted(owner, 2);

    auto& own = view->State().cameras[0]->GetRecordEvents();
    // An action that went to the deleted preset stays in the list, switched off and without its
    // name, so the other entries keep their places.
    EXPECT_EQ(own[0].PresetActions()[0].enabled, 0);
    EXPECT_EQ(own[0].PresetActions()[0].presetName, QString());
    EXPECT_EQ(own[1].PresetActions()[0].preset, 2);
    EXPECT_EQ(own[2].PresetActions()[0].preset, 2) << "disabled ones follow too";
    EXPECT_EQ(own[3].PresetActions()[0].preset, 1);
    EXPECT_EQ(own[3].PresetActions()[0].tour, (std::vector<PresetTourStep>{{other, 2}, {owner, 2}}));
    // With index 17 included in the walk, this 3 would have become 2 like the enabled and disabled
    // ones above.
    EXPECT_EQ(own[17].PresetActions()[0].preset, 3);
    auto& others = view->State().cameras[1]->GetRecordEvents();
    EXPECT_EQ(others[0].PresetActions()[0].preset, 2) << "another camera's own preset";
    EXPECT_EQ(others[0].PresetActions()[0].enabled, 1);
    EXPECT_EQ(others[0].PresetActions()[0].tour,
              (std::vector<PresetTourStep>{{owner, 1}, {owner, 4}, {other, 3}}));
}

TEST_F(PresetTest, IsPresetUsed)
{
    AddCamera(QStringLiteral("1"));
    AddCamera(QStringLiteral("2"));
    Action(0, 0, 2, 1);
    // Preset 5 is used by a disabled action alone, which does not count as use.
    Action(0, 1, 5, 0);
    // The second camera's action tours preset 7 of the first, so that preset is in use although
    // none of the first camera's own events refers to it.
    Action(1, 0, 1, 1, {{Key(0), 7}});
    const struct {
        DWORD key;
        int preset;
        int used;
    } cases[] = {{Key(0), 2, 1}, {Key(0), 5, 0}, {Key(0), 7, 1}, {Key(1), 1, 1}, {Key(1), 2, 0}, {Key(0), 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(view->IsPresetUsed(c.key, c.preset), c.used) << c.key << " " << c.preset;
    // Notice 3 carries the camera key and the preset number, and its answer is the same 1 or 0
    // that the method gives.
    EXPECT_EQ(Probe(0)->Raise(DISPID_LIVE_NOTICE, {Variant(3), Variant(static_cast<LONG>(Key(0))), Variant(2)}).value,
              Variant(1));
}

// The documents, through the view to the stand-ins.
TEST_F(ControlEventsTest, CameraListsReachTheLiveAndRecordControls)
{
    auto camera = std::make_unique<CCameraInfo>(u"g", u"a<b", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"x", u"y");
    view->State().cameras.push_back(std::move(camera));
    view->State().cameras.push_back(
        std::make_unique<CCameraInfo>(u"g", u"two", u"10.0.0.1", u"2220", u"2", 0, u"TCP", u"x", u"y"));
    OpenSecondaryMonitors({1});
    // The arguments are the document kind, the monitor and whether monitor 0 is included, with -1
    // again meaning the open monitors.
    EXPECT_EQ(view->SetLiveServersXML(1, -1, 1), 0);
    EXPECT_EQ(Probe(0)->CameraNames(), (QStringList{"a<b", "two"}));
    EXPECT_EQ(Probe(1)->CameraNames(), (QStringList{"a<b", "two"}));
    EXPECT_EQ(view->SetLiveServersXML(1, 2, 1), 1) << "monitor 2 is not open";
    // One flag per camera, as in the document builder: the first camera is left out and the second
    // is sent.
    const std::vector<int> second{0, 1};
    EXPECT_EQ(view->SetLiveServersXML(0, 0, 1, &second), S_OK);
    EXPECT_EQ(Probe(0)->CameraNames(), QStringList{"two"});

    QString list;
    ASSERT_EQ(view->GetServerListXML(&list), S_OK);
    // The text passed in must be empty, so calling again with the filled one is refused. The list
    // from the first call stays as it was and is used below.
    EXPECT_EQ(view->GetServerListXML(&list), E_INVALIDARG);
    EXPECT_EQ(view->GetServerListXML(nullptr), E_POINTER);
    ASSERT_EQ(record.Call(&IRavelRecordCtl::SetServerListXML, list, 1), S_OK);
    EXPECT_EQ(standin::Of(record)->CameraNames(), (QStringList{"a<b", "two"}));
}

// The search control gives back what it was given: three rounds of sending
// and saving leave one of each part in the file.
TEST_F(ControlEventsTest, SearchSettingsDoNotGrowRoundAfterRound)
{
    const QString path = view->State().searchSettingsPath;
    ASSERT_FALSE(path.isEmpty());
    auto probe = standin::Of(search);
    // In the first round the control has given nothing back yet; the later rounds start from what
    // the round before saved, and that is where parts could begin to double.
    for (int round = 0; round < 3; ++round) {
        probe->ClearCalls();
        EXPECT_EQ(view->SendSearchSettings(), S_OK);
        const auto sets = standin::CallsOf(probe.Get(), 10);
        ASSERT_EQ(sets.size(), 1u);
        // The kind is a sum of parts: display 2, general 8, servers 32 and playback 128 make 170.
        // The bookmark the control holds from the second round on adds 1, giving 171.
        EXPECT_EQ(sets[0].Int(0), round == 0 ? 170 : 171) << "the control keeps a bookmark after the first round";
        const auto props = standin::CallsOf(probe.Get(), 12);
        ASSERT_EQ(props.size(), 1u) << "recording mode: not activated after";
        EXPECT_EQ(props[0].Int(1), 0);
        // The control gives back what it got, with a bookmark the user made.
        QString inner = sets[0].Text(1)
                            .section(QStringLiteral("<nvr_search oriel=\"local\">"), 1)
                            .section(QStringLiteral("</nvr_search>"), 0, 0);
        // The bookmark is added in the first round alone. Adding it each time would make the test
        // itself grow the list and hide what the view does.
        if (!inner.contains(u"<bookmark/>"))
            inner.prepend(QStringLiteral("<bookmark/>"));
        probe->SetAnswer(9, Variant(QStringLiteral("<nvr_search>%1</nvr_search>").arg(inner)));
        // Saving reads the answer set just before, so the order of these two steps matters.
        view->SaveSearchSettings();
    }
    XmlDocument file = XmlDocument::Create();
    ASSERT_EQ(file.Load(path), S_OK);
    // The paths start at the root and name direct children, so a part that was doubled, or nested
    // one level too deep, changes the count.
    for (const char* part : {"general", "display", "servers", "playback", "bookmark", "general/time_format"}) {
        std::vector<XmlNode> nodes;
        SelectNodesToVector(file, QStringLiteral("/nvr_search/%1").arg(QLatin1String(part)), &nodes);
        EXPECT_EQ(nodes.size(), 1u) << part << "\n" << file.Xml().toStdString();
    }
}

TEST_F(ControlEventsTest, SearchDocumentKindsAndTheControlsPlaybackValues)
{
    const QString path = view->State().searchSettingsPath;
    // The first document comes from the file (a damaged one gives none of
    // the control's parts); once the control holds it, each later one takes
    // the control's own parts: the file is no newer.
    const struct {
        QByteArray held;  // the file, then what the control gives
        LONG kind;
    } cases[] = {{"<nvr_search><broken", 170}, {"<nvr_search/>", 170}, {"<nvr_search><bookmark/></nvr_search>", 171},
                 {"<nvr_search><state/></nvr_search>", 234}, {"<nvr_search><state/><bookmark/></nvr_search>", 235}};
    auto probe = standin::Of(search);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Mode 2 is the search mode, in which the control is activated after the settings are sent.
    // That is why two property calls are expected below instead of one.
    view->State().flags.viewMode = 2;
    for (const auto& c : cases) {
        // Just the first row is written to disk. The others become the control's answer, since
        // from then on the view prefers the control's parts to the file.
        if (&c == &cases[0]) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.held);
            out.close();
        } else {
            probe->SetAnswer(9, Variant(QString::fromUtf8(c.held)));
        }
        probe->ClearCalls();
        view->SendSearchSettings();
        const auto sets = standin::CallsOf(probe.Get(), 10);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Int(0), c.kind) << c.held.toStdString();
        const auto props = standin::CallsOf(probe.Get(), 12);
        ASSERT_EQ(props.size(), 2u);
        EXPECT_EQ(props[1].Int(1), 1) << "search mode: activated after";
    }
    // The damaged file is kept aside when the control's settings replace it.
    probe->SetAnswer(9, Variant(QStringLiteral("<nvr_search><playback buffering_time=\"4\"/></nvr_search>")));
    view->SaveSearchSettings();
    // The file damaged in the first row is still on disk at this point, and the save moves it
    // aside instead of overwriting it.
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
    // Saving also works backwards into the view: the playback value the control gave is taken over
    // into the view's settings.
    EXPECT_EQ(view->State().settings.m_nBufferingTime, 4);
    // A result that is not a document leaves the file.
    probe->SetAnswer(9, Variant(QStringLiteral("<nvr_search")));
    view->SaveSearchSettings();
    XmlDocument saved = XmlDocument::Create();
    ASSERT_EQ(saved.Load(path), S_OK);
    // The 4 from the save before is still there, which shows that the broken answer was dropped
    // before the file was touched.
    EXPECT_TRUE(saved.Xml().contains(u"buffering_time=\"4\""));
}

TEST_F(ControlEventsTest, SearchPartsOneByOne)
{
    auto probe = standin::Of(search);
    const struct {
        LONG kind;
        const char* part;
    } cases[] = {{2, "display"}, {8, "general"}, {32, "servers"}, {128, "playback"}, {16, nullptr}};
    // The kinds are single parts of the sum used above. 16 has no part of its own, yet a call is
    // still made with that kind and an empty nvr_search element.
    for (const auto& c : cases) {
        probe->ClearCalls();
        view->SetSearchSettingsXML(c.kind);
        const auto sets = standin::CallsOf(probe.Get(), 10);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].Int(0), c.kind);
        XmlDocument doc = XmlDocument::Create();
        // The document must parse on its own even when it carries a single part.
        ASSERT_EQ(doc.LoadXml(sets[0].Text(1)), S_OK);
        EXPECT_EQ(doc.DocumentElement().Name(), QStringLiteral("nvr_search"));
        if (c.part)
            EXPECT_EQ(doc.DocumentElement().FirstChild().Name(), QString::fromLatin1(c.part));
        else
            EXPECT_EQ(doc.DocumentElement().ChildCount(), 0);
    }
    probe->ClearCalls();
    EXPECT_EQ(view->SetSearchLocalization(), S_OK);
    ASSERT_EQ(standin::CallsOf(probe.Get(), 10).size(), 1u);
    // The localization goes through the same slot as the settings, told apart by its kind 512.
    EXPECT_EQ(standin::CallsOf(probe.Get(), 10)[0].Int(0), 512);
}

// The record state from the recorder simulator's canned reply, asked from a
// worker thread as the frame's worker does.
TEST_F(ControlEventsTest, RecordInfoFromTheRecorder)
{
    QTemporaryDir replies;
    ASSERT_TRUE(replies.isValid());
    {
        // The inner block closes the file before the simulator starts, so the reply is fully
        // written when it is read.
        QFile reply(replies.filePath(QStringLiteral("2640.xml")));
        ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
        reply.write("<server_list><server id=\"1\" address=\"10.0.0.1\" port=\"2220\" channel=\"1\">"
                    "<rec_mode>1</rec_mode><status>2</status><bias>30</bias></server></server_list>");
    }
    tools::RecorderOptions options;
    options.replyDir = replies.path().toStdString();
    options.logPath = replies.filePath(QStringLiteral("log")).toStdString();
    tools::RecorderSim sim(options);
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;

    auto camera = std::make_unique<CCameraInfo>(u"g", u"x<y", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"a", u"b");
    // The mode's second number matches the rec_mode 1 in the reply, and so the number is replaced
    // by the name Motion in the text checked below.
    camera->GetRecordModes().emplace_back(1, 1, 0, u"Motion");
    view->State().cameras.push_back(std::move(camera));
    ASSERT_EQ(view->CreateNetworkManager(), 1);
    ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim.Port(), QStringLiteral("admin"),
                                                QStringLiteral("pw")),
              0);
    // The connection is made in the background and ConnectTo returns before it is ready, so the
    // test waits for up to 20 seconds.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));

    auto probe = standin::Of(search);
    probe->ClearCalls();
    QString text, missing;
    int changed = 0;
    HRESULT hr = E_FAIL;
    std::thread worker([&] { hr = view->GetRecordInfoXML(&text, &missing, &changed); });
    // The join blocks the GUI thread until the worker is done. GetRecordInfoXML must therefore not
    // wait for that thread, or the test would hang here.
    worker.join();
    ASSERT_EQ(hr, S_OK);
    EXPECT_TRUE(text.contains(u"<rec_mode>Motion</rec_mode>")) << text.toStdString();
    EXPECT_TRUE(text.contains(u"<event_record_on>1</event_record_on>"));
    // The reply's status 2 and bias 30 differ from what the new camera held, so a change is
    // reported.
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(missing.contains(u"10.0.0.1:2220:1"));
    // The GUI thread has not handled its events since the worker ran, so a call already recorded
    // here would have come from the worker itself.
    EXPECT_TRUE(standin::CallsOf(probe.Get(), 10).empty()) << "not made on the worker";
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            // The update for the search control waits in the GUI thread's queue and runs when
            // events are processed; without this the wait would run out.
            QCoreApplication::processEvents();
            return !standin::CallsOf(probe.Get(), 10).empty();
        },
        20s));
    const auto sets = standin::CallsOf(probe.Get(), 10);
    // 32 is the servers part, so a change in the record state sends that part alone and not the
    // whole settings document.
    EXPECT_EQ(sets[0].Int(0), 32);
    EXPECT_TRUE(sets[0].onGuiThread);

    // The record control lists the cameras, the name intact.
    QString list;
    ASSERT_EQ(view->GetServerListXML(&list), S_OK);
    record.Call(&IRavelRecordCtl::SetServerListXML, list, 1);
    EXPECT_EQ(standin::Of(record)->CameraNames(), QStringList{"x<y"});
    // The simulator is a local object and goes away at the end of this test, before TearDown.
    // Stopping the workers here ends the connection's use while the recorder still exists.
    view->StopWorkers();
}

}  // namespace
}  // namespace viewtest
