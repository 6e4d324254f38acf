/*
 * Edits which account may use which camera, as a grid of check cells over the shared camera list.
 * Changes travel in two stages, each with its own flag: an edit marks the grid as modified,
 * ApplyChanges writes the grid into the cameras and marks those as changed, and OnApply then tells
 * the view. Refilling the grid discards edits still in the first stage, so hiding the page writes
 * them out first. Rows are tied to cameras by key and columns to accounts by their place in the
 * login list.
 */
#include "app/UserAssignmentSetup.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

#include "app/DialogControls.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "view/ViewWindow.h"

using platform::Variant;

CUserAssignmentSetup::CUserAssignmentSetup() : CUserRightsPage(IDD)
{
    SetTitle(LangText(u"CAMERA_REGISTRATION", u"user_assignment", QStringLiteral("User assignment")));
    firstColumnTitle_ = LangText(u"RECORD_SETUP_NOTEBOOK", u"grid_name", QStringLiteral("Name"), 260);
    store_.CreateDocument();
    store_.LoadFile(AccountPath());
}

void CUserAssignmentSetup::SetContext(QWidget* viewWindow, int setupRights)
{
    CUserRightsPage::SetContext(ViewMessageTarget(viewWindow), setupRights);
}

// The window is taken down here because virtual calls no longer reach this class's overrides once
// its destructor has finished.
CUserAssignmentSetup::~CUserAssignmentSetup() { DestroyWindow(); }

void CUserAssignmentSetup::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(532, 341)));
    grid_ = new CGridCtrl;
    grid_->Create(&window, DluToPixels(QRect(7, 7, 518, 327)), IDC_GRID);
    grid_->SetListViewRowHeight(true);
    grid_->SetListener(this);
    SetDefaultGuiFont(&window);
    FillGrid();
    EnableControls();
}

void CUserAssignmentSetup::OnDestroyWindow()
{
    // The grid holds this page as its listener; clearing that keeps late grid notifications from
    // reaching a page that is going away.
    if (grid_)
        grid_->SetListener(nullptr);
}

void CUserAssignmentSetup::OnShowWindow(bool shown)
{
    // Showing rebuilds the grid from the file and the cameras, so edits must be in the cameras
    // before the page is hidden or the next filling would lose them.
    if (shown)
        FillGrid();
    else
        ApplyChanges();
}

void CUserAssignmentSetup::FillGrid()
{
    if (!grid_)
        return;
    grid_->Grid().DeleteAllRows();
    grid_->RemoveAllColumns();
    grid_->AddColumn(firstColumnTitle_, 120, CGridCtrl::kTypeNone, 0, VT_BSTR);
    // Read again on each filling, so that accounts added or renamed in the file since the last one
    // get their columns.
    store_.CreateDocument();
    store_.LoadFile(AccountPath());
    adminColumn_ = -1;
    logins_.clear();
    for (AccountId id : store_.GetAccountIds(CSecureXML::kMaxAccounts)) {
        QString login;
        if (store_.GetLogin(id, &login))
            logins_.push_back(login.left(254));
    }
    for (int k = 0; k < logins_.size(); ++k) {
        const QString& login = logins_[k];
        // Column 0 holds the camera name, so login k sits in column k + 1: the third login (k = 2)
        // is column 3. The other methods convert the same way.
        grid_->AddColumn(login, 100, CGridCtrl::kTypeCheck, 0, VT_I4, login);
        if (login == kAdminLogin)
            adminColumn_ = k + 1;
    }
    grid_->SetRedraw(false);
    rowKeys_.clear();
    if (cameras_) {
        for (const auto& camera : *cameras_) {
            // A camera that gets no row gets no key either, which keeps rowKeys_ in step with the
            // grid's row numbers.
            if (!camera || !grid_->AddRow())
                continue;
            const int row = grid_->GetRowCount() - 1;
            rowKeys_.push_back(camera->GetCameraKey());
            grid_->SetValue(row, 0, Variant(camera->GetName()));
            for (int k = 0; k < logins_.size(); ++k) {
                const int column = k + 1;
                // The administrator's cell is ticked whatever the camera's map says; other cells
                // are set only where access is already granted.
                if (camera->GetUserAccess(logins_[k]) != 0 || column == adminColumn_)
                    grid_->SetValue(row, column, Variant(1));
            }
        }
    }
    grid_->SetRedraw(true);
    // The cells now mirror the cameras, so there is nothing left for ApplyChanges to write.
    gridModified_ = false;
    // Access written from an earlier filling stays marked until it is applied.
    if (!camerasChanged_)
        SetModified(false);
}

