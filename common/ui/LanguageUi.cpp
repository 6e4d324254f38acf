/*
 * Puts language texts on a dialog's controls and caption, finding a control by its number as
 * object name and setting its text through the meta-object, so that no widget class has to be
 * named.
 */
#include "common/ui/LanguageUi.h"

#include <QVariant>
#include <QWidget>

#include "common/Language.h"

namespace {
void SetControlText(QWidget* control, const QString& text)
{
    // The first property found wins: a label has \"text\", a group box has only \"title\".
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
