/*
 * Edits a set of schedules in a modal dialog and hands the result to the view as XML. The owner's
 * XML is read into store_ first, then RunModal builds the texts and the list and runs the dialog.
 * current_ names the schedule whose values the controls show; edits live only in the controls
 * until StoreCurrentSchedule copies them to store_, so that has to happen before another schedule
 * is shown or the store is written. The flags filling_, showing_ and initialised_ keep changes
 * made by the code from counting as the operator's.
 */
#include "events/GeneralScheduleDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ctime>

#include "common/AudioStores.h"
#include "common/Language.h"
#include "common/XmlHelpers.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "view/ViewMessages.h"
#include "view/ViewWindow.h"
#include "widgets/ModalRun.h"

namespace {

constexpr QStringView kGeneralScheduleDlgSection = u"GENERAL_SCHEDULE";
constexpr int kNumberWidth = 40;
constexpr int kListWidth = 200;
// Delay between the double click or Add and the opening of the name edit, so that the edit opens
// from the event loop and not inside the handler that asked for it.
constexpr int kRenameDelayMs = 60;
// Handed out in place of the store's XML when the store was not loaded or cannot be written.
const QString kUnwritten = QStringLiteral("<schedule />");

// Indexed like the day boxes, so the order must match the days of a schedule: Sunday is 0 and
// "hol" is 7. The same keys look up the short day names and serve as their fallback text.
constexpr const char16_t* kDayKeys[CGeneralSchedule::kDays] = {u"sun", u"mon", u"tue", u"wed",
                                                               u"thu", u"fri", u"sat", u"hol"};

// Drops the milliseconds; the slot editors show whole seconds.
QDateTime ToDateTime(const SYSTEMTIME& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond));
}

SYSTEMTIME ToSystemTime(const QDateTime& local)
{
    SYSTEMTIME t;
    const QDate date = local.date();
    const QTime time = local.time();
    t.wYear = static_cast<WORD>(date.year());
    t.wMonth = static_cast<WORD>(date.month());
    t.wDay = static_cast<WORD>(date.day());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME counts Sunday as 0 to Saturday as 6. The
    // remainder maps one to the other: Sunday 7 % 7 = 0, Wednesday 3 % 7 = 3.
    t.wDayOfWeek = static_cast<WORD>(date.dayOfWeek() % 7);
    t.wHour = static_cast<WORD>(time.hour());
    t.wMinute = static_cast<WORD>(time.minute());
    t.wSecond = static_cast<WORD>(time.second());
    return t;
}

using dlgitem::Button;

}  // namespace

// The dialog gets no Qt parent here. The owner is kept apart because ApplyChanges looks up the
// view's message target through it, while RunModal is told separately which window to run over.
CGeneralScheduleDlg::CGeneralScheduleDlg(int mode, QWidget* owner) : QDialog(nullptr), mode_(mode), owner_(owner)
{
    setObjectName(QString::number(IDD));
    BuildControls();
    renameTimer_ = new QTimer(this);
    renameTimer_->setSingleShot(true);
    renameTimer_->setInterval(kRenameDelayMs);
    // current_ is read when the timer fires, not when it was started, so the edit opens on the
    // schedule shown by then, and not at all if there is none.
    connect(renameTimer_, &QTimer::timeout, this, [this] {
        if (current_)
            RenameInPlace();
    });
}

// The filter of an open name edit sits on the application, which outlives the dialog, so it is
// taken off here if the dialog goes while the edit is open.
CGeneralScheduleDlg::~CGeneralScheduleDlg()
{
    if (renameEdit_)
        qApp->removeEventFilter(this);
}

// ---- Controls ---------------------------------------------------------------------------------

