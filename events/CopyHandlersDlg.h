#pragma once
// CCopyHandlersDlg: "Copy from..." of the event handlers page (dialog 232).
// The other cameras that have handlers as a tree by camera group; a click on
// a camera lists its handlers with check boxes; OK gives that camera's
// handler list and the positions of the checked handlers. The page makes the
// copies (handlersheet::CopyHandlers).
//
// Controls by id (objectName): tree 1133, handler list 1108, Select all 1552,
// Clear all 1553, OK 1549, Cancel 2.

#include <QDialog>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"

class QTreeWidget;
class QTreeWidgetItem;

class CCopyHandlersDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 232;
    enum ControlId : int {
        IDC_TREE = 1133,
        IDC_LIST = 1108,
        IDC_SELECT_ALL = 1552,
        IDC_CLEAR_ALL = 1553,
        IDC_OK = 1549,
    };

    // target: the camera that receives the copies (left out of the tree);
    // cameras: the page's list. Both outlive the dialog.
    CCopyHandlersDlg(const CCameraInfo* target, const CameraList& cameras, QWidget* parent = nullptr);
    ~CCopyHandlersDlg() override;

    // Runs modally over owner: 1 (OK) or 2 (Cancel).
    int DoModal(QWidget* owner);

    // After OK: the handler list of the camera clicked last (null when none
    // was), and the checked positions in it, ascending.
    const EventHandlerList* ChosenSource() const { return chosenSource_; }
    const std::vector<int>& ChosenIndices() const { return chosenIndices_; }

private:
    void FillTree();
    void OnCameraChosen(QTreeWidgetItem* item);
    void CheckAll(bool checked);
    void OnOk();

    const CCameraInfo* target_;
    const CameraList& cameras_;
    const EventHandlerList* chosenSource_ = nullptr;
    std::vector<int> chosenIndices_;
    QTreeWidget* tree_ = nullptr;
    QTreeWidget* list_ = nullptr;
};