void CUserAssignmentSetup::ApplyChanges()
{
    // Without a pending grid edit the cameras are left untouched and camerasChanged_ keeps its
    // value.
    if (!grid_ || !CanChange() || !gridModified_)
        return;
    grid_->Grid().EndEdit(false);
    // Bounds the loop by both counts, so neither a grid row nor a key is read past its end.
    const int rows = std::min(grid_->GetRowCount(), static_cast<int>(rowKeys_.size()));
    for (int row = 0; row < rows && cameras_; ++row) {
        // A row writes into its own camera (by camera key), and only while
        // that camera is still in the list: the list may have changed since
        // the grid was filled.
        for (const auto& camera : *cameras_) {
            if (!camera || camera->GetCameraKey() != rowKeys_[static_cast<std::size_t>(row)])
                continue;
            for (int k = 0; k < logins_.size() && k + 1 < grid_->GetColumnCount(); ++k) {
                // A cell that yields no valid number leaves that login's access in the camera as
                // it was.
                if (const std::optional<int> value = CheckCellValue(grid_->GetValue(row, k + 1)))
                    camera->SetUserAccess(logins_[k], *value);
            }
        }
    }
    gridModified_ = false;
    // The edits have moved on to the second stage: the cameras hold them, but the view has yet to
    // hear of it. Only a successful OnApply clears this flag.
    camerasChanged_ = true;
}

void CUserAssignmentSetup::AllowAllUsers(CCameraInfo& camera) const
{
    if (!CanChange())
        return;
    // Uses the logins of the last filling, so before the grid has been filled once this changes
    // nothing.
    for (const QString& login : logins_)
        camera.SetUserAccess(login, 1);
}

void CUserAssignmentSetup::OnModified(int, int column, VARIANT)
{
    if (!grid_ || !CanChange())
        return;
    // Returns before the flags are set, so touching this column alone does not make the page
    // modified.
    if (column == adminColumn_) {
        // The administrator may use every camera.
        grid_->Grid().EndEdit(false);
        return;
    }
    gridModified_ = true;
    SetModified(true);
}

bool CUserAssignmentSetup::OnWindowEvent(QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

int CUserAssignmentSetup::ColumnAt(QPoint globalPos) const
{
    // Compared in screen coordinates, because the menu position arrives that way; a point outside
    // the grid gives -1, which both callers reject.
    const QRect gridRect(grid_->mapToGlobal(QPoint(0, 0)), grid_->size());
    if (!gridRect.contains(globalPos))
        return -1;
    QWidget* viewport = grid_->Grid().viewport();
    // The column lookup needs a position within the scrolled content: a click 50 pixels into the
    // viewport with the grid scrolled by 200 is looked up at 250.
    return grid_->Grid().ColumnFromX(viewport->mapFromGlobal(globalPos).x() + grid_->GetScrollOffset().x());
}

void CUserAssignmentSetup::OnContextMenu(QPoint globalPos)
{
    if (!grid_ || !CanChange() || grid_->GetCurrentRow() < 0)
        return;
    const int column = ColumnAt(globalPos);
    // The first account column offers no menu, nor does the administrator's.
    if (column < 2 || column == adminColumn_ || column >= grid_->GetColumnCount())
        return;
    grid_->Grid().EndEdit(false);
    // Kept for OnCommand, which receives only the command number and works out the column again
    // from this point.
    menuPoint_ = globalPos;
    QMenu menu(Window());
    QAction* action = menu.addAction(LangText(u"COMMON", u"propogate_to_all", QStringLiteral("Propogate to all")));
    action->setObjectName(IdName(ID_PROPAGATE_TO_ALL));
    action->setData(ID_PROPAGATE_TO_ALL);
    if (QAction* chosen = menu.exec(globalPos))
        OnCommand(chosen->data().toInt());
}

void CUserAssignmentSetup::OnCommand(int command)
{
    if (command != ID_PROPAGATE_TO_ALL || !grid_ || !CanChange())
        return;
    const int current = grid_->GetCurrentRow();
    const int column = ColumnAt(menuPoint_);
    if (current < 0 || column < 1 || column == adminColumn_ || column >= grid_->GetColumnCount())
        return;
    // The current row supplies the value, while the clicked point supplies the column. With the
    // current row ticked, each row of that column becomes ticked; with it cleared, each is
    // cleared.
    const VARIANT value = grid_->GetValue(current, column);
    grid_->SetRedraw(false);
    for (int row = 0; row < grid_->GetRowCount(); ++row)
        grid_->SetValue(row, column, value);
    grid_->SetRedraw(true);
    gridModified_ = true;
    SetModified(true);
}

bool CUserAssignmentSetup::OnApply()
{
    // Without the right to change, nothing is written or sent and the apply simply succeeds.
    if (CanChange()) {
        ApplyChanges();
        // Refused by the view: the access changes stay to be applied.
        if (camerasChanged_ && !SendToView(ID_APPLY_CAMERAS))
            return false;
    }
    // Reached only when the view accepted the cameras or there was nothing to send, so a refused
    // apply can be tried again.
    camerasChanged_ = false;
    SetModified(false);
    return true;
}
