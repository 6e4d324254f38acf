/*
 * Shows an information window per camera key and keeps the open ones supplied with statistics. The
 * manager maps keys to windows under lock_; the first window starts the refresh timer and the
 * update thread, and removing the last one stops them. Refresh applies pending key changes and
 * sets an event, on which the update thread asks the recorder about all open cameras at once,
 * stores the results in the windows under lock_ and queues FillInfo to them. Opening a kelm
 * camera's setup page goes through a second thread with its own queue and setupLock_. Neither lock
 * is held while a request runs.
 */
#include "events/StatsWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <exception>

#include "common/Language.h"
#include "common/StreamAddress.h"
#include "common/ui/DialogUnits.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"
#include "view/ViewThreads.h"

using namespace statswindow;

namespace {

constexpr auto kStatsWindowSection = u"STATISTICS_WINDOW";
constexpr int kWidthDlu = 300;
constexpr int kHeightDlu = 241;

// A label of the layout: control id, language key, default text, rectangle.
struct StatsItem {
    int id;
    const char16_t* key;
    const char* text;
    QRect dlu;
};

// Labels of the value lines and of the audio values, left of their values.
constexpr StatsItem kLabels[] = {
    {1828, u"model", "Model", {15, 20, 80, 8}},
    {1829, u"firmware", "Firmware", {15, 31, 80, 8}},
    {1830, u"type", "Type (Protocol)", {15, 42, 80, 8}},
    {1831, u"address", "Address", {15, 53, 80, 8}},
    {1832, u"port_channel", "Port, Channel", {15, 64, 80, 8}},
    {1833, u"protocol", "Media Protocol", {15, 75, 80, 8}},
    {1841, u"video_codec", "Codec", {75, 104, 50, 8}},
    {1842, u"resolution", "Resolution", {130, 104, 55, 8}},
    {1843, u"framerate", "Framerate", {190, 104, 45, 8}},
    {1844, u"video_bitrate", "Bitrate", {240, 104, 48, 8}},
    {1845, u"audio_codec", "Audio codec", {15, 179, 80, 8}},
    {1846, u"audio_bitrate", "Audio bitrate", {15, 190, 80, 8}},
    {1847, u"samplerate", "Audio sample rate", {15, 201, 80, 8}},
};

// Each frame encloses the lines whose coordinates fall in it: General runs from y 7 to 7 + 82 =
// 89, and its last line, at 75 with height 8, ends at 83. Moving a line means checking its frame
// too.
constexpr StatsItem kGroups[] = {
    {1855, u"general", "General", {7, 7, 286, 82}},
    {1856, u"video", "Video", {7, 93, 286, 71}},
    {1857, u"audio", "Audio", {7, 168, 286, 46}},
};

// The value lines, right of their labels.
constexpr std::pair<int, int> kValueLines[] = {
    {CStatsWindow::kModel, 20},        {CStatsWindow::kFirmware, 31},     {CStatsWindow::kType, 42},
    {CStatsWindow::kAddress, 53},      {CStatsWindow::kPortChannel, 64},  {CStatsWindow::kMediaProtocol, 75},
    {CStatsWindow::kAudioCodec, 179},  {CStatsWindow::kAudioBitrate, 190}, {CStatsWindow::kSampleRate, 201},
};

}  // namespace

// ---- The window ----------------------------------------------------------------------------

