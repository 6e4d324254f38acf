/*
 * Lets the user tick recording modes of one camera and copies them into the lists of another.
 * DoModal fills the texts and the camera tree and then runs the dialog; picking a camera refills
 * the mode list and sets listed_, the source that OK copies from. The pointers handed in through
 * the setters are used while the dialog is initialised and again on OK, so they have to be set
 * before DoModal and stay valid until it returns.
 */
#include "setup/CopyRecModes.h"

#include <QFontDatabase>
#include <QPushButton>
#include <QTreeWidget>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "setup/CameraTree.h"
#include "setup/ReportList.h"

namespace {
const QString kCopyRecModesSection = QStringLiteral("COPY_REC_MODES_DLG");
}

CCopyRecModes::CCopyRecModes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Copy recording modes"));
    setFixedSize(DluToPixels(QSize(357, 203)));

    tree_ = CreateCameraTree(this, IDC_CAMERA_TREE, QRect(7, 7, 110, 189));
    modeList_ = CreateReportList(this, IDC_MODE_LIST, QRect(123, 7, 227, 163));
    auto* selectAll = CreateDlgItem<QPushButton>(this, IDC_SELECT_ALL, QRect(123, 178, 55, 14));
    selectAll->setText(QStringLiteral("Select all"));
    auto* clearAll = CreateDlgItem<QPushButton>(this, IDC_CLEAR_ALL, QRect(182, 178, 55, 14));
    clearAll->setText(QStringLiteral("Clear all"));
    auto* ok = CreateDlgItem<QPushButton>(this, IDC_OK, QRect(246, 178, 50, 14));
    ok->setText(QStringLiteral("OK"));
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(300, 178, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    // No default button: Enter copies nothing.
    for (QPushButton* b : {selectAll, clearAll, ok, cancel})
        b->setAutoDefault(false);

    connect(ok, &QPushButton::clicked, this, &CCopyRecModes::OnOK);
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::IDCANCEL); });
    connect(selectAll, &QPushButton::clicked, this, &CCopyRecModes::OnSelectAll);
    connect(clearAll, &QPushButton::clicked, this, &CCopyRecModes::OnClearAll);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CCopyRecModes::OnCameraSelChanged);
}

// Fills the contents anew on each call, so one object can be run again: the tree is rebuilt and no
// camera is listed at the start.
int CCopyRecModes::DoModal()
{
    OnInitDialog();
    return platform::Prompt().RunModal(*this);
}

// Esc and the close button of the window end here too, so they return the same code as the Cancel
// button and not QDialog's own.
void CCopyRecModes::reject() { done(platform::IDCANCEL); }

void CCopyRecModes::OnInitDialog()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    SetDefaultGuiFont(this);
    setFont(font);
    SetDlgCaptionLangText(this, kCopyRecModesSection);
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QString());
    SetDlgItemLangText(this, IDC_OK, u"COMMON", u"ok", QString());
    SetDlgItemLangText(this, IDC_SELECT_ALL, kCopyRecModesSection, u"btn_select_all", QString());
    SetDlgItemLangText(this, IDC_CLEAR_ALL, kCopyRecModesSection, u"btn_clear_all", QString());

    modeList_->setFont(font);
    SetReportColumns(
        modeList_, kCopyRecModesSection,
        {{u"grid_record_mode", u"Recording mode", kModeColumnWidth}, {u"grid_events", u"Events", kEventsColumnWidth}});
    modeList_->clear();

    listed_ = nullptr;
    // Filling the tree may change its selection; without the blocker that would run
    // OnCameraSelChanged before the user has picked a camera.
    const QSignalBlocker block(tree_);
    if (cameras_)
        FillCameraTree(tree_, *cameras_, camera_);
    else
        tree_->clear();
    tree_->expandToDepth(0);
}

void CCopyRecModes::OnCameraSelChanged()
{
    const CCameraInfo* camera = SelectedTreeCamera(tree_, cameras_);
    // A selection that gives no camera leaves both the list and listed_ alone, so the two still
    // agree and OK copies what is on screen.
    if (!camera)
        return;
    listed_ = camera;
    FillModeList(*camera);
}

void CCopyRecModes::FillModeList(const CCameraInfo& camera)
{
    modeList_->clear();
    const RecordModeList& modes = camera.GetRecordModes();
    const RecordEventList& events = camera.GetRecordEvents();
    for (size_t i = 0; i < modes.size(); ++i) {
        QStringList names;
        for (const RecordEventInfo& e : events) {
            // An event belongs to a mode when its mask shares a bit with the mode's event set: a
            // set of 5 lists the events with masks 1 and 4.
            if (e.Mask() & modes[i].EventSet())
                names << e.Name();
        }
        // The row carries the mode's position in the camera's list, which OnOK reads back for
        // CopyModes.
        AddCheckRow(modeList_, {modes[i].Name(), names.join(QStringLiteral("; "))}, static_cast<int>(i), false);
    }
}

void CCopyRecModes::CheckAll(bool checked)
{
    for (int r = 0; r < modeList_->topLevelItemCount(); ++r)
        modeList_->topLevelItem(r)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CCopyRecModes::OnSelectAll() { CheckAll(true); }

void CCopyRecModes::OnClearAll() { CheckAll(false); }

void CCopyRecModes::OnOK()
{
    // With no camera listed or a target missing, OK copies nothing and still returns IDOK.
    if (listed_ && camera_ && modes_ && events_) {
        std::vector<int> positions;
        for (int r = 0; r < modeList_->topLevelItemCount(); ++r) {
            const QTreeWidgetItem* row = modeList_->topLevelItem(r);
            if (row->checkState(0) != Qt::Unchecked)
                positions.push_back(RowPosition(row));
        }
        const ModeCopyResult result = CopyModes(*camera_, *listed_, positions, *modes_, *events_);
        // Modes left out for want of a mask are reported in one message after the copying, and the
        // dialog closes with IDOK all the same.
        if (result.outOfMasks > 0) {
            const QString text = LangText(kCopyRecModesSection, u"msg_no_more_events",
                                          QStringLiteral("Some recording modes were not copied: a camera can use at "
                                                         "most %d events of other cameras."));
            platform::ShowMessage(
                this, platform::FormatText(text, {kExternalMaskCount}),
                LangText(kCopyRecModesSection, u"dlg_caption", QStringLiteral("Copy recording modes")),
                platform::MB_OK | platform::MB_ICONINFORMATION);
        }
    }
    done(platform::IDOK);
}
