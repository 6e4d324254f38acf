/*
 * Shortens a text to its field, giving up one more unit when the cut would split a surrogate pair.
 */
#include "common/FixedText.h"

QString CutToWidth(QStringView text, int width)
{
    const qsizetype keep = width > 1 ? width - 1 : 0;
    if (text.size() <= keep)
        return text.toString();
    qsizetype n = keep;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.first(n).toString();
}
