#pragma once
// Runs a dialog of ours modally over `owner` (the active window when none),
// through the prompt service, and gives it back its old parent afterwards;
// the dialog's result.

class QDialog;
class QWidget;

int RunModalOver(QDialog& dialog, QWidget* owner);

// Rejects the modal dialogs open now, the top one first (as Cancel would),
// so that the loops running them return. The number of modal windows still
// open afterwards (a modal window that is not a dialog, or one that stays).
int RejectModalDialogs();
