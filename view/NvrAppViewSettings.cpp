// CNvrAppView: the `settings` and `record_view` sections of the client
// settings files, and the control calls that follow them. The file's load and
// save (NvrAppViewFiles.cpp) call these.

#include <exception>

#include "platform/Log.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/NvrAppView.h"

using platform::Variant;

// Monitor 0 is answered by the host's frame. Without a host, or when the frame gives no placement,
// it falls through to the lookup the other monitors use.
std::optional<MonitorPlacement> CNvrAppView::GetMonitorPlacement(int monitor) const
{
    if (monitor == 0) {
        QRect normal;
        MonitorPlacement placement;
        if (windows_.host && windows_.host->GetFramePlacement(&normal, &placement.showCmd)) {
            placement.rect = EdgeRect::From(normal);
            return placement;
        }
    }
    return SecondaryMonitorPlacement(monitor);
}

// Only the low 16 bits are kept, so -1 becomes 65535. The flag tells a stored 0 from a word never
// stored: once it is set, AddSettings writes this word instead of the mask of open monitors.
void CNvrAppView::SetSecondaryMonitorWord(int word)
{
    state_.display.secondaryMonitor = word & 0xFFFF;
    state_.display.secondaryMonitorStored = true;
}

// Bit m stands for monitor m, and a monitor counts only when it is marked open and has a live
// control. The loop starts at 1, so bit 0 stays clear; monitor 1 alone gives 2.
int CNvrAppView::OpenSecondaryMonitorMask() const
{
    int mask = 0;
    for (int m = 1; m < ViewControls::kMonitors; ++m) {
        if (state_.controls.monitorOpen[m] && state_.controls.live[m])
            mask |= 1 << m;
    }
    return mask;
}

HRESULT CNvrAppView::AddSettings(const XmlNode& xmldata, int monitor)
{
    try {
        // The record control's tree height as the user left it.
        if (state_.controls.record) {
            // This must come before the section is written, because the source below points at the
            // same display state. Without a record control, or when the call or the conversion
            // fails, the height already held is written.
            Variant height;
            if (state_.controls.record.Call(&IRavelRecordCtl::GetProperty, RecordProperty::RecordTreeHeight,
                                            &height) == S_OK) {
                if (const std::optional<std::int32_t> value = height.ToInt32())
                    state_.display.recordTreeHeight = *value;
            }
        }
        // The source holds pointers to the view's own settings and display, not copies, so it is
        // meant for this one call.
        SettingsSource source;
        source.settings = &state_.settings;
        source.display = &state_.display;
        source.viewMode = state_.flags.viewMode;
        source.secondaryMonitorWord =
            state_.display.secondaryMonitorStored ? state_.display.secondaryMonitor : OpenSecondaryMonitorMask();
        source.placement = GetMonitorPlacement(monitor);
        return AddSettingsSection(xmldata, monitor, source);
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::AddSettings:" << e.what();
        return 0;
    }
}

HRESULT CNvrAppView::AddRecordViewSettings(const XmlNode& xmldata)
{
    try {
        return AddRecordViewSection(xmldata, state_.settings, state_.display);
    } catch (const std::exception& e) {
        qCWarning(lcView) << "Exception in CNvrAppView::AddRecordViewSettings:" << e.what();
        return 0;
    }
}

// Settings reach the view only when the section reads with S_OK for monitor 0; for other monitors
// the copy is thrown away. The display state is not covered by this: the target points straight at
// the view's own.
HRESULT CNvrAppView::ReadSettings(const XmlDocument& document, int monitor, EdgeRect* rect, int* showCmd)
{
    SettingsTarget target;
    target.display = &state_.display;
    target.languageFromFile = state_.languageFromFile;
    target.rect = rect;
    target.showCmd = showCmd;
    // Read into a copy, then swapped in under the lock in one step.
    CClientSettings settings = state_.settings;
    target.settings = &settings;
    const HRESULT hr = ReadSettingsSection(document, monitor, target);
    if (hr == S_OK && monitor == 0) {
        std::lock_guard lock(state_.settingsLock);
        state_.settings = settings;
    }
    return hr;
}

// The values sent come from the view's settings, not from the document, so ReadSettings has to
// store them first. The document only serves the sections that the live control loads itself.
void CNvrAppView::PushSettingsToControls(int monitor, const XmlDocument& document)
{
    const CClientSettings& cs = state_.settings;
    // The range check comes first because the monitor number indexes the array. A number out of
    // range, or a monitor with no live control, skips this block only.
    if (monitor >= 0 && monitor < ViewControls::kMonitors && state_.controls.live[monitor]) {
        platform::LiveControl live = state_.controls.live[monitor];
        // The control's sections are loaded before the single values are sent, so the values from
        // the view's settings are the last to be applied.
        LoadLiveControlSections(monitor, document);
        live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::StatPlacement, cs.m_nOsd[2], 0, QStringLiteral(""),
                  nullptr);
        live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::AspectRatio, cs.m_nAspectRatio, 0, QStringLiteral(""),
                  nullptr);
        live.Call(&IRavelLiveCtl::SetDisplayProperty, 7, Variant(cs.m_nDisplayBuffer));
        live.Call(&IRavelLiveCtl::SetProperty, 8, Variant(cs.m_bDisableLackMsg));
    }
    // There is one search and one record control for all monitors, so they get the values
    // whichever monitor was given.
    const ViewControls& controls = state_.controls;
    controls.search.Call(&IRavelSearchCtl::SetProperty, SearchProperty::AspectRatio, Variant(cs.m_nAspectRatio));
    controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelineType, Variant(cs.m_nTimelineType));
    controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::TimelinePeriod, Variant(cs.m_nTimelinePeriod));
    controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::ExclusiveMode, Variant(cs.m_bExclusiveMode));
    controls.record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::DateFormat, Variant(cs.m_nDateFormat));
    controls.record.Call(&IRavelRecordCtl::SetProperty, RecordProperty::TimeFormat, Variant(cs.m_nTimeFormat));
}

HRESULT CNvrAppView::ReadRecordViewSettings(const XmlDocument& document)
{
    // As in ReadSettings, the section is read into a copy so that a failed read leaves the view's
    // settings as they were.
    CClientSettings settings = state_.settings;
    const HRESULT hr = ReadRecordViewSection(document, settings, state_.display);
    if (hr == S_OK) {
        std::lock_guard lock(state_.settingsLock);
        state_.settings = settings;
    }
    // The push follows a failed read too; the left panel then goes out with the value held before.
    PushRecordViewToControls();
    return hr;
}

void CNvrAppView::PushRecordViewToControls()
{
    const platform::RecordControl& record = state_.controls.record;
    if (!record)
        return;
    const ViewDisplay& d = state_.display;
    // One helper sends every property as an int. Values masked with 1 below reach the control as 0
    // or 1, the others whole: a showStorage of 2 gives ShowStorage 0 and StoragePanel 2.
    auto set = [&record](LONG id, int value) { record.Call(&IRavelRecordCtl::SetProperty, id, Variant(value)); };
    set(RecordProperty::LeftPanelShown, state_.settings.m_bLeftPanel & 1);
    set(RecordProperty::ShowStorage, d.showStorage & 1);
    set(RecordProperty::ShowAlarms, d.showAlarms & 1);
    set(RecordProperty::ShowTimeline, d.showTimeline & 1);
    set(RecordProperty::StoragePanel, d.showStorage);
    set(RecordProperty::CameraTree, d.showCameraTree);
    set(RecordProperty::SystemInfo, d.showSystemInfo);
    set(RecordProperty::RecordTreeHeight, d.recordTreeHeight);
}
