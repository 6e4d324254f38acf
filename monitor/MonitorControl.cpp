/*
 * Exposes the monitor as a COM-style component: the factory makes controls, and a host calls them
 * directly or by name through GetIDsOfNames and Invoke, which end in the same methods. The work is
 * passed to a MonitorCore that the control owns. Its monitor thread starts when GetWidget makes
 * the window and stops when the window or the control goes. A chosen row travels back from the
 * widget through OnRecorderChosen to the host's event sinks. Live controls and factory locks share
 * one module count.
 */
#include "monitor/MonitorControl.h"

#include <QEvent>
#include <atomic>

#include "monitor/MonitorTexts.h"
#include "monitor/MonitorWidget.h"
#include "platform/controls/ControlEvents.h"
#include "platform/Log.h"
#include "platform/Variant.h"

namespace {

std::atomic<long> moduleLocks{0};

struct DispatchName {
    const char16_t* name;
    DISPID id;
};
constexpr DispatchName kDispatchNames[] = {
    {u"SetNvrConfigXML", DISPID_MONITOR_SETNVRCONFIGXML},
    {u"SetLocalization", DISPID_MONITOR_SETLOCALIZATION},
    {u"StartMonitoring", DISPID_MONITOR_STARTMONITORING},
    {u"StopMonitoring", DISPID_MONITOR_STOPMONITORING},
};

// Reads one argument as text: a BSTR directly, another type through a conversion into a local
// variant, so that the caller's argument stays unchanged. The caller must have checked that index
// is below cArgs; *out is written only on success.
HRESULT TextArgument(const DISPPARAMS* params, UINT index, QString* out)
{
    const VARIANT& v = params->rgvarg[index];
    if (v.Type() == VT_BSTR) {
        *out = v.TextValue();
        return S_OK;
    }
    VARIANT text;
    const HRESULT hr = v.ChangeType(VT_BSTR, text);
    if (FAILED(hr))
        return hr;
    *out = text.TextValue();
    return S_OK;
}

class MonitorFactory final : public platform::ComObject<IClassFactory> {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* control = new CCRavelMonitorControl();
        const HRESULT hr = control->QueryInterface(iid, out);
        // Drops the reference held since creation: after a successful query the caller's reference
        // keeps the control alive, after a failed one this release destroys it.
        control->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            LockMonitorModule();
        else
            UnlockMonitorModule();
        return S_OK;
    }
};

}  // namespace

// ---- Module ---------------------------------------------------------------------------

long MonitorModuleLockCount() { return moduleLocks.load(); }
void LockMonitorModule() { moduleLocks.fetch_add(1); }
void UnlockMonitorModule()
{
    // never below 0, also for an unlock without its lock
    long n = moduleLocks.load();
    // A failed exchange reloads n, so the test against 0 is repeated with the current count: two
    // unlocks racing at 1 leave 0, not -1.
    while (n > 0 && !moduleLocks.compare_exchange_weak(n, n - 1)) {
    }
}

IClassFactory* MonitorClassFactory()
{
    // made once and kept for the process (never freed: the library stays loaded)
    static MonitorFactory* const factory = new MonitorFactory();
    return factory;
}

// ---- Control -------------------------------------------------------------------------

CCRavelMonitorControl::CCRavelMonitorControl(MonitorLinkFactory factory, MonitorTiming timing)
    : core_(std::make_unique<MonitorCore>(std::move(factory), timing))
{
    LockMonitorModule();
    events_ = platform::ComPtr<platform::ConnectionPoint>::Attach(
        new platform::ConnectionPoint(DIID__ICRavelMonitorControlEvents, this));
}

CCRavelMonitorControl::~CCRavelMonitorControl()
{
    // Monitoring ends first; then the widget is cut off from the core, so that its end calls
    // nothing in a core that is going away. The core is freed after that, because the widget was
    // built on its models.
    core_->Stop();
    if (widget_) {
        widget_->disconnect(core_.get());
        widget_->hide();
        // released from inside the widget's own event handling: it goes once that returns
        if (widget_->HandlingEvent())
            widget_->deleteLater();
        else
            delete widget_.data();
    }
    // A host may still hold the connection point it got from FindConnectionPoint, and that object
    // was given a pointer to this control.
    events_->Detach();
    core_.reset();
    UnlockMonitorModule();
}

HRESULT CCRavelMonitorControl::QueryInterface(const IID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the same base each time, because COM compares that pointer to
    // tell whether two interfaces belong to one object. The casts matter: the bases lie at
    // different addresses within the control.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_ICRavelMonitorControl)
        *out = static_cast<ICRavelMonitorControl*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IControlWidget)
        *out = static_cast<IControlWidget*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT CCRavelMonitorControl::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CCRavelMonitorControl::GetTypeInfo(UINT, LCID, void** info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CCRavelMonitorControl::GetIDsOfNames(const IID&, const char16_t** names, UINT count, LCID, DISPID* ids)
{
    if (!names || !ids || count == 0)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i)
        ids[i] = -1;  // argument names are not known
    const QString name = names[0] ? QString::fromUtf16(names[0]) : QString();
    hr = DISP_E_UNKNOWNNAME;
    for (const DispatchName& d : kDispatchNames) {
        if (name.compare(QStringView(d.name), Qt::CaseInsensitive) == 0) {
            ids[0] = d.id;
            // Only the first name can be a method; with more, its id is still filled in but the
            // call reports an unknown name. The names "startmonitoring" and "x" yield the
            // StartMonitoring id, -1 and DISP_E_UNKNOWNNAME.
            hr = count > 1 ? DISP_E_UNKNOWNNAME : S_OK;
        }
    }
    return hr;
}

