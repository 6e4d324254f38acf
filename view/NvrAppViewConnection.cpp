// CNvrAppView: connecting to a recorder, the reconnect routine, the client
// poll, the recorder's stream settings, network settings and clock, and the
// MPEG-TS destinations of cameras.
//
// The GUI thread never waits on a recorder: the login and every request run
// on the reconnect routine's thread (or another view thread), which hands
// each result back to the GUI thread tagged with the connection's number; a
// result of an older connection is dropped there.

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <chrono>

#include "common/EditMerge.h"
#include "common/Language.h"
#include "common/RecorderUid.h"
#include "link/CommandCodes.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "platform/controls/RavelRecordCtl.h"
#include "view/ApplyRules.h"
#include "view/ConfigFileRecovery.h"
#include "view/ConnectionRules.h"
#include "view/writes/EditsWrite.h"
#include "view/MsgDiffTimeDlg.h"
#include "view/NvrAppView.h"
#include "view/ServersConfigXml.h"
#include "view/ViewUtils.h"
#include "view/ViewMessages.h"
#include "view/writes/EditsWrite.h"
#include "view/writes/Network.h"

namespace {

const QString kEmptyControlDocument = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><xmldata></xmldata>");

QString RecorderText(const QString& address, const QString& port)
{
    return address + QChar(':') + port;
}

// The five elements of the client settings file that hold the recorder's ports.
constexpr const char16_t* kPortElementNames[] = {u"/xmldata/settings/port_control", u"/xmldata/settings/port_relay",
                                                 u"/xmldata/settings/port_http", u"/xmldata/settings/port_rtsp",
                                                 u"/xmldata/settings/enable_rtsp"};

bool NetworkValuesDiffer(const CClientSettings& a, const CClientSettings& b)
{
    return a.m_bstrPortControl != b.m_bstrPortControl || a.m_bstrPortRelay != b.m_bstrPortRelay ||
           a.m_bstrPortHttp != b.m_bstrPortHttp || a.m_bDnsAutomatic != b.m_bDnsAutomatic ||
           a.m_bstrPrimDns != b.m_bstrPrimDns || a.m_bstrSecDns != b.m_bstrSecDns || a.m_nIpMode != b.m_nIpMode ||
           a.m_bstrLocalIp != b.m_bstrLocalIp || a.m_bstrLocalGat != b.m_bstrLocalGat ||
           a.m_bstrLocalSub != b.m_bstrLocalSub;
}

// Copies the recorder's network values (ports, RTSP, DNS, IP) from one record to another.
void CopyNetworkValues(const CClientSettings& from, CClientSettings* to)
{
    to->m_bstrPortControl = from.m_bstrPortControl;
    to->m_bstrPortRelay = from.m_bstrPortRelay;
    to->m_bstrPortHttp = from.m_bstrPortHttp;
    to->m_bDnsAutomatic = from.m_bDnsAutomatic;
    to->m_bstrPrimDns = from.m_bstrPrimDns;
    to->m_bstrSecDns = from.m_bstrSecDns;
    to->m_nIpMode = from.m_nIpMode;
    to->m_bstrLocalIp = from.m_bstrLocalIp;
    to->m_bstrLocalGat = from.m_bstrLocalGat;
    to->m_bstrLocalSub = from.m_bstrLocalSub;
    to->m_bEnableRtsp = from.m_bEnableRtsp;
    to->m_bstrPortRtsp = from.m_bstrPortRtsp;
}

}  // namespace

// ---- Settings of the routines ------------------------------------------------------------

void CNvrAppView::SetConnectionTimings(const ConnectionTimings& timings)
{
    timings_ = timings;
}

void CNvrAppView::SetTicks(Ticks ticks)
{
    ticks_ = std::move(ticks);
}

