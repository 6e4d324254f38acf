#pragma once
// Language texts on widgets. A control is found by its objectName, the decimal
// number of its control id ("1003").

#include <QString>
#include <QStringView>
#include <array>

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

// Sizes the shown labels among the dialog's direct children to their texts, in
// the dialog's own font: a layout made in dialog units for one font and one
// language would cut longer texts. A label grows to the right (and in height
// about its middle). A control it then reaches in its row gives up room from
// its left side, down to half its width, and moves right when that is not
// enough, with the controls behind it; the dialog grows (also a fixed-size
// one) when a control would end outside it. Call it after the texts are set.
void FitLabelsToText(QWidget* dialog);

// The row heads of the week grids (Sunday to Saturday, then holidays): each
// day's language key and its English fallback.
struct ShortDayLabel {
    QStringView key;
    QStringView text;
};
inline constexpr std::array<ShortDayLabel, 8> kShortDayLabels = {{
    {u"grid_short_sunday", u"S"},
    {u"grid_short_monday", u"M"},
    {u"grid_short_tuesday", u"T"},
    {u"grid_short_wednesday", u"W"},
    {u"grid_short_thursday", u"T"},
    {u"grid_short_friday", u"F"},
    {u"grid_short_saturday", u"S"},
    {u"grid_short_holiday", u"H"},
}};
