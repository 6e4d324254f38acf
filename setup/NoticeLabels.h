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
// (a child of parent, the label's font and width) just below the previous
// one. Each line wraps within its label's width and its label is as tall as
// its text needs; the group around the notice (a child of parent, if given)
// grows to hold the last line.
void SplitStaticText(QLabel* label, QWidget* parent, QWidget* group = nullptr);
