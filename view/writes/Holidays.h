#pragma once
// The holidays (read 2645, written 2646) as a write sees them. Widget-free.

#include "view/writes/EditsWrite.h"

namespace writedocs {

// The holidays (read 2645, written 2646): one field per date, its description.
WriteDocument Holidays();

}  // namespace writedocs