CStatsWindow::CStatsWindow(CStatsWindowManager* manager, const CameraDescriptor& camera)
    : QDialog(nullptr), manager_(manager), camera_(camera)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Camera Information"));
    setModal(false);
    setFixedSize(DluToPixels(QSize(kWidthDlu, kHeightDlu)));
    if (!QApplication::windowIcon().isNull())
        setWindowIcon(QApplication::windowIcon());
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));

    // Groups first: siblings made later lie above earlier ones, so the frames stay behind the
    // labels.
    for (const StatsItem& g : kGroups)
        items_[g.id] = CreateDlgItem<QGroupBox>(this, g.id, g.dlu);
    for (const StatsItem& l : kLabels)
        items_[l.id] = CreateDlgItem<QLabel>(this, l.id, l.dlu);
    for (const auto& [id, y] : kValueLines)
        items_[id] = CreateDlgItem<QLabel>(this, id, QRect(100, y, 185, 8));
    for (int row = 0; row < kStreams; ++row) {
        const StreamRowIds& ids = kStreamRows[static_cast<std::size_t>(row)];
        // Rows follow every 11 units, so row 3 is at 116 + 33 = 149 and ends at 157. The Video
        // frame ends at 93 + 71 = 164, which leaves no room for a fifth row.
        const int y = 116 + row * 11;
        items_[ids.label] = CreateDlgItem<QLabel>(this, ids.label, QRect(15, y, 58, 8));
        items_[ids.codec] = CreateDlgItem<QLabel>(this, ids.codec, QRect(75, y, 53, 8));
        items_[ids.resolution] = CreateDlgItem<QLabel>(this, ids.resolution, QRect(130, y, 58, 8));
        items_[ids.frameRate] = CreateDlgItem<QLabel>(this, ids.frameRate, QRect(190, y, 48, 8));
        items_[ids.bitrate] = CreateDlgItem<QLabel>(this, ids.bitrate, QRect(240, y, 50, 8));
    }
    auto* setup = CreateDlgItem<QPushButton>(this, kCameraSetup, QRect(7, 220, 70, 14));
    auto* close = CreateDlgItem<QPushButton>(this, kClose, QRect(223, 220, 70, 14));
    items_[kCameraSetup] = setup;
    items_[kClose] = close;
    // Push buttons in a dialog are auto-default, so a focused setup button would otherwise take
    // Enter from Close.
    setup->setAutoDefault(false);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &CStatsWindow::reject);
    connect(setup, &QPushButton::clicked, this, &CStatsWindow::OpenDeviceWebPage);

    // Needs items_ complete, because SetItemText passes over an id it does not find.
    OnInitDialog();
    // Centred on the screen, not shown yet.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

CStatsWindow::~CStatsWindow()
{
    // Deleted while still open (not through its own close): out of the map first.
    if (!destroyed_) {
        destroyed_ = true;
        // Only an entry that points to this window is removed; an equal key filed for another
        // window stays.
        if (manager_->FindWindow(camera_.key) == this)
            manager_->RemoveWindow(camera_.key, false);
    }
}

void CStatsWindow::OnInitDialog()
{
    // Every item starts as a dash; the fixed texts are overwritten below, the value lines keep it
    // until FillInfo has something to show.
    for (const auto& [id, widget] : items_)
        SetItemText(id, QStringLiteral("-"));
    words_.captionPrefix =
        LangText(kStatsWindowSection, u"header", QStringLiteral("Camera Information")) + QStringLiteral(" - ");
    words_.port = LangText(kStatsWindowSection, u"port", QStringLiteral("Port"), 50);
    words_.channel = LangText(kStatsWindowSection, u"channel", QStringLiteral("Channel"), 50);
    const QString primary = LangText(kStatsWindowSection, u"primary", QStringLiteral("Primary"), 50);
    const QString secondary = LangText(kStatsWindowSection, u"secondary", QStringLiteral("Secondary"), 50);
    SetItemText(kStreamRows[0].label, primary);
    for (int row = 1; row < kStreams; ++row)
        SetItemText(kStreamRows[static_cast<std::size_t>(row)].label, secondary + u' ' + QString::number(row));
    for (const StatsItem& g : kGroups)
        SetItemText(g.id, LangText(kStatsWindowSection, g.key, QString::fromUtf8(g.text)));
    for (const StatsItem& l : kLabels)
        SetItemText(l.id, LangText(kStatsWindowSection, l.key, QString::fromUtf8(l.text)));
    SetItemText(kClose, LangText(kStatsWindowSection, u"close", QStringLiteral("Close")));
    SetItemText(kCameraSetup, LangText(u"COMMON", u"camera_setup", QStringLiteral("Camera setup")));
}

