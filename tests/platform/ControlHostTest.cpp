// The host wrapper of a hosted control: calls from the GUI thread and from
// workers, disconnection, teardown, and the control's events reaching the
// host's sink with the sink's answer going back to the control.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "FakeLiveControl.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/ControlHost.h"
#include "platform/controls/RavelSearchCtl.h"

using namespace platform;
using testcontrols::FakeLiveControl;

namespace {

using FakePtr = ComPtr<FakeLiveControl>;

// Attach takes over the reference that new gives without adding one, so the returned pointer is
// the test's single reference. Later checks read a RefCount() of 1 as "every handle has let go and
// just the test is left".
FakePtr MakeFake()
{
    return FakePtr::Attach(new FakeLiveControl);
}

// The handle takes a reference of its own beside the caller's. The fake therefore outlives a Reset
// of the last handle, and its recorded calls can still be read afterwards.
LiveControl Host(const FakePtr& fake)
{
    return LiveControl(fake.Get(), fake.Get(), "live");
}

// Delivers what workers queued for this (the GUI) thread.
void DeliverQueued()
{
    // With no receiver named, this dispatches what is already posted to objects of the calling
    // thread and then returns. It does not wait for more, so a test calls it after the worker has
    // been joined.
    QCoreApplication::sendPostedEvents();
}

// Runs fn on a new thread and waits for it to end; the GUI thread does not
// deliver anything meanwhile, so a worker that waited for the GUI thread would
// never end (the test's time-out catches that).
template <class Fn>
void OnWorker(Fn fn)
{
    // The callables capture the test's locals by reference. That holds because this function does
    // not return before the thread has ended.
    std::thread worker(std::move(fn));
    // The join also makes the worker's writes visible here, so tests read plain vectors and
    // HRESULTs afterwards without a lock.
    worker.join();
}

}  // namespace

TEST(ControlHost, OnTheGuiThreadCallsGoStraightToTheControl)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);

    // The fake answers with whatever result holds. A failure code shows that a direct call hands
    // back the control's own answer, not a fixed S_OK or the queued code.
    fake->result = E_FAIL;
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetServersXML, QStringLiteral("<xmldata/>"), 1, 0), E_FAIL)
        << "the control's own result comes back";
    fake->result = S_OK;

    QString xml;
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::Schedules, &xml), S_OK);
    EXPECT_EQ(xml, QStringLiteral("<answer/>"));
    Variant memory;
    EXPECT_EQ(live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 0, 1, QString(), &memory), S_OK);
    EXPECT_EQ(memory, Variant(512.5));
    // Different out pointers must both be filled: the check is on the sum, and leaving either at
    // its initial 0 would have to be made up by the other.
    double tx = 0, rx = 0;
    EXPECT_EQ(live.Call(&IRavelLiveCtl::GetSerialCounters, &tx, &rx, 0), S_OK);
    EXPECT_EQ(tx + rx, 30.0);

    // Four calls were made, counting the one that answered E_FAIL: a failing result is still a
    // call that arrived. No event loop ran, so none of them can have gone through the queue.
    ASSERT_EQ(fake->calls.size(), 4u);
    for (const auto& c : fake->calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(live.Get(), static_cast<IRavelLiveCtl*>(fake.Get()));
}