void CGeneralScheduleDlg::BuildControls()
{
    auto* top = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    top->addLayout(body);

    // The schedule list with Add and Delete.
    auto* left = new QVBoxLayout;
    body->addLayout(left);
    auto* label = new QLabel(QStringLiteral("Schedule list"), this);
    label->setObjectName(QString::number(IDC_LIST_LABEL));
    left->addWidget(label);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QString::number(IDC_LIST));
    list_->setColumnCount(2);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAllColumnsShowFocus(true);
    list_->setMinimumWidth(kListWidth);
    list_->header()->setStretchLastSection(true);
    left->addWidget(list_, 1);
    auto* listButtons = new QHBoxLayout;
    left->addLayout(listButtons);
    add_ = Button(this, IDC_ADD, QStringLiteral("Add"));
    delete_ = Button(this, IDC_DELETE, QStringLiteral("Delete"));
    listButtons->addWidget(add_);
    listButtons->addWidget(delete_);
    listButtons->addStretch(1);

    auto* right = new QVBoxLayout;
    body->addLayout(right, 1);

    // Weekly: the eight day boxes.
    auto* weekly = new QGroupBox(QStringLiteral("Weekly"), this);
    weekly->setObjectName(QString::number(IDC_WEEKLY));
    auto* weeklyLayout = new QHBoxLayout(weekly);
    for (std::size_t i = 0; i < days_.size(); ++i) {
        days_[i] = new QCheckBox(QString::fromUtf16(kDayKeys[i]).toUpper(), weekly);
        // All day boxes, slot boxes and slot editors share this one object name, so a lookup by id
        // cannot tell them apart; the code reaches them through days_, slotBoxes_ and slotTimes_.
        days_[i]->setObjectName(QString::number(IDC_RUNTIME));
        weeklyLayout->addWidget(days_[i]);
        // clicked, unlike toggled, is not emitted by setChecked, so filling the boxes in
        // ShowSchedule does not enable Apply.
        connect(days_[i], &QCheckBox::clicked, this, [this] {
            UpdateControls();
            Modified();
        });
    }
    right->addWidget(weekly);

    // Daily: every hour at a minute.
    auto* daily = new QGroupBox(QStringLiteral("Daily"), this);
    daily->setObjectName(QString::number(IDC_DAILY));
    auto* dailyLayout = new QHBoxLayout(daily);
    hourly_ = new QCheckBox(QStringLiteral("Hourly"), daily);
    hourly_->setObjectName(QString::number(IDC_HOURLY));
    auto* oclock = new QLabel(QStringLiteral("O'Clock +"), daily);
    oclock->setObjectName(QString::number(IDC_OCLOCK));
    minute_ = new QLineEdit(daily);
    minute_->setObjectName(QString::number(IDC_MINUTE));
    // Lets in digits only, and also an empty text. There is no upper limit here: ReadControls
    // passes the text on as typed.
    minute_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), minute_));
    minute_->setMaximumWidth(48);
    auto* minutes = new QLabel(QStringLiteral("minutes"), daily);
    minutes->setObjectName(QString::number(IDC_MINUTES));
    dailyLayout->addWidget(hourly_);
    dailyLayout->addSpacing(12);
    dailyLayout->addWidget(oclock);
    dailyLayout->addWidget(minute_);
    dailyLayout->addWidget(minutes);
    dailyLayout->addStretch(1);
    connect(hourly_, &QCheckBox::clicked, this, [this] {
        UpdateControls();
        Modified();
    });
    // textEdited comes from typing only; the setText in ShowSchedule does not raise it.
    connect(minute_, &QLineEdit::textEdited, this, [this] { Modified(); });
    right->addWidget(daily);

    // Specific times: four lines of three slots, slot 3 r + c.
    auto* specific = new QGroupBox(QStringLiteral("Specific time"), this);
    specific->setObjectName(QString::number(IDC_SPECIFIC));
    auto* specificLayout = new QGridLayout(specific);
    for (int slot = 0; slot < CGeneralSchedule::kSlots; ++slot) {
        const auto i = static_cast<std::size_t>(slot);
        slotBoxes_[i] = new QCheckBox(specific);
        slotBoxes_[i]->setObjectName(QString::number(IDC_RUNTIME));
        slotTimes_[i] = new QDateTimeEdit(specific);
        slotTimes_[i]->setObjectName(QString::number(IDC_RUNTIME));
        slotTimes_[i]->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // Each slot takes two grid columns, the box and then its time. Slot 7 gives row 2, column
        // 1, so its box stands in grid column 2 and its time in grid column 3.
        const int row = slot / 3, column = slot % 3;
        specificLayout->addWidget(slotBoxes_[i], row, column * 2);
        specificLayout->addWidget(slotTimes_[i], row, column * 2 + 1);
        connect(slotBoxes_[i], &QCheckBox::clicked, this, [this] {
            UpdateControls();
            Modified();
        });
        // dateTimeChanged is also emitted when ShowSchedule sets the time, so showing_ has to tell
        // that apart from an edit by the operator.
        connect(slotTimes_[i], &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!showing_)
                Modified();
        });
    }
    right->addWidget(specific);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    buttons->addStretch(1);
    QPushButton* ok = Button(this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = Button(this, 2, QStringLiteral("Cancel"));
    apply_ = Button(this, IDC_APPLY, QStringLiteral("Apply"));
    apply_->setEnabled(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply_);

    connect(ok, &QPushButton::clicked, this, &CGeneralScheduleDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CGeneralScheduleDlg::reject);
    connect(apply_, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    // Rebuilding the list changes the selection several times over; FillScheduleList blocks this
    // handler meanwhile and calls OnSelectionChanged once itself at the end.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!filling_)
            OnSelectionChanged();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { renameTimer_->start(); });
}

