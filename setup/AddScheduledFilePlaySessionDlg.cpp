/*
 * Runs a modal dialog over private copies of the sessions, groups, files and schedules given to
 * the constructor, and edits one session record. DoModal fills the controls from that record and
 * accept reads them back into it. Box entries carry record ids as item data, so selection goes by
 * id and not by text. Choosing the last entry of the schedule box sends a synchronous message to
 * the view, and a usable answer replaces the dialog's schedules. A default name or another message
 * target has to be set before DoModal.
 */
#include "setup/AddScheduledFilePlaySessionDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "setup/AudioSetupRules.h"
#include "view/ViewMessages.h"
#include "view/ViewWindow.h"
#include "widgets/ModalRun.h"

namespace {

constexpr auto kAddScheduledFilePlaySessionDlgSection = u"ADD_SCHEDULED_FILEPLAY";
using audiosetup::kNameChars;

// No selection gives nullopt, which keeps "nothing chosen" apart from an id of 0.
std::optional<std::int32_t> SelectedId(const QComboBox* box)
{
    if (box->currentIndex() < 0)
        return std::nullopt;
    return box->currentData().toInt();
}

// Clears the selection first, so an id that is not among the first count entries leaves the box
// with nothing selected, and accept then finds no choice there.
void SelectId(QComboBox* box, std::int32_t id, int count)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(-1);
    for (int i = 0; i < count; ++i) {
        if (box->itemData(i).toInt() == id) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

}  // namespace

CAddScheduledFilePlaySessionDlg::CAddScheduledFilePlaySessionDlg(QWidget* viewWindow, FilePlaySessionList sessions,
                                                                 CameraGroupList groups, WaveFileList files,
                                                                 CScheduleStore schedules,
                                                                 std::optional<FilePlaySession> session,
                                                                 QWidget* parent)
    : QDialog(parent),
      viewWindow_(viewWindow),
      sessions_(std::move(sessions)),
      groups_(std::move(groups)),
      files_(std::move(files)),
      schedules_(std::move(schedules)),
      addMode_(!session.has_value())
{
    // addMode_ was set in the initialiser list, before this move takes the record out of session.
    if (session) {
        session_ = std::move(*session);
    } else {
        // The ids in use come from sessions_, which the initialiser list has already filled.
        session_.id = audiosetup::DistinctId(NewRecordId(&session_), audiosetup::IdsOf(sessions_));
        session_.enabled = 1;
    }
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Add scheduled file play session"));
    resize(DluToPixels(QSize(142, 94)));

    name_ = dlgitem::Make<QLineEdit>(this, IDC_NAME);
    name_->setMaxLength(kNameChars);
    auto box = [this](int id) {
        auto* b = dlgitem::Make<QComboBox>(this, id);
        b->setEditable(false);
        return b;
    };
    group_ = box(IDC_GROUP);
    file_ = box(IDC_FILE);
    schedule_ = box(IDC_SCHEDULE);
    ok_ = dlgitem::Make<QPushButton>(this, platform::IDOK);
    ok_->setText(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = dlgitem::Make<QPushButton>(this, platform::IDCANCEL);
    cancel_->setText(QStringLiteral("Cancel"));
    cancel_->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    auto row = [&](int labelId, const char* label, QWidget* field) {
        // Taken once, before the label goes in: adding the label makes rowCount grow, and the
        // field would land one row lower. An empty QGridLayout already reports one row, so the
        // name goes to row 1 and the schedule to row 4.
        const int r = layout->rowCount();
        layout->addWidget(dlgitem::Label(this, labelId, QString::fromLatin1(label)), r, 0);
        layout->addWidget(field, r, 1);
    };
    row(IDC_NAME_LABEL, "Name", name_);
    row(IDC_GROUP_LABEL, "Group", group_);
    row(IDC_FILE_LABEL, "File", file_);
    row(IDC_SCHEDULE_LABEL, "Schedule", schedule_);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    layout->addLayout(bottom, layout->rowCount(), 0, 1, 2);
    layout->setColumnStretch(1, 1);

    connect(ok_, &QPushButton::clicked, this, &CAddScheduledFilePlaySessionDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CAddScheduledFilePlaySessionDlg::reject);
    // textEdited reports typing and not setText, so ShowSession filling the edit does not enable
    // OK.
    connect(name_, &QLineEdit::textEdited, this, [this] {
        StripRestrictedChars(name_, 0, kFileNameRestrictedChars);
        ok_->setEnabled(true);
    });
    // activated comes with the operator's choice, also when the entry already shown is chosen
    // again; setCurrentIndex does not raise it.
    for (QComboBox* b : {group_, file_, schedule_})
        connect(b, &QComboBox::activated, this, [this, b] { OnComboSelEndOk(b); });
}

// Writes the record and not the edit: ShowSession copies the name into the edit during DoModal, so
// a later call would not show. In edit mode the call does nothing.
void CAddScheduledFilePlaySessionDlg::SetDefaultName(const QString& name)
{
    if (addMode_ && !name.isEmpty())
        session_.name = name.left(kNameChars);
}

int CAddScheduledFilePlaySessionDlg::DoModal(QWidget* owner)
{
    OnInitDialog();
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CAddScheduledFilePlaySessionDlg::OnInitDialog()
{
    SetDefaultGuiFont(this);
    captionText_ = addMode_ ? LangText(kAddScheduledFilePlaySessionDlgSection, u"caption_add",
                                       QStringLiteral("Add scheduled file play session"))
                            : LangText(kAddScheduledFilePlaySessionDlgSection, u"caption_edit",
                                       QStringLiteral("Edit scheduled file play session"));
    setWindowTitle(captionText_);
    SetDlgItemLangText(this, IDC_NAME_LABEL, kAddScheduledFilePlaySessionDlgSection, u"name", QStringLiteral("Name"));
    SetDlgItemLangText(this, IDC_GROUP_LABEL, kAddScheduledFilePlaySessionDlgSection, u"group",
                       QStringLiteral("Group"));
    SetDlgItemLangText(this, IDC_FILE_LABEL, kAddScheduledFilePlaySessionDlgSection, u"file", QStringLiteral("File"));
    SetDlgItemLangText(this, IDC_SCHEDULE_LABEL, kAddScheduledFilePlaySessionDlgSection, u"schedule",
                       QStringLiteral("Schedule"));
    SetDlgItemLangText(this, platform::IDOK, u"COMMON", u"ok", QStringLiteral("OK"));
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QStringLiteral("Cancel"));
    // Needed before FillCombos, which uses it as the text of the schedule box's last entry.
    editItemsText_ = LangText(kAddScheduledFilePlaySessionDlgSection, u"edit_items", QStringLiteral("<Edit items>"));
    errorText_ = LangText(kAddScheduledFilePlaySessionDlgSection, u"errant_data",
                          QStringLiteral("Some fields are empty or invalid.\nPlease fix them."));
    FillCombos(kFillGroups | kFillFiles | kFillSchedules);
    ShowSession();
    // Comes after the filling. OK stays disabled until the operator types in the name or picks
    // from a box, even when a default name is shown.
    ok_->setEnabled(false);
}

// The mask picks the boxes to rebuild, so EditSchedules can refill the schedules without losing
// the chosen group and file. A refilled box selects its first entry by itself, so the caller has
// to set the selection afterwards.
void CAddScheduledFilePlaySessionDlg::FillCombos(int mask)
{
    if (mask & kFillGroups) {
        const QSignalBlocker block(group_);
        group_->clear();
        for (const CameraGroup& g : groups_)
            group_->addItem(g.name, g.id);
    }
    if (mask & kFillFiles) {
        const QSignalBlocker block(file_);
        file_->clear();
        for (const WaveFile& f : files_)
            file_->addItem(f.name, f.id);
    }
    if (mask & kFillSchedules) {
        const QSignalBlocker block(schedule_);
        schedule_->clear();
        for (std::int32_t id : schedules_.ListedIds())
            schedule_->addItem(audiosetup::ScheduleName(schedules_, id), id);
        // Must stay the last entry: the other methods recognise it by its position, count() - 1,
        // and not by its id 0.
        schedule_->addItem(editItemsText_, 0);
    }
}

// With three schedules the schedule box has four entries and the search covers indexes 0 to 2, so
// a schedule id of 0 cannot match the edit-items entry.
void CAddScheduledFilePlaySessionDlg::ShowSession()
{
    {
        const QSignalBlocker block(name_);
        name_->setText(session_.name);
    }
    SelectId(group_, session_.group, group_->count());
    SelectId(file_, session_.file, file_->count());
    // The edit-items entry is never a schedule.
    SelectId(schedule_, session_.schedule, schedule_->count() - 1);
}

void CAddScheduledFilePlaySessionDlg::OnComboSelEndOk(QComboBox* box)
{
    ok_->setEnabled(true);
    if (box == schedule_ && schedule_->count() > 0 && schedule_->currentIndex() == schedule_->count() - 1)
        EditSchedules();
}

// target_ is a QPointer, so a target destroyed meanwhile reads as null and the view window's
// target is used.
platform::MessageTarget* CAddScheduledFilePlaySessionDlg::ViewTarget() const
{
    if (target_)
        return target_;
    return ViewMessageTarget(viewWindow_.data());
}

void CAddScheduledFilePlaySessionDlg::EditSchedules()
{
    // The editor gets the sessions as they were when the dialog opened: it
    // tells which schedules are in use.
    XmlNode sessions;
    QString text;
    if (CFilePlaySessionStore::BuildXML(sessions_, &sessions) == S_OK)
        text = sessions.Xml();
    // The message carries the address of text, which serves as request and answer: the sessions go
    // out in it and the schedules come back in it. The local string is enough because the call
    // returns after the editor has finished.
    const std::optional<LRESULT> answer = platform::SendMessage(ViewTarget(), WM_VIEW_GENERAL_SCHEDULE,
                                                                kScheduleEditorMode, reinterpret_cast<LPARAM>(&text));
    if (answer && *answer == 0) {
        // Parsed into a store of its own, so a text that cannot be read leaves schedules_
        // untouched.
        CScheduleStore reloaded;
        if (SUCCEEDED(reloaded.SetXmlText(text)))
            schedules_ = std::move(reloaded);
        else
            qCWarning(lcSetup) << "The schedule editor gave no readable schedules; the dialog keeps its own";
    } else {
        qCWarning(lcSetup) << "No schedule editor ran";
    }
    // Refilled whatever the outcome, which also takes the box off the edit-items entry.
    FillCombos(kFillSchedules);
    // The last schedule, the entry before the edit-items one; none without schedules.
    const QSignalBlocker block(schedule_);
    // With three schedules count() is 4 and index 2 is the last of them; with none count() is 1
    // and index -1 clears the selection.
    schedule_->setCurrentIndex(schedule_->count() - 2);
}

// A box without a selection reaches ReadSession as an empty optional. The dialog closes through
// QDialog::accept, which is called just when ReadSession takes the choice.
void CAddScheduledFilePlaySessionDlg::accept()
{
    audiosetup::SessionChoice choice;
    choice.name = name_->text();
    choice.group = SelectedId(group_);
    choice.file = SelectedId(file_);
    // The edit-items entry is no choice.
    if (schedule_->currentIndex() >= 0 && schedule_->currentIndex() < schedule_->count() - 1)
        choice.schedule = SelectedId(schedule_);
    if (audiosetup::ReadSession(choice, &session_)) {
        QDialog::accept();
        return;
    }
    platform::ShowMessage(this, errorText_, captionText_, platform::MB_ICONERROR);
}