// The worker is joined before anything is delivered, which splits the test in two: first every
// call must return at once with nothing made, then a single delivery must make them all.
TEST(ControlHost, AWorkersCallsLandOnTheGuiThreadInOrder)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);
    constexpr int kCalls = 200;

    std::vector<HRESULT> results;
    OnWorker([&] {
        for (int i = 0; i < kCalls; ++i) {
            QString text = QStringLiteral("step %1").arg(i);
            // The 21 passed here is an action number, while the slot 21 checked below is the
            // position of MakeAction in the interface. The loop counter is the third argument,
            // which the fake records as b. The null out pointer is what allows the call to be
            // queued.
            results.push_back(live.Call(&IRavelLiveCtl::MakeAction, -1, 21, i, 0, text, nullptr));
            text = QStringLiteral("changed by the worker");  // the control still gets the text as it was
        }
        // A different operation goes last, so the order is checked across operations too: it must
        // be call number 201 and arrive at slot 9.
        results.push_back(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::RecordState,
                                    QStringLiteral("<server_list/>")));
    });
    ASSERT_EQ(results.size(), size_t(kCalls + 1));
    for (HRESULT hr : results)
        EXPECT_EQ(hr, CONTROL_S_QUEUED);
    EXPECT_TRUE(fake->calls.empty()) << "nothing is made on the worker";

    DeliverQueued();
    ASSERT_EQ(fake->calls.size(), size_t(kCalls + 1));
    for (int i = 0; i < kCalls; ++i) {
        const auto& c = fake->calls[i];
        EXPECT_EQ(c.slot, 21);
        EXPECT_EQ(c.thread, std::this_thread::get_id());
        EXPECT_EQ(c.b, i) << "in the order the worker made them";
        EXPECT_EQ(c.text, QStringLiteral("step %1").arg(i));
    }
    EXPECT_EQ(fake->calls.back().slot, 9);
    EXPECT_EQ(fake->calls.back().text, QStringLiteral("<server_list/>"));
}

// A queued call returns before it is made, so an out value could not be filled by the time the
// worker reads it, and its address might be gone at delivery. Such calls are refused, and the
// caller learns it from the result.
TEST(ControlHost, CallsThatGiveAValueAreRefusedOffTheGuiThread)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);

    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    // The starting values differ from what the fake would answer ("<answer/>" and 512.5, for
    // instance), so finding them unchanged proves that a refused call wrote nothing.
    QString text = QStringLiteral("untouched");
    Variant value(-5);
    double tx = -1;
    // What decides is the pointer passed, not the operation: MakeAction and GetSerialCounters each
    // appear twice, refused with an out pointer and queued without. One non-null pointer of two is
    // enough for a refusal, as the row with &tx and nullptr shows.
    const std::vector<Case> cases = {
        {"document of a kind", [&] { return live.Call(&IRavelLiveCtl::GetConfigXML, 13, &text); },
         RPC_E_WRONG_THREAD},
        {"property", [&] { return live.Call(&IRavelLiveCtl::GetProperty, 1, &value); }, RPC_E_WRONG_THREAD},
        {"serial counters, one wanted", [&] { return live.Call(&IRavelLiveCtl::GetSerialCounters, &tx, nullptr, 0); },
         RPC_E_WRONG_THREAD},
        {"stream settings", [&] { return live.Call(&IRavelLiveCtl::QueryStreamSettings, 3, 0, &text); },
         RPC_E_WRONG_THREAD},
        {"action with an answer",
         [&] { return live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::VideoMemory, 0, 1, QString(), &value); },
         RPC_E_WRONG_THREAD},
        {"action without one",
         [&] { return live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::Closing, 0, 0, QStringLiteral(""), nullptr); },
         CONTROL_S_QUEUED},
        {"serial counters, none wanted",
         [&] { return live.Call(&IRavelLiveCtl::GetSerialCounters, nullptr, nullptr, 0); }, CONTROL_S_QUEUED},
    };
    // Each case runs on a thread of its own that ends before the next starts, so the calls are
    // queued in the order of the table. The checks after delivery rely on that.
    for (const auto& c : cases) {
        HRESULT hr = S_OK;
        OnWorker([&] { hr = c.call(); });
        EXPECT_EQ(hr, c.expected) << c.what;
    }
    EXPECT_EQ(text, QStringLiteral("untouched"));
    EXPECT_EQ(value, Variant(-5));
    EXPECT_EQ(tx, -1);

    // Of the seven cases two were queued: the Closing action, then the serial counters without
    // pointers at slot 26. A refused call must not turn up late either.
    DeliverQueued();
    ASSERT_EQ(fake->calls.size(), 2u) << "only the calls that give nothing back were made";
    EXPECT_EQ(fake->calls[0].a, LiveAction::Closing);
    EXPECT_EQ(fake->calls[1].slot, 26);
}