QString CGeneralScheduleDlg::Caption() const
{
    return mode_ == kFilePlayMode
               ? LangText(kGeneralScheduleDlgSection, u"caption_fileplay", QStringLiteral("File play schedule setup"))
               : LangText(kGeneralScheduleDlgSection, u"caption", QStringLiteral("Schedule setup"));
}

// Runs once, from the first RunModal, and expects the schedules to be in store_ already: it picks
// the first schedule to show and fills the list from there.
void CGeneralScheduleDlg::OnInitDialog()
{
    setWindowTitle(Caption());
    // Finds a control by its id and translates it, with the text given in BuildControls as the
    // fallback. An id that matches no label, button or group box is passed over, since the casts
    // then all give null.
    auto text = [this](int id, QStringView section, QStringView key) {
        QWidget* w = findChild<QWidget*>(QString::number(id));
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(LangText(section, key, label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(LangText(section, key, button->text()));
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            box->setTitle(LangText(section, key, box->title()));
    };
    text(IDC_LIST_LABEL, kGeneralScheduleDlgSection, u"txt_shedule_list");
    text(IDC_WEEKLY, kGeneralScheduleDlgSection, u"weekly");
    text(IDC_DAILY, kGeneralScheduleDlgSection, u"daily");
    text(IDC_HOURLY, kGeneralScheduleDlgSection, u"hourly");
    text(IDC_SPECIFIC, kGeneralScheduleDlgSection, u"specific_time");
    text(IDC_OCLOCK, kGeneralScheduleDlgSection, u"o_clock");
    text(IDC_MINUTES, kGeneralScheduleDlgSection, u"minutes");
    text(IDC_ADD, u"COMMON", u"add");
    text(IDC_DELETE, u"COMMON", u"delete");
    text(1, u"COMMON", u"ok");
    text(2, u"COMMON", u"cancel");
    text(IDC_APPLY, u"COMMON", u"apply");
    defaultName_ = LangText(kGeneralScheduleDlgSection, u"schedule", QStringLiteral("Schedule"));
    for (std::size_t i = 0; i < days_.size(); ++i) {
        const QString key = QString::fromUtf16(kDayKeys[i]);
        days_[i]->setText(LangText(u"WEEK_SHORT", key, key).toUpper());
    }
    list_->setHeaderLabels({LangText(kGeneralScheduleDlgSection, u"column_no", QStringLiteral("No.")),
                            LangText(kGeneralScheduleDlgSection, u"column_name", QStringLiteral("Name"))});
    list_->header()->resizeSection(0, kNumberWidth);
    SetDefaultGuiFont(this);

    generalschedule::RepairOrder(store_);
    // The schedule with the smallest id is shown, and its row selected.
    if (!store_.IsEmpty())
        ShowSchedule(store_.Schedules().begin()->first);
    // Selects the row of the schedule just shown; OnSelectionChanged then finds it equal to
    // current_ and leaves the controls alone.
    FillScheduleList();
    // With an empty store ShowSchedule was not called and the list has no row to select, so this
    // is the call that sets the enabled states.
    UpdateControls();
    // Set last: until now Modified does nothing, so building and filling the dialog leaves Apply
    // disabled.
    initialised_ = true;
}

// ---- What the owner hands in and takes back ---------------------------------------------------

void CGeneralScheduleDlg::SetVirtualEventsXML(const QString& xml)
{
    XmlNode root;
    if (CreateNodeFromXmlText(xml, &root) != S_OK || root.IsNull()) {
        events_.Clear();
        return;
    }
    events_.SetXML(root);
}

void CGeneralScheduleDlg::SetScheduleStoreXML(const QString& xml)
{
    // The id belongs to the store about to be replaced. If it were kept, StoreCurrentSchedule
    // could write the old controls into a new schedule that happens to have the same id.
    current_.reset();
    loadResult_ = generalschedule::ReadScheduleDocument(xml, &store_);
}

void CGeneralScheduleDlg::SetEventDataXML(const QString& xml)
{
    // Cleared before parsing, so unreadable XML leaves no sessions and not those of the previous
    // call. Of each session just the schedule it uses is kept, for the question in OnDelete.
    sessionSchedules_.clear();
    XmlNode root;
    if (CreateNodeFromXmlText(xml, &root) != S_OK || root.IsNull())
        return;
    FilePlaySessionList sessions;
    CFilePlaySessionStore::ParseSessions(root, &sessions);
    for (const FilePlaySession& session : sessions)
        sessionSchedules_.push_back(session.schedule);
}

int CGeneralScheduleDlg::RunModal(QWidget* owner)
{
    if (!initialised_)
        OnInitDialog();
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

// Can be called while ApplyChanges is still waiting for its answer. Modified alone would then be
// undone by the SetModified at the end of the apply, so the flag carries the news over to it.
void CGeneralScheduleDlg::EditsNotTaken()
{
    notTaken_ = true;
    Modified();
}

// On failure the caller still gets a well-formed placeholder along with E_FAIL, so the result has
// to be checked before the text is used as schedules; ApplyChanges sends it on success only.
HRESULT CGeneralScheduleDlg::GetScheduleStoreXML(QString* out) const
{
    if (!out)
        return E_POINTER;
    QString text;
    if (!IsLoaded() || FAILED(store_.GetXmlText(&text))) {
        *out = kUnwritten;
        return E_FAIL;
    }
    *out = text;
    return S_OK;
}

QString CGeneralScheduleDlg::GetScheduleStoreXML() const
{
    QString text;
    GetScheduleStoreXML(&text);
    return text;
}

// ---- The current schedule and the controls ----------------------------------------------------

generalschedule::ScheduleControls CGeneralScheduleDlg::ReadControls() const
{
    // A plain snapshot with no checks. StoreCurrentSchedule compares it with the stored schedule,
    // and UpdateControls derives the enabled states from it.
    generalschedule::ScheduleControls controls;
    for (std::size_t i = 0; i < days_.size(); ++i)
        controls.days[i] = days_[i]->isChecked();
    controls.hourly = hourly_->isChecked();
    controls.minute = minute_->text();
    for (std::size_t i = 0; i < slotBoxes_.size(); ++i) {
        controls.slotChecked[i] = slotBoxes_[i]->isChecked();
        controls.times[i] = ToSystemTime(slotTimes_[i]->dateTime());
    }
    return controls;
}

// Called before the controls are given to another schedule and before the store is sent. Without a
// current schedule, or when its id is no longer in the store, it does nothing.
void CGeneralScheduleDlg::StoreCurrentSchedule()
{
    if (!current_)
        return;
    CGeneralSchedule* schedule = store_.Find(*current_);
    if (!schedule)
        return;
    // Only what the operator changed of the controls is stored: the rest of
    // the schedule stays as it came (its controls would store it anew: a
    // time the recorder keeps as 0 would go back as a day of 2000, as if the
    // operator had changed it).
    generalschedule::StoreChanges(generalschedule::ControlsOf(*schedule), ReadControls(), schedule);
}

// Overwrites the controls without saving them, so callers store the previous schedule first. An id
// that is not in the store counts as none: current_ becomes empty and the controls keep their old
// values, which StoreCurrentSchedule then ignores.
void CGeneralScheduleDlg::ShowSchedule(std::optional<std::int32_t> id)
{
    const CGeneralSchedule* schedule = id ? store_.Find(*id) : nullptr;
    current_ = schedule ? id : std::nullopt;
    if (schedule) {
        const generalschedule::ScheduleControls controls = generalschedule::ControlsOf(*schedule);
        showing_ = true;
        hourly_->setChecked(controls.hourly);
        minute_->setText(controls.minute);
        for (std::size_t i = 0; i < days_.size(); ++i)
            days_[i]->setChecked(controls.days[i]);
        for (std::size_t i = 0; i < slotBoxes_.size(); ++i) {
            slotTimes_[i]->setDateTime(ToDateTime(controls.times[i]));
            slotBoxes_[i]->setChecked(controls.slotChecked[i]);
        }
        showing_ = false;
    }
    UpdateControls();
}

// The states depend on what is checked at the moment, so this has to run after the controls were
// set, and again after each click on a box.
void CGeneralScheduleDlg::UpdateControls()
{
    const generalschedule::ControlStates states =
        generalschedule::ControlStatesFor(current_.has_value(), ReadControls());
    for (QCheckBox* day : days_)
        day->setEnabled(states.days);
    for (std::size_t i = 0; i < slotBoxes_.size(); ++i) {
        slotBoxes_[i]->setEnabled(states.slotChecks);
        slotTimes_[i]->setEnabled(states.pickers[i]);
    }
    hourly_->setEnabled(states.hourly);
    minute_->setEnabled(states.minute);
    delete_->setEnabled(states.remove);
}

void CGeneralScheduleDlg::SetModified(bool modified)
{
    modified_ = modified;
    apply_->setEnabled(modified);
}

// Every edit reports here. Apply is enabled even if the operator puts the old value back, and
// stays so until an apply succeeds.
void CGeneralScheduleDlg::Modified()
{
    if (initialised_)
        SetModified(true);
}

// ---- The list ---------------------------------------------------------------------------------

std::optional<std::int32_t> CGeneralScheduleDlg::SelectedId() const
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    // FillScheduleList keeps the schedule's id in column 0 of the row; the number shown there is
    // only text and need not equal the id.
    return selected.first()->data(0, Qt::UserRole).toInt();
}

QTreeWidgetItem* CGeneralScheduleDlg::RowOf(std::int32_t id) const
{
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toInt() == id)
            return item;
    }
    return nullptr;
}

