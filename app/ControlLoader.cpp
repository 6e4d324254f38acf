/*
 * Creates the hosted controls from their libraries, places their widgets in the view and sets
 * their first values. The public creators call Create with their mode and host; Create finds the
 * table row, records the placeholder, loads the object, attaches its widget and hands the
 * interface to the host. Only then are properties set through the host, so a creator that returns
 * 1 has set none. DisconnectControls and EndMonitoring act on controls that are still held, so
 * they come before Release, which drops the handles.
 */
#include "app/ControlLoader.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "common/XmlHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Variant.h"
#include "platform/controls/ControlLibrary.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"

using platform::Variant;

namespace {

// Rows are found by their mode field, not by position, so their order is free; a mode without a
// row makes Info return null.
const CControlLoader::ControlInfo kControls[] = {
    {CControlLoader::kRecordMode, "record", CLSID_RavelRecordCtl, IID_IRavelRecordCtl, "RAVELCTL.dll", 1000},
    {CControlLoader::kLiveMode, "live", CLSID_RavelLiveCtl, IID_IRavelLiveCtl, "RavelLive.dll", 1069},
    {CControlLoader::kSearchMode, "search", CLSID_RavelSearchCtl, IID_IRavelSearchCtl, "RavelSearch.dll", 1744},
    {CControlLoader::kMonitorMode, "monitor", CLSID_CRavelMonitorControl, IID_ICRavelMonitorControl,
     "RavelMonitor.dll", 1070},
};

// Live control: the title of the main window's live view (slot 33 id 43), the
// on-screen-display mode and the lack-of-memory message setting (slot 11).
constexpr LONG kLiveTitleProperty = 43;
constexpr LONG kLiveOsdModeProperty = 5;
constexpr LONG kLiveDisableLackMsgProperty = 8;

// The control's widget put into the placeholder, filling it. Null when the
// control offers no widget.
QWidget* AttachWidget(IUnknown* instance, QWidget* placeholder)
{
    platform::ComPtr<IControlWidget> widget;
    if (FAILED(instance->QueryInterface(IID_IControlWidget, widget.PutVoid())) || !widget)
        return nullptr;
    QWidget* w = widget->GetWidget(placeholder);
    if (!w)
        return nullptr;
    if (w->parentWidget() != placeholder)
        w->setParent(placeholder);
    // When a control is replaced, the placeholder still has the layout from the first attach. It
    // is reused because Qt does not accept a second layout on a widget that has one.
    QLayout* layout = placeholder->layout();
    if (!layout) {
        layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(w);
    w->show();
    return w;
}

// Undoes AttachWidget for a control that is not kept: its widget leaves the
// placeholder's layout and is hidden (it belongs to the control, which goes
// with its last reference).
void DetachWidget(QWidget* widget, QWidget* placeholder)
{
    if (QLayout* layout = placeholder->layout())
        layout->removeWidget(widget);
    widget->hide();
}

}  // namespace

const CControlLoader::ControlInfo* CControlLoader::Info(int mode)
{
    for (const ControlInfo& c : kControls)
        if (c.mode == mode)
            return &c;
    return nullptr;
}

CControlLoader::CControlLoader(QWidget* view, QString moduleFolder)
    : view_(view), moduleFolder_(std::move(moduleFolder))
{
}

CControlLoader::~CControlLoader()
{
    Release();
}

int CControlLoader::PlaceholderId(int mode) const
{
    auto it = placeholders_.find(mode);
    return it == placeholders_.end() ? -1 : it->second;
}

QWidget* CControlLoader::Placeholder(int mode) const
{
    const int id = PlaceholderId(mode);
    if (id < 0 || !view_)
        return nullptr;
    return view_->findChild<QWidget*>(QString::number(id));
}

template <class I>
int CControlLoader::Create(int mode, platform::ControlHost<I>& host)
{
    // The mode must be one of those in kControls, because Info's result is dereferenced directly.
    const ControlInfo& info = *Info(mode);
    // Recorded first because Placeholder below looks the id up in this map; the entry stays even
    // when creation fails.
    placeholders_[mode] = info.placeholder;
    host.Reset();  // a control created before goes first

    // Holds a reference for this call only; an early return lets go of the object through the
    // ComPtr.
    platform::ComPtr<IUnknown> instance;
    HRESULT hr = CreateObjectFromDll(info.clsid, QString::fromLatin1(info.library), moduleFolder_, instance.Put());
    if (FAILED(hr)) {
        qCWarning(lcApp).nospace() << "The " << info.name << " control could not be created from "
                                   << info.library << " in \"" << moduleFolder_ << "\": 0x"
                                   << Qt::hex << static_cast<quint32>(hr);
        return 1;
    }
    QWidget* placeholder = Placeholder(mode);
    QWidget* widget = placeholder ? AttachWidget(instance.Get(), placeholder) : nullptr;
    if (!widget) {
        qCWarning(lcApp).nospace() << "The " << info.name << " control could not be attached to placeholder "
                                   << info.placeholder << (placeholder ? "" : " (no such placeholder)");
        return 1;
    }
    hr = platform::ControlHost<I>::FromInstance(instance.Get(), info.iid, info.name, host);
    if (FAILED(hr)) {
        qCWarning(lcApp).nospace() << "The " << info.name << " control does not offer its interface: 0x"
                                   << Qt::hex << static_cast<quint32>(hr);
        // The widget is already in the layout at this point, so it is taken out before the
        // instance reference goes at return.
        DetachWidget(widget, placeholder);
        return 1;
    }
    // Only the monitor's widget is remembered, for EndMonitoring to delete. The QPointer becomes
    // null when the widget is destroyed elsewhere, so a later delete does nothing.
    if (mode == kMonitorMode)
        monitorWidget_ = widget;
    return 0;
}

int CControlLoader::CreateRecordCtl(const StartValues& values)
{
    if (Create(kRecordMode, record_) != 0)
        return 1;
    record_.Call(&IRavelRecordCtl::SetLanguageXML, values.languageXml);
    record_.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, Variant(values.dateFormat));
    record_.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, Variant(values.timeFormat));
    return 0;
}

