#pragma once
// CCopyRecModes: the dialog in which the user picks another camera and some of
// its recording modes to copy into the mode editor's working lists. The modes'
// events become events of the edited camera (own events, or external events
// created as needed); modes that cannot be taken (same event set, no events,
// no colour left) are skipped. The working lists change only on OK.

#include <QDialog>

#include "common/CameraList.h"
#include "common/RecordModes.h"

class QTreeWidget;

class CCopyRecModes : public QDialog {
public:
    enum {
        IDD = 232,
        IDC_CAMERA_TREE = 1133,
        IDC_OK = 1549,
        IDC_MODE_LIST = 1108,
        IDC_SELECT_ALL = 1552,
        IDC_CLEAR_ALL = 1553,
    };
    static constexpr int kModeColumnWidth = 110;
    static constexpr int kEventsColumnWidth = 230;

    explicit CCopyRecModes(QWidget* parent = nullptr);

    void SetCameraList(const CameraList* cameras) { cameras_ = cameras; }
    // The edited camera: left out of the tree; its identity decides which
    // events of a copied mode are its own.
    void AttachCamera(const CCameraInfo* camera) { camera_ = camera; }
    // The editor's working lists, changed in place on OK (not owned).
    void SetTargetLists(RecordModeList* modes, RecordEventList* events)
    {
        modes_ = modes;
        events_ = events;
    }

    // Builds the dialog's contents and runs it through the prompt service.
    int DoModal();

    // The camera whose modes the list shows, or null.
    const CCameraInfo* ListedCamera() const { return listed_; }

    void OnOK();
    void OnSelectAll();
    void OnClearAll();
    void reject() override;

private:
    void OnInitDialog();
    void OnCameraSelChanged();
    void FillModeList(const CCameraInfo& camera);
    void CheckAll(bool checked);

    QTreeWidget* tree_ = nullptr;
    QTreeWidget* modeList_ = nullptr;

    const CameraList* cameras_ = nullptr;
    const CCameraInfo* camera_ = nullptr;
    const CCameraInfo* listed_ = nullptr;
    RecordModeList* modes_ = nullptr;
    RecordEventList* events_ = nullptr;
};