void CGeneralScheduleDlg::FillScheduleList()
{
    // Without this, clear() could report an empty selection, and OnSelectionChanged would then
    // drop current_ before its row is looked up below.
    filling_ = true;
    list_->clear();
    for (const generalschedule::ScheduleRow& row : generalschedule::ListRows(store_)) {
        auto* item = new QTreeWidgetItem(list_, {row.number, row.name});
        item->setData(0, Qt::UserRole, row.id);
    }
    // The current schedule's row; without one the last row (as when every
    // row is selected in turn), whose schedule the selection change shows.
    QTreeWidgetItem* selected = current_ ? RowOf(*current_) : nullptr;
    if (!selected && list_->topLevelItemCount() > 0)
        selected = list_->topLevelItem(list_->topLevelItemCount() - 1);
    if (selected) {
        list_->setCurrentItem(selected);
        selected->setSelected(true);
        list_->scrollToItem(selected);
    }
    filling_ = false;
    // Brings the controls in line with the row chosen. If current_ is empty and the last row
    // carries id 5, this ends in ShowSchedule(5); if the row is that of current_, nothing is
    // reloaded.
    OnSelectionChanged();
}

void CGeneralScheduleDlg::OnSelectionChanged()
{
    // Must come before ShowSchedule, which overwrites the controls with the newly selected
    // schedule and would lose the edits of the one being left.
    StoreCurrentSchedule();
    const std::optional<std::int32_t> selected = SelectedId();
    if (selected && selected == current_)
        return;
    if (!selected && !current_)
        return;
    ShowSchedule(selected);
}

