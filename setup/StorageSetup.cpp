/*
 * Runs the storage page of the setup dialog, holding the disk records, the delete-old choice and
 * the disk-full choice until they are applied. Recorder data comes in through SetDisks and
 * RefreshDrives; user edits change disks_ and set edited_, after which a refresh merges instead of
 * replacing. Next to the working values the page keeps shown copies, the baseline its edits are
 * counted from, and moves them forward only when nothing is unapplied or an apply succeeds.
 * OnApply sends a command to the view and reads the answer as the result. The mutex lock_ guards
 * the records, the baseline and the list pointer, while the other control pointers are used
 * without it.
 */
#include "setup/StorageSetup.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QThread>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "setup/AdvancedDlg.h"
#include "setup/ConfigFtpFolders.h"
#include "setup/DrivesListView.h"
#include "setup/FormatDlg.h"
#include "setup/StorageRules.h"
#include "view/NvrAppView.h"
#include "view/writes/Storage.h"

Q_LOGGING_CATEGORY(lcStorageSetup, "wardwell.setup.storage")

namespace {

constexpr QStringView kStorageSetupSection = u"STORAGE_SETUP_NOTEBOOK";
constexpr int kListMargin = 16;
constexpr int kListTop = 26;
constexpr int kListBottom = 376;
constexpr QPoint kNoticeAt(142, 387);
constexpr int kDaysChars = 14;

}  // namespace

CStorageSetup::CStorageSetup() : PropertyPage(IDD)
{
    SetTitle(QStringLiteral("Storage"));
}

CStorageSetup::~CStorageSetup()
{
    // Done here because, once the base destructor runs, virtual calls no longer reach this class's
    // overrides.
    DestroyWindow();
}

void CStorageSetup::SetContext(QWidget* viewWindow, int enable, CNetworkMngr* manager)
{
    view_ = viewWindow;
    editable_ = enable;
    manager_ = manager;
}

void CStorageSetup::SetDisks(const std::vector<StorageDiskInfo>& disks)
{
    std::lock_guard lock(lock_);
    // Unapplied edits stay the user's: only what the recorder measures comes
    // in. What they are taken against stays what the page showed.
    disks_ = edited_ ? storagerules::MergeRefresh(disks_, disks) : disks;
    // While edits are pending the baseline stays put, so the difference between disks_ and
    // shownDisks_ remains what the user changed, apart from newly measured values.
    if (!edited_)
        shownDisks_ = disks;
}

void CStorageSetup::SetDeleteOldFiles(int flag, int days)
{
    deleteOld_ = flag;
    // A day count of 0 or less is ignored and the earlier one stays.
    if (days > 0)
        deleteOldDays_ = days;
}

void CStorageSetup::SetCameraList(CameraList* cameras)
{
    cameras_ = cameras;
}

void CStorageSetup::RefreshDrives(int request)
{
    if (!request)
        return;
    QPointer<QWidget> window;
    bool onGui = false;
    {
        // The list and the window go only after OnDestroyWindow cleared them here.
        std::lock_guard lock(lock_);
        // No list means no window is open; the records are kept and OnInitDialog fills the list
        // from them.
        if (!list_)
            return;
        list_->SetDrives(disks_, true);
        // The list's thread is the GUI thread. This is read under the lock because list_ may be
        // cleared once it is released.
        onGui = QThread::currentThread() == list_->thread();
        window = shownWindow_;
    }
    // The notice is a widget, so another thread queues the update to the window's thread. With the
    // window as context, Qt drops the call if the window is destroyed first.
    if (onGui)
        UpdateNotice();
    else if (window)
        QMetaObject::invokeMethod(window, [this] { UpdateNotice(); }, Qt::QueuedConnection);
}

void CStorageSetup::UpdateNotice()
{
    // notice_ is read without the lock, so this must run on the GUI thread, where it is set and
    // cleared.
    if (!notice_)
        return;
    std::lock_guard lock(lock_);
    notice_->setVisible(disks_.empty());
}

void CStorageSetup::GetDeleteOldFiles(int* flag, int* days) const
{
    // The open controls hold the current choice; the stored values answer only while there is no
    // window. Either pointer may be null.
    if (flag)
        *flag = deleteOldCheck_ ? (deleteOldCheck_->isChecked() ? 1 : 0) : deleteOld_;
    if (days)
        *days = days_ ? storagerules::DaysFromText(days_->text().left(kDaysChars)) : std::max(deleteOldDays_, 1);
}

