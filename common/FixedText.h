#pragma once
// Texts kept in fields of a fixed width. A field of width N holds at most N - 1
// UTF-16 code units (the last place of the recorder's layouts is the
// terminator); longer texts are cut, never refused. A cut never leaves half of
// a surrogate pair at the end.

#include <QString>
#include <QStringView>

// The text as a field of `width` code units keeps it.
QString CutToWidth(QStringView text, int width);
