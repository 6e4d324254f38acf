// CNvrAppView: the event sinks of the hosted controls, what their events do,
// the calls that reach all live controls at once, the preset checks, and the
// event-handler sections of the settings file. The documents the controls are
// fed are in NvrAppViewControlDocuments.cpp.

#include <QCoreApplication>
#include <QThread>

#include "common/Language.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/QueuedCall.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelMonitorControl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "platform/controls/RavelSearchCtl.h"
#include "view/NvrAppView.h"
#include "view/OwnOperations.h"
#include "view/ViewUtils.h"

namespace {

// Source value OnLiveControlSettings passes on for a live control on any monitor but 0. Monitor
// 0's live control uses 0 and the record control uses 1.
constexpr int kSourceSecondaryLive = 256;
// A control document of this kind stays in the client: OnControlCommand handles it itself and does
// not pass it to forwardCommand.
constexpr LONG kClientHandlerKind = 7;
// A camera's own events, the ones its preset actions belong to.
constexpr std::size_t kOwnCameraEvents = 17;

// A request whose operation a test took out: logged, answered E_NOTIMPL.
HRESULT NoOperation(const char* what)
{
    qCWarning(lcView) << what << "has no operation";
    return E_NOTIMPL;
}

// Does nothing when the control or sink is absent or the two are already connected, so AdviseSinks
// can be repeated without a second connection. A refusal is only logged, so one control's failure
// does not keep the next from being advised.
template <class I>
void AdviseOne(const platform::ControlHost<I>& control, const IID& events, platform::EventSink* sink,
               const char* name)
{
    if (!control || !sink || control.IsAdvised(sink))
        return;
    const HRESULT hr = control.Advise(events, sink);
    if (FAILED(hr))
        qCInfo(lcView).noquote() << QStringLiteral("The %1 control takes no event sink (0x%2)")
                                        .arg(QLatin1String(name))
                                        .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0'));
}

// Disconnects only a sink that IsAdvised reports as connected, so controls that were never advised
// are passed over.
template <class I>
void UnadviseOne(const platform::ControlHost<I>& control, platform::EventSink* sink)
{
    if (control && sink && control.IsAdvised(sink))
        control.Unadvise(sink);
}

// Calls fn for each go-to-preset action of the cameras' own events, with the
// camera that owns it.
template <class Fn>
void ForEachPresetAction(CameraList& cameras, Fn&& fn)
{
    // Both callers hold cameraLock for the whole walk. The callback may change an action in place,
    // but must not add or remove cameras, events or preset actions, since the loops iterate over
    // those containers.
    for (auto& camera : cameras) {
        if (!camera)
            continue;
        auto& events = camera->GetRecordEvents();
        // Clamped both ways: a camera with fewer events is not read past its end, and events from
        // index 17 on are left out.
        const std::size_t count = std::min(events.size(), kOwnCameraEvents);
        for (std::size_t e = 0; e < count; ++e) {
            for (PresetActionEntry& action : events[e].PresetActions()) {
                if (action.actionType == PresetActionEntry::kGotoPreset)
                    fn(*camera, action);
            }
        }
    }
}

}  // namespace

// ---- Sinks -------------------------------------------------------------------------

void CNvrAppView::MakeSinks()
{
    // recordSink_ stands for the whole set: once it exists, all sinks are taken as made. This lets
    // the advise methods call MakeSinks each time without replacing sinks that controls may
    // already be connected to.
    if (recordSink_)
        return;
    for (int m = 0; m < ViewControls::kMonitors; ++m) {
        liveSinks_[static_cast<std::size_t>(m)] = std::make_unique<CLiveDispEventImpl>(m);
        liveSinks_[static_cast<std::size_t>(m)]->SetView(this);
    }
    recordSink_ = std::make_unique<CRecordDispEventImpl>();
    recordSink_->SetView(this);
    searchSink_ = std::make_unique<CSearchDispEventImpl>();
    searchSink_->SetView(this);
    monitorSink_ = std::make_unique<CMonitorDispEventImpl>();
    monitorSink_->SetView(this);
}

