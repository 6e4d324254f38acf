#pragma once
// ViewState: what the parts of the central view share. One plain struct,
// owned by CNvrAppView; each part reads and changes it under the rules
// written beside each group:
//
//  - GUI: touched on the GUI thread only (widgets' thread), no lock.
//  - camera-list lock (`cameraLock`, recursive): the camera list, the groups,
//    relays, handler lists, handler schedules and holidays. Hold it only to
//    find, copy or change records; never while a queue lock is held, never
//    across a network request, a control call or a wait.
//  - storage-list lock (`storageLock`): the recorder's disk records.
//  - settings lock (`settingsLock`): the client settings record and the
//    current operator. The GUI thread changes them under the lock and reads
//    them without it; other threads read copies taken under the lock.
//  - atomic: flags that threads poll.
//
// Records are owned here and copied by value across threads (DESIGN: worker
// results reach the GUI thread as copies).

#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "common/ConfigFiles.h"
#include "common/EditMerge.h"
#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"
#include "common/Records.h"
#include "common/WindowPlacement.h"
#include "platform/controls/ControlHost.h"
#include "view/ClientSettings.h"
#include "view/HandlerSettings.h"
#include "view/TimelineSlot.h"
#include "view/ViewTexts.h"

class CNetworkMngr;

// One recorder disk as the storage list holds it.
struct StorageDiskInfo {
    static constexpr int kNameWidth = 10;       // names longer than 9 characters are marked nameCut
    static constexpr int kDurationWidth = 255;  // at most 254 characters shown

    QString name;                // whole, as the recorder gave it
    int enable = 0;              // 1: used for recording
    int totalSize = 0;           // megabytes
    int usedSize = 0;
    int freeSize = 0;
    int reservedSize = 0;
    QString duration;            // recorded period as shown (cut; the language's text for "no data")
    std::optional<QString> givenDuration;  // the recorder's duration text, whole: what an apply sends back
    int fileSize = 0;            // megabytes per recording file; 0 not set
    int generationInterval = 0;  // seconds per recording file; 0 not set
    int recycle = 0;             // 1: overwrite the oldest data when full
    int lastError = 0;           // HRESULT value, 0 none
    bool noData = false;         // the recorder reported "no data" (duration holds the language's text)
    bool nameCut = false;        // the name is longer than the 9 characters a disk command holds
    friend bool operator==(const StorageDiskInfo&, const StorageDiskInfo&) = default;
};

// A holiday of the recorder; year -1 stands for every year.
struct HolidayEntry {
    int day = 0;
    int month = 0;
    int year = -1;
    friend bool operator==(const HolidayEntry&, const HolidayEntry&) = default;
};

// The view's own display settings (file form: SettingsSection.h). GUI.
struct ViewDisplay {
    int showPtz = 1;
    int showAudio = 1;
    int showVideo = 1;
    int showAlarms = 1;
    int showStorage = 3;
    int showCameraTree = 3;
    int showSystemInfo = 3;
    int recordTreeHeight = 300;  // pixels
    int showToolbar = 1;
    int showTimeline = 1;
    int showStatusbar = 1;
    // The word the frame stores at exit: bit n = secondary monitor n was open.
    // Saved as `secondary_monitor` once stored; before that the monitors open
    // now are saved.
    int secondaryMonitor = 0;
    bool secondaryMonitorStored = false;
    // The monitors to open after a connection (read from `secondary_monitor`).
    int startupMonitorMask = 0;
    int autoGet = 0;           // `autoget`
    int onlyModified = 1;      // `only_modified`
    int getVideoSettings = 0;  // `get_video_settings`
    int osdMode = 1;           // `osd_mode`

    friend bool operator==(const ViewDisplay&, const ViewDisplay&) = default;
};

// Flags that threads poll.
struct ViewFlags {
    std::atomic<int> closing{0};          // 1 from the view's destroy on
    std::atomic<int> ready{0};            // a recorder is connected and configured
    std::atomic<int> timelineStop{0};     // the timeline worker's loop ends
    std::atomic<int> connectionState{0};  // 1 trying, 2 connected, 3 disconnected
    std::atomic<int> backupProgress{0};   // 0..100
    std::atomic<int> progressAcknowledged{1};  // a command or a resize since the last progress
    std::atomic<int> displayFailureShown{0};
    std::atomic<int> recorderListChanged{0};
    std::atomic<int> viewMode{0};         // 0 recording, 1 live, 2 search, 3 monitoring
    std::atomic<int> monitorCount{0};     // display monitors
    // Hosted controls: a control changed the client's handler settings (kind 7).
    std::atomic<int> clientHandlersChanged{0};
    // Main frame: set when a live control's video-memory value is worth
    // collecting; the frame's collection (WM_APP+8) clears it.
    std::atomic<int> collectVideoMemory{0};
};

