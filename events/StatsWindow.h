#pragma once
// The camera information windows: one small modeless "Camera Information"
// window (dialog 261) per camera key, showing the camera's identity and what
// the recorder reports of it, refreshed every second while any window is
// open; its "Camera setup" button opens the camera's own web set-up page.
//
// CStatsWindowManager (the view's IStatsWindows) keeps the windows and one
// update thread, started with the first window and stopped with the last.
// The view's timer 32958 (1000 ms, started and killed by the manager) sets
// the refresh event; the thread then asks the recorder for the statistics of
// every open window at once (kelm 2681, second session) and stores them under
// the manager's lock; the windows redraw on the GUI thread (queued).
//
// The threads run as view threads: the view's stop ends their requests and
// joins them before the network manager goes, so they never use a freed one.
// Closing the last window lets the update thread go without waiting for its
// request (the GUI thread never waits for the recorder there); it is joined
// at the next start, by CloseAll or by the view's stop.
// The web page opens through a seam (QDesktopServices in the program), on
// the GUI thread, and only for an address CheckedWebUrl accepts.

#include <QDialog>
#include <QString>
#include <QUrl>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "events/StatsWindowRows.h"
#include "platform/Com.h"
#include "platform/Event.h"
#include "view/ViewHost.h"

class CNvrAppView;
class CStatsWindowManager;
class QLabel;
class QPushButton;
class ViewThreadContext;
class ViewThreads;

class CStatsWindow : public QDialog {
    Q_OBJECT
    friend class CStatsWindowManager;

public:
    static constexpr int IDD = 261;
    static constexpr int kClose = 1840;
    static constexpr int kCameraSetup = 1818;
    // Value lines.
    static constexpr int kModel = 1834, kFirmware = 1835, kType = 1836, kAddress = 1837, kPortChannel = 1838,
                         kMediaProtocol = 1839;
    static constexpr int kAudioCodec = 1852, kAudioBitrate = 1853, kSampleRate = 1854;
    // The four stream rows: codec, resolution, frame rate, bit rate, label.
    struct StreamRowIds {
        int codec, resolution, frameRate, bitrate, label;
    };
    static constexpr std::array<StreamRowIds, statswindow::kStreams> kStreamRows{{
        {1976, 1977, 1982, 1983, 1973},
        {1978, 1980, 1984, 1987, 1974},
        {1979, 1981, 1985, 1988, 1975},
        {1990, 1991, 1992, 1993, 1989},
    }};

    CStatsWindow(CStatsWindowManager* manager, const statswindow::CameraDescriptor& camera);
    ~CStatsWindow() override;

    const statswindow::CameraDescriptor& Camera() const { return camera_; }
    // The statistics; the manager's lock is held by the caller of the setter.
    void SetStatistics(const statswindow::CameraStatistics& statistics) { statistics_ = statistics; }
    const statswindow::CameraStatistics& Statistics() const { return statistics_; }

    // Shows the camera and the statistics as last stored (WM_APP+9).
    void FillInfo();
    // "Camera setup": the camera's web set-up page.
    void OpenDeviceWebPage();
    // The text of a child by control id (tests).
    QString ItemText(int id) const;
    int FillCount() const { return fills_; }

    void reject() override;  // Esc and Close: the window goes

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    void SetItemText(int id, const QString& text);
    void OnDestroy();

    CStatsWindowManager* manager_;
    statswindow::CameraDescriptor camera_;
    statswindow::CameraStatistics statistics_;
    statswindow::WindowWords words_;
    std::map<int, QWidget*> items_;
    bool destroyed_ = false;
    // A pending new registration (RekeyWindow): the action and the new key;
    // under the manager's lock.
    struct Rekey {
        int action = 0;
        LONG key = 0;
    };
    std::optional<Rekey> rekey_;
    int fills_ = 0;
};

// What the manager works through; the program's come from the view
// (StatsWindowServicesForView), tests hand in their own.
struct StatsWindowServices {
    // Runs (true) or kills (false) the view's refresh timer 32958.
    std::function<void(bool run)> refreshTimer;
    // The descriptor of the first camera record of that key (the key alone
    // when none has it), read under the view's camera lock.
    std::function<statswindow::CameraDescriptor(LONG key)> describeCamera;
    // One request on the recorder's second session (20 s): S_OK with the
    // reply, or a failure. Called on the manager's threads.
    std::function<HRESULT(int code, const QString& request, QString* reply)> request;
    // Opens a checked web address in the browser, on the GUI thread.
    std::function<void(const QUrl& url)> openUrl;
    // Where the update thread and the set-up requests run (the view's threads).
    ViewThreads* threads = nullptr;
    // The window a new camera information window is kept above (the view's
    // main window); null: the active window.
    std::function<QWidget*()> owner;
};

StatsWindowServices StatsWindowServicesForView(CNvrAppView* view);

class CStatsWindowManager : public QObject, public IStatsWindows {
    Q_OBJECT
public:
    static constexpr const char* kUpdateThread = "CStatsWindowManager::UpdateThread";
    static constexpr const char* kSetupThread = "CStatsWindowManager::ShowCameraSetup";
    static constexpr int kMaxPendingSetups = 8;

    explicit CStatsWindowManager(StatsWindowServices services);
    // Closes what is still open (CloseAll) when the view did not.
    ~CStatsWindowManager() override;

    // IStatsWindows (GUI thread).
    void ShowStatsWindow(LONG cameraKey) override;
    void CloseAll() override;
    void Refresh() override;  // re-registers rekeyed windows, sets the refresh event
    // Any thread.
    void RekeyWindow(int action, LONG newKey, LONG oldKey) override;

    // The window of that key, or null.
    CStatsWindow* FindWindow(LONG cameraKey) const;
    // Takes the window out of the map; destroy: it is closed too. The last
    // one stops the refresh.
    void RemoveWindow(LONG cameraKey, bool destroy);
    int WindowCount() const;

    void StartRefresh();
    void StopRefresh(bool fast);

    // One pass of the update thread: the request, the reply stored, the
    // windows told (nothing stored when the thread was asked to stop during
    // the request). Any thread but the GUI thread.
    void UpdateRoutine(const ViewThreadContext* context = nullptr);

    // The set-up page of a native camera: asked of the recorder on a thread
    // of the manager, the page opened from there (GUI thread).
    void LaunchCameraSetup(const QString& serverText);
    void ShowCameraSetup(const QString& serverText);
    // Opens a web address through the services (GUI thread).
    void OpenUrl(const QUrl& url);

    // The statistics of a window, copied under the lock.
    statswindow::CameraStatistics StatisticsOf(const CStatsWindow* window) const;

private:
    friend class CStatsWindow;
    void UpdateThread(ViewThreadContext& context);
    void SetupThread(ViewThreadContext& context);
    void PostFillInfo(CStatsWindow* window);
    // GUI thread: the windows RekeyWindow marked take their new key and the
    // camera record it names now.
    void ApplyRekeys();
    void StopSetupThread(std::uint32_t waitMs);

    StatsWindowServices services_;
    mutable std::recursive_mutex lock_;  // the map and the windows' statistics
    std::map<LONG, CStatsWindow*> windows_;
    bool refreshing_ = false;  // GUI thread
    bool updateLetGo_ = false;  // GUI thread: an update thread was let go and may not be joined yet
    platform::Event refresh_{platform::Event::Reset::Manual};

    std::mutex setupLock_;  // the pending set-up requests
    std::deque<QString> pendingSetups_;
    bool setupRunning_ = false;
};
