#pragma once
// The kelm command codes the client sends to a recorder and the notifications
// a recorder pushes, with the session and network-manager operation that carry
// them, the time-out their callers give and what they carry. Commands and
// notifications share one numbering: client to recorder 2566 to 2704,
// notifications 2832 to 2835; the handshake and keep-alive ids belong to the
// protocol itself (CMD_ACCEPT_ME, CMD_KEEP_ALIVE in link/kelmc.h).
//
// The XML each command carries is described where it is built or read.

#include <array>
#include <cstdint>
#include <string_view>

#include "link/kelmc.h"

namespace kelm {

// ---- Codes ------------------------------------------------------------------

inline constexpr std::uint32_t kCmdGetCameraCapabilities = 2566;  // cameras' streams, channels, parameter ids, time bias
inline constexpr std::uint32_t kCmdLogin = 2570;                  // the 356-byte login block both ways
inline constexpr std::uint32_t kCmdGetServersConfig = 2608;       // servers configuration and start time
inline constexpr std::uint32_t kCmdSetServersConfig = 2609;       // servers configuration after a change
inline constexpr std::uint32_t kCmdGetRelayClients = 2610;        // relay client sessions
inline constexpr std::uint32_t kCmdGetStreamSettings = 2613;      // stream settings of all cameras
inline constexpr std::uint32_t kCmdGetCameraStreamSettings = 2614;  // stream settings of one camera
inline constexpr std::uint32_t kCmdControlSettingsKind4 = 2616;   // settings change raised by a hosted control
inline constexpr std::uint32_t kCmdSetRecordValues = 2617;        // changed recording values only
inline constexpr std::uint32_t kCmdGetSendOnlyModified = 2624;    // the send-only-modified setting
inline constexpr std::uint32_t kCmdGetCameraContext = 2625;       // camera set-up page address and port
inline constexpr std::uint32_t kCmdGetCameraContext2 = 2626;      // camera context, second form
inline constexpr std::uint32_t kCmdGetNetworkSettings = 2627;     // ports, DNS, IP address
inline constexpr std::uint32_t kCmdSetNetworkSettings = 2628;     // network port settings
inline constexpr std::uint32_t kCmdGetDateTime = 2631;            // date, time and time zone
inline constexpr std::uint32_t kCmdSetTimeSettings = 2632;        // time settings or an NTP synchronisation now
inline constexpr std::uint32_t kCmdGetRecordState = 2640;         // record state of the cameras
inline constexpr std::uint32_t kCmdGetStorageStatus = 2642;       // disks and recording state
inline constexpr std::uint32_t kCmdSetStorageConfig = 2643;       // storage configuration
inline constexpr std::uint32_t kCmdGetRecordedPeriods = 2644;     // timeline request
inline constexpr std::uint32_t kCmdGetHolidays = 2645;            // holiday list
inline constexpr std::uint32_t kCmdSetHolidays = 2646;            // holiday list
inline constexpr std::uint32_t kCmdControlSettingsKind1 = 2647;
inline constexpr std::uint32_t kCmdControlSettingsKind0 = 2648;
inline constexpr std::uint32_t kCmdControlSettingsKind2 = 2649;
inline constexpr std::uint32_t kCmdControlSettingsKind3 = 2650;
inline constexpr std::uint32_t kCmdSearchEvents = 2651;           // event search, at most 500 results a call
inline constexpr std::uint32_t kCmdGetLogEvents = 2652;           // event log entries and the log filter
inline constexpr std::uint32_t kCmdSetLogFilter = 2653;           // log filter of the events window
inline constexpr std::uint32_t kCmdControlSettingsKind8 = 2659;
inline constexpr std::uint32_t kCmdSetVirtualEventSchedule = 2664;
inline constexpr std::uint32_t kCmdGetVirtualEvents = 2665;
inline constexpr std::uint32_t kCmdSetGeneralSchedule = 2666;
inline constexpr std::uint32_t kCmdGetGeneralSchedule = 2667;
inline constexpr std::uint32_t kCmdGetMpegTsDestinations = 2668;
inline constexpr std::uint32_t kCmdGetRecorderInfo = 2672;        // information and version; also a liveness poll
inline constexpr std::uint32_t kCmdUploadFirmware = 2673;         // raw firmware image
inline constexpr std::uint32_t kCmdFormatDisk = 2676;             // raw drive name with its NUL
inline constexpr std::uint32_t kCmdReboot = 2678;
inline constexpr std::uint32_t kCmdGetFormatStatus = 2680;        // status word: -1 running, 0 done
inline constexpr std::uint32_t kCmdGetCameraStatistics = 2681;
inline constexpr std::uint32_t kCmdTimeCommand = 2688;            // time command with an empty document
inline constexpr std::uint32_t kCmdSetRecorderTimeFromPc = 2692;  // the PC's date and time
inline constexpr std::uint32_t kCmdGetRelays = 2693;
inline constexpr std::uint32_t kCmdFactoryInit = 2694;
inline constexpr std::uint32_t kCmdGetControlData = 2704;         // data for the hosted live and record controls

inline constexpr std::uint32_t kNotifyServerEvent = 2832;  // camera and sensor events
inline constexpr std::uint32_t kNotifyLocalEvent = 2833;   // recorder (local) events
inline constexpr std::uint32_t kNotifyTourCommand = 2834;  // tour and schedule commands
inline constexpr std::uint32_t kNotifySystemEvent = 2835;  // system warnings

inline constexpr std::uint32_t kFirstCommandCode = 2566;
inline constexpr std::uint32_t kLastCommandCode = 2704;
inline constexpr std::uint32_t kFirstNotificationCode = kNotifyServerEvent;
inline constexpr std::uint32_t kLastNotificationCode = kNotifySystemEvent;

constexpr bool IsNotificationCode(std::uint32_t code)
{
    return code >= kFirstNotificationCode && code <= kLastNotificationCode;
}

// ---- Time-outs (seconds) ----------------------------------------------------

inline constexpr int kDefaultTimeoutS = 20;           // most requests, and every queued send
inline constexpr int kControlLoginTimeoutS = 100;     // login on the control session (client)
inline constexpr int kSecondLoginTimeoutS = 5;        // login on the second session
inline constexpr int kRecordedPeriodsTimeoutS = 50;   // 2644 on the second session
inline constexpr int kEventSearchTimeoutS = 1800;     // 2651; its repeat after a too-large reply takes 20

// The time-out of a request on the second session (Request2, GetData2).
constexpr int SecondSessionTimeoutS(std::uint32_t code)
{
    return code == kCmdGetRecordedPeriods ? kRecordedPeriodsTimeoutS : kDefaultTimeoutS;
}

// ---- The table ----------------------------------------------------------------

enum class Session : std::uint8_t { Control, Second, Both, Protocol };

enum class Direction : std::uint8_t {
    Query,         // request without text, the reply carries XML
    Exchange,      // request and reply carry XML
    Send,          // the request carries XML, the reply only its status
    StatusQuery,   // request without text, only the reply's status word counts
    Raw,           // bytes without message header, no reply is read
    Login,         // the login block both ways
    Notification,  // recorder to client, never answered
    Handshake,     // CMD_ACCEPT_ME
    KeepAlive,     // CMD_KEEP_ALIVE
};

struct CommandInfo {
    std::uint32_t code;
    Session session;
    std::string_view operation;  // the network manager's operation(s) that carry it
    Direction direction;
    int timeoutS;                // the time-out its callers give; 0: none
    int otherTimeoutS;           // a second time-out some callers give (see `carries`); 0: none
    bool invoked;                // false: offered, but no operation of the client sends it
    std::string_view carries;
};

inline constexpr auto kCommandTable = std::to_array<CommandInfo>({
    {2566, Session::Control, "GetData", Direction::Query, 20, 0, false, "capabilities of the recorder's cameras"},
    {2570, Session::Both, "login", Direction::Login, 100, 5, true,
     "login ID and password; reply: login status (control 100 s, second 5 s)"},
    {2608, Session::Control, "GetData", Direction::Query, 20, 0, true, "servers configuration and start time"},
    {2609, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "servers configuration"},
    {2610, Session::Control, "GetData", Direction::Query, 20, 0, true, "relay client sessions"},
    {2613, Session::Both, "GetData / GetData2", Direction::Query, 20, 0, true, "stream settings of all cameras"},
    {2614, Session::Second, "Request2", Direction::Exchange, 20, 0, true, "stream settings of one camera"},
    {2616, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 4"},
    {2617, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "changed recording values"},
    {2624, Session::Second, "GetData2", Direction::Query, 20, 0, false, "send-only-modified setting"},
    {2625, Session::Second, "Request2", Direction::Exchange, 20, 0, true, "camera context"},
    {2626, Session::Second, "Request2", Direction::Exchange, 20, 0, true, "camera context, second form"},
    {2627, Session::Control, "GetData", Direction::Query, 20, 0, true, "network settings"},
    {2628, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "network port settings"},
    {2631, Session::Control, "GetData", Direction::Query, 20, 5, true,
     "date, time and time zone (20 s after connecting, 5 s from the system page)"},
    {2632, Session::Control, "SetCmd synchronous", Direction::Send, 60, 0, true, "time settings or NTP sync now"},
    {2640, Session::Second, "GetData2", Direction::Query, 20, 0, true, "record state of the cameras"},
    {2642, Session::Second, "GetData2", Direction::Query, 20, 0, true, "storage status"},
    {2643, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "storage configuration"},
    {2644, Session::Second, "Request2", Direction::Exchange, 50, 0, true, "recorded periods (timeline)"},
    {2645, Session::Control, "GetData", Direction::Query, 20, 0, true, "holiday list"},
    {2646, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "holiday list"},
    {2647, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 1"},
    {2648, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 0"},
    {2649, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 2"},
    {2650, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 3"},
    {2651, Session::Control, "Request", Direction::Exchange, 1800, 20, true,
     "event search (the repeat after a too-large reply takes 20 s)"},
    {2652, Session::Control, "GetData", Direction::Query, 20, 0, true, "event log entries and log filter"},
    {2653, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "log filter of the events window"},
    {2659, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "hosted control settings, kind 8"},
    {2664, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "virtual-event schedule"},
    {2665, Session::Control, "GetData", Direction::Query, 20, 0, true, "virtual events"},
    {2666, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "general schedule"},
    {2667, Session::Control, "GetData", Direction::Query, 20, 0, true, "general schedule"},
    {2668, Session::Control, "GetData", Direction::Query, 20, 0, true, "MPEG-TS destination list"},
    {2672, Session::Control, "GetData", Direction::Query, 20, 5, true,
     "recorder information and version (20 s after connecting, 5 s from the system page)"},
    {2673, Session::Second, "SendRaw", Direction::Raw, 120, 0, true, "firmware image"},
    {2676, Session::Second, "SendRaw", Direction::Raw, 60, 0, true, "drive name of a disk format"},
    {2678, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "reboot now"},
    {2680, Session::Second, "GetStatus", Direction::StatusQuery, 20, 0, true, "progress of a disk format"},
    {2681, Session::Second, "Request2", Direction::Exchange, 20, 0, true, "camera statistics"},
    {2688, Session::Control, "SetCmd queued", Direction::Send, 20, 0, true, "time command, empty document"},
    {2692, Session::Control, "SetCmd queued / synchronous", Direction::Send, 20, 60, true,
     "the PC's date and time (queued 20 s, synchronous 60 s)"},
    {2693, Session::Control, "GetData", Direction::Query, 20, 0, true, "relays"},
    {2694, Session::Control, "SetCmd synchronous", Direction::Send, 30, 0, true, "factory initialisation"},
    {2704, Session::Second, "GetData2", Direction::Query, 20, 0, true, "control data for the hosted controls"},
    {2832, Session::Control, "notification", Direction::Notification, 0, 0, true, "server event"},
    {2833, Session::Control, "notification", Direction::Notification, 0, 0, true, "local event"},
    {2834, Session::Control, "notification", Direction::Notification, 0, 0, true, "tour and schedule command"},
    {2835, Session::Control, "notification", Direction::Notification, 0, 0, true, "system event"},
    {CMD_ACCEPT_ME, Session::Protocol, "", Direction::Handshake, 1, 0, true, "opening handshake"},
    {CMD_KEEP_ALIVE, Session::Protocol, "", Direction::KeepAlive, 1, 0, true, "keep-alive"},
});

// The table's entry for a code; nullptr for a code the client neither sends nor receives.
constexpr const CommandInfo* FindCommand(std::uint32_t code)
{
    for (const CommandInfo& info : kCommandTable)
        if (info.code == code)
            return &info;
    return nullptr;
}

}  // namespace kelm
