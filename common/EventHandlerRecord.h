#pragma once
// Event handlers: when one of these events occurs at this source (in this
// state), and the handler's schedule allows the hour, run these actions.
//
// Where they live: every camera record holds the handler list of that camera
// as a source, the central view holds the client's own ("System") list and
// the list of handler schedules. Handler records are shared: copying a camera
// record copies its list of std::shared_ptr, so both records refer to the same
// handlers and a change made through one is seen through the other; a record
// ends when the last list that holds it lets it go. Copying an
// EventHandlerRecord itself ("Copy from...") is deep: the copy is independent.
//
// Handlers run in the client; the records are changed on the user-interface
// thread under the view's camera lock and read by the executor under the same
// lock. Only the running-sound marker of an action is touched without it.
//
// File form (the local settings file):
//   <event_handler server_id="-1" name="..." sheduler="..." enabled="1">
//     <event name="..." type="<mask, unsigned decimal>" param="<state>"/>
//     <action type="<id>" param="" timeout="" textparam="" handle_my_cam="">
//       <handle_neighbor_cam cam_id="" param=""/>
//     </action>
//   </event_handler>
//   <handler_sheduler name="..." bits0="..." ... bits7="..."/>

#include <QString>
#include <QStringView>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/XmlHelpers.h"
#include "platform/Com.h"

// Another camera that an action is also carried out on.
struct NeighborCamera {
    std::int32_t cam_id = 0;  // camera key of the other camera
    // For actions offering a value per camera: the index of the value chosen
    // for that camera in its own list; else, or when the value is not in that
    // camera's list, -1.
    std::int32_t param = -1;

    friend bool operator==(const NeighborCamera&, const NeighborCamera&) = default;
};

// One event a handler reacts to.
struct HandlerEventEntry {
    HandlerEventEntry() = default;
    HandlerEventEntry(std::uint64_t mask, std::int32_t state, QString name)
        : mask(mask), state(state), name(std::move(name))
    {
    }

    std::uint64_t mask = 0;   // an event code of the camera or system event table
    std::int32_t state = 1;   // 1 On (the event began), 0 Off (the event ended)
    QString name;             // display name when the entry was made; matching uses the mask only

    friend bool operator==(const HandlerEventEntry&, const HandlerEventEntry&) = default;
};

// Whether an action's sound is playing. The executor claims it before it
// starts the sound and the sound's thread releases it when it ends; the thread
// keeps its own reference, so it may end after the handler is gone. Copies of
// an action entry share the marker, so a copy made while the sound plays sees
// it end.
class RunningSoundMarker {
public:
    bool IsRunning() const { return running_.load(); }
    // True when no sound was playing; it is playing from now on.
    bool TryStart()
    {
        bool expected = false;
        return running_.compare_exchange_strong(expected, true);
    }
    void Finish() { running_.store(false); }

private:
    std::atomic<bool> running_{false};
};

// One action of a handler.
struct HandlerActionEntry {
    // A new entry: its own copies of the text and of the neighbour list, and
    // no sound playing.
    explicit HandlerActionEntry(std::int32_t id, std::int32_t param = 0, std::int32_t timeout = 0,
                                QString textparam = {}, std::int32_t handle_my_cam = 1,
                                std::vector<NeighborCamera> neighbors = {});

    std::int32_t id;          // HandlerActionId
    // By the action's editor kind: On/Off 1/0; a list: the value's index
    // (Goto PTZ preset: the preset number, index + 1); list with On/Off: bits 0
    // to 14 the index, bit 15 On; wave file: the repeat count 1..100.
    std::int32_t param;
    std::int32_t timeout;     // dwell time in seconds, one of DwellTimeTable; 0 continuous
    QString textparam;        // e-mail content, wave-file path, or the chosen value's text
    std::shared_ptr<RunningSoundMarker> thread;  // never null; never stored in a file
    std::int32_t handle_my_cam;                  // 1: also on the source camera
    std::vector<NeighborCamera> neighbors;

    static constexpr std::int32_t kOnBit = 0x8000;  // On/Off of list-with-On/Off actions

    // Equal in every value the file keeps (the sound marker is not a value).
    friend bool operator==(const HandlerActionEntry& a, const HandlerActionEntry& b)
    {
        return a.id == b.id && a.param == b.param && a.timeout == b.timeout && a.textparam == b.textparam &&
               a.handle_my_cam == b.handle_my_cam && a.neighbors == b.neighbors;
    }
};

