#pragma once
// Language texts on widgets. A control is found by its objectName, the decimal
// number of its control id ("1003").

#include <QString>
#include <QStringView>

class QWidget;

// Sets the control's text to the language text (at most 255 characters) when
// the language file has it; otherwise to the fallback text when that is not
// empty; otherwise leaves the control as it is. A control id that the dialog
// does not have is ignored. Labels, buttons and line edits take the text,
// group boxes their title, other widgets their window title.
void SetDlgItemLangText(QWidget* dialog, int itemId, QStringView section, QStringView key, const QString& fallback);

// Sets the dialog's caption to the section's dlg_caption when the language
// file has it; otherwise the caption stays.
void SetDlgCaptionLangText(QWidget* dialog, QStringView section);
