#pragma once
// The login and the password as the recorder's login block carries them: at
// most 63 bytes each in the single-byte code page (the block's fields are 64
// bytes with their NUL). A text that does not fit whole is refused where it
// is typed, never cut or changed on the way out.

#include <QString>
#include <QStringView>

#include "common/Language.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace kelm {

inline constexpr int kMaxLoginFieldChars = 63;

// True when the text goes into a login-block field whole: at most 63
// characters, each one the code page holds.
inline bool FitsLoginField(QStringView text)
{
    if (text.size() > kMaxLoginFieldChars)
        return false;
    for (QChar c : text) {
        if (c.isSurrogate() || !platform::AnsiHolds(c.unicode()))
            return false;
    }
    return true;
}

// The operator's message for a field that does not fit; `field` is its label.
inline QString LoginFieldMessage(const QString& field)
{
    const QString format = LangText(u"COMMON", u"msg_login_field_too_long",
                                    QStringLiteral("%s: the recorder takes at most %d characters, and only Western "
                                                   "European letters, digits and signs."));
    return platform::FormatText(format, {field, kMaxLoginFieldChars});
}

}  // namespace kelm
