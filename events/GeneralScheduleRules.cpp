/*
 * Holds the rules for editing a set of schedules, apart from any widget: the functions keep no
 * state and work on the store or values passed in. One group keeps the store's order list in step
 * with its schedules, names and numbers new entries, and words the question about a schedule still
 * in use. The other turns a schedule into control values with ControlsOf and brings edits back
 * with StoreChanges, which needs those first values as well as the edited ones to see what
 * changed.
 */
#include "events/GeneralScheduleRules.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "platform/Format.h"

namespace generalschedule {

// Makes the order list name every stored schedule: ids without a schedule go, missing ones are
// appended. Order 7, 9, 3 with schedules 3, 5 and 7 becomes 7, 3, 5.
void RepairOrder(CScheduleStore& store)
{
    std::vector<std::int32_t>& order = store.Order();
    // Runs backwards so that an erase shifts only entries already visited.
    for (auto i = order.size(); i-- > 0;) {
        if (!store.Find(order[i]))
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const std::set<std::int32_t> held(order.begin(), order.end());
    for (const auto& entry : store.Schedules()) {  // ascending ids
        if (!held.count(entry.first))
            order.push_back(entry.first);
    }
}

HRESULT ReadScheduleDocument(QStringView text, CScheduleStore* store)
{
    return store ? store->ReadDocument(text) : E_POINTER;
}

QString NewScheduleName(const CScheduleStore& store, const QString& defaultName)
{
    // Starting at the count plus one is only a first guess, since deletions leave gaps: with just
    // "X 2" left, "X 2" is tried, found taken, and "X 3" returned.
    for (std::int64_t n = static_cast<std::int64_t>(store.Schedules().size()) + 1;; ++n) {
        const QString name = defaultName + u' ' + QString::number(n);
        if (!store.FindName(name))
            return name;
    }
}

std::int32_t NewScheduleId(const CScheduleStore& store, std::int64_t nowSeconds)
{
    // The id comes from the clock, so a second schedule added within the same second collides and
    // takes the id of the next free second. Ids can be negative.
    for (std::int64_t second = nowSeconds;; ++second) {
        const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(second) ^ kIdSalt);
        if (!store.Find(id))
            return id;
    }
}

std::int32_t AddSchedule(CScheduleStore& store, const QString& defaultName, std::int64_t nowSeconds)
{
    CGeneralSchedule schedule;
    schedule.name = NewScheduleName(store, defaultName);
    const std::int32_t id = NewScheduleId(store, nowSeconds);
    store.Put(id, std::move(schedule));
    return id;
}

bool IsAcceptableName(const CScheduleStore& store, std::int32_t id, const QString& name)
{
    if (name.isEmpty())
        return false;
    const CGeneralSchedule* schedule = store.Find(id);
    // A schedule may keep its own name even if another one in the set already bears it.
    return (schedule && schedule->name == name) || !store.FindName(name, id);
}

// True only when the name really changed. False covers both an unchanged and a refused name;
// IsAcceptableName tells them apart.
bool Rename(CScheduleStore& store, std::int32_t id, const QString& name)
{
    CGeneralSchedule* schedule = store.Find(id);
    if (!schedule || schedule->name == name || !IsAcceptableName(store, id, name))
        return false;
    schedule->name = name;
    return true;
}

ScheduleUses UsesOf(std::int32_t id, const CVirtualEventScheduleStore& events,
                    std::span<const std::int32_t> sessionSchedules)
{
    ScheduleUses uses;
    uses.sessions = std::find(sessionSchedules.begin(), sessionSchedules.end(), id) != sessionSchedules.end();
    // One entry naming the schedule is enough, so the search ends at the first event that has one.
    for (int event = 0; event < CVirtualEventScheduleStore::kEvents && !uses.events; ++event) {
        const auto& entries = events.Entries(event);
        uses.events = std::any_of(entries.begin(), entries.end(),
                                  [id](const VirtualEventEntry& entry) { return entry.schedule == id; });
    }
    return uses;
}

QString UseList(const ScheduleUses& uses, const QString& sessionsText, const QString& eventsText)
{
    QString list;
    if (uses.sessions)
        list += QStringLiteral(" -%1;\n").arg(sessionsText);
    if (uses.events)
        list += QStringLiteral(" -%1;\n").arg(eventsText);
    // Both uses give " -A;\n -B.\n". The last semicolon is the one appended above, even if a text
    // contains its own; with no uses the list stays empty.
    if (const qsizetype last = list.lastIndexOf(u';'); last >= 0)
        list[last] = u'.';
    return list;
}

QString InUseQuestion(const QString& format, const QString& name, const QString& useList)
{
    // The cut comes after the texts are filled in, so a very long name can push out the use list.
    return platform::FormatText(format, {name, useList}).left(kMaxQuestionLength);
}

std::vector<ScheduleRow> ListRows(CScheduleStore& store)
{
    std::vector<std::int32_t>& order = store.Order();
    // Changes the store's order, not just the rows: without this, Find below could give null and
    // be dereferenced. Schedules absent from the order get no row; RepairOrder adds them.
    order.erase(std::remove_if(order.begin(), order.end(), [&store](std::int32_t id) { return !store.Find(id); }),
                order.end());
    std::vector<ScheduleRow> rows;
    rows.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        rows.push_back({QString::number(i + 1), store.Find(order[i])->name, order[i]});
    return rows;
}

ControlStates ControlStatesFor(bool hasCurrent, const ScheduleControls& controls)
{
    // Everything but the day boxes and delete hangs on at least one checked day: with "hourly"
    // checked but no day, the minute edit stays disabled.
    const bool any = hasCurrent && std::find(controls.days.begin(), controls.days.end(), true) != controls.days.end();
    ControlStates states;
    states.days = hasCurrent;
    states.slotChecks = any;
    for (std::size_t i = 0; i < states.pickers.size(); ++i)
        states.pickers[i] = any && controls.slotChecked[i];
    states.hourly = any;
    states.minute = any && controls.hourly;
    states.remove = hasCurrent;
    return states;
}

ScheduleControls ControlsOf(const CGeneralSchedule& schedule)
{
    ScheduleControls controls;
    // Bit n of the mask is day box n, so a mask of 5 checks boxes 0 and 2.
    for (int day = 0; day < CGeneralSchedule::kDays; ++day)
        controls.days[static_cast<std::size_t>(day)] = (schedule.weeklyMask >> day) & 1u;
    controls.hourly = schedule.hourlyEnabled != 0;
    controls.minute = QString::number(schedule.hourlyMinute);
    for (std::size_t i = 0; i < controls.slotChecked.size(); ++i) {
        const ScheduleSpecificTime& slot = schedule.specificTimes[i];
        controls.slotChecked[i] = slot.enabled != 0;
        const std::time_t t = slot.time;
        std::tm local{};
        // Slot times are shown in the machine's local time zone; when the conversion fails, the
        // control time keeps its initial value.
        if (localtime_r(&t, &local))
            TmToSystemTime(&local, &controls.times[i]);
    }
    return controls;
}

namespace {

bool SameTimeShown(const SYSTEMTIME& x, const SYSTEMTIME& y)
{
    // The year is left out because TimeOf2000 replaces it anyway; a difference in year alone is no
    // edit.
    return x.wMonth == y.wMonth && x.wDay == y.wDay && x.wHour == y.wHour && x.wMinute == y.wMinute &&
           x.wSecond == y.wSecond;
}

// The picked time of day as that local time on the picker's month and day of
// the year 2000 (`was` when it cannot be converted).
std::int32_t TimeOf2000(const SYSTEMTIME& picked, std::int32_t was)
{
    // 2000 is a leap year, so a picker standing on 29 February still gives a valid date.
    SYSTEMTIME day2000{};
    day2000.wYear = 2000;
    day2000.wMonth = picked.wMonth;
    day2000.wDay = picked.wDay;
    day2000.wHour = picked.wHour;
    day2000.wMinute = picked.wMinute;
    day2000.wSecond = picked.wSecond;
    // Preset to the old time, which is the fallback, as the call's result is not examined.
    LONG seconds = was;
    SystemTimeToTime64(&day2000, &seconds);
    return static_cast<std::int32_t>(seconds);
}

}  // namespace

// Writes only what differs between the two sets of values, so data the controls cannot show
// survives an untouched edit: a slot time's original year, or mask bits beyond the day boxes.
void StoreChanges(const ScheduleControls& shown, const ScheduleControls& controls, CGeneralSchedule* schedule)
{
    if (!schedule)
        return;
    for (int day = 0; day < CGeneralSchedule::kDays; ++day) {
        const auto i = static_cast<std::size_t>(day);
        if (controls.days[i] == shown.days[i])
            continue;
        if (controls.days[i])
            schedule->weeklyMask |= 1u << day;
        else
            schedule->weeklyMask &= ~(1u << day);
    }
    if (controls.hourly != shown.hourly)
        schedule->hourlyEnabled = controls.hourly ? 1 : 0;
    // Compared as text, so "05" typed over "5" counts as a change and is parsed again.
    if (controls.minute != shown.minute)
        schedule->hourlyMinute = platform::LenientInt32(controls.minute);
    for (std::size_t i = 0; i < controls.slotChecked.size(); ++i) {
        ScheduleSpecificTime& slot = schedule->specificTimes[i];
        if (controls.slotChecked[i] != shown.slotChecked[i])
            slot.enabled = controls.slotChecked[i] ? 1 : 0;
        // Independent of the check box: a changed time is stored for an unchecked slot too.
        if (!SameTimeShown(controls.times[i], shown.times[i]))
            slot.time = TimeOf2000(controls.times[i], slot.time);
    }
}

}  // namespace generalschedule
