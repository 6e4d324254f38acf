#pragma once
// CVirtualEventCamAssignDlg: the modal "Time event setup" dialog (dialog 258)
// in which the operator chooses, camera by camera, the general schedule under
// which the recorder raises each of its four time events. A grid shows one
// row per camera and one drop-down column per time event; each drop-down
// offers "<none>", the recorder's general schedules and "<Edit items>", which
// opens the schedule editor through the owner (WM_USER+868, mode 1) and then
// offers the schedules it left.
//
// Apply and OK send the time events document to the owner, the view, with
// WM_APP+151 (lParam a `const QString*`); the view keeps each camera's
// assignments and sends the document to the recorder. When the recorder's
// time events or schedules could not be read, applying is refused with a
// message: the document would drop every time event that was not shown.
//
// Controls (objectNames): the grid 1521, labels 1795 and 1647, buttons 1 "OK",
// 2 "Cancel", 1701 "Apply".
//
// GUI thread only.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "events/TimeEventAssignRules.h"
#include "view/ViewHost.h"
#include "widgets/GridCtrl.h"

class QPushButton;

class CVirtualEventCamAssignDlg : public QDialog, public ITimeEventDialog, public CGridCtrl::CListener {
    Q_OBJECT
public:
    static constexpr int IDD = 258;
    static constexpr int IDC_GRID = 1521;
    static constexpr int IDC_TITLE = 1795;
    static constexpr int IDC_NOTICE = 1647;
    static constexpr int IDC_APPLY = 1701;

    // owner: the view window that runs the schedule editor and takes the
    // applied time events.
    explicit CVirtualEventCamAssignDlg(QWidget* owner);
    ~CVirtualEventCamAssignDlg() override;

    // ITimeEventDialog.
    void SetScheduleStoreXML(const QString& xml) override;
    void SetVirtualEventsXML(const QString& xml) override;
    void AddCamera(const QString& address, int port, int channel, const QString& name) override;
    // Runs modally over owner (the active window when none): IDOK or IDCANCEL.
    int RunModal(QWidget* owner) override;
    // An applied write the recorder did not take: Apply is enabled again.
    void EditsNotTaken() override;

    // The time events document: S_OK, or a failure with "<virtual_events />".
    HRESULT ApplyChanges(QString* out) const;
    // Both recorder documents were read: the time events may be applied.
    bool IsLoaded() const { return eventsResult_ == S_OK && schedulesResult_ == S_OK; }
    const CVirtualEventScheduleStore& Events() const { return events_; }
    const CScheduleStore& Schedules() const { return schedules_; }
    bool IsModified() const { return modified_; }
    CGridCtrl* Grid() const { return grid_; }

    // Collects the grid into the time events and sends them to the owner.
    // False (with a message) when refused or when the owner did not take them.
    bool OnApply();

    void accept() override;  // OK: apply, then close
    void reject() override;  // Cancel: close, nothing sent

    // CGridCtrl::CListener.
    void OnModified(int id, int column, VARIANT value) override;

private:
    void OnInitDialog();
    QString Caption() const;
    void SetModified(bool modified);
    void FillScheduleLists();
    void ShowAssignments();
    void CollectAssignments();
    void EditItems();
    std::int64_t CellValue(int row, int column) const;

    QPointer<QWidget> owner_;
    CGridCtrl* grid_ = nullptr;
    QPushButton* apply_ = nullptr;
    CVirtualEventScheduleStore events_;
    CScheduleStore schedules_;
    HRESULT eventsResult_ = E_FAIL;
    HRESULT schedulesResult_ = E_FAIL;
    std::vector<timeeventassign::CameraRow> cameras_;
    bool initialised_ = false;
    bool modified_ = false;
    // A write of the running apply was not taken (told while the apply ran).
    bool notTaken_ = false;
    QString noneText_;
    QString editItemsText_;
};