void CStatsWindow::SetItemText(int id, const QString& text)
{
    const auto it = items_.find(id);
    if (it == items_.end())
        return;
    if (auto* label = qobject_cast<QLabel*>(it->second))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(it->second))
        group->setTitle(text);
    else if (auto* button = qobject_cast<QPushButton*>(it->second))
        button->setText(text);
}

QString CStatsWindow::ItemText(int id) const
{
    const auto it = items_.find(id);
    if (it == items_.end())
        return {};
    if (auto* label = qobject_cast<QLabel*>(it->second))
        return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(it->second))
        return group->title();
    if (auto* button = qobject_cast<QPushButton*>(it->second))
        return button->text();
    return {};
}

void CStatsWindow::FillInfo()
{
    // A queued call can arrive between OnDestroy and the actual deletion, when the window is
    // already out of the map.
    if (destroyed_)
        return;
    // StatisticsOf takes lock_ and returns a copy, so FillInfo must be called without that lock.
    const InfoTexts t = BuildInfoTexts(camera_, manager_->StatisticsOf(this), words_);
    setWindowTitle(t.caption);
    SetItemText(kType, t.type);
    SetItemText(kAddress, t.address);
    SetItemText(kPortChannel, t.portChannel);
    SetItemText(kMediaProtocol, t.mediaProtocol);
    SetItemText(kModel, t.model);
    SetItemText(kFirmware, t.firmware);
    if (t.streams) {
        for (std::size_t row = 0; row < kStreamRows.size(); ++row) {
            const StreamRowTexts& texts = (*t.streams)[row];
            SetItemText(kStreamRows[row].codec, texts.codec);
            SetItemText(kStreamRows[row].resolution, texts.resolution);
            SetItemText(kStreamRows[row].frameRate, texts.frameRate);
            SetItemText(kStreamRows[row].bitrate, texts.bitrate);
        }
    }
    SetItemText(kAudioCodec, t.audioCodec);
    SetItemText(kAudioBitrate, t.audioBitrate);
    SetItemText(kSampleRate, t.sampleRate);
    ++fills_;
}

void CStatsWindow::OpenDeviceWebPage()
{
    if (destroyed_)
        return;
    // A camera of any other address kind has its page derived from its own address at once; a kelm
    // one has to be asked for through the recorder, which the setup thread does.
    if (camera_.addressKind != kAddressKelm) {
        if (const std::optional<QUrl> url = DirectSetupUrl(camera_.address))
            manager_->OpenUrl(*url);
        else
            qCWarning(lcEvents) << "The camera's address names no web page";
        return;
    }
    manager_->LaunchCameraSetup(camera_.serverText);
}

// Escape and the Close button both arrive here. QDialog::reject would merely hide the window and
// leave it in the manager's map.
void CStatsWindow::reject() { OnDestroy(); }

void CStatsWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    OnDestroy();
}

void CStatsWindow::OnDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    hide();
    if (manager_->FindWindow(camera_.key) == this)
        manager_->RemoveWindow(camera_.key, false);
    // Deferred because this can run inside a signal of the window's own Close button; the deletion
    // also discards FillInfo calls still queued to it.
    deleteLater();
}

// ---- The manager ---------------------------------------------------------------------------

CStatsWindowManager::CStatsWindowManager(StatsWindowServices services) : services_(std::move(services)) {}

CStatsWindowManager::~CStatsWindowManager()
{
    // With no thread running or let go and no window open, CloseAll is skipped and the services
    // are not called. The two locks are taken one after the other, never nested.
    bool busy = refreshing_ || updateLetGo_;
    {
        std::lock_guard lock(lock_);
        busy = busy || !windows_.empty();
    }
    {
        std::lock_guard lock(setupLock_);
        busy = busy || setupRunning_;
    }
    if (busy)
        CloseAll();
}

