/*
 * Holds the calculations behind the event log lists as functions without widgets or stored state.
 * The type tables link the parts: their row order ties check boxes to masks, and their masks
 * decide which arriving events are listed. Filters turn into check states and back, and edits are
 * merged as differences so that bits without a row survive.
 */
#include "events/EventLogRules.h"

#include <algorithm>
#include <span>

#include "common/Language.h"
#include "platform/Format.h"

namespace eventlog {

namespace {

// The longest translated name kept (the language lookup's buffer).
constexpr int kTranslatedNameLength = 255;
// "Drive initialization error" takes its text from the search dialog's section.
constexpr int kDriveInitSystemRow = 10;

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

void TranslateEventTypes(EventTypeCopy* copy)
{
    if (!copy)
        return;
    *copy = EventTypeCopy{};
    // The copy has just been reset to the default names, so a key missing in the current language
    // does not leave a name from an earlier translation.
    LocalizeEventRows(std::span(copy->camera), u"event", kTranslatedNameLength);
    LocalizeEventRows(std::span(copy->system), u"system_event", kTranslatedNameLength);
    if (copy->system.size() > kDriveInitSystemRow) {
        EventTypeInfo& drive = copy->system[kDriveInitSystemRow];
        // The fallback comes from the default table, because the call above may already have
        // replaced this row's name with the system_event11 text.
        drive.name = LangText(u"EVENT_SEARCH_DIALOG", u"drive_init_fail",
                              DefaultSystemEventTable()[kDriveInitSystemRow].name, kTranslatedNameLength);
    }
}

std::uint64_t AllCameraEvents(const EventTypeCopy& copy)
{
    std::uint64_t all = 0;
    for (const EventTypeInfo& row : copy.camera)
        all |= row.mask;
    return all;
}

std::uint64_t AllSystemEvents(const EventTypeCopy& copy)
{
    std::uint64_t all = 0;
    for (const EventTypeInfo& row : copy.system)
        all |= row.mask;
    return all;
}

bool IsListed(std::uint64_t mask, const LogFilter& filter, const EventTypeCopy& copy)
{
    // The top bit marks the client's own events; they are decided by the flag alone and never
    // looked up in the table.
    if (static_cast<std::int64_t>(mask) < 0)
        return filter.localEvents != 0;
    for (const EventTypeInfo& row : copy.camera) {
        if (row.mask == mask)
            return (row.mask & filter.serverEvents) != 0;
    }
    return false;
}

LogFilter FilterFromChecks(const std::vector<bool>& checked, const EventTypeCopy& copy)
{
    auto isChecked = [&](std::size_t row) { return row < checked.size() && checked[row]; };
    LogFilter filter;
    filter.serverEvents = 0;
    // The second bound keeps camera rows below kLocalEventsRow, so a longer table cannot take the
    // local-events check for a camera event.
    for (std::size_t i = 0; i < copy.camera.size() && i < static_cast<std::size_t>(kCameraEventCount); ++i) {
        if (isChecked(i))
            filter.serverEvents |= copy.camera[i].mask;
    }
    filter.localEvents = isChecked(kLocalEventsRow) ? 1 : 0;
    return filter;
}

std::vector<bool> ChecksFromFilter(const LogFilter& filter, const EventTypeCopy& copy)
{
    std::vector<bool> checked(kTypeRows, false);
    for (std::size_t i = 0; i < copy.camera.size() && i < static_cast<std::size_t>(kCameraEventCount); ++i)
        checked[i] = (copy.camera[i].mask & filter.serverEvents) != 0;
    checked[kLocalEventsRow] = filter.localEvents != 0;
    return checked;
}

LogFilter TakeCheckEdits(const std::vector<bool>& checked, const LogFilter& given, const LogFilter& now,
                         const EventTypeCopy& copy)
{
    const LogFilter edited = FilterFromChecks(checked, copy);
    // Passing the given filter through the check states drops bits that no row shows, so both
    // sides of the comparison hold row masks only.
    const LogFilter shown = FilterFromChecks(ChecksFromFilter(given, copy), copy);
    // The masks of the rows whose state the operator changed.
    const std::uint64_t changed = edited.serverEvents ^ shown.serverEvents;
    LogFilter filter = now;
    // Say rows show masks 1 and 2, given is 9 and now is 13. If the operator swaps 1 for 2, shown
    // is 1, edited is 2 and changed is 3, so the result is (13 & ~3) | 2 = 14; bits 8 and 4
    // survive.
    filter.serverEvents = (now.serverEvents & ~changed) | (edited.serverEvents & changed);
    if (edited.localEvents != shown.localEvents)
        filter.localEvents = edited.localEvents;
    return filter;
}

QString DateTimeText(const SYSTEMTIME& local)
{
    return QStringLiteral("%1/%2/%3 %4:%5:%6")
        .arg(local.wYear, 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(local.wMonth), TwoDigits(local.wDay), TwoDigits(local.wHour), TwoDigits(local.wMinute),
             TwoDigits(local.wSecond));
}

QString LogTimeText(std::uint32_t time, const TIME_ZONE_INFORMATION& zone)
{
    // A zone whose bias cannot be applied leaves the UTC time.
    SYSTEMTIME local;
    Time32ToUtcSystemTime(time, &local);
    Time32ToLocalSystemTime(time, &local, &zone);
    return DateTimeText(local);
}

ColumnWidths InitialColumnWidths(int listWidth)
{
    // A negative width counts as 0. Each division rounds down, so the sum can fall short: 333
    // gives 93, 166 and 73, one pixel less than the list.
    const int w = listWidth > 0 ? listWidth : 0;
    return {w * 28 / 100, w / 2, w * 22 / 100};
}

ColumnSettling SettleColumns(bool settled, const ColumnWidths& kept, const ColumnWidths& current,
                             bool verticalScrollBarShown, int scrollBarWidth)
{
    ColumnSettling result;
    result.settled = settled;
    if (settled)
        return result;
    // Tested before the scroll bar, so widths the user has set are not overridden.
    if (current != kept) {
        result.settled = true;
        return result;
    }
    if (verticalScrollBarShown) {
        result.settled = true;
        // A kept event width of 500 and a 17 pixel bar give 483; a bar wider than the column gives
        // 0, not a negative width.
        result.eventWidth = std::max(0, kept.event - scrollBarWidth);
    }
    return result;
}

}  // namespace eventlog
