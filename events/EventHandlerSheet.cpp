/*
 * Builds the two pages from the view's state, puts them in one property sheet and runs it modally.
 * The operator's right and login are read first, because both pages need them; cameras and
 * schedules follow under their own lock. Without a view it returns -1 and shows nothing.
 */
#include "events/EventHandlerSheet.h"

#include <mutex>

#include "common/Language.h"
#include "common/ui/LanguageUi.h"
#include "events/EventhandlerDlg.h"
#include "events/HandlerShedulerDlg.h"
#include "platform/Prompt.h"
#include "view/NvrAppView.h"
#include "widgets/PropertySheet.h"

int RunEventHandlerSheet(QWidget* owner, CNvrAppView* view, const HandlerEditRunner& edit)
{
    if (!view)
        return -1;
    const QString caption = LangText(u"EVENT_HANDLER_DIALOG", u"dlg_caption", QStringLiteral("Event handler"));
    ViewState& state = view->State();
    // An operator with no entry for this privilege cannot edit, the same as one whose entry is
    // zero.
    const auto right = state.rights.find(2);
    const bool canEdit = right != state.rights.end() && right->second != 0;
    QString login;
    {
        std::lock_guard lock(state.settingsLock);
        login = state.currentLogin;
    }

    // Declared before the handlers page, which gets its address, so it is destroyed after that
    // page.
    CHandlerShedulerDlg schedules;
    schedules.SetTitle(LangText(u"EVENT_SOURCE_NOTEBOOK", u"notebook_caption", QStringLiteral("Schedule setup")));
    CEventhandlerDlg handlers;
    handlers.SetTitle(LangText(u"EVENT_HANDLERS_NOTEBOOK", u"notebook_caption", QStringLiteral("Event handlers")));
    handlers.SetContext(view, canEdit, login, &schedules, edit);
    schedules.SetCanEdit(canEdit, login);
    {
        // The lock ends with this block and is not held while the sheet is open.
        std::lock_guard lock(state.cameraLock);
        handlers.SetCameras(state.cameras);
        schedules.SetSchedules(state.handlerSchedules);
    }

    PropertySheet sheet(caption, owner);
    sheet.AddPage(handlers);
    sheet.AddPage(schedules);
    SetDlgItemLangText(&sheet, platform::IDOK, u"COMMON", u"ok", QString());
    SetDlgItemLangText(&sheet, platform::IDCANCEL, u"COMMON", u"cancel", QString());
    SetDlgItemLangText(&sheet, PropertySheet::ID_APPLY_NOW, u"COMMON", u"apply", QString());
    return sheet.DoModal(owner);
}