// The view keeps ownership of the returned sink. The result is null for a monitor out of range,
// and also before MakeSinks has run.
CLiveDispEventImpl* CNvrAppView::LiveSink(int monitor) const
{
    if (monitor < 0 || monitor >= ViewControls::kMonitors)
        return nullptr;
    return liveSinks_[static_cast<std::size_t>(monitor)].get();
}

// Connects the live control of monitor 0 only, together with the record, search and monitor
// controls. Live controls on the other monitors are connected one by one through AdviseLiveSink.
void CNvrAppView::AdviseSinks()
{
    MakeSinks();
    const ViewControls& c = state_.controls;
    AdviseOne(c.live[0], DIID__IRavelLiveCtlEvents, liveSinks_[0].get(), "live");
    AdviseOne(c.record, DIID__IRavelRecordCtlEvents, recordSink_.get(), "record");
    AdviseOne(c.search, DIID__IRavelSearchCtlEvents, searchSink_.get(), "search");
    AdviseOne(c.monitor, DIID__ICRavelMonitorControlEvents, monitorSink_.get(), "monitor");
}

// Covers the live controls of all monitors, including those connected through AdviseLiveSink. The
// sink objects are kept, so a later AdviseSinks connects the same ones again.
void CNvrAppView::UnadviseSinks()
{
    if (!recordSink_)
        return;
    const ViewControls& c = state_.controls;
    for (int m = 0; m < ViewControls::kMonitors; ++m)
        UnadviseOne(c.live[static_cast<std::size_t>(m)], liveSinks_[static_cast<std::size_t>(m)].get());
    UnadviseOne(c.record, recordSink_.get());
    UnadviseOne(c.search, searchSink_.get());
    UnadviseOne(c.monitor, monitorSink_.get());
}

// For monitors 1 and up; monitor 0 is refused because AdviseSinks looks after it. Unlike there,
// the control's result goes back to the caller and is not logged.
HRESULT CNvrAppView::AdviseLiveSink(int monitor)
{
    if (monitor < 1 || monitor >= ViewControls::kMonitors)
        return E_INVALIDARG;
    MakeSinks();
    const platform::LiveControl& live = state_.controls.live[static_cast<std::size_t>(monitor)];
    return live.Advise(DIID__IRavelLiveCtlEvents, liveSinks_[static_cast<std::size_t>(monitor)].get());
}

HRESULT CNvrAppView::UnadviseLiveSink(int monitor)
{
    if (monitor < 1 || monitor >= ViewControls::kMonitors)
        return E_INVALIDARG;
    MakeSinks();
    const platform::LiveControl& live = state_.controls.live[static_cast<std::size_t>(monitor)];
    return live.Unadvise(liveSinks_[static_cast<std::size_t>(monitor)].get());
}

// Each handler is paired with the view's own through KeepOwnIfEmpty before the set replaces
// requests_ as a whole, so a caller can supply just the handlers it wants to change.
void CNvrAppView::SetControlRequests(ControlRequests requests)
{
    const ControlRequests own = OwnControlRequests();
    KeepOwnIfEmpty(requests.connectionState, own.connectionState);
    KeepOwnIfEmpty(requests.timelineRequest, own.timelineRequest);
    KeepOwnIfEmpty(requests.contextRequest, own.contextRequest);
    KeepOwnIfEmpty(requests.forwardCommand, own.forwardCommand);
    KeepOwnIfEmpty(requests.serversList, own.serversList);
    requests_ = std::move(requests);
}

