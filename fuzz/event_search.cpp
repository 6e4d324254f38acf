// The recorder's event search reply, read into the Search page's rows with
// their texts and paging; the rows must fit the list's limits.

#include <cstdlib>

#include "events/EventSearchRows.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    static const eventlog::EventTypeCopy types;
    static const eventsearch::SearchLabels labels;
    TIME_ZONE_INFORMATION zone;
    zone.Bias = static_cast<LONG>(size % 1441) - 720;
    const eventsearch::SearchReply reply = eventsearch::ReadSearchReply(fuzz::Text(data, size), labels, types, zone);
    if (reply.rows.size() > static_cast<std::size_t>(reply.eventElements) || reply.rowsToDrop < 0)
        std::abort();
    for (const eventsearch::SearchRow& row : reply.rows) {
        if (row.camera.isEmpty() || row.event.isEmpty() || row.event.size() > eventsearch::kTextLength ||
            row.camera.size() > eventsearch::kTextLength || row.row.mask == 0)
            std::abort();
    }
    eventsearch::OffersNextPage(reply, static_cast<std::int64_t>(size));
    return 0;
}
