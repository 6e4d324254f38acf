// CNvrAppView: the apply notifications of the setup pages, the schedule
// dialogs' applies, the timeline requests and the event-log filter.
//
// Not built yet: the handlers that still answer E_NOTIMPL (nothing was applied).

#include "view/NvrAppView.h"

#include <QLoggingCategory>
#include <atomic>

#include "common/Language.h"
#include "common/VirtualEventScheduleStore.h"
#include "common/XmlEscape.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "view/ApplyRules.h"
#include "view/ContextRequestQueue.h"
#include "view/LogEventFilter.h"
#include "view/RecordSettingsXml.h"
#include "view/SetupPages.h"
#include "view/TimelineWorker.h"

Q_LOGGING_CATEGORY(lcViewApply, "wardwell.view.apply")

namespace {

constexpr int kLogFilterTimeoutS = 20;
constexpr std::uint32_t kLogFilterRetryMs = 1000;
constexpr int kQueuedTimeoutS = 20;
constexpr int kSynchronousTimeoutS = 30;
// The thread of a synchronous command sent while the GUI thread waits.
constexpr const char* kSynchronousSend = "&SynchronousSend";
constexpr int kMpegTsChangeMask = 256;  // the network page's bit of the setup dialog's change mask

}  // namespace

// The record setup page: its cameras and options into the view, the
// send-only-modified option to the recorder, then the files and the servers
// configuration. When the recorder refuses the option, nothing more is done
// and the page keeps its changes for the next apply.
LRESULT CNvrAppView::OnApplyRecordValues()
{
    const int getVideoSettings =
        applySeams_.recordGetVideoSettings ? applySeams_.recordGetVideoSettings() : state_.display.getVideoSettings;
    const int sendOnlyModified =
        applySeams_.recordSendOnlyModified ? applySeams_.recordSendOnlyModified() : state_.sendOnlyModified.load();
    TakeCamerasFromDialog([&] { state_.display.getVideoSettings = getVideoSettings; });
    const HRESULT hr = SendWhileWaiting(kelm::kCmdSetRecordValues,
                                        recordsettings::SendOnlyModifiedXml(sendOnlyModified != 0),
                                        kSynchronousTimeoutS);
    if (hr != S_OK) {
        qCWarning(lcViewApply) << "The recorder did not take the recording values option";
        ShowFailedSettings();
        return E_FAIL;
    }
    state_.sendOnlyModified = sendOnlyModified != 0 ? 1 : 0;
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    RebuildServersConfig();
    return 0;
}

LRESULT CNvrAppView::OnApplyStorage()
{
    return E_NOTIMPL;
}

// The camera page applied (lParam 0), or the reconnection corrected the
// recorder's camera list (lParam 1: groups, relays and the default camera
// login stay as they are).
LRESULT CNvrAppView::OnCamerasChanged(LPARAM lParam)
{
    if (lParam == 0) {
        if (ICameraRegistration* page = applySeams_.cameraRegistration ? applySeams_.cameraRegistration() : nullptr) {
            {
                std::lock_guard lock(state_.cameraLock);
                page->GetGroups(&state_.groups);
                page->GetRelays(&state_.relays);
            }
            QString login;
            QString password;
            int useDefault = 1;
            page->GetOnvifDefaults(&login, &password, &useDefault);
            std::lock_guard lock(state_.settingsLock);
            state_.settings.m_bstrOnvifId = login;
            state_.settings.m_bstrOnvifPassword = password;
            state_.settings.m_bOnvifUseDefault = useDefault;
        }
        TakeCamerasFromDialog();
    }
    if (applySeams_.getServerListXML)
        state_.controls.record.Call(&IRavelRecordCtl::SetServerListXML, applySeams_.getServerListXML(), 0);
    RebuildServersConfig();
    if (applySeams_.setLiveServersXML)
        applySeams_.setLiveServersXML(2, -1, 1);
    BuildPrivilegesXML();
    return 0;
}

LRESULT CNvrAppView::OnApplyVideoEncoding()
{
    return E_NOTIMPL;
}

