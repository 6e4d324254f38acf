// CNvrAppView: the view's dialogs, the exit confirmation and the secondary
// monitors.
//
// The dialogs of the setup and events windows are made by the program
// (ViewWindows); the view hands them their data in a fixed order, runs them
// over the active window, and takes back what they give. The recorder
// requests that prepare a dialog run on a worker while the GUI thread waits
// (RequestWhileWaiting), so the windows keep painting and timers keep firing.

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <exception>
#include <optional>

#include "common/HolidayRows.h"
#include "common/Language.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "view/BusyIndicator.h"
#include "view/LiveLink.h"
#include "view/MsgDiffTimeDlg.h"
#include "view/NvrAppView.h"
#include "view/OwnOperations.h"
#include "view/RecordSettingsXml.h"
#include "view/writes/Holidays.h"
#include "view/writes/Schedules.h"
#include "view/writes/SendOnlyModified.h"
#include "view/writes/TimeEvents.h"
#include "view/SecondLiveDlg.h"
#include "view/SetupPageMask.h"

using platform::Variant;

namespace {

// The thread that runs the requests of a dialog being prepared.
constexpr const char* kDialogRequests = "&DialogRequests";
constexpr const char* kUnsentSettingsWait = "&UnsentSettingsWait";

// Display property ids of a secondary monitor's live control.
constexpr LONG kDisplayTitle = 43;
constexpr LONG kDisplayMemoryLimit = 46;
// Live properties: 0 stop (-1), 1 sequencing, 7 display option, 11 live mode.
constexpr LONG kPropertyStop = 0;
constexpr LONG kPropertySequencing = 1;
constexpr LONG kPropertyDisplayOption = 7;
constexpr LONG kPropertyLiveMode = 11;
constexpr LONG kDisplayOptionOnCreation = 128;

const QString kNotConnected = QStringLiteral("NVR is not connected");
const QString kCaption = QStringLiteral("Wardwell");

QWidget* ActiveWindowOr(QWidget* fallback)
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : fallback;
}

std::vector<ScreenArea> ApplicationScreens()
{
    std::vector<ScreenArea> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    return screens;
}

// The show command of a window as a saved placement keeps it.
int ShowCommandOf(const QWidget& window)
{
    if (window.isMaximized())
        return SW_SHOWMAXIMIZED;
    if (window.isMinimized())
        return SW_SHOWMINIMIZED;
    return SW_SHOWNORMAL;
}

}  // namespace

struct CNvrAppView::DialogsPart {
    std::array<QPointer<CSecondLiveDlg>, ViewControls::kMonitors> secondLive;
    SecondaryMonitorSteps steps;
    std::function<std::vector<ScreenArea>()> screens = ApplicationScreens;
    std::function<SetupValues()> setupValues;
};

CNvrAppView::DialogsPart& CNvrAppView::Dialogs() const
{
    if (!dialogs_) {
        dialogs_ = std::make_shared<DialogsPart>();
        auto* view = const_cast<CNvrAppView*>(this);
        dialogs_->steps = view->OwnSecondaryMonitorSteps();
        dialogs_->setupValues = [view] { return view->OwnSetupValues(); };
    }
    return *dialogs_;
}

CNvrAppView::SecondaryMonitorSteps CNvrAppView::OwnSecondaryMonitorSteps()
{
    SecondaryMonitorSteps steps;
    steps.setMonitorRects = [this](int monitor) { SetMonitorRects(monitor); };
    steps.sendCameraList = [this](int monitor) { PushLiveServers(3, monitor, 1); };
    steps.sendPrivileges = [this](int) { BuildPrivilegesXML(); };
    steps.sendDisplayLayout = [this](int monitor) { PushLiveSettings(monitor); };
    steps.adviseSink = [this](int monitor) { return AdviseLiveSink(monitor); };
    steps.unadviseSink = [this](int monitor) { return UnadviseLiveSink(monitor); };
    return steps;
}

CNvrAppView::SetupValues CNvrAppView::OwnSetupValues() const
{
    SetupValues values;
    values.sendOnlyModified = state_.sendOnlyModified.load();
    {
        std::lock_guard lock(state_.storageLock);
        values.deleteOldData = state_.storageValues.deleteOldFiles;
        values.deleteOldDays = state_.storageValues.deleteOldDays;
    }
    values.recorderStart = state_.connection.StartTime();
    return values;
}

void CNvrAppView::SetScreensSource(std::function<std::vector<ScreenArea>()> source)
{
    Dialogs().screens = source ? std::move(source) : ApplicationScreens;
}

void CNvrAppView::SetSecondaryMonitorSteps(SecondaryMonitorSteps steps)
{
    const SecondaryMonitorSteps own = OwnSecondaryMonitorSteps();
    KeepOwnIfEmpty(steps.setMonitorRects, own.setMonitorRects);
    KeepOwnIfEmpty(steps.sendCameraList, own.sendCameraList);
    KeepOwnIfEmpty(steps.sendPrivileges, own.sendPrivileges);
    KeepOwnIfEmpty(steps.sendDisplayLayout, own.sendDisplayLayout);
    KeepOwnIfEmpty(steps.adviseSink, own.adviseSink);
    KeepOwnIfEmpty(steps.unadviseSink, own.unadviseSink);
    Dialogs().steps = std::move(steps);
}

