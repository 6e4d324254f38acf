// CNvrAppView: the recorder's notifications (WM_APP+1 to +4), their queues,
// the event workers, and the handlers' actions.
//
// The network manager posts to the notify window (NotifyWindow.h), which runs
// on a thread of its own. Camera events, recorder events and system warnings
// each go from there into a bounded queue of their own and are processed by a
// worker (NotificationEvents.h says what a text means). The workers hand their results on without waiting
// for anyone: log lines go to the GUI thread in batches, control actions are
// queued calls on the GUI thread with a bound on those in flight, pop-ups,
// mail and sound go to the outputs the program handed in (ViewHost.h), each
// of which returns at once. Tour and schedule commands reach the GUI thread
// through the notify window's bounded hand-off and are carried out there.

#include <QCoreApplication>
#include <QHostAddress>
#include <QThread>
#include <chrono>
#include <deque>
#include <exception>
#include <vector>

#include "platform/Log.h"
#include "platform/controls/RavelLiveCtl.h"
#include "view/EventActions.h"
#include "view/MailSettings.h"
#include "view/NvrAppView.h"
#include "view/RateLimitedReport.h"

namespace {

constexpr std::size_t kMaxPendingLogLines = 4096;  // lines waiting for the GUI thread
constexpr std::size_t kLogBatch = 256;             // lines written per GUI-thread turn
constexpr int kMaxControlActionsInFlight = 256;
constexpr std::size_t kWorkerBatch = 64;           // texts a worker takes at once

// Whether the recorder the manager talks to runs on this machine.
bool IsLocalRecorder(const QString& address)
{
    if (address.isEmpty() || address.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress host(address);
    return !host.isNull() && host.isLoopback();
}

}  // namespace

struct CNvrAppView::Notifications {
    NotificationQueue server{"camera events"};
    NotificationQueue local{"recorder events"};
    NotificationQueue system{"system warnings"};

    // Read-only once the workers run.
    WarningTexts warnings = WarningTexts::Load();
    std::vector<EventTypeInfo> cameraEvents;
    std::vector<EventTypeInfo> systemEvents = SystemEventTable();

    RateLimitedReport malformed{"Recorder notifications that are not XML, dropped"};
    RateLimitedReport failed{"Recorder notifications that failed, dropped"};
    RateLimitedReport droppedLines{"Event-log lines dropped while the GUI thread was busy"};
    RateLimitedReport droppedActions{"Control actions refused while too many were in flight"};
    RateLimitedReport droppedMail{"Event mails dropped"};

    std::mutex logLock;
    std::deque<EventLogEntry> pendingLines;
    bool flushPosted = false;

