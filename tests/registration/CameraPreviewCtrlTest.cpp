// The camera preview against the camera live control stand-in (liblumo.so
// from the program folder): creation, connecting, the channel events with
// their texts and notices, teardown, and what it logs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/Prompt.h"
#include "registration/CameraPreviewCtrl.h"
#include "siblings/lumo/LumoStandIn.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

using lumostandin::CallsOf;
using platform::Variant;

// The owner of a preview: a parent with the placeholder, the texts filled as
// the camera dialog fills them.
class PreviewTest : public ::testing::Test {
protected:
    // The prompt service is replaced before a preview exists, because creating one may show a
    // message box. The scripted service records the box for the test to read.
    void SetUp() override
    {
        prompts_ = new platform::ScriptedPromptService;
        // Ownership passes to the platform here. prompts_ is only a view of the service and is
        // valid until TearDown puts the previous one back.
        previous_ = platform::SetPromptService(std::unique_ptr<platform::PromptService>(prompts_));
        parent_ = std::make_unique<QWidget>();
        parent_->resize(400, 300);
        placeholder_ = new QWidget(parent_.get());
        // The preview is given the number 2030 and the parent, not the widget itself, so this
        // object name is what links it to the placeholder.
        placeholder_->setObjectName(QStringLiteral("2030"));
    }
    // The preview goes before its parent, since a parent widget deletes its children and preview_
    // would then be deleted twice. Pending events run while the scripted prompts are still
    // installed; only then does the previous service return. Tests that delete the preview
    // themselves set the pointer to null, which makes the delete here do nothing.
    void TearDown() override
    {
        delete preview_;
        preview_ = nullptr;
        parent_.reset();
        QCoreApplication::processEvents();
        platform::SetPromptService(std::move(previous_));
    }

    // Builds a preview in the order it needs: texts and library folder first, because creation
    // already loads the library and shows the first status. A test that calls this again must
    // delete the earlier preview, as the pointer is simply overwritten.
    CCameraPreviewCtrl& Make(const QString& folder = QString())
    {
        preview_ = new CCameraPreviewCtrl(2030);
        // The reference matters: a copy would leave the preview's own texts empty.
        auto& texts = preview_->StatusTexts();
        texts[0] = QStringLiteral("Disconnected");
        texts[1] = QStringLiteral("Disconnecting...");
        texts[2] = QStringLiteral("Connecting...");
        // The placeholder takes the number of a failure, either an HRESULT or a reason that has no
        // text of its own.
        texts[3] = QStringLiteral("General error(%ld)");
        texts[4] = QStringLiteral("Camera unreachable");
        texts[5] = QStringLiteral("Incorrect Login or Password");
        texts[6] = QStringLiteral("Connection lost");
        if (!folder.isEmpty())
            preview_->SetLibraryFolder(folder);
        // The spy is attached before creation so that no notice is missed. Each call makes a new
        // one, which starts the count at zero for every preview.
        spy_ = std::make_unique<QSignalSpy>(preview_, &CCameraPreviewCtrl::Notify);
        preview_->Create(parent_.get());
        // The arguments are edges, not a size: 10 to 330 and 20 to 260 give a picture of 320 by
        // 240.
        preview_->SetPreviewRect(10, 20, 330, 260);
        preview_->SetLayout(0);
        return *preview_;
    }

    // Asks the preview's own control for its test interface. The returned pointer holds a
    // reference, so the control can outlive the preview.
    platform::ComPtr<ILumoStandIn> Lumo() const
    {
        return lumostandin::Of(static_cast<IUnknown*>(preview_->LiveControl().Get()));
    }

    // Connects directly, with the relay switched off and its four texts empty. S_OK only means
    // that the attempt has started; how it ends arrives later as a notice.
    HRESULT ConnectTo(const QString& address, const QString& password = QStringLiteral("pw"))
    {
        return preview_->Connect(address, QStringLiteral("admin"), password, false, {}, {}, {}, {});
    }