void CNvrAppView::SetSetupValuesSource(std::function<SetupValues()> source)
{
    if (!source)
        source = [this] { return OwnSetupValues(); };
    Dialogs().setupValues = std::move(source);
}

// ---- Recorder requests while the GUI thread waits ------------------------------------

std::vector<QString> CNvrAppView::RequestWhileWaiting(const std::vector<int>& codes, int timeoutS, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    auto replies = std::make_shared<std::vector<QString>>(codes.size());
    CNetworkMngr* manager = state_.manager.load();
    if (!manager || !IsRecorderConnected(0) || codes.empty())
        return *replies;
    const WaitEnd end = RunWhileWaiting(kDialogRequests, [this, codes, timeoutS, replies](ViewThreadContext& context) {
        for (std::size_t i = 0; i < codes.size() && !context.StopRequested(); ++i) {
            CNetworkMngr* m = state_.manager.load();
            QString reply;
            if (m && m->GetData(codes[i], &reply, timeoutS) == S_OK)
                (*replies)[i] = reply;
        }
    });
    if (end == WaitEnd::NotStarted)
        qCWarning(lcView) << "A dialog's recorder requests could not start";
    if (end != WaitEnd::Done) {
        // The worker may still write its replies: none of them is read.
        if (cancelled)
            *cancelled = end == WaitEnd::Cancelled;
        return std::vector<QString>(codes.size());
    }
    return *replies;
}

CNvrAppView::SetupReads CNvrAppView::ReadForSetup()
{
    SetupReads out;
    if (!state_.manager.load() || !IsRecorderConnected(0))
        return out;
    auto replies = std::make_shared<std::array<QString, 3>>();
    const int timeoutS = timings_.requestTimeoutS;
    const WaitEnd end = RunWhileWaiting(kDialogRequests, [this, replies, timeoutS](ViewThreadContext& context) {
        CNetworkMngr* m = state_.manager.load();
        auto& r = *replies;
        if (!m || context.StopRequested() ||
            m->GetData(static_cast<int>(kelm::kCmdGetMpegTsDestinations), &r[0], timeoutS) != S_OK)
            r[0].clear();
        if (!m || context.StopRequested() ||
            m->GetData(static_cast<int>(kelm::kCmdGetNetworkSettings), &r[1], timeoutS) != S_OK)
            r[1].clear();
        if (!m || context.StopRequested() || m->GetData2(static_cast<int>(kelm::kCmdGetSendOnlyModified), &r[2]) != S_OK)
            r[2].clear();
    });
    if (end == WaitEnd::NotStarted)
        qCWarning(lcView) << "The setup dialog's recorder requests could not start";
    out.cancelled = end == WaitEnd::Cancelled;
    if (end == WaitEnd::Done) {
        // The worker has ended: its replies are read here alone.
        out.destinations = (*replies)[0];
        out.network = (*replies)[1];
        out.sendOnlyModified = (*replies)[2];
    }
    return out;
}

CNvrAppView::WaitEnd CNvrAppView::RunWhileWaiting(const char* thread, std::function<void(ViewThreadContext&)> work,
                                                  const QString& text)
{
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const bool started = Threads().Start(thread, [work = std::move(work), done, guard](ViewThreadContext& context) {
        work(context);
        done->store(true);
        ViewThreads::QuitGuiWait(guard);
    });
    if (!started)
        return WaitEnd::NotStarted;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cancelled = false;
    {
        // Menus and keys wait too: no second dialog starts inside this one.
        // Only the busy window's Cancel is taken, once it shows.
        CBusyIndicator busy(window(), LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                            !text.isEmpty() ? text
                                            : LangText(u"COMMON", u"reading_nvr",
                                                       QStringLiteral("Reading the settings of the NVR...")));
        const QString cancelText = LangText(u"COMMON", u"cancel", QStringLiteral("Cancel"));
        cancelled = WaitBehindBusyWindow(loop, *done, busy, kBusyWindowDelayMs, &cancelText);
    }
    QApplication::restoreOverrideCursor();
    if (cancelled) {
        // Its request ends by its own time-out; nobody waits for it here.
        qCInfo(lcView) << "The operator stopped waiting for the recorder";
        Threads().StopLater(thread);
        return WaitEnd::Cancelled;
    }
    Threads().Stop(thread);
    return WaitEnd::Done;
}

// ---- Exit confirmation -----------------------------------------------------------------

bool CNvrAppView::ConfirmExit()
{
    IViewHost* host = windows_.host;
    if (!host) {
        qCWarning(lcView) << "No frame to confirm the exit with";
        return false;
    }
    QRect dialogRect;
    const int answer = host->RunExitLogin(state_.currentAccount, state_.flags.monitorCount.load(), &dialogRect);
    if (answer != platform::IDOK)
        return false;
    if (!SettleUnsentSettings())
        return false;
    if (state_.controls.live[0])
        state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::Closing, 0, 0, QStringLiteral(""),
                                     nullptr);
    const QString text =
        platform::FormatText(LangText(u"SPLASH", u"terminating", QStringLiteral("Terminating %s")),
                             {LangText(u"MAIN_WINDOW", u"title-128", QStringLiteral("Wardwell"))});
    CloseSplash();
    splash_ = host->CreateSplash(text, nullptr, dialogRect);
    return true;
}

