/*
 * Cuts a notice into its lines and lays them out as a column of labels below the original one.
 * NoticeLines does the cutting on text alone, and SplitStaticText places each label from the
 * geometry of the one before, working in the parent's coordinates.
 */
#include "setup/NoticeLabels.h"

#include <QLabel>

namespace {

constexpr int kMaxLineLength = 999;
constexpr int kLineGap = 3;
constexpr int kGroupPadding = 6;

}  // namespace

// Carriage returns are stripped at both ends of a line before the test for emptiness, so
// "A\r\n\r\nB" gives just "A" and "B". The views point into the caller's text; toString copies
// them so that the list can outlive it.
QStringList NoticeLines(QStringView text)
{
    QStringList lines;
    for (QStringView line : text.split(u'\n')) {
        while (line.endsWith(u'\r'))
            line.chop(1);
        while (line.startsWith(u'\r'))
            line = line.mid(1);
        if (!line.isEmpty())
            lines << line.left(kMaxLineLength).toString();
    }
    return lines;
}

void SplitStaticText(QLabel* label, QWidget* parent, QWidget* group)
{
    if (!label || !parent)
        return;
    const QStringList lines = NoticeLines(label->text());
    // With no lines left, value(0) gives an empty string where indexing would fail.
    label->setText(lines.value(0));
    // A line wraps where it is longer than its label, and its label is as
    // tall as its text needs.
    auto fit = [](QLabel* line) {
        line->setWordWrap(true);
        // Wrapping has to be on before this, as the height for a width depends on it. Labels only
        // grow here, they never shrink.
        const int needed = line->heightForWidth(line->width());
        if (needed > line->height())
            line->resize(line->width(), needed);
    };
    // Taken before the first label is fitted; otherwise a wrapped first line would make every
    // further label start out as tall.
    const int lineHeight = label->height();
    fit(label);
    QRect previous = label->geometry();
    // The label may sit in a nested widget, while the new labels are children of parent. mapTo
    // needs parent to be an ancestor of that widget.
    if (label->parentWidget() != parent)
        previous.moveTopLeft(label->parentWidget()->mapTo(parent, previous.topLeft()));
    for (int i = 1; i < lines.size(); ++i) {
        auto* next = new QLabel(lines[i], parent);
        next->setFont(label->font());
        // QRect::bottom() is the last row inside, hence the + 1: a label at y 10 with height 20
        // has bottom 29, and the next starts at 33.
        next->setGeometry(previous.x(), previous.bottom() + 1 + kLineGap, previous.width(), lineHeight);
        fit(next);
        // A child created after its parent became visible stays hidden until it is shown.
        next->show();
        previous = next->geometry();
    }
    // The group around the notice holds its last line.
    if (group && group->parentWidget() == parent && previous.bottom() + kGroupPadding > group->geometry().bottom())
        group->resize(group->width(), previous.bottom() + kGroupPadding - group->y() + 1);
}
