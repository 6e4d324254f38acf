/*
 * Runs the handlers page as a chain of three views, where the selected source decides the handler
 * list and the selected handler decides the description. RebuildSources ends in FillHandlers, and
 * FillHandlers ends in Describe, so a change made at one level refreshes the levels after it. Row
 * numbers in the widgets double as indices into the camera list and the handler lists. SetContext
 * and SetCameras supply the data before the window is built. The widget pointers are null outside
 * the window's life, while the edited lists belong to the page or the view and outlast the
 * widgets.
 */
#include "events/EventhandlerDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "events/CopyHandlersDlg.h"
#include "events/HandlerShedulerDlg.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"

using dlgitem::Make;

namespace {

constexpr QStringView kEventhandlerDlgSection = u"EVENT_HANDLERS_NOTEBOOK";

// The source list's columns: key, English title, share of the width in 40ths.
struct HandlerColumn {
    QStringView key;
    QStringView title;
    int fortieths;
};
// The order must match the cells RebuildSources puts into each row. The shares add up to 5 + 7 +
// 12 + 16 = 40, so together the columns take the whole usable width.
constexpr std::array<HandlerColumn, 4> kColumns = {{
    {u"grid_group", u"Group", 5},
    {u"grid_name", u"Name", 7},
    {u"grid_events", u"Events", 12},
    {u"grid_actions", u"Actions", 16},
}};
// Serves both as the list's minimum width and as the basis for the column widths, which are worked
// out once and do not follow a later resize.
constexpr int kSourceListWidth = 520;

}  // namespace

CEventhandlerDlg::CEventhandlerDlg() : PropertyPage(IDD) { SetTitle(QStringLiteral("Event handlers")); }

// Done in this destructor rather than left to the base class: here the members still exist and
// virtual calls still reach this class's overrides.
CEventhandlerDlg::~CEventhandlerDlg() { DestroyWindow(); }

// Stores the view and the schedule page as plain pointers without taking ownership, so both must
// outlive their use by the page. OnInitDialog reads canEdit and login once while building the
// controls; a later call would not redo that part.
void CEventhandlerDlg::SetContext(CNvrAppView* view, bool canEdit, const QString& login,
                                  CHandlerShedulerDlg* schedulePage, HandlerEditRunner edit)
{
    view_ = view;
    canEdit_ = canEdit;
    login_ = login;
    schedulePage_ = schedulePage;
    edit_ = std::move(edit);
}

void CEventhandlerDlg::SetCameras(const CameraList& cameras) { cameras_.SetCameraList(cameras, 1); }

// Without a view this returns a lock that holds no mutex, so callers can take it unconditionally.
// The result must be kept in a named variable, because a discarded one unlocks at once. The mutex
// is recursive, so code called under the lock may take it again on the same thread.
std::unique_lock<std::recursive_mutex> CEventhandlerDlg::LockView() const
{
    if (!view_)
        return {};
    return std::unique_lock(view_->State().cameraLock);
}

// The parent for the dialogs this page opens: the window active at that moment, or the page's own
// window when the application has none active.
QWidget* CEventhandlerDlg::Owner() const
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : Window();
}

// Maps the selected row straight to a camera index. With three cameras, rows 0 to 2 give cameras
// and row 3, the System row, falls past the end and gives null. No selection also gives null, so
// callers treat that case as System.
CCameraInfo* CEventhandlerDlg::SelectedSource() const
{
    if (!sources_)
        return nullptr;
    const QList<QTreeWidgetItem*> selected = sources_->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int row = sources_->indexOfTopLevelItem(selected.first());
    const auto& cameras = cameras_.GetList();
    return row >= 0 && row < static_cast<int>(cameras.size()) ? cameras[static_cast<std::size_t>(row)].get() : nullptr;
}

// Never returns null, so callers may dereference the result directly. The pointer leads to the
// live list, not a copy, and edits through it take effect there. The const_cast is needed only
// because this method is const while its callers edit the list.
EventHandlerList* CEventhandlerDlg::SourceHandlers(CCameraInfo* source) const
{
    if (source)
        return &source->GetEventHandlers();
    return view_ ? &view_->State().clientHandlers : const_cast<EventHandlerList*>(&noSystem_);
}