bool CNvrAppView::SettleUnsentSettings()
{
    const unsent::RecorderCalled called = RecorderNaming();
    const QString caption = LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell"));
    bool refused = false;
    for (;;) {
        // A termination signal (during the question or the wait) closes the
        // program by itself: nothing more is asked or waited for here.
        if (closingOnTermination_)
            return false;
        // Taken anew after each wait: the manager is gone once the view stopped.
        CNetworkMngr* manager = state_.manager.load();
        if (!manager)
            return true;
        const std::vector<PendingCommand> pending = manager->PendingCommands();
        if (pending.empty())
            return true;
        const int choice = platform::ShowMessage(this, unsent::CloseQuestion(pending, called, refused), caption,
                                                 platform::MB_YESNOCANCEL | platform::MB_ICONWARNING);
        if (choice == platform::IDNO) {
            // The log lists them as the manager stops (StopWorkers).
            qCWarning(lcView) << "The operator closes with settings not sent to the recorder";
            return true;
        }
        if (choice != platform::IDYES)
            return false;
        // The operator waits for the recorder: one that refused the login is
        // asked again now, not after the wait that follows a refusal.
        const CNetworkMngr::QueueMark since = manager->MarkQueue();
        manager->RetryLoginNow();
        const CNetworkMngr::QueueWaitEnd end = WaitForUnsentSettings(pending, since);
        if (end == CNetworkMngr::QueueWaitEnd::Stopped)
            return true;
        refused = end == CNetworkMngr::QueueWaitEnd::Refused;
    }
}

CNetworkMngr::QueueWaitEnd CNvrAppView::WaitForUnsentSettings(const std::vector<PendingCommand>& pending,
                                                              const CNetworkMngr::QueueMark& since)
{
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return CNetworkMngr::QueueWaitEnd::Stopped;
    auto end = std::make_shared<std::atomic<CNetworkMngr::QueueWaitEnd>>(CNetworkMngr::QueueWaitEnd::Cancelled);
    const unsent::RecorderCalled called = RecorderNaming();
    const WaitEnd waited = RunWhileWaiting(
        kUnsentSettingsWait,
        [manager, end, since](ViewThreadContext& context) {
            end->store(manager->WaitForQueue(since, {&context.OwnStopEvent(), &context.ViewStopEvent()}));
        },
        unsent::WaitText(pending, called));
    if (waited == WaitEnd::NotStarted)
        return CNetworkMngr::QueueWaitEnd::Stopped;  // the view stops: no wait can start
    if (waited != WaitEnd::Done)
        return CNetworkMngr::QueueWaitEnd::Cancelled;
    qCInfo(lcView) << "The wait for the recorder to take the unsent settings ended:" << static_cast<int>(end->load());
    return end->load();
}

// ---- The setup dialog ----------------------------------------------------------------------

