/*
 * Shows the accounts in a grid with one check column per privilege, and lets the operator add,
 * edit and delete accounts and set their PTZ schedules. Ticks live only in the grid until
 * ApplyChanges copies the changed rows to store_ and notes them in edits_; OnApply then saves
 * those edits and informs the view. Timers handle the link between Event handler and the columns
 * it brings along, after the grid's own notification has returned. FillGrid rebuilds the grid from
 * store_, so pending ticks must be applied before it is called.
 */
#include "app/FunctionalAssignmentSetup.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/DialogControls.h"
#include "app/PtzScheduleDlg.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "view/ViewWindow.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"

using platform::Variant;

namespace {

constexpr QStringView kFunctionalAssignmentSetupSection = u"FUNCTIONAL_SETUP_DLG";

// Privilege types count from 1 and their columns stand in the same order: type 1 is
// ColFirstPrivilege and type 3 is two columns to its right. ColumnOfType is the inverse.
constexpr int TypeOfColumn(int column) { return column - CFunctionalAssignmentSetup::ColFirstPrivilege + 1; }
constexpr int ColumnOfType(int type) { return type + CFunctionalAssignmentSetup::ColFirstPrivilege - 1; }

// The columns that allowing Event handler allows too.
constexpr int kFollowers[] = {CFunctionalAssignmentSetup::ColPtzControl, CFunctionalAssignmentSetup::ColAudio,
                              CFunctionalAssignmentSetup::ColCameraRemote,
                              CFunctionalAssignmentSetup::ColConnectionStreaming};

bool IsFollower(int column) { return std::find(std::begin(kFollowers), std::end(kFollowers), column) != std::end(kFollowers); }

}  // namespace

CFunctionalAssignmentSetup::CFunctionalAssignmentSetup() : CUserRightsPage(IDD)
{
    SetTitle(LangText(u"USER_MNGR_DLG", u"notebook_caption", QStringLiteral("Security")));
    store_.CreateDocument();
    // Covers the time before the window opens; OnInitDialog reads the file anew.
    store_.LoadFile(AccountPath());
}

void CFunctionalAssignmentSetup::SetContext(QWidget* viewWindow, int editFlag)
{
    CUserRightsPage::SetContext(ViewMessageTarget(viewWindow), editFlag);
}

// Done here and not left to the base class, because virtual calls made during the base destructor
// no longer reach this class's overrides.
CFunctionalAssignmentSetup::~CFunctionalAssignmentSetup() { DestroyWindow(); }

// ---- The view's questions -----------------------------------------------------------------

int CFunctionalAssignmentSetup::GetAccountId(const QString& login, AccountId* id) const
{
    // This and the four queries below read the saved file at each call instead of store_, so edits
    // not yet saved in an open window do not affect the answers.
    return ReadSavedAccounts(AccountPath()).GetAccountId(login, id);
}

int CFunctionalAssignmentSetup::GetPtzSchedule(AccountId id, PtzScheduleMap* map) const
{
    return map ? ReadSavedAccounts(AccountPath()).GetPtzSchedule(id, map) : 0;
}

int CFunctionalAssignmentSetup::GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const
{
    return map ? ReadSavedAccounts(AccountPath()).GetFunctionalPrivileges(id, map) : 0;
}

int CFunctionalAssignmentSetup::GetLogin(AccountId id, QString* login) const
{
    return login ? ReadSavedAccounts(AccountPath()).GetLogin(id, login) : 0;
}

int CFunctionalAssignmentSetup::GetPassword(AccountId id, QString* password) const
{
    return password ? ReadSavedAccounts(AccountPath()).GetPassword(id, password) : 0;
}

// ---- Window -------------------------------------------------------------------------------