// ---- Add, rename, delete ----------------------------------------------------------------------

void CGeneralScheduleDlg::OnAdd()
{
    // What the controls show belongs to the schedule shown so far.
    StoreCurrentSchedule();
    const std::int32_t id =
        generalschedule::AddSchedule(store_, defaultName_, static_cast<std::int64_t>(std::time(nullptr)));
    // Makes the new schedule current before the list is rebuilt, so that FillScheduleList selects
    // its row and the delayed rename applies to it.
    ShowSchedule(id);
    FillScheduleList();
    UpdateControls();
    Modified();
    renameTimer_->start();
}

void CGeneralScheduleDlg::RenameInPlace()
{
    // An edit opened now settles a pending one: it must not open over the
    // name once this one has ended.
    renameTimer_->stop();
    if (!current_ || renameEdit_)
        return;
    const CGeneralSchedule* schedule = store_.Find(*current_);
    QTreeWidgetItem* item = RowOf(*current_);
    if (!schedule || !item)
        return;
    // Scrolling comes first because visualItemRect gives the place of the row at the current
    // scroll position. The edit is a child of the viewport and covers the name column of that row.
    list_->scrollToItem(item);
    const QRect row = list_->visualItemRect(item);
    QHeaderView* header = list_->header();
    auto* edit = new QLineEdit(list_->viewport());
    edit->setObjectName(QStringLiteral("rename"));
    edit->setMaxLength(generalschedule::kMaxNameLength);
    edit->setFont(list_->font());
    edit->setText(schedule->name);
    edit->setGeometry(header->sectionViewportPosition(1), row.top(), header->sectionSize(1), row.height());
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    edit->end(false);
    renameEdit_ = edit;
    // Until the edit ends, presses elsewhere decide on the name first.
    qApp->installEventFilter(this);
}

