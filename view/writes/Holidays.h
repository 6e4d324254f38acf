#pragma once
// The holidays (read 2645, written 2646) as a write sees them. Widget-free.

#include "view/writes/EditsWrite.h"

namespace writedocs {

// The holidays (read 2645, written 2646): one field per date, its
// description (common/HolidayRows.h, HolidayFields). The write is the
// recorder's document as read with the dates the merge changed written in
// place (a date given more than once keeps its days, described in order), a
// date it lacks gone, and a date it adds after the recorder's days (in date
// order); everything else stays as read.
WriteDocument Holidays();

}  // namespace writedocs