int CStorageSetup::GetDrives(std::vector<StorageDiskInfo>* drives) const
{
    std::lock_guard lock(lock_);
    // A null vector is allowed and just asks for the count.
    if (!drives)
        return static_cast<int>(disks_.size());
    drives->clear();
    drives->insert(drives->end(), disks_.begin(), disks_.end());
    return static_cast<int>(disks_.size());
}

int CStorageSetup::GetForceCreate() const { return forceCreate_; }

bool CStorageSetup::GetShownStorage(std::vector<StorageDiskInfo>* disks, int* flag, int* days) const
{
    std::lock_guard lock(lock_);
    // Hands out the baseline, not the current edits; those come from GetDrives and
    // GetDeleteOldFiles.
    if (disks)
        *disks = shownDisks_;
    if (flag)
        *flag = shownDeleteOld_;
    if (days)
        *days = shownDays_;
    return true;
}

void CStorageSetup::SetShownStatus(const editmerge::Fields& recorders)
{
    std::lock_guard lock(lock_);
    // Replacing the status under unapplied edits would shift the point they are counted from.
    if (edited_)
        return;
    // Without an open page, or with no earlier status, there is nothing to preserve and the whole
    // read is taken.
    if (!shownWindow_ || !shownStatus_) {
        shownStatus_ = recorders;
        return;
    }
    // The delete-old choice shows as the page was opened (or last applied):
    // only the disks follow the read.
    editmerge::Fields kept;
    for (const auto& [key, value] : *shownStatus_)
        if (!writedocs::IsStorageDiskKey(key))
            kept.emplace(key, value);
    // Disk keys come only from the new read, so a disk that has disappeared from it leaves the
    // status too.
    for (const auto& [key, value] : recorders)
        if (writedocs::IsStorageDiskKey(key))
            kept.emplace(key, value);
    shownStatus_ = std::move(kept);
}

void CStorageSetup::TakeApplied(const editmerge::Fields& made)
{
    std::lock_guard lock(lock_);
    // Replaces the status outright, even while edited_ is set, unlike SetShownStatus.
    shownStatus_ = made;
}

std::optional<editmerge::Fields> CStorageSetup::ShownStatus() const
{
    std::lock_guard lock(lock_);
    return shownStatus_;
}

