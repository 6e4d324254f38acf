// The camera live control stand-in (liblumo.so) as a host loads it: its one
// export, its class, its channels and events, its journal and script, its
// picture, and that nothing is raised after its last release.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/LumoLiveControl.h"
#include "siblings/lumo/LumoStandIn.h"
#include "support/ExportedNames.h"
#include "support/TestEnv.h"

namespace {

using platform::ComPtr;
using platform::Variant;

// Records every event with the thread it came on.
class RecordingSink final : public platform::EventSink {
public:
    RecordingSink() : platform::EventSink(DIID__ILumoLiveControlEvents) {}
    struct Event {
        LONG channel, newState, reason;
        bool onGuiThread;
    };
    // Returns a copy made under the lock, because the control adds events from its own thread
    // while the test reads.
    std::vector<Event> Events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }

protected:
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override
    {
        // Other event ids are turned away and not recorded, so counts in the tests mean channel
        // events alone.
        if (id != DISPID_LUMO_CHANNEL_NOTIFY)
            return DISP_E_MEMBERNOTFOUND;
        std::lock_guard lock(mutex_);
        events_.push_back({args.Int(0), args.Int(1), args.Int(2),
                           QThread::currentThread() == QCoreApplication::instance()->thread()});
        return S_OK;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

// Each pointer holds a reference on the control, so it ends only when all of them are reset; the
// last test relies on this.
struct Hosted {
    ComPtr<ILumoLiveControl> control;
    ComPtr<ILumoStandIn> test;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

// Pass null to load the control without a listener. Failures are recorded but don't stop the test,
// since a function with a result can't use the fatal checks, so callers assert the pointers before
// they use them.
Hosted Load(RecordingSink* sink)
{
    Hosted h;
    ComPtr<IUnknown> instance;
    // The host asks for the library by its "lumo.dll" name although the file in the program folder
    // is liblumo.so; the loader has to map one to the other.
    EXPECT_EQ(platform::CreateObjectFromLibrary(CLSID_LumoLiveControl, platform::ProgramFolder(),
                                                QStringLiteral("lumo.dll"), instance.Put()),
              S_OK);
    if (!instance)
        return h;
    EXPECT_EQ(instance.As(IID_ILumoLiveControl, h.control), S_OK);
    h.test = lumostandin::Of(instance.Get());
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(instance.As(IID_IConnectionPointContainer, container), S_OK);
    EXPECT_EQ(container->FindConnectionPoint(DIID__ILumoLiveControlEvents, h.point.Put()), S_OK);
    if (sink) {
        // The cookie is the only way to end this subscription later.
        EXPECT_EQ(h.point->Advise(sink, &h.cookie), S_OK);
    }
    return h;
}

bool WaitForEvents(const RecordingSink& sink, size_t count)
{
    return testsupport::WaitUntil([&] { return sink.Events().size() >= count; });
}

TEST(LumoStandIn, ExportsOnlyItsClassObject)
{
    const auto names = testsupport::ExportedNames(platform::ProgramFolder() + QStringLiteral("/liblumo.so"));
    // The names are read with an outside tool, so a machine without it skips the test instead of
    // failing it.
    if (!names)
        GTEST_SKIP() << "nm is not installed";
    EXPECT_EQ(*names, QStringList{QStringLiteral("DllGetClassObject")});

    // An interface id serves here as a class id the library doesn't know.
    ComPtr<IUnknown> other;
    EXPECT_EQ(platform::CreateObjectFromLibrary(IID_IDispatch, platform::ProgramFolder(),
                                                QStringLiteral("lumo.dll"), other.Put()),
              CO_E_ERRORINDLL)
        << "another class is not served";
}

TEST(LumoStandIn, ChannelsComeUpFromTheControlsThreadAndCloseOnDisconnect)
{
    RecordingSink sink;
    Hosted h = Load(&sink);
    ASSERT_TRUE(h.control && h.test);

    LONG first = 0, second = 0;
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://u:pw@10.0.0.7/x"), QStringLiteral("admin"),
                                 QStringLiteral("s3cret"), &first),
              S_OK);
    ASSERT_EQ(h.control->ConnectRelay(QStringLiteral("kelm://10.0.0.3:2222//video1"), QStringLiteral("admin"),
                                      QStringLiteral("pw"), QStringLiteral("10.0.0.5:8000"), QStringLiteral("r"),
                                      QStringLiteral("rpw"), &second),
              S_OK);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, first) << "a fresh id each time";
    EXPECT_EQ(h.test->LastChannel(), second);
    // Channels count as open from the call on, before any outcome has arrived.
    EXPECT_EQ(h.test->OpenChannels(), 2);
    EXPECT_TRUE(sink.Events().empty()) << "the outcome comes later";

    // Both outcomes must be in before the disconnect below, or the last event might not be the
    // closing one.
    ASSERT_TRUE(WaitForEvents(sink, 2));
    for (const auto& e : sink.Events()) {
        EXPECT_EQ(e.newState, LumoChannelState::Up);
        EXPECT_EQ(e.reason, 0);
        EXPECT_FALSE(e.onGuiThread) << "raised from the control's own thread";
    }