    std::shared_ptr<std::atomic<int>> actionsInFlight = std::make_shared<std::atomic<int>>(0);
    std::function<void()> refreshRecorders;
};

// ---- Intake (the notify window's thread; the GUI thread for texts posted to the view) ----

namespace {

LRESULT Enqueue(NotificationQueue* queue, const ViewThreads& threads, WPARAM wParam)
{
    std::unique_ptr<QString> text = TakeNotificationText(wParam);
    if (!text)
        return 0;
    // After the stop the text is freed here and never processed.
    if (queue && !threads.IsStopping())
        queue->Push(std::move(text));
    return 0;
}

}  // namespace

LRESULT CNvrAppView::OnServerEventMessage(WPARAM wParam)
{
    return Enqueue(NotificationQueueOf(WM_NVR_SERVER_EVENT), *threads_, wParam);
}

LRESULT CNvrAppView::OnLocalEventMessage(WPARAM wParam)
{
    return Enqueue(NotificationQueueOf(WM_NVR_LOCAL_EVENT), *threads_, wParam);
}

LRESULT CNvrAppView::OnSystemEventMessage(WPARAM wParam)
{
    return Enqueue(NotificationQueueOf(WM_NVR_SYSTEM_EVENT), *threads_, wParam);
}

NotifyWindow::Routes CNvrAppView::NotifyRoutes()
{
    NotifyWindow::Routes routes;
    // On the notify window's thread: the queues and the stop test are safe there.
    routes.queue = [this](UINT msg, WPARAM text) { Enqueue(NotificationQueueOf(msg), *threads_, text); };
    routes.postToGui = [this](std::function<void()> call) { threads_->PostToGui(std::move(call)); };
    routes.deliver = [this](UINT msg, WPARAM wParam, LPARAM lParam) { ProcessWindowMessage(msg, wParam, lParam); };
    return routes;
}

NotificationQueue* CNvrAppView::NotificationQueueOf(UINT msg) const
{
    if (!notifications_)
        return nullptr;
    switch (msg) {
    case WM_NVR_SERVER_EVENT: return &notifications_->server;
    case WM_NVR_LOCAL_EVENT: return &notifications_->local;
    case WM_NVR_SYSTEM_EVENT: return &notifications_->system;
    default: return nullptr;
    }
}

LRESULT CNvrAppView::OnTourCommand(WPARAM wParam)
{
    std::unique_ptr<QString> text = TakeNotificationText(wParam);
    if (!text)
        return 0;
    if (threads_->IsStopping() || state_.flags.closing)
        return 0;
    pugi::xml_document document;
    const pugi::xml_node root = NotificationRoot(document, *text);
    if (!root)
        return 1;
    auto attribute = [&root](const char* name) { return QString::fromUtf8(root.attribute(name).value()); };
    const QString login = attribute("login");
    const QString cmd = attribute("cmd");
    const QString tour = attribute("tour");
    const QString camera = attribute("cam_address");
    if (!IsPtzAllowedNow(login))
        return 0;
    platform::LiveControl& live = state_.controls.live[0];
    if (cmd.compare(u"tour_select", Qt::CaseInsensitive) == 0)
        live.Call(&IRavelLiveCtl::TourCommand, camera, 0, 0, 8, 0, 0, tour);
    else if (cmd.compare(u"tour_deselect", Qt::CaseInsensitive) == 0)
        live.Call(&IRavelLiveCtl::TourCommand, camera, 0, 0, 8, 1, 0, QStringLiteral(""));
    else if (cmd.compare(u"schedule_select", Qt::CaseInsensitive) == 0)
        live.Call(&IRavelLiveCtl::TourCommand, camera, 0, 0, 8, 0, 1, QStringLiteral(""));
    return 0;
}

// ---- Workers ------------------------------------------------------------------------------

void CNvrAppView::StartEventWorkers()
{
    MakeNotificationState();
    std::shared_ptr<Notifications> n = notifications_;
    // The language's event names (the state may have been made before they were read).
    n->cameraEvents = state_.cameraEvents.empty() ? CameraEventTable() : state_.cameraEvents;

    // The camera the recorder names, copied under the camera-list lock.
    auto lookup = [this](const QString& address) -> std::optional<EventCamera> {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (camera && IsCameraEventAddress(*camera, address))
                return EventCamera{camera->GetName(), camera->GetUniqueId(), camera->GetConfigId(),
                                   camera->ChannelNumber(), camera->GetEventHandlers()};
        }
        return std::nullopt;
    };

    using Process = NotificationOutcome (*)(const pugi::xml_node&, const NotificationContext&);
    auto worker = [this, n, lookup](NotificationQueue& queue, Process process, const char* exceptionText) {
        return [this, n, lookup, &queue, process, exceptionText](ViewThreadContext& context) {
            // Texts are taken a batch at a time under one lock, and the batch
            // shares one reading of the clock; each is still processed alone.
            std::vector<std::unique_ptr<QString>> batch;
            batch.reserve(kWorkerBatch);
            NotificationContext nc;
            nc.texts = &state_.texts;
            nc.warnings = &n->warnings;
            nc.cameraEvents = n->cameraEvents;
            nc.lookup = lookup;
            while (!state_.flags.closing) {
                const int woke = context.WaitAny({&queue.Ready()});
                if (woke == ViewThreadContext::kStopped)
                    return;
                if (woke != 0)
                    continue;
                batch.clear();
                if (queue.PopBatch(batch, kWorkerBatch) == 0)
                    continue;
                nc.now = LocalNow();
                for (std::unique_ptr<QString>& text : batch) {
                    // Once the view stops, the texts left are freed unprocessed.
                    if (state_.flags.closing || context.StopRequested())
                        break;
                    if (!text)
                        continue;
                    try {
                        pugi::xml_document document;
                        const pugi::xml_node root = NotificationRoot(document, *text);
                        text.reset();
                        if (!root) {
                            n->malformed.Count();
                            continue;
                        }
                        CarryOut(process(root, nc));
                    } catch (const std::exception& e) {
                        qCWarning(lcView) << exceptionText << e.what();
                        n->failed.Count();
                    } catch (...) {
                        qCWarning(lcView) << exceptionText;
                        n->failed.Count();
                    }
                }
            }
        };
    };
    threads_->Start(viewthread::kServerEvents,
                    worker(n->server, &ProcessServerEvent, "Exception in CNvrAppView::ServerEventNotify"));
    threads_->Start(viewthread::kLocalEvents,
                    worker(n->local, &ProcessLocalEvent, "HandlerCorruption: Exception in CNvrAppView::LocalEventNotify"));
    threads_->Start(viewthread::kSystemEvents, worker(n->system, &ProcessSystemEvent,
                                                      "HandlerCorruption: Exception in CNvrAppView::SystemEventNotify"));
}

