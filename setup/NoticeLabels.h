#pragma once
// A notice of several lines laid out as one label per line, as the setup
// pages show their notices.

#include <QStringList>
#include <QStringView>

class QLabel;
class QWidget;

// The lines of a notice: the text cut at line feeds (a carriage return just
// before one dropped), empty lines left out, each line cut at 999 characters.
QStringList NoticeLines(QStringView text);

// The label keeps the first line; every further line gets a label of its own
// (a child of parent, the label's font and size) just below the previous one.
void SplitStaticText(QLabel* label, QWidget* parent);