TEST(ControlHost, AfterDisconnectWorkersCallsAreDroppedAndTheGuiThreadsStillArrive)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);
    // Copies share one connection state, so disconnecting through live must also be seen through
    // viewCopy. The rest of the test uses the copy to prove it.
    LiveControl viewCopy = live;  // the view holds a handle of its own

    OnWorker([&] {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(live.Call(&IRavelLiveCtl::SetModalState, i), CONTROL_S_QUEUED);
    });
    // The three calls are already queued here. Whether they are made is decided at delivery, not
    // when they were queued, so the disconnection still stops them.
    live.Disconnect();
    EXPECT_TRUE(viewCopy.IsDisconnected()) << "disconnection holds for every handle";
    DeliverQueued();
    EXPECT_TRUE(fake->calls.empty()) << "calls queued before the disconnection are dropped";

    OnWorker([&] { EXPECT_EQ(viewCopy.Call(&IRavelLiveCtl::SetModalState, 9), RPC_E_DISCONNECTED); });
    // The GUI thread can go on talking to the control after the disconnection, for instance to set
    // a property or send the Closing action during shutdown. These calls are direct and return the
    // control's S_OK.
    EXPECT_EQ(viewCopy.Call(&IRavelLiveCtl::SetProperty, 0, Variant(-1)), S_OK);
    EXPECT_EQ(viewCopy.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::Closing, 0, 0, QStringLiteral(""), nullptr), S_OK);
    DeliverQueued();
    // Just the two direct calls arrived, at slots 11 and 21. Slot 19, SetModalState, is missing
    // although workers asked for it four times.
    ASSERT_EQ(fake->calls.size(), 2u);
    EXPECT_EQ(fake->calls[0].slot, 11);
    EXPECT_EQ(fake->calls[1].slot, 21);
}

TEST(ControlHost, NoCallReachesAReleasedControl)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);
    LiveControl worker = live;

    OnWorker([&] { EXPECT_EQ(worker.Call(&IRavelLiveCtl::SetViewMode, 1), CONTROL_S_QUEUED); });
    // Both handles must be reset before the control is released; after the first one live would
    // still hold it. The queued call does not count as a holder that keeps it.
    worker.Reset();
    live.Reset();
    EXPECT_EQ(fake->RefCount(), 1u) << "the last handle released the control";
    // An empty handle answers with an error even on the GUI thread, where a call would otherwise
    // go straight through the pointer.
    EXPECT_EQ(live.Call(&IRavelLiveCtl::SetViewMode, 2), CO_E_OBJNOTCONNECTED);
    DeliverQueued();
    EXPECT_TRUE(fake->calls.empty());

    // The same with the control freed at once: a queued call must not touch it
    // (AddressSanitizer reports it if it does).
    FakeLiveControl* raw = new FakeLiveControl;
    // The object starts with one reference from new and the handle adds a second. Releasing the
    // first leaves the handle as sole owner, so the Reset below destroys the control while a call
    // is still queued.
    LiveControl alone(raw, nullptr, "live");
    raw->Release();  // the handle holds the only reference now
    OnWorker([&] { alone.Call(&IRavelLiveCtl::SetConfigXML, 4, QStringLiteral("<lang/>")); });
    alone.Reset();
    DeliverQueued();
}