void CFunctionalAssignmentSetup::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(526, 342)));
    // The window shows the file as it is now: what an earlier run did not
    // apply is gone with that run.
    store_.CreateDocument();
    store_.LoadFile(AccountPath());
    // Goes together with reloading the store: edits left from an earlier run would otherwise be
    // saved with the next Apply.
    edits_.Clear();

    grid_ = new CGridCtrl;
    grid_->Create(&window, DluToPixels(QRect(7, 7, 512, 301)), IDC_GRID);
    grid_->SetListViewRowHeight(true);
    grid_->SetListener(this);
    add_ = CreateDlgItem<QPushButton>(&window, IDC_ADD, QRect(7, 316, 60, 14));
    add_->setText(QStringLiteral("Add"));
    edit_ = CreateDlgItem<QPushButton>(&window, IDC_EDIT, QRect(71, 316, 60, 14));
    edit_->setText(QStringLiteral("Edit"));
    delete_ = CreateDlgItem<QPushButton>(&window, IDC_DELETE, QRect(135, 316, 60, 14));
    delete_->setText(QStringLiteral("Delete"));
    ptz_ = CreateDlgItem<QPushButton>(&window, IDC_PTZ_SCHEDULE, QRect(399, 316, 120, 14));
    ptz_->setText(QStringLiteral("PTZ privilege schedule"));

    SetDefaultGuiFont(&window);
    SetDlgItemLangText(&window, IDC_ADD, u"USER_MNGR_DLG", u"btn_add", QString());
    SetDlgItemLangText(&window, IDC_EDIT, u"USER_MNGR_DLG", u"btn_edit", QString());
    SetDlgItemLangText(&window, IDC_DELETE, u"USER_MNGR_DLG", u"btn_remove", QString());
    SetDlgItemLangText(&window, IDC_PTZ_SCHEDULE, u"COMMON", u"ptz_schedule", QString());

    QObject::connect(add_, &QPushButton::clicked, [this] { OnAdd(); });
    QObject::connect(edit_, &QPushButton::clicked, [this] { OnEdit(); });
    QObject::connect(delete_, &QPushButton::clicked, [this] { OnDelete(); });
    QObject::connect(ptz_, &QPushButton::clicked, [this] { OnPtzSchedule(); });

    EnableControls();
    // Comes last, since it needs the grid and the buttons and ends by disabling the row buttons
    // until a cell is about to be edited.
    FillGrid();
}

void CFunctionalAssignmentSetup::OnDestroyWindow()
{
    // No timer may fire into a window that is going away, and the grid must not notify this page
    // any more.
    StopTimers();
    if (grid_)
        grid_->SetListener(nullptr);
}

void CFunctionalAssignmentSetup::EnableControls()
{
    CUserRightsPage::EnableControls();
    // Applies the remembered row flags again, so the buttons follow the present value of
    // CanChange.
    SetRowButtons(editEnabled_, deleteEnabled_, ptzEnabled_);
}

void CFunctionalAssignmentSetup::SetRowButtons(bool edit, bool remove, bool ptz)
{
    // The flags are kept apart from CanChange: a button is enabled only when both agree, and
    // EnableControls can repeat the test later. The buttons may not exist yet, hence the null
    // checks.
    editEnabled_ = edit;
    deleteEnabled_ = remove;
    ptzEnabled_ = ptz;
    if (edit_)
        edit_->setEnabled(CanChange() && edit);
    if (delete_)
        delete_->setEnabled(CanChange() && remove);
    if (ptz_)
        ptz_->setEnabled(CanChange() && ptz);
}

bool CFunctionalAssignmentSetup::OnWindowEvent(QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

// ---- Grid ---------------------------------------------------------------------------------

QString CFunctionalAssignmentSetup::PrivilegeName(int column) const { return PrivilegeDisplayName(TypeOfColumn(column)); }

void CFunctionalAssignmentSetup::AddColumns()
{
    grid_->AddColumn(LangText(kFunctionalAssignmentSetupSection, u"name", QStringLiteral("Name")), 70,
                     CGridCtrl::kTypeNone, 0, VT_BSTR);
    grid_->AddColumn(LangText(kFunctionalAssignmentSetupSection, u"description", QStringLiteral("Description")), 90,
                     CGridCtrl::kTypeNone, 0, VT_BSTR);
    // Columns are added in ascending type order, which ColumnOfType relies on. The width grows
    // with the caption: a name of 10 characters gets 5 * 10 + 25 = 75.
    for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t) {
        const QString name = PrivilegeDisplayName(t);
        grid_->AddColumn(name, 5 * static_cast<int>(name.size()) + 25, CGridCtrl::kTypeCheck, 0, VT_I4);
    }
}

