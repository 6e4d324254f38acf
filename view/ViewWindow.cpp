/*
 * Finds the message target behind a view window, asking the central view directly and searching
 * the children of other widgets.
 */
#include "view/ViewWindow.h"

#include "platform/Messages.h"
#include "view/NvrAppView.h"

platform::MessageTarget* ViewMessageTarget(QWidget* viewWindow)
{
    if (!viewWindow)
        return nullptr;
    if (auto* view = qobject_cast<CNvrAppView*>(viewWindow))
        return view->MessageWindow();
    return viewWindow->findChild<platform::MessageTarget*>(QString(), Qt::FindDirectChildrenOnly);
}
