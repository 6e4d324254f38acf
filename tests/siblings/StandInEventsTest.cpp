// Events of the stand-in controls: raised on the host's sinks with their
// arguments in call order, the sink's answer coming back to the control, from
// the test interface and from the widget's menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <thread>

#include "platform/controls/ControlEvents.h"
#include "siblings/controls/StandInHost.h"

using namespace platform;
using standin::Of;

namespace {

// A host's sink: records every event and answers what the test says.
class StandInEventsRecordingSink final : public EventSink {
public:
    // The interface id passed in is the one under which the sink is later advised, so each test
    // builds its sink with the id of the control it listens to.
    explicit StandInEventsRecordingSink(const IID& events) : EventSink(events) {}

    // Holds its own copies of the arguments, because the EventArgs reference is only used during
    // the call while the tests compare afterwards.
    struct Event {
        DISPID id;
        std::vector<Variant> args;
    };
    std::vector<Event> events;
    // Accepts everything until a test assigns its own function. The return value goes straight
    // back to the control as the result of the event.
    std::function<HRESULT(DISPID, const EventArgs&)> answer = [](DISPID, const EventArgs&) { return S_OK; };

protected:
    HRESULT OnEvent(DISPID id, const EventArgs& args) override
    {
        // Arguments are stored by rising index, so args[0] is the first one passed to Raise.
        Event e{id, {}};
        for (UINT i = 0; i < args.Count(); ++i)
            e.args.push_back(args.At(i));
        // Recording comes before answering. An event that the answer refuses is still in the list,
        // and the answer may tear down the control without losing the record.
        events.push_back(std::move(e));
        return answer(id, args);
    }
};

// The host's answer to notice 3: preset 2 of camera 5 is used by a handler.
HRESULT IsPresetUsed(DISPID, const EventArgs& args)
{
    // The result code itself carries the reply: 1 for used, 0 for not used. Since S_OK is also 0,
    // other notices get the same value as an unused preset.
    if (args.Int(0) != ControlNotice::IsPresetUsed)
        return S_OK;
    // Both numbers must match: 5/2 gives 1, while 5/3 and 6/2 give 0.
    return args.Int(1) == 5 && args.Int(2) == 2 ? 1 : 0;
}

// Two cameras that differ in key, name, port and channel, so a mixed-up field shows in the texts
// expected from the menu events.
const QString kCameras = QStringLiteral(
    "<xmldata><server><unique_id>5</unique_id><name>Gate</name><ip>10.0.0.5</ip><port>2222</port>"
    "<channel>1</channel></server><server><unique_id>6</unique_id><name>Hall</name><ip>10.0.0.6</ip>"
    "<port>2223</port><channel>2</channel></server></xmldata>");

}  // namespace

TEST(StandInEvents, TheSinksAnswerToNoticeThreeReachesTheControl)
{
    auto live = standin::NewLive();
    auto search = standin::NewSearch();
    StandInEventsRecordingSink liveSink(DIID__IRavelLiveCtlEvents);
    StandInEventsRecordingSink searchSink(DIID__IRavelSearchCtlEvents);
    // One function serves both sinks, so the live and search controls must pass key and preset at
    // the same argument positions.
    liveSink.answer = searchSink.answer = IsPresetUsed;
    ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &liveSink), S_OK);
    ASSERT_EQ(search.Advise(DIID__IRavelSearchCtlEvents, &searchSink), S_OK);

    struct Case {
        // A plain pointer that owns nothing; the live and search handles keep the controls alive
        // while the table is used.
        IStandInControl* control;
        DISPID id;
        LONG key;
        LONG preset;
        LONG answer;
    } cases[] = {
        {Of(live).Get(), DISPID_LIVE_NOTICE, 5, 2, 1},
        {Of(live).Get(), DISPID_LIVE_NOTICE, 5, 3, 0},
        {Of(live).Get(), DISPID_LIVE_NOTICE, 6, 2, 0},
        {Of(search).Get(), DISPID_SEARCH_NOTICE, 5, 2, 1},
        {Of(search).Get(), DISPID_SEARCH_NOTICE, 6, 2, 0},
    };
    for (const Case& c : cases) {
        // Raise reports three things: how many sinks were reached, the outcome as a result code,
        // and the sink's answer as a value. An answer of 1 therefore arrives in value while hr
        // stays S_OK.
        FireResult r = c.control->Raise(c.id, {ControlNotice::IsPresetUsed, c.key, c.preset});
        EXPECT_EQ(r.sinks, 1);
        EXPECT_EQ(r.hr, S_OK);
        EXPECT_EQ(r.value, Variant(c.answer)) << c.control->Name().toStdString() << " " << c.key << "/" << c.preset;
    }
    // Three of the five cases went to the live control; the other two belong to the search sink.
    ASSERT_EQ(liveSink.events.size(), 3u);
    EXPECT_EQ(liveSink.events[0].id, DISPID_LIVE_NOTICE);
    // The first case: notice 3, camera 5, preset 2.
    EXPECT_EQ(liveSink.events[0].args, (std::vector<Variant>{3, 5, 2})) << "arguments in call order";

    // An event the sink does not handle, and an event with no sink advised.
    StandInEventsRecordingSink picky(DIID__IRavelLiveCtlEvents);
    // The first sink goes before the second is advised, so that the result below can come only
    // from the second.
    live.Unadvise(&liveSink);
    picky.answer = [](DISPID id, const EventArgs&) { return id == DISPID_LIVE_NOTICE ? S_OK : DISP_E_MEMBERNOTFOUND; };
    ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &picky), S_OK);
    // A failure code from the sink comes back in hr, unlike the answer 1 above, which came back in
    // value.
    EXPECT_EQ(Of(live)->Raise(DISPID_LIVE_CAMERA_INFO, {5, 0}).hr, DISP_E_MEMBERNOTFOUND);
    live.Unadvise(&picky);
    // With nobody listening the value is empty, which can be told apart from a sink that answered
    // 0.
    FireResult none = Of(live)->Raise(DISPID_LIVE_NOTICE, {3, 5, 2});
    EXPECT_EQ(none.sinks, 0);
    EXPECT_TRUE(none.value.IsEmpty());
    // The sinks are locals declared after the controls and so are destroyed before them; each is
    // unadvised while it still exists.
    search.Unadvise(&searchSink);
}

