#pragma once
// CStorageSetup: the "Storage" page of the setup dialog. It shows the
// recorder's disks in the drive list and edits which disks record, their
// reserves, what the recorder does when its disks are full, the deleting of
// old data, and the recording file size and interval (Advanced); it starts
// the format of a disk. On apply the view sends what the operator changed,
// taken against what the page showed before (GetShownStorage), built onto
// the recorder's storage values as it holds them when the command goes out.
//
// The page's disk records are guarded by the page's own lock; the page hands
// them to the drive list holding it (so: page lock, then the list's lock).
// SetDisks and RefreshDrives may run on any thread; the rest is GUI only.

#include <QPointer>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "view/SetupPages.h"
#include "view/ViewState.h"
#include "widgets/PropertyPage.h"

class CDrivesListView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CStorageSetup : public PropertyPage, public IStorageSetup {
public:
    static constexpr int IDD = 107;
    static constexpr UINT kApplyCommand = 32901;
    enum Id {
        kAdvanced = 1072,
        kFormat = 1076,
        kStop = 1073,
        kOverwrite = 1074,
        kDeleteOld = 1883,
        kDays = 1884,
        kConfigureFolders = 1816,
    };
    static constexpr const char* kNoticeName = "waiting";

    CStorageSetup();
    ~CStorageSetup() override;

    // ISetupPage / IStorageSetup
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, int enable, CNetworkMngr* manager) override;
    void SetDisks(const std::vector<StorageDiskInfo>& disks) override;
    void SetDeleteOldFiles(int flag, int days) override;
    void RefreshDrives(int request) override;
    void SetCameraList(CameraList* cameras) override;
    void GetDeleteOldFiles(int* flag, int* days) const override;
    int GetDrives(std::vector<StorageDiskInfo>* drives) const override;
    int GetForceCreate() const override;
    bool GetShownStorage(std::vector<StorageDiskInfo>* disks, int* flag, int* days) const override;
    void SetShownStatus(const editmerge::Fields& recorders) override;
    void TakeApplied(const editmerge::Fields& made) override;
    std::optional<editmerge::Fields> ShownStatus() const override;

    // How the apply command reaches the view (default: the view window's
    // message window); the view's answer, none when it could not be asked.
    using CommandRoute = std::function<std::optional<LRESULT>(UINT command)>;
    void SetCommandRoute(CommandRoute route) { route_ = std::move(route); }

    CDrivesListView* DriveList() const { return list_; }

    // The handlers (buttons, the list's notifications).
    void OnAdvanced();
    void OnFormat();
    void OnConfigureFolders();
    void OnDriveChecked(int row, bool checked);
    void OnAllocationChanged(int row, int reserved);

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    void OnShowWindow(bool shown) override;
    bool OnApply() override;

private:
    void Changed();
    // The modified flag, mirrored under the lock for refreshes from other threads.
    void MarkModified(bool modified);
    void UpdateNotice();
    std::optional<LRESULT> SendToView(UINT command);

    mutable std::mutex lock_;
    std::vector<StorageDiskInfo> disks_;  // under lock_
    bool edited_ = false;                 // under lock_: the page holds unapplied edits
    // under lock_: the disks and the delete-old choice as the page showed them
    // before the operator's edits (as last applied after an apply)
    std::vector<StorageDiskInfo> shownDisks_;
    int shownDeleteOld_ = 0;
    int shownDays_ = 1;
    // under lock_: the recorder's values those came from, through the storage
    // document's reader (none: not handed); what the edits go onto
    std::optional<editmerge::Fields> shownStatus_;
    bool recycleEdited_ = false;  // the operator chose what a full disk does

    QPointer<QWidget> view_;
    CNetworkMngr* manager_ = nullptr;
    int editable_ = 0;
    CameraList* cameras_ = nullptr;
    int forceCreate_ = 0;
    int deleteOld_ = 0;
    int deleteOldDays_ = 1;
    CommandRoute route_;

    CDrivesListView* list_ = nullptr;  // written under lock_
    QPointer<QWidget> shownWindow_;    // under lock_
    QRadioButton* stop_ = nullptr;
    QRadioButton* overwrite_ = nullptr;
    QCheckBox* deleteOldCheck_ = nullptr;
    QLineEdit* days_ = nullptr;
    QLabel* notice_ = nullptr;
};
