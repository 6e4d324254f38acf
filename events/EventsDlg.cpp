/*
 * Lists recorder events as they arrive, edits the filter that picks them, and runs event searches.
 * AddEvent takes events from other threads too: they wait under pendingLock_ until DrainPending
 * lists them on the GUI thread. shown_ and baseline_ hold what the Log page was last drawn from,
 * so ApplyLogFilter can send the operator's changes rather than the whole page. Create must come
 * before Show and before events are listed, because exists_ gates both; OnClose clears it again. A
 * search request blocks on its own thread while a nested event loop keeps the window alive.
 */
#include "events/EventsDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "events/EventSearchDlg.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "view/writes/EditsWrite.h"
#include "view/LogEventFilter.h"
#include "view/UnsentSettings.h"
#include "view/ViewMessages.h"
#include "view/writes/LogFilter.h"
#include "widgets/WindowFit.h"

namespace {

// The dialog's layout in dialog units.
constexpr QSize kDialogSize(580, 340);
constexpr QRect kTabRect(7, 7, 566, 302);
constexpr QRect kPrintRect(7, 318, 54, 14);
constexpr QRect kClearRect(66, 318, 54, 14);
// Ends at 519 + 54 = 573, the right edge of the tab (7 + 566), so a wider tab has to move this
// button too.
constexpr QRect kCloseRect(519, 318, 54, 14);
// The Log page inside the tab.
constexpr QRect kLogListRect(4, 4, 420, 276);
constexpr QRect kLogGroupRect(430, 2, 126, 278);
constexpr QRect kLogTypesRect(436, 14, 114, 206);
constexpr QRect kLogSelectAllRect(436, 226, 55, 14);
// The two buttons fill the width of the type list: 436 to 491, a gap of 4, then 495 to 550, where
// the list also ends. That leaves 6 units to the group's edge at 556.
constexpr QRect kLogClearAllRect(495, 226, 55, 14);
constexpr QRect kLogApplyRect(436, 246, 114, 14);

// The local time zone is read again after this long (a change of the zone or
// of daylight time shows in later rows).
constexpr qint64 kZoneRefreshMs = 60 * 1000;

QPushButton* MakeButton(QWidget* parent, int id, const QRect& dlu, const QString& text)
{
    auto* button = CreateDlgItem<QPushButton>(parent, id, dlu);
    button->setText(text);
    // Push buttons in a QDialog are auto-default, so without this the Enter key would press one of
    // them.
    button->setAutoDefault(false);
    return button;
}

// The type lists' row of the recorder events.
QString LocalEventsText()
{
    return LangText(u"EVENT_SEARCH_DIALOG", u"txt_local_event", QStringLiteral("Local event"));
}

}  // namespace

// ---- The lists --------------------------------------------------------------------------------

void EventListColumns::Init(QTreeWidget* list)
{
    // The frame takes its width on both sides, so a list of 400 pixels with a frame of 1 leaves
    // 398 for the columns.
    const int width = list->width() - 2 * list->frameWidth();
    // Kept so that Settle can later compare the widths set here with the ones the columns have by
    // then.
    kept_ = eventlog::InitialColumnWidths(width);
    list->setColumnWidth(kEventListCameraColumn, kept_.camera);
    list->setColumnWidth(kEventListEventColumn, kept_.event);
    list->setColumnWidth(kEventListTimeColumn, kept_.time);
    settled_ = false;
}

// Adjusts the event column once the list has rows and perhaps a scroll bar. It is called after
// each batch of rows, and does nothing more once SettleColumns reports it settled, until Init
// starts over.
void EventListColumns::Settle(QTreeWidget* list)
{
    if (settled_)
        return;
    const eventlog::ColumnWidths current{list->columnWidth(kEventListCameraColumn),
                                         list->columnWidth(kEventListEventColumn),
                                         list->columnWidth(kEventListTimeColumn)};
    QScrollBar* bar = list->verticalScrollBar();
    // A bar with an empty range has nothing to scroll, so it counts as not shown; so does one that
    // the policy keeps hidden.
    const bool barShown = bar && bar->maximum() > bar->minimum() &&
                          list->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    const int barWidth = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    const eventlog::ColumnSettling settling = eventlog::SettleColumns(settled_, kept_, current, barShown, barWidth);
    settled_ = settling.settled;
    if (settling.eventWidth)
        list->setColumnWidth(kEventListEventColumn, *settling.eventWidth);
}

