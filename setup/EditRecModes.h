#pragma once
// CEditRecModes: the dialog in which the user adds, modifies and deletes a
// camera's recording modes, edits the descriptions of its events, chooses
// events of other cameras (CExRecModes) and copies modes from another camera
// (CCopyRecModes). It works on copies of the camera's lists; nothing reaches
// the camera record before its opener takes the lists after OK.
//
// How an opener uses it:
//
//   CEditRecModes dialog(owner);
//   dialog.SetCameraList(&cameras);          // the cameras the user may draw on
//   dialog.AttachCamera(camera);             // the camera whose modes are edited
//   dialog.SetModes(camera->GetRecordModes());
//   dialog.SetEvents(camera->GetRecordEvents());
//   if (dialog.DoModal() == platform::IDOK) {
//       dialog.GetModes(&camera->GetRecordModes());
//       dialog.GetEvents(&camera->GetRecordEvents());
//       // then move the schedule's cells from each mode's previous event set
//       // to its event set, and make every previous set the current one
//   }
//
// Every mode the dialog creates starts with its previous event set equal to
// its event set; Modify leaves the previous set, so that the schedule's cells
// of a changed mode can follow it.

#include <QDialog>
#include <vector>

#include "common/CameraList.h"
#include "common/RecordModes.h"
#include "widgets/CustomDrawListView.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CEditRecModes : public QDialog {
public:
    enum {
        IDD = 207,
        IDC_MODE_LIST = 1108,
        IDC_ADD = 1004,
        IDC_MODIFY = 1006,
        IDC_DELETE = 1113,
        IDC_MODE_NAME = 1115,
        IDC_EVENT_LIST = 1129,
        IDC_EXTERNAL_EVENTS = 1132,
        IDC_GROUP_MODES = 1105,
        IDC_TXT_MODE_NAME = 1114,
        IDC_COPY_FROM = 1545,
    };
    static constexpr int kEventColumnWidth = 90;
    static constexpr int kDescriptionColumnWidth = 209;

    explicit CEditRecModes(QWidget* parent = nullptr);
    ~CEditRecModes() override;

    // The cameras the user may take events and modes from (not owned; null
    // entries are skipped). The edited camera may be one of them.
    void SetCameraList(const CameraList* cameras) { cameras_ = cameras; }
    // The camera whose modes are edited (not owned; never changed here).
    void AttachCamera(const CCameraInfo* camera) { camera_ = camera; }
    void SetModes(const RecordModeList& modes) { modes_ = modes; }
    void SetEvents(const RecordEventList& events) { events_ = events; }

    // Builds the dialog's contents and runs it through the prompt service:
    // IDOK (1) or IDCANCEL (2).
    int DoModal();

    // After the dialog ended with OK: replaces the list by the edited one and
    // returns true. Otherwise leaves it as it is and returns false.
    bool GetModes(RecordModeList* out) const;
    bool GetEvents(RecordEventList* out) const;

    // The working lists as they stand.
    const RecordModeList& WorkingModes() const { return modes_; }
    const RecordEventList& WorkingEvents() const { return events_; }

    // Handlers, as the buttons and lists call them.
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnExternalEvents();
    void OnCopyFrom();
    void OnCloseCmd(int id);

    void done(int result) override;
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    void FillEventList();
    void FillModeList();
    void SelectLastMode();
    void ShowModeEvents();
    void OnModeSelectionChanged();
    void OnEventItemChanged();
    void OnModeNameChange(const QString& text);
    void OnEventDoubleClick(QTreeWidgetItem* item, int column);
    ULONGLONG GetCheckedEventSet() const;
    bool CheckDuplicateEventSet(ULONGLONG set, int skip);
    // The list position of the selected mode row's mode, or -1.
    int SelectedMode() const;
    // Ends an edit in progress and takes every description of the event list
    // into the working events.
    void TakeDescriptions();
    QString NameFieldText() const;

    QListWidget* modeList_ = nullptr;
    QTreeWidget* eventList_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QPushButton* modifyButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    CCustomDrawListView eventEditor_;
    ModeNameTracker name_;

    const CCameraInfo* camera_ = nullptr;
    const CameraList* cameras_ = nullptr;
    RecordModeList modes_;
    RecordEventList events_;
    bool accepted_ = false;
};