void CStorageSetup::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(532, 310)));
    SetDefaultGuiFont(&window);
    auto* allocation = CreateDlgItem<QGroupBox>(&window, 1071, QRect(7, 7, 518, 248));
    allocation->setTitle(QStringLiteral("Disk allocation"));
    auto* advanced = CreateDlgItem<QPushButton>(&window, kAdvanced, QRect(12, 236, 70, 14));
    advanced->setText(QStringLiteral("Advanced..."));
    auto* format = CreateDlgItem<QPushButton>(&window, kFormat, QRect(451, 236, 70, 14));
    format->setText(QStringLiteral("Format"));
    CreateDlgItem<QGroupBox>(&window, 1566, QRect(7, 264, 227, 39))->setTitle(QStringLiteral("On disk full"));
    stop_ = CreateDlgItem<QRadioButton>(&window, kStop, QRect(13, 285, 80, 10));
    stop_->setText(QStringLiteral("Stop"));
    overwrite_ = CreateDlgItem<QRadioButton>(&window, kOverwrite, QRect(97, 285, 80, 10));
    overwrite_->setText(QStringLiteral("Overwrite"));
    CreateDlgItem<QGroupBox>(&window, 1882, QRect(241, 264, 283, 39))
        ->setTitle(QStringLiteral("Max duration of data keeping"));
    deleteOldCheck_ = CreateDlgItem<QCheckBox>(&window, kDeleteOld, QRect(247, 274, 217, 10));
    deleteOldCheck_->setText(QStringLiteral("Delete data older than max recorded duration"));
    CreateDlgItem<QLabel>(&window, 1885, QRect(260, 287, 92, 8))->setText(QStringLiteral("Max recorded duration:"));
    days_ = CreateDlgItem<QLineEdit>(&window, kDays, QRect(353, 286, 28, 12));
    days_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), days_));
    CreateDlgItem<QLabel>(&window, 1886, QRect(385, 287, 55, 8))->setText(QStringLiteral("days"));
    // The camera upload group stays hidden.
    auto* ftpGroup = CreateDlgItem<QGroupBox>(&window, 1817, QRect(7, 260, 517, 37));
    ftpGroup->setTitle(QString::fromUtf8("Storage for data uploaded from camera\u2019s storage"));
    auto* ftpEnable = CreateDlgItem<QCheckBox>(&window, 1815, QRect(14, 268, 505, 10));
    ftpEnable->setText(QStringLiteral("Enable FTP uploading from cameras"));
    auto* folders = CreateDlgItem<QPushButton>(&window, kConfigureFolders, QRect(13, 277, 99, 14));
    folders->setText(QStringLiteral("Configure folders"));
    auto* diskWarning = CreateDlgItem<QCheckBox>(&window, 1075, QRect(181, 280, 214, 10));
    diskWarning->setText(QStringLiteral("Disable Windows diskspace warning"));
    for (QWidget* hidden : std::initializer_list<QWidget*>{ftpGroup, ftpEnable, folders, diskWarning})
        hidden->hide();

    notice_ = new QLabel(&window);
    notice_->setObjectName(QString::fromLatin1(kNoticeName));
    notice_->setText(QStringLiteral("Getting storages information..."));
    notice_->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    notice_->move(kNoticeAt);
    notice_->adjustSize();

    // 2. The disk-full choice.
    {
        std::lock_guard lock(lock_);
        // One pair of buttons stands for all disks: the first disk decides, and with no disks yet
        // Overwrite is preselected.
        const bool recycle = disks_.empty() || disks_.front().recycle != 0;
        (recycle ? overwrite_ : stop_)->setChecked(true);
    }

    // 3. The drive list.
    auto* list = new CDrivesListView(&window);
    {
        // RefreshDrives reads both pointers under this lock, possibly from another thread, so they
        // are set together.
        std::lock_guard lock(lock_);
        list_ = list;
        shownWindow_ = &window;
    }
    list_->setFrameShape(QFrame::StyledPanel);
    // A QRect built from two points includes both corners, hence the -1: the list spans y 26 to
    // 375 and leaves 16 pixels free on each side.
    list_->setGeometry(QRect(QPoint(kListMargin, kListTop),
                             QPoint(window.width() - kListMargin - 1, kListBottom - 1)));
    list_->Initialize();
    QObject::connect(list_, &CDrivesListView::DriveChecked, &window,
                     [this](int row, bool checked) { OnDriveChecked(row, checked); });
    QObject::connect(list_, &CDrivesListView::AllocationChanged, &window,
                     [this](int row, int reserved) { OnAllocationChanged(row, reserved); });

    // 4. Texts.
    const std::pair<int, const char16_t*> texts[] = {
        {1071, u"group_disk_allocation"}, {kAdvanced, u"btn_advanced"},  {1566, u"txt_on_disk_full"},
        {kStop, u"radio_stop"},           {kOverwrite, u"radio_overwrite"}, {kConfigureFolders, u"btn_config_folders"},
        {1817, u"txt_stor_data"},         {1882, u"delete_old_group"},   {kDeleteOld, u"delete_old_static"},
        {1885, u"delete_old_max_time"},   {1886, u"delete_old_days"},    {kFormat, u"btn_format"},
    };
    for (const auto& [id, key] : texts)
        SetDlgItemLangText(&window, id, kStorageSetupSection, key, QString());
    // The English text set above serves as the fallback, and the label is resized because the
    // translation may be longer.
    notice_->setText(LangText(kStorageSetupSection, u"txt_getting_info", notice_->text()));
    notice_->adjustSize();

    // 5.
    RefreshDrives(1);

    // 6. Rights; 7. the delete-old values.
    EnableChildWindows(&window, editable_ != 0);
    // These exceptions, like the one for the days field below, must follow the page-wide call,
    // which would otherwise overwrite them.
    ftpEnable->setEnabled(false);
    diskWarning->setEnabled(false);
    deleteOldCheck_->setChecked(deleteOld_ != 0);
    days_->setText(QString::number(std::max(deleteOldDays_, 1)));
    {
        std::lock_guard lock(lock_);
        // Stored in the form GetDeleteOldFiles reports, a flag of 0 or 1 and at least one day, so
        // an untouched page compares equal to its baseline.
        shownDeleteOld_ = deleteOld_ != 0 ? 1 : 0;
        shownDays_ = std::max(deleteOldDays_, 1);
    }
    if (editable_ && !deleteOld_)
        days_->setEnabled(false);

    // The signals used from here on, clicked and textEdited, come from user action and not from
    // setChecked or setText, so filling the controls doesn't mark the page as modified.
    QObject::connect(advanced, &QPushButton::clicked, &window, [this] { OnAdvanced(); });
    QObject::connect(format, &QPushButton::clicked, &window, [this] { OnFormat(); });
    QObject::connect(folders, &QPushButton::clicked, &window, [this] { OnConfigureFolders(); });
    for (QRadioButton* full : {stop_, overwrite_})
        QObject::connect(full, &QRadioButton::clicked, &window, [this] {
            // Clicking the button that is already chosen counts too, which lets the operator
            // spread the first disk's setting to disks that differ from it.
            recycleEdited_ = editable_ != 0;
            Changed();
        });
    QObject::connect(days_, &QLineEdit::textEdited, &window, [this] { Changed(); });
    QObject::connect(deleteOldCheck_, &QCheckBox::clicked, &window, [this] {
        if (!editable_)
            return;
        days_->setEnabled(deleteOldCheck_->isChecked());
        Changed();
    });
    UpdateNotice();
    // 8.
    ResetModified();
    // Taken only now because UpdateNotice above locks by itself.
    std::lock_guard lock(lock_);
    edited_ = false;
}

