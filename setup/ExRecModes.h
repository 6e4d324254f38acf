#pragma once
// CExRecModes: the dialog in which the user picks events of other cameras
// for the camera whose recording modes are being edited. The tree shows the
// other cameras by group (bold: the edited camera already uses one of their
// events); the list shows the own events of the chosen camera, checked where
// the edited camera uses them. Checking an event appends an external event
// with a free mask of the external range; unchecking removes it and
// renumbers the rest. The opener gives the current external events before and
// takes them back after OK.

#include <QDialog>

#include "common/CameraList.h"
#include "common/RecordModes.h"
#include "widgets/CustomDrawListView.h"

class QTreeWidget;
class QTreeWidgetItem;

class CExRecModes : public QDialog {
public:
    enum {
        IDD = 212,
        IDC_CAMERA_TREE = 1133,
        IDC_EVENT_LIST = 1135,
        IDC_GROUP_CAMERAS = 1134,
    };
    static constexpr int kEventColumnWidth = 90;
    static constexpr int kDescriptionColumnWidth = 209;

    explicit CExRecModes(QWidget* parent = nullptr);
    ~CExRecModes() override;

    void SetCameraList(const CameraList* cameras) { cameras_ = cameras; }
    // The edited camera: left out of the tree.
    void AttachCamera(const CCameraInfo* camera) { camera_ = camera; }
    // The edited camera's external events.
    void SetExternalEvents(const RecordEventList& events) { external_ = events; }
    const RecordEventList& GetExternalEvents() const { return external_; }
    // Bits a new external event must not take besides those of the external
    // list: the edited camera's own events and its modes.
    void SetReservedMasks(ULONGLONG masks) { reserved_ = masks; }

    // Builds the dialog's contents and runs it through the prompt service:
    // IDOK (1) or IDCANCEL (2).
    int DoModal();

    // The camera whose events the list shows, or null.
    const CCameraInfo* ListedCamera() const { return listed_; }

    void reject() override;

private:
    void OnInitDialog();
    void OnCameraSelChanged();
    void FillEventList(const CCameraInfo& camera);
    void OnEventItemChanged(QTreeWidgetItem* row);
    bool IsExternalKey(QStringView key) const;
    // Takes the check back and says why.
    void Refuse(QTreeWidgetItem* row, QStringView key, const QString& english);

    QTreeWidget* tree_ = nullptr;
    QTreeWidget* eventList_ = nullptr;
    CCustomDrawListView eventEditor_;

    const CameraList* cameras_ = nullptr;
    const CCameraInfo* camera_ = nullptr;
    const CCameraInfo* listed_ = nullptr;
    RecordEventList external_;
    ULONGLONG reserved_ = 0;
};