// Returns false only when the name is not acceptable; the edit then stays open with the text as
// typed. True means that no edit is left to settle, also when none was open.
bool CGeneralScheduleDlg::FinishRename()
{
    if (!renameEdit_ || !current_)
        return true;
    const QString name = renameEdit_->text();
    if (!generalschedule::IsAcceptableName(store_, *current_, name))
        return false;
    const bool renamed = generalschedule::Rename(store_, *current_, name);
    EndRename();
    // The list is rebuilt and Apply enabled only if Rename reports a change.
    if (renamed) {
        FillScheduleList();
        Modified();
    }
    return true;
}

// Closes the edit without touching the store. It serves as the cancel for Escape and reject, and
// as the last step of a rename that FinishRename has accepted.
void CGeneralScheduleDlg::EndRename()
{
    if (!renameEdit_)
        return;
    qApp->removeEventFilter(this);
    QLineEdit* edit = renameEdit_;
    renameEdit_ = nullptr;
    edit->hide();
    // Deleted later because this can run from eventFilter while a key press meant for this very
    // edit is being delivered.
    edit->deleteLater();
    list_->setFocus(Qt::OtherFocusReason);
}

// Sees the events of the whole application while the name edit is open. It keeps the edit's
// special keys from the dialog, and turns a press elsewhere into the end of the edit.
bool CGeneralScheduleDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (!renameEdit_)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool inEdit = widget && (widget == renameEdit_ || renameEdit_->isAncestorOf(widget));
    switch (event->type()) {
    case QEvent::KeyPress:
        if (inEdit) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter is consumed even if the name is refused; passed on, it could press the default
            // OK button. Escape is consumed likewise, as it would otherwise close the whole
            // dialog.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FinishRename();
                return true;
            }
            if (key == Qt::Key_Escape) {
                EndRename();
                return true;
            }
            // Tab would move the focus out of the edit while the name is still undecided.
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                return true;
        }
        break;
    case QEvent::MouseButtonPress: {
        // Window-level events are passed on: the widget under the mouse gets
        // the press next and is judged then.
        if (!widget || inEdit)
            break;
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // Other buttons do not settle the name, but their press is swallowed too. After a refused
        // name the edit is still open, so the next press comes here again.
        if (button == Qt::LeftButton || button == Qt::RightButton)
            FinishRename();
        return true;  // the press itself is not passed on
    }
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // While the edit is still open, the release that belongs to a swallowed press is swallowed
        // as well, so the widget does not get a release without its press.
        if (widget && !inEdit)
            return true;
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void CGeneralScheduleDlg::OnDelete()
{
    if (!current_)
        return;
    const std::int32_t id = *current_;
    const CGeneralSchedule* schedule = store_.Find(id);
    const generalschedule::ScheduleUses uses = generalschedule::UsesOf(id, events_, sessionSchedules_);
    // An unused schedule is deleted without a question. One that is in use goes only on an
    // explicit Yes; its users are listed in the question but are not changed here.
    if (schedule && uses.Any()) {
        const QString list = generalschedule::UseList(
            uses,
            LangText(kGeneralScheduleDlgSection, u"msg_err_sessions",
                     QStringLiteral("Scheduled audio file play sessions")),
            LangText(kGeneralScheduleDlgSection, u"msg_err_events", QStringLiteral("Time events generation")));
        const QString question = generalschedule::InUseQuestion(
            LangText(kGeneralScheduleDlgSection, u"msg_err_schedule_is_used",
                     QStringLiteral("The schedule \"%s\" is used for:\n%s\nDo you really want to delete it?")),
            schedule->name, list);
        const int answer = platform::ShowMessage(
            this, question, LangText(kGeneralScheduleDlgSection, u"caption", QStringLiteral("Schedule setup")),
            platform::MB_YESNO | platform::MB_ICONQUESTION);
        if (answer != platform::IDYES)
            return;
    }
    store_.Remove(id);
    // The controls still show the deleted schedule. With no current id, the store step inside
    // FillScheduleList writes them nowhere before the next schedule is shown.
    current_.reset();
    FillScheduleList();
    Modified();
}

