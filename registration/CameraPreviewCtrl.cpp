/*
 * Hosts a camera live control, opens and closes one channel on it, and covers its picture with a
 * drawn status text while there is nothing to see. Create builds the control; Connect and
 * Disconnect ask it to act, and the outcome returns as an event through the sink, which queues it
 * to the preview's thread. DecideChannelEvent judges the event there, and state, channel id and
 * overlay follow its answer, while the owner hears of it through Notify. The owner's texts must be
 * filled before Create, because the first status is drawn there.
 */
#include "registration/CameraPreviewCtrl.h"

#include <QDir>
#include <QFontDatabase>
#include <QMetaObject>
#include <QPainter>
#include <QPaintEvent>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/Files.h"
#include "platform/controls/ControlLibrary.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

namespace {

constexpr char kOrigin[] = "Local";

// The properties a new live control is given, in this order.
struct InitialProperty {
    LONG id;
    platform::Variant value;
};
const InitialProperty kInitialProperties[] = {
    {LumoProperty::StatusBar, platform::Variant::Integer(VT_I2, 1)},
    {LumoProperty::KeepAspect, platform::Variant(true)},
    {LumoProperty::ShowToolbar, platform::Variant(false)},
    {LumoProperty::ShowMenu, platform::Variant(false)},
    {LumoProperty::BufferFrames, platform::Variant(6)},
    {LumoProperty::Analytics, platform::Variant(0)},
    {LumoProperty::AutoReconnect, platform::Variant(true)},
    {LumoProperty::SmoothScaling, platform::Variant(true)},
};

// The cast to ULONG comes first, so that a negative code is not sign-extended where long has 64
// bits: E_FAIL prints as 80004005, not as ffffffff80004005.
QString Hex(long value) { return QString::number(static_cast<unsigned long>(static_cast<ULONG>(value)), 16); }

}  // namespace

// The event sink: copies each channel event and queues it to the preview's
// thread. It counts its references, so a control that is still raising an
// event while the preview goes keeps it alive; Detach() cuts it from the
// preview, and later events are dropped.
class CCameraPreviewCtrl::Sink final : public platform::EventSink {
public:
    explicit Sink(CCameraPreviewCtrl* preview)
        : platform::EventSink(DIID__ILumoLiveControlEvents), preview_(preview), thread_(preview->thread())
    {
    }

    // Counted like any component: every interface handed out holds a reference
    // (the connection point releases the one it took when it lets the sink go).
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        const HRESULT hr = platform::EventSink::QueryInterface(iid, out);
        if (SUCCEEDED(hr))
            AddRef();
        return hr;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // Waits for an OnEvent that is inside its locked part, so once this returns nothing more is
    // queued for the preview. The lock is free again before the control is shut down, so a control
    // thread that is still raising an event does not block on it.
    void Detach()
    {
        std::lock_guard lock(mutex_);
        preview_ = nullptr;
    }

protected:
    // Takes the channel event and refuses the others. The three numbers are copied out now because
    // args belongs to the caller, while the queued call runs after this has returned.
    HRESULT OnEvent(DISPID id, const platform::EventArgs& args) override
    {
        if (id != DISPID_LUMO_CHANNEL_NOTIFY)
            return DISP_E_MEMBERNOTFOUND;
        const LONG channel = args.Int(0);
        const LONG newState = args.Int(1);
        const LONG reason = args.Int(2);
        qCDebug(lcRegistration).noquote() << platform::FormatText(
            u"Lumo_WINDOW: Thread(%s) OnLumoChannelNotify lChID(0x%x) eNewState(0x%x) eReason(%ld)",
            {QThread::currentThread() == thread_ ? "UI" : "Non-UI", channel, newState, reason});
        std::lock_guard lock(mutex_);
        if (!preview_)
            return S_OK;
        // The preview cannot go while the lock is held (its destructor
        // detaches first), and Qt drops what was queued for an object that
        // is deleted later.
        CCameraPreviewCtrl* preview = preview_;
        // Queued even if the event comes on the preview's own thread, so the handler does not run
        // inside the control call that raised it.
        QMetaObject::invokeMethod(
            preview, [preview, channel, newState, reason] { preview->OnLumoChannelNotify(channel, newState, reason); },
            Qt::QueuedConnection);
        return S_OK;
    }

private:
    // Private, so that a sink cannot be deleted directly; it goes with its last Release.
    ~Sink() = default;

