#pragma once
// Language texts of the application shell, with their English defaults.

#include <QString>
#include <QStringView>

// The language text of section/key when the language file has one that fits
// into `size` characters, else the English default.
QString LangText(QStringView section, QStringView key, const QString& english, int size = 255);
