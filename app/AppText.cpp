/*
 * Seeds the result with the English default, which GetLangText overwrites on a hit.
 */
#include "app/AppText.h"

#include "common/Language.h"

QString LangText(QStringView section, QStringView key, const QString& english, int size)
{
    QString text = english;
    GetLangText(section, key, &text, size);
    return text;
}