    // Waits for the next notice; (message, wParam), or (0, 0) when none came
    // within WaitUntil's time.
    std::pair<UINT, WPARAM> NextNotice()
    {
        // Only notices that arrive after this point count. Call this before the event loop runs
        // again, or the awaited notice may already have been counted and the wait would run out.
        const int seen = spy_->count();
        if (!testsupport::WaitUntil([&] { return spy_->count() > seen; }))
            return {0, 0};
        // Reading at the remembered position returns the first new notice even if several arrived
        // during the wait.
        const auto& args = spy_->at(seen);
        return {args.at(0).value<UINT>(), args.at(1).value<WPARAM>()};
    }

    // Connects and waits until the channel is up.
    LONG ConnectUp()
    {
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
        EXPECT_EQ(NextNotice(), std::make_pair(WM_PREVIEW_CONNECTED, WPARAM(0)));
        return preview_->ChannelId();
    }

    // Processes events for a while so that late events would arrive.
    static void Settle(int ms = 2 * kConnectDelayMs)
    {
        // Used where something must not happen. The default of two connect delays leaves room for
        // an event that is raised one delay after the connect.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    platform::ScriptedPromptService* prompts_ = nullptr;
    // The service that was in place before the test; held here so that TearDown can return it.
    std::unique_ptr<platform::PromptService> previous_;
    std::unique_ptr<QWidget> parent_;
    QWidget* placeholder_ = nullptr;
    // Owned by the fixture through a plain pointer, since several tests delete the preview early.
    CCameraPreviewCtrl* preview_ = nullptr;
    std::unique_ptr<QSignalSpy> spy_;
};

TEST_F(PreviewTest, CreationSetsThePropertiesInOrderAndShowsDisconnected)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    ASSERT_TRUE(lumo) << "the stand-in from the program folder";
    EXPECT_TRUE(prompts_->Messages().empty());

    const auto calls = lumo->Calls();
    // Two object requests and eight properties make at least ten calls. More are allowed, so only
    // the first two slots are checked by position.
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(calls[0].slot, LumoSlot::GetChannelObject);
    EXPECT_EQ(calls[1].slot, LumoSlot::GetSecondObject);
    // Property numbers and values in the order they are set. The first value is explicitly a
    // 16-bit integer, so its variant type is part of what is expected.
    const std::pair<LONG, Variant> expected[] = {
        {24, Variant::Integer(VT_I2, 1)}, {9, Variant(true)},  {26, Variant(false)}, {28, Variant(false)},
        {3, Variant(6)},                  {23, Variant(0)},    {18, Variant(true)},  {20, Variant(true)},
    };
    const auto properties = CallsOf(lumo.Get(), LumoSlot::SetProperty);
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(properties.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(properties[i].Int(0), expected[i].first) << i;
        EXPECT_EQ(properties[i].args.at(1), expected[i].second) << i;
    }
    EXPECT_EQ(lumo->SinkCount(), 1);

    EXPECT_EQ(preview.GetState(), PreviewState::Disconnected);
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(preview.OverlayShown());
    // isVisibleTo asks whether the widget would show if the parent did. The parent is not shown in
    // these tests, so isVisible would be false in any case.
    EXPECT_FALSE(placeholder_->isVisibleTo(parent_.get()));
    ASSERT_NE(lumo->Widget(), nullptr);
    // With the picture inside the placeholder, hiding the placeholder hides the picture too, and
    // the overlay can take its place.
    EXPECT_EQ(lumo->Widget()->parentWidget(), placeholder_) << "the picture sits in the placeholder";
    EXPECT_EQ(preview.geometry(), QRect(10, 20, 320, 240));
    EXPECT_EQ(placeholder_->geometry(), QRect(10, 20, 320, 240));
    EXPECT_EQ(preview.StatusPicture().size(), QSize(320, 240));
}

