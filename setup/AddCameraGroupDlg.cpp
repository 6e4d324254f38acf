/*
 * Edits its own copy of a camera group: the name, and the cameras moved between a list of
 * available ones and a list of grouped ones. The keys in group_.cameras are the working state; a
 * move button changes them and then both lists are rebuilt from them. DoModal fills the texts and
 * lists before the dialog runs, so a default name has to be set earlier. Accepting writes the
 * typed name and the keys of the shown rows back to group_.
 */
#include "setup/AddCameraGroupDlg.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "setup/AudioSetupRules.h"
#include "widgets/ModalRun.h"

using namespace audiosetup;

namespace {

constexpr auto kAddCameraGroupDlgSection = u"ADD_CAMERA_GROUP";
// Column 0 of a row carries the camera's key under this role; the moves and accept() identify
// cameras by it, not by the texts shown.
constexpr int kKeyRole = Qt::UserRole;

QTreeWidget* MakeGroupList(QWidget* parent, int id, QStringView noKey, QStringView nameKey)
{
    auto* list = dlgitem::Make<QTreeWidget>(parent, id);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setColumnCount(2);
    list->setHeaderLabels({LangText(kAddCameraGroupDlgSection, noKey, QStringLiteral("No")),
                           LangText(kAddCameraGroupDlgSection, nameKey, QStringLiteral("Name"))});
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 130);
    return list;
}

using dlgitem::SelectedRow;

// The word for a group name left empty (balloon title and text).
QString EmptyNameTitle()
{
    return LangText(kAddCameraGroupDlgSection, u"msg_empty_name_caps", QStringLiteral("Group name missing"));
}
QString EmptyNameText()
{
    return LangText(kAddCameraGroupDlgSection, u"msg_empty_name", QStringLiteral("Enter a name for the group."));
}

// Optional, so that "no row selected" stays distinct from a key of 0.
std::optional<DWORD> SelectedKey(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return static_cast<DWORD>(selected.front()->data(0, kKeyRole).toULongLong());
}

// Fills a list with rows, keeping the selected row where it still exists.
void FillRows(QTreeWidget* list, const std::vector<CameraRow>& rows)
{
    // Read before clear(), which drops the selection. It is a position, not a key: if row 2 of 5
    // was moved away, the row that followed it is now row 2 and gets selected. If row 4, the last,
    // was moved away, 4 is no longer below the count and nothing is selected.
    const int selected = SelectedRow(list);
    // Without this the refill would emit itemSelectionChanged, and UpdateMoveButtons would switch
    // the arrow buttons halfway through.
    const QSignalBlocker block(list);
    list->clear();
    for (const CameraRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{row.number, row.name});
        item->setData(0, kKeyRole, QVariant::fromValue<qulonglong>(row.key));
        list->addTopLevelItem(item);
    }
    if (selected >= 0 && selected < list->topLevelItemCount()) {
        QTreeWidgetItem* item = list->topLevelItem(selected);
        list->setCurrentItem(item);
        item->setSelected(true);
        list->scrollToItem(item);
    }
}

}  // namespace

