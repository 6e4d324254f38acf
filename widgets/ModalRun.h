#pragma once
// Runs a dialog of ours modally over `owner` (the active window when none),
// through the prompt service, and gives it back its old parent afterwards;
// the dialog's result.

#include <QString>
#include <chrono>

#include "platform/WinTypes.h"

class QDialog;
class QWidget;

int RunModalOver(QDialog& dialog, QWidget* owner);

// Rejects the modal dialogs open now, the top one first (as Cancel would),
// so that the loops running them return. The number of modal windows still
// open afterwards (a modal window that is not a dialog, or one that stays).
int RejectModalDialogs();

// Shows a message box as platform::ShowMessage does, for a time only: a box
// still open after `limit` is closed as Escape closes it, so that a step
// that nobody may be there to answer (a close asked from outside) goes on.
// The answer of the box; one closed so answers as the prompt service answers
// a box closed without a button (IDOK for OK alone, else IDCANCEL).
int ShowMessageClosingAfter(QWidget* parent, const QString& text, const QString& caption, UINT type,
                            std::chrono::milliseconds limit);
