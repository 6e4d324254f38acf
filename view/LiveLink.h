#pragma once
// What the client asks of the live control besides live video, typed: the
// configuration documents it keeps (read before the setup dialog runs, handed
// back after a page applied), the host's modal state, and a camera's PTZ
// presets and tours.
//
// Without a live control nothing is read (no text) and nothing is written.
// The reads give a text only when the control answered 0; a failing control
// gives none, so a caller never takes a half answer for the real one.
//
// GUI thread only (reads are refused by the control's host elsewhere).

#include <QString>
#include <optional>

#include "platform/controls/ControlHost.h"

// The documents of the live control's configuration slots.
enum class LiveDocument : LONG {
    AudioSetup = 1,          // audio_setup
    SerialSetup = 2,         // serial_setup
    Holidays = 8,            // holidays (written only)
    Schedules = 9,           // the general schedules of the file-play sessions
    MpegTsDestinations = 11, // mpeg_ts_receiver_list (written only)
};

// The modal state the host reports.
enum class LiveModalState : LONG {
    SetupOpens = 5,   // the setup dialog: 5 before the run, 4 after it
    SetupClosed = 4,
    DialogOpens = 4,  // the holidays dialog and the handler sheet: 4 then 5
    DialogClosed = 5,
};

// What a camera's PTZ list holds.
enum class PtzListKind : LONG { Presets = 0, Tours = 1 };

class LiveLink {
public:
    LiveLink() = default;
    explicit LiveLink(platform::LiveControl live) : live_(std::move(live)) {}

    bool HasControl() const { return static_cast<bool>(live_); }
    const platform::LiveControl& Control() const { return live_; }

    // The document as the control keeps it; none without a control or when
    // the control fails.
    std::optional<QString> Read(LiveDocument document) const;
    // Hands the control a document: S_FALSE without a control (nothing sent).
    HRESULT Write(LiveDocument document, const QString& text) const;
    // The host's modal state: S_FALSE without a control.
    HRESULT SetModalState(LiveModalState state) const;
    // A camera's presets (preset elements with index and name) or tours (tour
    // elements with name); none without a control or when it fails.
    std::optional<QString> PtzList(LONG cameraKey, PtzListKind kind) const;

    // Tells the control that a modal window opens and, when it goes out of
    // scope (also on an early return), that it closed: both calls are made
    // whatever the first one answered.
    class ModalScope {
    public:
        ModalScope(const LiveLink& link, LiveModalState opens, LiveModalState closes);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        const LiveLink& link_;
        LiveModalState closes_;
    };

private:
    platform::LiveControl live_;
};
