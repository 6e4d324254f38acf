#pragma once
// The camera preview's rules without widgets: its states, its status texts,
// and what a channel event of the camera live control does.

#include <QString>
#include <optional>

#include "platform/WinTypes.h"

// States of the preview.
namespace PreviewState {
inline constexpr int Disconnected = 0;
inline constexpr int Connecting = 1;
inline constexpr int Connected = 2;
}  // namespace PreviewState

// Entries of the preview's status-text map, which its owner fills.
namespace PreviewText {
inline constexpr int Disconnected = 0;
inline constexpr int Disconnecting = 1;
inline constexpr int Connecting = 2;
inline constexpr int GeneralError = 3;  // a format with one %ld: the code
inline constexpr int Unreachable = 4;
inline constexpr int AuthFailed = 5;
inline constexpr int ConnectionLost = 6;
}  // namespace PreviewText

// What the preview tells its owner (queued, wParam as noted, lParam 0).
inline constexpr UINT WM_PREVIEW_CONNECTED = WM_USER + 256;     // wParam 0
inline constexpr UINT WM_PREVIEW_DISCONNECTED = WM_USER + 257;  // wParam the reason

// The status text of a reason: 0 disconnected, 10 unreachable, 12 and 14
// wrong login, 18 connection lost, anything else the general error.
int PreviewTextForReason(LONG reason);

// What one channel event does to the preview.
struct ChannelEventOutcome {
    bool ignored = true;        // nothing changes
    int state = PreviewState::Disconnected;
    std::optional<UINT> post;   // message to the owner, wParam = reason for WM_PREVIEW_DISCONNECTED
    bool showReason = false;    // status text of the reason, overlay shown
    bool hideOverlay = false;   // the live picture shows
    bool quietDisconnect = false;
    bool clearChannel = false;  // the channel id becomes 0
};

// An event (channel id, new state, reason) met in a state with the current
// channel id. Events of another channel are ignored. Connecting: bit 0 of
// the new state connects; a closed channel with a reason fails (text of the
// reason, quiet disconnect); a closed one without reason changes nothing.
// Disconnected or connected: only a closed channel counts; a connected
// preview disconnects (with a reason also quietly closing the channel and
// showing its text), and the channel id is forgotten in every case.
ChannelEventOutcome DecideChannelEvent(int state, LONG channelId, LONG eventChannel, LONG newState, LONG reason);