// A missing library must leave a preview that can still be used: one message box at creation, then
// an error from each call instead of a crash.
TEST_F(PreviewTest, WithoutTheLibraryTheBoxShowsAndConnectFails)
{
    QTemporaryDir empty;
    CCameraPreviewCtrl& preview = Make(empty.path());
    ASSERT_EQ(prompts_->Messages().size(), 1u);
    EXPECT_EQ(prompts_->Messages()[0].text, QStringLiteral("Add camera dialog"));
    EXPECT_EQ(prompts_->Messages()[0].caption, QStringLiteral("LUMO.DLL is not found"));
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("Disconnected"));

    const HRESULT hr = ConnectTo(QStringLiteral("rtsp://10.0.0.7/x"));
    EXPECT_EQ(hr, CO_E_OBJNOTCONNECTED);
    EXPECT_EQ(preview.GetState(), PreviewState::Disconnected);
    // The HRESULT appears as a signed decimal number in the general error text.
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("General error(%1)").arg(hr));
    EXPECT_EQ(preview.Disconnect(false), E_FAIL);

    // A relative folder is never searched.
    delete preview_;
    preview_ = nullptr;
    // Cleared so that the single message counted below belongs to the second preview.
    prompts_->Clear();
    Make(QStringLiteral("."));
    EXPECT_EQ(prompts_->Messages().size(), 1u);
}

TEST_F(PreviewTest, ConnectThenViewThenStop)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    // Drops the calls made by creation, so that the four calls expected after the connect are the
    // complete list.
    lumo->ClearCalls();

    ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
    // Connect returns while the attempt is still running. The channel id is already known at this
    // point, and later events are matched against it.
    EXPECT_EQ(preview.GetState(), PreviewState::Connecting);
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("Connecting..."));
    EXPECT_TRUE(preview.OverlayShown());
    const LONG id = preview.ChannelId();
    EXPECT_EQ(id, lumo->LastChannel());

    // After the connect: the channel's setting, its release, then property 59.
    const auto calls = lumo->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].slot, LumoSlot::Connect);
    EXPECT_EQ(calls[0].Text(0), QStringLiteral("rtsp://10.0.0.7/x"));
    EXPECT_EQ(calls[0].Text(1), QStringLiteral("admin"));
    // The control records a mark made from the password instead of the password, so the test can
    // compare it without the text being kept.
    EXPECT_EQ(calls[0].Text(2), lumostandin::PasswordMark(QStringLiteral("pw")));
    EXPECT_EQ(calls[1].slot, LumoSlot::SetChannelSetting);
    EXPECT_EQ(calls[1].Int(0), id);
    EXPECT_EQ(calls[1].Int(1), 0);
    EXPECT_EQ(calls[2].slot, LumoSlot::SwitchChannel);
    EXPECT_EQ(calls[2].args.at(1), Variant(false));
    EXPECT_EQ(calls[3].slot, LumoSlot::SetProperty);
    EXPECT_EQ(calls[3].Int(0), 59);
    EXPECT_EQ(calls[3].Text(1), QStringLiteral("Local"));

    EXPECT_EQ(NextNotice(), std::make_pair(WM_PREVIEW_CONNECTED, WPARAM(0)));
    EXPECT_EQ(preview.GetState(), PreviewState::Connected);
    EXPECT_FALSE(preview.OverlayShown());
    EXPECT_TRUE(placeholder_->isVisibleTo(parent_.get()));
    // Counting frames shows that the picture keeps moving; a visible placeholder alone would not
    // prove that.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return lumo->FramesShown(id) > 2; })) << "the picture runs";

    lumo->ClearCalls();
    EXPECT_EQ(preview.Disconnect(false), S_OK);
    // The text and the overlay change at once, before the control has confirmed anything.
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("Disconnected"));
    EXPECT_TRUE(preview.OverlayShown());
    // Stopping reverses the connect: the channel is switched with true where the connect used
    // false, then comes the operation on the channel, and the disconnect is last because the two
    // before it need an open channel.
    EXPECT_EQ(lumostandin::SlotsCalled(lumo.Get()),
              (std::vector<int>{LumoSlot::SwitchChannel, LumoSlot::ChannelOperation, LumoSlot::DisconnectChannel}));
    const auto op = CallsOf(lumo.Get(), LumoSlot::ChannelOperation).at(0);
    EXPECT_EQ(op.Int(0), 0);
    EXPECT_EQ(op.Int(1), -1);
    EXPECT_EQ(op.Int(2), id);
    EXPECT_EQ(CallsOf(lumo.Get(), LumoSlot::SwitchChannel).at(0).args.at(1), Variant(true));
    // State and channel follow the control's event.
    EXPECT_EQ(preview.GetState(), PreviewState::Connected);
    // A stop that was asked for is reported with reason 0, which tells it apart from a failure.
    EXPECT_EQ(NextNotice(), std::make_pair(WM_PREVIEW_DISCONNECTED, WPARAM(0)));
    EXPECT_EQ(preview.GetState(), PreviewState::Disconnected);
    EXPECT_EQ(preview.ChannelId(), 0);
    EXPECT_EQ(lumo->OpenChannels(), 0);
}

