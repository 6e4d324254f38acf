/*
 * Works out what a channel event changes in a preview, without changing anything itself. Events of
 * another channel return the default outcome, ignored and with the state kept; the others branch
 * on whether the preview is still connecting.
 */
#include "registration/PreviewChannelRules.h"

#include "platform/controls/LumoLiveControl.h"

int PreviewTextForReason(LONG reason)
{
    switch (reason) {
    case LumoReason::None: return PreviewText::Disconnected;
    case LumoReason::Unreachable: return PreviewText::Unreachable;
    case LumoReason::LoginRefused:
    case LumoReason::NotAuthorized: return PreviewText::AuthFailed;
    case LumoReason::ConnectionLost: return PreviewText::ConnectionLost;
    default: return PreviewText::GeneralError;
    }
}

ChannelEventOutcome DecideChannelEvent(int state, LONG channelId, LONG eventChannel, LONG newState, LONG reason)
{
    ChannelEventOutcome out;
    out.state = state;
    if (eventChannel != channelId)
        return out;

    if (state == PreviewState::Connecting) {
        // Tests one bit, so other bits may be set along with it, while Closed is compared as a
        // whole value.
        if (newState & LumoChannelState::Up) {
            out.ignored = false;
            out.state = PreviewState::Connected;
            out.post = WM_PREVIEW_CONNECTED;
            out.hideOverlay = true;
        } else if (newState == LumoChannelState::Closed && reason != LumoReason::None) {
            out.ignored = false;
            out.state = PreviewState::Disconnected;
            out.post = WM_PREVIEW_DISCONNECTED;
            out.showReason = true;
            out.quietDisconnect = true;
        }
        // A close without a reason arrives here still marked as ignored, so the preview goes on
        // connecting.
        return out;
    }

    if (newState != LumoChannelState::Closed)
        return out;
    out.ignored = false;
    // Set even when already disconnected; in that state no message is posted.
    out.clearChannel = true;
    if (state != PreviewState::Disconnected) {
        out.state = PreviewState::Disconnected;
        out.post = WM_PREVIEW_DISCONNECTED;
        if (reason != LumoReason::None) {
            out.quietDisconnect = true;
            out.showReason = true;
        }
    }
    return out;
}