void CFunctionalAssignmentSetup::FillGrid()
{
    // Row timers are numbered by row, and those numbers lose their meaning once the rows are
    // rebuilt.
    StopTimers();
    if (!grid_)
        return;
    const std::vector<AccountId> ids = store_.GetAccountIds(CSecureXML::kMaxAccounts);
    grid_->Grid().DeleteAllRows();
    grid_->RemoveAllColumns();
    rowIds_.clear();
    adminRow_ = -1;
    AddColumns();
    grid_->SetRedraw(false);
    for (AccountId id : ids) {
        AccountRecord record;
        // An account that is not found, or whose row cannot be added, is skipped before its id is
        // stored, so rowIds_ keeps one entry per grid row in the same order.
        if (!store_.FindAccount(id, {}, &record) || !grid_->AddRow())
            continue;
        const int row = grid_->GetRowCount() - 1;
        rowIds_.push_back(id);
        grid_->SetValue(row, ColName, Variant(record.login));
        grid_->SetValue(row, ColDescription, Variant(record.description));
        for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t) {
            const auto it = record.privileges.find(t);
            // A privilege missing from the record shows as unchecked, and any value other than 0
            // shows as checked.
            grid_->SetValue(row, ColumnOfType(t), Variant(it != record.privileges.end() && it->second != 0 ? 1 : 0));
        }
        if (record.login == kAdminLogin)
            adminRow_ = row;
    }
    grid_->SetRedraw(true);
    // The grid now matches the store. The page's own modified state is left alone, as edits
    // already in the store may still wait for Apply.
    gridModified_ = false;
    SetRowButtons(false, false, false);
}

int CFunctionalAssignmentSetup::CellValue(int row, int column) const
{
    // While a cell is being edited, the current row's values are taken from the editor, since the
    // grid may still hold the old ones. A value that cannot be read as a check state counts as 0.
    const bool edited = grid_->Grid().IsEditing() && row == grid_->GetCurrentRow();
    return CheckCellValue(edited ? grid_->GetEditorValue(row, column) : grid_->GetValue(row, column)).value_or(0);
}

void CFunctionalAssignmentSetup::SetCellValue(int row, int column, int value)
{
    grid_->SetValue(row, column, Variant(value));
    // An open editor on this row must be updated too, or CellValue would go on reading the old
    // value from it.
    if (grid_->Grid().IsEditing() && row == grid_->GetCurrentRow())
        grid_->SetEditorValue(row, column, Variant(value));
}

int CFunctionalAssignmentSetup::RowOf(AccountId id) const
{
    const auto it = std::find(rowIds_.begin(), rowIds_.end(), id);
    // Gives -1 when the account no longer has a row, which OnTimer checks for.
    return it == rowIds_.end() ? -1 : static_cast<int>(it - rowIds_.begin());
}

QString CFunctionalAssignmentSetup::RowLogin(int row) const
{
    return row >= 0 && row < grid_->GetRowCount() ? grid_->GetValue(row, ColName).ToText() : QString();
}

void CFunctionalAssignmentSetup::MarkChanged()
{
    gridModified_ = true;
    SetModified(true);
}

void CFunctionalAssignmentSetup::OnBeforeEdit(int, int row)
{
    if (row < 0 || row >= grid_->GetRowCount())
        return;
    const int current = grid_->GetCurrentRow();
    const bool ptz = current >= 0 && CellValue(current, ColPtzControl) == 1;
    // Edit is offered for any valid row, Delete for all but the administrator's. OnDelete checks
    // the login again by itself.
    SetRowButtons(true, RowLogin(row) != kAdminLogin, ptz);
}

