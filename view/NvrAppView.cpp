// CNvrAppView: wiring and lifecycle (construction, dialog initialisation,
// destroy, the network manager and the view's threads).

#include "view/NvrAppView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ConfigFiles.h"
#include "common/Language.h"
#include "common/WindowPlacement.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "platform/controls/RavelLiveCtl.h"
#include "view/ConfigFileRecovery.h"
#include "view/ContextRequestQueue.h"
#include "view/TimelineWorker.h"
#include "view/ViewMessages.h"
#include "view/ViewUtils.h"
#include "widgets/TextProgressBar.h"

namespace {

constexpr int kMaxStartupComparison = 2048;

}  // namespace

// The view's window for messages: what the network manager posts to and the
// setup pages send to. It lives on the GUI thread and hands every message to
// the view's message map.
class CNvrAppView::MessageWindowTarget : public platform::MessageTarget {
public:
    explicit MessageWindowTarget(CNvrAppView& view) : view_(view) {}
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        return view_.ProcessWindowMessage(msg, wParam, lParam);
    }

private:
    CNvrAppView& view_;
};

CNvrAppView::CNvrAppView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CNvrAppView"));
    window_ = std::make_unique<MessageWindowTarget>(*this);
    threads_ = std::make_unique<ViewThreads>(window_.get());
    for (int id : {kRecordPlaceholder, kLivePlaceholder, kSearchPlaceholder, kMonitorPlaceholder}) {
        auto* placeholder = new QWidget(this);
        placeholder->setObjectName(QString::number(id));
        auto* layout = new QVBoxLayout(placeholder);
        layout->setContentsMargins(0, 0, 0, 0);
        placeholder->hide();
        placeholders_[id] = placeholder;
    }
    ResolveConfigPaths(true);
    state_.flags.progressAcknowledged = 1;
    // Every step of the view's routines starts with the view's own operation;
    // a test replaces one through the setters to look inside.
    hooks_ = OwnConnectionHooks();
    requests_ = OwnControlRequests();
    handlerSections_ = OwnHandlerFileSections();
    SetPtzScheduleSource(nullptr);
    SetScreenSource(nullptr);
}

CNvrAppView::~CNvrAppView()
{
    if (created_ && !destroyed_) {
        // Nobody is asked anything while the window goes: the log keeps what
        // could not be saved.
        tellAtClose_ = false;
        DestroyWindow();
    }
    destroyed_ = true;
    StopWorkers();
    // Nothing posts to the window any more (the manager is gone). Hand-offs
    // still queued are dropped; the texts of notifications still queued are
    // freed by the message map.
    QCoreApplication::removePostedEvents(window_.get(), QEvent::MetaCall);
    QCoreApplication::sendPostedEvents(window_.get(), 0);
    // The view's control handles go before its members (the sinks among them);
    // the frame may hold the controls longer, so the sinks leave them first.
    UnadviseSinks();
    state_.controls.search.Reset();
    state_.controls.monitor.Reset();
    for (auto it = state_.controls.live.rbegin(); it != state_.controls.live.rend(); ++it)
        it->Reset();
    state_.controls.record.Reset();
    CloseSplash();
}

// ---- Wiring ----------------------------------------------------------------------

void CNvrAppView::SetWindows(ViewWindows windows)
{
    windows_ = std::move(windows);
}

void CNvrAppView::SetNetworkManagerOptions(NetworkMngrOptions options)
{
    managerOptions_ = std::move(options);
}

void CNvrAppView::SetClock(Clock clock)
{
    clock_ = std::move(clock);
}

