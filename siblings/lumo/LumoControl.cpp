// The camera live control stand-in: ILumoLiveControl with its channel object,
// its second object, its events, its widget with the test picture, and the
// test interface (LumoStandIn.h).

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <memory>

#include "siblings/controls/StandInFactory.h"
#include "siblings/lumo/LumoState.h"

namespace lumostandin {
namespace {

// Keeps a null string apart from an empty one: null is recorded as a Null variant, empty as a
// text.
platform::Variant Text(const QString& text) { return text.isNull() ? platform::Variant::Null() : platform::Variant(text); }
// The empty variant stands in the argument list for an out parameter, whose value is not recorded.
platform::Variant Out() { return platform::Variant(); }

// The text in a character buffer given by reference: up to its first NUL,
// never past its size.
QString BufferText(const platform::Variant& value)
{
    const char* data = value.CharBuffer();
    if (!data)
        return {};
    const std::size_t size = value.CharBufferSize();
    // A buffer of 8 bytes holding "abc" and a NUL gives "abc"; with no NUL among the 8, all 8 are
    // taken. Each byte becomes one Latin-1 character.
    const void* end = std::memchr(data, 0, size);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - data) : size;
    return QString::fromLatin1(data, static_cast<qsizetype>(length));
}

// The picture of the first channel that is up: colour bars, the camera's
// address, the origin and a frame counter.
class LumoWidget final : public QWidget {
public:
    // Shares ownership of the state, so the timer and the painting still have it if the widget
    // outlives the control for a while.
    LumoWidget(std::shared_ptr<LumoState> state, QWidget* parent) : QWidget(parent), state_(std::move(state))
    {
        setObjectName(QStringLiteral("lumo picture"));
        // Tells Qt not to clear the background before painting, so paintEvent must cover the whole
        // area itself; its black fill does that.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // As a child of the widget, the timer stops and is deleted with it. It fires about ten
        // times a second, whether or not the widget is visible, advancing the state before asking
        // for a repaint.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            state_->Tick();
            update();
        });
        timer->start(100);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // One snapshot serves the whole paint, so the address, origin and frame number drawn
        // together belong to the same moment.
        const LumoState::Picture picture = state_->Snapshot();
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setPen(Qt::white);
        if (!picture.up) {
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No video"));
            return;
        }
        static const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
        const int count = static_cast<int>(std::size(bars));
        // The bars take the upper two thirds and the caption the rest: at a height of 300, 200 and
        // 100 pixels.
        const int barHeight = height() * 2 / 3;
        for (int i = 0; i < count; ++i) {
            // Both edges come from the full width, so rounding leaves no gap between bars or at
            // the right edge. At a width of 100, bar 2 spans 28 to 42 and bar 3 spans 42 to 57.
            const int left = width() * i / count;
            const int right = width() * (i + 1) / count;
            p.fillRect(QRect(left, 0, right - left, barHeight), bars[i]);
        }
        const QRect caption(4, barHeight, width() - 8, height() - barHeight);
        const QString frame = picture.held ? QStringLiteral("held") : QStringLiteral("frame %1").arg(picture.frames);
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   picture.address + QLatin1Char('\n') + picture.origin + QStringLiteral(" - ") + frame);
    }

private:
    std::shared_ptr<LumoState> state_;
};

// Holds its own share of the state, so a host that keeps this object after releasing the control
// can still call it.
class ChannelObject final : public platform::ComObject<SlotsOnlyDispatch<ILumoChannelObject>> {
public:
    explicit ChannelObject(std::shared_ptr<LumoState> state) : state_(std::move(state)) {}

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_ILumoChannelObject)
            return E_NOINTERFACE;
        *out = static_cast<ILumoChannelObject*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT ChannelOperation(LONG operation, LONG argument, LONG channelId) override
    {
        // The operation has no effect of its own: Run gets the three arguments and a body that
        // just answers S_OK.
        return state_->Run(LumoSlot::ChannelOperation, "ChannelOperation",
                           {platform::Variant(operation), platform::Variant(argument), platform::Variant(channelId)},
                           [] { return S_OK; });
    }

private:
    std::shared_ptr<LumoState> state_;
};

// The second object: the host only holds it.
class SecondObject final : public platform::ComObject<IUnknown> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
};