void CStatsWindowManager::ShowStatsWindow(LONG cameraKey)
{
    if (CStatsWindow* window = FindWindow(cameraKey)) {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        return;
    }
    CameraDescriptor camera = services_.describeCamera ? services_.describeCamera(cameraKey) : CameraDescriptor{};
    // Set here whatever describeCamera returned, since the key in the window must equal its key in
    // the map: OnDestroy looks itself up by it.
    camera.key = cameraKey;
    auto* window = new CStatsWindow(this, camera);
    // Filled before it is shown and before it is in the map, so the update thread cannot see it
    // half set up.
    window->FillInfo();
    // Kept above the main window by the window manager (its transient
    // parent), never opened behind it; not its child, so that it lives as
    // long as the manager keeps it.
    QWidget* owner = services_.owner ? services_.owner() : QApplication::activeWindow();
    if (owner && owner->window() != window) {
        // winId creates the native windows; without that windowHandle could still be null and no
        // transient parent would be set.
        owner->window()->winId();
        window->winId();
        if (window->windowHandle() && owner->window()->windowHandle())
            window->windowHandle()->setTransientParent(owner->window()->windowHandle());
    }
    window->show();
    window->raise();
    window->activateWindow();
    bool first = false;
    {
        std::lock_guard lock(lock_);
        // Read before the insertion and used after the lock is released: StartRefresh may have to
        // join a let-go thread that itself wants lock_.
        first = windows_.empty();
        windows_[cameraKey] = window;
    }
    if (first)
        StartRefresh();
}

void CStatsWindowManager::CloseAll()
{
    StopRefresh(true);
    if (updateLetGo_ && services_.threads)
        services_.threads->JoinLetGo(kUpdateThread, kFastStopWaitMs);
    updateLetGo_ = false;
    StopSetupThread(kFastStopWaitMs);
    for (;;) {
        CStatsWindow* window = nullptr;
        {
            std::lock_guard lock(lock_);
            if (windows_.empty())
                break;
            window = windows_.begin()->second;
            // Out of the map here too, so the loop ends whatever the window does.
            windows_.erase(windows_.begin());
        }
        // Outside the lock, as OnDestroy calls FindWindow, which takes it. The window is no longer
        // in the map, so RemoveWindow is not reached from here.
        window->OnDestroy();
    }
}

void CStatsWindowManager::Refresh()
{
    // Key changes first, so the pass that follows asks for the cameras under their new keys.
    ApplyRekeys();
    refresh_.Set();
}

// Only leaves a mark; ApplyRekeys carries it out at the next Refresh. A second mark on the same
// window before then replaces the first.
void CStatsWindowManager::RekeyWindow(int action, LONG newKey, LONG oldKey)
{
    std::lock_guard lock(lock_);
    CStatsWindow* window = nullptr;
    if (const auto it = windows_.find(oldKey); it != windows_.end()) {
        window = it->second;
    } else {
        for (const auto& [key, open] : windows_) {
            if (open->Camera().key == oldKey) {
                window = open;
                break;
            }
        }
    }
    if (window)
        window->rekey_ = CStatsWindow::Rekey{action, newKey};
}