    // Starts at one: that is the preview's own reference, which OnDestroy gives back. References
    // taken by the control's side come on top.
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    CCameraPreviewCtrl* preview_;
    // Used for the log line. It is kept here so that OnEvent can name the thread without touching
    // the preview, which may be gone by then.
    QThread* const thread_;
};

CCameraPreviewCtrl::CCameraPreviewCtrl(int placeholderId) : placeholderId_(placeholderId)
{
    setObjectName(QString::number(IDD));
    setAttribute(Qt::WA_OpaquePaintEvent);  // the status picture covers everything: no erasing
    // The last byte is left out of the copy: origin_ starts zeroed, so the text keeps its
    // terminating zero whatever its length.
    std::strncpy(origin_, kOrigin, sizeof origin_ - 1);
}

CCameraPreviewCtrl::~CCameraPreviewCtrl()
{
    OnDestroy();
    // The owner's texts may hold nothing secret, but the map is the owner's
    // to fill again.
    statusTexts_.clear();
}

// The parent is set before OnInitDialog, because the placeholder is searched among the parent's
// children. A further call changes the parent and does nothing else.
void CCameraPreviewCtrl::Create(QWidget* parent)
{
    setParent(parent);
    if (created_)
        return;
    created_ = true;
    OnInitDialog();
}

void CCameraPreviewCtrl::OnInitDialog()
{
    if (!live_)
        CreateLiveControl();
    SetStatusText(statusTexts_[PreviewText::Disconnected]);
    ShowOverlay(true);
}