void CNvrAppView::CarryOut(NotificationOutcome outcome)
{
    Notifications& n = *notifications_;
    // The list the view holds is not the recorder's any more: it is read
    // again before anything is written over it (never the new id onto the
    // values of before).
    if (outcome.configurationChanged)
        MarkCamerasChanged();
    if (outcome.stopLocalRecorder) {
        // The service is stopped from the GUI thread, never on the worker.
        threads_->PostToGui([this] {
            CNetworkMngr* manager = state_.manager.load();
            if (manager && IsLocalRecorder(manager->GetAddress()))
                manager->StopNVRS(true);
        });
    }
    if (outcome.popup && windows_.popups)
        windows_.popups->NotifyCriticalEvent(outcome.popup->message, outcome.popup->caption, outcome.popup->record);
    if (outcome.log)
        QueueEventLogLine(std::move(*outcome.log));
    if (outcome.runHandlers) {
        ExecuteEventActions(outcome.camera ? &*outcome.camera : nullptr, outcome.mask, outcome.state,
                            outcome.executorText);
    }
    (void)n;
}

void CNvrAppView::QueueEventLogLine(EventLogEntry line)
{
    Notifications& n = *notifications_;
    bool post = false;
    {
        std::lock_guard lock(n.logLock);
        if (n.pendingLines.size() >= kMaxPendingLogLines) {
            n.droppedLines.Count();
            return;
        }
        n.pendingLines.push_back(std::move(line));
        post = !std::exchange(n.flushPosted, true);
    }
    if (post)
        threads_->PostToGui([this] { FlushEventLogLines(); });
}

void CNvrAppView::FlushEventLogLines()
{
    if (!notifications_)
        return;
    Notifications& n = *notifications_;
    std::vector<EventLogEntry> batch;
    bool more = false;
    {
        std::lock_guard lock(n.logLock);
        const std::size_t count = std::min(kLogBatch, n.pendingLines.size());
        batch.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(n.pendingLines.front()));
            n.pendingLines.pop_front();
        }
        more = !n.pendingLines.empty();
        n.flushPosted = more;
    }
    for (const EventLogEntry& line : batch)
        AddEventLogLine(line.source, line.text, line.serverId, line.mask, line.time);
    if (more)
        threads_->PostToGui([this] { FlushEventLogLines(); });
}

void CNvrAppView::StopNotificationIntake()
{
    if (!notifications_)
        return;
    notifications_->server.Close();
    notifications_->local.Close();
    notifications_->system.Close();
}

void CNvrAppView::ReleaseNotificationQueues()
{
    if (!notifications_)
        return;
    notifications_->server.Clear();
    notifications_->local.Clear();
    notifications_->system.Clear();
    std::lock_guard lock(notifications_->logLock);
    notifications_->pendingLines.clear();
}

std::uint64_t CNvrAppView::DroppedControlActions() const
{
    return notifications_ ? notifications_->droppedActions.Total() : 0;
}

std::uint64_t CNvrAppView::DroppedEventLogLines() const
{
    return notifications_ ? notifications_->droppedLines.Total() : 0;
}

void CNvrAppView::ClearRecorderEventQueues()
{
    if (!notifications_)
        return;
    notifications_->server.Clear();
    notifications_->local.Clear();
}

void CNvrAppView::SetRecorderListRefresh(std::function<void()> refresh)
{
    if (!notifications_)
        MakeNotificationState();
    if (!refresh)
        refresh = [this] { SetSearchSettingsXML(32); };
    notifications_->refreshRecorders = std::move(refresh);
}