void CStorageSetup::MarkModified(bool modified)
{
    {
        std::lock_guard lock(lock_);
        // Two flags move together: edited_ is under the lock since SetDisks and SetShownStatus
        // consult it, while SetModified tells the property page.
        edited_ = modified;
    }
    SetModified(modified);
}

void CStorageSetup::OnDestroyWindow()
{
    {
        std::lock_guard lock(lock_);
        // Records and baseline go with the window, so a page opened again starts from what is
        // delivered after this point, not from abandoned edits.
        disks_.clear();
        shownDisks_.clear();
        shownStatus_.reset();
        // Cleared under the lock, so a RefreshDrives on another thread has either finished with
        // the list or finds it null.
        list_ = nullptr;
        shownWindow_ = nullptr;
    }
    recycleEdited_ = false;
    // The window owns these controls; only the pointers are dropped, and methods such as
    // GetDeleteOldFiles test them for null.
    stop_ = overwrite_ = nullptr;
    deleteOldCheck_ = nullptr;
    days_ = nullptr;
    notice_ = nullptr;
}

void CStorageSetup::OnShowWindow(bool shown)
{
    if (shown)
        RefreshDrives(1);
}

void CStorageSetup::Changed()
{
    if (editable_)
        MarkModified(true);
}

void CStorageSetup::OnDriveChecked(int row, bool checked)
{
    // Signals sent while the list is being filled aren't user edits and must not mark the page.
    if (!list_ || list_->IsUpdating() || !editable_)
        return;
    std::unique_lock lock(lock_);
    // The row comes from the list while disks_ may have been replaced by a shorter set since, so
    // it is checked under the lock.
    if (row < 0 || static_cast<std::size_t>(row) >= disks_.size())
        return;
    const int state = checked ? 1 : 0;
    if (disks_[row].enable == state)
        return;
    disks_[row].enable = state;
    // Released first because MarkModified takes lock_ itself.
    lock.unlock();
    MarkModified(true);
}

void CStorageSetup::OnAllocationChanged(int row, int reserved)
{
    if (!list_ || list_->IsUpdating() || !editable_)
        return;
    std::unique_lock lock(lock_);
    if (row < 0 || static_cast<std::size_t>(row) >= disks_.size())
        return;
    disks_[row].reservedSize = reserved;
    lock.unlock();
    MarkModified(true);  // also for the same value
}

void CStorageSetup::OnAdvanced()
{
    if (!editable_)
        return;
    storagerules::AdvancedSeed seed;
    {
        // The lock is held for the seed and again for the result, but not while the dialog is
        // open, so SetDisks isn't blocked meanwhile.
        std::lock_guard lock(lock_);
        seed = storagerules::SeedAdvanced(disks_, cameras_);
    }
    CAdvancedDlg dlg(Window());
    dlg.bitratePerChannel = seed.bitratePerChannel;
    dlg.channels = seed.channels;
    dlg.fileSize = seed.fileSize;
    dlg.interval = seed.interval;
    if (platform::Prompt().RunModal(dlg) != QDialog::Accepted)
        return;
    // Minutes become seconds, the reverse of SeedAdvanced. The product is made in 64 bits and
    // capped: 60 gives 3600, and 40000000 minutes give 2147483647.
    const int interval = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{dlg.interval} * 60, 0, std::numeric_limits<int>::max()));
    {
        std::lock_guard lock(lock_);
        for (StorageDiskInfo& d : disks_) {
            d.fileSize = dlg.fileSize;
            d.generationInterval = interval;
        }
    }
    MarkModified(true);
    // Stays set until an apply succeeds, so a refused apply can be repeated with the same request.
    forceCreate_ = 1;
}

