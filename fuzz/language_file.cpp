// A language file as it lies in the program's "location" folder (its
// encoding found from its bytes: UTF-8, UTF-16 with or without a byte-order
// mark, else the legacy code page), its sections and keys, and language.txt.

#include <QDir>

#include "common/Language.h"
#include "fuzz/FuzzSupport.h"
#include "platform/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QByteArray bytes = fuzz::Bytes(data, size);
    platform::DecodeTextFile(bytes);
    platform::DecodeTextExactly(bytes, true);
    platform::DecodeTextExactly(bytes, false);

    static const QString folder = [] {
        const QString path = fuzz::Folder() + QStringLiteral("/location");
        QDir().mkpath(path);
        return path;
    }();
    fuzz::WriteFile(QStringLiteral("location/Fuzz.mnlng"), bytes);
    CLanguage language;
    language.SetFolder(folder);
    language.RescanLanguageFiles();
    QString text;
    language.GetLanguageName(0, &text, 255);
    if (language.SetCurLanguage(0)) {
        language.GetText(u"LANG_OPTIONS", u"language_name", &text, 255);
        language.GetText(u"MAIN_MENU", u"menu_help", &text, 255);
        language.GetText(u"SERVSTATES", u"string-e-driveinitfail", &text, 8);
        language.GetLocalizedXML();
    }

    const QString txt = fuzz::WriteFile(QStringLiteral("language.txt"), bytes);
    ReadLanguageFileName(&text, txt);
    return 0;
}
