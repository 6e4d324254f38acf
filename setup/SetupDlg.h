#pragma once
// The "Setup" dialog: one window over every setup page, in its remote mode
// (the recorder's cameras, recording, network and system) or its manager mode
// (the client's own settings), chosen by the page mask the view hands it.
//
// The dialog names no page class: the program makes the pages it has and
// hands them in a SetupPageSet (view/SetupPages.h); the dialog owns them for
// its life. A toolbar button shows one page group of one to three tabs; a
// group whose bit is not in the page mask, or which holds no page, hides its
// button. Page windows are made on the first show of their group in a run and
// destroyed when the dialog closes; the page objects keep their data.
//
// Applying (OK, Apply): the pages marked changed are applied in slot order.
// The change mask (what the view sends to the recorder as apply_mask) is
// readable while they apply, but the changed flag reads clear until the last
// page has applied: then the mask holds the bits of the pages that applied,
// the flag is set when it is not 0, and the view's servers configuration is
// rebuilt once. The first page that refuses stops the loop and is shown; OK
// then keeps the dialog open. A page that applies on a worker holds OK's end
// until it is idle; when it is marked changed again by then (its apply did
// not go through), the dialog stays open on it. While pages apply (they may
// wait in local event loops) and while a page is busy, the buttons, Escape,
// closing, the toolbar and the tabs are refused, except that Cancel, Escape
// and the close box end the wait of a busy page that lets them
// (PropertyPage::CanCancelWait): the dialog stays open on that page.
//
// Rights: the setup right and the administrator flag are 0 until
// SetLoginInfo; every page gets the setup right as its enable value (the
// privileges page: with the administrator flag); without the setup right
// nothing is applied.
//
// Controls by id (objectName): tabs 1658, OK 1, Cancel 2, Apply 1659, the
// hidden static 1758, toolbar buttons 1648 ... 1866 (setup/SetupDlgLayout.h).
//
// GUI thread only.

#include <QDialog>
#include <QRect>
#include <array>
#include <functional>
#include <set>
#include <vector>

#include "setup/SetupDlgLayout.h"
#include "view/LiveLink.h"
#include "view/SetupPages.h"
#include "view/ViewHost.h"
#include "widgets/PageContainer.h"
#include "widgets/PropertyPage.h"

class QAction;
class QButtonGroup;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabBar;
class QToolBar;
class QToolButton;