    EXPECT_EQ(h.control->SwitchChannel(first, VARIANT_FALSE), S_OK);
    EXPECT_EQ(h.control->DisconnectChannel(first), S_OK);
    EXPECT_EQ(h.test->OpenChannels(), 1);
    ASSERT_TRUE(WaitForEvents(sink, 3));
    const auto closed = sink.Events().back();
    EXPECT_EQ(closed.channel, first);
    EXPECT_EQ(closed.newState, LumoChannelState::Closed);
    EXPECT_EQ(closed.reason, 0);
    // A closed id is refused from here on, for disconnecting and for switching alike.
    EXPECT_EQ(h.control->DisconnectChannel(first), E_INVALIDARG) << "closed already";
    EXPECT_EQ(h.control->SwitchChannel(first, VARIANT_TRUE), E_INVALIDARG);
}

TEST(LumoStandIn, ScriptedOutcomesFailuresAndRaise)
{
    RecordingSink sink;
    Hosted h = Load(&sink);
    ASSERT_TRUE(h.control && h.test);
    // Outcomes are used up in order, one per connect: the first is refused, the second stays
    // silent, and the third, with nothing scripted, comes up.
    h.test->ScriptConnect(LumoConnectOutcome::Close(LumoReason::LoginRefused));
    h.test->ScriptConnect(LumoConnectOutcome::Silent());
    LONG refused = 0, silent = 0, up = 0;
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://a/x"), {}, {}, &refused), S_OK);
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://b/x"), {}, {}, &silent), S_OK);
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://c/x"), {}, {}, &up), S_OK);
    ASSERT_TRUE(WaitForEvents(sink, 2));
    // Two events are already there; twice the connect delay gives the silent channel time to raise
    // a third if it were going to.
    QThread::msleep(2 * kConnectDelayMs);
    const auto events = sink.Events();
    ASSERT_EQ(events.size(), 2u) << "the silent connect raised nothing";
    // Keyed by channel, so the check doesn't depend on the order in which the outcomes came.
    std::map<LONG, std::pair<LONG, LONG>> byChannel;
    for (const auto& e : events)
        byChannel[e.channel] = {e.newState, e.reason};
    EXPECT_EQ(byChannel[refused], std::make_pair(LumoChannelState::Closed, LumoReason::LoginRefused));
    EXPECT_EQ(byChannel[up], std::make_pair(LumoChannelState::Up, LumoReason::None));
    EXPECT_EQ(h.test->OpenChannels(), 3) << "a channel is the host's until it disconnects it";

    // A scripted failure does nothing but fail.
    h.test->SetResult(LumoSlot::Connect, E_ACCESSDENIED);
    LONG none = 0;
    EXPECT_EQ(h.control->Connect(QStringLiteral("rtsp://d/x"), {}, {}, &none), E_ACCESSDENIED);
    // A failed connect leaves the caller's id untouched and opens no channel.
    EXPECT_EQ(none, 0);
    EXPECT_EQ(h.test->OpenChannels(), 3);
    // The scripted result would hide the argument checks, so it is lifted before they are tried.
    h.test->SetResult(LumoSlot::Connect, S_OK);
    EXPECT_EQ(h.control->Connect(QString(), {}, {}, &none), E_INVALIDARG) << "no address";
    EXPECT_EQ(h.control->Connect(QStringLiteral("rtsp://d/x"), {}, {}, nullptr), E_POINTER);

    // Raise from any thread reaches the sinks on that thread.
    std::thread other([&] {
        const auto fired = h.test->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(silent), Variant(0), Variant(18)});
        EXPECT_EQ(fired.sinks, 1);
    });
    // Raise calls the sink on the calling thread, so once the thread is joined the event is
    // recorded and can be read.
    other.join();
    EXPECT_EQ(sink.Events().back().channel, silent);
    EXPECT_EQ(sink.Events().back().reason, 18);
    EXPECT_FALSE(sink.Events().back().onGuiThread);
    EXPECT_EQ(h.test->SinkCount(), 1);
    // The count falls at once, with no need to release the connection point.
    EXPECT_EQ(h.point->Unadvise(h.cookie), S_OK);
    EXPECT_EQ(h.test->SinkCount(), 0);
}