// The automatic control page: its screen modes into the view, saved, to the
// live controls.
LRESULT CNvrAppView::OnApplyScreenModes()
{
    if (const auto* modes = applySeams_.setupScreenModes ? applySeams_.setupScreenModes() : nullptr)
        modes->CopyToList(state_.screenModes);
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    if (applySeams_.setLiveSettingsXML) {
        applySeams_.setLiveSettingsXML(1);
        applySeams_.setLiveSettingsXML(0);
    }
    RebuildServersConfig();
    return 0;
}

LRESULT CNvrAppView::OnApplyClientSettings()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyGeneralSettings()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplySerialSetup()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyAudioSetup()
{
    return E_NOTIMPL;
}

LRESULT CNvrAppView::OnApplyUserAccounts()
{
    return E_NOTIMPL;
}

// The sensor and alarm page: its cameras into the view, the server list to
// the record control, the cameras' alarms to the live controls.
LRESULT CNvrAppView::OnApplySensorAlarms()
{
    TakeCamerasFromDialog();
    if (applySeams_.getServerListXML)
        state_.controls.record.Call(&IRavelRecordCtl::SetServerListXML, applySeams_.getServerListXML(), 0);
    RebuildServersConfig();
    if (applySeams_.setLiveServersXML)
        applySeams_.setLiveServersXML(4, -1, 1);
    return 0;
}

LRESULT CNvrAppView::OnApplyHolidays()
{
    return E_NOTIMPL;
}

// WM_APP+150: wParam the kind, lParam a `const QString*` (the general
// schedules document), valid for the call.
LRESULT CNvrAppView::OnGeneralScheduleApply(WPARAM wParam, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return E_INVALIDARG;
    switch (wParam) {
    case 0:
    case 1: {
        CNetworkMngr* manager = state_.manager.load();
        return manager ? manager->SetCmd(kelm::kCmdSetGeneralSchedule, *text, false, kQueuedTimeoutS) : E_FAIL;
    }
    case 2:
        return state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Schedules, *text);
    default:
        return E_INVALIDARG;
    }
}

// WM_APP+151: lParam a `const QString*` (the time-events document), valid for
// the call. The cameras take their time events' schedules, and the document
// goes to the recorder.
LRESULT CNvrAppView::OnVirtualEventSchedule(WPARAM, LPARAM lParam)
{
    const auto* text = reinterpret_cast<const QString*>(lParam);
    if (!text)
        return 1;
    XmlNode root;
    if (CreateNodeFromXmlText(*text, &root) != S_OK)
        return E_INVALIDARG;
    CVirtualEventScheduleStore store;
    if (const HRESULT hr = store.SetXML(root); FAILED(hr))
        return hr;
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (!camera)
                continue;
            const VirtualEventEntry self(camera->GetAddress(), camera->GetPort().toUInt(),
                                         camera->ChannelNumber() - 1, 0);
            for (int i = 0; i < CVirtualEventScheduleStore::kEvents; ++i)
                for (const VirtualEventEntry& entry : store.Entries(i))
                    if (entry.address == self.address &&
                        (!entry.native || (entry.port == self.port && entry.channel == self.channel)))
                        camera->SetVirtualEvent(i, entry.schedule);
        }
    }
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return E_FAIL;
    const HRESULT hr = manager->SetCmd(kelm::kCmdSetVirtualEventSchedule, *text, false, kQueuedTimeoutS);
    return FAILED(hr) ? hr : 0;
}

HRESULT CNvrAppView::SendWhileWaiting(int code, const QString& text, int timeoutS)
{
    if (!state_.manager.load())
        return E_FAIL;
    auto result = std::make_shared<std::atomic<HRESULT>>(E_FAIL);
    const bool ran = RunWhileWaiting(kSynchronousSend, [this, code, text, timeoutS, result](ViewThreadContext&) {
        CNetworkMngr* manager = state_.manager.load();
        result->store(manager ? manager->SetCmd(code, text, true, timeoutS) : E_FAIL);
    });
    if (!ran) {
        qCWarning(lcViewApply) << "A synchronous command could not start";
        return E_FAIL;
    }
    return result->load();
}

// ---- Servers configuration, control requests, privileges ---------------------------