// The handlers capture this, so copies of them must not be called after the view is gone.
ControlRequests CNvrAppView::OwnControlRequests()
{
    ControlRequests r;
    r.connectionState = [this](LONG type, LONG a, LONG b, LONG reserved) {
        return static_cast<HRESULT>(OnNvrConnectionState(type, a, b, reserved));
    };
    r.timelineRequest = [this](int source, LONG requestId, const QString& context, LONG value) {
        return static_cast<HRESULT>(QueueTimelineRequest(source, requestId, context, value));
    };
    r.contextRequest = [this](const QString& context) { return static_cast<HRESULT>(StartContextRequest(context)); };
    r.forwardCommand = [this](int source, const QString& text, LONG kind) {
        return ForwardControlCommand(source, text, kind);
    };
    r.serversList = [this](const XmlNode& parent) {
        XmlNode node = parent;
        return BuildServersListXML(node);
    };
    return r;
}

// ---- All live controls ---------------------------------------------------------------

LRESULT CNvrAppView::CallLiveControls(int monitor, int operation, LONG a, LONG b, LONG c, LONG d,
                                      const QString& text, int includeMonitor0)
{
    // A monitor of 0 or more picks that one control, whatever includeMonitor0 says. With -1 all
    // are reached, but monitor 0 only if includeMonitor0 is set. Any other negative value, such as
    // the -2 from OnRecordControlSettings, reaches all of them including monitor 0.
    for (int i = 0; i < ViewControls::kMonitors; ++i) {
        if (monitor >= 0 && i != monitor)
            continue;
        if (monitor == -1 && i == 0 && !includeMonitor0)
            continue;
        const platform::LiveControl live = state_.controls.live[static_cast<std::size_t>(i)];  // held for the call
        if (!live)
            continue;
        // The operation decides which of a to d and text are used; the rest are ignored. Results
        // of the individual calls are dropped, and the method returns 0 even when no control was
        // reached.
        switch (operation) {
        case 0:
            live.Call(&IRavelLiveCtl::MakeAction, a, b, c, d, text, nullptr);
            break;
        case 1:
            live.Call(&IRavelLiveCtl::SetViewMode, a);
            break;
        case 2:
            // Monitor 0 has no entry set through SetSecondaryMonitorWindow, so show and hide
            // requests concern the secondary windows only.
            if (i > 0) {
                // The lambda may run later from the event queue. QPointer turns null when the
                // widget is destroyed, so the check inside it catches a window closed in the
                // meantime.
                QPointer<QWidget> window = monitorWindows_[static_cast<std::size_t>(i)];
                const auto show = [window, a] {
                    if (!window)
                        return;
                    if (a == SW_HIDE)
                        window->hide();
                    else if (ShowStateOf(a) == ShowState::Minimized)
                        window->showMinimized();
                    else if (ShowStateOf(a) == ShowState::Maximized)
                        window->showMaximized();
                    else
                        window->show();
                };
                // Qt widgets may be touched on the GUI thread only, so a call from another thread
                // is queued to the window and this method returns without waiting for it.
                if (OnGuiThread())
                    show();
                else if (window)
                    platform::PostQueued(window, show);
            }
            break;
        case 3:
            live.Call(&IRavelLiveCtl::SetPair, a, b);
            break;
        case 4:
            live.Call(&IRavelLiveCtl::SetSharedSettingsXML, text, a);
            break;
        // The kind in a comes first here and the text second, the reverse of operation 4.
        case 5:
            live.Call(&IRavelLiveCtl::SetConfigXML, a, text);
            break;
        case 6:
            live.Call(&IRavelLiveCtl::SetProperty, a, platform::Variant(static_cast<std::int32_t>(b)));
            break;
        default:
            break;
        }
    }
    return 0;
}

bool CNvrAppView::HasMonitorControl(int monitor, int required) const
{
    // True here does not mean the index is valid: a monitor at or above kMonitors, or any monitor
    // when required is 0, also passes. Callers that index the arrays afterwards must check the
    // range themselves, as SetMonitorRects does.
    if (monitor == 0 || monitor >= ViewControls::kMonitors || !required)
        return true;
    if (monitor < 0)
        return false;
    const auto m = static_cast<std::size_t>(monitor);
    // A secondary monitor counts only when its control exists and it is also marked open.
    return static_cast<bool>(state_.controls.live[m]) && state_.controls.monitorOpen[m];
}

