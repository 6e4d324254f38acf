/*
 * Lets the operator pick one camera and tick some of its event handlers, and hands back the choice
 * without copying anything itself. DoModal clears the last choice, fills the tree and runs the
 * dialog; choosing a camera sets the source list and fills the check-box rows; OK turns the ticked
 * rows into positions. The result rests on row numbers in the list matching positions in the
 * source camera's handler list.
 */
#include "events/CopyHandlersDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "events/HandlerSheetRules.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"

using dlgitem::Make;

namespace {
constexpr QStringView kCopyHandlersDlgSection = u"COPY_HANDLERS_DIALOG";
// Holds a camera's index in cameras_ on child items and -1 on group items.
constexpr int kCameraRole = Qt::UserRole + 1;
}  // namespace

CCopyHandlersDlg::CCopyHandlersDlg(const CCameraInfo* target, const CameraList& cameras, QWidget* parent)
    : QDialog(parent), target_(target), cameras_(cameras)
{
    setObjectName(QString::number(IDD));
    // The template's own caption: the recording-mode copy dialog shares it.
    setWindowTitle(QStringLiteral("Copy recording modes"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    tree_ = Make<QTreeWidget>(this, IDC_TREE);
    tree_->setHeaderHidden(true);
    list_ = Make<QTreeWidget>(this, IDC_LIST);
    list_->setRootIsDecorated(false);
    list_->setColumnCount(2);
    list_->setHeaderLabels({LangText(kCopyHandlersDlgSection, u"grid_handler", QStringLiteral("Handler")),
                            LangText(kCopyHandlersDlgSection, u"grid_description", QStringLiteral("Description"))});
    list_->setColumnWidth(0, 110);
    list_->setColumnWidth(1, 230);
    lists->addWidget(tree_, 1);
    lists->addWidget(list_, 2);
    layout->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    auto* selectAll = Make<QPushButton>(this, IDC_SELECT_ALL);
    selectAll->setText(QStringLiteral("Select all"));
    auto* clearAll = Make<QPushButton>(this, IDC_CLEAR_ALL);
    clearAll->setText(QStringLiteral("Clear all"));
    auto* ok = Make<QPushButton>(this, IDC_OK);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = Make<QPushButton>(this, platform::IDCANCEL);
    cancel->setText(QStringLiteral("Cancel"));
    buttons->addWidget(selectAll);
    buttons->addWidget(clearAll);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(560, 320);

    connect(selectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { CheckAll(false); });
    connect(ok, &QPushButton::clicked, this, &CCopyHandlersDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This follows the current item rather than clicks, so moving through the tree with the
    // keyboard also changes the source camera.
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { OnCameraChosen(current); });
}

CCopyHandlersDlg::~CCopyHandlersDlg() = default;

int CCopyHandlersDlg::DoModal(QWidget* owner)
{
    SetDefaultGuiFont(this);
    QString caption;
    // Zero means the text was found; on any other result the caption set in the constructor stays.
    if (GetLangText(kCopyHandlersDlgSection, u"dlg_caption", &caption, 255) == 0)
        setWindowTitle(caption);
    SetDlgItemLangText(this, IDC_SELECT_ALL, u"COPY_REC_MODES_DLG", u"btn_select_all", QString());
    SetDlgItemLangText(this, IDC_CLEAR_ALL, u"COPY_REC_MODES_DLG", u"btn_clear_all", QString());
    SetDlgItemLangText(this, IDC_OK, u"COMMON", u"ok", QString());
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QString());
    // The dialog object can be run more than once, so the earlier choice is dropped first. After
    // Cancel the positions stay empty, because only OnOk fills them.
    chosenSource_ = nullptr;
    chosenIndices_.clear();
    FillTree();
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CCopyHandlersDlg::FillTree()
{
    // Clearing and filling the tree can change its current item. With signals blocked,
    // OnCameraChosen does not run on a half-built tree, and the source stays null until the
    // operator picks a camera.
    const QSignalBlocker block(tree_);
    tree_->clear();
    list_->clear();
    for (const handlersheet::CopyTreeItem& top : handlersheet::BuildCopyTree(cameras_, target_)) {
        auto* item = new QTreeWidgetItem(tree_, {top.text});
        item->setData(0, kCameraRole, -1);  // a top-level item is never chosen
        for (const auto& [name, camera] : top.children) {
            auto* child = new QTreeWidgetItem(item, {name});
            child->setData(0, kCameraRole, camera);
        }
    }
    tree_->expandAll();
}

void CCopyHandlersDlg::OnCameraChosen(QTreeWidgetItem* item)
{
    // A null or group item leaves the previous camera's rows and source in place, so the two still
    // belong together.
    if (!item || !item->parent())
        return;
    const int index = item->data(0, kCameraRole).toInt();
    // The index is checked before use, and an empty camera slot is passed over like a group item.
    if (index < 0 || index >= static_cast<int>(cameras_.size()) || !cameras_[static_cast<std::size_t>(index)])
        return;
    // This is the address of the camera's own list, not a copy, so the camera must stay alive and
    // its list unchanged until the caller has read the result.
    chosenSource_ = &cameras_[static_cast<std::size_t>(index)]->GetEventHandlers();
    list_->clear();
    // A null handler still gets a blank row; skipping it would shift the later rows away from
    // their positions in the source list.
    for (const auto& handler : *chosenSource_) {
        auto* row = new QTreeWidgetItem(list_);
        row->setText(0, handler ? handler->name : QString());
        row->setText(1, handler ? handlersheet::CopyDescription(*handler) : QString());
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(0, Qt::Unchecked);
    }
}

void CCopyHandlersDlg::CheckAll(bool checked)
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CCopyHandlersDlg::OnOk()
{
    // Row numbers serve directly as handler positions: with rows 0 and 2 ticked the result is {0,
    // 2}. With no camera chosen the list is empty, and OK still closes the dialog.
    chosenIndices_.clear();
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->checkState(0) == Qt::Checked)
            chosenIndices_.push_back(i);
    accept();
}