// A named weekly schedule of handlers: one 24-bit hour mask per row, rows 0
// to 6 Sunday to Saturday and row 7 holidays; bit h allows h:00 to h:59.
struct HandlerSchedule {
    static constexpr int kRows = 8;
    static constexpr int kHolidayRow = 7;
    static constexpr std::uint32_t kAllHours = 0xFFFFFF;

    // Every hour of every row allowed.
    explicit HandlerSchedule(QString name = {}) : HandlerSchedule(std::move(name), kAllHours) {}
    // Every row set to rowMask.
    HandlerSchedule(QString name, std::uint32_t rowMask) : name(std::move(name)) { bits.fill(rowMask); }

    std::array<std::uint32_t, kRows> bits{};
    QString name;

    // Whether the row has the hour's bit; false for a row or hour outside the schedule.
    bool AllowsHour(int row, int hour) const;

    // Appends a handler_sheduler element to parent. E_INVALIDARG when parent
    // cannot hold elements.
    HRESULT AppendXml(XmlNode parent) const;
    // Reads a handler_sheduler element: S_OK with *out set; S_FALSE when it has
    // no name (skip it); E_INVALIDARG for no element or no out. A row whose
    // attribute is missing or not an unsigned 32-bit decimal keeps every hour on.
    static HRESULT ReadXml(const XmlNode& element, HandlerSchedule* out);

    friend bool operator==(const HandlerSchedule&, const HandlerSchedule&) = default;
};

using HandlerScheduleList = std::vector<HandlerSchedule>;

// The first schedule whose name equals `name` without regard to case, or null.
const HandlerSchedule* FindHandlerSchedule(std::span<const HandlerSchedule> schedules, QStringView name);

class EventHandlerRecord;
using EventHandlerList = std::vector<std::shared_ptr<EventHandlerRecord>>;

// One handler.
class EventHandlerRecord {
public:
    // Enabled, no schedule, no events, no actions.
    explicit EventHandlerRecord(QString name) : name(std::move(name)) {}
    // Copies are deep: texts, entries and neighbour lists are the copy's own.
    // The running-sound markers are shared with the original.
    EventHandlerRecord(const EventHandlerRecord&) = default;
    EventHandlerRecord& operator=(const EventHandlerRecord&) = default;
    EventHandlerRecord(EventHandlerRecord&&) = default;
    EventHandlerRecord& operator=(EventHandlerRecord&&) = default;

    std::vector<HandlerEventEntry> events;    // in event table order
    std::vector<HandlerActionEntry> actions;  // in action table order
    QString name;
    std::int32_t enabled = 1;
    std::int32_t use_schedule = 0;  // non-zero: runs only in the hours schedule_name allows
    QString schedule_name;          // matched without regard to case

    // Whether the handler is enabled and has an event entry with that code and
    // with state 1 when `state` is above 0, else 0.
    bool Matches(std::uint64_t mask, int state) const;
    // Whether the schedule allows the hour: always when the handler uses no
    // schedule, when its schedule name is empty, or when no schedule has that
    // name (a renamed or deleted schedule lets the handler run at every hour);
    // otherwise when the weekday's row (0 Sunday .. 6 Saturday) has the hour,
    // or on a holiday when the holiday row has it.
    bool IsScheduled(std::span<const HandlerSchedule> schedules, int weekday, int hour, bool holiday) const;

    // Appends the handler as an event_handler element to parent; serverId is
    // the source camera's key as decimal text, "-1" for the client. The
    // schedule name is written only when the handler uses its schedule.
    // E_INVALIDARG when parent cannot hold elements.
    HRESULT AppendXml(XmlNode parent, QStringView serverId) const;
    // Reads an event_handler element into a new record and gives its server_id
    // text: S_OK; S_FALSE and no record when server_id or name is missing or
    // empty (skip the element); E_INVALIDARG for no element or no out.
    // Missing numbers count as 0 (a neighbour's param as -1); an event whose
    // type is missing, 0 or not an unsigned 64-bit decimal is dropped, and so is
    // a neighbour camera without a valid cam_id.
    static HRESULT ReadXml(const XmlNode& element, std::shared_ptr<EventHandlerRecord>* out, QString* serverId);

    friend bool operator==(const EventHandlerRecord&, const EventHandlerRecord&) = default;
};