TEST(LumoStandIn, JournalKeepsNoPasswordAndReadsTheOriginBuffer)
{
    Hosted h = Load(nullptr);
    ASSERT_TRUE(h.control && h.test);
    LONG id = 0;
    ASSERT_EQ(h.control->ConnectRelay(QStringLiteral("rtsp://10.0.0.7/x"), QStringLiteral("admin"),
                                      QStringLiteral("s3cret"), QStringLiteral("10.0.0.5:8000"), QStringLiteral("r"),
                                      QStringLiteral("relay-secret"), &id),
              S_OK);
    char origin[LumoProperty::kOriginBufferSize] = "Local";
    EXPECT_EQ(h.control->SetProperty(LumoProperty::ChannelOrigin, Variant::CharBufferRef(origin, sizeof origin)), S_OK);
    EXPECT_EQ(h.control->SetProperty(LumoProperty::ChannelOrigin, Variant(QStringLiteral("Local"))),
              DISP_E_TYPEMISMATCH)
        << "the origin is a buffer by reference";
    // A buffer without its end is read up to its size, never past it.
    char full[4] = {'a', 'b', 'c', 'd'};
    // Four characters and no end mark: the size passed along is the only limit to the read.
    h.control->SetProperty(LumoProperty::ChannelOrigin, Variant::CharBufferRef(full, sizeof full));

    ComPtr<ILumoChannelObject> channels;
    ComPtr<IUnknown> second;
    ASSERT_EQ(h.control->GetChannelObject(channels.Put()), S_OK);
    ASSERT_EQ(h.control->GetSecondObject(second.Put()), S_OK);
    EXPECT_EQ(channels->ChannelOperation(0, -1, id), S_OK);

    const auto calls = h.test->Calls();
    // One connect, three property calls, two object requests and one channel operation; the
    // property call that failed is recorded too.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].operation, QStringLiteral("ConnectRelay"));
    EXPECT_EQ(calls[0].Text(2), lumostandin::PasswordMark(QStringLiteral("s3cret")));
    EXPECT_EQ(calls[0].Text(5), lumostandin::PasswordMark(QStringLiteral("relay-secret")));
    // The word looked for is part of the relay password; the login password is spelled with a
    // digit and is held by the comparison with its mark above.
    for (const auto& call : calls)
        for (const auto& arg : call.args)
            EXPECT_FALSE(arg.ToText().contains(QStringLiteral("secret"))) << call.operation.toStdString();
    EXPECT_EQ(calls[1].Text(1), QStringLiteral("Local"));
    EXPECT_EQ(calls[2].result, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(calls[3].Text(1), QStringLiteral("abcd"));
    // Calls on the channel object land in the same journal as those on the control.
    EXPECT_EQ(calls[6].slot, LumoSlot::ChannelOperation);
    EXPECT_EQ(calls[6].Int(2), id);
    EXPECT_TRUE(calls[6].onGuiThread);
    h.test->ClearCalls();
    EXPECT_TRUE(h.test->Calls().empty());
}

TEST(LumoStandIn, ThePictureShowsBarsAndTheAddressWithoutCredentials)
{
    RecordingSink sink;
    Hosted h = Load(&sink);
    ASSERT_TRUE(h.control && h.test);
    QWidget host;
    host.resize(320, 240);
    ComPtr<IControlWidget> widgetOf;
    ASSERT_EQ(h.control.As(IID_IControlWidget, widgetOf), S_OK);
    // The picture is created as a child of the host, but it is the control that ends it, as the
    // last part of this test shows.
    QWidget* picture = widgetOf->GetWidget(&host);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->parentWidget(), &host);
    EXPECT_EQ(h.test->Widget(), picture);
    picture->resize(320, 240);

    const QImage idle = picture->grab().toImage();
    EXPECT_EQ(idle.pixelColor(5, 5), QColor(Qt::black)) << "no channel: no bars";

    LONG id = 0;
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://u:pw@10.0.0.7/x"), {}, {}, &id), S_OK);
    // This releases the channel to the picture; without it no frame would be counted, as the
    // second channel shows below.
    h.control->SwitchChannel(id, VARIANT_FALSE);
    ASSERT_TRUE(WaitForEvents(sink, 1));
    const QImage bars = picture->grab().toImage();
    EXPECT_EQ(bars.pixelColor(5, 5), QColor(Qt::white));
    // The picture is 320 wide, so its last column is 319, and 314 lies inside the rightmost bar.
    EXPECT_EQ(bars.pixelColor(319 - 5, 5), QColor(Qt::blue));
    // Frames count on the widget's clock, only on a channel the host released.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return h.test->FramesShown(id) > 2; }));
    LONG held = 0;
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://10.0.0.9/z"), {}, {}, &held), S_OK);
    ASSERT_TRUE(WaitForEvents(sink, 2));
    QThread::msleep(300);
    // Sleeping blocks the widget's clock; handling the waiting events lets it tick, so that 0
    // frames means the channel was held back.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.test->FramesShown(held), 0);

    // The last release takes the widget along and joins the thread.
    QPointer<QWidget> watched(picture);
    // Started just before the release, so an outcome is still due when the control goes away.
    ASSERT_EQ(h.control->Connect(QStringLiteral("rtsp://10.0.0.8/y"), {}, {}, &id), S_OK);
    widgetOf.Reset();
    // The connection point is a reference too and has to go before the control's last release. The
    // sink was never unadvised, so a late event would still reach it and be counted.
    h.point.Reset();  // the sink stays advised
    h.test.Reset();
    h.control.Reset();
    EXPECT_TRUE(watched.isNull());
    // Taken after the release, so an event that came in before it does no harm; the wait then
    // outlasts the pending connect.
    const size_t seen = sink.Events().size();
    QThread::msleep(2 * kConnectDelayMs);
    EXPECT_EQ(sink.Events().size(), seen) << "nothing after the last release";
}

}  // namespace