// One object behind four interface bases: the control itself, its event source, its widget and the
// test interface. Most methods pack their arguments into variants and hand Run a lambda with the
// actual work; the widget is the one part managed here rather than in the state.
class LumoControl final
    : public platform::ComObject<SlotsOnlyDispatch<ILumoLiveControl>, IConnectionPointContainer, IControlWidget, ILumoStandIn> {
public:
    // The state gets a plain pointer to the control, not a counted reference, which would form a
    // cycle and keep the control from ever being released.
    LumoControl()
        : state_(std::make_shared<LumoState>(this)),
          channelObject_(platform::ComPtr<ChannelObject>::Attach(new ChannelObject(state_))),
          secondObject_(platform::ComPtr<SecondObject>::Attach(new SecondObject))
    {
    }

    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Several bases carry their own IUnknown, so the casts yield different addresses. IUnknown
        // is always answered through ILumoLiveControl, because COM compares that pointer to decide
        // whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ILumoLiveControl)
            *out = static_cast<ILumoLiveControl*>(this);
        else if (iid == IID_IConnectionPointContainer)
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == IID_IControlWidget)
            *out = static_cast<IControlWidget*>(this);
        else if (iid == IID_ILumoStandIn)
            *out = static_cast<ILumoStandIn*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }


    // ILumoLiveControl
    HRESULT SetProperty(LONG id, const VARIANT& value) override
    {
        // Only ChannelOrigin changes the state; other properties are just passed to Run and
        // answered with S_OK.
        const bool origin = id == LumoProperty::ChannelOrigin;
        // The buffer is the caller's: it is read now, never kept.
        const platform::Variant recorded = origin ? platform::Variant(BufferText(value)) : value;
        return state_->Run(LumoSlot::SetProperty, "SetProperty", {platform::Variant(id), recorded}, [&] {
            if (!origin)
                return S_OK;
            // Checked inside the body, so a value of the wrong type still reaches Run as a call,
            // with an empty text as its recorded value, and the mismatch is its result.
            if (value.Type() != (VT_BYREF | VT_I1))
                return DISP_E_TYPEMISMATCH;
            state_->SetOriginLocked(recorded.TextValue());
            return S_OK;
        });
    }
    // Each call returns the same channel object with a reference added, which the caller must
    // release. A null out pointer gives E_POINTER from inside the body, so that call goes through
    // Run too.
    HRESULT GetChannelObject(ILumoChannelObject** out) override
    {
        return state_->Run(LumoSlot::GetChannelObject, "GetChannelObject", {Out()}, [&] {
            if (!out)
                return E_POINTER;
            *out = channelObject_.Get();
            (*out)->AddRef();
            return S_OK;
        });
    }
    HRESULT GetSecondObject(IUnknown** out) override
    {
        return state_->Run(LumoSlot::GetSecondObject, "GetSecondObject", {Out()}, [&] {
            if (!out)
                return E_POINTER;
            *out = secondObject_.Get();
            (*out)->AddRef();
            return S_OK;
        });
    }
    HRESULT Connect(const QString& address, const QString& login, const QString& password, LONG* channelId) override
    {
        // The password is hashed while the argument list is built, so its plain text does not
        // reach the state. Neither login nor password decides the outcome; Open looks at the
        // address alone.
        return state_->Run(LumoSlot::Connect, "Connect", {Text(address), Text(login), Text(PasswordMark(password)), Out()},
                           [&] { return Open(address, channelId); });
    }
    HRESULT ConnectRelay(const QString& address, const QString& login, const QString& password, const QString& relay,
                         const QString& relayLogin, const QString& relayPassword, LONG* channelId) override
    {
        // Opens the channel exactly as Connect does: the relay's address and login are recorded
        // but not used, and both passwords are hashed first.
        return state_->Run(LumoSlot::ConnectRelay, "ConnectRelay",
                           {Text(address), Text(login), Text(PasswordMark(password)), Text(relay), Text(relayLogin),
                            Text(PasswordMark(relayPassword)), Out()},
                           [&] { return Open(address, channelId); });
    }
    HRESULT SetChannelSetting(LONG channelId, LONG value) override
    {
        return state_->Run(LumoSlot::SetChannelSetting, "SetChannelSetting",
                           {platform::Variant(channelId), platform::Variant(value)}, [] { return S_OK; });
    }
    HRESULT SwitchChannel(LONG channelId, VARIANT_BOOL hold) override
    {
        return state_->Run(LumoSlot::SwitchChannel, "SwitchChannel",
                           {platform::Variant(channelId), platform::Variant(hold != VARIANT_FALSE)}, [&] {
                               // Any nonzero hold counts as true, so a host that passes 1 instead
                               // of VARIANT_TRUE, which is -1, gets the same result. A channel the
                               // state does not accept gives E_INVALIDARG.
                               return state_->HoldChannelLocked(channelId, hold != VARIANT_FALSE) ? S_OK
                                                                                                   : E_INVALIDARG;
                           });
    }
    HRESULT DisconnectChannel(LONG channelId) override
    {
        return state_->Run(LumoSlot::DisconnectChannel, "DisconnectChannel", {platform::Variant(channelId)},
                           [&] { return state_->CloseChannelLocked(channelId) ? S_OK : E_INVALIDARG; });
    }

    // IConnectionPointContainer
    HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override
    {
        return state_->FindConnectionPoint(iid, out);
    }

    // IControlWidget
    QWidget* GetWidget(QWidget* parent) override
    {
        // Builds the widget on first use and again if a parent has deleted it since. A null parent
        // on a later call leaves the present parent in place.
        if (!widget_)
            widget_ = new LumoWidget(state_, parent);
        else if (parent && widget_->parentWidget() != parent)
            widget_->setParent(parent);
        return widget_;
    }

    // ILumoStandIn
    std::vector<LumoCall> Calls() override { return state_->Calls(); }
    void ClearCalls() override { state_->ClearCalls(); }
    void SetResult(int slot, HRESULT hr) override { state_->SetResult(slot, hr); }
    void ScriptConnect(const LumoConnectOutcome& outcome) override { state_->ScriptConnect(outcome); }
    platform::FireResult Raise(DISPID id, std::vector<platform::Variant> args) override
    {
        return state_->Raise(id, std::move(args));
    }
    int OpenChannels() override { return state_->OpenChannels(); }
    LONG LastChannel() override { return state_->LastChannel(); }
    int FramesShown(LONG channelId) override { return state_->FramesShown(channelId); }
    int SinkCount() override { return state_->SinkCount(); }
    // Unlike GetWidget, this never creates the widget and gives null until the host has asked for
    // one.
    QWidget* Widget() override { return widget_; }