void CFunctionalAssignmentSetup::OnModified(int, int column, VARIANT value)
{
    const int row = grid_->GetCurrentRow();
    if (!CanChange() || row < 0 || row >= static_cast<int>(rowIds_.size()))
        return;
    const AccountId account = rowIds_[static_cast<std::size_t>(row)];
    if (row == adminRow_) {
        // The administrator has every privilege whatever its row shows.
        grid_->Grid().EndEdit(false);
        // Ticks in this row do not mark the page as changed; only the schedule button is brought
        // into line with the cell.
        if (column == ColPtzControl)
            SetRowButtons(editEnabled_, deleteEnabled_, CellValue(row, ColPtzControl) == 1);
        return;
    }
    if (column == ColEventHandler) {
        // The other columns are filled in 100 ms later by OnTimer, which looks at Event handler
        // again, so unticking it in the meantime leaves them alone. A further click restarts the
        // same timer.
        StartTimer(kRowTimerBase + row, 100, account);
        MarkChanged();
    } else if (IsFollower(column) && CellValue(row, ColEventHandler) == 1) {
        StopTimer(kColumnTimerBase + column);
        // While Event handler is allowed, these columns cannot be switched off. After 10 ms the
        // row timer sets them back to 1, and after 100 ms the column timer tells the operator why,
        // so the cell is normally restored before the message appears.
        StartTimer(kRowTimerBase + row, 10, account);
        StartTimer(kColumnTimerBase + column, 100, account);
    } else if (column == ColPtzControl) {
        // Uses the value passed with the notification to switch the schedule button at once.
        SetRowButtons(editEnabled_, deleteEnabled_, CheckCellValue(value).value_or(0) == 1);
        MarkChanged();
    } else {
        MarkChanged();
    }
}

// ---- Timers -------------------------------------------------------------------------------

void CFunctionalAssignmentSetup::StartTimer(int timerId, int ms, AccountId account)
{
    // Creates the entry at its first use; later calls reuse its timer and replace the account.
    Timer& entry = timers_[timerId];
    entry.account = account;
    if (!entry.timer) {
        entry.timer = new QTimer(Window());
        entry.timer->setSingleShot(true);
        // The slot captures the id, not the entry, so OnTimer looks the entry up again and does
        // nothing if StopTimers has removed it.
        QObject::connect(entry.timer, &QTimer::timeout, [this, timerId] { OnTimer(timerId); });
    }
    // Starting a timer that is already running begins its wait anew.
    entry.timer->start(ms);
}

void CFunctionalAssignmentSetup::StopTimer(int timerId)
{
    const auto it = timers_.find(timerId);
    if (it != timers_.end() && it->second.timer)
        it->second.timer->stop();
}

void CFunctionalAssignmentSetup::StopTimers()
{
    // A timer may be the one whose message is on screen: it goes once control
    // is back in the event loop.
    for (auto& [id, entry] : timers_) {
        if (entry.timer) {
            entry.timer->stop();
            entry.timer->deleteLater();
        }
    }
    timers_.clear();
}

bool CFunctionalAssignmentSetup::IsTimerPending(int timerId) const
{
    const auto it = timers_.find(timerId);
    return it != timers_.end() && it->second.timer && it->second.timer->isActive();
}

void CFunctionalAssignmentSetup::OnTimer(int timerId)
{
    const auto it = timers_.find(timerId);
    if (it == timers_.end() || !grid_)
        return;
    const AccountId account = it->second.account;
    // Tells the two kinds of timer apart by number, which requires the row ids, kRowTimerBase plus
    // the row, to stay below kColumnTimerBase.
    if (timerId >= kColumnTimerBase) {
        const int column = timerId - kColumnTimerBase;
        if (column < ColFirstPrivilege || column > ColLastPrivilege)
            return;
        const QString format = LangText(kFunctionalAssignmentSetupSection, u"auto_allow_msg",
                                        QStringLiteral("%s is automatically allowed by allowing Event handler"));
        platform::ShowMessage(Window(), platform::FormatText(format, {PrivilegeName(column)}),
                              LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell")),
                              platform::MB_ICONWARNING);
        // Other events run while the message is open and may clear timers_, so the entry is not
        // used after it.
        return;
    }
    // The row of the account the timer was started for, wherever it is now.
    const int row = RowOf(account);
    // The account may have been removed, or Event handler unticked, since the timer was started.
    if (row < 0 || CellValue(row, ColEventHandler) != 1)
        return;
    for (int column : kFollowers)
        SetCellValue(row, column, 1);
    // PTZ control is one of the columns just set, so the schedule button can be enabled without
    // reading the cell.
    if (row == grid_->GetCurrentRow())
        SetRowButtons(editEnabled_, deleteEnabled_, true);
}