// The sink and the fake write to one journal, so the order of the teardown steps can be read from
// it. The sink must go first: a control still connected to it during its own release could call
// it.
TEST(ControlHost, TeardownUnadvisesBeforeItReleasesOnTheGuiThread)
{
    FakePtr fake = MakeFake();
    std::vector<std::string> journal;
    std::thread::id releasedOn;

    class Sink final : public EventSink {
    public:
        explicit Sink(std::vector<std::string>& journal) : EventSink(DIID__IRavelLiveCtlEvents), journal_(journal) {}
        // Only notes the release and returns a constant. The sink lives on the stack, so no count
        // may ever lead to its deletion.
        ULONG Release() override
        {
            journal_.push_back("sink released");
            return 1;
        }

    protected:
        HRESULT OnEvent(DISPID, const EventArgs&) override { return S_OK; }

    private:
        std::vector<std::string>& journal_;
    } sink(journal);

    {
        LiveControl live = Host(fake);
        ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &sink), S_OK);
        // The second attempt must fail without adding a connection, hence the sink count of 1
        // below. A doubled sink would get each event twice and need two unadvises.
        EXPECT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &sink), E_FAIL) << "a sink is advised once";
        EXPECT_TRUE(live.IsAdvised(&sink));
        EXPECT_EQ(fake->Events().SinkCount(), 1u);
        // The value left is the count after a release. At 1 just the test's own fake pointer
        // remains, so that release was the host's last; releases that leave more are ignored.
        fake->onRelease = [&](ULONG left) {
            if (left == 1) {
                journal.push_back("control released");
                releasedOn = std::this_thread::get_id();
            }
        };
        // The last handle goes away on a worker; the teardown still runs on the GUI thread.
        LiveControl moved = std::move(live);
        OnWorker([handle = std::move(moved)]() mutable { handle.Reset(); });
        EXPECT_TRUE(journal.empty()) << "nothing is released on the worker";
        DeliverQueued();
    }
    // The hook refers to locals of this test, and fake, declared before them, is destroyed after
    // them. Clearing it keeps later releases away from those locals.
    fake->onRelease = nullptr;
    EXPECT_EQ(fake->Events().SinkCount(), 0u);
    ASSERT_FALSE(journal.empty());
    // The first and the last entry are what is fixed; the sink may be released more than once in
    // between without failing the test.
    EXPECT_EQ(journal.front(), "sink released");
    EXPECT_EQ(journal.back(), "control released");
    EXPECT_EQ(releasedOn, std::this_thread::get_id());
    EXPECT_EQ(fake->RefCount(), 1u);
}

TEST(ControlHost, AdviseUnadviseAndWidget)
{
    FakePtr fake = MakeFake();
    LiveControl live;
    // This way in asks the instance for the interface by its identifier, unlike Host, which passes
    // ready pointers to the constructor.
    ASSERT_EQ(LiveControl::FromInstance(static_cast<IRavelLiveCtl*>(fake.Get()), IID_IRavelLiveCtl, "live", live),
              S_OK);

    struct Sink final : EventSink {
        Sink() : EventSink(DIID__IRavelLiveCtlEvents) {}
        HRESULT OnEvent(DISPID, const EventArgs&) override { return S_OK; }
    } sink;
    EXPECT_EQ(live.Unadvise(&sink), CONNECT_E_NOCONNECTION);
    // The refused attempt must leave no trace, since the next line advises the same sink again and
    // expects S_OK, not the E_FAIL of a sink already advised.
    EXPECT_EQ(live.Advise(DIID__IRavelSearchCtlEvents, &sink), CONNECT_E_NOCONNECTION)
        << "the control raises no such events";
    ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &sink), S_OK);
    // The refusal off the GUI thread leaves the connection in place, which the successful Unadvise
    // on the next line shows. That one is needed: sink goes out of scope before live does.
    OnWorker([&] { EXPECT_EQ(live.Unadvise(&sink), RPC_E_WRONG_THREAD); });
    EXPECT_EQ(live.Unadvise(&sink), S_OK);
    EXPECT_FALSE(live.IsAdvised(&sink));
    EXPECT_EQ(fake->Events().SinkCount(), 0u);

    // A Qt parent deletes its children, and placeholder is declared after live, so the control's
    // widget goes before the handle and the control do.
    QWidget placeholder;
    QWidget* widget = live.Widget(&placeholder);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), &placeholder);
    OnWorker([&] { EXPECT_EQ(live.Widget(&placeholder), nullptr) << "widgets are for the GUI thread"; });

    // A control without events or widget.
    FakePtr plain = MakeFake();
    // Both are optional for a control: FromInstance still succeeds, and their absence shows first
    // when they are asked for, as a null widget and as E_NOINTERFACE from Advise.
    plain->offerEvents = false;
    plain->offerWidget = false;
    LiveControl bare;
    ASSERT_EQ(LiveControl::FromInstance(static_cast<IRavelLiveCtl*>(plain.Get()), IID_IRavelLiveCtl, "live", bare),
              S_OK);
    EXPECT_EQ(bare.Widget(&placeholder), nullptr);
    EXPECT_EQ(bare.Advise(DIID__IRavelLiveCtlEvents, &sink), E_NOINTERFACE);

    // An instance without the interface asked for leaves the handle as it was.
    LiveControl untouched = live;
    // The out handle starts as a copy of live, so a failure that cleared or replaced it would show
    // in the comparison below.
    EXPECT_EQ(LiveControl::FromInstance(static_cast<IRavelLiveCtl*>(plain.Get()), IID_IRavelSearchCtl, "search",
                                        untouched),
              E_NOINTERFACE);
    EXPECT_TRUE(untouched == live);
    EXPECT_EQ(LiveControl::FromInstance(nullptr, IID_IRavelLiveCtl, "live", untouched), E_POINTER);

    LiveControl none;
    EXPECT_FALSE(none);
    EXPECT_EQ(none.Call(&IRavelLiveCtl::SetViewMode, 1), CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(none.Get(), nullptr);
}

