/*
 * Edits one event handler through a working copy: InitDialog loads the record into state_, the
 * lists and parameter editors change that copy, and accept writes it back. Cancelling therefore
 * leaves the record as it was. Each change to the working copy is followed by RebuildSummary,
 * which renders the copy as text whose links lead back into EditEvent and EditAction.
 * RunEventhandlerEdit sets up the dialog's inputs from the view and must do so before DoModal,
 * because InitDialog reads them once.
 */
#include "events/EventhandlerEditDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <type_traits>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "events/ActionParamEditor.h"
#include "events/HandlerEditRunner.h"
#include "platform/Prompt.h"
#include "view/LiveLink.h"
#include "view/NvrAppView.h"
#include "widgets/ModalRun.h"

namespace {

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; anything higher is
// ignored. For example, 0x102030 gives 16, 32, 48.
QColor FromRgb(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Must stay in lower case, since QUrl converts schemes to lower case and the click handler
// compares against this string.
const QString kLinkScheme = QStringLiteral("link");

}  // namespace

CEventhandlerEditDlg::CEventhandlerEditDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("dialogId", IDD);
    setModal(true);
}

CEventhandlerEditDlg::~CEventhandlerEditDlg() = default;

// Needs handler to be set, because InitDialog dereferences it. Every result other than OK is
// folded into IDCANCEL, so callers have only two outcomes to handle.
int CEventhandlerEditDlg::DoModal(QWidget* owner)
{
    if (!handler)
        return platform::IDCANCEL;
    InitDialog();
    return RunModalOver(*this, owner) == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

QString CEventhandlerEditDlg::SummaryText() const { return summaryBox_ ? summaryBox_->toPlainText() : QString(); }

// The row is not checked here. EditEvent calls this only after EventHasStateEditor has accepted
// the row, and EditAction calls its counterpart after its own range test.
QString CEventhandlerEditDlg::EventRowName(int row) const
{
    return state_.eventTable[static_cast<std::size_t>(row)].name.left(handleredit::kMaxRowNameLength);
}

QString CEventhandlerEditDlg::ActionRowName(int row) const
{
    return state_.actionTable[static_cast<std::size_t>(row)].name.left(handleredit::kMaxRowNameLength);
}

void CEventhandlerEditDlg::InitDialog()
{
    // The controls are built once per object; running the dialog again shows the same widgets and
    // the same working copy.
    if (initialised_)
        return;
    initialised_ = true;
    LoadSnapshotCountText();
    texts_ = GetHandlerTexts();
    // The second argument is true for a handler of the client itself, which is what a null source
    // means throughout this dialog.
    state_ = handleredit::LoadWorkingState(*handler, source == nullptr);

    auto* eventsLabel = dlgitem::Make<QLabel>(this, IDC_EVENTS_LABEL, QRect(12, 10, 200, 18));
    eventsLabel->setText(QStringLiteral("Choose events:"));
    events_ = dlgitem::Make<QListWidget>(this, IDC_EVENTS, QRect(12, 30, 220, 250));
    auto* actionsLabel = dlgitem::Make<QLabel>(this, IDC_ACTIONS_LABEL, QRect(244, 10, 200, 18));
    actionsLabel->setText(QStringLiteral("Choose actions:"));
    actions_ = dlgitem::Make<QListWidget>(this, IDC_ACTIONS, QRect(244, 30, 220, 250));

    // The summary box: read-only, its names links, its parameters coloured.
    summaryBox_ = dlgitem::Make<QTextBrowser>(this, IDC_SUMMARY, QRect(476, 30, 260, 250));
    summaryBox_->setReadOnly(true);
    // With this on, the browser would follow a clicked link itself and replace the summary with
    // whatever it loaded. anchorClicked is still emitted when it is off.
    summaryBox_->setOpenLinks(false);
    summaryBox_->setOpenExternalLinks(false);
    summaryBox_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    summaryBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(summaryBox_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // The link's path is an index into summary_.links, as written by RebuildSummary: "link:3"
        // has the path "3" and leads to entry 3. A path that is no number, or is out of range, is
        // ignored.
        if (url.scheme() != kLinkScheme)
            return;
        bool ok = false;
        const int index = url.path().toInt(&ok);
        if (ok && index >= 0 && index < static_cast<int>(summary_.links.size()))
            OnLinkClicked(summary_.links[static_cast<std::size_t>(index)].first,
                          summary_.links[static_cast<std::size_t>(index)].last);
    });

    auto* nameLabel = dlgitem::Make<QLabel>(this, IDC_NAME_LABEL, QRect(12, 294, 150, 20));
    nameLabel->setText(QStringLiteral("Event handler name:"));
    name_ = dlgitem::Make<QLineEdit>(this, IDC_NAME, QRect(166, 292, 298, 22));
    name_->setMaxLength(handleredit::kMaxNameLength);
    name_->setText(handler->name.left(handleredit::kMaxNameLength));
    // textEdited reports typing but not setText. The loaded name is therefore not filtered, and a
    // correction made by code cannot trigger the filter again.
    connect(name_, &QLineEdit::textEdited, this, [this] { StripRestrictedChars(name_, 0, kFileNameRestrictedChars); });

    useSchedule_ = dlgitem::Make<QCheckBox>(this, IDC_USE_SCHEDULE, QRect(12, 326, 150, 20));
    useSchedule_->setText(QStringLiteral("Schedule"));
    schedules_ = dlgitem::Make<QComboBox>(this, IDC_SCHEDULES, QRect(166, 324, 298, 22));
    // Keeps the schedule choice usable only while its box is ticked. toggled fires on changes
    // alone, so the starting state is set separately at the end of InitDialog.
    connect(useSchedule_, &QCheckBox::toggled, schedules_, &QWidget::setEnabled);

    auto* ok = dlgitem::Make<QPushButton>(this, platform::IDOK, QRect(580, 330, 75, 25));
    auto* cancel = dlgitem::Make<QPushButton>(this, platform::IDCANCEL, QRect(661, 330, 75, 25));
    ok->setDefault(true);
    // accept is virtual, so this connection reaches the override below that writes the record
    // back; reject goes straight to closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Caption and texts.
    setWindowTitle(handleredit::Caption(modify, source == nullptr, source ? source->GetName() : QString()));
    SetDlgItemLangText(this, IDC_EVENTS_LABEL, u"EVENTHANDLER_EDIT_DIALOG", u"txt_choose_events", {});
    SetDlgItemLangText(this, IDC_ACTIONS_LABEL, u"EVENTHANDLER_EDIT_DIALOG", u"txt_choose_actions", {});
    SetDlgItemLangText(this, IDC_NAME_LABEL, u"EVENTHANDLER_EDIT_DIALOG", u"txt_event_handler_name", {});
    SetDlgItemLangText(this, IDC_USE_SCHEDULE, u"EVENTHANDLER_EDIT_DIALOG", u"check_sheduler", {});
    ok->setText(LangText(u"COMMON", u"ok", QStringLiteral("OK")));
    cancel->setText(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")));

    // The lists, one item per table row, checked as the handler holds them.
    filling_ = true;
    // Item i, table row i and state row i belong together. OnItemChanged depends on this, so the
    // lists must not be sorted or filtered.
    for (std::size_t i = 0; i < state_.eventTable.size(); ++i) {
        auto* item = new QListWidgetItem(state_.eventTable[i].name, events_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(state_.events[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    for (std::size_t i = 0; i < state_.actionTable.size(); ++i) {
        auto* item = new QListWidgetItem(state_.actionTable[i].name, actions_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(state_.actions[i].checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    // Connected only after filling, so that setting the initial checks does not rebuild the
    // summary once per item.
    connect(events_, &QListWidget::itemChanged, this, &CEventhandlerEditDlg::OnItemChanged);
    connect(actions_, &QListWidget::itemChanged, this, &CEventhandlerEditDlg::OnItemChanged);

    RebuildSummary();

    useSchedule_->setChecked(handler->use_schedule != 0);
    // Added in the order of the schedules vector, because accept uses the combo box index to pick
    // from that vector.
    for (const HandlerSchedule& schedule : schedules)
        schedules_->addItem(schedule.name);
    schedules_->setCurrentIndex(
        handleredit::ScheduleSelection(schedules, handler->use_schedule, handler->schedule_name));
    // Needed because setChecked(false) on a box that is already clear emits no signal, which would
    // leave the combo box enabled.
    schedules_->setEnabled(useSchedule_->isChecked());

    SetDefaultGuiFont(this);
    // The controls sit at fixed positions, so the dialog cannot be resized. The rightmost ones end
    // at 476 + 260 = 736 and 661 + 75 = 736, which leaves the same margin of 12 as on the left.
    setFixedSize(748, 368);
}

// Serves both lists; the item's own list widget tells whether an event or an action was ticked.
// Only the checked flag changes, so parameters already entered survive unticking and ticking
// again.
void CEventhandlerEditDlg::OnItemChanged(QListWidgetItem* item)
{
    if (filling_ || !item)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    if (item->listWidget() == events_) {
        const int row = events_->row(item);
        if (row >= 0 && row < static_cast<int>(state_.events.size()))
            state_.events[static_cast<std::size_t>(row)].checked = checked;
    } else if (item->listWidget() == actions_) {
        const int row = actions_->row(item);
        if (row >= 0 && row < static_cast<int>(state_.actions.size()))
            state_.actions[static_cast<std::size_t>(row)].checked = checked;
    }
    RebuildSummary();
}

// Replaces summary_ and the displayed links together. They must not drift apart, as a link carries
// nothing but its index into summary_.links. Call this after every change of state_.
void CEventhandlerEditDlg::RebuildSummary()
{
    summary_ = handleredit::BuildSummary(state_, texts_);
    QString plain = summary_.text;
    // The link and parameter ranges are used as document positions, where a line break is one
    // character, so the two-character breaks are reduced first.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QTextDocument* document = summaryBox_->document();
    document->clear();
    QTextCursor cursor(document);
    QTextCharFormat normal;
    normal.setForeground(FromRgb(handleredit::kSummaryTextColor));
    cursor.insertText(plain, normal);

    for (std::size_t i = 0; i < summary_.links.size(); ++i) {
        const handleredit::SummaryLink& link = summary_.links[i];
        QTextCursor range(document);
        range.setPosition(link.first);
        // last is exclusive: a link with first 5 and last 9 covers the characters 5 to 8.
        range.setPosition(link.last, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        // The index is all the link needs to store; the third entry, for instance, becomes
        // "link:2".
        format.setAnchorHref(kLinkScheme + QLatin1Char(':') + QString::number(i));
        format.setFontUnderline(true);
        format.setForeground(summaryBox_->palette().link());
        range.mergeCharFormat(format);
    }
    // Runs after the links, so where a parameter lies inside one its colour wins. Merging leaves
    // the anchor in place, and the text stays clickable.
    for (const handleredit::SummaryRange& part : summary_.params) {
        QTextCursor range(document);
        range.setPosition(part.first);
        range.setPosition(part.last, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(FromRgb(handleredit::kSummaryParamColor));
        range.mergeCharFormat(format);
    }
    QTextCursor start(document);
    start.movePosition(QTextCursor::Start);
    summaryBox_->setTextCursor(start);
}

// Finds the link by its range and passes only its row number on, by value. This matters because
// the editors end in RebuildSummary, which replaces summary_ and with it the entry link points to.
void CEventhandlerEditDlg::OnLinkClicked(int first, int last)
{
    const handleredit::SummaryLink* link = handleredit::FindLink(summary_, first, last);
    if (!link)
        return;
    if (link->kind == handleredit::kLinkEvent)
        EditEvent(link->row);
    else
        EditAction(link->row);
}

void CEventhandlerEditDlg::EditEvent(int row)
{
    // Also guards the indexing below, so it has to stay the first step. Events without a state to
    // edit do nothing when clicked.
    if (!handleredit::EventHasStateEditor(state_, row))
        return;
    handleredit::EventRow& event = state_.events[static_cast<std::size_t>(row)];
    // Borrows the on/off editor of the actions with duration and neighbours switched off, so the
    // state is the only value read back.
    COnOffDlg editor(this);
    editor.title = handleredit::EditorTitle(false, EventRowName(row), texts_);
    editor.label = handleredit::EventStateLabel(EventRowName(row), texts_);
    editor.on = event.state;
    editor.has_duration = 0;
    editor.neighbor_mode = kNeighborsNone;
    editor.my_camera = source;
    editor.cameras = cameras;
    if (editor.DoModal(this) != platform::IDOK)
        return;
    event.state = editor.on;
    RebuildSummary();
}

// Every case follows the same path: fill an editor from the working copy, run it, and copy the
// values back on OK. Cancelling returns before anything is copied, so the row keeps its old values
// and the summary is not rebuilt.
void CEventhandlerEditDlg::EditAction(int row)
{
    if (row < 0 || row >= static_cast<int>(state_.actionTable.size()))
        return;
    const ActionTypeInfo& action = state_.actionTable[static_cast<std::size_t>(row)];
    handleredit::ActionRow& values = state_.actions[static_cast<std::size_t>(row)];
    const QString title = handleredit::EditorTitle(true, ActionRowName(row), texts_);

    // Sets the fields every editor shares. It has to run before DoModal, and takeBase is its
    // counterpart afterwards.
    auto setBase = [&](CActionParamEditor& editor) {
        editor.title = title;
        editor.label = action.name;
        editor.neighbor_mode = action.neighbor_mode;
        editor.handle_my_cam = values.handle_my_cam;
        editor.my_camera = source;
        editor.cameras = cameras;
        editor.neighbors = values.neighbors;
    };
    // Called only after OK. It reads back just the two shared values the user can change; the
    // others were inputs.
    auto takeBase = [&](const CActionParamEditor& editor) {
        values.handle_my_cam = editor.handle_my_cam;
        values.neighbors = editor.neighbors;
    };

    switch (action.editor_kind) {
    case kEditorOnOff:
    case kEditorDwellOnly: {
        COnOffDlg editor(this);
        setBase(editor);
        editor.on = values.param;
        editor.has_duration = action.has_duration;
        // Both kinds use the same dialog; the dwell-only kind merely hides the on/off choice, and
        // param still passes through the editor.
        editor.hide_on_off = action.editor_kind == kEditorDwellOnly ? 1 : 0;
        editor.timeout = values.timeout;
        if (editor.DoModal(this) != platform::IDOK)
            return;
        values.param = editor.on;
        values.timeout = editor.timeout;
        takeBase(editor);
        break;
    }
    case kEditorList:
    case kEditorListOnOff: {
        CDropdownDlg editor(this);
        setBase(editor);
        editor.values = actionparam::ActionValueList(action.id, source, ptz);
        editor.value_label = actionparam::ActionValueLabel(action.id, texts_);
        // One param holds both the list choice and the on/off state. It is split here into index
        // and on, and ParamFromListIndex joins the two again after OK, so these calls must agree
        // for each action id.
        editor.index = actionparam::ListIndexFromParam(action.id, values.param);
        editor.chosen_text = values.textparam;
        editor.on = actionparam::ParamOn(values.param) ? 1 : 0;
        editor.has_duration = action.has_duration;
        editor.show_on_off = action.editor_kind == kEditorListOnOff ? 1 : 0;
        editor.timeout = values.timeout;
        // Value lists for the other cameras are built only for actions in which a neighbour
        // carries a value of its own. This must follow the filling of editor.values, which is
        // passed in.
        if (action.neighbor_mode == kNeighborsWithValue) {
            // Stands in when no cameras were given. Being static, it lets the expression below
            // refer to an existing list instead of copying one.
            static const CameraList kNoCameras;
            editor.value_lists = actionparam::NeighborValueLists(
                action.id, actionparam::OtherCameras(cameras ? *cameras : kNoCameras, source), editor.values, ptz);
        }
        if (editor.DoModal(this) != platform::IDOK)
            return;
        values.param = actionparam::ParamFromListIndex(action.id, editor.index, editor.on != 0);
        values.timeout = editor.timeout;
        values.textparam = editor.chosen_text;
        takeBase(editor);
        break;
    }
    case kEditorText: {
        CTextDlg editor(this);
        setBase(editor);
        editor.text = values.textparam;
        if (editor.DoModal(this) != platform::IDOK)
            return;
        values.textparam = editor.text;
        takeBase(editor);
        break;
    }
    // This kind spreads its values over both fields: the file goes in textparam and the repeat
    // value in param.
    case kEditorWaveFile: {
        CSoundEffectDlg editor(this);
        setBase(editor);
        editor.file = values.textparam;
        editor.repeat = values.param;
        editor.has_duration = action.has_duration;
        if (editor.DoModal(this) != platform::IDOK)
            return;
        values.textparam = editor.file;
        values.param = editor.repeat;
        takeBase(editor);
        break;
    }
    // Actions without an editor have nothing to change, so the summary stays as it is.
    default:
        return;
    }
    RebuildSummary();
}

// The only place where the record is written. It happens before the base class closes the dialog,
// so the caller finds the new values as soon as DoModal returns.
void CEventhandlerEditDlg::accept()
{
    if (handler) {
        handleredit::DialogValues values;
        values.name = name_->text();
        values.scheduleChecked = useSchedule_->isChecked();
        const int chosen = schedules_->currentIndex();
        // With nothing selected the index is -1, and chosenSchedule stays empty even if the box is
        // ticked.
        if (chosen >= 0 && chosen < static_cast<int>(schedules.size()))
            values.chosenSchedule = schedules[static_cast<std::size_t>(chosen)].name;
        // The record may be one the view's event workers read, so the write takes the same lock
        // they use. The lock is held for the write only, not while the user edits. Without a view
        // there is no lock to take.
        if (recordLock) {
            std::lock_guard lock(*recordLock);
            handleredit::WriteBack(state_, values, handler);
        } else {
            handleredit::WriteBack(state_, values, handler);
        }
    }
    QDialog::accept();
}

// Fails the build here if the function's signature stops fitting the runner type, instead of at
// the distant place where the two are joined.
static_assert(std::is_convertible_v<decltype(&RunEventhandlerEdit), HandlerEditRunner>,
              "the handlers page opens the dialog through a HandlerEditRunner");

// Builds the dialog on the stack for a single run. The record, source and camera list are
// borrowed, which is enough because the call returns only when the dialog has closed.
int RunEventhandlerEdit(QWidget* owner, EventHandlerRecord* handler, const CCameraInfo* source, CNvrAppView* view,
                        bool modify, const CCameraListHolder<CCameraInfo>* cameras)
{
    if (!handler)
        return platform::IDCANCEL;
    CEventhandlerEditDlg dialog;
    dialog.handler = handler;
    dialog.source = source;
    dialog.modify = modify;
    // Points at the holder's list without copying it; a null holder gives a null list, which
    // EditAction allows for.
    dialog.cameras = cameras ? &cameras->GetList() : nullptr;
    if (view) {
        ViewState& state = view->State();
        {
            std::lock_guard lock(state.cameraLock);
            // Copied under the lock, so the combo box and accept work on the same fixed list even
            // if the view's schedules change during the edit.
            dialog.schedules = state.handlerSchedules;
        }
        dialog.recordLock = &state.cameraLock;
        // Asks for a camera's lists only when an editor needs them, making a fresh link to the
        // first live control on each call. Any kind other than Tours asks for presets. When no
        // view is given, ptz stays unset.
        dialog.ptz = [view](std::uint32_t key, actionparam::PtzKind kind) -> std::optional<QString> {
            const LiveLink live(view->State().controls.live[0]);
            return live.PtzList(static_cast<LONG>(key),
                                kind == actionparam::PtzKind::Tours ? PtzListKind::Tours : PtzListKind::Presets);
        };
    }
    return dialog.DoModal(owner);
}