void CNvrAppView::RefreshRecorderList()
{
    if (notifications_ && notifications_->refreshRecorders)
        notifications_->refreshRecorders();
}

void CNvrAppView::MakeNotificationState()
{
    if (notifications_)
        return;
    notifications_ = std::make_shared<Notifications>();
    notifications_->cameraEvents = state_.cameraEvents.empty() ? CameraEventTable() : state_.cameraEvents;
    // The cameras read again (their configuration ids): the search control's recorder list again.
    notifications_->refreshRecorders = [this] { SetSearchSettingsXML(32); };
}

// ---- Handler actions --------------------------------------------------------------------

void CNvrAppView::ExecuteEventActions(const EventCamera* camera, std::uint64_t mask, int state, const QString& text)
{
    if (state_.flags.closing)
        return;
    HandlerEvent event;
    event.withCamera = camera != nullptr;
    event.cameraKey = camera ? camera->key : 0;
    event.mask = mask;
    event.state = state;
    event.now = LocalNow();
    std::vector<PlannedAction> plan;
    {
        std::lock_guard lock(state_.cameraLock);
        plan = PlanEventActions(camera ? camera->handlers : state_.clientHandlers, state_.handlerSchedules,
                                state_.holidays, event);
    }
    for (PlannedAction& action : plan) {
        switch (action.kind) {
        case PlannedAction::Kind::Sound:
            // One sound per action entry: a sound still playing is not started again.
            if (!windows_.sound || !action.marker || !action.marker->TryStart())
                break;
            windows_.sound->PlayWave(action.path, action.repeat, [marker = action.marker] { marker->Finish(); });
            break;
        case PlannedAction::Kind::Mail: {
            if (!windows_.mail)
                break;
            MailEvent mail;
            mail.time = event.now;
            mail.mask = mask;
            mail.on = state > 0;
            mail.withCamera = camera != nullptr;
            mail.cameraName = camera ? camera->name : QString();
            mail.comment = text;
            mail.entryText = action.mailText;
            const QString body = BuildEventMailBody(state_.texts, notifications_ ? notifications_->cameraEvents
                                                                                 : std::vector<EventTypeInfo>{},
                                                    notifications_ ? notifications_->systemEvents
                                                                   : std::vector<EventTypeInfo>{},
                                                    mail);
            if (!windows_.mail->SendMail(MailSettingsOf(state_.SettingsCopy()), body, state_.texts.localEventLabel) &&
                notifications_)
                notifications_->droppedMail.Count();
            break;
        }
        case PlannedAction::Kind::Control:
            StartMakeAction(1, action.target, action.cameraKey, action.id, action.param, action.dwell, action.text);
            break;
        }
    }
}

HRESULT CNvrAppView::StartMakeAction(int async, int target, LONG cameraKey, LONG id, LONG param, LONG dwell,
                                     const QString& text)
{
    if (target != 0 && target != -1)
        return E_INVALIDARG;
    // The controls of the target, on the GUI thread (secondary monitors only while open).
    auto call = [this, target, cameraKey, id, param, dwell, text]() -> HRESULT {
        HRESULT first = state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, cameraKey, id, param, dwell, text,
                                                     nullptr);
        if (target == 0)
            return first;
        for (int m = 1; m < ViewControls::kMonitors; ++m) {
            if (state_.controls.monitorOpen[m] && state_.controls.live[m])
                state_.controls.live[m].Call(&IRavelLiveCtl::MakeAction, cameraKey, id, param, dwell, text, nullptr);
        }
        return S_OK;
    };
    if (!async)
        return call();
    if (!notifications_)
        MakeNotificationState();
    std::shared_ptr<std::atomic<int>> inFlight = notifications_->actionsInFlight;
    if (inFlight->fetch_add(1) >= kMaxControlActionsInFlight) {
        inFlight->fetch_sub(1);
        notifications_->droppedActions.Count();
        return E_FAIL;
    }
    // The count goes down when the call ran, or when the hand-off is dropped.
    auto done = std::shared_ptr<void>(nullptr, [inFlight](void*) { inFlight->fetch_sub(1); });
    threads_->PostToGui([call, done] { call(); });
    return S_OK;
}