TEST(ControlHost, WorkersAndTeardownAtOnce)
{
    // Several workers call while the GUI thread delivers, disconnects and lets
    // go; ThreadSanitizer and AddressSanitizer watch.
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);
    std::atomic<bool> stop{false};
    std::atomic<int> queued{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // Each worker owns a copy of the handle, so the Reset on the GUI thread does not release
        // the control. The last copy goes away when its thread ends.
        workers.emplace_back([handle = live, &stop, &queued, w] {
            for (int i = 0; i < 500 && !stop.load(); ++i) {
                // Counts only calls accepted into the queue. After the disconnection workers get
                // an error and the count stands still.
                if (handle.Call(&IRavelLiveCtl::SetPanel, w, Variant(i)) == CONTROL_S_QUEUED)
                    ++queued;
            }
        });
    }
    QElapsedTimer clock;
    clock.start();
    // Waits for 400 of at most 2000 calls, so that workers are likely still busy when the
    // disconnection comes. The ten seconds keep the test from hanging if calls are not accepted.
    while (queued.load() < 400 && clock.elapsed() < 10000)
        QCoreApplication::processEvents();
    live.Disconnect();
    // The fake's list can be read without a lock while workers still run, because calls are made
    // on this thread alone. The size is taken after Disconnect, so it must be final.
    size_t made = fake->calls.size();
    live.Reset();
    stop = true;
    for (auto& t : workers)
        t.join();
    // Must follow the joins: by then the workers' handles are gone. This delivery drops the calls
    // left in the queue and runs a teardown that a worker's last handle left for this thread, so
    // the reference count ends at 1.
    DeliverQueued();
    EXPECT_EQ(fake->calls.size(), made) << "nothing arrives after the disconnection";
    for (const auto& c : fake->calls)
        EXPECT_EQ(c.thread, std::this_thread::get_id());
    EXPECT_EQ(fake->RefCount(), 1u);
}

