/*
 * Runs a modal editor over working copies of a mode list and an event list, and gives the copies
 * out only after an accepted close. Selecting a mode ticks the events whose mask bits are in its
 * set, and the ticks in turn feed the automatic mode name. Add and Modify go the other way: they
 * join the ticked masks into one set and refuse a set that another mode has. Rows refer to the
 * lists by position, so moved entries need a refill. Typed descriptions live in the rows until
 * TakeDescriptions copies them back, which must happen before the event rows are rebuilt.
 */
#include "setup/EditRecModes.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "setup/CopyRecModes.h"
#include "setup/ExRecModes.h"
#include "setup/LegendDelegate.h"
#include "setup/ReportList.h"

namespace {

const QString kEditRecModesSection = QStringLiteral("EDIT_REC_MODES_DLG");
// Holds the position of the row's mode in modes_. A position is stored, not a pointer, because
// adding or deleting can move the modes.
constexpr int kModePositionRole = Qt::UserRole;

}  // namespace

CEditRecModes::CEditRecModes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Edit  recording modes"));
    setFixedSize(DluToPixels(QSize(373, 221)));

    auto* group = CreateDlgItem<QGroupBox>(this, IDC_GROUP_MODES, QRect(7, 7, 150, 186));
    group->setTitle(QStringLiteral("Recording modes"));
    modeList_ = CreateDlgItem<QListWidget>(this, IDC_MODE_LIST, QRect(14, 19, 136, 130));
    modeList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not own its delegate; the parent given here is what deletes it.
    modeList_->setItemDelegate(new CLegendDelegate(true, modeList_));
    modeList_->setUniformItemSizes(true);
    auto* nameLabel = CreateDlgItem<QLabel>(this, IDC_TXT_MODE_NAME, QRect(14, 155, 40, 8));
    nameLabel->setText(QStringLiteral("Mode name:"));
    nameEdit_ = CreateDlgItem<QLineEdit>(this, IDC_MODE_NAME, QRect(56, 153, 94, 12));
    nameEdit_->setMaxLength(kMaxModeNameLength);
    auto* add = CreateDlgItem<QPushButton>(this, IDC_ADD, QRect(14, 171, 42, 14));
    add->setText(QStringLiteral("Add"));
    modifyButton_ = CreateDlgItem<QPushButton>(this, IDC_MODIFY, QRect(61, 171, 42, 14));
    modifyButton_->setText(QStringLiteral("Modify"));
    deleteButton_ = CreateDlgItem<QPushButton>(this, IDC_DELETE, QRect(108, 171, 42, 14));
    deleteButton_->setText(QStringLiteral("Delete"));

    eventList_ = CreateReportList(this, IDC_EVENT_LIST, QRect(163, 11, 203, 160));
    auto* external = CreateDlgItem<QPushButton>(this, IDC_EXTERNAL_EVENTS, QRect(163, 177, 70, 14));
    external->setText(QStringLiteral("External events"));
    auto* copy = CreateDlgItem<QPushButton>(this, IDC_COPY_FROM, QRect(238, 177, 60, 14));
    copy->setText(QStringLiteral("Copy from..."));

    auto* ok = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(259, 200, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(316, 200, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    // A focused auto-default button would take the Enter key. With this off for the others, Enter
    // stays with OK.
    for (QPushButton* b : {add, modifyButton_, deleteButton_, external, copy, cancel})
        b->setAutoDefault(false);
    // The controls seen inside the frame are its siblings, so the frame has to lie beneath them or
    // it could cover them.
    group->lower();

    connect(add, &QPushButton::clicked, this, &CEditRecModes::OnAdd);
    connect(modifyButton_, &QPushButton::clicked, this, &CEditRecModes::OnModify);
    connect(deleteButton_, &QPushButton::clicked, this, &CEditRecModes::OnDelete);
    connect(external, &QPushButton::clicked, this, &CEditRecModes::OnExternalEvents);
    connect(copy, &QPushButton::clicked, this, &CEditRecModes::OnCopyFrom);
    connect(ok, &QPushButton::clicked, this, [this] { OnCloseCmd(platform::IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCloseCmd(platform::IDCANCEL); });
    connect(nameEdit_, &QLineEdit::textChanged, this, &CEditRecModes::OnModeNameChange);
    connect(modeList_, &QListWidget::itemSelectionChanged, this, &CEditRecModes::OnModeSelectionChanged);
    // itemChanged fires for either column, so an edited description also recomputes the name, from
    // unchanged ticks.
    connect(eventList_, &QTreeWidget::itemChanged, this, [this] { OnEventItemChanged(); });
    connect(eventList_, &QTreeWidget::itemDoubleClicked, this, &CEditRecModes::OnEventDoubleClick);
}

CEditRecModes::~CEditRecModes() = default;

// Clears the result of an earlier run first, so that GetModes and GetEvents cannot hand out lists
// on the strength of a previous OK.
int CEditRecModes::DoModal()
{
    accepted_ = false;
    OnInitDialog();
    const int result = platform::Prompt().RunModal(*this);
    // Both must agree: accepted_ is set only in done, and without it the getters refuse. An IDOK
    // from the prompt service alone is therefore reported as a cancel.
    return result == platform::IDOK && accepted_ ? platform::IDOK : platform::IDCANCEL;
}

bool CEditRecModes::GetModes(RecordModeList* out) const
{
    if (!accepted_ || !out)
        return false;
    *out = modes_;
    return true;
}

bool CEditRecModes::GetEvents(RecordEventList* out) const
{
    if (!accepted_ || !out)
        return false;
    *out = events_;
    return true;
}

void CEditRecModes::OnInitDialog()
{
    // OnInitDialog runs at every DoModal, but the list is to be hooked to its editor once only.
    if (!eventEditor_.GetList()) {
        eventEditor_.SubclassWindow(eventList_);
        eventEditor_.CreateEditor();
    }
    SetDefaultGuiFont(this);

    SetDlgCaptionLangText(this, kEditRecModesSection);
    const struct {
        int id;
        QStringView section;
        QStringView key;
    } texts[] = {
        {IDC_ADD, kEditRecModesSection, u"btn_add"},
        {IDC_MODIFY, kEditRecModesSection, u"btn_modify"},
        {IDC_DELETE, kEditRecModesSection, u"btn_delete"},
        {IDC_EXTERNAL_EVENTS, kEditRecModesSection, u"btn_external_events"},
        {platform::IDOK, u"COMMON", u"ok"},
        {platform::IDCANCEL, u"COMMON", u"cancel"},
        {IDC_GROUP_MODES, kEditRecModesSection, u"group_recording_modes"},
        {IDC_TXT_MODE_NAME, kEditRecModesSection, u"txt_mode_name"},
        {IDC_COPY_FROM, kEditRecModesSection, u"btn_copy"},
    };
    for (const auto& t : texts)
        SetDlgItemLangText(this, t.id, t.section, t.key, QString());
    FitLabelsToText(this);

    SetReportColumns(
        eventList_, kEditRecModesSection,
        {{u"grid_event", u"Event", kEventColumnWidth}, {u"grid_description", u"Description", kDescriptionColumnWidth}});
    // The events come before the modes, because SelectLastMode ends in ShowModeEvents, which ticks
    // rows that must already exist.
    FillEventList();

    QPalette palette = modeList_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    modeList_->setPalette(palette);
    modeList_->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    FillModeList();
    SelectLastMode();
}

void CEditRecModes::FillEventList()
{
    {
        // Without the blocker, adding rows could run OnEventItemChanged on a half-filled list; it
        // is called once at the end instead.
        const QSignalBlocker block(eventList_);
        // An open editor belongs to a row that clear is about to delete. Its text is dropped, so
        // callers that want it run TakeDescriptions first.
        eventEditor_.CancelEdit();
        eventList_->clear();
        for (size_t i = 0; i < events_.size(); ++i)
            AddCheckRow(eventList_, {events_[i].Name(), events_[i].Description()}, static_cast<int>(i), false);
        FitFirstColumn(eventList_);
    }
    // The rows start unchecked: the automatic name follows.
    OnEventItemChanged();
}

void CEditRecModes::FillModeList()
{
    {
        const QSignalBlocker block(modeList_);
        const QSignalBlocker blockSelection(modeList_->selectionModel());
        modeList_->clear();
        for (size_t i = 0; i < modes_.size(); ++i) {
            auto* row = new QListWidgetItem(modes_[i].Name());
            row->setData(kModePositionRole, static_cast<int>(i));
            row->setData(CLegendDelegate::kColourRole, modes_[i].Colour());
            modeList_->addItem(row);
        }
    }
    // The blocked signals keep OnModeSelectionChanged from running, and the new rows have no
    // selection, so the buttons are switched off by hand.
    modifyButton_->setEnabled(false);
    deleteButton_->setEnabled(false);
}

void CEditRecModes::SelectLastMode()
{
    const int last = modeList_->count() - 1;
    if (last < 0)
        return;
    // Selecting the row runs OnModeSelectionChanged, which fills the name field and the event
    // ticks.
    modeList_->setCurrentRow(last, QItemSelectionModel::ClearAndSelect);
    modeList_->scrollToItem(modeList_->item(last));
    modeList_->setFocus();
}

int CEditRecModes::SelectedMode() const
{
    const QList<QListWidgetItem*> selected = modeList_->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int position = selected.front()->data(kModePositionRole).toInt();
    // A position that no longer fits modes_ counts as no selection, so callers may index modes_
    // with any result that is not negative.
    return position >= 0 && static_cast<size_t>(position) < modes_.size() ? position : -1;
}

void CEditRecModes::OnModeSelectionChanged()
{
    const int position = SelectedMode();
    if (position < 0) {
        modifyButton_->setEnabled(false);
        deleteButton_->setEnabled(false);
        return;
    }
    // The name goes in before the ticks: a changed text reaches name_ through textChanged, and
    // each tick that ShowModeEvents then alters asks name_ which name to show.
    nameEdit_->setText(modeList_->selectedItems().front()->text());
    // Rows are filled in the order of modes_, so this row number equals the position that OnModify
    // and OnDelete compare with kFixedRecordModes. The modes before that limit can be selected but
    // not changed.
    const bool changeable = modeList_->row(modeList_->selectedItems().front()) >= kFixedRecordModes;
    modifyButton_->setEnabled(changeable);
    deleteButton_->setEnabled(changeable);
    ShowModeEvents();
}

// Ticks each event whose mask shares a bit with the mode's set and unticks the rest. With masks 1,
// 2 and 4 and a set of 5, the first and third rows are ticked.
void CEditRecModes::ShowModeEvents()
{
    const int position = SelectedMode();
    if (position < 0 || events_.empty())
        return;
    const ULONGLONG set = modes_[static_cast<size_t>(position)].EventSet();
    for (int r = 0; r < eventList_->topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = eventList_->topLevelItem(r);
        const int i = RowPosition(row);
        if (i < 0 || static_cast<size_t>(i) >= events_.size())
            continue;
        // Each change of a check runs the automatic name, as a click does.
        row->setCheckState(0, (events_[static_cast<size_t>(i)].Mask() & set) ? Qt::Checked : Qt::Unchecked);
    }
}

void CEditRecModes::OnEventItemChanged()
{
    std::vector<QString> names;
    for (int r = 0; r < eventList_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = eventList_->topLevelItem(r);
        if (row->checkState(0) != Qt::Unchecked)
            names.push_back(row->text(0));
    }
    // Writing the field fires textChanged when the text differs, so name_ hears of names set here
    // as well as typed ones.
    nameEdit_->setText(name_.OnAutomaticName(AutomaticModeName(names)));
}

void CEditRecModes::OnModeNameChange(const QString& text) { name_.OnNameEdited(text); }

void CEditRecModes::OnEventDoubleClick(QTreeWidgetItem* item, int column)
{
    // Only the description column can be edited; a double click on the event name does nothing
    // here.
    if (column == 1 && item)
        eventEditor_.EditSubItem(1, eventList_->indexOfTopLevelItem(item));
}

// Joins the masks of the ticked rows with OR: ticked masks 1 and 4 give 5, and no ticks give 0.
ULONGLONG CEditRecModes::GetCheckedEventSet() const
{
    ULONGLONG set = 0;
    for (int r = 0; r < eventList_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = eventList_->topLevelItem(r);
        const int i = RowPosition(row);
        if (row->checkState(0) != Qt::Unchecked && i >= 0 && static_cast<size_t>(i) < events_.size())
            set |= events_[static_cast<size_t>(i)].Mask();
    }
    return set;
}

// Returns true, after telling the user, when the set is taken and the caller must stop. Modify
// passes its own position as skip, so that a mode keeping its set does not clash with itself; Add
// passes -1 to compare with every mode.
bool CEditRecModes::CheckDuplicateEventSet(ULONGLONG set, int skip)
{
    const int same = FindModeWithEventSet(modes_, set, skip);
    if (same < 0)
        return false;
    const QString text = LangText(kEditRecModesSection, u"msg_e_legend_already_exists",
                                  QStringLiteral("Recording mode \"%s\" with the same events set already exists. "
                                                 "Please change the set of events and try again."));
    platform::ShowMessage(this, platform::FormatText(text, {modes_[static_cast<size_t>(same)].Name()}),
                          LangText(kEditRecModesSection, u"dlg_caption", QStringLiteral("Edit record modes")),
                          platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

QString CEditRecModes::NameFieldText() const { return nameEdit_->text().left(kMaxModeNameLength); }

void CEditRecModes::OnAdd()
{
    const QString name = NameFieldText();
    if (name.isEmpty())
        return;
    const size_t count = modes_.size();
    const int colour = FindFreeColour(modes_);
    const ULONGLONG set = GetCheckedEventSet();
    if (CheckDuplicateEventSet(set, -1))
        return;
    // A full list or the lack of a free colour ends the call without a message, after the
    // duplicate check has had its say.
    if (count >= kMaxRecordModes || colour < 0)
        return;
    modes_.emplace_back(colour, set, set, name);
    // The refill leaves no mode selected, so the name and ticks stay as entered while Modify and
    // Delete go off.
    FillModeList();
}

void CEditRecModes::OnModify()
{
    const QString name = NameFieldText();
    const int position = SelectedMode();
    // No selection is -1, which falls under the same test as the fixed modes.
    if (name.isEmpty() || position < kFixedRecordModes)
        return;
    const ULONGLONG set = GetCheckedEventSet();
    if (CheckDuplicateEventSet(set, position))
        return;
    RecordModeInfo& mode = modes_[static_cast<size_t>(position)];
    mode.SetEventSet(set);
    mode.SetName(name);
    // Nothing has moved in modes_, so changing the row's text is enough and the selection
    // survives.
    modeList_->selectedItems().front()->setText(mode.Name());
    // The name field is not written here, so no textChanged follows and name_ has to be told
    // directly.
    name_.OnNameEdited(mode.Name());
}

void CEditRecModes::OnDelete()
{
    const int position = SelectedMode();
    if (position < kFixedRecordModes)
        return;
    // Later modes move down by one: after erasing position 5 of 8, the old 6 and 7 become 5 and 6.
    // The stored row positions are wrong until FillModeList has run.
    modes_.erase(modes_.begin() + position);
    FillModeList();
    SelectLastMode();
}

void CEditRecModes::TakeDescriptions()
{
    // Text still in an open editor has to reach its row before the loop reads the rows.
    eventEditor_.CommitEdit();
    for (int r = 0; r < eventList_->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = eventList_->topLevelItem(r);
        const int i = RowPosition(row);
        if (i >= 0 && static_cast<size_t>(i) < events_.size())
            events_[static_cast<size_t>(i)].SetDescription(row->text(1).left(CCustomDrawListView::kMaxText));
    }
}

void CEditRecModes::OnExternalEvents()
{
    TakeDescriptions();
    // The camera's own events stand at the front of events_ and the external ones follow. The
    // iterator is used only before ApplyExternalEvents, which may change the list.
    const auto own = events_.begin() + OwnEventCount(events_);
    CExRecModes dialog(this);
    dialog.SetCameraList(cameras_);
    dialog.AttachCamera(camera_);
    dialog.SetExternalEvents(RecordEventList(own, events_.end()));
    // The external events are left out of the first list, since the dialog may replace them; their
    // bits stay reserved only where a mode uses them.
    dialog.SetReservedMasks(MasksInUse(RecordEventList(events_.begin(), own), modes_));
    if (dialog.DoModal() != platform::IDOK)
        return;
    ApplyExternalEvents(events_, modes_, dialog.GetExternalEvents());
    FillEventList();
    FillModeList();
    SelectLastMode();
}

void CEditRecModes::OnCopyFrom()
{
    TakeDescriptions();
    CCopyRecModes dialog(this);
    dialog.SetCameraList(cameras_);
    dialog.AttachCamera(camera_);
    dialog.SetTargetLists(&modes_, &events_);
    // The dialog was given the working lists themselves, so the rows are rebuilt however it ends.
    // No mode is selected afterwards.
    dialog.DoModal();
    FillEventList();
    FillModeList();
}

void CEditRecModes::OnCloseCmd(int id)
{
    // Cancel skips this step, as the working lists are not handed out then.
    if (id == platform::IDOK)
        TakeDescriptions();
    done(id);
}

// Every way of closing ends here, so accepted_ is settled in one place, and before QDialog::done
// sends its signals.
void CEditRecModes::done(int result)
{
    accepted_ = result == platform::IDOK;
    QDialog::done(result);
}

void CEditRecModes::accept() { OnCloseCmd(platform::IDOK); }

// Escape and the window's close button arrive here through QDialog, and so take the same path as
// the Cancel button.
void CEditRecModes::reject() { OnCloseCmd(platform::IDCANCEL); }