void CNvrAppView::SetSecondaryMonitorWindow(int monitor, QWidget* window)
{
    if (monitor >= 1 && monitor < ViewControls::kMonitors)
        monitorWindows_[static_cast<std::size_t>(monitor)] = window;
}

int CNvrAppView::SetMonitorRects(int monitor)
{
    // With required as 0 the first test lets everything through, so it is the range checks that
    // refuse a bad index. A valid monitor without a control still returns 0.
    if (!HasMonitorControl(monitor, 0) || monitor < 0 || monitor >= ViewControls::kMonitors)
        return 1;
    const platform::LiveControl live = state_.controls.live[static_cast<std::size_t>(monitor)];
    const std::vector<EdgeRect>& rects = state_.monitorRects;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const EdgeRect& r = rects[i];
        // On a secondary monitor the first rectangle goes out as -1. With three rectangles,
        // monitor 0 gets indexes 0, 1, 2 and monitor 1 gets -1, 1, 2.
        const LONG index = monitor != 0 && i == 0 ? -1 : static_cast<LONG>(i);
        if (live)
            live.Call(&IRavelLiveCtl::SetMonitorRect, r.left, r.top, r.right, r.bottom, index);
        // The search control is served only in the pass for monitor 0, so it gets each rectangle
        // once when the caller goes through all monitors.
        if (monitor == 0 && state_.controls.search)
            state_.controls.search.Call(&IRavelSearchCtl::SetMonitorRect, r.left, r.top, r.right, r.bottom,
                                        static_cast<LONG>(i));
    }
    return 0;
}

// ---- Events ----------------------------------------------------------------------------

HRESULT CNvrAppView::OnLiveControlSettings(int monitor, const QString& text, LONG kind)
{
    // Kinds 0 and 1 are settings the live controls share. They go to every live control except the
    // sender, which already has them, and are then passed on like any other kind.
    if (kind == 0 || kind == 1) {
        for (int i = 0; i < ViewControls::kMonitors; ++i) {
            if (i != monitor)
                CallLiveControls(i, 4, kind, 0, 0, 0, text, 1);
        }
    }
    return OnControlCommand(monitor != 0 ? kSourceSecondaryLive : 0, text, kind);
}

HRESULT CNvrAppView::OnRecordControlSettings(const QString& text, LONG kind)
{
    // The sender is not a live control, so there is none to skip and -2 reaches them all.
    if (kind == 0 || kind == 1)
        CallLiveControls(-2, 4, kind, 0, 0, 0, text, 1);
    return OnControlCommand(1, text, kind);
}

HRESULT CNvrAppView::OnControlCommand(int source, const QString& text, LONG kind)
{
    if (kind == kClientHandlerKind) {
        {
            std::lock_guard lock(state_.settingsLock);
            // Starts at 1, so the limit of monitor 0 is left alone. A secondary monitor with no
            // control, or one not marked open, has its stored video memory limit reset to 0.
            for (int m = 1; m < ViewControls::kMonitors; ++m) {
                const auto i = static_cast<std::size_t>(m);
                if (!state_.controls.live[i] || !state_.controls.monitorOpen[i])
                    state_.settings.m_dVideoMemoryLimit[i] = 0.0;
            }
        }
        // Set after the settings lock is released, so whoever sees the flag can take that lock
        // without waiting for this method.
        state_.flags.clientHandlersChanged.exchange(1);
        return 0;
    }
    // The control hears whether its document went out.
    if (!requests_.forwardCommand)
        return NoOperation("Sending a control's settings to the recorder");
    return requests_.forwardCommand(source, text, kind);
}