int CEventhandlerDlg::SelectedHandler() const { return handlers_ ? handlers_->currentRow() : -1; }

// ---- Initialisation ------------------------------------------------------------------------

void CEventhandlerDlg::OnInitDialog(QWidget& window)
{
    // 4 first: the rows and texts every list below shows.
    LocalizeEventTables();
    LoadHandlerTexts();
    // Kept as a member because RebuildSources and Describe need the same texts each time they run.
    texts_ = GetHandlerTexts();
    timeEventLabel_ =
        handlersheet::TimeEventLabel(LangText(u"LIVE_STR", u"virtual_event", QStringLiteral("Time event %d"), 249));

    auto* layout = new QVBoxLayout(&window);
    AddNoPrivilegeNotice(window, *layout, IDC_NO_RIGHT, login_, !canEdit_);

    layout->addWidget(dlgitem::Label(&window, IDC_TXT_SOURCE, QStringLiteral("Event source")));
    sources_ = Make<QTreeWidget>(&window, IDC_SOURCES);
    sources_->setRootIsDecorated(false);
    sources_->setSelectionMode(QAbstractItemView::SingleSelection);
    sources_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sources_->setAllColumnsShowFocus(true);
    // The rows must stay in camera order, since SelectedSource uses the row number as an index.
    // Sorting would pair a row with the wrong camera.
    sources_->setSortingEnabled(false);
    sources_->header()->setSectionsClickable(false);
    sources_->setMinimumWidth(kSourceListWidth);
    QStringList titles;
    for (const HandlerColumn& c : kColumns)
        titles << LangText(kEventhandlerDlgSection, c.key, c.title.toString());
    sources_->setHeaderLabels(titles);
    // Room is kept for a vertical scroll bar so that the columns still fit when one appears. With
    // a bar of 16 pixels, 504 are left and the columns get 63, 88, 151 and 201. Multiplying before
    // dividing matters, as 5 / 40 alone would be 0 in integers.
    const int usable = kSourceListWidth - sources_->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < static_cast<int>(kColumns.size()); ++i)
        sources_->setColumnWidth(i, usable * kColumns[static_cast<std::size_t>(i)].fortieths / 40);
    layout->addWidget(sources_, 1);

    auto* lower = new QGridLayout;
    lower->addWidget(dlgitem::Label(&window, IDC_TXT_HANDLERS, QStringLiteral("Event handlers")), 0, 0);
    lower->addWidget(dlgitem::Label(&window, IDC_TXT_DESCRIPTION, QStringLiteral("Description")), 0, 1);
    handlers_ = Make<QListWidget>(&window, IDC_HANDLERS);
    handlers_->setSelectionMode(QAbstractItemView::SingleSelection);
    lower->addWidget(handlers_, 1, 0);
    description_ = Make<QTextEdit>(&window, IDC_DESCRIPTION);
    description_->setReadOnly(true);
    description_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    description_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette brown = description_->palette();
    // The colour goes into the palette, so it covers all text without a colour of its own.
    // Describe then overrides it for the headings.
    brown.setColor(QPalette::Text, QColor::fromRgb(kDescriptionColour));
    description_->setPalette(brown);
    lower->addWidget(description_, 1, 1);
    auto* buttons = new QHBoxLayout;
    add_ = Make<QPushButton>(&window, IDC_ADD);
    add_->setText(QStringLiteral("Add"));
    modify_ = Make<QPushButton>(&window, IDC_MODIFY);
    modify_->setText(QStringLiteral("Modify"));
    delete_ = Make<QPushButton>(&window, IDC_DELETE);
    delete_->setText(QStringLiteral("Delete"));
    copyFrom_ = Make<QPushButton>(&window, IDC_COPY_FROM);
    copyFrom_->setText(QStringLiteral("Copy from..."));
    for (QPushButton* b : {add_, modify_, delete_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(copyFrom_);
    lower->addLayout(buttons, 2, 0, 1, 2);
    layout->addLayout(lower, 1);

    SetDlgItemLangText(&window, IDC_TXT_SOURCE, kEventhandlerDlgSection, u"txt_event_source", QString());
    SetDlgItemLangText(&window, IDC_TXT_HANDLERS, kEventhandlerDlgSection, u"txt_event_handlers", QString());
    SetDlgItemLangText(&window, IDC_TXT_DESCRIPTION, kEventhandlerDlgSection, u"txt_description", QString());
    SetDlgItemLangText(&window, IDC_COPY_FROM, kEventhandlerDlgSection, u"btn_copy_from", QString());
    SetDlgItemLangText(&window, IDC_ADD, u"COMMON", u"add", QString());
    SetDlgItemLangText(&window, IDC_MODIFY, u"COMMON", u"modify", QString());
    SetDlgItemLangText(&window, IDC_DELETE, u"COMMON", u"delete", QString());

    // The window is the context object of these connections, so they end with it and no lambda can
    // run on behalf of a destroyed window.
    QObject::connect(sources_, &QTreeWidget::itemSelectionChanged, &window, [this] { FillHandlers(); });
    QObject::connect(handlers_, &QListWidget::currentRowChanged, &window, [this] { Describe(); });
    QObject::connect(handlers_, &QListWidget::itemChanged, &window,
                     [this](QListWidgetItem* item) { OnHandlerChanged(item); });
    QObject::connect(add_, &QPushButton::clicked, &window, [this] { OnAdd(); });
    QObject::connect(modify_, &QPushButton::clicked, &window, [this] { OnModify(); });
    QObject::connect(delete_, &QPushButton::clicked, &window, [this] { OnDelete(); });
    QObject::connect(copyFrom_, &QPushButton::clicked, &window, [this] { OnCopyFrom(); });

    // Fills all three views and sets the first enabled states, so it must come before the loop
    // below, which reads them.
    RebuildSources();
    // Only ever narrows the states set by FillHandlers: a button disabled for an empty list stays
    // disabled. The handler list and Add are covered here because FillHandlers does not set their
    // state.
    for (QWidget* w : {static_cast<QWidget*>(handlers_), static_cast<QWidget*>(copyFrom_),
                       static_cast<QWidget*>(add_), static_cast<QWidget*>(modify_), static_cast<QWidget*>(delete_)})
        w->setEnabled(w->isEnabled() && canEdit_);
}

// The widgets are not deleted here, only forgotten. The null pointers are what the guards in the
// other methods test.
void CEventhandlerDlg::OnDestroyWindow()
{
    sources_ = nullptr;
    handlers_ = nullptr;
    description_ = nullptr;
    add_ = modify_ = delete_ = copyFrom_ = nullptr;
}

// ---- The lists -----------------------------------------------------------------------------

void CEventhandlerDlg::RebuildSources()
{
    if (!sources_)
        return;
    int row = -1;
    // The selection is remembered by position, which is enough because the number and order of
    // sources do not depend on handler edits.
    if (const QList<QTreeWidgetItem*> selected = sources_->selectedItems(); !selected.isEmpty())
        row = sources_->indexOfTopLevelItem(selected.first());
    std::vector<handlersheet::SourceRow> rows;
    {
        // The lock covers only the building of the row texts. The widgets are filled afterwards
        // from these copies, so event workers do not wait for the user interface.
        const auto lock = LockView();
        rows = handlersheet::BuildSourceRows(cameras_.GetList(), *SourceHandlers(nullptr), texts_, timeEventLabel_);
    }
    {
        // Clearing and reselecting would otherwise emit selection changes for half-built states,
        // each refilling the handler list. The one call to FillHandlers after this block replaces
        // them.
        const QSignalBlocker block(sources_);
        sources_->clear();
        for (const handlersheet::SourceRow& r : rows)
            new QTreeWidgetItem(sources_, {r.group, r.name, r.events, r.actions});
        // Covers the first fill, when nothing was selected (-1), and a remembered row that no
        // longer exists. The code below relies on at least one row, which the System source
        // provides.
        if (row < 0 || row >= sources_->topLevelItemCount())
            row = 0;
        QTreeWidgetItem* item = sources_->topLevelItem(row);
        sources_->setCurrentItem(item);
        item->setSelected(true);
        sources_->scrollToItem(item);
    }
    FillHandlers();
}

void CEventhandlerDlg::FillHandlers()
{
    if (!handlers_)
        return;
    CCameraInfo* source = SelectedSource();
    const EventHandlerList& list = *SourceHandlers(source);
    {
        // Without this, setFlags would already report a change while the new box still reads as
        // unchecked, and OnHandlerChanged would take that for the user's click and clear enabled
        // in the record.
        const QSignalBlocker block(handlers_);
        handlers_->clear();
        for (const auto& handler : list) {
            // An empty slot still gets a row, unnamed and unchecked, so that row numbers keep
            // matching list indices.
            auto* item = new QListWidgetItem(handler ? handler->name : QString(), handlers_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(handler && handler->enabled ? Qt::Checked : Qt::Unchecked);
        }
        // The first handler is selected after every refill; the earlier selection is not restored.
        if (!list.empty())
            handlers_->setCurrentRow(0);
    }
    modify_->setEnabled(canEdit_ && !list.empty());
    delete_->setEnabled(canEdit_ && !list.empty());
    // Copying needs a camera as its target, so the button is off for System. OnCopyFrom makes the
    // same test.
    copyFrom_->setEnabled(canEdit_ && source);
    Describe();
}

// Called for any change of an item, not just its check box, so the new state is compared with the
// record before anything is written.
void CEventhandlerDlg::OnHandlerChanged(QListWidgetItem* item)
{
    const int row = handlers_ ? handlers_->row(item) : -1;
    EventHandlerList& list = *SourceHandlers(SelectedSource());
    if (row < 0 || row >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(row)])
        return;
    const std::int32_t checked = item->checkState() == Qt::Checked ? 1 : 0;
    EventHandlerRecord& handler = *list[static_cast<std::size_t>(row)];
    // Compares truth values rather than numbers: a record holding 2 with a ticked box counts as
    // unchanged and keeps its 2.
    if ((handler.enabled != 0) != (checked != 0)) {
        {
            const auto lock = LockView();
            handler.enabled = checked;
        }
        SetModified();
    }
}

void CEventhandlerDlg::Describe()
{
    if (!description_)
        return;
    const int row = SelectedHandler();
    CCameraInfo* source = SelectedSource();
    const EventHandlerList& list = *SourceHandlers(source);
    if (row < 0 || row >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(row)]) {
        description_->clear();
        return;
    }
    handlersheet::Description d;
    {
        const auto lock = LockView();
        // Whether a source is given tells the rules if the handler belongs to a camera or to the
        // client itself.
        d = handlersheet::DescribeHandler(*list[static_cast<std::size_t>(row)], source != nullptr, texts_);
    }
    QString plain = d.text;
    // The heading positions are applied to the document, where a line break counts as one
    // character. In "A\r\nB" the B is at 3 in the raw text but at 2 in the document.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    description_->setPlainText(plain);
    QTextCharFormat heading;
    heading.setFontWeight(QFont::Bold);
    heading.setForeground(Qt::black);
    // Each heading is selected from first to first + length, and merging changes only weight and
    // colour within that range.
    for (const auto& [first, length] : d.headings) {
        QTextCursor cursor(description_->document());
        cursor.setPosition(first);
        cursor.setPosition(first + length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(heading);
    }
    description_->moveCursor(QTextCursor::Start);
}

// ---- The buttons ---------------------------------------------------------------------------

void CEventhandlerDlg::OnAdd()
{
    if (!canEdit_ || !edit_ || !handlers_)
        return;
    CCameraInfo* source = SelectedSource();
    EventHandlerList& list = *SourceHandlers(source);
    // The default name is worked out from the list before the new record joins it, so the record
    // does not count itself.
    auto handler = std::make_shared<EventHandlerRecord>(handlersheet::DefaultHandlerName(list));
    {
        const auto lock = LockView();
        // The record joins the list before the dialog opens, so it is already part of the source
        // while being edited. Any result other than OK takes it out again below.
        list.push_back(handler);
    }
    if (edit_(Owner(), handler.get(), source, view_, false, &cameras_) == platform::IDOK) {
        FillHandlers();
        RebuildSources();
        SetModified();
        return;
    }
    const auto lock = LockView();
    // Looked up by pointer instead of assuming the last place, since the list may have changed
    // while the dialog was open. If the record is already gone, nothing happens.
    const auto at = std::find(list.begin(), list.end(), handler);
    if (at != list.end())
        list.erase(at);
}

void CEventhandlerDlg::OnModify()
{
    const int row = SelectedHandler();
    CCameraInfo* source = SelectedSource();
    EventHandlerList& list = *SourceHandlers(source);
    if (!canEdit_ || !edit_ || row < 0 || row >= static_cast<int>(list.size()))
        return;
    // Held here too: the record stays valid whatever the dialog does.
    const std::shared_ptr<EventHandlerRecord> handler = list[static_cast<std::size_t>(row)];
    // A slot can be empty, in which case there is nothing to edit.
    if (!handler)
        return;
    if (edit_(Owner(), handler.get(), source, view_, true, &cameras_) != platform::IDOK)
        return;
    FillHandlers();
    // The edited name, events and actions also appear in the source row, so that list is rebuilt
    // as well.
    RebuildSources();
    SetModified();
}

void CEventhandlerDlg::OnDelete()
{
    const int row = SelectedHandler();
    EventHandlerList& list = *SourceHandlers(SelectedSource());
    if (!canEdit_ || row < 0 || row >= static_cast<int>(list.size()))
        return;
    {
        const auto lock = LockView();
        // Only this list's reference goes. The record itself lives on as long as another list or a
        // running edit still holds it.
        list.erase(list.begin() + row);
    }
    FillHandlers();
    RebuildSources();
    SetModified();
}

void CEventhandlerDlg::OnCopyFrom()
{
    CCameraInfo* target = SelectedSource();
    if (!canEdit_ || !target)
        return;
    CCopyHandlersDlg dialog(target, cameras_.GetList());
    // The dialog runs without the view's lock; the lock is taken only for the copying itself, so
    // workers are not held up while the user chooses.
    if (dialog.DoModal(Owner()) != platform::IDOK || !dialog.ChosenSource())
        return;
    int copied = 0;
    {
        const auto lock = LockView();
        copied = handlersheet::CopyHandlers(*dialog.ChosenSource(), dialog.ChosenIndices(),
                                            &target->GetEventHandlers());
    }
    if (copied > 0)
        SetModified();
    // This also refreshes the handler list, because RebuildSources ends in FillHandlers.
    RebuildSources();
}

// ---- Apply -----------------------------------------------------------------------------------

bool CEventhandlerDlg::OnApply()
{
    // Moves what the schedule grid shows into the schedules first, because the block below hands
    // out a pointer to them.
    if (schedulePage_)
        schedulePage_->StoreGrid();
    platform::MessageTarget* target = view_ ? view_->MessageWindow() : nullptr;
    // Without a living target nothing is sent, and the page still counts as applied.
    if (target && platform::IsMessageTarget(target)) {
        // The view owns the block from here on and deletes it.
        auto* block = new EventHandlersApplyBlock;
        block->kind = 1;
        // The block points into this page instead of carrying copies. That works because
        // SendMessage returns only after the message has been handled, with the page still alive.
        block->cameras = &cameras_;
        block->schedules = schedulePage_ ? &schedulePage_->Schedules() : nullptr;
        const std::optional<LRESULT> answer =
            platform::SendMessage(target, WM_COMMAND, viewcmd::kApplyEventHandlers, reinterpret_cast<LPARAM>(block));
        // Refused (the view's handlers changed meanwhile; it said so): the
        // edits stay to be applied.
        if (answer && *answer != 0)
            return false;
    }
    // The schedules travelled in the same block, so that page is marked too, provided its window
    // was ever created.
    if (schedulePage_ && schedulePage_->HasWindow())
        schedulePage_->MarkApplied();
    SetModified(false);
    return true;
}
