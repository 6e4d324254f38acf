/*
 * Converts between the store's entry sets, one per time event, and the cell values of a camera
 * grid. AssignedValues fills the grid; CollectEvent takes one edited column back and calls the
 * same AssignedValue to find out which cells changed. The two directions must therefore go on
 * sharing AssignedValue and NamesCamera, or untouched cells would count as edits. Nothing is kept
 * here between calls: the caller owns both stores.
 */
#include "events/TimeEventAssignRules.h"

#include "events/GeneralScheduleRules.h"

namespace timeeventassign {

CameraRow MakeCameraRow(const QString& address, int port, int channel, const QString& name)
{
    // The cast wraps a negative port: -1 becomes 4294967295.
    return {VirtualEventEntry(address, static_cast<std::uint32_t>(port), channel, 0), name};
}

std::vector<ChoiceItem> ChoiceItems(const CScheduleStore& schedules, const QString& noneText,
                                    const QString& editItemsText)
{
    std::vector<ChoiceItem> items;
    items.push_back({kNoneValue, QStringLiteral("<%1>").arg(noneText)});
    for (const std::int32_t id : schedules.ListedIds())
        items.push_back({id, schedules.Find(id)->name});
    items.push_back({kEditItemsValue, editItemsText});
    return items;
}

std::optional<std::int32_t> ScheduleOf(std::int64_t value, const CScheduleStore& schedules)
{
    // The range check must come before the cast. Cut to 32 bits, kNoneValue (4294967296) would
    // become 0 and kEditItemsValue 1, and either could then match a real schedule id.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    const auto id = static_cast<std::int32_t>(value);
    if (!schedules.Find(id))
        return std::nullopt;
    return id;
}

bool NamesCamera(const VirtualEventEntry& entry, const VirtualEventEntry& camera)
{
    // The camera's native flag decides, not the entry's, so the two arguments cannot be swapped.
    return entry.address == camera.address &&
           (!camera.native || (entry.port == camera.port && entry.channel == camera.channel));
}

std::int64_t AssignedValue(const CVirtualEventScheduleStore& events, const CScheduleStore& schedules, int event,
                           const VirtualEventEntry& camera)
{
    if (event < 0 || event >= kEvents)
        return kNoneValue;
    for (const VirtualEventEntry& entry : events.Entries(event)) {
        // An entry whose schedule is gone from the store is passed over, so a later entry of the
        // same camera can still supply the value.
        if (NamesCamera(entry, camera) && schedules.Find(entry.schedule))
            return entry.schedule;
    }
    return kNoneValue;
}

std::vector<RowValues> AssignedValues(const CVirtualEventScheduleStore& events, const CScheduleStore& schedules,
                                      std::span<const CameraRow> cameras)
{
    std::vector<RowValues> rows;
    rows.reserve(cameras.size());
    for (const CameraRow& row : cameras) {
        RowValues values{};
        for (int event = 0; event < kEvents; ++event)
            values[static_cast<std::size_t>(event)] = AssignedValue(events, schedules, event, row.camera);
        rows.push_back(values);
    }
    return rows;
}

void CollectEvent(int event, std::span<const CameraRow> cameras, std::span<const std::int64_t> values,
                  const CScheduleStore& schedules, CVirtualEventScheduleStore* events)
{
    if (!events || event < 0 || event >= kEvents)
        return;
    // A reference into the store: the comparison for each later row already sees what earlier rows
    // erased or inserted.
    CVirtualEventScheduleStore::EntrySet& set = events->Entries(event);
    const std::size_t rows = std::min(cameras.size(), values.size());
    for (std::size_t j = 0; j < rows; ++j) {
        const VirtualEventEntry& camera = cameras[j].camera;
        // A cell that still shows what the time event gave its camera leaves
        // the camera's entries as they are.
        if (values[j] == AssignedValue(*events, schedules, event, camera))
            continue;
        // With the event giving 5, a cell of 7 erases the camera's entries and inserts one with 7;
        // a cell of kNoneValue erases them and inserts nothing.
        std::erase_if(set, [&](const VirtualEventEntry& entry) { return NamesCamera(entry, camera); });
        if (const std::optional<std::int32_t> id = ScheduleOf(values[j], schedules)) {
            VirtualEventEntry entry = camera;
            entry.schedule = *id;
            events->Insert(event, entry);
        }
    }
}

HRESULT ReadTimeEventsDocument(QStringView text, CVirtualEventScheduleStore* events)
{
    // Reads straight into the caller's store, unlike TakeEditedSchedules, so the result has to be
    // checked before the entries are relied on.
    return events ? events->ReadDocument(text) : E_POINTER;
}

bool TakeEditedSchedules(QStringView text, CScheduleStore* schedules)
{
    if (!schedules)
        return false;
    CScheduleStore edited;
    if (generalschedule::ReadScheduleDocument(text, &edited) != S_OK)
        return false;
    *schedules = std::move(edited);
    return true;
}

}  // namespace timeeventassign
