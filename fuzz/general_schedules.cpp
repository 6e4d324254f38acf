// The general schedules document: read into the store, written back and read
// again, which must give the same ids in the same order with the same numbers
// (names may change once as the XML reader normalises them: blanks only,
// carriage returns), and a second pass must change nothing at all. A
// document that fails leaves an empty store.

#include <cstdlib>

#include "common/ScheduleStore.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    CScheduleStore store;
    if (FAILED(store.SetXmlText(fuzz::Text(data, size))) && (!store.IsEmpty() || !store.Order().empty()))
        std::abort();
    QString text;
    if (store.GetXmlText(&text) != S_OK)
        std::abort();
    CScheduleStore again;
    if (again.SetXmlText(text) != S_OK)
        std::abort();
    if (again.Order() != store.ListedIds() || again.Schedules().size() != again.Order().size())
        std::abort();
    for (const auto& [id, schedule] : again.Schedules()) {
        const CGeneralSchedule* read = store.Find(id);
        if (!read)
            std::abort();
        CGeneralSchedule unnamed = *read;
        unnamed.name = schedule.name;
        if (!(unnamed == schedule))
            std::abort();
    }
    QString second;
    CScheduleStore third;
    if (again.GetXmlText(&second) != S_OK || third.SetXmlText(second) != S_OK || !(third == again))
        std::abort();
    return 0;
}
