// The per-user settings file (QSettings' INI notation): every value read;
// the file written back reads cleanly and is written back the same, and a
// text set under a key reads back as what was set.

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "platform/RegistryIni.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QByteArray bytes = fuzz::Bytes(data, size);
    platform::IniContent content = platform::IniContent::Parse(bytes);
    const QByteArray written = content.Serialise();
    const platform::IniContent again = platform::IniContent::Parse(written);
    if (!again.IsClean() || again.Serialise() != written)
        std::abort();
    platform::DecodeIniValue(bytes);
    // A key and a text of the input's own.
    const QString text = fuzz::Text(data, size);
    const QString key = platform::NormalisedSettingsKey(text.left(24));
    if (!key.isEmpty()) {
        content.Set(key, text);
        const platform::IniContent read = platform::IniContent::Parse(content.Serialise());
        // (Except a U+FEFF first after an escape or a quote: QSettings drops
        // it in reading, and so does the store, to read as QSettings reads.)
        if (read.Value(key) != QVariant(text) && !text.contains(QChar(0xFEFF)))
            std::abort();
        content.Remove(key);
    }
    return 0;
}