HRESULT CCRavelMonitorControl::Invoke(DISPID id, const IID&, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                      void*, UINT* argErr)
{
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    const UINT argc = params ? params->cArgs : 0;
    if (argc > 0 && !params->rgvarg)
        return E_INVALIDARG;
    if (result)
        result->Clear();
    auto expect = [&](UINT n) { return argc == n ? S_OK : DISP_E_BADPARAMCOUNT; };
    // the first argument as a text (the recorder list or the language document)
    QString text;
    if ((id == DISPID_MONITOR_SETNVRCONFIGXML || id == DISPID_MONITOR_SETLOCALIZATION) && argc > 0) {
        // Converted before the count is checked: SetLocalization with two arguments, the first not
        // convertible, reports the conversion error, not DISP_E_BADPARAMCOUNT. With no arguments
        // this step is skipped and the count check refuses the call.
        if (HRESULT hr = TextArgument(params, 0, &text); FAILED(hr)) {
            if (argErr)
                *argErr = 0;
            return hr;
        }
    }
    switch (id) {
    case DISPID_MONITOR_SETNVRCONFIGXML: {
        if (HRESULT hr = expect(2); FAILED(hr))
            return hr;
        const auto refresh = params->rgvarg[1].ToInt32();
        if (!refresh) {
            if (argErr)
                *argErr = 1;
            return DISP_E_TYPEMISMATCH;
        }
        return SetNvrConfigXML(text, *refresh);
    }
    case DISPID_MONITOR_SETLOCALIZATION:
        return FAILED(expect(1)) ? DISP_E_BADPARAMCOUNT : SetLocalization(text);
    case DISPID_MONITOR_STARTMONITORING:
        return FAILED(expect(0)) ? DISP_E_BADPARAMCOUNT : StartMonitoring();
    case DISPID_MONITOR_STOPMONITORING:
        return FAILED(expect(0)) ? DISP_E_BADPARAMCOUNT : StopMonitoring();
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CCRavelMonitorControl::SetNvrConfigXML(const QString& bsData, LONG)
{
    return core_->SetNvrConfigXML(bsData);
}

HRESULT CCRavelMonitorControl::SetLocalization(const QString& xmlData)
{
    // Loaded first, since Retitle reads the current texts. Retitle sets only the column titles;
    // the connection cells take the new language at the next grid tick.
    LoadMonitorLocalization(xmlData);
    core_->Retitle();
    if (widget_)
        widget_->update();  // the grid titles
    return S_OK;
}

// Monitoring runs while the window exists; these change nothing.
HRESULT CCRavelMonitorControl::StartMonitoring() { return S_OK; }
HRESULT CCRavelMonitorControl::StopMonitoring() { return S_OK; }

HRESULT CCRavelMonitorControl::FindConnectionPoint(const IID& iid, IConnectionPoint** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(iid == DIID__ICRavelMonitorControlEvents))
        return CONNECT_E_NOCONNECTION;
    // This reference belongs to the caller, who must release it.
    events_->AddRef();
    *out = events_.Get();
    return S_OK;
}

QWidget* CCRavelMonitorControl::GetWidget(QWidget* parent)
{
    // widget_ turns null by itself when the window is destroyed, so a later call makes a new one
    // and starts monitoring again. Stop has cleared the recorders by then, so the host must hand
    // over the list again. A null parent leaves an existing window where it is.
    if (!widget_) {
        auto* widget = new MonitorWidget(core_->Status(), core_->Log(), parent);
        widget_ = widget;
        QObject::connect(widget, &MonitorWidget::RecorderChosen, core_.get(),
                         [this](int row) { OnRecorderChosen(row); });
        // the window's end ends the monitoring, whoever destroys it
        MonitorCore* core = core_.get();
        QObject::connect(widget, &QObject::destroyed, core, [core] { core->Stop(); });
        core_->Start();
    } else if (parent && widget_->parentWidget() != parent) {
        widget_->setParent(parent);
    }
    return widget_.data();
}

void CCRavelMonitorControl::OnRecorderChosen(int row)
{
    const std::optional<std::int64_t> id = core_->RecorderIdOfRow(row);
    if (!id)
        return;
    // The event carries the 64-bit id as two signed 32-bit halves, cut through unsigned types so
    // that the shift brings in no sign bits: 4294967298 (0x100000002) gives high 1 and low 2, and
    // -1 gives -1 and -1.
    const auto bits = static_cast<std::uint64_t>(*id);
    const auto high = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32));
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    // a sink may release the control: it stays until the event has been raised
    platform::ComPtr<ICRavelMonitorControl> self(this);
    // When self lets go at the end of this method, the control may be destroyed while the widget
    // is still handling its event; the destructor then uses deleteLater.
    platform::ComPtr<platform::ConnectionPoint> events = events_;
    // the control does not read the host's answer
    events->Fire(DISPID_MONITOR_ONREADY,
                 {platform::Variant(ConnectionRequest::ConnectByUid), platform::Variant(high), platform::Variant(low)});
}
