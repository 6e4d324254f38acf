#pragma once
// The view's camera list is the connected recorder's list as last read, with
// what this run keeps beside it (the client's values of each camera, the
// record state, the handlers). When the recorder says its configuration
// changed (a settings change notification, a new configuration id for a
// camera), when the control session comes back after a loss, or when the
// client poll reads another list than the one held, the list is stale: it is
// read again and put in place before anything is written over it, and a read
// older than the list held never replaces it. Widget-free; the view runs the
// reads and puts the lists in place (NvrAppViewConnection.cpp).

#include <QString>
#include <cstdint>
#include <mutex>

#include "common/CameraList.h"
#include "common/XmlHelpers.h"

// Whether the list held is as new as the recorder's. Any thread.
class CameraListFreshness {
public:
    // A connection starts, or its list goes: no list is held, nothing is marked.
    void Reset();
    // The connection's first list was put in place, read from a read that
    // started at `mark` (ReadStarts) and whose cameras are `text`.
    void Placed(std::uint64_t mark, const QString& text);
    bool IsPlaced() const;
    // The recorder reported that its configuration changed.
    void Mark();
    // The mark a read of the list that starts now answers to.
    std::uint64_t ReadStarts() const;
    // A change was reported after the read of the list held started.
    bool Stale() const;
    // A read's cameras differ from those of the list held.
    bool Differs(const QString& text) const;
    // A read that started at `readMark` saw another list than the one held:
    // that is a change too. It is marked (unless a change was reported since
    // the read started, which the read may not show) and the mark the read
    // answers to is returned.
    std::uint64_t ChangeSeen(std::uint64_t readMark);

    enum class Outcome {
        Dropped,   // no list is held, or the list held was read later: nothing changes
        Same,      // the read found the list held: it is fresh up to the read's mark
        Replaces,  // the read replaces the list held (its mark and text are held now)
    };
    // A read that started at `mark`, whose cameras are `text`. A read that
    // found another list replaces the list held only when `canReplace` (the
    // caller has its records); otherwise it is dropped. A read without a
    // camera where the list held has cameras is dropped too: the list stays
    // stale and is read again.
    Outcome Take(std::uint64_t mark, const QString& text, bool canReplace);

private:
    mutable std::mutex lock_;
    bool placed_ = false;
    std::uint64_t marks_ = 0;
    std::uint64_t heldMark_ = 0;
    QString heldText_;
};

// The cameras of a servers configuration as one text: the first `channels`
// `server` elements as written, in order. Two reads of an unchanged
// configuration give the same text (the recorder's start time is not part
// of it).
QString CameraListText(const XmlNode& document, int channels);

// What this run holds for a camera beside the recorder's configuration, from
// the list held onto a list read again, camera by camera (address, port and
// channel): the client's values that the server file keeps (stream values,
// FTP folder, PTZ values, on-screen flag; CCameraInfo::MergeSameCamera) and
// the record state the recorder reports apart from its configuration
// (recording status, manual recording, time bias, sensor and alarm counts,
// buzzer). The recorder's configuration values of the list read stay.
void KeepRunValues(const CameraList& held, CameraList& fresh);
