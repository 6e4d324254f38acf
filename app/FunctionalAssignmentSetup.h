#pragma once
// The user-rights page: one grid row per account, one check column per
// functional privilege, accounts added, edited and deleted, and the weekly
// PTZ schedule of the selected account.
//
// Allowing Event handler allows PTZ control, Audio control, Camera remote
// setup and Connection and streaming control too: checking it checks the four
// within 100 ms, and unchecking one of them while it is checked is undone
// within 10 ms and explained once. The administrator keeps every privilege
// whatever its row shows.
//
// The page also answers the view's questions about accounts (the PTZ
// permission test, the reload after an apply): from the account file as
// saved.
//
// Controls by id (objectName): grid 1521, Add 1458, Edit 1459, Delete 1460,
// PTZ privilege schedule 1862; context menu commands 32777 "Propogate to all"
// and 32778 "PTZ privilege schedule".

#include <QPoint>
#include <QPointer>
#include <map>
#include <vector>

#include "app/AccountEdits.h"
#include "app/UserRightsPage.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"

class QPushButton;
class QTimer;

class CFunctionalAssignmentSetup : public CUserRightsPage, public IFunctionalAssignmentPage, private CGridCtrl::CListener {
public:
    static constexpr int IDD = 253;
    enum ControlId : int {
        IDC_GRID = 1521,
        IDC_ADD = 1458,
        IDC_EDIT = 1459,
        IDC_DELETE = 1460,
        IDC_PTZ_SCHEDULE = 1862,
    };
    enum Command : int { ID_PROPAGATE_TO_ALL = 32777, ID_PTZ_SCHEDULE = 32778 };
    // Grid columns: name, description, then privilege type t in column t + 1.
    enum Column : int {
        ColName = 0,
        ColDescription = 1,
        ColFirstPrivilege = 2,
        ColEventHandler = 3,
        ColPtzControl = 4,
        ColAudio = 7,
        ColCameraRemote = 8,
        ColConnectionStreaming = 9,
        ColLastPrivilege = 11,
    };
    // Timers: the automatic allowance of a row, the message of a column.
    static constexpr int kRowTimerBase = 10000;
    static constexpr int kColumnTimerBase = 20000;

    // Makes sure the account file holds a valid administrator (a damaged file
    // is set aside) and loads it.
    CFunctionalAssignmentSetup();
    ~CFunctionalAssignmentSetup() override;

    // IFunctionalAssignmentPage. The view window: the view's message window
    // (ViewMessageTarget).
    PropertyPage& Page() override { return *this; }
    using CUserRightsPage::SetContext;
    void SetContext(QWidget* viewWindow, int editFlag) override;
    // The view's questions, answered from the account file as saved.
    int GetAccountId(const QString& login, AccountId* id) const override;
    int GetPtzSchedule(AccountId id, PtzScheduleMap* map) const override;
    int GetFunctionalPrivileges(AccountId id, FunctionalPrivilegeMap* map) const override;
    int GetLogin(AccountId id, QString* login) const override;
    int GetPassword(AccountId id, QString* password) const override;

    // The grid rebuilt from the store; the row and column timers are cancelled.
    void FillGrid();
    // Writes pending grid changes into the page's store (nothing is saved).
    void ApplyChanges();
    // Operations of the window's controls and menu.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnPtzSchedule();
    void OnContextMenu(QPoint globalPos);
    void OnCommand(int command);

    CGridCtrl* Grid() const { return grid_; }
    int AdministratorRow() const { return adminRow_; }
    bool IsGridModified() const { return gridModified_; }
    // Whether a row or column timer is waiting.
    bool IsTimerPending(int timerId) const;
    const CSecureXML& Store() const { return store_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;
    bool OnWindowEvent(QEvent* event) override;
    void EnableControls() override;

private:
    // CGridCtrl::CListener
    void OnBeforeEdit(int id, int row) override;
    void OnModified(int id, int column, VARIANT value) override;

    void AddColumns();
    void MarkChanged();
    void RunEditDialog(int row);
    // A cell as the operator sees it: the editor's value on the edited row.
    int CellValue(int row, int column) const;
    void SetCellValue(int row, int column, int value);
    int RowOf(AccountId id) const;
    QString RowLogin(int row) const;
    void SetRowButtons(bool edit, bool remove, bool ptz);
    void StartTimer(int timerId, int ms, AccountId account);
    void StopTimer(int timerId);
    void StopTimers();
    void OnTimer(int timerId);
    QString PrivilegeName(int column) const;

    CSecureXML store_;
    AccountEdits edits_;
    std::vector<AccountId> rowIds_;
    int adminRow_ = -1;
    bool gridModified_ = false;
    QPoint menuPoint_;

    struct Timer {
        QPointer<QTimer> timer;
        AccountId account = 0;
    };
    std::map<int, Timer> timers_;

    QPointer<CGridCtrl> grid_;
    QPointer<QPushButton> add_;
    QPointer<QPushButton> edit_;
    QPointer<QPushButton> delete_;
    QPointer<QPushButton> ptz_;
    bool editEnabled_ = false;
    bool deleteEnabled_ = false;
    bool ptzEnabled_ = false;
};