void CStorageSetup::OnFormat()
{
    if (!editable_ || !list_)
        return;
    const int row = list_->CurrentDriveRow();
    // A copy, since the records may be replaced while the format dialog is open.
    std::optional<StorageDiskInfo> disk;
    {
        std::lock_guard lock(lock_);
        if (row >= 0 && static_cast<std::size_t>(row) < disks_.size())
            disk = disks_[row];
    }
    if (!disk) {
        platform::ShowMessage(Window(), LangText(u"FORMAT_DLG", u"no_disk", QStringLiteral("No disk selected")),
                              storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    // The view may be gone or be another widget; the cast then gives null and the dialog gets no
    // thread list.
    auto* view = qobject_cast<CNvrAppView*>(view_.data());
    const QString recorder = manager_ ? manager_->GetAddress() : QString();
    CFormatDlg dlg(*disk, recorder, CFormatDlg::ManagerLink(manager_), view ? &view->Threads() : nullptr, Window());
    platform::Prompt().RunModal(dlg);
    RefreshDrives(1);
}

void CStorageSetup::OnConfigureFolders()
{
    if (!editable_ || !cameras_)
        return;
    CConfigFtpFolders dlg(Window());
    dlg.CopyFromList(*cameras_, 1);
    if (platform::Prompt().RunModal(dlg) != QDialog::Accepted)
        return;
    // Only the folders come back: other pages point into these records.
    dlg.CopyFoldersTo(*cameras_);
    MarkModified(true);
}

std::optional<LRESULT> CStorageSetup::SendToView(UINT command)
{
    // An installed route takes the command in place of the window lookup.
    if (route_)
        return route_(command);
    platform::MessageTarget* target = nullptr;
    if (auto* view = qobject_cast<CNvrAppView*>(view_.data()))
        target = view->MessageWindow();
    else if (view_)
        target = view_->findChild<platform::MessageTarget*>(QString(), Qt::FindDirectChildrenOnly);
    // An empty result means the command reached nobody, which differs from an answer of 0; OnApply
    // treats only the latter as success.
    if (!target)
        return std::nullopt;
    return platform::SendMessage(target, WM_COMMAND, command, 0, platform::kDefaultSendTimeoutMs);
}

bool CStorageSetup::OnApply()
{
    // The disk-full choice goes to every disk once the operator made it.
    if (overwrite_ && recycleEdited_) {
        // Until the operator clicks, each disk keeps its own setting, because the buttons only
        // reflect the first one.
        const int recycle = overwrite_->isChecked() ? 1 : 0;
        std::lock_guard lock(lock_);
        for (StorageDiskInfo& d : disks_)
            d.recycle = recycle;
    }
    if (!IsModified()) {
        // Nothing to send counts as a successful apply.
        SetModified(false);
        return true;
    }
    bool noDisks = false;
    {
        std::lock_guard lock(lock_);
        // Only the flag is taken under the lock, which is free again before the message box waits
        // for the user.
        noDisks = disks_.empty();
    }
    if (noDisks) {
        platform::ShowMessage(Window(),
                              LangText(kStorageSetupSection, u"msg_no_disks",
                                       QStringLiteral("The recorder's disks are not known yet. The storage settings "
                                                      "can be applied once they are shown.")),
                              storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONWARNING);
        return false;
    }
    // Sent without holding lock_, since GetDrives and GetShownStorage take it and a handler may
    // call them.
    const std::optional<LRESULT> answer = SendToView(kApplyCommand);
    if (!answer || *answer != 0) {
        // Returning here leaves the edits, the baseline and the modified state as they were, so
        // the user can try again.
        qCWarning(lcStorageSetup) << "The storage settings were not applied";
        return false;
    }
    forceCreate_ = 0;
    recycleEdited_ = false;
    {
        // The page's next changes count from what it applied.
        std::lock_guard lock(lock_);
        // From now on a refresh replaces the records again, since MarkModified below clears
        // edited_.
        shownDisks_ = disks_;
        shownDeleteOld_ = deleteOldCheck_ && deleteOldCheck_->isChecked() ? 1 : 0;
        shownDays_ = days_ ? storagerules::DaysFromText(days_->text().left(kDaysChars)) : shownDays_;
    }
    MarkModified(false);
    return true;
}