void CNvrAppView::ShowSetupPages(int mask, int key)
{
    const setuppages::Choice choice = setuppages::FromCommandMask(mask, key);
    if (key != 0 && !IsRecorderConnected(0)) {
        // The pages chosen last stay for the single-page commands.
        platform::ShowMessage(this, kNotConnected, kCaption, platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    state_.restrictedPageMask = choice.pageMask;
    ShowSetupDialog(choice.startPage);
}

void CNvrAppView::ShowSetupDialog(int page)
{
    ISetupDialog* setup = windows_.setup.get();
    if (!setup)
        return;
    // A dialog without pages is never shown: until a command chose its
    // pages, the client's own setup.
    const int pageMask = state_.restrictedPageMask != 0
                             ? state_.restrictedPageMask
                             : setuppages::FromCommandMask(setuppages::kManagerSetupMask, 0).pageMask;
    const platform::LiveControl live = state_.controls.live[0];

    // 1. The sequencing flag as the live control has it, and every monitor's file.
    if (live) {
        Variant sequencing;
        if (live.Call(&IRavelLiveCtl::GetProperty, kPropertySequencing, &sequencing) == S_OK) {
            if (const std::optional<std::int32_t> value = sequencing.ToInt32()) {
                std::lock_guard lock(state_.settingsLock);
                state_.settings.m_bSequencingEnable = *value;
            }
        }
        SaveLocalXMLFile(-1);
    }
    // 2, 3. The cameras, the pages, and what the pages talk back through.
    // What each page is handed is kept, so that its apply hands back only
    // what the page changed (a page may be applied long after it opened).
    // The pages edit the recorder's values as it holds them now: a list it
    // reported changed is read again first.
    // A connection whose routine has not put the recorder's cameras in place
    // (still reading them, or it found none it could read): the pages say so
    // rather than show the list held as the recorder's.
    const bool camerasPending =
        IsRecorderConnected(0) && threads_->IsStarted(viewthread::kReconnect) && !freshness_.IsPlaced();
    const bool camerasFresh = EnsureCameraListFresh() && !camerasPending;
    setupGiven_ = SetupHandedOut{};
    {
        std::lock_guard lock(state_.cameraLock);
        setup->SetCameraList(state_.cameras);
        setupGiven_.cameras = CopiesOfCameraList(state_.cameras);
        setupGiven_.camerasOwner = state_.camerasRecorder;
        setupGiven_.held = true;
    }
    HandOutCameraDocument();
    setup->SetPageMask(pageMask);
    setup->SetStartPage(page);
    setup->SetLiveControl(live);
    setupGiven_.playback = state_.SettingsCopy();
    setup->SetContext(this, this, state_.manager.load());
    setup->LoadAudioPage();
    {
        std::lock_guard lock(state_.cameraLock);
        setupGiven_.registration = state_.SettingsCopy();
        setup->SetRegistrationContext(state_.groups, state_.relays, *setupGiven_.registration);
        setupGiven_.groups = DeepCopies(state_.groups);
        setupGiven_.relays = DeepCopies(state_.relays);
    }
    setup->InitSerial();
    setup->SetNetworkValuesRead(recorderNetworkRead_);
    setupGiven_.networkRead = recorderNetworkRead_;
    setupGiven_.networkDocument = recorderNetworkDocument_;
    setupGiven_.network = state_.SettingsCopy();
    setup->SetNetworkSettings(*setupGiven_.network);
    // 4. The recorder's MPEG-TS destinations (none when not read: the page
    // says so) and its network values as it holds them now (another client
    // may have changed them since the connection). An operator who stops the
    // wait is not asked to wait again for this run.
    const std::uint64_t serial = connectionSerial_.load();
    const bool connected = IsRecorderConnected(0);
    const SetupReads read = ReadForSetup();
    bool cancelled = read.cancelled;
    const QString& destinations = read.destinations;
    HandDestinationsToSetup(destinations);
    if (connected && IsCurrentConnection(serial)) {
        TakeNetworkValuesAsOpened(read.network);
        // The recording page sends the setting back: as the recorder holds it
        // (the view's own stays when the recorder did not say).
        if (const std::optional<int> value = recordsettings::SendOnlyModifiedFromReply(read.sendOnlyModified))
            state_.sendOnlyModified = *value;
    }
    // What the record page's edit of the setting is taken against.
    const std::optional<editmerge::Fields> sendOnlyModifiedShown =
        connected && IsCurrentConnection(serial) ? writedocs::SendOnlyModifiedFields(read.sendOnlyModified)
                                                 : std::nullopt;
    // Whether the recorder gave what it was asked now: the pages that show
    // values read before (the cameras) say so when it did not.
    setup->SetRecorderValuesRead(!cancelled && !destinations.isEmpty() && camerasFresh);
    // 5. The live control prepares for the dialog (its answer is not used).
    if (live) {
        QString unused;
        live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::BeforeSetup, &unused);
    }
    // 6. The display, record, general and system pages.
    const SetupValues values = Dialogs().setupValues();
    setupGiven_.display = state_.SettingsCopy();
    setup->SetEtcContext(state_.display.autoGet, state_.display.onlyModified, *setupGiven_.display, state_.screenModes,
                         state_.flags.viewMode.load() != 0);
    setupGiven_.autoGet = state_.display.autoGet;
    setupGiven_.onlyModified = state_.display.onlyModified;
    setupGiven_.screenModes = DeepCopies(state_.screenModes);
    setupGiven_.getVideoSettings = state_.display.getVideoSettings;
    setupGiven_.sendOnlyModified = values.sendOnlyModified;
    setupGiven_.sendOnlyModifiedShown = sendOnlyModifiedShown;
    SetupRecordContext record;
    record.getVideoSettings = state_.display.getVideoSettings;
    record.sendOnlyModified = values.sendOnlyModified;
    record.storageLock = &state_.storageLock;
    record.storage = &state_.storage;
    record.storageShown = &state_.storageValues.shown;
    record.deleteOldData = values.deleteOldData;
    record.deleteOldDays = values.deleteOldDays;
    setup->SetRecordContext(record);
    setupGiven_.general = state_.SettingsCopy();
    setup->SetGeneralSettings(*setupGiven_.general);
    setupGiven_.system = setupGiven_.general;
    setup->SetSystemContext(values.recorderStart.isValid() ? values.recorderStart : LocalNow(), *setupGiven_.system);
    // 7. The holidays as the recorder holds them now (another client may
    // have changed them since the connection). The general page gets none
    // when they were not read: it would send its list back over the
    // recorder's.
    QString recorderHolidays;
    if (!cancelled)
        recorderHolidays = RequestWhileWaiting({static_cast<int>(kelm::kCmdGetHolidays)}, timings_.requestTimeoutS,
                                               &cancelled)[0];
    if (!holidays::IsHolidaysDocument(recorderHolidays))
        recorderHolidays.clear();
    setup->SetHolidaysXML(recorderHolidays);
    setupGiven_.holidays = recorderHolidays;
    setupGiven_.holidaysShown = writedocs::Holidays().fields(recorderHolidays);
    // 8. The run, with the live control told around it.
    const LiveLink link(live);
    const LiveLink::ModalScope modal(link, LiveModalState::SetupOpens, LiveModalState::SetupClosed);
    const OpenWriteWindow open(*this, static_cast<int>(kelm::kCmdSetServersConfig));
    setup->RunModal(ActiveWindowOr(this));
}

void CNvrAppView::OnSetupCommand()
{
    ShowSetupDialog(state_.flags.viewMode.load() != 0 ? setuppages::kDisplay : setuppages::kRecording);
}

void CNvrAppView::ShowSetupPage0() { ShowSetupDialog(setuppages::kCameras); }
void CNvrAppView::ShowSetupPage1() { ShowSetupDialog(setuppages::kRecording); }
void CNvrAppView::ShowSetupPage2() { ShowSetupDialog(setuppages::kDisplay); }
void CNvrAppView::ShowSetupPage3()
{
    if (state_.controls.live[0])
        ShowSetupDialog(setuppages::kAudio);
}
void CNvrAppView::ShowSetupPage4() { ShowSetupDialog(setuppages::kNetwork); }
void CNvrAppView::ShowSetupPage5() { ShowSetupDialog(setuppages::kSerialPorts); }
void CNvrAppView::ShowSetupPage6() { ShowSetupDialog(setuppages::kGeneral); }
void CNvrAppView::ShowSetupPage7() { ShowSetupDialog(setuppages::kVideoAnalytics); }
void CNvrAppView::ShowSetupPage8() { ShowSetupDialog(setuppages::kRecorderSystem); }
void CNvrAppView::ShowSetupPage9() { ShowSetupDialog(setuppages::kSearchPlayback); }

// ---- Relay status, events window, schedules, time events ---------------------------------

void CNvrAppView::ShowRelayStatus()
{
    const auto& relayStatus = windows_.dialogs.relayStatus;
    if (!relayStatus)
        return;
    CNetworkMngr* manager = state_.manager.load();
    if (!manager || !IsRecorderConnected(0)) {
        platform::ShowMessage(this, kNotConnected, kCaption, platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    relayStatus(ActiveWindowOr(this), this, manager);
}

int CNvrAppView::ShowEventHandlerSheet()
{
    const auto& run = windows_.dialogs.eventHandlerSheet;
    if (!run || destroyed_)
        return 0;
    const LiveLink link(state_.controls.live[0]);
    const LiveLink::ModalScope modal(link, LiveModalState::DialogOpens, LiveModalState::DialogClosed);
    // What the sheet is handed (it copies the same cameras and schedules as
    // it opens): its apply hands back only the handler lists it changed.
    handlerSheetGiven_ = HandlersHandedOut{};
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (!camera)
                continue;
            HandlersHandedOut::Camera given{camera->GetLineage(), camera->GetAddress(), camera->GetPort(),
                                            camera->GetChannel(), {}};
            for (const auto& handler : camera->GetEventHandlers())
                if (handler)
                    given.handlers.push_back(*handler);
            handlerSheetGiven_.cameras.push_back(std::move(given));
        }
        handlerSheetGiven_.owner = state_.camerasRecorder;
        handlerSheetGiven_.schedules = state_.handlerSchedules;
        handlerSheetGiven_.held = true;
    }
    run(ActiveWindowOr(this), this);
    handlerSheetGiven_ = HandlersHandedOut{};
    return 0;
}

void CNvrAppView::ShowEventLog()
{
    IEventsWindow* events = windows_.events.get();
    if (!events || events->Exists())
        return;
    // Its Log page edits the recorder's log filter: as the recorder holds it now.
    RenewLogFilter();
    if (events->Create(this))
        events->Show();
}

void CNvrAppView::ShowEventSearch()
{
    IEventsWindow* events = windows_.events.get();
    if (!events || events->Exists())
        return;
    RenewLogFilter();
    if (events->Create(this)) {
        events->ShowSearchTab();
        events->Show();
    }
}

LRESULT CNvrAppView::ShowGeneralSchedule(WPARAM mode, LPARAM lParam)
{
    auto* text = reinterpret_cast<QString*>(lParam);
    if (!text && mode != 0)
        return E_INVALIDARG;
    const auto& make = windows_.dialogs.generalSchedule;
    if (!make)
        return E_NOTIMPL;
    std::unique_ptr<IGeneralScheduleDialog> dialog = make(static_cast<int>(mode), this);
    if (!dialog)
        return E_NOTIMPL;
    const int virtualEvents = static_cast<int>(kelm::kCmdGetVirtualEvents);
    const int schedules = static_cast<int>(kelm::kCmdGetGeneralSchedule);
    // What the dialog is handed of the recorder's schedules (the schedule
    // editor of Time event setup runs inside that window's run).
    std::optional<CScheduleStore> outerShown = std::move(schedulesShown_);
    const WindowBaseline outerBaseline = schedulesBaseline_;
    schedulesShown_.reset();
    schedulesBaseline_.Show(std::nullopt);
    auto handOut = [&](const QString& xml) {
        dialog->SetScheduleStoreXML(xml);
        if (CScheduleStore shown; shown.ReadDocument(xml) == S_OK) {
            schedulesShown_ = std::move(shown);
            schedulesBaseline_.Show(writedocs::Schedules({}).fields(xml));
        }
    };
    if (mode == 0) {
        const std::vector<QString> replies = RequestWhileWaiting({virtualEvents, schedules});
        dialog->SetVirtualEventsXML(replies[0]);
        handOut(replies[1]);
    } else if (mode == 1) {
        dialog->SetVirtualEventsXML(*text);
        handOut(RequestWhileWaiting({schedules})[0]);
    } else {
        // The file-play sessions' schedules live in the live control; the
        // recorder is not asked.
        dialog->SetEventDataXML(*text);
        if (const platform::LiveControl live = state_.controls.live[0]) {
            QString xml;
            if (live.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::Schedules, &xml) == S_OK)
                dialog->SetScheduleStoreXML(xml);
        }
    }
    IGeneralScheduleDialog* const outerWindow = schedulesWindow_;
    {
        // (The file-play sessions' schedules are not the recorder's.)
        std::optional<OpenWriteWindow> open;
        if (mode != 2)
            open.emplace(*this, static_cast<int>(kelm::kCmdSetGeneralSchedule));
        schedulesWindow_ = dialog.get();
        dialog->RunModal(ActiveWindowOr(this));
    }
    schedulesWindow_ = outerWindow;
    schedulesShown_ = std::move(outerShown);
    schedulesBaseline_ = outerBaseline;
    if (text)
        *text = dialog->GetScheduleStoreXML();
    return 0;
}

