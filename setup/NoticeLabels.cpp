#include "setup/NoticeLabels.h"

#include <QLabel>

namespace {

constexpr int kMaxLineLength = 999;
constexpr int kLineGap = 3;

}  // namespace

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

void SplitStaticText(QLabel* label, QWidget* parent)
{
    if (!label || !parent)
        return;
    const QStringList lines = NoticeLines(label->text());
    label->setText(lines.value(0));
    QRect previous = label->geometry();
    if (label->parentWidget() != parent)
        previous.moveTopLeft(label->parentWidget()->mapTo(parent, previous.topLeft()));
    for (int i = 1; i < lines.size(); ++i) {
        auto* next = new QLabel(lines[i], parent);
        next->setFont(label->font());
        next->setGeometry(previous.x(), previous.bottom() + 1 + kLineGap, previous.width(), previous.height());
        next->show();
        previous = next->geometry();
    }
}