// The hosted controls. Handles are copied into worker threads' calls by the
// host wrapper; the handles themselves are set on the GUI thread.
struct ViewControls {
    static constexpr int kMonitors = 4;
    platform::RecordControl record;
    std::array<platform::LiveControl, kMonitors> live;  // [0] monitor 0, [1..3] secondary monitors
    platform::SearchControl search;
    platform::MonitorControl monitor;
    std::array<bool, kMonitors> monitorOpen{true, false, false, false};  // GUI
};

struct ViewState {
    // ---- GUI: configuration-file paths (keys 1, 2, 3, 4, 7) ------------------
    QString clientSettingsPath;
    QString secondClientSettingsPath;
    QString serverPath;
    QString presetsPath;
    QString searchSettingsPath;
    // The start-up comparison with the backups, kept for the backup at exit.
    ConfigStatusList configStatus;
    bool configStatusKept = false;
    QString startupComparison;  // the messages of the entries whose code is not 0
    bool languageFromFile = false;  // language.txt chose the language at this start

    // ---- settings lock -------------------------------------------------------
    mutable std::mutex settingsLock;
    CClientSettings settings;
    QString currentLogin;
    QString currentPassword;  // never logged
    AccountId currentAccount = 0;

    // ---- GUI -------------------------------------------------------------------
    ViewDisplay display;
    FunctionalPrivilegeMap rights;  // privilege 1..10 -> allowed; missing = not allowed
    ModeList screenModes;
    CameraList recorders;           // the registered recorders
    std::vector<EdgeRect> monitorRects;
    QString exclusiveModeText;
    int restrictedPageMask = 0;
    ViewTexts texts;                 // filled at dialog initialisation, read-only afterwards
    std::vector<EventTypeInfo> cameraEvents;  // the 17 camera events with the language's names

    // ---- camera-list lock ----------------------------------------------------------
    mutable std::recursive_mutex cameraLock;
    CameraList cameras;
    // The recorder ("address:port") whose configuration the list was built
    // from; empty while the list holds nothing from a recorder.
    QString camerasRecorder;
    std::vector<std::unique_ptr<CGroupInfo>> groups;
    std::vector<std::unique_ptr<CRelayInfo>> relays;
    EventHandlerList clientHandlers;
    HandlerScheduleList handlerSchedules;
    std::vector<HolidayEntry> holidays;
    QString holidaysXml;  // the recorder's holidays as last received

    // ---- storage-list lock ---------------------------------------------------------
    mutable std::mutex storageLock;
    std::vector<StorageDiskInfo> storage;
    // Recorder documents (NvrAppViewDocuments.cpp): the storage values the
    // status replies and the storage apply keep, under the same lock.
    struct StorageValues {
        int deleteOldFiles = 0;  // 1: the recorder deletes data older than deleteOldDays
        int deleteOldDays = 0;
        QString logDuration;     // handed to the events window
        int skipReplies = 0;     // status replies left unread after a storage apply
        // The recorder's storage values the storage list holds, through the
        // storage document's reader (writes/Storage.h): the last status read
        // with disks, or what the last storage apply the recorder took made.
        std::optional<editmerge::Fields> shown;
    } storageValues;

    // ---- atomic ----------------------------------------------------------------------
    ViewFlags flags;
    // The network manager (owned by CNvrAppView); read by threads, set on the
    // GUI thread before and cleared after every thread that uses it.
    std::atomic<CNetworkMngr*> manager{nullptr};
    // Recorder documents: whether recording values go to the recorder as
    // changes only (1 at start-up; the recording page's apply sets it).
    std::atomic<int> sendOnlyModified{1};

    // ---- GUI handles, shared with threads by the host wrapper ---------------------
    ViewControls controls;

    // ---- connection (NvrAppViewConnection.cpp) ---------------------------------------
    struct Connection {
        // GUI: the recorder asked for last.
        QString name;
        QString address;
        QString port;
        QString login;
        QString password;
        bool administrator = false;  // the login is "admin"
        // GUI: the login status the connection line tells (LoginStatusToTell).
        int loginStatusTold = -1;
        // atomic: the connected recorder's UID (~0 for none) and its channel count.
        std::atomic<std::uint64_t> uid{~0ull};
        std::atomic<int> channelCount{0};
        // startTimeLock: the recorder's start time (the PC's time until it says).
        mutable std::mutex startTimeLock;
        QDateTime startTime;
        QDateTime StartTime() const
        {
            std::lock_guard lock(startTimeLock);
            return startTime;
        }
        void SetStartTime(const QDateTime& time)
        {
            std::lock_guard lock(startTimeLock);
            startTime = time;
        }
    };
    Connection connection;

    // ---- its own lock ----------------------------------------------------------------
    // The pending timeline request; made at dialog initialisation, gone after destroy.
    std::unique_ptr<TimelineSlot> timelineSlot;

    // Copies for other threads.
    CClientSettings SettingsCopy() const
    {
        std::lock_guard lock(settingsLock);
        return settings;
    }
    QString CurrentLoginCopy() const
    {
        std::lock_guard lock(settingsLock);
        return currentLogin;
    }
};