// The result is the answer the control gets. S_FALSE is returned for an unknown code, and it
// equals 1, the value IsPresetUsed gives for a preset in use; a control has to read the result by
// the code it sent.
HRESULT CNvrAppView::OnControlNotice(LONG code, LONG a, LONG b)
{
    switch (code) {
    case ControlNotice::DisplayFailure:
        ShowDisplayFailure();
        return S_OK;
    case ControlNotice::SavePresets:
        SavePresetsFile();
        return S_OK;
    case ControlNotice::IsPresetUsed:
        return IsPresetUsed(static_cast<DWORD>(a), b);
    case ControlNotice::PresetDeleted:
        OnPresetDeleted(static_cast<DWORD>(a), b);
        return S_OK;
    case ControlNotice::ReapplyAudioSetup: {
        const platform::LiveControl live = state_.controls.live[0];
        if (!live)
            return E_INVALIDARG;
        QString xml;
        // The audio setup is read from the live control of monitor 0 and written back to the same
        // control through operation 5. If the read gives anything but S_OK, nothing is written,
        // and the notice is still answered with S_OK.
        if (live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::AudioSetup, &xml) == S_OK)
            CallLiveControls(0, 5, LiveXmlKind::AudioSetup, 0, 0, 0, xml, 1);
        return S_OK;
    }
    default:
        return S_FALSE;
    }
}

HRESULT CNvrAppView::ControlConnectionRequest(LONG type, LONG a, LONG b, LONG reserved)
{
    if (!requests_.connectionState)
        return NoOperation("A control's connection request");
    return requests_.connectionState(type, a, b, reserved);
}

HRESULT CNvrAppView::ControlTimelineRequest(int source, LONG requestId, const QString& context, LONG value)
{
    if (!requests_.timelineRequest)
        return NoOperation("A control's timeline request");
    return requests_.timelineRequest(source, requestId, context, value);
}

HRESULT CNvrAppView::ControlContextRequest(const QString& context)
{
    if (!requests_.contextRequest)
        return NoOperation("The record control's context request");
    return requests_.contextRequest(context);
}

// Answers S_OK even when there is no statistics window provider and nothing is shown.
HRESULT CNvrAppView::ShowCameraStats(LONG cameraKey)
{
    if (IStatsWindows* stats = StatsWindows())
        stats->ShowStatsWindow(cameraKey);
    return S_OK;
}

void CNvrAppView::OnMonitorReady(LONG command, LONG high, LONG low)
{
    RouteConnectionRequest(ConnectionSource::Monitor, command, high, low);
}

// ---- Presets ---------------------------------------------------------------------------

int CNvrAppView::IsPresetUsed(DWORD cameraKey, int preset)
{
    // A preset is in use in two ways: an enabled go-to-preset action of the camera itself points
    // at it, or a tour step in any camera's go-to-preset action does.
    std::lock_guard lock(state_.cameraLock);
    bool used = false;
    ForEachPresetAction(state_.cameras, [&](const CCameraInfo& owner, const PresetActionEntry& action) {
        // ForEachPresetAction cannot be stopped early, so once a use is found the remaining
        // actions are just passed over.
        if (used)
            return;
        if (owner.GetCameraKey() == cameraKey && action.enabled && action.preset == preset)
            used = true;
        // Steps name their own camera and count even if the action is disabled. A disabled action
        // of camera 5 whose tour visits preset 3 of camera 9 makes that preset used.
        for (const PresetTourStep& step : action.tour) {
            if (step.cameraKey == cameraKey && step.preset == preset)
                used = true;
        }
    });
    return used ? 1 : 0;
}