// ---- Apply, OK, Cancel ------------------------------------------------------------------------

bool CGeneralScheduleDlg::ApplyChanges()
{
    // Edits still held only by the controls must reach store_ before its XML is made. They stay
    // there if the apply fails, so it can be tried again.
    StoreCurrentSchedule();
    const bool filePlay = mode_ == kFilePlayMode;
    if (!IsLoaded()) {
        const QString text =
            filePlay ? LangText(kGeneralScheduleDlgSection, u"msg_not_loaded_fileplay",
                                QStringLiteral("The file play schedules could not be read, so changes cannot be "
                                               "applied: they would replace every saved schedule."))
                     : LangText(kGeneralScheduleDlgSection, u"msg_not_loaded",
                                QStringLiteral("The schedules could not be read from the NVR, so changes cannot be "
                                               "applied: they would replace every schedule of the NVR."));
        platform::ShowMessage(this, text, Caption(), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    QString xml;
    std::optional<LRESULT> answer;
    // Reset before sending, because EditsNotTaken may set it while SendMessage is running.
    notTaken_ = false;
    if (SUCCEEDED(GetScheduleStoreXML(&xml))) {
        // The view gets the address of the local string, which is valid only until SendMessage
        // returns. If the store could not be written or there is no message target, answer stays
        // empty and counts as a failure below.
        if (platform::MessageTarget* target = ViewMessageTarget(owner_.data()))
            answer = platform::SendMessage(target, WM_VIEW_SCHEDULE_APPLY, static_cast<WPARAM>(mode_),
                                           reinterpret_cast<LPARAM>(&xml));
    }
    // Tested before the general failure, so that the operator does not get a second message for a
    // refusal the view has already explained.
    if (answer && static_cast<HRESULT>(*answer) == kApplyRefusedAndTold)
        return false;  // the view told why; the window keeps its changes
    if (!answer || FAILED(static_cast<HRESULT>(*answer))) {
        const QString text = filePlay ? LangText(kGeneralScheduleDlgSection, u"msg_apply_failed_fileplay",
                                                 QStringLiteral("The file play schedules could not be saved."))
                                      : LangText(kGeneralScheduleDlgSection, u"msg_apply_failed",
                                                 QStringLiteral("The schedules could not be sent to the NVR."));
        platform::ShowMessage(this, text, Caption(), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    SetModified(notTaken_);  // the recorder may have refused it already
    return true;
}

// A name being edited is settled first, so that it is part of what is sent. If the name is refused
// or the apply fails, the dialog stays open. OK sends the schedules even if nothing was modified.
void CGeneralScheduleDlg::accept()
{
    if (renameEdit_ && !FinishRename())
        return;
    if (ApplyChanges())
        QDialog::accept();
}

// Sends nothing and drops a name still being typed, but does not roll back store_: edits already
// stored there remain in the object.
void CGeneralScheduleDlg::reject()
{
    EndRename();
    // A rename asked for just before closing must not open its edit in the closed dialog.
    renameTimer_->stop();
    QDialog::reject();
}