void CNvrAppView::ShowTimeEventSetup()
{
    const auto& make = windows_.dialogs.timeEvents;
    if (!make)
        return;
    std::unique_ptr<ITimeEventDialog> dialog = make(this);
    if (!dialog)
        return;
    const std::vector<QString> replies = RequestWhileWaiting(
        {static_cast<int>(kelm::kCmdGetGeneralSchedule), static_cast<int>(kelm::kCmdGetVirtualEvents)});
    dialog->SetScheduleStoreXML(replies[0]);
    dialog->SetVirtualEventsXML(replies[1]);
    timeEventsShown_.reset();
    timeEventsBaseline_.Show(std::nullopt);
    if (CVirtualEventScheduleStore shown; shown.ReadDocument(replies[1]) == S_OK) {
        timeEventsShown_ = std::move(shown);
        timeEventsBaseline_.Show(writedocs::TimeEvents({}, std::nullopt).fields(replies[1]));
    }
    timeEventSchedules_.reset();
    if (CScheduleStore schedules; schedules.ReadDocument(replies[0]) == S_OK)
        timeEventSchedules_ = std::move(schedules);
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras) {
            if (!camera)
                continue;
            // Channels are counted from 0 here; a text that is no number reads as 0.
            dialog->AddCamera(camera->GetAddress(), camera->GetPort().toInt(), camera->GetChannel().toInt() - 1,
                              camera->GetName());
        }
    }
    {
        const OpenWriteWindow open(*this, static_cast<int>(kelm::kCmdSetVirtualEventSchedule));
        timeEventsWindow_ = dialog.get();
        dialog->RunModal(ActiveWindowOr(this));
        timeEventsWindow_ = nullptr;
    }
    timeEventsShown_.reset();
    timeEventsBaseline_.Show(std::nullopt);
    timeEventSchedules_.reset();
}

