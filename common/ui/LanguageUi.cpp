#include "common/ui/LanguageUi.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "common/Language.h"

namespace {
void SetControlText(QWidget* control, const QString& text)
{
    for (const char* property : {"text", "title"}) {
        if (control->metaObject()->indexOfProperty(property) >= 0) {
            control->setProperty(property, text);
            return;
        }
    }
    control->setWindowTitle(text);
}
}  // namespace

void SetDlgItemLangText(QWidget* dialog, int itemId, QStringView section, QStringView key, const QString& fallback)
{
    if (!dialog)
        return;
    QWidget* control = dialog->findChild<QWidget*>(QString::number(itemId));
    if (!control)
        return;
    QString text;
    if (GetLangText(section, key, &text, 255) == 0)
        SetControlText(control, text);
    else if (!fallback.isEmpty())
        SetControlText(control, fallback);
}

void SetDlgCaptionLangText(QWidget* dialog, QStringView section)
{
    QString caption;
    if (dialog && GetLangText(section, u"dlg_caption", &caption, 255) == 0)
        dialog->setWindowTitle(caption);
}

namespace {
bool InOneRow(const QRect& a, const QRect& b) { return a.top() < b.bottom() && b.top() < a.bottom(); }
}  // namespace

void FitLabelsToText(QWidget* dialog)
{
    if (!dialog)
        return;
    const QList<QWidget*> children = dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> changed;
    for (QLabel* label : dialog->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label->isHidden() || label->text().isEmpty())
            continue;
        const QSize hint = label->sizeHint();
        QRect r = label->geometry();
        if (hint.height() > r.height())
            r.adjust(0, -(hint.height() - r.height()) / 2, 0, (hint.height() - r.height() + 1) / 2);
        if (hint.width() > r.width()) {
            const int oldRight = r.x() + r.width();
            r.setWidth(hint.width());
            const int newRight = r.x() + r.width();
            // the controls of the row behind the label, nearest first (group boxes span rows)
            std::vector<QWidget*> row;
            for (QWidget* w : children)
                if (w != label && !w->isHidden() && w->x() >= oldRight && InOneRow(w->geometry(), r) &&
                    !w->inherits("QGroupBox"))
                    row.push_back(w);
            std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
            if (!row.empty() && row.front()->x() < newRight) {
                QWidget* next = row.front();
                const int overlap = newRight - next->x();
                const int given = std::min(overlap, next->width() / 2);
                next->setGeometry(next->x() + given, next->y(), next->width() - given, next->height());
                changed.push_back(next);
                if (const int rest = overlap - given; rest > 0) {
                    for (QWidget* w : row) {
                        w->move(w->x() + rest, w->y());
                        changed.push_back(w);
                    }
                }
            }
        }
        if (r != label->geometry()) {
            label->setGeometry(r);
            changed.push_back(label);
        }
    }
    // what was grown or moved ends inside the dialog
    QSize needed = dialog->size();
    for (QWidget* w : changed)
        needed = needed.expandedTo(QSize(w->x() + w->width(), w->y() + w->height()));
    if (needed != dialog->size()) {
        if (dialog->minimumSize() == dialog->maximumSize())
            dialog->setFixedSize(needed);
        else
            dialog->resize(needed);
    }
}
