/*
 * Edits the upload folders on the dialog's own camera list. The first show fills the grid, so the
 * cameras have to be in the list before that. Typing arrives in OnModified, which writes the
 * camera and also notes the raw text in typed_; browsing checks the folder first and then drops
 * that note. OK goes through done, which checks the noted text or else the camera's folder, and
 * CopyFoldersTo carries the results to the caller's list.
 */
#include "setup/ConfigFtpFolders.h"

#include <QFileDialog>
#include <QPushButton>

#include "common/CameraInfo.h"
#include "common/CameraListPairs.h"
#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "setup/StorageRules.h"

namespace {

constexpr QStringView kConfigFtpFoldersSection = u"STORAGE_SETUP_CONFIG_FTP_DLG";
constexpr int kCameraColumn = 0;
constexpr int kFolderColumn = 1;

// Shared by browsing and OK, so a refused folder gives the same message on both ways.
void RefuseFolder(QWidget* parent, const QString& camera, const QString& folder)
{
    platform::ShowMessage(
        parent,
        platform::FormatText(LangText(kConfigFtpFoldersSection, u"msg_bad_folder",
                                      QStringLiteral("The folder of camera '%s' must be a full path of at most 254 "
                                                     "characters:\n%s")),
                             {camera, folder}),
        storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONWARNING);
}

}  // namespace