// Relay host and port are joined into one argument, "host:port". The relay has its own login and
// password beside those of the camera, and the direct Connect slot must stay unused.
TEST_F(PreviewTest, RelayConnectGivesAddressAndPort)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    ASSERT_EQ(preview.Connect(QStringLiteral("kelm://10.0.0.3:2222//video1"), QStringLiteral("admin"),
                              QStringLiteral("pw"), true, QStringLiteral("10.0.0.5"), QStringLiteral("8000"),
                              QStringLiteral("relay"), QStringLiteral("rpw")),
              S_OK);
    const auto relay = CallsOf(lumo.Get(), LumoSlot::ConnectRelay);
    ASSERT_EQ(relay.size(), 1u);
    EXPECT_EQ(relay[0].Text(0), QStringLiteral("kelm://10.0.0.3:2222//video1"));
    EXPECT_EQ(relay[0].Text(3), QStringLiteral("10.0.0.5:8000"));
    EXPECT_EQ(relay[0].Text(4), QStringLiteral("relay"));
    EXPECT_EQ(relay[0].Text(5), lumostandin::PasswordMark(QStringLiteral("rpw")));
    EXPECT_TRUE(CallsOf(lumo.Get(), LumoSlot::Connect).empty());
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_CONNECTED);
}

// (outcome of the connect) -> notice, state, text, overlay, quiet disconnect.
TEST_F(PreviewTest, ConnectOutcomes)
{
    struct Case {
        const char* what;
        LumoConnectOutcome outcome;
        UINT notice;
        WPARAM reason;
        int state;
        const char* text;
        bool overlay;
        bool quietDisconnect;
    };
    // Reasons 12 and 14 share the login text, 10 and 18 have their own, and 99 falls through to
    // the general text with its number. After a success the text still reads "Connecting...",
    // because the overlay is hidden and the text is not rewritten.
    const Case cases[] = {
        {"up", LumoConnectOutcome::Up(), WM_PREVIEW_CONNECTED, 0, PreviewState::Connected, "Connecting...", false,
         false},
        {"refused", LumoConnectOutcome::Close(12), WM_PREVIEW_DISCONNECTED, 12, PreviewState::Disconnected,
         "Incorrect Login or Password", true, true},
        {"not authorized", LumoConnectOutcome::Close(14), WM_PREVIEW_DISCONNECTED, 14, PreviewState::Disconnected,
         "Incorrect Login or Password", true, true},
        {"unreachable", LumoConnectOutcome::Close(10), WM_PREVIEW_DISCONNECTED, 10, PreviewState::Disconnected,
         "Camera unreachable", true, true},
        {"lost", LumoConnectOutcome::Close(18), WM_PREVIEW_DISCONNECTED, 18, PreviewState::Disconnected,
         "Connection lost", true, true},
        {"other", LumoConnectOutcome::Close(99), WM_PREVIEW_DISCONNECTED, 99, PreviewState::Disconnected,
         "General error(99)", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCameraPreviewCtrl& preview = Make();
        auto lumo = Lumo();
        // The outcome belongs to this control, so it is set after Make and before the connect that
        // uses it.
        lumo->ScriptConnect(c.outcome);
        ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
        // Read now, because a failed attempt forgets its channel later and the id is needed to
        // check which one was closed.
        const LONG id = preview.ChannelId();
        lumo->ClearCalls();
        EXPECT_EQ(NextNotice(), std::make_pair(c.notice, c.reason));
        EXPECT_EQ(preview.GetState(), c.state);
        EXPECT_EQ(preview.CurrentStatusText(), QString::fromLatin1(c.text));
        EXPECT_EQ(preview.OverlayShown(), c.overlay);
        const auto closes = CallsOf(lumo.Get(), LumoSlot::DisconnectChannel);
        // After a failure the preview closes the channel itself, once. A successful connect must
        // not close anything.
        EXPECT_EQ(closes.size(), c.quietDisconnect ? 1u : 0u);
        if (c.quietDisconnect) {
            EXPECT_EQ(closes[0].Int(0), id);
            // The closing event of the quiet disconnect forgets the channel
            // without a second notice.
            EXPECT_TRUE(testsupport::WaitUntil([&] { return preview.ChannelId() == 0; }));
            // Leaves time for a second notice before the count is checked; without the wait an
            // unwanted one would go unseen.
            Settle();
            EXPECT_EQ(spy_->count(), 1);
        }
        delete preview_;
        preview_ = nullptr;
    }
}

// Events of the control while connected, raised as the control raises them.
TEST_F(PreviewTest, EventsWhileConnected)
{
    struct Case {
        const char* what;
        LONG channelOffset;  // 0: the preview's channel
        LONG newState;
        LONG reason;
        // Empty when the event must pass without a notice.
        std::optional<std::pair<UINT, WPARAM>> notice;
        int state;
        const char* text;
        bool overlay;
        int closes;
    };
    // The reason decides how a closing is handled. With reason 0 the state changes and a notice is
    // sent, but text, overlay and channel calls stay as they were. With 18 the overlay returns
    // with its text and the channel is closed. The last row uses the id plus 5, so the event
    // belongs to no channel of this preview and is ignored.
    const Case cases[] = {
        {"closed by the camera", 0, 0, 0, std::make_pair(WM_PREVIEW_DISCONNECTED, WPARAM(0)),
         PreviewState::Disconnected, "Connecting...", false, 0},
        {"lost", 0, 0, 18, std::make_pair(WM_PREVIEW_DISCONNECTED, WPARAM(18)), PreviewState::Disconnected,
         "Connection lost", true, 1},
        {"up again", 0, 1, 0, std::nullopt, PreviewState::Connected, "Connecting...", false, 0},
        {"stale channel", 5, 0, 18, std::nullopt, PreviewState::Connected, "Connecting...", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCameraPreviewCtrl& preview = Make();
        auto lumo = Lumo();
        const LONG id = ConnectUp();
        lumo->ClearCalls();
        // Connecting has already produced a notice, so the count is taken as a starting point.
        const int seen = spy_->count();
        // The arguments are channel, new state and reason, in that order; state 1 means up and 0
        // means closed.
        lumo->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(id + c.channelOffset), Variant(c.newState), Variant(c.reason)});
        if (c.notice)
            EXPECT_EQ(NextNotice(), *c.notice);
        else
            Settle(100);
        EXPECT_EQ(spy_->count(), seen + (c.notice ? 1 : 0));
        EXPECT_EQ(preview.GetState(), c.state);
        EXPECT_EQ(preview.CurrentStatusText(), QString::fromLatin1(c.text));
        EXPECT_EQ(preview.OverlayShown(), c.overlay);
        EXPECT_EQ(static_cast<int>(CallsOf(lumo.Get(), LumoSlot::DisconnectChannel).size()), c.closes);
        delete preview_;
        preview_ = nullptr;
    }
}

