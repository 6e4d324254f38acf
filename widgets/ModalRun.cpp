/*
 * Runs dialogs modally and ends them from outside. A modal window runs in its own nested event
 * loop, so the functions that end one reject the window on top, either from a direct call or from
 * a timer.
 */
#include "widgets/ModalRun.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include "platform/Prompt.h"

int RunModalOver(QDialog& dialog, QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    QWidget* before = dialog.parentWidget();
    const bool reparent = owner && owner != &dialog && owner != before;
    // The flags are passed along because setParent without them would turn the dialog into a plain
    // child widget instead of a window.
    if (reparent)
        dialog.setParent(owner, dialog.windowFlags());
    const int result = platform::Prompt().RunModal(dialog);
    if (reparent)
        dialog.setParent(before, dialog.windowFlags());
    return result;
}

int RejectModalDialogs()
{
    // Each pass closes the top one; a window that stays ends the passes.
    QWidget* refused = nullptr;
    while (QWidget* top = QApplication::activeModalWidget()) {
        auto* dialog = qobject_cast<QDialog*>(top);
        if (!dialog || top == refused)
            break;
        refused = top;
        dialog->reject();
    }
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        open += w->isVisible() && w->isModal() ? 1 : 0;
    return open;
}

int ShowMessageClosingAfter(QWidget* parent, const QString& text, const QString& caption, UINT type,
                            std::chrono::milliseconds limit)
{
    // The timer runs in the box's own loop; it goes with this call.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, [] {
        // Looked up only when the time is up, since ShowMessage makes the box later; a top window
        // of another kind is left alone.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->reject();
    });
    timer.start(limit);
    return platform::ShowMessage(parent, text, caption, type);
}