// Without a group the dialog is in add mode and starts a new one with a fresh id. The camera list
// is kept as a pointer, so it has to outlive the dialog; null is treated as a list without
// cameras.
CAddCameraGroupDlg::CAddCameraGroupDlg(const CameraList* cameras, std::optional<CameraGroup> group, QWidget* parent)
    : QDialog(parent), cameras_(cameras), addMode_(!group.has_value())
{
    if (group) {
        group_ = std::move(*group);
    } else {
        group_.id = NewRecordId(&group_);
    }
    setObjectName(QString::number(IDD));
    // The English texts given to the widgets here hold only until OnInitDialog replaces them with
    // those of the language.
    setWindowTitle(QStringLiteral("Add group"));
    resize(DluToPixels(QSize(316, 198)));

    name_ = dlgitem::Make<QLineEdit>(this, IDC_NAME);
    name_->setMaxLength(kNameChars);
    available_ = MakeGroupList(this, IDC_AVAILABLE, u"column_no_avail_cameras", u"column_name_avail_cameras");
    grouped_ = MakeGroupList(this, IDC_GROUPED, u"column_no_group_cameras", u"column_name_group_cameras");
    auto button = [this](int id, const char* text) {
        auto* b = dlgitem::Make<QPushButton>(this, id);
        b->setText(QString::fromLatin1(text));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press the arrow button that has the focus. This way Enter goes to OK.
        b->setAutoDefault(false);
        return b;
    };
    add_ = button(IDC_ADD, ">");
    addAll_ = button(IDC_ADD_ALL, ">>");
    remove_ = button(IDC_REMOVE, "<");
    removeAll_ = button(IDC_REMOVE_ALL, "<<");
    ok_ = button(1, "OK");
    ok_->setDefault(true);
    cancel_ = button(2, "Cancel");

    // Three columns: available list, arrow buttons, group list. Only the list row and the two
    // outer columns stretch, so extra space goes to the lists when the dialog grows.
    auto* layout = new QGridLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(dlgitem::Label(this, IDC_NAME_LABEL, QStringLiteral("Group name:")));
    nameRow->addWidget(name_, 1);
    layout->addLayout(nameRow, 0, 0, 1, 3);
    layout->addWidget(dlgitem::Label(this, IDC_AVAILABLE_LABEL, QStringLiteral("Available cameras")), 1, 0);
    layout->addWidget(dlgitem::Label(this, IDC_GROUPED_LABEL, QStringLiteral("Cameras in group")), 1, 2);
    layout->addWidget(available_, 2, 0);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* b : {add_, addAll_, remove_, removeAll_})
        moves->addWidget(b);
    moves->addStretch(1);
    layout->addLayout(moves, 2, 1);
    layout->addWidget(grouped_, 2, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom, 3, 0, 1, 3);
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(2, 1);

    connect(ok_, &QPushButton::clicked, this, &CAddCameraGroupDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CAddCameraGroupDlg::reject);
    connect(add_, &QPushButton::clicked, this, [this] {
        // The key is checked although the button is enabled: a refill leaves the button's state
        // alone, while the selection may have gone with the last row.
        if (const std::optional<DWORD> key = SelectedKey(available_)) {
            AddCamera(&group_.cameras, *key);
            AfterButton();
        }
    });
    connect(addAll_, &QPushButton::clicked, this, [this] {
        if (cameras_)
            AddAllCameras(&group_.cameras, *cameras_);
        AfterButton();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        if (const std::optional<DWORD> key = SelectedKey(grouped_)) {
            RemoveCamera(&group_.cameras, *key);
            AfterButton();
        }
    });
    connect(removeAll_, &QPushButton::clicked, this, [this] {
        group_.cameras.clear();
        AfterButton();
    });
    connect(available_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMoveButtons(available_); });
    connect(grouped_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateMoveButtons(grouped_); });
    // Going back to a list whose row is still selected changes no selection and so emits no
    // signal; the focus event is what switches the arrow buttons then.
    available_->installEventFilter(this);
    grouped_->installEventFilter(this);
    // textEdited comes from the user's typing and not from setText, so filling in the name by code
    // raises no balloon.
    connect(name_, &QLineEdit::textEdited, this, [this] {
        // An emptied name is told as such; restricted characters as theirs.
        if (name_->text().trimmed().isEmpty())
            ShowInputBalloon(name_, EmptyNameTitle(), EmptyNameText());
        else if (!StripRestrictedChars(name_, 0, kFileNameRestrictedChars))
            HideInputBalloon(name_);
        OnNameChanged();
    });
    // Comes on Enter or when the edit loses the focus, unlike textEdited, which comes with each
    // keystroke.
    connect(name_, &QLineEdit::editingFinished, this, &CAddCameraGroupDlg::OnNameEditingFinished);
}

// Has an effect only in add mode and before DoModal, which copies the name into the edit. The name
// is cut to the edit's own limit, since the edit would shorten a longer one and it would then
// differ from group_.name and count as changed.
void CAddCameraGroupDlg::SetDefaultName(const QString& name)
{
    if (addMode_ && !name.isEmpty())
        group_.name = name.left(kNameChars);
}