TEST_F(PreviewTest, ConnectOnlyWhenDisconnected)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    // The control accepts the connect but raises no event, which holds the preview in Connecting
    // until the test raises one itself.
    lumo->ScriptConnect(LumoConnectOutcome::Silent());
    ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
    const LONG id = preview.ChannelId();
    // While connecting and while connected a second connect fails and
    // changes nothing: no second channel beside the running one.
    EXPECT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.8/y")), E_FAIL);
    EXPECT_EQ(preview.GetState(), PreviewState::Connecting);
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("Connecting..."));
    EXPECT_EQ(preview.ChannelId(), id);
    lumo->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(id), Variant(1), Variant(0)});
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_CONNECTED);
    EXPECT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.8/y")), E_FAIL);
    EXPECT_EQ(preview.GetState(), PreviewState::Connected);
    EXPECT_FALSE(preview.OverlayShown());
    // The calls were not cleared, so one entry shows that both refused attempts stopped before
    // reaching the control.
    EXPECT_EQ(CallsOf(lumo.Get(), LumoSlot::Connect).size(), 1u);
    EXPECT_EQ(lumo->OpenChannels(), 1);
}

// When the control rejects the call itself, the result is the return value alone. No notice
// follows, since no channel was opened that could report anything.
TEST_F(PreviewTest, AFailingConnectFailsAtOnceWithoutNotice)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    lumo->SetResult(LumoSlot::Connect, E_FAIL);
    EXPECT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), E_FAIL);
    EXPECT_EQ(preview.GetState(), PreviewState::Disconnected);
    // The number is E_FAIL, 0x80004005, read as a signed 32-bit value.
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("General error(-2147467259)"));
    EXPECT_TRUE(preview.OverlayShown());
    EXPECT_EQ(preview.ChannelId(), 0);
    EXPECT_EQ(preview.Disconnect(false), E_FAIL) << "no channel";
    EXPECT_EQ(preview.CurrentStatusText(), QStringLiteral("General error(-2147467259)")) << "nothing changed";
    Settle();
    EXPECT_EQ(spy_->count(), 0);
    // The steps that follow a connect need a channel, so none of them may run after a failure.
    EXPECT_EQ(CallsOf(lumo.Get(), LumoSlot::SetChannelSetting).size(), 0u);

    // The next connect works again.
    lumo->SetResult(LumoSlot::Connect, S_OK);
    ConnectUp();
}

