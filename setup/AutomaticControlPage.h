#pragma once
// CAutomaticControlPage: for each screen layout, whether and how the client
// changes the cameras' encoding when the layout is shown. One grid row per
// screen-mode record of the page's own list (copies of the view's); on apply
// the rows go into the records and the view is told to take them over.
//
// Control ids (objectNames): 1589 notice group, 1647 notice, 1521 the grid.
// GUI thread only.

#include <QPointer>

#include "common/CameraList.h"
#include "platform/Messages.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"
#include "widgets/PropertyPage.h"

class CAutomaticControlPage : public PropertyPage,
                              public IAutomaticControlPage,
                              public CCameraListHolder<CModeInfo>,
                              private CGridCtrl::CListener {
public:
    static constexpr int IDD = 209;
    static constexpr int IDC_NOTICE_GROUP = 1589;
    static constexpr int IDC_NOTICE = 1647;
    static constexpr int IDC_GRID = 1521;
    // The view's command on apply.
    static constexpr UINT ID_APPLY_SCREEN_MODES = 32904;

    CAutomaticControlPage();
    ~CAutomaticControlPage() override;

    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, int setupRights) override;
    void SetModes(const ModeList& modes) override;
    const CCameraListHolder<CModeInfo>& GetModes() const override { return *this; }

    // Where the apply command goes (default: the view window's message window).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    CGridCtrl* Grid() const { return grid_; }

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    // CGridCtrl::CListener
    void OnBeforeEdit(int id, int row) override;
    void OnModified(int id, int column, VARIANT value) override;

    void AddGridColumn(int width, int type, const char16_t* key, const char* fallback);
    void FillGrid();
    void SetRowState(int row, int onOff);
    int CellInt(int row, int column) const;
    platform::MessageTarget* ViewTarget() const;

    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    CGridCtrl* grid_ = nullptr;
    int enable_ = 0;
};