void CNvrAppView::OnPresetDeleted(DWORD cameraKey, int preset)
{
    // Deleting a preset moves the higher ones down by one, and the stored references must follow.
    // After preset 3 is deleted, an action on 5 becomes 4, one on 2 stays, and one on 3 is
    // disabled and loses its preset name.
    std::lock_guard lock(state_.cameraLock);
    ForEachPresetAction(state_.cameras, [&](const CCameraInfo& owner, PresetActionEntry& action) {
        if (owner.GetCameraKey() == cameraKey) {
            // Every go-to-preset action of the camera follows the renumbering,
            // enabled or not, so that a disabled one cannot later point at
            // another preset.
            if (action.preset == preset) {
                action.enabled = 0;
                action.presetName.clear();
            } else if (action.preset > preset) {
                --action.preset;
            }
        }
        // Tour steps on the camera's presets, in every camera's actions.
        auto& tour = action.tour;
        // Removal must come before the renumbering. With preset 3 deleted, steps 2, 3, 4 become 2,
        // 4 and then 2, 3. Renumbered first, step 4 would turn into 3 and be removed as well.
        tour.erase(std::remove_if(tour.begin(), tour.end(),
                                  [&](const PresetTourStep& s) { return s.cameraKey == cameraKey && s.preset == preset; }),
                   tour.end());
        for (PresetTourStep& step : tour) {
            if (step.cameraKey == cameraKey && step.preset > preset)
                --step.preset;
        }
    });
}

void CNvrAppView::ShowDisplayFailure()
{
    // The exchange returns the old value, so even if several controls report a failure at the same
    // time only the first caller shows the message.
    if (state_.flags.displayFailureShown.exchange(1))
        return;
    const QString text = LangText(
        u"COMMON", u"msg_fail_display",
        QStringLiteral("Failed to initialize display. Please check\nthe following conditions for normal operation:\n\n"
                       "(1) Graphics card has the memory of equal or larger than 128MB to run CMS and\nSearch "
                       "simultaneously\n(2) DirectX 9.0 or newer version is installed\n(3) Device driver for the "
                       "graphics card is properly installed and the color\nmode is 32-bit mode\n(4) Hardware "
                       "acceleration for the graphics card is set to\nMax"),
        512);
    const QString caption = LangText(u"COMMON", u"msg_error_caption", QStringLiteral("Oriel error"), 255);
    platform::ShowMessage(this, text, caption, platform::MB_OK);
}

// ---- Event handlers in the settings file ----------------------------------------------

int CNvrAppView::AddEventHandlerSettings(const XmlNode& xmldata)
{
    // Returns 1 without a node to write to; otherwise the result is that of WriteHandlers. The
    // lock keeps cameras, client handlers and schedules consistent with each other while they are
    // written.
    if (!xmldata)
        return 1;
    std::lock_guard lock(state_.cameraLock);
    return keep_.WriteHandlers(xmldata, state_.cameras, state_.camerasRecorder, state_.clientHandlers,
                               state_.handlerSchedules);
}

void CNvrAppView::ReadEventHandlerSettings(const XmlNode& root)
{
    HandlerScheduleList builtIns;
    {
        std::lock_guard lock(state_.cameraLock);
        // The first two schedules are the built-in ones. With fewer than two present the list is
        // emptied first, so that rebuilding does not leave a leftover in front of them or double
        // one.
        if (state_.handlerSchedules.size() < 2) {
            state_.handlerSchedules.clear();
            AddBuiltInSchedules();
        }
        const std::size_t count = std::min<std::size_t>(2, state_.handlerSchedules.size());
        // Copied so that the parsing below can run without holding cameraLock.
        builtIns.assign(state_.handlerSchedules.begin(),
                        state_.handlerSchedules.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Read aside, then swapped in at once.
    HandlerSections sections = handlersettings::Read(root, builtIns);
    // Taken a second time because the first lock ended with its block. The lists may have changed
    // in between, so InstallHandlers is handed the current ones and not anything remembered from
    // before the parsing.
    std::lock_guard lock(state_.cameraLock);
    keep_.InstallHandlers(std::move(sections), &state_.cameras, &state_.clientHandlers, &state_.handlerSchedules,
                          state_.camerasRecorder);
}