TEST_F(PreviewTest, EventsFromAnotherThreadLandOnTheGuiThread)
{
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    lumo->ScriptConnect(LumoConnectOutcome::Silent());
    ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
    const LONG id = preview.ChannelId();
    // The thread uses a plain pointer; lumo keeps the control alive until after the join.
    ILumoStandIn* raw = lumo.Get();
    std::thread raiser([raw, id] {
        // Fifty events for another channel go first. They also report "up", so a preview that
        // ignored the id would connect too early.
        for (int i = 0; i < 50; ++i)
            raw->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(id + 1), Variant(1), Variant(0)});  // stale
        raw->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(id), Variant(1), Variant(0)});
    });
    // Nothing changed before the event loop ran.
    raiser.join();
    EXPECT_EQ(preview.GetState(), PreviewState::Connecting);
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_CONNECTED);
    EXPECT_EQ(preview.GetState(), PreviewState::Connected);
}

TEST_F(PreviewTest, APreviewThatIsGoneDropsLateEvents)
{
    Make();
    // This reference keeps the control alive once the preview is deleted, so the thread can go on
    // raising events.
    auto lumo = Lumo();
    ILumoStandIn* raw = lumo.Get();
    ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://10.0.0.7/x")), S_OK);
    // A thread keeps raising while the preview goes; it holds the control.
    std::atomic<bool> stop{false};
    std::thread raiser([raw, &stop] {
        while (!stop)
            raw->Raise(DISPID_LUMO_CHANNEL_NOTIFY, {Variant(0x100), Variant(1), Variant(0)});
    });
    QCoreApplication::processEvents();
    // The preview is deleted while the thread is still raising, so events may be queued for it or
    // just on their way. None may reach the deleted object.
    delete preview_;
    preview_ = nullptr;
    // Runs the queue with the receiver gone, while new events are still being raised.
    Settle(50);
    stop = true;
    raiser.join();
    EXPECT_EQ(raw->SinkCount(), 0) << "unadvised at teardown";
    // Released only after the raising thread has ended, because that thread still used the raw
    // pointer.
    lumo.Reset();  // the last reference: the control joins its thread
    Settle();
}

