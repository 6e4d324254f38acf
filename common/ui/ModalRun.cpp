/*
 * Lends the dialog to its owner for the modal run and gives it back afterwards, reparenting only
 * when the owner is neither the dialog nor its present parent.
 */
#include "common/ui/ModalRun.h"

#include <QApplication>
#include <QDialog>

#include "platform/Prompt.h"

int RunModalOver(QDialog& dialog, QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    QWidget* before = dialog.parentWidget();
    const bool reparent = owner && owner != &dialog && owner != before;
    // The flags are passed again because setParent without them would make the dialog an embedded
    // child.
    if (reparent)
        dialog.setParent(owner, dialog.windowFlags());
    const int result = platform::Prompt().RunModal(dialog);
    if (reparent)
        dialog.setParent(before, dialog.windowFlags());
    return result;
}