LRESULT CNvrAppView::ShowTimeDifferenceNotice()
{
    CMsgDiffTimeDlg dialog(ActiveWindowOr(this));
    platform::Prompt().RunModal(dialog);
    return 0;
}

// ---- Secondary monitors ------------------------------------------------------------------------

bool CNvrAppView::IsSecondaryMonitorOpen(int monitor) const
{
    return monitor >= 1 && monitor < ViewControls::kMonitors && state_.controls.monitorOpen[monitor] &&
           state_.controls.live[monitor];
}

QWidget* CNvrAppView::SecondaryMonitorWindow(int monitor) const
{
    if (!IsSecondaryMonitorOpen(monitor))
        return nullptr;
    return Dialogs().secondLive[monitor].data();
}

HRESULT CNvrAppView::OpenSecondaryMonitor(int monitor, platform::LiveControl control, const QString& caption)
{
    if (monitor < 1 || monitor >= ViewControls::kMonitors || !control)
        return E_INVALIDARG;
    if (IsSecondaryMonitorOpen(monitor)) {
        // Its own control stays; the frame closes an open monitor instead.
        qCWarning(lcView) << "Secondary monitor" << monitor << "is open already";
        return E_INVALIDARG;
    }
    DialogsPart& part = Dialogs();
    // 1, 2. A new window for the monitor.
    if (part.secondLive[monitor]) {
        part.secondLive[monitor]->hide();
        part.secondLive[monitor]->deleteLater();
    }
    auto* window = new CSecondLiveDlg(monitor, this, [this](int m) {
        if (windows_.host)
            windows_.host->ToggleSecondLive(m);
    });
    part.secondLive[monitor] = window;
    // 3. The control's window inside it; without one the monitor stays closed.
    QWidget* widget = control.Widget(window);
    if (!widget) {
        qCWarning(lcView) << "The live control of secondary monitor" << monitor << "gives no window";
        return E_FAIL;
    }
    window->Attach(widget);
    // 4, 5. The control and its display values.
    platform::LiveControl& live = state_.controls.live[monitor];
    live = std::move(control);
    double memoryLimit;
    {
        std::lock_guard lock(state_.settingsLock);
        memoryLimit = state_.settings.m_dVideoMemoryLimit[monitor];
    }
    live.Call(&IRavelLiveCtl::SetDisplayProperty, kDisplayTitle, Variant(QStringLiteral("Oriel")));
    live.Call(&IRavelLiveCtl::SetDisplayProperty, kDisplayMemoryLimit, Variant(memoryLimit));
    live.Call(&IRavelLiveCtl::SetProperty, kPropertyDisplayOption, Variant(kDisplayOptionOnCreation));
    // 6, 7. Open; the display rectangles and the cameras.
    state_.controls.monitorOpen[monitor] = true;
    SetSecondaryMonitorWindow(monitor, window);
    part.steps.setMonitorRects(monitor);
    part.steps.sendCameraList(monitor);
    // 8. The monitor's settings file, with the window's rectangle.
    EdgeRect saved;
    int showCmd = SW_SHOWNORMAL;
    LoadLocalXMLFile(monitor, &saved, &showCmd);
    // 9. The privileges and the monitor's screen layout.
    part.steps.sendPrivileges(monitor);
    part.steps.sendDisplayLayout(monitor);
    // 10. The MPEG-TS destinations as monitor 0's control keeps them.
    if (const platform::LiveControl& first = state_.controls.live[0]) {
        QString destinations;
        if (first.Call(&IRavelLiveCtl::GetConfigXML, LiveXmlKind::MpegTsTargets, &destinations) == S_OK)
            live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::MpegTsTargets, destinations);
    }
    // 11. Where the window goes: the saved rectangle on a present screen, or
    // beside the view.
    const QRect viewRect(mapToGlobal(QPoint(0, 0)), size());
    // 12. The language.
    if (CLanguage* language = GetLanguage())
        live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Language, language->GetLocalizedXML());
    // 13. Shown, titled, placed; then the saved show command.
    const int nameIndex = monitor - 1;
    window->show();
    window->setWindowTitle(caption + QChar('(') + state_.texts.monitorNames[nameIndex] + QChar(')'));
    window->Place(saved, viewRect, part.screens ? part.screens : ApplicationScreens);
    window->update();
    if (showCmd != SW_SHOW) {
        switch (ShowStateOf(showCmd)) {
        case ShowState::Maximized:
            window->showMaximized();
            break;
        case ShowState::Minimized:
            window->showMinimized();
            break;
        case ShowState::Normal:
            window->showNormal();
            break;
        }
    }
    // 14. Not in live mode until the frame says so.
    live.Call(&IRavelLiveCtl::SetProperty, kPropertyLiveMode, Variant(0));
    // 15. Its events. A failure is logged; the monitor stays open and usable.
    if (const HRESULT hr = part.steps.adviseSink(monitor); FAILED(hr))
        qCWarning(lcView) << "Secondary monitor" << monitor << "events not advised:" << Qt::hex << hr;
    return S_OK;
}

