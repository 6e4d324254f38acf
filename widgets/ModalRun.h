#pragma once
// Runs a dialog of ours modally over `owner` (the active window when none),
// through the prompt service, and gives it back its old parent afterwards;
// the dialog's result.

class QDialog;
class QWidget;

int RunModalOver(QDialog& dialog, QWidget* owner);