// Works in three steps: it collects and clears the marks under lock_, describes each camera
// without it, and then refiles the window under it. With a window moving from key 5 to 7, the
// entry for 5 goes and 7 gets the window, unless 7 is already open, in which case the moving
// window closes.
void CStatsWindowManager::ApplyRekeys()
{
    std::vector<std::pair<CStatsWindow*, CStatsWindow::Rekey>> marked;
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, window] : windows_) {
            if (window->rekey_) {
                marked.emplace_back(window, *window->rekey_);
                window->rekey_.reset();
            }
        }
    }
    for (const auto& [window, rekey] : marked) {
        // The camera lock is the view's: taken before, never under, ours.
        CameraDescriptor camera =
            services_.describeCamera ? services_.describeCamera(rekey.key) : CameraDescriptor{};
        camera.key = rekey.key;
        CStatsWindow* duplicate = nullptr;
        {
            std::lock_guard lock(lock_);
            const auto self = std::find_if(windows_.begin(), windows_.end(),
                                           [window = window](const auto& entry) { return entry.second == window; });
            if (self == windows_.end())
                continue;  // closed meanwhile
            windows_.erase(self);
            // Another window already shows that key: it stays, this one goes.
            if (const auto other = windows_.find(rekey.key); other != windows_.end()) {
                duplicate = window;
            } else {
                window->camera_ = camera;
                // The old figures belong to the previous camera; empty ones stand in until the
                // next pass.
                window->SetStatistics(CameraStatistics{});
                windows_[rekey.key] = window;
            }
        }
        // After the lock, since OnDestroy takes it. The other window is still in the map, so
        // refreshing goes on.
        if (duplicate) {
            duplicate->OnDestroy();
            continue;
        }
        window->FillInfo();
    }
}

// The pointer is used after the lock is released, which holds only on the thread that destroys the
// windows.
CStatsWindow* CStatsWindowManager::FindWindow(LONG cameraKey) const
{
    std::lock_guard lock(lock_);
    const auto it = windows_.find(cameraKey);
    return it == windows_.end() ? nullptr : it->second;
}

void CStatsWindowManager::RemoveWindow(LONG cameraKey, bool destroy)
{
    CStatsWindow* window = nullptr;
    bool last = false;
    {
        std::lock_guard lock(lock_);
        const auto it = windows_.find(cameraKey);
        if (it == windows_.end())
            return;
        window = it->second;
        // Erased before OnDestroy, whose own lookup then finds nothing and does not call back
        // here.
        windows_.erase(it);
        last = windows_.empty();
    }
    if (destroy)
        window->OnDestroy();
    // Not under the lock: the update thread may wait for it.
    if (last)
        StopRefresh(false);
}

int CStatsWindowManager::WindowCount() const
{
    std::lock_guard lock(lock_);
    return static_cast<int>(windows_.size());
}

void CStatsWindowManager::StartRefresh()
{
    // Drops a signal left from an earlier run; the thread then waits until Refresh sets the event
    // anew.
    refresh_.ResetEvent();
    if (services_.refreshTimer)
        services_.refreshTimer(true);
    if (refreshing_ || !services_.threads)
        return;
    refreshing_ = services_.threads->Start(kUpdateThread, [this](ViewThreadContext& context) { UpdateThread(context); });
}

void CStatsWindowManager::StopRefresh(bool fast)
{
    if (services_.refreshTimer)
        services_.refreshTimer(false);
    if (!refreshing_)
        return;
    refreshing_ = false;
    if (!services_.threads)
        return;
    // The last window closed: the thread may be in a request that takes its
    // time-out, so it is let go, not waited for (the next start, CloseAll or
    // the view's stop joins it). CloseAll waits for it.
    if (fast) {
        services_.threads->Stop(kUpdateThread, kFastStopWaitMs);
    } else {
        // StopLater has to stand on the left: with updateLetGo_ first, a flag already true would
        // short-circuit and the thread would not be told to stop. The flag stays set until
        // CloseAll joins.
        updateLetGo_ = services_.threads->StopLater(kUpdateThread) || updateLetGo_;
    }
}

void CStatsWindowManager::UpdateThread(ViewThreadContext& context)
{
    try {
        for (;;) {
            if (context.WaitAny({&refresh_}) != 0)
                return;
            UpdateRoutine(&context);
            // A thread let go leaves the refresh event to the one after it.
            if (context.StopRequested())
                return;
            // Reset after the pass, so signals that came in during a slow request are absorbed and
            // do not start another pass at once.
            refresh_.ResetEvent();
        }
    } catch (const std::exception& e) {
        qCWarning(lcEvents) << "Exception in CStatsWindowManager::UpdateThread" << e.what();
    }
}

