#pragma once
// CHandlerShedulerDlg: the "Schedule setup" page of the event handler sheet
// (dialog 241). It edits copies of the view's handler schedules: a list with
// Add and Delete, renaming in place (double click), and a grid of 24 hours by
// Sunday..Saturday and holidays in which the user paints hours on or off
// with the mouse (a drag over cells, or a click on one). The two built-in
// schedules at the top ("Full-on", "Full-off") are shown but never changed.
// The page has no apply of its own: the handlers page stores the grid
// (StoreGrid) and hands the schedules to the view.
//
// Controls by id (objectName): schedule list 1521, Add 1004, Delete 1005,
// radios On 1665 / Off 1666, legend labels 1683 / 1684, legend group 1110,
// schedule group 1105, labels 1682 and 1080, hour labels 1222-1245, corner
// 1246, day labels 1247-1254, the grid "grid", the no-privilege text 1758,
// the rename editor "rename" while it is open.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/EventHandlerRecord.h"
#include "events/HandlerSheetRules.h"
#include "widgets/PropertyPage.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QTreeWidget;

// The red notice of both pages for an operator without the event-handler
// right, added to the page's layout; shown only when asked.
QLabel* AddNoPrivilegeNotice(QWidget& page, QBoxLayout& layout, int id, const QString& login, bool shown);

class CHandlerShedulerDlg : public PropertyPage {
public:
    static constexpr int IDD = 241;
    enum ControlId : int {
        IDC_LIST = 1521,
        IDC_ADD = 1004,
        IDC_DELETE = 1005,
        IDC_ON = 1665,
        IDC_OFF = 1666,
        IDC_LEGEND_ON = 1683,
        IDC_LEGEND_OFF = 1684,
        IDC_GROUP_SCHEDULE = 1105,
        IDC_GROUP_LEGEND = 1110,
        IDC_TXT_LIST = 1682,
        IDC_TXT_HANDLING = 1080,
        IDC_FIRST_HOUR = 1222,
        IDC_CORNER = 1246,
        IDC_FIRST_DAY = 1247,
        IDC_NO_RIGHT = 1758,
    };
    static constexpr QRgb kOffColour = 0xFFFFF5F5;  // RGB(255, 245, 245)
    static constexpr QRgb kOnColour = 0xFF190F5F;   // RGB(25, 15, 95)
    static constexpr int kShowDelayMs = 50;
    static constexpr int kRenameDelayMs = 60;
    static constexpr int kRenameAfterAddMs = 110;
    static constexpr int kNameLimit = 32;

    CHandlerShedulerDlg();
    ~CHandlerShedulerDlg() override;

    // Before the run: deep copies of the view's schedules, the right to edit,
    // and the operator's login for the no-privilege text.
    void SetSchedules(HandlerScheduleList schedules);
    void SetCanEdit(bool canEdit, const QString& login);

    const HandlerScheduleList& Schedules() const { return schedules_; }
    // The schedule shown in the grid, -1 for none.
    int Current() const { return current_; }
    const handlersheet::ScheduleGrid& Grid() const { return grid_; }

    // The grid into the shown schedule (only an own schedule takes it).
    void StoreGrid();
    // The handlers page applied everything: the page holds no changes.
    void MarkApplied() { SetModified(false); }

    // The delayed steps, at once (the list's selection shown; the rename
    // editor opened over the selected row).
    void ShowSelectedSchedule();
    void StartRename();
    bool IsRenaming() const { return !rename_.isNull(); }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;

private:
    class GridWidget;
    class RenameFilter;

    void FillList();
    void SelectRow(int row);
    int SelectedRow() const;
    void UpdateControls();
    void OnAdd();
    void OnDelete();
    void GridPressed(QPoint at);
    void GridMoved(QPoint at);
    void GridReleased(QPoint at);
    // The rename editor: Enter or a click elsewhere takes the text (when it is
    // accepted), Escape drops it.
    bool FinishRename(bool take);

    HandlerScheduleList schedules_;
    handlersheet::ScheduleGrid grid_;
    int current_ = -1;
    bool canEdit_ = false;
    QString login_;
    bool dragging_ = false;
    QPoint anchor_;
    QRect band_;

    QTreeWidget* list_ = nullptr;
    GridWidget* gridWidget_ = nullptr;
    QPushButton* delete_ = nullptr;
    QRadioButton* on_ = nullptr;
    QRadioButton* off_ = nullptr;
    QTimer* showTimer_ = nullptr;
    QTimer* renameTimer_ = nullptr;
    QPointer<QLineEdit> rename_;
    RenameFilter* renameFilter_ = nullptr;
};