TEST(StandInEvents, EventsAreRaisedOnTheGuiThreadOnly)
{
    auto record = standin::NewRecord();
    StandInEventsRecordingSink sink(DIID__IRavelRecordCtlEvents);
    ASSERT_EQ(record.Advise(DIID__IRavelRecordCtlEvents, &sink), S_OK);
    auto probe = Of(record);
    FireResult fromWorker;
    // The worker writes to a local of this test. It is read only after the join, so no lock is
    // needed.
    std::thread worker([&] { fromWorker = probe->Raise(DISPID_RECORD_CONTEXT_REQUEST, {QStringLiteral("ctx")}); });
    worker.join();
    EXPECT_EQ(fromWorker.hr, RPC_E_WRONG_THREAD);
    // The call is refused before any sink is reached, not after delivery.
    EXPECT_EQ(fromWorker.sinks, 0);
    EXPECT_TRUE(sink.events.empty());
    // The same event with the same argument gets through from the test's own thread, so the
    // refusal above was due to the thread alone.
    EXPECT_EQ(probe->Raise(DISPID_RECORD_CONTEXT_REQUEST, {QStringLiteral("ctx")}).sinks, 1);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].args.at(0), Variant(QStringLiteral("ctx")));
    record.Unadvise(&sink);
}

TEST(StandInEvents, TheMenuRaisesEachEventOfTheSinkMaps)
{
    struct Expected {
        // The object name of the action: the event id, then for most events a number that tells
        // its variants apart. In "raise-16-3" the 3 is the first argument, in "raise-11-1" the 1
        // is the second.
        const char* action;
        DISPID id;
        std::size_t argCount;
    };
    auto live = standin::NewLive();
    auto record = standin::NewRecord();
    auto search = standin::NewSearch();
    // The live menu takes its keys and addresses from this list, so it has to be set before the
    // actions are triggered.
    live.Call(&IRavelLiveCtl::SetServersXML, kCameras, 1, 2);

    QWidget holder;
    struct Control {
        QWidget* widget;
        IID events;
        // Wrapping the calls lets one loop drive three different handles. The lambdas capture the
        // handles by reference, so the handles must outlive the table.
        std::function<HRESULT(IUnknown*)> advise;
        std::function<void(IUnknown*)> unadvise;
        std::vector<Expected> actions;
    } controls[] = {
        {live.Widget(&holder), DIID__IRavelLiveCtlEvents,
         [&](IUnknown* s) { return live.Advise(DIID__IRavelLiveCtlEvents, s); }, [&](IUnknown* s) { live.Unadvise(s); },
         {{"raise-11-1", 11, 2}, {"raise-11-0", 11, 2}, {"raise-12", 12, 3}, {"raise-13-1", 13, 4},
          {"raise-13-3", 13, 4}, {"raise-13-40", 13, 4}, {"raise-14", 14, 0}, {"raise-15", 15, 2},
          {"raise-16-1", 16, 3}, {"raise-16-2", 16, 3}, {"raise-16-3", 16, 3}, {"raise-16-4", 16, 3},
          {"raise-16-19", 16, 3}}},
        {record.Widget(&holder), DIID__IRavelRecordCtlEvents,
         [&](IUnknown* s) { return record.Advise(DIID__IRavelRecordCtlEvents, s); },
         [&](IUnknown* s) { record.Unadvise(s); },
         {{"raise-1", 1, 3}, {"raise-2-1", 2, 2}, {"raise-2-0", 2, 2}, {"raise-3-1", 3, 4}, {"raise-3-3", 3, 4},
          {"raise-3-40", 3, 4}, {"raise-4", 4, 1}, {"raise-5", 5, 2}}},
        {search.Widget(&holder), DIID__IRavelSearchCtlEvents,
         [&](IUnknown* s) { return search.Advise(DIID__IRavelSearchCtlEvents, s); },
         [&](IUnknown* s) { search.Unadvise(s); },
         {{"raise-18-40", 18, 4}, {"raise-18-3", 18, 4}, {"raise-19-1", 19, 3}, {"raise-19-2", 19, 3},
          {"raise-19-3", 19, 3}, {"raise-19-4", 19, 3}, {"raise-19-19", 19, 3}}},
    };
    for (Control& c : controls) {
        ASSERT_NE(c.widget, nullptr);
        StandInEventsRecordingSink sink(c.events);
        ASSERT_EQ(c.advise(&sink), S_OK);
        // The search is recursive so that actions in nested menus are found too.
        const auto menuActions = c.widget->findChildren<QAction*>(QString(), Qt::FindChildrenRecursively);
        std::size_t named = 0;
        for (QAction* a : menuActions)
            named += a->objectName().startsWith(QStringLiteral("raise-")) ? 1 : 0;
        // The count catches a menu entry that the table lacks; the lookups below catch a table row
        // that the menu lacks.
        EXPECT_EQ(named, c.actions.size()) << "one menu entry per event";
        for (const Expected& e : c.actions) {
            auto* action = c.widget->findChild<QAction*>(QString::fromLatin1(e.action));
            ASSERT_NE(action, nullptr) << e.action;
            // Cleared before each trigger, so a size of 1 means this action raised exactly one
            // event.
            sink.events.clear();
            action->trigger();
            // No event loop runs in between, so the event has to be raised inside trigger itself.
            ASSERT_EQ(sink.events.size(), 1u) << e.action;
            EXPECT_EQ(sink.events[0].id, e.id) << e.action;
            EXPECT_EQ(sink.events[0].args.size(), e.argCount) << e.action;
        }
        c.unadvise(&sink);
    }

    // The live menu's events carry the control's cameras; the sink's answer
    // is shown on the widget.
    StandInEventsRecordingSink sink(DIID__IRavelLiveCtlEvents);
    // Only notice 3 is answered with 1; the label check below relies on it.
    sink.answer = [](DISPID, const EventArgs& args) { return args.Int(0) == ControlNotice::IsPresetUsed ? 1 : 0; };
    live.Advise(DIID__IRavelLiveCtlEvents, &sink);
    // The live control is the first entry of the table.
    QWidget* w = controls[0].widget;
    w->findChild<QAction*>(QStringLiteral("raise-16-3"))->trigger();
    EXPECT_EQ(sink.events.back().args, (std::vector<Variant>{3, 5, 1})) << "the first camera's key, preset 1";
    // The label spells out event id, arguments and answer.
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("answer"))->text(), QStringLiteral("Event 16(3, 5, 1) answered 1"));
    w->findChild<QAction*>(QStringLiteral("raise-11-1"))->trigger();
    // Each camera becomes port and channel after its address, in list order: the second one ends
    // in 2223:2.
    EXPECT_EQ(sink.events.back().args,
              (std::vector<Variant>{Variant(QStringLiteral("<xmldata><server>10.0.0.5:2222:1</server>"
                                                           "<server>10.0.0.6:2223:2</server></xmldata>")),
                                    1}));
    live.Unadvise(&sink);
}

TEST(StandInEvents, ASinkMayLetTheControlGoWhileItHandlesAMenuEvent)
{
    auto live = standin::NewLive();
    QWidget holder;
    // Turns null when the widget is destroyed, which the last check depends on.
    QPointer<QWidget> w = live.Widget(&holder);
    ASSERT_TRUE(w);
    StandInEventsRecordingSink sink(DIID__IRavelLiveCtlEvents);
    ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &sink), S_OK);
    // Runs inside the action's own trigger, so the control loses its last handle while its menu is
    // still on the call stack.
    sink.answer = [&](DISPID, const EventArgs&) {
        live.Reset();  // the last handle: the control is torn down after the event
        return S_OK;
    };
    w->findChild<QAction*>(QStringLiteral("raise-14"))->trigger();
    EXPECT_EQ(sink.events.size(), 1u);
    // The handle was emptied from within the sink and stays empty.
    EXPECT_FALSE(live);
    // Objects given to deleteLater die only when their deferred-delete event is handled. No event
    // loop runs here, so those events are sent by hand; a null receiver means those of all
    // objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()) << "the widget went with its control";
}