// ---- Context menu and commands -------------------------------------------------------------

void CFunctionalAssignmentSetup::OnContextMenu(QPoint globalPos)
{
    if (!grid_ || !CanChange())
        return;
    const QRect gridRect(grid_->mapToGlobal(QPoint(0, 0)), grid_->size());
    // The menu acts on the current row; the mouse position only selects the column.
    const int row = grid_->GetCurrentRow();
    if (!gridRect.contains(globalPos) || row < 0)
        return;
    // The editor is closed before the cell is read, so the value comes from the grid.
    grid_->Grid().EndEdit(false);
    const bool ptz = CellValue(row, ColPtzControl) == 1;
    QWidget* viewport = grid_->Grid().viewport();
    // ColumnFromX expects a position in the whole grid, so the scroll offset is added: 40 pixels
    // into a view scrolled by 200 is position 240.
    const int column = grid_->Grid().ColumnFromX(viewport->mapFromGlobal(globalPos).x() + grid_->GetScrollOffset().x());
    // Over the name and description columns the menu could offer only the PTZ schedule, so without
    // that privilege it would be empty and is not shown.
    if (column < 0 || column >= grid_->GetColumnCount() || (column < ColFirstPrivilege && !ptz))
        return;
    // OnCommand works out the column again from this point.
    menuPoint_ = globalPos;
    QMenu menu(Window());
    auto add = [&](int id, const QString& text) {
        QAction* action = menu.addAction(text);
        action->setObjectName(IdName(id));
        action->setData(id);
    };
    if (column >= ColFirstPrivilege)
        add(ID_PROPAGATE_TO_ALL, LangText(u"COMMON", u"propogate_to_all", QStringLiteral("Propogate to all")));
    if (ptz)
        add(ID_PTZ_SCHEDULE, LangText(u"COMMON", u"ptz_schedule", QStringLiteral("PTZ privilege schedule")));
    // The result is null when the menu is dismissed, and then nothing happens.
    if (QAction* chosen = menu.exec(globalPos))
        OnCommand(chosen->data().toInt());
}

void CFunctionalAssignmentSetup::OnCommand(int command)
{
    if (command == ID_PTZ_SCHEDULE) {
        OnPtzSchedule();
        return;
    }
    if (command != ID_PROPAGATE_TO_ALL || !grid_ || !CanChange())
        return;
    const QRect gridRect(grid_->mapToGlobal(QPoint(0, 0)), grid_->size());
    const int current = grid_->GetCurrentRow();
    if (!gridRect.contains(menuPoint_) || current < 0)
        return;
    QWidget* viewport = grid_->Grid().viewport();
    const int x = viewport->mapFromGlobal(menuPoint_).x() + grid_->GetScrollOffset().x();
    // A position beyond the last column is brought back to the last one, and a negative result
    // becomes 0, which the next test turns away.
    const int column = std::clamp(grid_->Grid().ColumnFromX(x), 0, grid_->GetColumnCount() - 1);
    // Only privileges are propagated: names and descriptions are the rows' own.
    if (column < ColFirstPrivilege)
        return;
    const int value = CellValue(current, column);
    grid_->SetRedraw(false);
    // The current row is the source, and the administrator's row keeps its own ticks.
    for (int row = 0; row < grid_->GetRowCount(); ++row)
        if (row != current && row != adminRow_)
            SetCellValue(row, column, value);
    grid_->SetRedraw(true);
    MarkChanged();
}

