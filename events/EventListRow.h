#pragma once
// What every row of the events window's lists (the Log page and the Search
// page) carries besides its three texts (camera, event, date and time): the
// event's origin, its code and its time. The lists are QTreeWidgets; each
// item holds its row in column 0 under kEventListRowRole, so the row lives
// and dies with the item. The printing and preview read the rows from there.

#include <QMetaType>
#include <Qt>
#include <cstdint>

struct EventListRow {
    // The recorder's id of the event's origin; all ones for an event the
    // client raised itself.
    std::uint64_t serverId = ~std::uint64_t{0};
    // The event's code, as in the event type tables.
    std::uint64_t mask = 0;
    // Seconds since 1970-01-01 00:00:00 UTC.
    std::uint32_t time = 0;
    friend bool operator==(const EventListRow&, const EventListRow&) = default;
};
Q_DECLARE_METATYPE(EventListRow)

// The item data role of a list item's EventListRow (column 0).
inline constexpr int kEventListRowRole = Qt::UserRole + 1;

// The list columns.
inline constexpr int kEventListCameraColumn = 0;
inline constexpr int kEventListEventColumn = 1;
inline constexpr int kEventListTimeColumn = 2;
