#pragma once
// The recorder's time events: for each of its four time events (Time event 1
// to 4), which cameras raise it under which general schedule. The recorder
// holds this as one document (fetched with kelm 2665, sent back with 2664):
//
//   <virtual_events>
//     <virtual_event id="0">
//       <entry camera_addr="..." camera_port="..." camera_chnl="..." schedule="..." />
//     </virtual_event>
//     ... one virtual_event per time event, in order
//   </virtual_events>
//
// Widget-free; not thread-safe (one owner at a time).

#include <QString>
#include <array>
#include <optional>
#include <cstdint>
#include <set>
#include <vector>

#include "common/EditMerge.h"
#include "common/XmlHelpers.h"

// One assignment of a camera to a general schedule.
struct VirtualEventEntry {
    QString address;         // the camera's address text
    std::uint32_t port = 0;
    std::int32_t channel = 0;  // counted from 0 (the camera record's channel minus one)
    bool native = true;      // a kelm address: port and channel name the camera too
    std::int32_t schedule = 0;  // id of a general schedule

    VirtualEventEntry() = default;
    VirtualEventEntry(QString address, std::uint32_t port, std::int32_t channel, std::int32_t schedule);

    // True when the address begins with none of "rtsp", "onvif", "mpegts"
    // (case-sensitive): such an address alone names its camera.
    static bool IsNativeAddress(QStringView address);

    // Camera identity order: the address by UTF-16 code units; for a native
    // left entry with an equal address, then the port and the channel.
    bool operator<(const VirtualEventEntry& other) const;
    bool SameCamera(const VirtualEventEntry& other) const { return !(*this < other) && !(other < *this); }
    friend bool operator==(const VirtualEventEntry&, const VirtualEventEntry&) = default;
};

// Set order: camera identity, then the schedule id. One entry per camera and
// schedule; one camera may stand in a set with several schedules.
struct VirtualEventEntryOrder {
    bool operator()(const VirtualEventEntry& a, const VirtualEventEntry& b) const
    {
        if (a < b)
            return true;
        if (b < a)
            return false;
        return a.schedule < b.schedule;
    }
};

class CVirtualEventScheduleStore {
public:
    static constexpr int kEvents = 4;
    using EntrySet = std::set<VirtualEventEntry, VirtualEventEntryOrder>;

    // The document's root element `virtual_events` (the caller prints it with
    // its Xml()). *out must be null on entry: E_POINTER otherwise (also for no
    // out pointer). Texts are written as attribute values through the DOM, so
    // any address reads back the same.
    HRESULT GetXmlConfig(XmlNode* out) const;
    // Empties the four sets and fills them from the `virtual_event` children of
    // node, by their position (their id is not read; a fifth and later one is
    // ignored). An entry without one of its four attributes stops the reading
    // with a failure: what was read before stays. E_INVALIDARG for no element.
    HRESULT SetXML(const XmlNode& node);

    // Adds an entry; false when the set holds the same camera with that schedule.
    bool Insert(int event, const VirtualEventEntry& entry);
    const EntrySet& Entries(int event) const { return sets_.at(static_cast<std::size_t>(event)); }
    EntrySet& Entries(int event) { return sets_.at(static_cast<std::size_t>(event)); }
    void Clear();
    // Reads a time events document (root element virtual_events). S_OK only
    // for such a document read without failure; otherwise a failure result,
    // with the entries read before the failure left in the store.
    HRESULT ReadDocument(QStringView text);

    friend bool operator==(const CVirtualEventScheduleStore&, const CVirtualEventScheduleStore&) = default;

private:
    std::array<EntrySet, kEvents> sets_;
};

// A camera's time event that an editor changed while the recorder changed it
// too: the time event's index and the camera (its entry's schedule unused).
struct TimeEventConflict {
    int event = 0;
    VirtualEventEntry camera;
    friend bool operator==(const TimeEventConflict&, const TimeEventConflict&) = default;
};

// The time events as keyed fields (common/EditMerge.h): one entry per time
// event and camera (a native camera by address, port and channel, any other
// by its address), its value the camera's entries there. What an editor
// changes of a camera's time event is that one field.
editmerge::Fields TimeEventFields(const CVirtualEventScheduleStore& store);
// The same field's entry of one camera's time event, and the part of the
// field's value one entry gives ("<port>:<channel>:<schedule>"; a value lists
// them in the store's order, comma-separated).
QString TimeEventEntry(int event, const VirtualEventEntry& camera);
QString TimeEventItem(const VirtualEventEntry& entry);
// One `entry` element read as the store reads it; nothing when it lacks one
// of its four attributes.
std::optional<VirtualEventEntry> ReadTimeEventElement(const XmlNode& element);
// The store those fields describe (a field that does not read is left out).
CVirtualEventScheduleStore TimeEventsFromFields(const editmerge::Fields& fields);
// The time event (0 to 3) and camera of a field's entry; nothing when the
// entry is not one.
std::optional<TimeEventConflict> TimeEventOfEntry(const QString& entry);
// The schedule ids the fields name.
std::set<std::int32_t> SchedulesNamed(const editmerge::Fields& fields);