private:
    // Private, so code outside cannot delete the control directly; its life ends through the
    // reference count in the base class.
    ~LumoControl() override
    {
        // The widget goes with the control (its parent may have deleted it
        // already); the state's thread is joined before anything else goes.
        if (widget_) {
            // Widgets may only be destroyed on the GUI thread, but the last release can come from
            // another one. There, deleteLater leaves the deletion to the widget's own event loop.
            QCoreApplication* app = QCoreApplication::instance();
            if (app && QThread::currentThread() == app->thread())
                delete widget_.data();
            else
                widget_->deleteLater();
        }
        channelObject_.Reset();
        secondObject_.Reset();
        state_.reset();
    }

    // Shared by both connect methods. On failure *channelId is left untouched; the pointer is
    // checked before the address, so a call wrong in both ways gives E_POINTER.
    HRESULT Open(const QString& address, LONG* channelId)
    {
        if (!channelId)
            return E_POINTER;
        if (address.isEmpty())
            return E_INVALIDARG;
        *channelId = state_->OpenChannelLocked(AddressWithoutCredentials(address));
        return S_OK;
    }

    // Must stay declared before channelObject_: members are initialised in declaration order, and
    // the channel object copies this pointer in the constructor.
    std::shared_ptr<LumoState> state_;
    platform::ComPtr<ChannelObject> channelObject_;
    platform::ComPtr<SecondObject> secondObject_;
    // A QPointer turns null by itself when the Qt parent deletes the widget, which GetWidget and
    // the destructor rely on to avoid a dangling pointer.
    QPointer<QWidget> widget_;
};

}  // namespace

}  // namespace lumostandin

// The library's exported entry point; a host reaches the control through the class object obtained
// here, not by constructing LumoControl itself.
STANDIN_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out)
{
    return standin::GetClassObject<lumostandin::LumoControl>(CLSID_LumoLiveControl, clsid, iid, out);
}