qint64 CNvrAppView::Now() const
{
    if (ticks_)
        return ticks_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- What connecting calls of the other parts ------------------------------------------------

void ReportEmptyHook(const char* name)
{
    qCWarning(lcView) << "The connection step" << name << "has no operation: skipped";
}

ConnectionHooks CNvrAppView::OwnConnectionHooks()
{
    ConnectionHooks h;
    h.parseRecordSettings = [this](const XmlNode& recCfg, CCameraInfo* camera) { ParseRecordSettingsXML(recCfg, camera); };
    h.serverListXml = [this] {
        QString list;
        if (applySeams_.getServerListXML)
            return applySeams_.getServerListXML();
        if (GetServerListXML(&list) != S_OK)
            qCWarning(lcView) << "No server list for the record control";
        return list;
    };
    h.pushDisplayRecords = [this] { SetMonitorRects(0); };
    h.loadServerFile = [this](CameraList& cameras) {
        return RefineCamerasByServerFile(cameras, nullptr, ConnectedRecorderId());
    };
    h.setLiveServers = [this](int kind, int monitor, int flag) { PushLiveServers(kind, monitor, flag); };
    h.buildPrivileges = [this] { BuildPrivilegesXML(); };
    h.loadPresets = [this] { return LoadPresetsFile(); };
    h.sendSearchSettings = [this] { SendSearchSettings(); };
    h.setSearchSettings = [this](int kind) { SetSearchSettingsXML(kind); };
    h.fillHolidays = [this](const QString& xml) { FillHolidaysByXML(xml); };
    h.setLiveSettings = [this](int monitor) { PushLiveSettings(monitor); };
    h.clearEventQueues = [this] { ClearRecorderEventQueues(); };
    h.rebuildServersConfig = [this] { return RebuildServersConfig(); };
    h.showTimeDifference = [this](bool* hideLater) {
        QWidget* active = QApplication::activeWindow();
        CMsgDiffTimeDlg dialog(active ? active : this);
        platform::Prompt().RunModal(dialog);
        *hideLater = dialog.HideLater();
        return true;
    };
    return h;
}

// ---- Routing --------------------------------------------------------------------------------

LRESULT CNvrAppView::OnNvrConnectionState(LONG type, LONG a, LONG b, LONG)
{
    if (QThread::currentThread() != thread()) {
        threads_->PostToGui([this, type, a, b] { OnNvrConnectionState(type, a, b); });
        return 0;
    }
    if (destroyed_)
        return 0;
    switch (type) {
    case ConnectionRequest::CloseSplashFirst:
    case ConnectionRequest::CloseSplashLast: CloseSplash(); break;
    case ConnectionRequest::Disconnect: Disconnect(); break;
    case ConnectionRequest::ConnectByUid:
    case ConnectionRequest::ConnectByIndex: RequestConnection(type, a, b); break;
    case 10:
    case 11:
    case 12:
        if (windows_.host)
            windows_.host->OnControlPanelState(type, a);
        break;
    default: break;
    }
    return 0;
}

LRESULT CNvrAppView::RouteConnectionRequest(ConnectionSource source, LONG type, LONG a, LONG b, LONG reserved)
{
    switch (source) {
    case ConnectionSource::Search:
        if (type != ConnectionRequest::ConnectByIndex)
            return S_FALSE;
        return ControlConnectionRequest(type, a, b, reserved);
    case ConnectionSource::Monitor:
        ControlConnectionRequest(type, a, b, reserved);
        if (windows_.host)
            windows_.host->SetViewMode(0, false);
        return 0;
    case ConnectionSource::Frame:
        if (type != ConnectionRequest::ConnectByUid && type != ConnectionRequest::Disconnect)
            return S_FALSE;
        return OnNvrConnectionState(type, a, b);
    case ConnectionSource::Record:
    case ConnectionSource::Live: return ControlConnectionRequest(type, a, b, reserved);
    }
    return 0;
}

int CNvrAppView::PendingConnectionDelay() const
{
    return pendingConnect_ && pendingConnect_->isActive() ? pendingConnect_->remainingTime() : -1;
}

// A connection starts at once, or once 5 s have passed since the last
// disconnection; a newer request replaces one that waits.
void CNvrAppView::RequestConnection(LONG type, LONG a, LONG b)
{
    if (IsRecorderConnected(1)) {
        Disconnect();
    } else if (threads_->IsStarted(viewthread::kReconnect)) {
        // The recorder asked for before is not reachable: its routine ends
        // first (else the new recorder would never be configured), and its
        // cameras go, from the controls too (the recorder asked for now may
        // never give its own).
        ++connectionSerial_;
        DisconnectRecorder();
        RestoreCursor();
        state_.connection.uid = ~0ull;
        DropCameraList();
        RunHook(hooks_.clearEventQueues, "clearEventQueues");
        TellControlsRecorderGone();
    }
    auto connectNow = [this, type, a, b] {
        if (destroyed_ || !windows_.host)
            return;
        std::optional<ViewRecorder> recorder;
        if (type == ConnectionRequest::ConnectByUid)
            recorder = windows_.host->FindNvrByUid((static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
                                                   static_cast<std::uint32_t>(b));
        else
            recorder = windows_.host->GetNvrByIndex(a);
        if (!recorder) {
            qCInfo(lcView) << "No registered recorder for the connection request" << type << a << b;
            return;
        }
        Connect(*recorder);
    };
    const qint64 wait = lastDisconnect_ ? timings_.spacingMs - (Now() - *lastDisconnect_) : 0;
    if (wait <= 0) {
        if (pendingConnect_)
            pendingConnect_->stop();
        pendingConnectCall_ = nullptr;
        connectNow();
        return;
    }
    if (!pendingConnect_) {
        pendingConnect_ = new QTimer(this);
        pendingConnect_->setSingleShot(true);
        pendingConnect_->setTimerType(Qt::PreciseTimer);
        connect(pendingConnect_, &QTimer::timeout, this, [this] {
            auto call = std::move(pendingConnectCall_);
            pendingConnectCall_ = nullptr;
            if (call)
                call();
        });
    }
    pendingConnectCall_ = connectNow;
    pendingConnect_->start(static_cast<int>(wait));
}

void CNvrAppView::Connect(const ViewRecorder& recorder)
{
    ViewState::Connection& c = state_.connection;
    c.name = recorder.name;
    c.address = recorder.address;
    c.port = QString::number(recorder.port);
    c.login = recorder.login;
    c.password = recorder.password;
    c.administrator = recorder.login == QStringLiteral("admin");
    {
        std::lock_guard lock(state_.settingsLock);
        CClientSettings& s = state_.settings;
        // The recorder network values held are another recorder's: none are
        // this one's until its routine read them (the file would get them
        // under this recorder's address).
        if (s.m_bstrIpSs != c.address || s.m_bstrPortControl != c.port)
            CopyNetworkValues(CClientSettings(), &s);
        s.m_bstrNvrName = c.name;
        s.m_bstrIpSs = c.address;
        s.m_bstrPortSs = c.port;
        s.m_bstrPortControl = c.port;
        s.m_bstrLoginSs = c.login;
        s.m_bstrPasswordSs = c.password;
    }
    requestedUid_ = recorder.uid;
    // The registration shows the recorder connected to as the one to connect
    // to: an OK there keeps it (a record moved there keeps its mark).
    for (const auto& record : state_.recorders) {
        if (record)
            record->SetConnectState(ComputeRecorderUid(*record) == recorder.uid ? 1 : 0);
    }
    if (!waitCursor_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waitCursor_ = true;
    }
    const QString text = RecorderText(c.address, c.port);
    state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 3, 0, text, nullptr);
    state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::CurrentRecorder, platform::Variant(text));
    ++connectionSerial_;
    // A link dropped by a network change is made anew by this connection:
    // what waits for the recorder waits for this one.
    droppedForNetworkChange_ = false;
    // Destination edits not yet sent were the last recorder's.
    mpegTsEdits_.reset();
    // No list of this connection is held until its routine put one in place.
    freshness_.Reset();
    cameraEdits_.clear();
    camerasRead_.clear();
    camerasDocument_.clear();
    // The cameras held now are marked for the recorder before its routine
    // starts: the list that routine builds keeps the flags its recorder gave.
    MarkConnectedCameras();
    ForgetRecorderNetworkValues();
    // The events window holds no filter of this recorder until it was read.
    if (windows_.events)
        windows_.events->ForgetLogFilter();
    StartConnectionRoutine(true);
}

// The client settings hold no network values of the recorder being connected
// until its routine read them: the network page must not send them back.
void CNvrAppView::ForgetRecorderNetworkValues()
{
    recorderNetworkRead_ = false;
    recorderNetworkDocument_.clear();
    setupGiven_.networkRead = false;
    setupGiven_.networkDocument.clear();
    if (windows_.setup)
        windows_.setup->SetNetworkValuesRead(false);
}

void CNvrAppView::StartReconnectRoutine() { StartConnectionRoutine(false); }

