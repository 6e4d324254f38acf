#pragma once
// CEventhandlerDlg: the "Event handlers" page of the event handler sheet
// (dialog 226). It lists the event sources (every camera, then the client
// itself as "System"), the handlers of the selected source with their
// enabled check boxes, and a description of the selected handler; it adds,
// modifies, deletes and copies handlers, and on Apply or OK hands its
// cameras and the schedule page's schedules to the view (WM_COMMAND 32937).
//
// What changes where:
//  - the page works on copies of the view's camera records; a copy's handler
//    list points to the same handler records as the view's. Modify and the
//    check box change a record the view holds too (at once, also when the
//    sheet is cancelled); Add, Delete and "Copy from..." change only the
//    page's lists and reach the view on Apply/OK;
//  - the client's handlers are the view's own list, changed in place (also
//    when the sheet is cancelled).
// Every change of a record or list the view can reach is made under the
// view's camera-list lock, under which its event workers read them.
//
// The edit dialog of one handler is opened through the HandlerEditRunner the
// sheet is given; without one, Add and Modify do nothing.
//
// Controls by id (objectName): sources 1003, handlers 1521, description
// 1527, no-privilege text 1758, Add 1004, Modify 1006, Delete 1005,
// "Copy from..." 1545, labels 1679, 1680, 1681.

#include <QString>
#include <mutex>

#include "common/CameraList.h"
#include "common/EventTables.h"
#include "events/HandlerEditRunner.h"
#include "events/HandlerSheetRules.h"
#include "widgets/PropertyPage.h"

class CHandlerShedulerDlg;
class CNvrAppView;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class QTreeWidget;

class CEventhandlerDlg : public PropertyPage {
public:
    static constexpr int IDD = 226;
    enum ControlId : int {
        IDC_SOURCES = 1003,
        IDC_HANDLERS = 1521,
        IDC_DESCRIPTION = 1527,
        IDC_NO_RIGHT = 1758,
        IDC_ADD = 1004,
        IDC_MODIFY = 1006,
        IDC_DELETE = 1005,
        IDC_COPY_FROM = 1545,
        IDC_TXT_SOURCE = 1679,
        IDC_TXT_HANDLERS = 1680,
        IDC_TXT_DESCRIPTION = 1681,
    };
    static constexpr QRgb kDescriptionColour = 0xFF391C1A;  // RGB(57, 28, 26)

    CEventhandlerDlg();
    ~CEventhandlerDlg() override;

    // Before the run. view: the System list, the lock, where Apply goes (may
    // be null in tests of the page alone: then there is no System list to
    // edit and nothing is sent). canEdit: the event-handler right.
    void SetContext(CNvrAppView* view, bool canEdit, const QString& login, CHandlerShedulerDlg* schedulePage,
                    HandlerEditRunner edit);
    // Copies of the view's cameras (the caller holds the view's lock).
    void SetCameras(const CameraList& cameras);
    const CCameraListHolder<CCameraInfo>& Cameras() const { return cameras_; }

    // The selected source: a camera of the page's list, or null for System.
    CCameraInfo* SelectedSource() const;
    // The handler list of a source (null: the client's own).
    EventHandlerList* SourceHandlers(CCameraInfo* source) const;
    // The selected handler's row, -1 for none.
    int SelectedHandler() const;

    // The buttons' operations (what a click does).
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnCopyFrom();

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    std::unique_lock<std::recursive_mutex> LockView() const;
    QWidget* Owner() const;
    void RebuildSources();
    void FillHandlers();
    void OnHandlerChanged(QListWidgetItem* item);
    void Describe();

    CNvrAppView* view_ = nullptr;
    bool canEdit_ = false;
    QString login_;
    CHandlerShedulerDlg* schedulePage_ = nullptr;
    HandlerEditRunner edit_;
    CCameraListHolder<CCameraInfo> cameras_;
    HandlerTexts texts_;
    QString timeEventLabel_;
    EventHandlerList noSystem_;  // the System list when there is no view

    QTreeWidget* sources_ = nullptr;
    QListWidget* handlers_ = nullptr;
    QTextEdit* description_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* modify_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* copyFrom_ = nullptr;
};