void CNvrAppView::CloseSecondaryMonitor(int monitor)
{
    if (monitor == -1) {
        for (int m = 1; m < ViewControls::kMonitors; ++m)
            CloseSecondaryMonitor(m);
        return;
    }
    if (!IsSecondaryMonitorOpen(monitor))
        return;
    DialogsPart& part = Dialogs();
    platform::LiveControl& live = state_.controls.live[monitor];
    // 1. Stop.
    live.Call(&IRavelLiveCtl::SetProperty, kPropertyStop, Variant(-1));
    // 2. No more events.
    part.steps.unadviseSink(monitor);
    // 3. The monitor's file, with the window where it is now.
    SaveLocalXMLFile(monitor);
    // 4. The shared settings let go, and the control's closing notice.
    live.Call(&IRavelLiveCtl::SetSharedSettingsXML, QStringLiteral("all"), 0);
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::Closing, 0, 0, QStringLiteral(""), nullptr);
    // 5. The window goes (later: the close may come from the window's own
    // handler), then the control.
    if (CSecondLiveDlg* window = part.secondLive[monitor]) {
        window->SetShownFlag(false);
        window->hide();
        window->deleteLater();
    }
    part.secondLive[monitor] = nullptr;
    SetSecondaryMonitorWindow(monitor, nullptr);
    state_.controls.monitorOpen[monitor] = false;
    live.Reset();
}

std::optional<MonitorPlacement> CNvrAppView::SecondaryMonitorPlacement(int monitor) const
{
    QWidget* window = SecondaryMonitorWindow(monitor);
    if (!window)
        return std::nullopt;
    MonitorPlacement placement;
    placement.rect = EdgeRect::From(window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry());
    placement.showCmd = ShowCommandOf(*window);
    return placement;
}

// ---- Event handlers and the system page applied ------------------------------------
// The handler pages' cameras (with their handler lists) and schedules become
// the view's, under the camera-list lock the event workers read them under;
// the client settings the system page applied become the view's. Each then
// saves the local settings file(s).

LRESULT CNvrAppView::OnApplyEventHandlers(LPARAM lParam)
{
    std::unique_ptr<EventHandlersApplyBlock> block(reinterpret_cast<EventHandlersApplyBlock*>(lParam));
    if (!block)
        return 0;
    QStringList refused;
    {
        std::lock_guard lock(state_.cameraLock);
        refused = TakeHandlerEdits(block->cameras ? &block->cameras->GetList() : nullptr, block->schedules);
    }
    if (!refused.isEmpty()) {
        qCWarning(lcView).noquote() << "Event handler edits refused; changed meanwhile:" << refused.join(u", ");
        TellEditsRefused(refused);
        return E_FAIL;
    }
    SaveLocalXMLFile(0);
    return 0;
}