CConfigFtpFolders::CConfigFtpFolders(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Configure folders"));
    resize(DluToPixels(QSize(444, 266)));
    auto* ok = CreateDlgItem<QPushButton>(this, 1, QRect(334, 245, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, 2, QRect(387, 245, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    browse_ = CreateDlgItem<QPushButton>(this, kBrowse, QRect(6, 245, 88, 14));
    browse_->setText(QStringLiteral("Browse..."));
    SetDlgCaptionLangText(this, kConfigFtpFoldersSection);
    SetDlgItemLangText(this, 1, kConfigFtpFoldersSection, u"btn_ok", QString());
    SetDlgItemLangText(this, 2, kConfigFtpFoldersSection, u"btn_cancel", QString());
    SetDlgItemLangText(this, kBrowse, kConfigFtpFoldersSection, u"btn_edit_camera_folder", QString());

    grid_ = new CGridCtrl(this);
    grid_->Create(this, QRect(10, 10, width() - 20, height() - 50), kGrid);
    grid_->SetRedraw(false);
    grid_->AddColumn(LangText(kConfigFtpFoldersSection, u"txt_camera", QStringLiteral("Camera")), 130, 0, 0, VT_BSTR);
    grid_->AddColumn(LangText(kConfigFtpFoldersSection, u"txt_ftp_folder", QStringLiteral("FTP folder")), 500, 1, 0,
                     VT_BSTR);
    grid_->SetListener(this);
    grid_->SetRedraw(true);
    // The button works on the current row, so it stays off until FillGrid or OnCurrentRowChanged
    // finds one.
    browse_->setEnabled(false);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &CConfigFtpFolders::OnBrowse);
}

void CConfigFtpFolders::showEvent(QShowEvent* event)
{
    // A dialog can be shown more than once; filling again would only rebuild the same rows, so the
    // flag limits it to the first show.
    if (!filled_) {
        filled_ = true;
        FillGrid();
    }
    QDialog::showEvent(event);
}

void CConfigFtpFolders::FillGrid()
{
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    const List& cameras = GetList();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (!cameras[i] || !grid_->AddRow())
            continue;
        const int row = grid_->GetRowCount() - 1;
        grid_->SetValue(row, kCameraColumn, VARIANT(cameras[i]->GetName()));
        grid_->SetValue(row, kFolderColumn, VARIANT(cameras[i]->GetFtpFolder()));
        // The row keeps the camera's list index because null entries get no row: with entry 1
        // null, row 1 holds index 2. CameraOfRow and typed_ both depend on this index, not on the
        // row number.
        grid_->SetRowData(row, VARIANT(static_cast<int>(i)));
    }
    grid_->SetRedraw(true);
    browse_->setEnabled(grid_->GetCurrentRow() >= 0);
}

// Returns null for a row outside the grid, such as -1 when no row is current, and for a stored
// index outside the list.
CCameraInfo* CConfigFtpFolders::CameraOfRow(int row) const
{
    if (row < 0 || row >= grid_->GetRowCount())
        return nullptr;
    const std::int64_t index = grid_->GetRowData(row).IntValue();
    const List& cameras = GetList();
    return index >= 0 && static_cast<std::size_t>(index) < cameras.size() ? cameras[index].get() : nullptr;
}

void CConfigFtpFolders::OnCurrentRowChanged(int, int row)
{
    browse_->setEnabled(row != -1);
}

void CConfigFtpFolders::OnModified(int, int column, VARIANT value)
{
    // The callback's arguments name the column but not the row, so the edited row is taken to be
    // the grid's current one.
    const int row = grid_->GetCurrentRow();
    CCameraInfo* camera = CameraOfRow(row);
    if (!camera || column != kFolderColumn)
        return;
    typed_[static_cast<std::size_t>(grid_->GetRowData(row).IntValue())] = value.TextValue();
    camera->SetFtpFolder(value.TextValue());
}

void CConfigFtpFolders::OnBrowse()
{
    CCameraInfo* camera = CameraOfRow(grid_->GetCurrentRow());
    if (!camera)
        return;
    QFileDialog chooser(this);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setDirectory(camera->GetFtpFolder());
    // Leaving the chooser without a folder changes neither the camera nor the cell.
    if (platform::Prompt().RunModal(chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    const QString chosen = chooser.selectedFiles().front();
    // The check runs before anything is stored, so a refused folder leaves the camera, its noted
    // text and the cell as they were.
    const std::optional<QString> folder = storagerules::CheckFtpFolder(chosen);
    if (!folder) {
        RefuseFolder(this, camera->GetName(), chosen);
        return;
    }
    camera->SetFtpFolder(*folder);
    // Without this, OK would find the text typed earlier and put it back over the folder just
    // chosen.
    typed_.erase(static_cast<std::size_t>(grid_->GetRowData(grid_->GetCurrentRow()).IntValue()));
    grid_->SetRedraw(false);
    grid_->SetValue(grid_->GetCurrentRow(), kFolderColumn, VARIANT(*folder));
    grid_->SetRedraw(true);
    grid_->Grid().EndEdit(false);
}

// Both accept and reject of QDialog end here, so Cancel passes straight to the base class without
// a check.
void CConfigFtpFolders::done(int result)
{
    if (result == QDialog::Accepted) {
        // An open cell edit is ended first, so that the loop below reads the folders after it.
        grid_->Grid().EndEdit(false);
        const List& cameras = GetList();
        for (std::size_t i = 0; i < cameras.size(); ++i) {
            const auto typed = typed_.find(i);
            // The typed text wins over the record's folder, since the record may hold only a
            // shortened form: 300 typed characters have to be refused, not kept as 254.
            const QString text = typed != typed_.end() ? typed->second : cameras[i]->GetFtpFolder();
            const std::optional<QString> folder = storagerules::CheckFtpFolder(text);
            if (!folder) {
                RefuseFolder(this, cameras[i]->GetName(), text);
                // Returning without the base call keeps the dialog open. Cameras before this one
                // already have their checked folder, which does no harm because OK checks them all
                // again.
                return;
            }
            cameras[i]->SetFtpFolder(*folder);
        }
    }
    QDialog::done(result);
}

void CConfigFtpFolders::CopyFoldersTo(CameraList& cameras) const
{
    // Only the folder is copied; the other settings of the caller's cameras stay as they are.
    ForEachOriginal(GetList(), cameras,
                    [](const CCameraInfo& mine, CCameraInfo& camera) { camera.SetFtpFolder(mine.GetFtpFolder()); });
}