void CNvrAppView::StartConnectionRoutine(bool logIn)
{
    if (!manager_ || threads_->IsStarted(viewthread::kReconnect)) {
        RestoreCursor();
        return;
    }
    ViewRecorder recorder;
    recorder.uid = requestedUid_;
    recorder.address = state_.connection.address;
    recorder.port = state_.connection.port.toInt();
    recorder.login = state_.connection.login;
    recorder.password = state_.connection.password;
    const std::uint64_t serial = connectionSerial_.load();
    threads_->Start(viewthread::kReconnect, [this, serial, recorder, logIn](ViewThreadContext& context) {
        CNetworkMngr* manager = state_.manager.load();
        if (!manager || context.StopRequested())
            return;
        // The routine the frame starts at its creation, before any recorder
        // was asked for, only waits for a connection: a login to no address
        // would clear the manager's address, which the frame reads next to
        // find its current recorder.
        if (logIn) {
            manager->ConnectTo(recorder.address, recorder.port, recorder.login, recorder.password);
            // The login's own result (the manager's next attempt may be under
            // way by the time the GUI thread reads it).
            const int loginStatus = manager->GetLoginStatus();
            threads_->PostToGui(
                [this, serial, uid = recorder.uid, loginStatus] { AfterConnectTo(serial, uid, loginStatus); });
        }
        ReconnectRoutine(context, serial);
    });
}

// Connection steps after the login (on the GUI thread).
void CNvrAppView::AfterConnectTo(std::uint64_t serial, std::uint64_t uid, int loginStatus)
{
    if (destroyed_ || !IsCurrentConnection(serial))
        return;
    RunHook(hooks_.sendSearchSettings, "sendSearchSettings");
    RestoreCursor();
    state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::Connection, platform::Variant(3));
    state_.controls.live[0].Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 2, 0, QString(), nullptr);
    state_.connection.uid = uid;
    const bool bothUp = IsRecorderConnected(0);
    state_.connection.loginStatusTold = loginStatus;
    const ConnectionStatusView status =
        ConnectionStatusFor(bothUp ? kControlSessionUp : kControlSessionDown, loginStatus);
    SetConnectionStatus(status.text, status.ownerDrawn, status.state);
    if (!bothUp) {
        RunHook(hooks_.setLiveSettings, "setLiveSettings", 0);
        OnConnectionStatus(kControlSessionDown, 0);
    }
}

QString CNvrAppView::ConnectedRecorderId() const
{
    const ViewState::Connection& c = state_.connection;
    const std::optional<std::int32_t> port = platform::ParseInt32(c.port);
    if (c.address.isEmpty() || !port)
        return {};
    return NvrUidText(ComputeNvrUid(c.address, *port));
}

void CNvrAppView::MarkConnectedCameras()
{
    const QString& address = state_.connection.address;
    const auto port = platform::ParseInt32(state_.connection.port);
    std::lock_guard lock(state_.cameraLock);
    for (const auto& camera : state_.cameras) {
        if (!camera)
            continue;
        const auto cameraPort = platform::ParseInt32(camera->GetPort());
        camera->SetConnectState(camera->GetAddress() == address && cameraPort && cameraPort == port ? 1 : 0);
    }
}

void CNvrAppView::PutCamerasInPlace(connection::CameraBuild& build)
{
    RunHook(hooks_.loadServerFile, "loadServerFile", build.cameras);
    // Whether this list may prove what its recorder no longer has, or is
    // another recorder's (RecorderKeep).
    const QString recorder = ConnectedRecorderId();
    RecorderKeep::Judgement judged;
    {
        const ConfigLoadResult serverFile = LoadServerFileAsKept();
        judged = keep_.Judge(recorder, build.cameras,
                             serverFile.HasDocument() ? XmlNode(serverFile.document) : XmlNode());
    }
    {
        std::lock_guard lock(state_.cameraLock);
        for (const QString& group : build.groups) {
            if (!FindGroupByName(group))
                state_.groups.push_back(std::make_unique<CGroupInfo>(group));
        }
        for (const connection::RelayUpdate& update : build.relays) {
            CRelayInfo* relay = FindRelayByName(update.name);
            if (!relay) {
                state_.relays.push_back(std::make_unique<CRelayInfo>(update.name));
                relay = state_.relays.back().get();
            }
            relay->SetAddress(update.address);
            relay->SetPort(update.port);
            relay->SetLogin(update.login);
            relay->SetPassword(update.password);
        }
        // A list of this recorder held now was read before: what this run
        // keeps for its cameras goes onto the list read now.
        if (!state_.cameras.empty() && state_.camerasRecorder == recorder)
            KeepRunValues(state_.cameras, build.cameras);
        // The handlers of the cameras held are kept aside with their
        // recorder; those of this list's cameras come back with them.
        keep_.ListLeaves(state_.cameras, state_.camerasRecorder);
        state_.cameras = std::move(build.cameras);
        state_.camerasRecorder = recorder;
        // The handlers kept for these cameras come back with them (those of
        // cameras the recorder no longer has go at the server file's save).
        keep_.ListPlaced(state_.cameras, state_.camerasRecorder);
    }
    if (judged.tell)
        TellOtherCamerasAtAddress();
}

void CNvrAppView::HandOutCameraList()
{
    if (windows_.setup) {
        std::lock_guard lock(state_.cameraLock);
        windows_.setup->SetServerList(state_.cameras);
    }
    const QString list = RunHook(hooks_.serverListXml, "serverListXml");
    if (!list.isNull())
        state_.controls.record.Call(&IRavelRecordCtl::SetServerListXML, list, 0);
}

void CNvrAppView::DropCameraList()
{
    bool held = false;
    {
        std::lock_guard lock(state_.cameraLock);
        held = !state_.cameras.empty();
    }
    // What the operator set for these cameras in this run is kept before they go.
    if (held)
        SaveServerXMLFile();
    freshness_.Reset();
    cameraEdits_.clear();
    camerasRead_.clear();
    camerasDocument_.clear();
    std::lock_guard lock(state_.cameraLock);
    // The cameras' handlers are kept, with their recorder, for a later list.
    keep_.ListLeaves(state_.cameras, state_.camerasRecorder);
    state_.cameras.clear();
    state_.camerasRecorder.clear();
    // The groups and relays were that recorder's too.
    state_.groups.clear();
    state_.relays.clear();
    state_.flags.ready = 0;
    // The holidays were that recorder's.
    ForgetRecorderHolidays();
}