QTreeWidget* MakeEventList(QWidget* parent, int id, const QRect& dlu)
{
    auto* list = CreateDlgItem<QTreeWidget>(parent, id, dlu);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    // Lets the view measure one row for all of them, which holds as long as every row has the same
    // height.
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows stay in the order they were added; ListEvents relies on this when it drops row 0 as the
    // oldest.
    list->setSortingEnabled(false);
    // Otherwise the last column would take up the leftover space and not keep the width that Init
    // sets.
    list->header()->setStretchLastSection(false);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                       "border-bottom: 1px solid palette(mid); }"));
    list->setColumnCount(3);
    list->setHeaderLabels({LangText(u"EVENTS_DIALOG", u"grid_camera", QStringLiteral("Camera")),
                           LangText(u"EVENTS_DIALOG", u"grid_event", QStringLiteral("Event")),
                           LangText(u"EVENTS_DIALOG", u"grid_dt", QStringLiteral("Date/Time"))});
    list->headerItem()->setTextAlignment(kEventListTimeColumn, Qt::AlignCenter);
    return list;
}

QTreeWidgetItem* MakeEventItem(const QString& camera, const QString& event, const QString& dateTime,
                               const EventListRow& row)
{
    // The item has no parent yet: the caller owns it until it is added to a list.
    auto* item = new QTreeWidgetItem(QStringList{camera, event, dateTime});
    item->setTextAlignment(kEventListTimeColumn, Qt::AlignCenter);
    // The row's ids, mask and time travel with the item, so EventRowOf can read them back without
    // parsing the shown texts. Both have to use the same column and role.
    item->setData(kEventListCameraColumn, kEventListRowRole, QVariant::fromValue(row));
    return item;
}

std::optional<EventListRow> EventRowOf(const QTreeWidgetItem* item)
{
    if (!item)
        return std::nullopt;
    const QVariant data = item->data(kEventListCameraColumn, kEventListRowRole);
    // An item that carries no row data gives none here and not a default row with zero ids.
    if (!data.canConvert<EventListRow>())
        return std::nullopt;
    return data.value<EventListRow>();
}

void ClearEventList(QTreeWidget* list)
{
    if (list)
        list->clear();
}