int CControlLoader::CreateLiveCtl(StartValues& values)
{
    if (Create(kLiveMode, live_) != 0)
        return 1;
    // The file's mode is written back into values before it is sent, so the caller sees it too;
    // without one, the caller's osdMode is kept and sent.
    if (auto osdMode = ReadOsdMode(values.clientSettingsPath))
        values.osdMode = *osdMode;
    live_.Call(&IRavelLiveCtl::SetDisplayProperty, kLiveTitleProperty, Variant(QStringLiteral("Ravel Manager")));
    live_.Call(&IRavelLiveCtl::SetProperty, kLiveOsdModeProperty, Variant(static_cast<std::int32_t>(values.osdMode)));
    live_.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Language, values.languageXml);
    live_.Call(&IRavelLiveCtl::SetProperty, kLiveDisableLackMsgProperty, Variant(values.disableLackMsg));
    return 0;
}

int CControlLoader::CreateSearchCtl()
{
    if (Create(kSearchMode, search_) != 0)
        return 1;
    search_.Call(&IRavelSearchCtl::SetProperty, SearchProperty::Title, Variant(QStringLiteral("Oriel Search")));
    return 0;
}

int CControlLoader::CreateMonitorCtl(const StartValues& values)
{
    if (Create(kMonitorMode, monitor_) != 0)
        return 1;
    monitor_.Call(&ICRavelMonitorControl::SetLocalization, values.languageXml);
    return 0;
}

std::optional<int> CControlLoader::ReadOsdMode(const QString& clientSettingsPath)
{
    XmlDocument doc;
    if (clientSettingsPath.isEmpty() || LoadXmlFile(clientSettingsPath, &doc) != S_OK)
        return std::nullopt;
    QString text;
    // Only a null text counts as missing; an empty but non-null one goes on to LenientInt32.
    if (GetNodeTextByXPath(doc, u"//osd_mode", &text) != S_OK || text.isNull())
        return std::nullopt;
    return platform::LenientInt32(text);
}

void CControlLoader::DisconnectControls()
{
    live_.Disconnect();
    record_.Disconnect();
}

void CControlLoader::EndMonitoring()
{
    // the control watches its window: its end stops the monitoring at once
    delete monitorWidget_.data();
}

void CControlLoader::Release()
{
    // Left to member destruction, the order would be the reverse of declaration, with monitor
    // before search. The destructor runs this again after an explicit Release, when the handles
    // are already empty.
    search_.Reset();
    monitor_.Reset();
    live_.Reset();
    record_.Reset();
}
