#pragma once
// Checks of text fields for characters that may not be entered, with the
// warning balloon the field shows, and the two helpers every dialog runs when
// it starts.
//
// A field is a QLineEdit, an editable QComboBox (its line edit) or a plain or
// rich text edit. A null or empty set of restricted characters checks nothing.

#include <QString>
#include <QStringView>

class QWidget;

// The characters that file-name fields refuse, in the order the balloon lists them.
inline constexpr QStringView kFileNameRestrictedChars = u"*?\"<>|";

// 1 when the field's text (its first 259 characters) holds any of the
// characters, showing the balloon when `show` is non-zero; else 0.
int HasRestrictedChars(QWidget* edit, int show, QStringView restricted);

// Removes every restricted character from the field's text (the window itself,
// or with `child` non-zero its line edit: the edit part of a combo box), keeps
// the caret where it was in the remaining text, beeps and shows the balloon.
// Returns what showing the balloon returned, -1 when there is no such field,
// 0 for no restricted characters (the field is then left alone: no beep, no
// balloon).
int StripRestrictedChars(QWidget* window, int child, QStringView restricted);

// Shows the balloon under the field: the title COMMON/msg_invalid_input_caps
// ("Restricted symbols found"), the lead COMMON/msg_invalid_input ("The symbol
// you entered is restricted. Following symbols are restricted:"), a blank and
// the characters separated by blanks (at most 259 characters). 1 when shown.
int ShowRestrictedCharsBalloon(QWidget* edit, QStringView restricted);
// Shows the balloon under the field with a title and a message of its own
// (each at most 259 characters). 1 when shown.
int ShowInputBalloon(QWidget* edit, const QString& title, const QString& message);
// Hides the field's balloon.
void HideInputBalloon(QWidget* edit);

// The balloon's texts in the current language.
QString RestrictedCharsBalloonTitle();
QString RestrictedCharsBalloonMessage(QStringView restricted);

// Gives every direct child widget the default GUI font.
void SetDefaultGuiFont(QWidget* window);
// Enables or disables every direct child widget.
void EnableChildWindows(QWidget* window, bool enable);