// Under the camera-list lock. Each camera whose handlers the sheet changed
// (by value: the sheet edits shared records in place, and adds or removes
// them in its copies) takes the sheet's list, found by its camera; the
// schedules likewise. Nothing is taken when one of them is gone or was
// changed meanwhile: the names of those are returned.
QStringList CNvrAppView::TakeHandlerEdits(const CameraList* cameras, const HandlerScheduleList* schedules)
{
    auto values = [](const EventHandlerList& list) {
        std::vector<EventHandlerRecord> out;
        for (const auto& handler : list)
            if (handler)
                out.push_back(*handler);
        return out;
    };
    HandlersHandedOut& given = handlerSheetGiven_;
    if (!given.held) {
        // A sheet the view never handed anything: its lists are taken as they stand.
        given = HandlersHandedOut{};
        given.owner = state_.camerasRecorder;
        given.schedules = state_.handlerSchedules;
        for (const auto& camera : state_.cameras)
            if (camera)
                given.cameras.push_back({camera->GetLineage(), camera->GetAddress(), camera->GetPort(),
                                         camera->GetChannel(), values(camera->GetEventHandlers())});
        given.held = true;
    }
    struct Take {
        CCameraInfo* target;
        const EventHandlerList* list;
        HandlersHandedOut::Camera* given;
    };
    std::vector<Take> takes;
    QStringList refused;
    if (cameras) {
        for (const auto& edited : *cameras) {
            if (!edited)
                continue;
            auto was = std::find_if(given.cameras.begin(), given.cameras.end(),
                                    [&](const auto& g) { return g.lineage == edited->GetLineage(); });
            if (was == given.cameras.end())
                continue;  // the sheet adds no cameras
            const std::vector<EventHandlerRecord> now = values(edited->GetEventHandlers());
            if (now == was->handlers)
                continue;
            CCameraInfo* target = nullptr;
            if (given.owner == state_.camerasRecorder) {
                for (const auto& camera : state_.cameras)
                    if (camera && camera->GetAddress() == was->address && camera->GetPort() == was->port &&
                        camera->GetChannel() == was->channel) {
                        target = camera.get();
                        break;
                    }
            }
            const bool clash = !target || (values(target->GetEventHandlers()) != was->handlers &&
                                           values(target->GetEventHandlers()) != now);
            if (clash)
                refused.push_back(edited->GetName());
            else
                takes.push_back({target, &edited->GetEventHandlers(), &*was});
        }
    }
    const bool schedulesEdited = schedules && *schedules != given.schedules;
    if (schedulesEdited && state_.handlerSchedules != given.schedules && state_.handlerSchedules != *schedules)
        refused.push_back(LangText(u"EVENT_SOURCE_NOTEBOOK", u"notebook_caption", QStringLiteral("Schedule setup")));
    if (!refused.isEmpty())
        return refused;
    for (const Take& take : takes) {
        take.target->GetEventHandlers() = *take.list;
        take.given->handlers = values(*take.list);
    }
    if (schedulesEdited) {
        state_.handlerSchedules = *schedules;
        given.schedules = *schedules;
    }
    return {};
}

// The system page changes one client setting, "sync_nvr_from_pc": only it is
// taken from the page's copy, which holds the others as the dialog opened
// (the pages that applied before it may have changed them since).
LRESULT CNvrAppView::OnApplySystemSetup()
{
    const std::optional<CClientSettings> applied =
        windows_.setup ? windows_.setup->SystemPageSettings() : std::nullopt;
    if (applied) {
        std::lock_guard lock(state_.settingsLock);
        if (!setupGiven_.system || setupGiven_.system->m_bSyncNvrFromPc != applied->m_bSyncNvrFromPc)
            state_.settings.m_bSyncNvrFromPc = applied->m_bSyncNvrFromPc;
        setupGiven_.system = *applied;
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    return 0;
}

// ---- The recorder registration -------------------------------------------------------------

int CNvrAppView::ShowNvrRegistration()
{
    INvrRegistration* registration = windows_.registration.get();
    if (!registration || destroyed_ || QThread::currentThread() != thread())
        return -1;
    INvrRegistration::RunContext context;
    context.owner = ActiveWindowOr(this);
    context.caption = LangText(u"CAMERA_REGISTRATION", u"nvr_reg_caption", QStringLiteral("NVR registration"));
    context.viewWindow = MessageWindow();
    const auto right = state_.rights.find(1);
    context.mayChange = right != state_.rights.end() && right->second != 0;

    state_.flags.recorderListChanged = 0;
    CameraList records;
    {
        std::lock_guard lock(state_.cameraLock);
        records = CopyRecorderRecords(state_.recorders);
    }
    const int result = registration->Run(context, records);
    if (result != 1)
        return result;
    // Confirmed without an applied change: the records are what they were.
    if (!state_.flags.recorderListChanged)
        return 0;
    RecorderChange change;
    {
        std::lock_guard lock(state_.cameraLock);
        // Which records are moved and which deleted, by lineage; what is kept
        // for them changed at once (a deleted one's gone first, then the
        // moves followed).
        change = keep_.TakeRegistration(records, state_.recorders);
        state_.recorders = std::move(records);
    }
    // The registration is saved at once: the list in memory is the whole of it.
    failedSaves_.Open();
    // What the view holds follows before the server file is written.
    FollowRegistration(change);
    if (SaveServerXMLFile() != 0)
        qCWarning(lcView) << "The server file could not be saved after the recorder registration";
    // Told at once: a registration not saved is gone at the next start.
    TellFailedSaves(failedSaves_.Close());
    return 1;
}
