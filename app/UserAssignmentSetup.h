#pragma once
// The camera-access page: one grid row per camera of the container's working
// camera list, one check column per account, which says which accounts may
// use which camera. The answers go into each camera's user-access map (login
// -> 1 allowed). The administrator's column always shows every camera
// allowed.
//
// Camera registration calls ApplyChanges before it applies and AllowAllUsers
// for a camera it adds; the account list they use is the one of the last
// filling of the grid (empty until then).
//
// Controls by id (objectName): grid 1521; context menu command 32777
// "Propogate to all".

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <vector>

#include "app/UserRightsPage.h"
#include "common/AccountStore.h"
#include "common/CameraList.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"

class CUserAssignmentSetup : public CUserRightsPage, public IUserAssignmentPage, private CGridCtrl::CListener {
public:
    static constexpr int IDD = 485;
    static constexpr int IDC_GRID = 1521;
    static constexpr int ID_PROPAGATE_TO_ALL = 32777;

    // Makes sure the account file is there and loads it.
    CUserAssignmentSetup();
    ~CUserAssignmentSetup() override;

    // What the setup dialog hands the page: the view (its message window
    // gets the page's commands) and the setup right.
    PropertyPage& Page() override { return *this; }
    using CUserRightsPage::SetContext;
    void SetContext(QWidget* viewWindow, int setupRights) override;
    // The container's working camera list (not owned; may be null: no rows).
    void SetCameraList(CameraList* cameras) override { cameras_ = cameras; }

    // The grid rebuilt from the account file and the cameras.
    void FillGrid();
    // Writes pending grid changes into the cameras' access maps.
    void ApplyChanges() override;
    // Every login of the page's account list may use the camera.
    void AllowAllUsers(CCameraInfo& camera) const override;
    void OnContextMenu(QPoint globalPos);
    void OnCommand(int command);

    CGridCtrl* Grid() const { return grid_; }
    const QStringList& Logins() const { return logins_; }
    int AdministratorColumn() const { return adminColumn_; }
    bool IsGridModified() const { return gridModified_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;
    bool OnWindowEvent(QEvent* event) override;

private:
    void OnModified(int id, int column, VARIANT value) override;
    int ColumnAt(QPoint globalPos) const;

    CSecureXML store_;
    CameraList* cameras_ = nullptr;
    QStringList logins_;
    std::vector<DWORD> rowKeys_;  // the camera key of each row
    int adminColumn_ = -1;
    QString firstColumnTitle_;
    // Grid edits not yet written into the cameras.
    bool gridModified_ = false;
    // Cameras changed since the last apply (the view has not been told).
    bool camerasChanged_ = false;
    QPoint menuPoint_;
    QPointer<CGridCtrl> grid_;
};