QListWidget* MakeTypeList(QWidget* parent, const QRect& dlu)
{
    auto* list = CreateDlgItem<QListWidget>(parent, 1174, dlu);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

void FillTypeList(QListWidget* list, const eventlog::EventTypeCopy& types, const QString& localEventsText,
                  const std::vector<bool>& checked)
{
    list->clear();
    auto add = [&](const QString& name, std::size_t row) {
        // Constructing the item with the list as parent also appends it, so the order of the add
        // calls is the row order.
        auto* item = new QListWidgetItem(name, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row beyond the end of checked is left unchecked. Setting the state makes the list emit
        // itemChanged, so a caller that listens to it has to tell filling from an edit by the
        // operator.
        item->setCheckState(row < checked.size() && checked[row] ? Qt::Checked : Qt::Unchecked);
    };
    for (std::size_t i = 0; i < types.camera.size() && i < static_cast<std::size_t>(kCameraEventCount); ++i)
        add(types.camera[i].name, i);
    // Comes after the camera events, with its check looked up at kLocalEventsRow. TypeChecks
    // numbers rows by their place in the list, so that constant has to equal the number of camera
    // rows above.
    add(localEventsText, eventlog::kLocalEventsRow);
}

std::vector<bool> TypeChecks(const QListWidget* list)
{
    std::vector<bool> checked;
    for (int i = 0; i < list->count(); ++i)
        checked.push_back(list->item(i)->checkState() == Qt::Checked);
    return checked;
}

void CheckAllTypes(QListWidget* list, bool checked)
{
    // Each row that really changes emits itemChanged, which is how Select all and Clear all enable
    // Apply on the Log page.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// ---- The Log page -----------------------------------------------------------------------------

CEventLogDlg::CEventLogDlg(CEventsDlg* owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setObjectName(QString::number(IDD));
    group_ = CreateDlgItem<QGroupBox>(this, 1688, kLogGroupRect);
    group_->setTitle(QStringLiteral("Events types"));
    list_ = MakeEventList(this, 1199, kLogListRect);
    types_ = MakeTypeList(this, kLogTypesRect);
    selectAll_ = MakeButton(this, 1702, kLogSelectAllRect, QStringLiteral("Select all"));
    clearAll_ = MakeButton(this, 1191, kLogClearAllRect, QStringLiteral("Clear all"));
    apply_ = MakeButton(this, 1701, kLogApplyRect, QStringLiteral("Apply"));

    connect(apply_, &QPushButton::clicked, this, [this] {
        // The apply waits a while for the recorder: a refusal told meanwhile
        // leaves the rows the operator's edits, to apply again.
        notTaken_ = false;
        // A successful apply redraws the page and so disables Apply; setting it from notTaken_
        // enables it again if EditsNotTaken was called meanwhile. On false the page wasn't
        // redrawn, and Apply stays enabled for another try.
        if (owner_->ApplyLogFilter())
            apply_->setEnabled(notTaken_);
    });
    connect(selectAll_, &QPushButton::clicked, this, [this] { CheckAllTypes(types_, true); });
    connect(clearAll_, &QPushButton::clicked, this, [this] { CheckAllTypes(types_, false); });
    connect(types_, &QListWidget::itemChanged, this, [this] {
        // Filling the list changes check states too, and without this test every redraw would look
        // like an edit.
        if (!filling_)
            apply_->setEnabled(true);
    });
}

void CEventLogDlg::OnInitDialog(const eventlog::LogFilter& filter)
{
    group_->setTitle(LangText(u"EVENTS_DIALOG", u"txt_events_types", QStringLiteral("Events types")));
    const QString localEvents = LocalEventsText();
    filling_ = true;
    // Uses the owner's event names as they are now, so the owner has to translate them before it
    // calls this.
    FillTypeList(types_, owner_->EventTypes(), localEvents, eventlog::ChecksFromFilter(filter, owner_->EventTypes()));
    filling_ = false;
    SetDlgItemLangText(this, 1702, u"EVENT_SEARCH_DIALOG", u"btn_select_all", QString());
    SetDlgItemLangText(this, 1191, u"EVENT_SEARCH_DIALOG", u"btn_clear_all", QString());
    SetDlgItemLangText(this, 1701, u"COMMON", u"apply", QString());
    ClearEventList(list_);
    columns_.Init(list_);
    // Nothing has been edited yet; Edited() reads the state of this button.
    apply_->setEnabled(false);
}

// Redraws the checks from filter and drops any edits not yet applied, so callers that must keep
// those ask Edited() first.
void CEventLogDlg::ShowFilter(const eventlog::LogFilter& filter)
{
    const std::vector<bool> checks = eventlog::ChecksFromFilter(filter, owner_->EventTypes());
    filling_ = true;
    for (int i = 0; i < types_->count() && i < static_cast<int>(checks.size()); ++i)
        types_->item(i)->setCheckState(checks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
    apply_->setEnabled(false);
}

// The Apply button's enabled state is the record of unapplied edits; there is no separate flag.
// Enabling or disabling it elsewhere also decides whether a newly read filter may redraw the page.
bool CEventLogDlg::Edited() const { return apply_->isEnabled(); }

void CEventLogDlg::EditsNotTaken()
{
    // Serves a refusal that comes while the click handler is still inside ApplyLogFilter: the
    // handler sets the button from this flag at its end. For a later refusal, enabling the button
    // on the next line is enough.
    notTaken_ = true;
    apply_->setEnabled(true);
}

// ---- The window -------------------------------------------------------------------------------

CEventsDlg::CEventsDlg(QWidget* parent) : QDialog(parent), serverEvents_(eventlog::AllCameraEvents(masks_))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Events"));
    if (!QApplication::windowIcon().isNull())
        setWindowIcon(QApplication::windowIcon());

    // The controls keep their places on a page of the window's size, which
    // scrolls where the screen's work area is smaller.
    QWidget* page = ScrolledPage(*this, DluToPixels(kDialogSize));
    tabs_ = CreateDlgItem<QTabWidget>(page, 1201, kTabRect);
    log_ = new CEventLogDlg(this);
    search_ = new CEventSearchDlg(this);
    // Log has to be tab 0 and Search tab 1: printing, clearing and ShowSearchTab go by these
    // numbers. addTab also makes the tab widget the parent of the page.
    tabs_->addTab(log_, QStringLiteral("Log"));
    tabs_->addTab(search_, QStringLiteral("Search"));
    printButton_ = MakeButton(page, 1187, kPrintRect, QStringLiteral("Print"));
    clear_ = MakeButton(page, 1660, kClearRect, QStringLiteral("Clear"));
    close_ = MakeButton(page, 2, kCloseRect, QStringLiteral("Close"));
    connect(printButton_, &QPushButton::clicked, this, &CEventsDlg::OnPrint);
    connect(clear_, &QPushButton::clicked, this, &CEventsDlg::OnClear);
    connect(close_, &QPushButton::clicked, this, &CEventsDlg::OnClose);
}

CEventsDlg::~CEventsDlg()
{
    // From here on AddEvent and ListEvents return at once.
    exists_ = false;
    // A search request in flight ends before what it uses goes.
    searchThread_.Stop(platform::StoppableThread::kDefaultStopWaitMs);
}

void CEventsDlg::OnInitDialog()
{
    closeRequested_ = false;
    setWindowTitle(LangText(u"EVENTS_DIALOG", u"dlg_caption", QStringLiteral("Events")));
    SetDlgItemLangText(this, 1187, u"COMMON", u"print", QString());
    SetDlgItemLangText(this, 1660, u"EVENTS_DIALOG", u"btn_clear", QString());
    SetDlgItemLangText(this, 2, u"COMMON", u"close", QString());
    tabs_->setTabText(0, LangText(u"EVENTS_DIALOG", u"tab_log_caption", QStringLiteral("Log")));
    tabs_->setTabText(1, LangText(u"EVENTS_DIALOG", u"tab_search_caption", QStringLiteral("Search")));
    // The Log page translates the names that the Search page lists too.
    eventlog::TranslateEventTypes(&types_);
    // shown_ and baseline_ are set together before the page is filled, because ApplyLogFilter
    // later measures the checks against both.
    shown_ = LogFilter();
    baseline_.Show(readFields_);
    log_->OnInitDialog(shown_);
    search_->OnInitDialog();
    tabs_->setCurrentIndex(0);
    {
        // Events still waiting from an earlier opening would otherwise turn up in the list just
        // emptied.
        std::lock_guard lock(pendingLock_);
        pending_.clear();
    }
    // Set last, so no event is accepted before the lists and the filter are ready.
    exists_ = true;
}

bool CEventsDlg::Create(QWidget* parent)
{
    // A window already up is left as it is, with its rows and edits; only a closed one is set up
    // afresh.
    if (exists_)
        return true;
    // Without the Qt::Dialog flag, setParent would turn the window into a child widget inside the
    // parent.
    if (parent && parentWidget() != parent)
        setParent(parent, Qt::Dialog);
    OnInitDialog();
    if (parent)
        move(parent->window()->geometry().center() - rect().center());
    return true;
}

void CEventsDlg::ShowSearchTab() { tabs_->setCurrentIndex(1); }

void CEventsDlg::Show()
{
    // Does nothing before Create or after OnClose, when the lists aren't set up.
    if (!exists_)
        return;
    show();
    raise();
}

eventlog::LogFilter CEventsDlg::LogFilter() const { return {serverEvents_.load(), localEvents_.load()}; }

// Takes the filter as read from the recorder. It applies to arriving events at once, whatever the
// page shows.
void CEventsDlg::SetLogFilter(std::uint64_t serverEvents, std::uint64_t localEvents, const QString& reply)
{
    serverEvents_ = serverEvents;
    localEvents_ = localEvents;
    filterRead_ = true;
    readFields_ = LogEventFilterFields(reply);
    // Edits in progress stay on screen, and shown_ and baseline_ stay with them, so they are still
    // compared with the filter the operator was looking at.
    if (exists_ && !log_->Edited())
        ShowHeldFilter();
}

void CEventsDlg::ForgetLogFilter()
{
    // Until the recorder's own is read, every camera event is listed.
    serverEvents_ = eventlog::AllCameraEvents(masks_);
    localEvents_ = 1;
    // With a manager set, this makes ApplyLogFilter refuse until SetLogFilter brings a filter
    // again.
    filterRead_ = false;
    readFields_.reset();
    if (exists_ && !log_->Edited())
        ShowHeldFilter();
}

// Moves shown_, baseline_ and the check boxes together. If one lagged behind, the next apply would
// take a difference between two filters for an edit by the operator.
void CEventsDlg::ShowHeldFilter()
{
    shown_ = LogFilter();
    baseline_.Show(readFields_);
    log_->ShowFilter(shown_);
}

void CEventsDlg::SetNetworkManager(CNetworkMngr* manager)
{
    // A running request holds the old manager's pointer, so its thread is stopped before the
    // manager is changed. Setting the same manager again leaves the request alone.
    if (manager != manager_ && searchThread_.IsRunning())
        searchThread_.Stop(platform::StoppableThread::kDefaultStopWaitMs);
    manager_ = manager;
}

// ---- Arriving events --------------------------------------------------------------------------

void CEventsDlg::AddEvent(const QString& source, const QString& text, std::uint64_t serverId, std::uint64_t mask,
                          std::uint32_t time)
{
    if (!exists_ || source.isEmpty() || text.isEmpty())
        return;
    // Tested before queueing, so events the filter leaves out take no place among the waiting
    // ones. ListEvents tests again with the filter of its own moment.
    if (!eventlog::IsListed(mask, LogFilter(), masks_))
        return;
    PendingEvent event{source, text, {serverId, mask, time}};
    const bool onGui = QThread::currentThread() == thread();
    {
        std::lock_guard lock(pendingLock_);
        // Listing directly needs an empty queue: if another thread's event A is still waiting, an
        // event B from the GUI thread has to queue behind it or it would be listed first.
        if (onGui && pending_.empty()) {
            // Listed at once (below, outside the lock).
        } else {
            pending_.push_back(std::move(event));
            // More waiting than the list keeps: the oldest would be pushed out anyway.
            while (pending_.size() > static_cast<std::size_t>(eventlog::kMaxLogRows))
                pending_.pop_front();
            // One posted drain empties the whole queue, so a burst of a hundred events posts a
            // single call.
            if (!drainPosted_) {
                drainPosted_ = true;
                QMetaObject::invokeMethod(this, &CEventsDlg::DrainPending, Qt::QueuedConnection);
            }
            return;
        }
    }
    ListEvents({std::move(event)});
}

void CEventsDlg::DrainPending()
{
    std::vector<PendingEvent> events;
    {
        std::lock_guard lock(pendingLock_);
        // Cleared under the same lock that empties the queue: an event added right afterwards sees
        // false and posts the next drain, so none is left waiting.
        drainPosted_ = false;
        events.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
        pending_.clear();
    }
    // Called after the lock is released, so threads that add events don't wait for the widgets.
    ListEvents(events);
}

const TIME_ZONE_INFORMATION& CEventsDlg::Zone()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Reads the zone on first use, after more than a minute, or when the clock was set back. A
    // zone read at 100000 ms is still used at 160000 and read again at 160001. ListEvents is the
    // caller, so these fields stay on the GUI thread.
    if (zoneReadAtMs_ < 0 || now - zoneReadAtMs_ > kZoneRefreshMs || now < zoneReadAtMs_) {
        GetLocalTimeZoneInformation(&zone_);
        zoneReadAtMs_ = now;
    }
    return zone_;
}

void CEventsDlg::ListEvents(const std::vector<PendingEvent>& events)
{
    if (!exists_ || events.empty())
        return;
    // Read once, so the whole batch is judged by the same filter even if another thread changes it
    // meanwhile.
    const eventlog::LogFilter filter = LogFilter();
    QTreeWidget* list = log_->List();
    QTreeWidgetItem* last = nullptr;
    for (const PendingEvent& event : events) {
        // The filter may have changed while the event waited.
        if (!eventlog::IsListed(event.row.mask, filter, masks_))
            continue;
        last = MakeEventItem(event.source, event.text, eventlog::LogTimeText(event.row.time, Zone()), event.row);
        list->addTopLevelItem(last);
        // takeTopLevelItem hands the item over to the caller, so it has to be deleted here. Row 0
        // is the oldest because rows are appended.
        while (list->topLevelItemCount() > eventlog::kMaxLogRows)
            delete list->takeTopLevelItem(0);
    }
    // If the filter left out the whole batch, the list keeps its scroll position.
    if (!last)
        return;
    list->scrollToItem(last);
    log_->Columns().Settle(list);
}

// ---- Commands ---------------------------------------------------------------------------------

bool CEventsDlg::ApplyLogFilter()
{
    if (manager_ && !filterRead_) {
        // What the page shows is not the recorder's filter: sent, it would
        // replace the recorder's with values it never had. Connected, the
        // filter is still to be read; else the connection comes first.
        const QString text =
            manager_->GetControlPeer() > 0
                ? LangText(u"EVENTS_DIALOG", u"msg_filter_not_read_yet",
                           QStringLiteral("The event log filter has not been read from the NVR yet, so the changes "
                                          "cannot be applied: they would replace the NVR's filter. Apply them once "
                                          "the filter has been read."))
                : LangText(u"EVENTS_DIALOG", u"msg_filter_not_read",
                           QStringLiteral("The event log filter has not been read from the NVR yet, so the changes "
                                          "cannot be applied: they would replace the NVR's filter. Try again once "
                                          "the NVR is connected."));
        platform::ShowMessage(this, text, windowTitle(), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    const std::vector<bool> checks = TypeChecks(log_->Types());
    if (!manager_) {
        // No recorder: the window's own filter.
        TakeFilter(eventlog::TakeCheckEdits(checks, shown_, LogFilter(), types_));
        return true;
    }
    // What the operator changed of the filter the page showed (the rows as
    // it showed them and as he left them), onto the recorder's filter as the
    // page was shown it (as read: a mask the recorder did not give is no
    // field there), put onto the recorder's filter as it is when the command
    // goes out.
    const eventlog::LogFilter edited = eventlog::TakeCheckEdits(checks, shown_, shown_, types_);
    // The baseline is unknown if the page was drawn before the filter was read and an edit then
    // kept SetLogFilter from redrawing it. The fields read since then take its place.
    if (!baseline_.Known())
        baseline_.Show(readFields_);
    const std::optional<editmerge::Fields> onto =
        baseline_.Edited(LogEventFilterFields(LogEventFilter{shown_.serverEvents, shown_.localEvents}),
                         LogEventFilterFields(LogEventFilter{edited.serverEvents, edited.localEvents}));
    const int code = static_cast<int>(kelm::kCmdSetLogFilter);
    // Shared, because the write can wait in a queue after this function returns. If onto is empty,
    // the empty fields just allow it to be built; the next test then drops it.
    auto write = std::make_shared<EditsWrite>(code, unsent::SettingsName(code),
                                              writedocs::LogFilter(types_.camera, LocalEventsText()),
                                              baseline_.Shown().value_or(editmerge::Fields()),
                                              onto.value_or(editmerge::Fields()));
    // With nothing to send, the page is redrawn from the filter in force, which disables Apply,
    // and the apply counts as done.
    if (!onto || write->Unedited()) {
        TakeFilter(LogFilter());
        return true;
    }
    // The page's next edits go onto these (with what the write added to
    // complete them, once the recorder took it).
    const WindowBaseline before = baseline_;
    // The number ties a later Taken call to this apply, since the operator may have applied again
    // before the answer comes.
    const unsigned number = baseline_.Applied(*onto);
    // The callback posts to the GUI thread, where baseline_ is used, and tests the pointer there
    // because the window may be gone by then.
    write->OnTaken([window = QPointer<CEventsDlg>(this), number](const editmerge::Fields& shown) {
        QMetaObject::invokeMethod(
            qApp,
            [window, number, shown] {
                if (window)
                    window->baseline_.Taken(number, shown);
            },
            Qt::QueuedConnection);
    });
    // Not taken (refused at its send, dropped): the rows stay the operator's
    // edits, and Apply sends them again.
    write->OnNotTaken([window = QPointer<CEventsDlg>(this), shown = before.Window(), written = write->Shown(),
                       edits = write->Edited()] {
        QMetaObject::invokeMethod(
            qApp,
            [window, shown, written, edits] {
                // NotTaken decides first whether this refusal still matters to the page; only then
                // is Apply enabled again.
                if (window && window->baseline_.NotTaken(shown, written, edits) && window->log_)
                    window->log_->EditsNotTaken();
            },
            Qt::QueuedConnection);
    });
    WriteBuild built;
    // queue_, when set, takes the place of the manager and is the one that can fill built; on the
    // other path built keeps its initial values.
    const HRESULT hr = queue_ ? queue_(write, &built) : QueueOnManager(write);
    if (hr == kApplyRefusedAndTold || FAILED(hr))
        baseline_ = before;  // not taken: the page keeps its edits on what it was shown
    // S_FALSE is a success code, so FAILED doesn't catch it. The write is reported as taken right
    // here, with the fields it ended on.
    if (hr == S_FALSE && write->ShownAfter())
        baseline_.Taken(number, *write->ShownAfter());  // the recorder held them already
    // Comes before the general failure branch, so the operator doesn't get a second message for
    // the same refusal.
    if (hr == kApplyRefusedAndTold)
        return false;  // told why; the page keeps its checks
    if (FAILED(hr)) {
        qCWarning(lcEvents) << "The log filter could not be queued for the recorder:" << Qt::hex << hr;
        platform::ShowMessage(this, QStringLiteral("Failed settings."), windowTitle(),
                              platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    // The filter as the recorder holds it once it takes the edits: as the
    // build made it (or read it, when it held them already); while the
    // recorder is away, the edits onto the window's filter.
    eventlog::LogFilter now = LogFilter();
    const QString held = built.kind == WriteBuild::Kind::Send      ? built.text
                         : built.kind == WriteBuild::Kind::Nothing ? write->LastRead()
                                                                   : QString();
    // If there is no text, or it can't be read as a filter, now stays the window's own filter.
    if (const std::optional<LogEventFilter> read =
            held.isEmpty() ? std::nullopt : ReadLogEventFilter(held, eventlog::AllCameraEvents(masks_)))
        now = {read->serverEvents, read->localEvents};
    // The edits are put onto now and not onto shown_, so a change made to the recorder's filter by
    // someone else since the page was drawn isn't undone in the window.
    TakeFilter(eventlog::TakeCheckEdits(checks, shown_, now, types_));
    return true;
}

HRESULT CEventsDlg::QueueOnManager(std::shared_ptr<RecorderWrite> write)
{
    // Read before the move below, which leaves write empty.
    const int code = write->Code();
    const HRESULT hr = manager_->QueueWrite(std::move(write));
    // The edits wait for the connection, and the operator is told so. The code still goes back to
    // the caller, which treats it like any other result.
    if (hr == kQueuedUntilConnected)
        platform::ShowMessage(this, unsent::WaitingText(code), windowTitle(),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    return hr;
}

// Puts a filter in force for arriving events and redraws the page from it. Unlike ShowHeldFilter
// it leaves baseline_ as ApplyLogFilter set it.
void CEventsDlg::TakeFilter(const eventlog::LogFilter& filter)
{
    serverEvents_ = filter.serverEvents;
    localEvents_ = filter.localEvents;
    shown_ = filter;
    log_->ShowFilter(filter);
}

void CEventsDlg::OnPrint()
{
    if (!print_)
        return;
    const QTreeWidget* list = tabs_->currentIndex() == 1 ? search_->List() : log_->List();
    // There is no active window while another program has the focus; the dialog itself then serves
    // as owner.
    QWidget* owner = QApplication::activeWindow();
    print_(owner ? owner : this, list);
}

void CEventsDlg::OnClear() { ClearEventList(tabs_->currentIndex() == 1 ? search_->List() : log_->List()); }

void CEventsDlg::OnClose()
{
    // The search still uses this window and its list, so closing is put off: SearchEnded calls
    // OnClose again when it finds closeRequested_ set.
    if (searching_) {
        // The search's end closes the window.
        closeRequested_ = true;
        return;
    }
    // Cleared before the queue is emptied, so new events are turned away first. A drain already
    // posted still runs, but ListEvents ignores whatever it brings.
    exists_ = false;
    {
        std::lock_guard lock(pendingLock_);
        pending_.clear();
    }
    hide();
    // The window is hidden and not deleted, so its rows are freed here; the next Create fills it
    // again.
    ClearEventList(log_->List());
    ClearEventList(search_->List());
}

// The Escape key comes here. QDialog's own reject would hide the window with exists_ still set and
// without waiting for a search.
void CEventsDlg::reject() { OnClose(); }

void CEventsDlg::closeEvent(QCloseEvent* event)
{
    // Keeps Qt from closing the window itself; OnClose decides whether it hides now or after the
    // search.
    event->ignore();
    OnClose();
}

// ---- Search requests --------------------------------------------------------------------------

bool CEventsDlg::HasSearchRequest() const { return searchRequest_ || manager_; }

bool CEventsDlg::BeginSearch()
{
    // Claims the window for one search at a time. A caller that gets true has to call SearchEnded,
    // or the window can no longer be closed.
    if (searching_)
        return false;
    searching_ = true;
    return true;
}

void CEventsDlg::SearchEnded()
{
    // Cleared first, because OnClose would otherwise see a running search and put the close off
    // again.
    searching_ = false;
    if (closeRequested_)
        OnClose();
}

// Runs one blocking request on a worker thread and waits for it in a nested event loop, so the
// window still repaints. Returns the request's own result, E_FAIL if it can't start, or E_ABORT if
// the window or the program ends first; reply is set only when the request has finished.
HRESULT CEventsDlg::RunSearchRequest(const QString& request, QString* reply)
{
    SearchRequestFn ask = searchRequest_;
    if (!ask && manager_) {
        ask = [manager = manager_](const QString& text, QString* out) {
            return manager->Request(static_cast<int>(kelm::kCmdSearchEvents), text, out, kelm::kEventSearchTimeoutS);
        };
    }
    // The nested loop below goes on delivering events, so this can be entered again while a
    // request is running; the second call is refused.
    if (!ask || !reply || requesting_)
        return E_FAIL;
    searchThread_.Stop();  // the last request's thread has ended: join it

    struct Job {
        std::atomic<bool> done{false};
        HRESULT result = E_FAIL;
        QString reply;
    };
    // Shared with the thread, so it stays valid for whichever side finishes last, even if this
    // function has already returned.
    auto job = std::make_shared<Job>();
    QEventLoop loop;
    // The loop lives on this function's stack. The pointer turns null when it goes, so a quit that
    // is delivered late does nothing.
    QPointer<QEventLoop> guard(&loop);
    const bool started = searchThread_.Start("EventSearch", [job, ask, request, guard](platform::Event&) {
        QString text;
        const HRESULT hr = ask(request, &text);
        job->result = hr;
        job->reply = std::move(text);
        // Set after the result and the reply: once the GUI thread sees true, it may read both.
        job->done = true;
        QMetaObject::invokeMethod(
            qApp,
            [guard] {
                if (guard)
                    guard->quit();
            },
            Qt::QueuedConnection);
    });
    if (!started)
        return E_FAIL;
    QPointer<CEventsDlg> self(this);
    requesting_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A job that is already done needs no wait. If it finishes between this test and exec, its
    // quit is a queued event and is delivered inside the loop, so the wait still ends. Keys and
    // mouse are held back meanwhile, while timers and queued calls go on.
    if (!job->done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Comes before the returns below, so the wait cursor doesn't stay on when the window is gone.
    QApplication::restoreOverrideCursor();
    // The window can be destroyed while the loop runs, so no member may be touched before this
    // test.
    if (!self)
        return E_ABORT;
    requesting_ = false;
    if (!job->done)
        return E_ABORT;  // the program is ending
    // The work is done, so this just joins the thread and leaves it ready for the next request.
    searchThread_.Stop();
    *reply = std::move(job->reply);
    return job->result;
}