QDateTime CNvrAppView::LocalNow() const
{
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

void CNvrAppView::SetPtzScheduleSource(PtzScheduleSource source)
{
    if (!source)
        source = [this](const QString& login, PtzScheduleMap* schedule) { return ReadPtzSchedule(login, schedule); };
    ptzSource_ = std::move(source);
}

platform::MessageTarget* CNvrAppView::MessageWindow() const
{
    return window_.get();
}

platform::MessageTarget* CNvrAppView::NotifyTarget() const
{
    return notifyWindow_ ? notifyWindow_->Target() : nullptr;
}

QWidget* CNvrAppView::Placeholder(int id) const
{
    auto it = placeholders_.find(id);
    return it == placeholders_.end() ? nullptr : it->second;
}

void CNvrAppView::SetControls(platform::RecordControl record, platform::LiveControl live,
                              platform::SearchControl search, platform::MonitorControl monitor)
{
    state_.controls.record = std::move(record);
    state_.controls.live[0] = std::move(live);
    state_.controls.search = std::move(search);
    state_.controls.monitor = std::move(monitor);
    AdviseSinks();
}

void CNvrAppView::ResolveConfigPaths(bool withSearch)
{
    BuildConfigFilePath(&state_.clientSettingsPath, ConfigLocal);
    BuildConfigFilePath(&state_.secondClientSettingsPath, ConfigLocal2);
    BuildConfigFilePath(&state_.serverPath, ConfigServer);
    BuildConfigFilePath(&state_.presetsPath, ConfigPresets);
    if (withSearch)
        BuildConfigFilePath(&state_.searchSettingsPath, ConfigSearch);
}

// ---- Lifecycle --------------------------------------------------------------------

bool CNvrAppView::Create(QWidget* parent)
{
    if (created_ || destroyed_)
        return false;
    if (parent)
        setParent(parent);
    created_ = true;
    OnInitDialog();
    return true;
}

void CNvrAppView::DestroyWindow()
{
    if (!created_ || destroyed_)
        return;
    OnDestroy();
}

LRESULT CNvrAppView::OnInitDialog()
{
    ViewFlags& flags = state_.flags;
    // 1. Nothing connected yet.
    connectionText_ = QStringLiteral("Client disconnected");
    flags.ready = 0;
    flags.closing = 0;
    // 2. The timeline slot; no timeline worker runs.
    CreateTimelineSlot();
    flags.timelineStop = 1;
    // 3. The status list of the configuration files.
    state_.configStatus = ConfigStatusList{};
    state_.configStatusKept = true;
    // 4. The camera events with the language's names.
    state_.cameraEvents = DefaultCameraEventTable();
    LocalizeEventRows(state_.cameraEvents, u"event", ViewTexts::kEventBuffer);
    // 5. Labels, event texts, monitor names.
    state_.texts.Load();
    backupTexts_.Load();
    // 6. Each configuration file against its backup; the check logs what differs.
    ForEachConfigFile(ConfigCheck, &state_.configStatus);
    state_.startupComparison.clear();
    for (const ConfigFileStatus& status : state_.configStatus) {
        if (status.code != 0)
            state_.startupComparison += status.message + QChar('\n');
    }
    state_.startupComparison.truncate(kMaxStartupComparison);
    // 7, 8. The splash window over the rectangle the main window had.
    const EdgeRect saved = ReadLoginPlacement(state_.clientSettingsPath).value_or(EdgeRect{});
    if (windows_.host) {
        const QString text = platform::FormatText(LangText(u"SPLASH", u"starting", QStringLiteral("Starting %s")),
                                                  {LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell"))});
        splash_ = windows_.host->CreateSplash(text, this, saved.ToQRect());
    }
    // 9. The paths again (the data folder may have been made meanwhile).
    ResolveConfigPaths(false);
    // 10, 11. The locks and events exist with the state; no thread runs yet.
    state_.display.autoGet = 0;
    state_.display.getVideoSettings = 0;
    // 12. The eleven default screen modes.
    for (auto& mode : DefaultModeList())
        state_.screenModes.push_back(std::move(mode));
    // 13. The display defaults.
    {
        ViewDisplay& d = state_.display;
        const ViewDisplay defaults;
        d.showPtz = defaults.showPtz;
        d.showAudio = defaults.showAudio;
        d.showVideo = defaults.showVideo;
        d.showAlarms = defaults.showAlarms;
        d.showStorage = defaults.showStorage;
        d.showCameraTree = defaults.showCameraTree;
        d.showSystemInfo = defaults.showSystemInfo;
        d.recordTreeHeight = defaults.recordTreeHeight;
        d.showToolbar = defaults.showToolbar;
        d.showTimeline = defaults.showTimeline;
        d.showStatusbar = defaults.showStatusbar;
        d.secondaryMonitor = defaults.secondaryMonitor;
        d.startupMonitorMask = 0;
    }
    // 14. language.txt.
    ReadLanguageChoice();
    // 15. The status bar and its progress bar.
    CreateStatusBar();
    // 16. The backup progress every second.
    SetTimer(viewtimer::kBackupProgress, viewtimer::kPeriodMs);
    // 17. The recorder's ports from the client settings file.
    ReadPortsFromSettingsFile();
    // 18. The client settings of monitor 0.
    LoadLocalXMLFile(0, nullptr, nullptr);
    // 19. The two built-in handler schedules.
    AddBuiltInSchedules();
    // 20. The display monitors.
    state_.flags.monitorCount = 0;
    state_.monitorRects.clear();
    EnumerateDisplayMonitors();
    // 21, 22. The client poll, the log-events routine and the three event workers.
    StartClientsRoutine();
    StartLogEventsRoutine();
    StartEventWorkers();
    // 23. The bar at the bottom from the first paint, as the settings show it
    // (the window may have its size already: no resize would place it).
    OnSize(width(), height());
    return 0;
}

LRESULT CNvrAppView::OnDestroy()
{
    if (destroyed_)
        return 0;
    destroyed_ = true;
    // 1. The camera-information windows.
    if (windows_.stats)
        windows_.stats->CloseAll();
    // 2.
    state_.flags.closing = 1;
    state_.flags.timelineStop = 1;
    // 3. Intake stops; every view thread is stopped and joined before the saves.
    StopNotificationIntake();
    threads_->RequestStopAll();
    StopWorkers();
    platform::LiveControl live = state_.controls.live[0];
    // 4. The live control stops.
    live.Call(&IRavelLiveCtl::SetProperty, 0, platform::Variant(-1));
    // 5. Every monitor's settings, the server file, the presets. What cannot
    // be written here or in step 7 is told at the end.
    failedSaves_.Open();
    SaveLocalXMLFile(-1);
    SaveServerXMLFile();
    SavePresetsFile();
    // 6. The closing notice.
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::Closing, 0, 0, QStringLiteral(""), nullptr);
    // 7.
    SaveSearchSettings();
    // 8. The files this run saved, and those in order at start-up that it
    // did not, are copied over their backups; a backup that could not be
    // written is told with the saves.
    if (state_.configStatusKept) {
        ForEachConfigFile(ConfigBackup, &state_.configStatus);
        state_.configStatusKept = false;
    }
    NoteFailedBackups();
    const std::vector<FailedSave> failed = failedSaves_.Close();
    // 9.
    UnadviseSinks();
    // 10. The records.
    {
        std::lock_guard lock(state_.cameraLock);
        state_.groups.clear();
        state_.cameras.clear();
    }
    state_.screenModes.clear();
    {
        std::lock_guard lock(state_.storageLock);
        state_.storage.clear();
    }
    // 11.
    ReleaseNotificationQueues();
    // 12, 13.
    CloseSplash();
    DeleteTimelineSlot();
    for (auto& [id, timer] : timers_)
        timer->stop();
    // 14. A clean exit. The close waits for no other program's hold on the
    // settings: a mark that cannot be written now is not written.
    if (!platform::WriteRegistryValueNow(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("AbnormalExit"), 0))
        qCWarning(lcView) << "Cannot write the clean-exit mark (the settings are busy or cannot be written)";
    // 15. The files that could not be saved, in one message, once the close
    // has done all it does (a close asked from outside does not wait long).
    if (tellAtClose_)
        TellFailedSaves(failed, closeMessageLimit_);
    else if (!failed.empty())
        qCWarning(lcView).noquote() << "Not saved at the close:" << FailedSavesList(failed);
    return 0;
}

int CNvrAppView::CreateNetworkManager()
{
    if (manager_)
        return 0;
    NetworkMngrOptions options = managerOptions_;
    if (!options.reportServiceError) {
        options.reportServiceError = [this](const QString& text, const QString& caption) {
            auto show = [this, text, caption] {
                platform::ShowMessage(this, text, caption, platform::MB_OK | platform::MB_ICONERROR);
            };
            if (OnGuiThread())
                show();
            else
                threads_->PostToGui(show);
        };
    }
    if (!options.reportDropped)
        options.reportDropped = [this](const PendingCommand& dropped) { ReportDroppedCommand(dropped); };
    if (!options.reportRefused)
        options.reportRefused = [this](const PendingCommand& refused, const QString& reason) {
            ReportRefusedWrite(refused, reason);
        };
    // The queues exist before the notify window's thread may use them.
    MakeNotificationState();
    if (!notifyWindow_ || !notifyWindow_->Target())
        notifyWindow_ = std::make_unique<NotifyWindow>(NotifyRoutes());
    manager_ = std::make_unique<CNetworkMngr>(notifyWindow_->Target(), this, std::move(options));
    state_.manager = manager_.get();
    {
        std::lock_guard lock(state_.settingsLock);
        if (!state_.currentLogin.isNull())
            manager_->SetLoginInfo(state_.currentLogin, state_.currentPassword);
    }
    if (windows_.events) {
        windows_.events->SetNetworkManager(manager_.get());
        windows_.events->SetQueuedWrite([this](std::shared_ptr<RecorderWrite> write, WriteBuild* built) {
            return ApplyQueuedWrite(std::move(write), built);
        });
    }
    return 1;
}

void CNvrAppView::RequestStopWorkers()
{
    threads_->RequestStopAll();
    // Requests in flight end now, so the joins that follow are short.
    if (manager_)
        manager_->RequestStop();
}

void CNvrAppView::StopWorkers(const std::function<void()>& joinOthers)
{
    {
        // What a page holds unsent from now on ends with the stop.
        std::lock_guard lock(unsentHolds_->lock);
        unsentHolds_->stopping = true;
    }
    RequestStopWorkers();
    if (manager_)
        manager_->Shutdown();
    threads_->JoinAll();
    if (joinOthers)
        joinOthers();
    if (manager_) {
        // What the stop left unsent is listed (a close anyway, a close on a
        // termination signal): what the settings were, never their texts.
        std::vector<PendingCommand> left = manager_->UnsentAtStop();
        {
            // The pages' writes that waited for the recorder (their threads are joined).
            std::lock_guard lock(unsentHolds_->lock);
            left.insert(left.end(), unsentHolds_->leftAtStop.begin(), unsentHolds_->leftAtStop.end());
            for (const auto& [id, command] : unsentHolds_->held)
                left.push_back(command);
            unsentHolds_->leftAtStop.clear();
            unsentHolds_->held.clear();
        }
        const QString unsent = unsent::CloseLogLine(left, RecorderNaming());
        if (!unsent.isEmpty())
            qCWarning(lcView).noquote() << unsent;
        if (windows_.events) {
            windows_.events->SetQueuedWrite(nullptr);
            windows_.events->SetNetworkManager(nullptr);
        }
        state_.manager = nullptr;
        manager_.reset();
    }
    // Nothing posts to the notify window any more: its thread ends, and texts
    // that were still on their way to it are freed.
    if (notifyWindow_)
        notifyWindow_->Stop();
}

void CNvrAppView::DisconnectRecorder()
{
    if (!manager_)
        return;
    manager_->Disconnect();
    threads_->Stop(viewthread::kReconnect);
    StopTimelineRequests();
}

bool CNvrAppView::IsRecorderConnected(int any) const
{
    const CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return false;
    const bool control = manager->GetControlPeer() > 0;
    const bool second = manager->GetSecondPeer() > 0;
    return any ? control || second : control && second;
}

void CNvrAppView::SetCurrentUser(const QString& login, const QString& password)
{
    {
        std::lock_guard lock(state_.settingsLock);
        state_.currentLogin = login;
        state_.currentPassword = password;
    }
    if (manager_)
        manager_->SetLoginInfo(login, password);
    if (statusBar_)
        statusBar_->SetText(0, LangText(u"STATUS_BAR", u"user_id", QStringLiteral("User ID:"), 254) + QChar(' ') +
                                   login);
}

void CNvrAppView::SetCurrentAccount(AccountId id)
{
    std::lock_guard lock(state_.settingsLock);
    state_.currentAccount = id;
}

void CNvrAppView::MarkCommandSeen()
{
    state_.flags.progressAcknowledged = 1;
}

bool CNvrAppView::HasSplash() const
{
    return splash_ && splash_->IsOpen();
}

void CNvrAppView::CloseSplash()
{
    if (!splash_)
        return;
    splash_->Close();
    splash_.reset();
}

void CNvrAppView::RaiseSplash()
{
    if (HasSplash())
        splash_->Raise();
}

// ---- Start-up helpers ------------------------------------------------------------

void CNvrAppView::CreateStatusBar()
{
    if (statusBar_)
        return;
    statusBar_ = new CViewStatusBar(this);
    statusBar_->SetParts({100, 200, -1});
    statusBar_->SetText(1, connectionText_);
    statusBar_->show();
    connect(statusBar_, &CViewStatusBar::PartDoubleClicked, this, &CNvrAppView::OnStatusBarDoubleClick);
    progress_ = new CTextProgressBar();
    progress_->Create(statusBar_, QRect(), QString(), 0, false);  // placed by OnSize
}

void CNvrAppView::ReadLanguageChoice()
{
    QString path;
    BuildConfigFilePath(&path, ConfigLanguage);
    QString word;
    if (path.isEmpty() || !ReadLanguageFileName(&word, path))
        return;
    // The language selected at start-up from that word is the one kept.
    QString current;
    if (CLanguage* language = GetLanguage())
        language->GetCurLanguage(&current);
    {
        std::lock_guard lock(state_.settingsLock);
        state_.settings.m_bstrLanguage = current;
    }
    state_.languageFromFile = true;
    if (!QFile::remove(path))
        qCWarning(lcView).noquote() << "Cannot delete" << path;
}

void CNvrAppView::ReadPortsFromSettingsFile()
{
    if (state_.clientSettingsPath.isEmpty())
        return;
    // The first read of the file in a run: a damaged file is kept aside and
    // its backup put in place here, so that these values are the backup's too.
    const ConfigLoadResult loaded = LoadOwnFile(state_.clientSettingsPath, ConfigLocal);
    if (!loaded.HasDocument())
        return;
    const XmlDocument& document = loaded.document;
    auto take = [&document](QStringView xpath, QString& member) {
        XmlNode node;
        if (SelectSingleNode(document, xpath, &node) == S_OK && node)
            member = node.Text();
    };
    std::lock_guard lock(state_.settingsLock);
    take(u"//settings/port_control", state_.settings.m_bstrPortControl);
    take(u"//settings/port_relay", state_.settings.m_bstrPortRelay);
    take(u"//settings/port_http", state_.settings.m_bstrPortHttp);
    // The recorder's RTSP values and the relay session's port and login are
    // written back as they were read until this run reads or sets them.
    take(u"//settings/port_rtsp", state_.settings.m_bstrPortRtsp);
    QString enableRtsp;
    take(u"//settings/enable_rtsp", enableRtsp);
    if (const std::optional<std::int32_t> flag = platform::ParseInt32(enableRtsp.trimmed()))
        state_.settings.m_bEnableRtsp = *flag;
    take(u"//settings/port_ss", state_.settings.m_bstrPortSs);
    take(u"//settings/login_ss", state_.settings.m_bstrLoginSs);
    take(u"//settings/password_ss", state_.settings.m_bstrPasswordSs);
    // The recorder the network manager connects to at the next start: written
    // back as it was read until a connection names another.
    XmlNode host;
    if (SelectSingleNode(document, u"/xmldata/settings/ip_ss", &host) == S_OK && host && !host.Text().isEmpty())
        state_.settings.m_bstrIpSs = host.Text();
}

void CNvrAppView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}
