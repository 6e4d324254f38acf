#pragma once
// CVideoEncodingPage: the encoder settings of every camera of the setup
// dialog's camera list, one grid row per camera, edited in place in the
// records (encoding::RowOf and friends lay the rows out). The values can be
// fetched from the cameras through the view's live control: one camera per
// turn of the event loop, so the dialog stays responsive and the fetch can
// be cancelled; what was fetched stays. On apply the page sends the view its
// apply command and the view reads the options and the cameras the page
// changed through IVideoEncodingPage.
//
// Control ids (objectNames): 1543 "Get from cameras" (Cancel while
// fetching), 1544 get on open, 1630 send modified only, 1589 notice group,
// 1647 notice, 1632 progress bar, 1634 the grid. Menu command 32777 copies a
// value to every camera. GUI thread only.

#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/Messages.h"
#include "view/SetupPages.h"
#include "widgets/GridCtrl.h"
#include "widgets/PropertyPage.h"

class QMenu;

class CVideoEncodingPage : public PropertyPage, public IVideoEncodingPage, private CGridCtrl::CListener {
public:
    static constexpr int IDD = 208;
    static constexpr int IDC_GET_FROM_CAMERAS = 1543;
    static constexpr int IDC_GET_ON_OPEN = 1544;
    static constexpr int IDC_MODIFIED_ONLY = 1630;
    static constexpr int IDC_NOTICE_GROUP = 1589;
    static constexpr int IDC_NOTICE = 1647;
    static constexpr int IDC_PROGRESS = 1632;
    static constexpr int IDC_GRID = 1634;
    static constexpr int ID_PROPAGATE_TO_ALL = 32777;
    // The view's command on apply (lParam 1: push the cameras to the live controls).
    static constexpr UINT ID_APPLY_VIDEO_ENCODING = 32903;

    // The camera's reply to a stream-settings query: 0 on success.
    using StreamQuery = std::function<HRESULT(LONG cameraKey, LONG stream, QString* reply)>;

    CVideoEncodingPage();
    ~CVideoEncodingPage() override;

    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) override;
    void SetEtcContext(int autoGet, int onlyModified, CameraList* cameras) override;
    int GetAutoGet() const override { return autoGet_; }
    int GetOnlyModified() const override { return onlyModified_; }
    std::vector<int> GetCameraChangedFlags() const override;

    // Where the apply command goes (default: the view's message window) and
    // who answers stream-settings queries (default: the view's live control
    // of monitor 0).
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    void SetStreamQuery(StreamQuery query) { query_ = std::move(query); }

    // Fetches every camera's settings, one camera per event-loop turn; with
    // showErrors the cameras that failed are named in one box at the end.
    void GetFromCameras(bool showErrors);
    bool IsFetching() const { return fetch_ != nullptr; }
    // Stops a fetch after the camera being asked; what was fetched stays.
    void StopFetch();
    // Asks one stream of one camera and stores its seven settings.
    void GetVideoSettingsForCamera(CCameraInfo& camera, int stream);

    CGridCtrl* Grid() const { return grid_; }
    // The menu at a screen point (null when none is offered there); its
    // action 32777 copies the value under the point to every camera.
    QMenu* ShowContextMenu(QPoint globalPos);
    void OnPropagateToAll();

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;
    bool OnWindowEvent(QEvent* event) override;

private:
    struct Fetch;

    // CGridCtrl::CListener
    void OnBeforeEdit(int id, int row) override;
    void OnModified(int id, int column, VARIANT value) override;

    void FillGrid();
    void LayRow(int row, bool whole = true);
    void SetRowLists(int row);
    void SetCell(int row, int column, const QString& text);
    CCameraInfo* CameraAt(int row) const;
    void MarkCameraChanged(int row);
    // The page-changed step; clearing also clears the cameras' changed marks.
    void MarkChanged(bool changed);
    void OnGetButton();
    void FetchNext();
    void FinishFetch();
    void ShowFailure(const QStringList& names, bool queued);
    void OnStreamChanged(int row, int stream);
    void OnLimitedValue(int row, int column, const VARIANT& value);
    platform::MessageTarget* ViewTarget() const;
    bool AskCamera(const CCameraInfo& camera, int stream, QString* reply) const;
    QString NotAvailable() const;

    QPointer<QWidget> viewWindow_;
    CNvrAppView* view_ = nullptr;
    QPointer<platform::MessageTarget> target_;
    StreamQuery query_;
    CGridCtrl* grid_ = nullptr;
    int mayEdit_ = 0;
    int autoGet_ = 0;
    int onlyModified_ = 0;
    CameraList* cameras_ = nullptr;
    std::set<const CCameraInfo*> changedCameras_;
    std::unique_ptr<Fetch> fetch_;
    QPoint menuPoint_;
    QPointer<QMenu> menu_;
    int fetchGeneration_ = 0;
};