// Both callers hold lock_, which keeps the window in the map, and so alive, while the call is
// queued.
void CStatsWindowManager::PostFillInfo(CStatsWindow* window)
{
    // Dropped when the window is gone before it runs.
    QMetaObject::invokeMethod(window, [window] { window->FillInfo(); }, Qt::QueuedConnection);
}

void CStatsWindowManager::UpdateRoutine(const ViewThreadContext* context)
{
    try {
        std::vector<RequestedCamera> cameras;
        {
            std::lock_guard lock(lock_);
            // Keys and server texts are copied, so the request runs without lock_; holding it
            // would block the GUI thread in FindWindow for as long as the recorder takes.
            for (const auto& [key, window] : windows_)
                cameras.push_back({key, window->Camera().serverText});
        }
        if (cameras.empty())
            return;
        QString reply;
        const HRESULT hr = services_.request
                               ? services_.request(static_cast<int>(kelm::kCmdGetCameraStatistics),
                                                   BuildStatisticsRequest(cameras), &reply)
                               : E_FAIL;
        // A thread let go during its request stores nothing: the windows may be others by now.
        if (context && context->StopRequested())
            return;
        // A failed request blanks the statistics of every open window, while a reply that does not
        // parse, further down, leaves the last ones standing.
        if (FAILED(hr)) {
            std::lock_guard lock(lock_);
            for (const auto& [key, window] : windows_) {
                window->SetStatistics(CameraStatistics{});
                PostFillInfo(window);
            }
            return;
        }
        const std::optional<std::map<LONG, CameraStatistics>> statistics = ParseStatisticsReply(reply);
        if (!statistics)
            return;
        std::lock_guard lock(lock_);
        for (const auto& [key, values] : *statistics) {
            // The windows may have changed during the request: a key no longer open is ignored,
            // and an open one missing from the reply keeps its values.
            const auto it = windows_.find(key);
            if (it != windows_.end())
                it->second->SetStatistics(values);
        }
        for (const auto& [key, window] : windows_)
            PostFillInfo(window);
    } catch (const std::exception& e) {
        qCWarning(lcEvents) << "Exception in CStatsWindowManager::UpdateRoutine" << e.what();
    }
}

CameraStatistics CStatsWindowManager::StatisticsOf(const CStatsWindow* window) const
{
    // The update thread writes these values under the same lock, so a copy is taken instead of a
    // reference.
    std::lock_guard lock(lock_);
    return window->Statistics();
}

void CStatsWindowManager::OpenUrl(const QUrl& url)
{
    // Only what the checks let through reaches the browser.
    const std::optional<QUrl> checked = CheckedWebUrl(url.toString(QUrl::FullyEncoded));
    if (!checked || !services_.openUrl)
        return;
    services_.openUrl(*checked);
}

void CStatsWindowManager::LaunchCameraSetup(const QString& serverText)
{
    if (!services_.threads)
        return;
    {
        std::lock_guard lock(setupLock_);
        if (static_cast<int>(pendingSetups_.size()) >= kMaxPendingSetups) {
            qCWarning(lcEvents) << "Camera setup requests are still pending; this one is dropped";
            return;
        }
        pendingSetups_.push_back(serverText);
        // The thread clears setupRunning_ under the same lock in which it finds the queue empty,
        // so a request is either taken by it or starts a new thread, and none is left lying.
        if (setupRunning_)
            return;  // the running thread takes it
        setupRunning_ = true;
    }
    // A previous thread has returned or is returning: joined before the new one.
    services_.threads->Stop(kSetupThread, platform::kInfinite);
    if (!services_.threads->Start(kSetupThread, [this](ViewThreadContext& context) { SetupThread(context); })) {
        // No thread will come for the queue, so it is emptied; with setupRunning_ left true, later
        // requests would wait for good.
        std::lock_guard lock(setupLock_);
        pendingSetups_.clear();
        setupRunning_ = false;
    }
}

