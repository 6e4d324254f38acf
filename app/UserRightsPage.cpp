/*
 * Gives the user-rights pages their common ground: opening the account file, taking one account
 * through the dialog, and writing the result out. RunUserDialog notes each accepted account in an
 * AccountEdits, and SaveEdits hands that list with the store and the path to SaveAccountEdits.
 * Neither looks at the enable value, so a page has to ask CanChange before it calls them.
 */
#include "app/UserRightsPage.h"

#include "app/AccountEdits.h"
#include "app/AccountFile.h"
#include "app/CreateNewUserDlg.h"
#include "common/AccountStore.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "platform/Format.h"
#include "platform/Prompt.h"

std::optional<int> CheckCellValue(const VARIANT& cell)
{
    // Tested before the types, so that a caller can tell a cell nobody filled from one that reads
    // as 0.
    if (cell.IsEmpty() || cell.IsNull())
        return std::nullopt;
    if (cell.Type() == VT_BSTR)
        return platform::LenientInt32(cell.TextValue());
    if (cell.IsInteger() || cell.Type() == VT_BOOL)
        return static_cast<int>(cell.IntValue());
    return 0;
}

CUserRightsPage::CUserRightsPage(int dialogId) : PropertyPage(dialogId)
{
    path_ = AccountFilePath();
    // Opened at the start already: only a file damaged since has anything to tell.
    TellAccountFileOpening(OpenAccountFile(path_));
}

void CUserRightsPage::SetContext(platform::MessageTarget* viewWindow, int enable)
{
    view_ = viewWindow;
    enable_ = enable;
    EnableControls();
}

bool CUserRightsPage::SendToView(UINT command) const
{
    // Without a view there is nobody to refuse, so the caller goes on as if the change had been
    // taken. A missing answer counts the same way below; only a non-zero answer is a refusal.
    if (!view_)
        return true;
    const std::optional<LRESULT> answer = platform::SendMessage(view_, WM_COMMAND, command, 0);
    return !answer || *answer == 0;
}

void CUserRightsPage::EnableControls() { EnableChildWindows(Window(), enable_ != 0); }

bool CUserRightsPage::RunUserDialog(CSecureXML& store, AccountEdits& edits, std::optional<AccountId> editId)
{
    CCreateNewUserDlg dialog(Window());
    dialog.SetStore(&store);
    if (editId)
        dialog.SetEditMode(*editId);
    if (dialog.DoModal(Window()) != platform::IDOK)
        return false;
    if (dialog.IsEditMode())
        edits.Edited(dialog.Record(), dialog.PasswordKept());
    else
        edits.Added(dialog.Record());
    SetModified(true);
    NotifyUserAdded(dialog.LoginTyped());
    return true;
}

bool CUserRightsPage::SaveEdits(CSecureXML& store, AccountEdits& edits) const
{
    if (SaveAccountEdits(path_, store, edits))
        return true;
    platform::ShowMessage(Window(),
                          LangText(u"LOGIN_DLG", u"msg_save_failed",
                                   QStringLiteral("The account file could not be written.")),
                          LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell")), platform::MB_ICONWARNING);
    return false;
}
