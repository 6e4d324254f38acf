#pragma once
// What one recorder notification means, without widgets and without the view:
// the camera events (2832), the recorder's own events (2833) and the system
// warnings (2835) are parsed here into plain outcomes (a line for the event
// log, a critical pop-up, the handlers to run, a configuration id to store),
// which the view's event workers then carry out.
//
// Cameras are found through a lookup that the caller runs under its
// camera-list lock; it answers with a copy (EventCamera), so the processing
// never touches the camera list itself.

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/CameraInfo.h"  // before EventTables.h: its row type shares a name with a lookup
#include "common/EventHandlerRecord.h"
#include "common/EventTables.h"
#include "view/ViewHost.h"
#include "view/ViewTexts.h"

#include <pugixml.hpp>

class CCameraInfo;

// A camera as event processing needs it, copied under the camera-list lock.
// The handler records are shared with the list: read them under the lock only.
struct EventCamera {
    QString name;
    std::uint32_t key = 0;
    std::uint64_t configId = 0;
    int channelNumber = 0;
    EventHandlerList handlers;
};

// The name by which the recorder's events address a camera: a camera whose
// address kind is not kelm (RTSP, ONVIF) by its address, any other by
// "address:port:channel". Compared exactly.
QString CameraEventAddress(const CCameraInfo& camera);
// Whether the recorder's name is the camera's (as CameraEventAddress, without
// building the text).
bool IsCameraEventAddress(const CCameraInfo& camera, QStringView address);

// Finds the camera the recorder names (under the caller's camera-list lock).
using EventCameraLookup = std::function<std::optional<EventCamera>(const QString& address)>;

struct CriticalEventPopup {
    QString message;  // with a line feed and the local date and time at its end
    QString caption;  // empty: the pop-up's default caption
    CriticalEventRecord record;
};

struct EventLogEntry {
    QString source;
    QString text;
    std::uint64_t serverId = ~0ULL;
    std::uint64_t mask = 0;
    std::uint32_t time = 0;
    friend bool operator==(const EventLogEntry&, const EventLogEntry&) = default;
};

// What the worker does after one notification.
struct NotificationOutcome {
    std::optional<EventLogEntry> log;
    std::optional<CriticalEventPopup> popup;
    // The handlers to run: the camera's when `camera` is set, else the client's.
    bool runHandlers = false;
    std::optional<EventCamera> camera;
    std::uint64_t mask = 0;
    int state = 0;
    QString executorText;
    // The recorder says its configuration changed: a settings change, or a
    // new configuration id for a camera of the list. The list is read again;
    // the id goes only with the values read along with it.
    bool configurationChanged = false;
    // A drive came back: the local recorder is stopped.
    bool stopLocalRecorder = false;
};

// The texts of the critical pop-ups (language texts or their English
// defaults), read once on the GUI thread.
struct WarningTexts {
    QString diskFull;
    QString eventLogDiskFull;
    QString errorCaption;  // empty: the caption repeats the message
    QString noDisk;
    QString initStorage;
    QString diskWrite;
    QString driveRestored;
    QString driveLost;
    QString driveInitFailure;
    QString cpu;
    QString memory;
    QString processMemory;  // empty: the event text
    QString network;
    QString discardedFrame;
    QString systemCaption;
    QString discardedCaption;

    static WarningTexts Defaults();
    // Defaults, then the language's texts.
    static WarningTexts Load();
};

// Event masks the processing sets (high word : low word).
namespace eventmask {
inline constexpr std::uint64_t kCameraConnected = 0x40000000ULL;
inline constexpr std::uint64_t kCameraDisconnected = 0x40000001ULL;
inline constexpr std::uint64_t kSettingsModified = 0x80000000ULL;
inline constexpr std::uint64_t kDiskFull = 0x20000000ULL;
inline constexpr std::uint64_t kEventLogDiskFull = 0x10ULL << 32;
inline constexpr std::uint64_t kRecorderStart = 0x10000000ULL;
inline constexpr std::uint64_t kNoSelectedDisk = 0x4000000ULL;
inline constexpr std::uint64_t kInitStorageError = 0x2000000ULL;
inline constexpr std::uint64_t kDiskWriteError = 0x8000000ULL;
inline constexpr std::uint64_t kDriveRestored = 0x1000000ULL;
inline constexpr std::uint64_t kDriveLost = 0x1000001ULL;
inline constexpr std::uint64_t kDriveInitError = 0x8000001ULL;
inline constexpr std::uint64_t kClientConnections = 0x20ULL << 32;
inline constexpr std::uint64_t kCpuOverload = 0x80ULL << 32;
inline constexpr std::uint64_t kOutOfMemory = 0x100ULL << 32;
inline constexpr std::uint64_t kProcessMemory = 0x200ULL << 32;
inline constexpr std::uint64_t kNetworkOverload = 0x400ULL << 32;
inline constexpr std::uint64_t kFrameDiscarded = 0x800ULL << 32;
}  // namespace eventmask

// The inputs every kind of processing reads.
struct NotificationContext {
    const ViewTexts* texts = nullptr;
    const WarningTexts* warnings = nullptr;
    std::span<const EventTypeInfo> cameraEvents;  // the 17 camera events with the language's names
    QDateTime now;                                // local time
    EventCameraLookup lookup;
};

// Parses a notification text: its root element, or a null node when the text
// is not XML or has no element. The document keeps the nodes.
pugi::xml_node NotificationRoot(pugi::xml_document& document, const QString& text);

// A camera or sensor event (2832).
NotificationOutcome ProcessServerEvent(const pugi::xml_node& root, const NotificationContext& context);
// A recorder event (2833).
NotificationOutcome ProcessLocalEvent(const pugi::xml_node& root, const NotificationContext& context);
// A system warning (2835).
NotificationOutcome ProcessSystemEvent(const pugi::xml_node& root, const NotificationContext& context);

// "%s\n%d-%02d-%02d %02d:%02d:%02d" of message and time.
QString CriticalEventText(const QString& message, const QDateTime& time);
// The size text of discarded frames: "5.0MB" for 5242880 bytes.
QString DiscardedSizeText(std::uint64_t bytes);
