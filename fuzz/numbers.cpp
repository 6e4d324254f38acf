// The strict number parsers (every base they accept) and the C-runtime-like
// lenient ones; a strict result must read back to the same number.

#include <cmath>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QString text = fuzz::Text(data, size);
    for (int base : {0, 2, 8, 10, 16, 36}) {
        platform::ParseInt32(text, base);
        platform::ParseUInt32(text, base);
        platform::ParseUInt64(text, base);
        if (const auto v = platform::ParseInt64(text, base); v && base == 10) {
            if (platform::ParseInt64(platform::NumberText(*v)) != v)
                std::abort();
        }
    }
    if (const auto d = platform::ParseDouble(text)) {
        if (!std::isfinite(*d))
            std::abort();
        platform::NumberText(*d, 6);
    }
    platform::LenientInt32(text);
    platform::LenientInt64(text);
    return 0;
}