void CNvrAppView::ForgetRecorderHolidays()
{
    std::lock_guard lock(state_.cameraLock);
    state_.holidays.clear();
    state_.holidaysXml.clear();
}

void CNvrAppView::RestoreCursor()
{
    if (!waitCursor_)
        return;
    waitCursor_ = false;
    QApplication::restoreOverrideCursor();
}

void CNvrAppView::Disconnect()
{
    if (pendingConnect_)
        pendingConnect_->stop();
    pendingConnectCall_ = nullptr;
    const std::uint64_t serial = ++connectionSerial_;
    // 1.
    lastDisconnect_ = Now();
    SetConnectionStatus(QStringLiteral("Disconnected"), false, 3);
    state_.connection.uid = ~0ull;
    // 2. Requests in flight end; the routine is joined.
    DisconnectRecorder();
    RestoreCursor();
    // 3. The recorder's cameras go, and with them the ready state.
    DropCameraList();
    ForgetRecorderNetworkValues();
    // 4, 5.
    RunHook(hooks_.clearEventQueues, "clearEventQueues");
    {
        std::lock_guard lock(state_.storageLock);
        state_.storage.clear();
    }
    // 6. The controls hear of it a moment later, unless a new connection came first.
    QTimer::singleShot(timings_.disconnectPauseMs, this, [this, serial] {
        if (destroyed_ || !IsCurrentConnection(serial))
            return;
        TellControlsRecorderGone();
    });
}

void CNvrAppView::TellControlsRecorderGone()
{
    state_.controls.record.Call(&IRavelRecordCtl::SetOption, RecordOption::Connection, platform::Variant(2));
    platform::LiveControl live = state_.controls.live[0];
    live.Call(&IRavelLiveCtl::MakeAction, -1, LiveAction::RecorderState, 1, 0, QString(), nullptr);
    // No monitor keeps the cameras of the recorder that went.
    for (int monitor = 0; monitor < ViewControls::kMonitors; ++monitor) {
        if (HasMonitorControl(monitor, 1))
            state_.controls.live[static_cast<std::size_t>(monitor)].Call(&IRavelLiveCtl::SetServersXML,
                                                                        kEmptyControlDocument, 1, 0);
    }
    state_.controls.record.Call(&IRavelRecordCtl::SetServerListXML, kEmptyControlDocument, 0);
    RunHook(hooks_.setLiveSettings, "setLiveSettings", 0);
}

// ---- The reconnect routine ----------------------------------------------------------------

void CNvrAppView::ReconnectRoutine(ViewThreadContext& context, std::uint64_t serial)
{
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return;
    const ConnectionTimings timings = timings_;
    const int timeout = timings.requestTimeoutS;
    QString servers;
    int channels = 0;
    std::uint64_t listMark = 0;  // the changes the recorder reported before its configuration was read
    // 1. The configuration, version and clock, until the recorder gives all three.
    for (;;) {
        if (context.StopRequested())
            return;
        QString version;
        QString clock;
        std::optional<int> count;
        std::optional<QDateTime> recorderTime;
        listMark = freshness_.ReadStarts();
        if (manager->GetData(kelm::kCmdGetServersConfig, &servers, timeout) == S_OK &&
            manager->GetData(kelm::kCmdGetRecorderInfo, &version, timeout) == S_OK &&
            (count = connection::ChannelCountFromVersion(version)) &&
            manager->GetData(kelm::kCmdGetDateTime, &clock, timeout) == S_OK &&
            (recorderTime = connection::RecorderTimeFromReply(clock))) {
            channels = *count;
            servers = connection::ConfigurationText(servers);
            state_.connection.channelCount = channels;
            const CClientSettings settings = state_.SettingsCopy();
            if (connection::ShouldShowTimeDifference(*recorderTime, LocalNow(), settings.m_bNoDisplayTimeDiff))
                threads_->PostToGui([this, serial] { ShowTimeDifference(serial); });
            break;
        }
        if (context.WaitStop(static_cast<std::uint32_t>(timings.retryWaitMs)))
            return;
    }
    // 2, 3. The configuration document and the recorder's start time.
    XmlDocument document;
    if (LoadXmlString(servers, &document) != S_OK || !document.FirstChild()) {
        qCWarning(lcView) << "The recorder's servers configuration does not parse; no cameras loaded";
        return;
    }
    state_.connection.SetStartTime(connection::StartTimeFromConfiguration(document).value_or(LocalNow()));
    // 4. The camera records, built apart and then put in place at once.
    const connection::RecordSettingsReader readRecordSettings = [this](const XmlNode& recCfg, CCameraInfo* camera) {
        RunHook(hooks_.parseRecordSettings, "parseRecordSettings", recCfg, camera);
    };
    // The list is put in place on the GUI thread once the server file refined
    // it, after every step posted before it (the login's): no page, control
    // or save ever sees the recorder's cameras without the client's values.
    auto build = std::make_shared<connection::CameraBuild>(
        connection::BuildCameras(document, channels, readRecordSettings));
    const bool adminAdded = build->adminAdded;
    const QString listText = CameraListText(document, channels);
    if (!IsCurrentConnection(serial) || context.StopRequested())
        return;
    // 5.1, 5.2.
    threads_->PostToGui([this, serial, build, listMark, listText, servers] {
        if (!IsCurrentConnection(serial) || destroyed_)
            return;
        // The camera edits a queued servers configuration carries (the
        // recorder was away) stay on the list shown.
        camerasRead_ = servers;
        ComposeCamerasDocument();
        std::shared_ptr<connection::CameraBuild> shown = build;
        XmlDocument edited;
        if (camerasDocument_ != camerasRead_ && LoadXmlString(camerasDocument_, &edited) == S_OK)
            if (const CameraListRead read = ReadOfCameraList(edited, true); read.build)
                shown = read.build;
        PutCamerasInPlace(*shown);
        freshness_.Placed(listMark, listText);
        HandOutCameraList();
    });
    // 5.3.
    QString destinations;
    if (manager->GetData(kelm::kCmdGetMpegTsDestinations, &destinations, timeout) == S_OK) {
        threads_->PostToGui([this, serial, destinations] {
            if (!IsCurrentConnection(serial))
                return;
            HandDestinationsToSetup(destinations);
            state_.controls.live[0].Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::MpegTsTargets, destinations);
        });
    }
    // 5.4.
    LoadNvrNetworkSettings(serial);
    // 5.5 to 5.12 (the server file refined the list as it was put in place).
    threads_->PostToGui([this, serial] {
        if (!IsCurrentConnection(serial) || destroyed_)
            return;
        RunHook(hooks_.pushDisplayRecords, "pushDisplayRecords");
        // Every open monitor shows this recorder's cameras (one opened before
        // they came, or while another recorder's were there, included).
        RunHook(hooks_.setLiveServers, "setLiveServers", 1, -1, 1);
        RunHook(hooks_.buildPrivileges, "buildPrivileges");
        int showCmd = 1;
        ReloadLocalXMLFile(0, nullptr, &showCmd);
        if (windows_.host)
            windows_.host->RefreshBarChecks();
        RunHook(hooks_.loadPresets, "loadPresets");
        OpenStartupMonitors();
        RunHook(hooks_.sendSearchSettings, "sendSearchSettings");
    });
    // 5.13. Holidays not read are none: never another recorder's.
    QString holidays;
    if (manager->GetData(kelm::kCmdGetHolidays, &holidays, timeout) == S_OK) {
        threads_->PostToGui([this, serial, holidays] {
            if (!IsCurrentConnection(serial))
                return;
            RunHook(hooks_.fillHolidays, "fillHolidays", holidays);
        });
    } else {
        threads_->PostToGui([this, serial] {
            if (IsCurrentConnection(serial))
                ForgetRecorderHolidays();
        });
    }
    // 5.14.
    if (context.WaitStop(static_cast<std::uint32_t>(timings.settleMs)))
        return;
    // 5.15 to 5.17: the ready flag comes last.
    threads_->PostToGui([this, serial, adminAdded] {
        if (!IsCurrentConnection(serial) || destroyed_)
            return;
        RunHook(hooks_.setLiveServers, "setLiveServers", 2, -1, 1);
        RunHook(hooks_.buildPrivileges, "buildPrivileges");
        state_.flags.ready = 1;
        qCInfo(lcView) << "The recorder is connected and configured";
        // A change the recorder reported while its configuration was read.
        if (freshness_.Stale())
            renewWake_.Set();
        // A camera whose users lack "admin" has it in the client's records
        // (every camera's users do); the recorder's list keeps them as it
        // holds them: nobody edited them.
        if (adminAdded)
            qCInfo(lcView) << "A camera's users on the recorder lack \"admin\"; the recorder's list keeps them";
    });
    // 5.18.
    const CClientSettings settings = state_.SettingsCopy();
    if (settings.m_nCameraSyncPeriod != 0)
        SyncRecorderTime(0);
    if (settings.m_bSyncNvrFromPc != 0)
        SyncRecorderTime(1);
}