TEST_F(PreviewTest, LayoutAndStatusPicture)
{
    CCameraPreviewCtrl& preview = Make();
    // The edges 5 to 105 and 6 to 56 give 100 by 50, which preview, placeholder and status picture
    // must all take on.
    preview.SetPreviewRect(5, 6, 105, 56);
    preview.SetLayout(1);
    EXPECT_EQ(preview.LayoutFlag(), 1);
    EXPECT_EQ(preview.geometry(), QRect(5, 6, 100, 50));
    EXPECT_EQ(placeholder_->geometry(), QRect(5, 6, 100, 50));
    EXPECT_TRUE(preview.OverlayShown());
    EXPECT_EQ(preview.StatusPicture().size(), QSize(100, 50)) << "rendered again for the new size";

    // Black with the text in white, centred.
    const QImage& picture = preview.StatusPicture();
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(0, 0, 0));
    // Counts bright pixels instead of comparing an image, so the test does not depend on the font.
    int lit = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            lit += picture.pixelColor(x, y).lightness() > 128;
    EXPECT_GT(lit, 10) << "the text is drawn";
    EXPECT_EQ(picture.pixelColor(0, picture.height() / 2), QColor(0, 0, 0)) << "centred, not from the left";

    // Without the overlay the layout shows the placeholder.
    ConnectUp();
    preview.SetPreviewRect(0, 0, 50, 40);
    preview.SetLayout(0);
    EXPECT_FALSE(preview.OverlayShown());
    EXPECT_FALSE(preview.isVisibleTo(parent_.get()));
    EXPECT_EQ(placeholder_->geometry(), QRect(0, 0, 50, 40));
}

TEST_F(PreviewTest, NoPasswordInAnyLogLine)
{
    // Capturing starts before the preview is made, so the lines written during creation are
    // checked too.
    testsupport::LogCapture log;
    CCameraPreviewCtrl& preview = Make();
    auto lumo = Lumo();
    lumo->ScriptConnect(LumoConnectOutcome::Close(12));
    // Two passwords are in play: one inside the address and one passed as an argument. Both must
    // stay out of the log.
    ASSERT_EQ(ConnectTo(QStringLiteral("rtsp://u:pw@10.0.0.7/x"), QStringLiteral("s3cret")), S_OK);
    // The refusal brings the preview back to Disconnected, without which the relay connect below
    // would be rejected.
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_DISCONNECTED);
    ASSERT_EQ(preview.Connect(QStringLiteral("rtsp://u:pw@10.0.0.7/x"), QStringLiteral("admin"),
                              QStringLiteral("s3cret"), true, QStringLiteral("10.0.0.5"), QStringLiteral("80"),
                              QStringLiteral("r"), QStringLiteral("s3cret")),
              S_OK);
    // The scripted refusal served the first connect only, so this one comes up.
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_CONNECTED);
    preview.Disconnect(false);
    EXPECT_EQ(NextNotice().first, WM_PREVIEW_DISCONNECTED);

    // Lines that must be present are checked first, as an empty log would pass the checks for
    // absence. The address is logged without its user part.
    EXPECT_TRUE(log.Contains(QStringLiteral("rtsp://10.0.0.7/x"))) << log.Lines().join(u'\n').toStdString();
    EXPECT_TRUE(log.Contains(QStringLiteral("OnLumoChannelNotify")));
    EXPECT_FALSE(log.Contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(log.Contains(QStringLiteral("pw@")));
    // The recorded calls are searched as well, since a password kept there could appear in the
    // output of a failing test.
    for (const auto& call : lumo->Calls())
        for (const auto& arg : call.args)
            EXPECT_FALSE(arg.ToText().contains(QStringLiteral("s3cret"))) << call.operation.toStdString();
}

}  // namespace