void CStatsWindowManager::SetupThread(ViewThreadContext& context)
{
    for (;;) {
        QString serverText;
        {
            std::lock_guard lock(setupLock_);
            if (pendingSetups_.empty() || context.StopRequested()) {
                pendingSetups_.clear();
                setupRunning_ = false;
                return;
            }
            serverText = std::move(pendingSetups_.front());
            pendingSetups_.pop_front();
        }
        // Without the lock, so LaunchCameraSetup can queue more during the request.
        ShowCameraSetup(serverText);
    }
}

void CStatsWindowManager::StopSetupThread(std::uint32_t waitMs)
{
    if (services_.threads)
        services_.threads->Stop(kSetupThread, waitMs);
    // Taken only after Stop, as SetupThread needs this lock to finish.
    std::lock_guard lock(setupLock_);
    pendingSetups_.clear();
    setupRunning_ = false;
}

void CStatsWindowManager::ShowCameraSetup(const QString& serverText)
{
    // Caught here, an exception costs this one request and SetupThread goes on with the next.
    try {
        if (!services_.request)
            return;
        const QString request = BuildSetupContextRequest(serverText);
        // A failed request gives nullopt; the second is still sent after the first fails, and
        // CameraSetupUrl decides from both.
        auto ask = [&](std::uint32_t code) -> std::optional<QString> {
            QString reply;
            if (FAILED(services_.request(static_cast<int>(code), request, &reply)))
                return std::nullopt;
            return reply;
        };
        const std::optional<QString> context = ask(kelm::kCmdGetCameraContext);
        const std::optional<QString> system = ask(kelm::kCmdGetCameraContext2);
        const std::optional<QUrl> url = CameraSetupUrl(context, system);
        if (!url)
            return;
        // Queued to the manager's thread; Qt drops the call if the manager is destroyed first.
        QMetaObject::invokeMethod(this, [this, u = *url] { OpenUrl(u); }, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        qCWarning(lcEvents) << "Exception in CStatsWindowManager::ShowCameraSetup" << e.what();
    }
}

// ---- The program's services -----------------------------------------------------------------

StatsWindowServices StatsWindowServicesForView(CNvrAppView* view)
{
    // The functions below keep the bare view pointer, so the view has to outlive the services.
    StatsWindowServices s;
    s.refreshTimer = [view](bool run) {
        if (run)
            view->SetTimer(viewtimer::kStatsRefresh, kRefreshMs);
        else
            view->KillTimer(viewtimer::kStatsRefresh);
    };
    s.describeCamera = [view](LONG key) {
        ViewState& state = view->State();
        // Held while DescribeCamera reads the camera; the caller gets a descriptor by value.
        std::lock_guard lock(state.cameraLock);
        for (const auto& camera : state.cameras) {
            if (camera && camera->GetCameraKey() == static_cast<DWORD>(key))
                return DescribeCamera(camera.get(), key);
        }
        return DescribeCamera(nullptr, key);
    };
    // The view joins these threads before its manager goes (StopWorkers).
    s.request = [view](int code, const QString& text, QString* reply) -> HRESULT {
        // Loaded anew for each request. A null manager fails it, which UpdateRoutine answers with
        // blank statistics.
        CNetworkMngr* manager = view->State().manager.load();
        if (!manager)
            return E_FAIL;
        return manager->Request2(code, text, reply);
    };
    s.openUrl = [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url))
            qCWarning(lcEvents) << "No browser opened the camera's web page";
    };
    s.threads = &view->Threads();
    s.owner = [view]() -> QWidget* { return view->window(); };
    return s;
}
