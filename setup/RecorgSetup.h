#pragma once
// CRecorgSetup: the "Record" page of the setup dialog. For every camera of the
// dialog's list a grid row with its recording settings (on/off, pre and post
// times, recorded stream and its encoding, audio); for the camera of the
// current row its recording modes as a colour legend and its weekly schedule
// as a strip the user paints modes onto. Every edit goes into the camera
// records at once; Apply tells the view (WM_COMMAND 32900), which sends them.
//
// "Get from cameras" (and, when asked, the opening of the page) reads the
// encoding the cameras use now from the recorder; the request runs on a
// worker while a small wait window with Cancel stays responsive.
//
// Controls by id (objectName): grid 1130, "Get from cameras" 1554, check
// boxes 1555 (get settings when opened) and 1676 (send modified only), mode
// legend 1108, mode combo 1106, "Edit recording modes" 1107, the strip 1246,
// hour heads 1222-1245, day heads 1247-1254; the wait window "RecordWait".
//
// GUI thread only.

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/CameraList.h"
#include "common/RecordModes.h"
#include "platform/Messages.h"
#include "setup/ScheduleStrip.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QListWidget;

class CRecorgSetup : public PropertyPage,
                     public IRecorgSetup,
                     public CGridCtrl::CListener,
                     private CScheduleStrip::Listener {
public:
    enum {
        IDD = 206,
        IDC_GRID = 1130,
        IDC_GET_FROM_CAMERAS = 1554,
        IDC_GET_SETTINGS = 1555,
        IDC_SEND_MODIFIED_ONLY = 1676,
        IDC_GROUP_NOTICE = 1589,
        IDC_TXT_NOTICE = 1591,
        IDC_GROUP_REC_MODES = 1105,
        IDC_GROUP_LEGEND = 1110,
        IDC_LEGEND = 1108,
        IDC_MODE_COMBO = 1106,
        IDC_TXT_RECORD_MODE = 1080,
        IDC_EDIT_REC_MODES = 1107,
        IDC_FIRST_HOUR_HEAD = 1222,
        IDC_STRIP = 1246,
        IDC_FIRST_DAY_HEAD = 1247,
        ID_PROPAGATE_TO_ALL = 32777,
        ID_PTZ_SCHEDULE = 32778,
        ID_APPLY_RECORD_VALUES = 32900,
    };
    static constexpr int kStreamSettingsCode = 2613;
    static constexpr int kStreamSettingsTimeoutS = 20;

    // Runs the mode editor for a camera over the page; true after OK with the
    // edited lists in *modes and *events.
    using ModeEditor = std::function<bool(QWidget* owner, const CCameraInfo& camera, const CameraList* cameras,
                                          RecordModeList* modes, RecordEventList* events)>;

    CRecorgSetup();
    ~CRecorgSetup() override;

    // ISetupPage / IRecorgSetup.
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager, int setupRights) override;
    void SetRecordContext(int recordValue1, int recordValue2, CameraList* cameras) override;
    int GetRecordValue1() const override { return getSettings_; }
    int GetRecordValue2() const override { return sendModifiedOnly_; }

    // Where the apply command goes when there is no view (the view's own
    // message window otherwise).
    void SetCommandTarget(platform::MessageTarget* target) { commandTarget_ = target; }
    // Replaces the mode editor (the real dialog by default).
    void SetModeEditor(ModeEditor editor);

    // Handlers, as the controls call them.
    void OnGetFromCameras() { GetVideoSettings(); }
    void OnSettingChanged() { SetModified(true); }
    void OnModeComboCloseUp();
    void OnEditRecordModes();
    void OnContextMenu(QPoint globalPos);
    void OnPropagateToAll();
    void GetVideoSettings();
    void FillGrid();

    // What the page shows.
    CGridCtrl* Grid() const { return grid_; }
    CScheduleStrip* Strip() const { return strip_; }
    QListWidget* Legend() const { return legend_; }
    QComboBox* ModeCombo() const { return combo_; }
    // The camera of the grid's current row, or null.
    CCameraInfo* CurrentCamera() const;
    CCameraInfo* CameraOfRow(int row) const;

    // CGridCtrl::CListener.
    void OnCurrentRowChanged(int id, int row) override;
    void OnModified(int id, int column, VARIANT value) override;
    void OnBeforeEdit(int id, int row) override;

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;
    bool OnWindowEvent(QEvent* event) override;

private:
    struct PendingRequest;

    // CScheduleStrip::Listener.
    bool CanPaintSchedule() override;
    void OnSchedulePainted() override;

    void AddGridColumns();
    void FillModeLegend(const CCameraInfo& camera);
    void FillModeCombo(const CCameraInfo& camera);
    void ShowSchedule(const CCameraInfo& camera);
    void ClearSchedule();
    void EmptyLegend();
    void SetColumnType(int column, int type);
    void FillRowLists(int row, const CCameraInfo& camera, int stream);
    void FillResolutionList(int row, const std::vector<ResolutionEntry>& list);
    void FillStreamList(int row, const CCameraInfo& camera, int stream);
    void FillFrameRateList(int row, int stream, const CCameraInfo& camera);
    void FillDefaultLists();
    void OnStreamChanged(int row, CCameraInfo& camera, int stream);
    void OnCapabilityEntry(int row, int column, CCameraInfo& camera, const VARIANT& value);
    void PropagateColumn(int column);
    void PropagateSchedule();
    int ColumnAt(QPoint globalPos) const;
    bool OnGrid(QPoint globalPos) const;
    bool OnStrip(QPoint globalPos) const;
    void EnableControls();
    // The reply of the stream-settings request: nothing when cancelled.
    std::optional<std::pair<HRESULT, QString>> RequestStreamSettings();
    void JoinFinishedRequests(bool all);

    QPointer<QWidget> viewWindow_;
    CNvrAppView* view_ = nullptr;
    CNetworkMngr* manager_ = nullptr;
    int enable_ = 0;
    int getSettings_ = 0;
    int sendModifiedOnly_ = 1;
    CameraList* cameras_ = nullptr;
    QPointer<platform::MessageTarget> commandTarget_;
    ModeEditor modeEditor_;

    CGridCtrl* grid_ = nullptr;
    CScheduleStrip* strip_ = nullptr;
    QListWidget* legend_ = nullptr;
    QComboBox* combo_ = nullptr;
    QCheckBox* getSettingsBox_ = nullptr;
    QCheckBox* sendModifiedBox_ = nullptr;
    QPoint menuPoint_;
    RecordModeList legendModes_;  // the legend's copies of the modes

    std::vector<std::shared_ptr<PendingRequest>> requests_;
};