bool CNvrAppView::ServersConfigText(int mask, QString* out)
{
    if (applySeams_.buildServersConfigXML) {
        *out = applySeams_.buildServersConfigXML(mask, 0);
        return true;
    }
    return BuildServersConfigXML(out, mask, 0) == 0;
}

void CNvrAppView::RebuildServersConfig()
{
    if (!applySeams_.setupChanged || !applySeams_.setupChanged())
        return;
    const int mask = applySeams_.setupChangeMask ? applySeams_.setupChangeMask() : 0;
    QString text;
    if (!ServersConfigText(mask, &text)) {
        qCWarning(lcViewApply) << "The servers configuration could not be built; the change stays flagged";
        return;
    }
    CNetworkMngr* manager = state_.manager.load();
    if (!manager || manager->SetCmd(kelm::kCmdSetServersConfig, text, false, kQueuedTimeoutS) != S_OK)
        return;  // nothing queued: the change stays flagged for the next apply
    if (applySeams_.clearSetupChanged)
        applySeams_.clearSetupChanged();
}

void CNvrAppView::ForwardControlCommand(int source, const QString& text, int kind)
{
    const ControlCommandRoute route = RouteControlCommand(kind);
    CNetworkMngr* manager = state_.manager.load();
    if (route.command != 0) {
        if (manager)
            manager->SetCmd(route.command, text, false, kQueuedTimeoutS);
        if (route.connectState >= 0) {
            if (applySeams_.setConnectStateFromXML)
                applySeams_.setConnectStateFromXML(text, route.connectState);
            else
                SetConnectStateFromXML(text, route.connectState);
        }
    }
    if (route.shareExclusive) {
        if (source != 0)
            state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::ExclusiveText, -1, 0, text,
                                         nullptr);
        if (source != 1)
            state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::ExclusiveText,
                                        platform::Variant(text));
        state_.exclusiveModeText = text;
    }
    if (route.mpegTs) {
        if (applySeams_.setMPEGTSDestination)
            applySeams_.setMPEGTSDestination(text);
        if (applySeams_.setLiveServersXML)
            applySeams_.setLiveServersXML(2, -1, 1);
        QString servers;
        if (manager && ServersConfigText(kMpegTsChangeMask, &servers))
            manager->SetCmd(kelm::kCmdSetServersConfig, servers, false, kQueuedTimeoutS);
    }
}

void CNvrAppView::BuildPrivilegesXML()
{
    const PrivilegesDocument document = BuildPrivilegesDocument();
    state_.controls.record.Call(&IRavelRecordCtl::SetPrivilegesXML, platform::Variant(document.forRecord));
    for (platform::LiveControl& live : state_.controls.live)
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Privileges, document.whole);
}

void CNvrAppView::TakeCamerasFromDialog(const std::function<void()>& alsoUnderLock)
{
    const CCameraListHolder<CCameraInfo>* dialog = applySeams_.setupCameras ? applySeams_.setupCameras() : nullptr;
    std::lock_guard lock(state_.cameraLock);
    if (dialog) {
        const ConfigIdMap ids = CollectConfigIds(state_.cameras);
        dialog->CopyToList(state_.cameras);
        ApplyConfigIds(ids, state_.cameras);
    }
    if (alsoUnderLock)
        alsoUnderLock();
}

namespace {

void ShowSettingsFailure(QWidget* parent, const QString& text)
{
    platform::ShowMessage(parent, text, LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONERROR);
}

}  // namespace

void CNvrAppView::ShowFailedSettings()
{
    ShowSettingsFailure(this, QStringLiteral("Failed settings."));
}

void CNvrAppView::ReportDroppedCommand(int code)
{
    // The code only: the command's text can hold passwords.
    threads_->PostToGui([this, code] { ShowSettingsFailure(this, QStringLiteral("Failed settings. (%1)").arg(code)); });
}

// ---- The event-log filter --------------------------------------------------------

void CNvrAppView::StartLogEventsRoutine()
{
    threads_->Start(viewthread::kLogEvents, [this](ViewThreadContext& context) { GetLogEventsRoutine(context); });
}

