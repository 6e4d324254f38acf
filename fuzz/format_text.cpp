// The safe formatter given a translated text as its format: any placeholders,
// with arguments of every kind, too few or too many of them.

#include "fuzz/FuzzSupport.h"
#include "platform/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QString format = fuzz::Text(data, size);
    platform::CountPlaceholders(format);
    platform::FormatText(format);
    platform::FormatText(format, {42});
    platform::FormatText(format, {QStringLiteral("text"), -7, 3.25, std::int64_t{1} << 40});
    platform::FormatText(format, {1, 2, 3, 4, 5, 6, 7, 8, QStringLiteral("x")});
    return 0;
}