// The move buttons change group_ at once and Cancel does not undo them, so a caller should take
// the group over only after IDOK.
int CAddCameraGroupDlg::DoModal(QWidget* owner)
{
    OnInitDialog();
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CAddCameraGroupDlg::OnInitDialog()
{
    SetDefaultGuiFont(this);
    setWindowTitle(addMode_ ? LangText(kAddCameraGroupDlgSection, u"caption_add", QStringLiteral("Add group"))
                            : LangText(kAddCameraGroupDlgSection, u"caption_edit", QStringLiteral("Edit group")));
    SetDlgItemLangText(this, IDC_NAME_LABEL, kAddCameraGroupDlgSection, u"group_name", QStringLiteral("Group name:"));
    SetDlgItemLangText(this, IDC_AVAILABLE_LABEL, kAddCameraGroupDlgSection, u"available_cameras",
                       QStringLiteral("Available cameras"));
    SetDlgItemLangText(this, IDC_GROUPED_LABEL, kAddCameraGroupDlgSection, u"grouped_cameras",
                       QStringLiteral("Cameras in group"));
    SetDlgItemLangText(this, 1, u"COMMON", u"ok", QStringLiteral("OK"));
    SetDlgItemLangText(this, 2, u"COMMON", u"cancel", QStringLiteral("Cancel"));
    {
        const QSignalBlocker block(name_);
        name_->setText(group_.name);
    }
    FillLists();
    // Set after the lists are filled: the arrows wait for a selection, and OK waits for the first
    // edit of the name or the first move.
    add_->setEnabled(false);
    remove_->setEnabled(false);
    ok_->setEnabled(false);
}

void CAddCameraGroupDlg::FillLists()
{
    // Takes the place of a null camera list, so that both row builders get a valid reference.
    static const CameraList none;
    const CameraList& cameras = cameras_ ? *cameras_ : none;
    FillRows(available_, AvailableRows(group_.cameras, cameras));
    FillRows(grouped_, GroupRows(group_.cameras, cameras));
}

// ">" follows the available list's selection, "<" the group's; the list
// last used with a selection disables the other direction.
void CAddCameraGroupDlg::UpdateMoveButtons(QTreeWidget* focused)
{
    // With a row selected in both lists, focusing the available list turns ">" on and "<" off, and
    // focusing the group list swaps them. A focused list without a selection switches off its own
    // button only and leaves the other as it is.
    if (focused == available_) {
        const bool selected = SelectedRow(available_) >= 0;
        add_->setEnabled(selected);
        if (selected)
            remove_->setEnabled(false);
    } else if (focused == grouped_) {
        const bool selected = SelectedRow(grouped_) >= 0;
        remove_->setEnabled(selected);
        if (selected)
            add_->setEnabled(false);
    }
}

bool CAddCameraGroupDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == available_)
            UpdateMoveButtons(available_);
        else if (watched == grouped_)
            UpdateMoveButtons(grouped_);
    }
    // Passed on and not consumed, because the list itself still has to handle the focus change.
    return QDialog::eventFilter(watched, event);
}

// Only ever switches OK on. Typing a letter and deleting it makes the name equal again, but OK
// stays enabled, as there may also be moved cameras to save.
void CAddCameraGroupDlg::OnNameChanged() { ok_->setEnabled(name_->text() != group_.name || ok_->isEnabled()); }

// Only here and in accept() does typed text reach group_.name; until then OnNameChanged compares
// with the last name taken over.
void CAddCameraGroupDlg::OnNameEditingFinished()
{
    if (name_->text() != group_.name) {
        group_.name = name_->text().left(kNameChars);
        ok_->setEnabled(true);
    }
}

// Expects group_.cameras to be changed already, since the lists are rebuilt from it. OK is enabled
// even if the click changed nothing, such as "<<" on an empty group.
void CAddCameraGroupDlg::AfterButton()
{
    FillLists();
    ok_->setEnabled(true);
}

void CAddCameraGroupDlg::accept()
{
    // A group without a name cannot be told apart in the session lists.
    if (name_->text().trimmed().isEmpty()) {
        // A name of blanks only also ends here. Returning before QDialog::accept keeps the dialog
        // open, with the focus in the name field.
        platform::ShowMessage(this, EmptyNameText(), windowTitle(), platform::MB_OK | platform::MB_ICONWARNING);
        name_->setFocus();
        return;
    }
    // The name as typed, also when the edit still has the focus; the keys as
    // the group list shows them (keys without a camera are dropped).
    group_.name = name_->text().left(kNameChars);
    // The keys take the order of the rows shown.
    std::vector<DWORD> keys;
    for (int row = 0; row < grouped_->topLevelItemCount(); ++row)
        keys.push_back(static_cast<DWORD>(grouped_->topLevelItem(row)->data(0, kKeyRole).toULongLong()));
    group_.cameras = std::move(keys);
    // Comes last because it ends the modal run, after which the caller may read the group.
    QDialog::accept();
}