namespace {

// A host's sink for the live control's notices: code 3 asks whether a preset
// is used.
class NoticeSink final : public EventSink {
public:
    NoticeSink() : EventSink(DIID__IRavelLiveCtlEvents) {}
    // Holds the settings events only; notices are answered but not recorded.
    std::vector<std::pair<DISPID, QString>> seen;

protected:
    // The return value is the answer. A success code, including plain numbers such as 0 and 1,
    // reaches the control as the event's value; a failure code reaches it as the event's result,
    // with no value.
    HRESULT OnEvent(DISPID id, const EventArgs& args) override
    {
        switch (id) {
        case DISPID_LIVE_NOTICE:
            if (args.Int(0) == ControlNotice::IsPresetUsed)
                return args.Int(1) == 1234 && args.Int(2) == 2 ? 1 : 0;
            // S_OK reaches the control as 0 and S_FALSE as 1, so a notice code unknown here, such
            // as 77, is answered with 1.
            return args.Int(0) == ControlNotice::SavePresets ? S_OK : S_FALSE;
        case DISPID_LIVE_CONTROL_SETTINGS:
            seen.emplace_back(id, args.Text(0) + QLatin1Char('/') + QString::number(args.Int(1)));
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
};

}  // namespace

TEST(ControlEvents, TheSinksAnswerReachesTheControl)
{
    FakePtr fake = MakeFake();
    LiveControl live = Host(fake);
    NoticeSink sink;
    ASSERT_EQ(live.Advise(DIID__IRavelLiveCtlEvents, &sink), S_OK);

    struct Case {
        DISPID id;
        std::vector<Variant> args;
        HRESULT hr;
        Variant answer;
    };
    // In the first row code 3 with 1234 and 2 makes the sink return 1, which Fire reports as S_OK
    // with the value 1. With no arguments the code reads as 0, which matches neither notice, so
    // the answer is S_FALSE, again 1. The last row's event is not handled: its failure code
    // becomes the result and the value stays empty.
    const Case cases[] = {
        {DISPID_LIVE_NOTICE, {Variant(3), Variant(1234), Variant(2)}, S_OK, Variant(1)},
        {DISPID_LIVE_NOTICE, {Variant(3), Variant(1234), Variant(5)}, S_OK, Variant(0)},
        {DISPID_LIVE_NOTICE, {Variant(3)}, S_OK, Variant(0)},  // missing arguments read as 0
        {DISPID_LIVE_NOTICE, {Variant(2), Variant(0), Variant(0)}, S_OK, Variant(0)},
        {DISPID_LIVE_NOTICE, {Variant(77)}, S_OK, Variant(1)},
        {DISPID_LIVE_NOTICE, {}, S_OK, Variant(1)},
        {DISPID_LIVE_CONTROL_SETTINGS, {Variant(QStringLiteral("<xml/>")), Variant(QStringLiteral("1"))}, S_OK,
         Variant(0)},
        {DISPID_LIVE_ACKNOWLEDGE, {}, DISP_E_MEMBERNOTFOUND, Variant()},
    };
    for (const auto& c : cases) {
        FireResult fired = fake->Events().Fire(c.id, c.args);
        // A sink that answers with a failure still counts as reached.
        EXPECT_EQ(fired.sinks, 1);
        EXPECT_EQ(fired.hr, c.hr) << c.id;
        EXPECT_EQ(fired.value, c.answer) << c.id << " with " << c.args.size() << " arguments";
    }
    ASSERT_EQ(sink.seen.size(), 1u);
    // The second argument was the text "1"; it was read as a number and written back as one.
    EXPECT_EQ(sink.seen[0].second, QStringLiteral("<xml/>/1"));
    // The reset has to come before the end of the test, since sink was declared after live and
    // would be destroyed while still advised.
    live.Reset();
    EXPECT_EQ(fake->Events().SinkCount(), 0u) << "the host unadvised its sink when it let go";
}

TEST(ControlEvents, ArgumentsReadSafely)
{
    std::vector<Variant> values{Variant(7), Variant(QStringLiteral("42")), Variant(QStringLiteral("text")),
                                Variant::Null(), Variant(2.5)};
    // The structure points into values and copies nothing, so the vector must stay alive and
    // unchanged while args is read.
    DISPPARAMS params{values.data(), static_cast<UINT>(values.size())};
    EventArgs args(&params);
    EXPECT_EQ(args.Count(), 5u);
    EXPECT_EQ(args.Int(0), 7);
    EXPECT_EQ(args.Int(1), 42);
    EXPECT_EQ(args.Int(2), 0) << "a text that is no number";
    EXPECT_EQ(args.Int(3), 0) << "null";
    EXPECT_EQ(args.Int(4), 2) << "2.5 rounds half to even";
    EXPECT_EQ(args.Text(0), QStringLiteral("7"));
    EXPECT_EQ(args.Text(2), QStringLiteral("text"));
    EXPECT_EQ(args.Text(3), QString());
    // An index past the end reads like a missing argument: 0, an empty text or an empty variant.
    // Sinks can therefore read arguments without checking the count first.
    EXPECT_EQ(args.Int(99), 0);
    EXPECT_TRUE(args.Text(99).isEmpty());
    EXPECT_TRUE(args.At(99).IsEmpty());

    EXPECT_EQ(EventArgs(nullptr).Count(), 0u);
    // With a null array the count of 3 must not be believed; it reads as 0, so no index leads to
    // the null pointer.
    DISPPARAMS torn{nullptr, 3};  // a count without arguments
    EXPECT_EQ(EventArgs(&torn).Count(), 0u);
    EXPECT_EQ(EventArgs(&torn).Int(0), 0);
}