// Searched anew on each call, among direct children only. The result is null without a parent or
// without such a child, and the callers test for that.
QWidget* CCameraPreviewCtrl::Placeholder() const
{
    QWidget* parent = parentWidget();
    return parent ? parent->findChild<QWidget*>(QString::number(placeholderId_), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

int CCameraPreviewCtrl::Box(const char* caption)
{
    return platform::ShowMessage(parentWidget(), QStringLiteral("Add camera dialog"), QString::fromLatin1(caption),
                                 platform::MB_OK | platform::MB_ICONERROR);
}

// Works in stages: load the object, put its widget into the placeholder, get the control
// interface, then the channel objects, the properties and the events. The preview must have its
// parent by now, or there is no placeholder to attach to.
HRESULT CCameraPreviewCtrl::CreateLiveControl()
{
    if (live_)
        return S_OK;

    // The library is taken by its absolute path in the program folder, never
    // through the loader's search.
    const QString folder = libraryFolder_.isEmpty() ? platform::ProgramFolder() : libraryFolder_;
    platform::ComPtr<IUnknown> instance;
    HRESULT hr = CreateObjectFromDll(CLSID_LumoLiveControl, QString::fromLatin1(kLibraryName), folder, instance.Put());
    if (FAILED(hr) || !instance) {
        Box("LUMO.DLL is not found");
        // A success code without an instance would look like success to the caller, so an error
        // code takes its place.
        return FAILED(hr) ? hr : CO_E_ERRORINDLL;
    }

    platform::ComPtr<IControlWidget> widget;
    instance->QueryInterface(IID_IControlWidget, widget.PutVoid());
    QWidget* placeholder = Placeholder();
    QWidget* picture = widget && placeholder ? widget->GetWidget(placeholder) : nullptr;
    if (!picture) {
        Box("Can't Attach to dialog control");
        return E_FAIL;
    }
    // The layout keeps the picture as large as the placeholder, so Place has to move only the
    // placeholder.
    if (!placeholder->layout()) {
        auto* fill = new QVBoxLayout(placeholder);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    placeholder->layout()->addWidget(picture);
    picture->show();

    platform::ComPtr<ILumoLiveControl> control;
    hr = instance->QueryInterface(IID_ILumoLiveControl, control.PutVoid());
    if (FAILED(hr) || !control) {
        Box("Failed to query interface");
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    live_ = platform::ControlHost<ILumoLiveControl>(control.Get(), widget.Get(), "lumo");

    hr = control->GetChannelObject(channelObject_.Put());
    if (SUCCEEDED(hr) && channelObject_)
        hr = control->GetSecondObject(secondObject_.Put());
    if (FAILED(hr) || !channelObject_ || !secondObject_) {
        qCWarning(lcRegistration) << "Lumo_WINDOW: the live control gave no channel objects:" << Hex(hr);
        return FAILED(hr) ? hr : E_POINTER;
    }

    for (const InitialProperty& p : kInitialProperties)
        control->SetProperty(p.id, p.value);
    sink_ = new Sink(this);
    hr = live_.Advise(DIID__ILumoLiveControlEvents, sink_);
    if (FAILED(hr))
        qCWarning(lcRegistration) << "Lumo_WINDOW: cannot advise the channel events:" << Hex(hr);
    return S_OK;
}

HRESULT CCameraPreviewCtrl::Connect(const QString& address, const QString& login, const QString& password,
                                    bool useRelay, const QString& relayAddress, const QString& relayPort,
                                    const QString& relayLogin, const QString& relayPassword)
{
    // A second connect would open a second channel beside the running one.
    if (state_ != PreviewState::Disconnected)
        return E_FAIL;

    // Set before the control is asked: its events are queued and judged later, against this state
    // and the channel id stored below.
    state_ = PreviewState::Connecting;
    SetStatusText(statusTexts_[PreviewText::Connecting]);
    ShowOverlay(true);

    ILumoLiveControl* control = live_.Get();
    LONG channel = 0;
    // Remains the result when there is no control, so the failure path below also serves a preview
    // whose control could not be created.
    HRESULT hr = CO_E_OBJNOTCONNECTED;
    if (control) {
        hr = useRelay ? control->ConnectRelay(address, login, password,
                                              platform::FormatText(u"%s:%s", {relayAddress, relayPort}), relayLogin,
                                              relayPassword, &channel)
                      : control->Connect(address, login, password, &channel);
    }
    if (FAILED(hr)) {
        // No event is awaited for a refused call, so the state goes back here and Connect can be
        // tried again. The overlay is already up and now shows the reason.
        state_ = PreviewState::Disconnected;
        SetStatusForReason(hr);
        return hr;
    }
    channelId_ = channel;

    control->SetChannelSetting(channelId_, 0);
    control->SwitchChannel(channelId_, VARIANT_FALSE);
    // Zeroed as a whole before each use, because the control is given the full buffer by reference
    // and not just the text in it.
    std::memset(origin_, 0, sizeof origin_);
    std::strncpy(origin_, kOrigin, sizeof origin_ - 1);
    hr = control->SetProperty(LumoProperty::ChannelOrigin, platform::Variant::CharBufferRef(origin_, sizeof origin_));
    // Neither the password nor the user information of the address is logged.
    qCDebug(lcRegistration).noquote() << platform::FormatText(
        u"Lumo_WINDOW: CCameraPreviewCtrl::Connect Connect to (%s)@%s%s returned 0x%x chid 0x%x",
        {AddressWithoutCredentials(address), login, useRelay ? QStringLiteral(" via relay") : QString(), hr,
         channelId_});
    return hr;
}

// Connect goes by state_ and not by the text: it refuses until an event has brought the state
// back, even if the text already reads as disconnected.
HRESULT CCameraPreviewCtrl::Disconnect(bool quiet)
{
    ILumoLiveControl* control = live_.Get();
    if (channelId_ == 0 || !control)
        return E_FAIL;
    if (!quiet) {
        SetStatusText(statusTexts_[PreviewText::Disconnecting]);
        ShowOverlay(true);
    }
    control->SwitchChannel(channelId_, VARIANT_TRUE);
    if (channelObject_)
        channelObject_->ChannelOperation(0, -1, channelId_);
    control->DisconnectChannel(channelId_);
    if (!quiet) {
        SetStatusText(statusTexts_[PreviewText::Disconnected]);
        ShowOverlay(true);
    }
    qCDebug(lcRegistration).noquote() << platform::FormatText(
        u"Lumo_WINDOW: CCameraPreviewCtrl::Disconnect Disconnect chid 0x%x", {channelId_});
    return S_OK;
}

// Carries out the decision step by step. The order matters at the end: Disconnect gives up when
// channelId_ is 0, so the id is cleared only after the quiet disconnect.
void CCameraPreviewCtrl::OnLumoChannelNotify(LONG channelId, LONG newState, LONG reason)
{
    const ChannelEventOutcome out = DecideChannelEvent(state_, channelId_, channelId, newState, reason);
    if (out.ignored)
        return;
    state_ = out.state;
    // The notice is queued, so the owner receives it after the steps below and finds the new state
    // and channel id. Only the disconnect notice carries the reason; the other carries 0.
    if (out.post)
        Post(*out.post, *out.post == WM_PREVIEW_DISCONNECTED ? static_cast<WPARAM>(reason) : 0);
    if (out.hideOverlay)
        ShowOverlay(false);
    if (out.showReason) {
        SetStatusForReason(reason);
        ShowOverlay(true);
    }
    if (out.quietDisconnect)
        Disconnect(true);
    if (out.clearChannel)
        channelId_ = 0;
}

void CCameraPreviewCtrl::Post(UINT message, WPARAM wParam)
{
    QMetaObject::invokeMethod(
        this, [this, message, wParam] { emit Notify(message, wParam); }, Qt::QueuedConnection);
}

void CCameraPreviewCtrl::ShowFailure(long code)
{
    SetStatusForReason(static_cast<LONG>(code));
    ShowOverlay(true);
}

// Only the general error has the code formatted into its text. For the other reasons, a text the
// owner did not fill is created empty by the map's operator[], and the overlay then shows bare
// background.
void CCameraPreviewCtrl::SetStatusForReason(LONG reason)
{
    const int text = PreviewTextForReason(reason);
    if (text == PreviewText::GeneralError)
        SetStatusText(platform::FormatText(statusTexts_[PreviewText::GeneralError], {static_cast<long>(reason)}));
    else
        SetStatusText(statusTexts_[text]);
}

// right and bottom are exclusive, while a QRect made from two points includes both: 10, 20, 110,
// 80 gives a rectangle of 100 by 60 at (10, 20).
void CCameraPreviewCtrl::SetPreviewRect(int left, int top, int right, int bottom)
{
    previewRect_ = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void CCameraPreviewCtrl::SetLayout(int flag)
{
    layoutFlag_ = flag;
    Place();
    ShowOverlay(overlayShown_);
}

// Until SetPreviewRect is called the rectangle is the default, invalid one and nothing moves. Both
// widgets take the same geometry because they share a parent.
void CCameraPreviewCtrl::Place()
{
    if (!previewRect_.isValid())
        return;
    setGeometry(previewRect_);
    if (QWidget* placeholder = Placeholder())
        placeholder->setGeometry(previewRect_);
    // A hidden window learns its new size only when shown: the picture
    // follows now.
    if (statusPicture_.size() != size())
        SetStatusText(statusText_);
}

// Swaps preview and placeholder. On the way up Place runs first, so the status picture already has
// its final size when the preview appears.
void CCameraPreviewCtrl::ShowOverlay(bool visible)
{
    overlayShown_ = visible;
    QWidget* placeholder = Placeholder();
    if (visible) {
        Place();
        show();
        raise();
        if (placeholder)
            placeholder->hide();
        update();
    } else {
        if (placeholder)
            placeholder->show();
        hide();
    }
}

void CCameraPreviewCtrl::SetStatusText(const QString& text)
{
    statusText_ = text;
    // A QImage without width or height is null and cannot be painted on, so an empty widget still
    // gets a picture of one pixel.
    const QSize size = this->size().expandedTo(QSize(1, 1));
    statusPicture_ = QImage(size, QImage::Format_RGB32);
    statusPicture_.fill(backgroundColour_);
    QPainter painter(&statusPicture_);
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.setPen(textColour_);
    painter.drawText(statusPicture_.rect(), Qt::AlignCenter | Qt::TextSingleLine, statusText_);
    update();
}

void CCameraPreviewCtrl::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect rect = event->rect();
    qCDebug(lcRegistration).noquote() << platform::FormatText(
        u"Lumo_WINDOW: CCameraPreviewCtrl::OnPaint RC %d,%d,%d,%d",
        {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1});
    // Copies just the exposed part, one to one, which relies on the picture having the size of the
    // widget.
    painter.drawImage(rect, statusPicture_, rect);
}

void CCameraPreviewCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SetStatusText(statusText_);
}

// The sink is detached first, so an event raised while the control shuts down finds no preview to
// call.
void CCameraPreviewCtrl::OnDestroy()
{
    if (sink_) {
        sink_->Detach();
    }
    // The host unadvises the sink, then lets the control go (its widget
    // with it); a control that joins its threads has none left after this.
    live_.Reset();
    channelObject_.Reset();
    secondObject_.Reset();
    if (sink_) {
        // Given back after live_.Reset, because the host still needs the sink to unadvise it. If
        // the control holds a reference of its own, the sink lives on until that one is released.
        sink_->Release();
        sink_ = nullptr;
    }
    channelId_ = 0;
}
