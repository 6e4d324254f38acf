#pragma once
// Runs a dialog of ours modally, through the prompt service, over its owner.

class QDialog;
class QWidget;

// The dialog runs as a child of `owner` (the active window when none) and
// gets its old parent back afterwards; the dialog's result.
int RunModalOver(QDialog& dialog, QWidget* owner);