class CSetupDlg : public QDialog, public PropertyPageSite, public ISetupDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 239;
    static constexpr int IDC_TABS = 1658;
    static constexpr int IDC_APPLY = 1659;
    static constexpr int IDC_STATIC_HIDDEN = 1758;
    // Results of a run.
    static constexpr int kResultOk = 0;
    static constexpr int kResultCancel = 2;

    explicit CSetupDlg(SetupPageSet pages, QWidget* parent = nullptr);
    ~CSetupDlg() override;

    // ---- From the main frame after the login ------------------------------
    // admin: 1 when the operator's login is "admin"; setupRight: the
    // operator's privilege 1 (setup); a null login clears the name.
    void SetLoginInfo(int admin, int setupRight, const QString& login);
    int AdminFlag() const { return admin_; }
    int SetupRights() const { return setupRights_; }
    const QString& UserName() const { return userName_; }

    // ---- What the view reads --------------------------------------------------
    int ChangeMask() const { return changeMask_; }
    bool IsChanged() const { return changed_; }
    // The view sent the servers configuration.
    void ClearChanged() { changed_ = false; }
    // The recorder never took the servers configuration of these change-mask
    // bits: they are changed again, and so are the open pages behind them,
    // whose changes the next Apply sends once more.
    void MarkNotTaken(int changeMask);
    // The working camera list the pages edit.
    CCameraListHolder<CCameraInfo>& Cameras() { return cameras_; }
    const CCameraListHolder<CCameraInfo>& Cameras() const { return cameras_; }
    // The automatic control page's screen modes (null without that page).
    const CCameraListHolder<CModeInfo>* ScreenModes() const;
    // The cameras the registration page removed (the page keeps the set).
    std::set<DWORD>& DeletedCameraIds() { return deletedCameraIds_; }
    // The pages the program handed in.
    const SetupPageSet& Pages() const { return pages_; }
    int PageMask() const { return pageMask_; }
    int StartPage() const { return startPage_; }
    const LiveLink& Live() const { return live_; }

    // ---- Seams of the program and of tests ---------------------------------------
    // Called once after the last page applied when the mask is not 0
    // (default: the view's RebuildServersConfig). False: nothing could go to
    // the recorder (its cameras are not read yet; the operator was told):
    // the applied pages are marked changed again and the dialog stays open.
    void SetServersConfigRebuild(std::function<bool()> rebuild) { rebuild_ = std::move(rebuild); }
    // The desktop and its work area the dialog opens in (default: the
    // primary screen's).
    struct ScreenArea {
        QRect desktop;
        QRect workArea;
    };
    void SetScreenSource(std::function<ScreenArea()> source) { screens_ = std::move(source); }

    // ---- During a run ----------------------------------------------------------
    // The page of a slot (null when the program made none) and its state.
    PropertyPage* SlotPage(setupdlg::Slot slot) const;
    bool IsSlotOpen(setupdlg::Slot slot) const;
    bool IsSlotMarked(setupdlg::Slot slot) const;
    // The group shown (-1: none), and showing one (its button's routine).
    int CurrentGroup() const { return group_; }
    bool ShowGroup(int group);
    // OK and Apply: the marked pages applied; false when a page refused (or
    // the dialog is locked).
    bool ApplyChanges();
    // Ends the run with the result (0 OK, 2 Cancel) unless locked.
    void OnEndDialog(int result);
    bool IsApplying() const { return core_.IsApplying(); }
    bool IsLocked() const { return core_.Locked(); }

    // ---- ISetupDialog -------------------------------------------------------
    bool GetPtzSchedule(const QString& login, PtzScheduleMap* schedule) const override;
    bool GetAccount(AccountId id, QString* login, QString* password,
                    FunctionalPrivilegeMap* privileges) const override;
    bool GetCameraList(CameraList* cameras) const override;
    void SetCameraList(const CameraList& cameras) override;
    void SetPageMask(int pageMask) override { pageMask_ = pageMask; }
    void SetStartPage(int page) override { startPage_ = page; }
    void SetLiveControl(const platform::LiveControl& live) override { live_ = LiveLink(live); }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager) override;
    void SetRegistrationContext(const std::vector<std::unique_ptr<CGroupInfo>>& groups,
                                const std::vector<std::unique_ptr<CRelayInfo>>& relays,
                                const CClientSettings& settings) override;
    void InitSerial() override;
    void SetEtcContext(int autoGet, int onlyModified, const CClientSettings& settings, const ModeList& modes,
                       bool notRecordingMode) override;
    void SetRecordContext(const SetupRecordContext& context) override;
    void SetGeneralSettings(const CClientSettings& settings) override;
    // 13. The general page's holidays document.
    void SetHolidaysXML(const QString& xml) override;
    int RunModal(QWidget* owner) override;
    std::set<DWORD> RemovedCameraKeys() const override { return deletedCameraIds_; }
    bool IsStoragePageVisible() const override;
    void SetStorageDeleteOldFiles(int flag, int days) override;
    void SetStorageShown(const editmerge::Fields& recorders) override;
    void SetStorageDisks(const std::vector<StorageDiskInfo>& disks) override;
    // The network page: its settings copy and MPEG-TS destinations in, and
    // what the view reads while it handles the page's apply.
    void SetNetworkSettings(const CClientSettings& settings) override;
    void SetNetworkValuesRead(bool read) override;
    void SetMPEGTSReceiversXML(const QString& xml) override;
    // Whether the recorder's settings were read as the dialog opened (the cameras page says when not).
    void SetRecorderValuesRead(bool read) override;
    bool GetNetworkPageSettings(CClientSettings* settings) const override;
    QString BuildNetworkXML() const override;
    bool IsNetworkPageRemote() const override;
    bool GetMpegTsReceiverList(XmlNode* out) const override;
    // The system page: its start time and settings copy, and that copy after its apply.
    void SetSystemContext(const QDateTime& recorderStart, const CClientSettings& settings) override;
    std::optional<CClientSettings> SystemPageSettings() const override;
    // The audio page: its camera list and the live control's documents
    // before a run, the audio_setup document of its values at its apply.
    void LoadAudioPage() override;
    HRESULT BuildAudioConfigXML(QString* text) override;

    // ---- PropertyPageSite ----------------------------------------------------------
    void OnPageChanged(PropertyPage& page) override;
    void OnPageUnchanged(PropertyPage& page) override;
    // Every camera of the working list gets access for the login (an entry
    // it has is kept); the login's entries go.
    void OnUserAdded(const QString& login) override;
    void OnUserRemoved(const QString& login) override;
    void SetPageBusy(PropertyPage& page, bool busy) override;

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    ScreenArea Area() const;
    void Place();
    void KeepInside();
    void BuildToolbar();
    void SizeToolbarButtons(const std::vector<int>& visible);
    void ShareToolbarWidth();
    void SetPageTitles();
    void OnTabSelChange(int index);
    void ScrollToTopLeft();
    void OnTabClick(int index);
    void OnButton(int id);
    void UpdateButtons();
    void DestroyPages();
    int SlotOf(const PropertyPage& page) const;
    bool GroupHasPages(int group) const;
    int GroupOfSlot(int slot) const;
    void ShowSlot(int slot);
    // The system page reads the recorder again when its tab is the one shown.
    void RefreshSystemPage();

    SetupPageSet pages_;
    std::array<PropertyPage*, setupdlg::kSlotCount> slots_{};
    std::array<bool, setupdlg::kSlotCount> open_{};  // window made and registered in this run
    PageContainer core_;

    CCameraListHolder<CCameraInfo> cameras_;
    std::set<DWORD> deletedCameraIds_;
    int pageMask_ = 0;
    int startPage_ = 0;
    int changeMask_ = 0;
    bool changed_ = false;
    int admin_ = 0;
    int setupRights_ = 0;
    QString userName_;
    QWidget* viewWindow_ = nullptr;
    CNvrAppView* view_ = nullptr;
    CNetworkMngr* manager_ = nullptr;
    LiveLink live_;
    std::function<bool()> rebuild_;
    std::function<ScreenArea()> screens_;

    bool running_ = false;
    // OK applied and a page went busy doing it: the run ends when it is done.
    bool endWhenIdle_ = false;
    bool placePending_ = false;
    bool keepInsidePending_ = false;
    int group_ = -1;

    QToolBar* toolbar_ = nullptr;
    QButtonGroup* buttons_ = nullptr;
    std::vector<QToolButton*> buttonList_;    // in toolbar order
    std::vector<QAction*> buttonActions_;     // the bar's action of each
    std::vector<QToolButton*> shownButtons_;  // this run's, left to right
    std::vector<int> labelWidths_;            // their labels' widths
    QLabel* hiddenStatic_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* area_ = nullptr;
    QGridLayout* areaLayout_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};