void CNvrAppView::GetLogEventsRoutine(ViewThreadContext& context)
{
    // Every camera event is logged unless the recorder says otherwise. The
    // table is filled at dialog initialisation, before this thread starts.
    std::uint64_t allCameraEvents = 0;
    for (const EventTypeInfo& row : state_.cameraEvents)
        allCameraEvents |= row.mask;
    for (;;) {
        CNetworkMngr* manager = state_.manager.load();
        if (manager && manager->GetControlPeer() > 0) {
            QString reply;
            if (manager->GetData(kelm::kCmdGetLogEvents, &reply, kLogFilterTimeoutS) == S_OK) {
                if (const auto filter = ReadLogEventFilter(reply, allCameraEvents)) {
                    threads_->PostToGui([this, filter = *filter] {
                        if (windows_.events)
                            windows_.events->SetLogFilter(filter.serverEvents, filter.localEvents);
                        if (windows_.host)
                            windows_.host->EventLogReady();
                    });
                    context.WaitStop(kLogFilterRetryMs);
                    return;
                }
                // A reply without a document is not the recorder's filter: ask again.
                qCWarning(lcViewApply) << "The event-log filter reply holds no document; asked again";
            }
        }
        if (context.WaitStop(kLogFilterRetryMs))
            return;
    }
}

// ---- Timeline requests -----------------------------------------------------------

LRESULT CNvrAppView::QueueTimelineRequest(int source, LONG requestId, const QString& context, LONG value)
{
    if (!timeline_) {
        timeline_ = std::make_unique<TimelineWorker>(
            [this](const TimelineRequest& request) { PutTimelineRequest(request); },
            [this](TimelineRequest* out) { return TakeTimelineRequest(out); },
            [this](const QString& request, QString* answer) {
                CNetworkMngr* manager = state_.manager.load();
                return manager ? manager->Request2(kelm::kCmdGetRecordedPeriods, request, answer) : E_FAIL;
            },
            [this](const QString& answer) {
                // The control on screen gets the answer: in recording mode the
                // record control, in live mode the live control of monitor 0.
                switch (state_.flags.viewMode.load()) {
                case 0:
                    state_.controls.record.Call(&IRavelRecordCtl::SetTimelineXML, answer);
                    break;
                case 1:
                    state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::TimelineAnswer, answer);
                    break;
                default:
                    break;
                }
            });
    }
    TimelineRequest request;
    request.source = source;
    request.context = context.isNull() ? QStringLiteral("") : context;
    request.value = value;
    request.request = TimelineWorker::BuildRequestText(requestId, context);
    if (timeline_->Queue(request)) {
        state_.flags.timelineStop = 0;
        if (!threads_->IsStarted(viewthread::kTimeline))
            threads_->Start(viewthread::kTimeline, [this](ViewThreadContext& thread) {
                timeline_->Serve(thread, state_.flags.timelineStop);
            });
        timeline_->Wake();
    }
    return 0;
}

void CNvrAppView::StopTimelineRequests()
{
    state_.flags.timelineStop = 1;
    threads_->Stop(viewthread::kTimeline);
}

// ---- Context requests ------------------------------------------------------------

LRESULT CNvrAppView::StartContextRequest(const QString& context)
{
    if (!contexts_)
        contexts_ = std::make_unique<ContextRequestQueue>([this](const QString& text) { RequestRecordContext(text); });
    contexts_->Push(context);
    if (!threads_->IsStarted(viewthread::kContext))
        threads_->Start(viewthread::kContext, [this](ViewThreadContext& thread) { contexts_->Serve(thread); });
    return 0;
}

void CNvrAppView::RequestRecordContext(const QString& context)
{
    const QString text = QStringLiteral("<server><context>%1</context></server>").arg(XmlEscape(context));
    // A request that failed gives an empty answer.
    QString first = QStringLiteral("");
    QString second = QStringLiteral("");
    if (CNetworkMngr* manager = state_.manager.load()) {
        if (manager->Request2(kelm::kCmdGetCameraContext, text, &first) != S_OK)
            first = QStringLiteral("");
        if (manager->Request2(kelm::kCmdGetCameraContext2, text, &second) != S_OK)
            second = QStringLiteral("");
    }
    state_.controls.record.Call(&IRavelRecordCtl::SetContextAnswers, first, second);
}
