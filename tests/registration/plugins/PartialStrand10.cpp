// A library named like the ONVIF helper library that exports only one of its
// functions: the loader must refuse it.

#include "platform/libraries/Strand10.h"

extern "C" __attribute__((visibility("default"))) int strand_get_device_info(const char16_t*, const char16_t*,
                                                                             const char16_t*, StrandDeviceInfo*)
{
    return 0;
}