void CNvrAppView::ShowTimeDifference(std::uint64_t serial)
{
    if (destroyed_ || !IsCurrentConnection(serial) || state_.settings.m_bNoDisplayTimeDiff != 0)
        return;
    bool hideLater = false;
    if (!RunHook(hooks_.showTimeDifference, "showTimeDifference", &hideLater) || destroyed_)
        return;
    {
        std::lock_guard lock(state_.settingsLock);
        state_.settings.m_bNoDisplayTimeDiff = hideLater ? 1 : 0;
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
}

// The secondary monitors of the start-up mask open (one open already stays open).
void CNvrAppView::OpenStartupMonitors()
{
    if (!windows_.host)
        return;
    const int mask = state_.display.startupMonitorMask;
    for (int monitor = 1; monitor < ViewControls::kMonitors; ++monitor) {
        if ((mask & (1 << monitor)) && !state_.controls.monitorOpen[static_cast<std::size_t>(monitor)])
            windows_.host->ToggleSecondLive(monitor);
    }
}

// ---- The client poll ------------------------------------------------------------------------

void CNvrAppView::StartClientsRoutine()
{
    threads_->Start(viewthread::kClients, [this](ViewThreadContext& context) { ClientsRoutine(context); });
}

void CNvrAppView::ClientsRoutine(ViewThreadContext& context)
{
    const ConnectionTimings timings = timings_;
    // Woken early when the recorder reported a change: only the list is read then.
    bool listOnly = false;
    while (!context.StopRequested()) {
        CNetworkMngr* manager = state_.manager.load();
        // What a connection's recorder answered is told only while it is the one.
        const std::uint64_t serial = connectionSerial_.load();
        if (manager && state_.flags.ready && !listOnly) {
            QString reply;
            if (manager->GetData(kelm::kCmdGetRelayClients, &reply, timings.requestTimeoutS) == S_OK) {
                if (const auto clients = connection::RelayClientCount(reply)) {
                    threads_->PostToGui([this, serial, count = *clients] {
                        // A link lost since the reply shows as lost: the count
                        // waits for the recorder to be back.
                        if (!state_.flags.ready || !IsCurrentConnection(serial) || !IsRecorderConnected(0))
                            return;
                        const QString format =
                            LangText(u"STATUS_BAR", u"clients", QStringLiteral("Clients: %d"));
                        SetConnectionStatus(platform::FormatText(format, {count}), false, 2);
                    });
                }
            }
        }
        if (manager && state_.flags.ready && (!listOnly || freshness_.Stale()))
            PollCameraList(*manager, serial, timings.requestTimeoutS);
        const int woke = context.WaitAny({&renewWake_}, static_cast<std::uint32_t>(timings.pollPeriodMs));
        if (woke == ViewThreadContext::kStopped)
            return;
        listOnly = woke == 0;
    }
}

void CNvrAppView::PollCameraList(CNetworkMngr& manager, std::uint64_t serial, int timeoutS)
{
    const std::uint64_t mark = freshness_.ReadStarts();
    QString servers;
    XmlDocument document;
    if (manager.GetData(kelm::kCmdGetServersConfig, &servers, timeoutS) != S_OK ||
        LoadXmlString(connection::ConfigurationText(servers), &document) != S_OK || !document.FirstChild() ||
        !IsCurrentConnection(serial))
        return;
    state_.connection.SetStartTime(connection::StartTimeFromConfiguration(document).value_or(LocalNow()));
    const QString text = CameraListText(document, state_.connection.channelCount.load());
    if (freshness_.Differs(text)) {
        // Another list than the one held: the recorder changed it (the
        // notification may have gone to nobody).
        const std::uint64_t claimed = freshness_.ChangeSeen(mark);
        const CameraListRead read = ReadOfCameraList(document, true);
        threads_->PostToGui([this, serial, claimed, read] { TakeCameraListRead(serial, claimed, read); });
    } else if (freshness_.Stale()) {
        threads_->PostToGui([this, serial, mark, text] { TakeCameraListRead(serial, mark, CameraListRead{text, {}}); });
    }
}

CNvrAppView::CameraListRead CNvrAppView::ReadOfCameraList(const XmlDocument& document, bool records)
{
    const int channels = state_.connection.channelCount.load();
    CameraListRead read;
    read.text = CameraListText(document, channels);
    if (records) {
        read.document = document.Xml();
        const connection::RecordSettingsReader readRecordSettings = [this](const XmlNode& recCfg,
                                                                           CCameraInfo* camera) {
            RunHook(hooks_.parseRecordSettings, "parseRecordSettings", recCfg, camera);
        };
        read.build = std::make_shared<connection::CameraBuild>(
            connection::BuildCameras(document, channels, readRecordSettings));
    }
    return read;
}

void CNvrAppView::MarkCamerasChanged()
{
    freshness_.Mark();
    renewWake_.Set();
}

bool CNvrAppView::EnsureCameraListFresh()
{
    // A change reported during the read makes the list stale again: read once more.
    constexpr int kReads = 3;
    for (int i = 0; i < kReads && freshness_.Stale(); ++i) {
        const std::uint64_t serial = connectionSerial_.load();
        const std::uint64_t mark = freshness_.ReadStarts();
        const QString reply =
            RequestWhileWaiting({static_cast<int>(kelm::kCmdGetServersConfig)}, timings_.requestTimeoutS)[0];
        XmlDocument document;
        if (reply.isEmpty() || !IsCurrentConnection(serial) || destroyed_ ||
            LoadXmlString(connection::ConfigurationText(reply), &document) != S_OK || !document.FirstChild())
            break;
        TakeCameraListRead(serial, mark, ReadOfCameraList(document, true));
    }
    if (!freshness_.Stale())
        return true;
    qCWarning(lcView) << "The recorder's cameras changed and could not be read again";
    return false;
}

void CNvrAppView::TakeCameraListRead(std::uint64_t serial, std::uint64_t mark, const CameraListRead& read)
{
    if (destroyed_ || !IsCurrentConnection(serial))
        return;
    if (freshness_.Take(mark, read.text, read.build != nullptr) != CameraListFreshness::Outcome::Replaces)
        return;
    RenewCameraList(read.document, *read.build);
}

QStringList CNvrAppView::RenewCameraList(const QString& document, connection::CameraBuild& build, bool tellRefused)
{
    // The edits the recorder has not taken yet go onto the list read now.
    // One that meets a change made on the recorder is left out: the queued
    // configuration that carries it refuses and tells, one that waits for a
    // configuration is dropped and told.
    camerasRead_ = document;
    const QStringList refused = ComposeCamerasDocument();
    connection::CameraBuild* placed = &build;
    CameraListRead edited;
    if (camerasDocument_ != camerasRead_) {
        XmlDocument parsed;
        if (LoadXmlString(camerasDocument_, &parsed) == S_OK)
            edited = ReadOfCameraList(parsed, true);
        if (edited.build)
            placed = edited.build.get();
    }
    PutCamerasInPlace(*placed);
    qCInfo(lcView) << "The recorder's cameras were read again";
    HandOutCameraList();
    RunHook(hooks_.setLiveServers, "setLiveServers", 2, -1, 1);
    RunHook(hooks_.buildPrivileges, "buildPrivileges");
    RefreshRecorderList();
    if (tellRefused && !refused.isEmpty())
        TellEditsRefused(refused);
    return refused;
}

void CNvrAppView::TellCamerasNotReadAgain()
{
    platform::ShowMessage(this,
                          LangText(u"COMMON", u"cameras_not_read_again",
                                   QStringLiteral("Failed settings. The recorder reported that its cameras changed, "
                                                  "and they could not be read again: nothing was sent to the "
                                                  "recorder. Try again once the recorder answers.")),
                          LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONERROR);
}

// ---- Recorder network settings, clock and MPEG-TS destinations ----------------------------------

void CNvrAppView::LoadNvrNetworkSettings(std::uint64_t serial)
{
    CNetworkMngr* manager = state_.manager.load();
    QString reply;
    if (!manager || manager->GetData(kelm::kCmdGetNetworkSettings, &reply, timings_.requestTimeoutS) != S_OK) {
        // The settings keep the client's own values: the network page must
        // not show them as the recorder's.
        threads_->PostToGui([this, serial] {
            if (IsCurrentConnection(serial))
                ForgetRecorderNetworkValues();
        });
        return;
    }
    const connection::RecorderNetwork network = connection::ParseRecorderNetwork(reply);
    // The values of a recorder that is no longer the one asked for never
    // reach the settings (they would go to the next one with the network page).
    threads_->PostToGui([this, serial, network, reply] {
        if (IsCurrentConnection(serial))
            TakeRecorderNetwork(network, reply);
    });
}

void CNvrAppView::TakeRecorderNetwork(const connection::RecorderNetwork& network, const QString& document)
{
    CClientSettings copy;
    {
        std::lock_guard lock(state_.settingsLock);
        connection::ApplyRecorderNetwork(network, &state_.settings);
        copy = state_.settings;
    }
    recorderNetworkRead_ = network.hasRoot;
    recorderNetworkDocument_ = network.hasRoot ? document : QString();
    if (windows_.setup) {
        setupGiven_.networkRead = network.hasRoot;
        setupGiven_.networkDocument = recorderNetworkDocument_;
        windows_.setup->SetNetworkValuesRead(network.hasRoot);
        setupGiven_.network = copy;
        windows_.setup->SetNetworkSettings(copy);
    }
}

void CNvrAppView::TakeNetworkValuesAsOpened(const QString& reply)
{
    const connection::RecorderNetwork network = connection::ParseRecorderNetwork(reply);
    if (network.hasRoot) {
        TakeRecorderNetwork(network, reply);
        return;
    }
    // What the connection read may be older than what the recorder holds:
    // the page does not send it as the recorder's.
    qCInfo(lcView) << "The recorder's network values were not read as the setup dialog opened";
    setupGiven_.networkRead = false;
    setupGiven_.networkDocument.clear();
    if (windows_.setup)
        windows_.setup->SetNetworkValuesRead(false);
}

namespace {

// A command that carries the client's own moment: the PC's clock is read as
// it goes out, never earlier.
class PcTimeWrite final : public RecorderWrite {
public:
    explicit PcTimeWrite(std::function<QDateTime()> now)
        : RecorderWrite(static_cast<int>(kelm::kCmdSetRecorderTimeFromPc), {}), now_(std::move(now))
    {
    }
    WriteBuild Build(IRecorderReads&) override
    {
        return WriteBuild::Sending(connection::TimeSettingsDocument(now_()));
    }

private:
    std::function<QDateTime()> now_;
};

constexpr const char* kTimeSyncThread = "&TimeSync";

}  // namespace

void CNvrAppView::SyncRecorderTime(int flag)
{
    auto send = [this, flag] {
        CNetworkMngr* manager = state_.manager.load();
        if (!manager || manager->GetControlPeer() <= 0) {
            // Not kept for later: a later connection synchronises anew.
            qCInfo(lcView) << "No time sync" << flag << "while the recorder is not connected";
            return;
        }
        HRESULT hr = E_FAIL;
        if (flag) {
            PcTimeWrite write([this] { return LocalNow(); });
            hr = manager->SendWrite(write, timings_.requestTimeoutS);
        } else {
            hr = manager->SetCmd(kelm::kCmdTimeCommand, QStringLiteral("<empty/>"), true, timings_.requestTimeoutS);
        }
        if (hr != S_OK)
            qCWarning(lcView) << "The recorder did not take the time sync" << flag;
    };
    if (!OnGuiThread()) {
        send();
        return;
    }
    // Not on the GUI thread: the recorder's answer is waited for.
    const std::string name = std::string(kTimeSyncThread) + (flag ? "FromPc" : "Cameras");
    if (threads_->IsRunning(name))
        return;  // under way: it reads the clock as it goes out
    if (threads_->IsStarted(name))
        threads_->Stop(name);  // its body has returned
    threads_->Start(name, [send](ViewThreadContext& context) {
        if (!context.StopRequested())
            send();
    });
}

HRESULT CNvrAppView::SyncCameraClocksNow()
{
    return QueueForRecorder(static_cast<int>(kelm::kCmdTimeCommand), QStringLiteral("<empty/>"));
}

void CNvrAppView::ResyncAfterOutage()
{
    const CClientSettings settings = state_.SettingsCopy();
    if (settings.m_nCameraSyncPeriod != 0)
        SyncRecorderTime(0);
    if (settings.m_bSyncNvrFromPc != 0)
        SyncRecorderTime(1);
}

void CNvrAppView::SetMPEGTSDestination(const QString& text)
{
    if (!OnGuiThread()) {
        std::lock_guard lock(state_.cameraLock);
        connection::ApplyMpegTsDestinations(text, state_.cameras);
        return;
    }
    CameraList before;
    CameraList after;
    {
        std::lock_guard lock(state_.cameraLock);
        before = CopiesOfCameraList(state_.cameras);
        connection::ApplyMpegTsDestinations(text, state_.cameras);
        after = CopiesOfCameraList(state_.cameras);
    }
    // A control's choice is an edit of the cameras like a page's: what it
    // changed of the recorder's document goes onto the list read as the
    // servers configuration goes out.
    NoteCameraEdit(RenderCameraFields(before, nullptr), RenderCameraFields(after, nullptr));
}

// ---- Stream settings ----------------------------------------------------------------------------

int CNvrAppView::GetVideoSettings(const QString* request)
{
    CNetworkMngr* manager = state_.manager.load();
    if (!manager)
        return 0;
    // Servers are numbered by their position in the list: the reply is used
    // only for the list it was asked for.
    std::vector<DWORD> asked;
    QString recorder;
    {
        std::lock_guard lock(state_.cameraLock);
        for (const auto& camera : state_.cameras)
            asked.push_back(camera ? camera->GetUniqueId() : 0);
        recorder = state_.camerasRecorder;
    }
    QString reply;
    const HRESULT hr = request ? manager->Request2(kelm::kCmdGetCameraStreamSettings, *request, &reply)
                               : manager->GetData2(kelm::kCmdGetStreamSettings, &reply);
    if (hr != S_OK)
        return 0;
    XmlDocument document;
    const HRESULT loaded = LoadXmlString(reply, &document);
    const XmlNode root = document.DocumentElement();
    if (!root)
        return loaded == S_OK ? S_FALSE : loaded;
    std::lock_guard lock(state_.cameraLock);
    std::vector<DWORD> now;
    for (const auto& camera : state_.cameras)
        now.push_back(camera ? camera->GetUniqueId() : 0);
    if (now != asked || state_.camerasRecorder != recorder) {
        qCInfo(lcView) << "Stream settings dropped: the camera list changed meanwhile";
        return 0;
    }
    connection::FillVideoSettings(root, state_.cameras);
    return 0;
}

// ---- The network page's apply (WM_COMMAND 32930) ---------------------------------------------------

LRESULT CNvrAppView::ApplyNvrPorts()
{
    ISetupDialog* setup = windows_.setup.get();
    CClientSettings page;
    if (!setup || !setup->GetNetworkPageSettings(&page))
        return 0;
    // 1.
    const CClientSettings before = state_.SettingsCopy();
    const bool remote = setup->IsNetworkPageRemote();
    // 2. Only what the dialog's pages changed in its camera list.
    {
        CameraList copies;
        if (setup->GetCameraList(&copies) && !TakeSetupCameraEdits(copies))
            return E_FAIL;
    }
    // 3. In the remote setup the recorder's network values wait for the
    // recorder; what the page was handed of them stays what its edits are
    // taken against until the recorder took them.
    const CClientSettings given = setupGiven_.network.value_or(before);
    const bool givenRead = setupGiven_.network ? setupGiven_.networkRead : recorderNetworkRead_;
    TakePageSettings(setupGiven_.network, page);
    if (remote) {
        std::lock_guard lock(state_.settingsLock);
        CopyNetworkValues(before, &state_.settings);
        CopyNetworkValues(given, &*setupGiven_.network);
    }
    // 4. A list that was never read is not handed on: the live controls keep theirs.
    XmlNode receivers;
    if (setup->GetMpegTsReceiverList(&receivers) && receivers) {
        const QString destinations = receivers.Xml();
        for (const platform::LiveControl& live : state_.controls.live) {
            if (live)
                live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::MpegTsTargets, destinations);
        }
    }
    // 5.
    RunHook(hooks_.setLiveServers, "setLiveServers", 2, 0, 0);
    SaveLocalXMLFile(0);
    RunHook(hooks_.setLiveServers, "setLiveServers", 2, 1, 0);
    SaveLocalXMLFile(1);
    // 6.
    if (!RunHook(hooks_.rebuildServersConfig, "rebuildServersConfig"))
        return E_FAIL;
    // 7, 8. Only what the operator changed goes to the recorder, put onto
    // its network values as it holds them when the command goes out: a field
    // he did not change goes back as the recorder holds it then.
    if (!remote)
        return 0;
    // The operator's changes: the fields where the page differs from what it
    // showed (its values as handed and as it hands them back).
    const editmerge::Fields shownValues = writedocs::NetworkFields(given);
    const editmerge::Fields pageValues = writedocs::NetworkFields(page);
    editmerge::Fields edits;
    for (const QString& key : editmerge::EditedKeys(shownValues, pageValues))
        if (const auto it = pageValues.find(key); it != pageValues.end())
            edits.insert(*it);
    if (edits.empty())
        return 0;
    const QString caption = LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell"));
    // Checked before anything goes out.
    if (const QString field = connection::CheckNetworkValues(page, setup->BuildNetworkXML(), givenRead ? &given : nullptr);
        !field.isEmpty()) {
        platform::ShowMessage(this, QStringLiteral("Invalid network setting: %1").arg(field), caption,
                              platform::MB_OK | platform::MB_ICONERROR);
        return E_FAIL;
    }
    // The client settings file must hold the five port elements.
    XmlDocument file;
    const bool fileLoaded =
        !state_.clientSettingsPath.isEmpty() && LoadXmlFile(state_.clientSettingsPath, &file) == S_OK;
    if (fileLoaded) {
        for (const char16_t* xpath : kPortElementNames) {
            XmlNode node;
            if (SelectSingleNode(file, xpath, &node) != S_OK || !node) {
                platform::ShowMessage(this,
                                      QStringLiteral("The client settings file has no %1 element.")
                                          .arg(QStringView(xpath).mid(QStringView(xpath).lastIndexOf(u'/') + 1)),
                                      caption, platform::MB_OK | platform::MB_ICONERROR);
                return E_FAIL;
            }
        }
    }
    if (platform::ShowMessage(this,
                              QStringLiteral("Connection to NVR will be lost.\nPlease reconnect with new IP address or port."),
                              QStringLiteral("Wardwell"), platform::MB_OKCANCEL | platform::MB_ICONWARNING) !=
        platform::IDOK)
        return E_FAIL;
    // Built as it goes out, after the question: onto the values the recorder
    // holds then. What the page was shown is the recorder's document it was
    // handed, through the document's reader (so a value the recorder did not
    // give is none there: the operator's goes); after an apply the recorder
    // took, the document that apply left (TakeRecorderNetwork below). A page
    // that was handed none of them (they could not be read) counts as handed
    // those the recorder holds at the send.
    const QString name = unsent::SettingsName(static_cast<int>(kelm::kCmdSetNetworkSettings));
    std::shared_ptr<RecorderWrite> write;
    std::function<QString()> lastRead;
    const std::optional<editmerge::Fields> shown =
        givenRead ? writedocs::Network().fields(setupGiven_.networkDocument) : std::nullopt;
    if (shown) {
        auto edit = std::make_shared<EditsWrite>(static_cast<int>(kelm::kCmdSetNetworkSettings), name,
                                                 writedocs::Network(), *shown, editmerge::Onto(*shown, shownValues, pageValues));
        lastRead = [edit] { return edit->LastRead(); };
        write = edit;
    } else {
        auto edit = std::make_shared<writedocs::EditsOntoRecorders>(static_cast<int>(kelm::kCmdSetNetworkSettings),
                                                                    name, writedocs::Network(), std::move(edits));
        lastRead = [edit] { return edit->LastRead(); };
        write = edit;
    }
    // The send waits on a view thread behind the busy window.
    WriteBuild built;
    const HRESULT sent = WriteNow(write, timings_.networkSendTimeoutS, &built);
    if (sent == kApplyRefusedAndTold)
        return E_FAIL;
    if (FAILED(sent)) {
        TellWriteFailed(*write, built);
        return E_FAIL;
    }
    // The recorder's network values now: what was sent, or, when it held the
    // operator's values already, what it holds.
    const QString held = sent == S_OK ? built.text : lastRead();
    TakeRecorderNetwork(connection::ParseRecorderNetwork(held), held);
    if (sent != S_OK) {
        qCInfo(lcView) << "The recorder holds the network page's values already; nothing sent";
        return 0;
    }
    const CClientSettings now = state_.SettingsCopy();
    const bool controlChanged = before.m_bstrPortControl != now.m_bstrPortControl;
    const bool networkChanged = NetworkValuesDiffer(before, now);
    if (fileLoaded) {
        XmlDocument document;
        if (LoadXmlFile(state_.clientSettingsPath, &document) == S_OK) {
            const QString values[] = {now.m_bstrPortControl, now.m_bstrPortRelay, now.m_bstrPortHttp,
                                      now.m_bstrPortRtsp, QString::number(now.m_bEnableRtsp)};
            bool complete = true;
            for (std::size_t i = 0; i < std::size(kPortElementNames); ++i) {
                XmlNode node;
                if (SelectSingleNode(document, kPortElementNames[i], &node) != S_OK || !node) {
                    complete = false;
                    break;
                }
                node.SetText(values[i]);
            }
            if (complete && document.Save(state_.clientSettingsPath) != S_OK)
                qCWarning(lcView) << "Cannot save the recorder's ports in the client settings file";
        }
    }
    SaveLocalXMLFile(1);
    SaveLocalXMLFile(0);
    if (networkChanged)
        RunHook(hooks_.setSearchSettings, "setSearchSettings", 32);
    // The link goes on purpose: until it is up again, the pages applied
    // after this one do not wait for it (they say why).
    droppedForNetworkChange_ = true;
    if (controlChanged)
        OnNvrConnectionState(ConnectionRequest::Disconnect, 0, 0);
    if (CNetworkMngr* m = state_.manager.load())
        m->DropSessions();
    return 0;
}