void CFunctionalAssignmentSetup::ApplyChanges()
{
    if (!grid_ || !CanChange() || !gridModified_)
        return;
    // The loop below reads the grid and not the editor, so an open editor is closed first.
    grid_->Grid().EndEdit(false);
    for (int row = 0; row < grid_->GetRowCount() && row < static_cast<int>(rowIds_.size()); ++row) {
        const AccountId id = rowIds_[static_cast<std::size_t>(row)];
        const bool admin = row == adminRow_;
        FunctionalPrivilegeMap map;
        for (int t = kFirstPrivilege; t <= kLastPrivilege; ++t)
            map[t] = CheckCellValue(grid_->GetValue(row, ColumnOfType(t))).value_or(0);
        // Only rows that differ from the store are written, so that saving
        // keeps what another holder changed in the other accounts meanwhile.
        FunctionalPrivilegeMap stored;
        store_.GetFunctionalPrivileges(id, &stored);
        FunctionalPrivilegeMap wanted = map;
        // The administrator's row is compared as if every privilege were set, so it is not written
        // when the store already holds the full set.
        for (auto& [type, value] : wanted)
            value = admin ? 1 : value;
        if (wanted == stored)
            continue;
        // An edit is noted only when the store accepted it, which keeps edits_ in step with
        // store_.
        if (store_.SetFunctionalPrivileges(id, map))
            edits_.PrivilegesSet(id, map);
    }
    gridModified_ = false;
}

void CFunctionalAssignmentSetup::RunEditDialog(int row)
{
    // FillGrid below reloads from the store, so ticks not yet applied would be lost without this.
    ApplyChanges();
    // Stays empty for row -1, which is how OnAdd asks for a new account; otherwise it holds the id
    // of the account to edit.
    std::optional<AccountId> edited;
    if (row >= 0)
        edited = rowIds_[static_cast<std::size_t>(row)];
    RunUserDialog(store_, edits_, edited);
    FillGrid();
}

void CFunctionalAssignmentSetup::OnAdd()
{
    if (grid_ && CanChange())
        RunEditDialog(-1);
}

void CFunctionalAssignmentSetup::OnEdit()
{
    if (!grid_ || !CanChange())
        return;
    const int row = grid_->GetCurrentRow();
    if (row >= 0 && row < static_cast<int>(rowIds_.size()))
        RunEditDialog(row);
}

void CFunctionalAssignmentSetup::OnDelete()
{
    if (!grid_ || !CanChange())
        return;
    const int row = grid_->GetCurrentRow();
    if (row < 0 || row >= static_cast<int>(rowIds_.size()))
        return;
    // Read before the deletion, because the notification further down still needs the login.
    const QString login = RowLogin(row);
    if (login == kAdminLogin)
        return;
    // Brings the ticks of the other rows into the store before FillGrid rebuilds the grid from it.
    ApplyChanges();
    const AccountId id = rowIds_[static_cast<std::size_t>(row)];
    store_.DeleteAccount(id);
    edits_.Deleted(id);
    SetModified(true);
    // The login's camera access goes with it: a later account of the same
    // login starts without it.
    NotifyUserRemoved(login);
    FillGrid();
}

void CFunctionalAssignmentSetup::OnPtzSchedule()
{
    if (!grid_ || !CanChange())
        return;
    const int row = grid_->GetCurrentRow();
    if (row < 0 || row >= static_cast<int>(rowIds_.size()))
        return;
    const AccountId id = rowIds_[static_cast<std::size_t>(row)];
    QString login;
    // Without a login in the store there is no account to schedule, so the dialog does not open.
    if (!store_.GetLogin(id, &login))
        return;
    CPTZSchedule dialog(Window());
    dialog.SetStore(&store_);
    dialog.SetAccount(id, login);
    // The schedule is noted for saving only after OK; any other way of closing the dialog leaves
    // edits_ and the modified state unchanged.
    if (dialog.DoModal(Window()) == platform::IDOK) {
        edits_.ScheduleSet(id, dialog.Schedule());
        SetModified(true);
    }
}

bool CFunctionalAssignmentSetup::OnApply()
{
    if (CanChange()) {
        // The order matters: ticks go from the grid to the store and edits_, then into the file,
        // and only then is the view told, since the queries above answer from the file. A failure
        // in saving or sending returns false and leaves the page modified. Without the right to
        // change, nothing is written and the call succeeds.
        ApplyChanges();
        if (!SaveEdits(store_, edits_))
            return false;
        if (!SendToView(ID_APPLY_USER_ACCOUNTS))
            return false;
    }
    SetModified(false);
    return true;
}
