/*
 * Runs a modal window with a relay list above a client list, both kept current by a worker thread.
 * The worker requests and parses the clients, then the relays, and posts the pair to the GUI
 * thread, which stores the records and rebuilds both lists through relaystatus::BuildLists. Column
 * clicks, a new relay selection and the show-all box rebuild from the stored records without a new
 * request. The fetch function has to be set before the window is shown, because showing it starts
 * the worker. Closing signals the worker to stop, and RunRelayStatus waits for its end before the
 * dialog is destroyed.
 */
#include "events/RelayStatusDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"
#include "widgets/WindowFit.h"

namespace {

constexpr auto kRelayStatusDlgSection = u"STATISTICS";

// One list column: the key looked up in the language section, the UTF-8 title used as fallback,
// and the starting width in pixels.
struct RelayColumn {
    const char16_t* key;
    const char* title;
    int width;
};

// The order has to match the texts BuildLists returns for a row, since SetRow writes text c into
// column c.
constexpr RelayColumn kRelayColumns[relaystatus::kRelayColumns] = {
    {u"no", "No", 35},
    {u"camera_name", "Camera name", 100},
    {u"camera_address", "Camera address", 120},
    {u"relay_address", "Relay address", 100},
    {u"channel", "Channel", 70},
    {u"status", "Status", 165},
    {u"video_rx_kbps", "Video RX(kbps)", 105},
    {u"audio_rx", "Audio RX(kbps)", 105},
    {u"video_rx_fps", "Video RX(fps)", 105},
    {u"clients", "Clients", 70},
    {u"protocol", "Protocol", 70},
};

constexpr RelayColumn kClientColumns[relaystatus::kClientColumns] = {
    {u"relay", "Relay", 60},
    {u"client_address", "Client address", 110},
    {u"session_duration", "Session duration", 110},
    {u"status", "Status", 170},
    {u"video_tx_kbps", "Video TX(kbps)", 105},
    {u"audio_tx_kbps", "Audio TX(kbps)", 105},
    {u"video_tx_fps", "Video TX(fps)", 105},
    {u"video_tx_drop", "Video TX drop", 105},
    {u"audio_tx_drop", "Audio TX drop", 105},
    {u"protocol", "Protocol", 70},
};

// A report list: single selection, full rows, movable headers, tips.
template <std::size_t N>
QTreeWidget* MakeList(QWidget* parent, int id, const RelayColumn (&columns)[N])
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Rows are addressed by index during a refresh, so Qt must not reorder them itself; the order
    // comes from BuildLists.
    list->setSortingEnabled(false);
    // Moving a header changes only the visual order. Texts and clicks keep using the logical
    // column numbers.
    list->header()->setSectionsMovable(true);
    list->header()->setSectionsClickable(true);
    list->header()->setStretchLastSection(false);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                       "border-bottom: 1px solid palette(mid); }"));
    QStringList titles;
    for (const RelayColumn& c : columns)
        titles << LangText(kRelayStatusDlgSection, c.key, QString::fromUtf8(c.title));
    list->setColumnCount(static_cast<int>(N));
    list->setHeaderLabels(titles);
    for (std::size_t i = 0; i < N; ++i)
        list->setColumnWidth(static_cast<int>(i), columns[i].width);
    return list;
}

// Row index of the selected item, or -1 without a selection. The lists allow a single selection,
// so the first item is the only one.
int SelectedRow(QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.first());
}

// Sets the row's texts, inserting it when the list is shorter.
void SetRow(QTreeWidget* list, int row, const QStringList& texts, std::int32_t itemData)
{
    // Null when the row does not exist yet. The new item is appended at the end, so callers fill
    // rows upwards from 0 without gaps.
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) {
        item = new QTreeWidgetItem;
        list->addTopLevelItem(item);
    }
    for (int c = 0; c < texts.size(); ++c) {
        // Existing items are reused and only changed texts written, which keeps selection and
        // scroll position across refreshes and avoids needless repaints.
        if (item->text(c) != texts[c]) {
            item->setText(c, texts[c]);
            item->setToolTip(c, texts[c]);
        }
    }
    item->setData(0, Qt::UserRole, itemData);
}

// Cuts the list down to its first `rows` rows, working from the end so the remaining indexes stay
// put. takeTopLevelItem hands the item over to the caller, hence the delete.
void RemoveRowsFrom(QTreeWidget* list, int rows)
{
    while (list->topLevelItemCount() > rows)
        delete list->takeTopLevelItem(list->topLevelItemCount() - 1);
}

// Selects the row that stays selected when the number of rows changed.
void KeepSelection(QTreeWidget* list, int selected, int rowsBefore)
{
    const int rows = list->topLevelItemCount();
    // With an unchanged count the items were reused in place, so the selection is still on its row
    // and nothing has to be restored.
    if (selected < 0 || rows == rowsBefore)
        return;
    const int keep = relaystatus::KeptSelection(selected, rows);
    if (keep < 0)
        return;
    QTreeWidgetItem* item = list->topLevelItem(keep);
    list->setCurrentItem(item);
    item->setSelected(true);
    list->scrollToItem(item);
}

}  // namespace

// ---- Relay pane -----------------------------------------------------------------------------

CRelaysDlg::CRelaysDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    // Created before the list, its sibling, so that the list is stacked above the frame and not
    // hidden behind it.
    group_ = new QGroupBox(this);
    group_->setObjectName(QStringLiteral("1026"));
    group_->setTitle(LangText(kRelayStatusDlgSection, u"txt_relay_list", QStringLiteral("Relay List")));
    list_ = MakeList(this, 1521, kRelayColumns);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &CRelaysDlg::OnColumnClick);
}

// Moves to the next sort order for the clicked column and asks the window for a rebuild. Column 0
// stands for no sort column: the arrow is hidden and the selection is kept.
void CRelaysDlg::OnColumnClick(int column)
{
    QHeaderView* header = list_->header();
    order_ = relaystatus::ClickColumn(order_, column);
    if (order_.column == 0) {
        header->setSortIndicatorShown(false);
        emit Refresh();
        return;
    }
    header->setSortIndicator(order_.column, order_.direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    // order_ is already updated here. The window receives this signal queued, so that rebuild runs
    // after the selection below has been cleared.
    emit Refresh();
    list_->viewport()->update();
    list_->clearSelection();
}

// Places the list inside the frame by fixed margins: at height 300 the frame spans 10 to 285 and
// the list 30 to 270.
void CRelaysDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    group_->setGeometry(10, 10, w - 20, h - 25);
    list_->setGeometry(25, 30, w - 50, h - 60);
}

// ---- Client pane ----------------------------------------------------------------------------

CClientsDlg::CClientsDlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    group_ = new QGroupBox(this);
    group_->setObjectName(QStringLiteral("1028"));
    group_->setTitle(LangText(kRelayStatusDlgSection, u"txt_client_list", QStringLiteral("Client list")));
    list_ = MakeList(this, 1003, kClientColumns);
    showAll_ =
        new QCheckBox(LangText(kRelayStatusDlgSection, u"check_show_all", QStringLiteral("Show all clients")), this);
    showAll_->setObjectName(QStringLiteral("1019"));
    selected_ =
        new QLabel(LangText(kRelayStatusDlgSection, u"txt_selected_server", QStringLiteral("Selected camera")), this);
    selected_->setObjectName(QStringLiteral("1027"));
    totals_ = new QLabel(LangText(kRelayStatusDlgSection, u"txt_total_tx_rx", QStringLiteral("Total ")), this);
    totals_->setObjectName(QStringLiteral("1029"));
    close_ = new QPushButton(LangText(u"COMMON", u"close", QStringLiteral("Close")), this);
    close_->setObjectName(QStringLiteral("2"));
    // Keeps the Enter key from pressing Close while the focus is elsewhere in the dialog.
    close_->setAutoDefault(false);
    // The initial label texts are kept because each update replaces the whole label; building on
    // the current text would pile up old values.
    selectedPrefix_ = selected_->text();
    totalsPrefix_ = totals_->text();
    connect(close_, &QPushButton::clicked, this, &CClientsDlg::CloseClicked);
}

void CClientsDlg::SetSelectedCamera(bool showAll, const QString& name)
{
    selected_->setText(relaystatus::SelectedCameraText(selectedPrefix_, showAll, name));
}

void CClientsDlg::SetTotals(std::int64_t rx, std::int64_t tx)
{
    totals_->setText(relaystatus::TotalsText(totalsPrefix_, rx, tx));
}

// The frame ends 45 pixels above the bottom, leaving a strip for the totals and Close. The camera
// label takes the width left beside the check box, and the clamp keeps it from going negative in a
// narrow pane.
void CClientsDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    group_->setGeometry(10, 10, w - 20, h - 55);
    showAll_->setGeometry(25, 28, 200, 20);
    selected_->setGeometry(235, 28, std::max(0, w - 260), 20);
    list_->setGeometry(25, 55, w - 50, h - 120);
    close_->setGeometry(w - 105, h - 33, 85, 23);
    totals_->setGeometry(10, h - 33, 310, 20);
}

// ---- The window -----------------------------------------------------------------------------

CPaneDlg::CPaneDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Relay status"));
    setSizeGripEnabled(true);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(DluToPixels(QSize(752, 409)));
    // No larger than the work area of a small screen.
    KeepOnWorkArea(*this);
    if (!QApplication::windowIcon().isNull())
        setWindowIcon(QApplication::windowIcon());

    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    relays_ = new CRelaysDlg(splitter_);
    clients_ = new CClientsDlg(splitter_);
    splitter_->addWidget(relays_);
    splitter_->addWidget(clients_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    relays_->List()->setFocus();

    // Set before the signals are connected, so no rebuild is triggered during construction.
    clients_->ShowAll()->setChecked(true);
    clients_->SetSelectedCamera(true, QString());
    // Queued, so that CRelaysDlg::OnColumnClick finishes before the lists change.
    connect(relays_, &CRelaysDlg::Refresh, this, &CPaneDlg::RefreshLists, Qt::QueuedConnection);
    // Close takes the same path as Esc, through reject(), which also signals the worker.
    connect(clients_, &CClientsDlg::CloseClicked, this, &CPaneDlg::reject);
    connect(clients_->ShowAll(), &QCheckBox::toggled, this, &CPaneDlg::RefreshLists);
    connect(relays_->List(), &QTreeWidget::itemSelectionChanged, this, [this] {
        if (!refreshing_)
            RefreshLists();
    });
}

// Stops the worker while the members its body uses still exist.
CPaneDlg::~CPaneDlg()
{
    stopping_ = true;
    thread_.Stop();
}

// Wraps the manager in a fetch function. The pointer is captured as it is, so the manager has to
// outlive the refresh; null leaves no fetch function, and StartRefresh then does nothing.
void CPaneDlg::SetNetworkManager(CNetworkMngr* manager)
{
    if (!manager) {
        fetch_ = nullptr;
        return;
    }
    fetch_ = [manager](int code, QString* reply) {
        return manager->GetData(code, reply, relaystatus::kRequestTimeoutS);
    };
}

void CPaneDlg::SetFetch(Fetch fetch) { fetch_ = std::move(fetch); }

void CPaneDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done on the first show only, when the splitter has its real height, so a later show keeps
    // the user's division. A height of 500 is split into 300 and 200.
    if (!splitterPlaced_) {
        splitterPlaced_ = true;
        const int h = splitter_->height();
        splitter_->setSizes({h * 6 / 10, h - h * 6 / 10});
    }
    StartRefresh();
}

// Starts the worker and returns false when it may not start: stopping, no fetch function, already
// running, or already ended once. A window therefore gets a single refresh run.
bool CPaneDlg::StartRefresh()
{
    if (stopping_ || !fetch_ || thread_.IsRunning() || ended_)
        return false;
    return thread_.Start("RelayStatusRefresh", [this](platform::Event& stop) {
        RefreshBody(stop);
        // Set before the signal is posted, so WaitForRefreshEnd either sees the flag or still
        // receives the signal in its loop.
        ended_ = true;
        QMetaObject::invokeMethod(this, [this] { emit RefreshThreadEnded(); }, Qt::QueuedConnection);
    });
}

// Only signals and does not wait. The event wakes the worker from its pause or from Warn; a
// request under way has to return first.
void CPaneDlg::StopRefresh()
{
    stopping_ = true;
    thread_.StopEvent().Set();
}

// Waits in a local event loop rather than blocking, so the GUI thread goes on handling events
// while the last request finishes. The signal is emitted from a queued call on this thread, so it
// cannot slip in between the check of ended_ and the start of the loop.
void CPaneDlg::WaitForRefreshEnd()
{
    if (!thread_.IsRunning() || ended_) {
        thread_.Stop();
        return;
    }
    QEventLoop loop;
    connect(this, &CPaneDlg::RefreshThreadEnded, &loop, &QEventLoop::quit);
    if (!ended_)
        loop.exec();
    thread_.Stop();
}

void CPaneDlg::reject()
{
    StopRefresh();
    QDialog::reject();
}

// The worker's loop: one pass, then a pause, until stopped. A failed request or parse abandons the
// pass, so the lists keep their previous rows and are never updated by halves.
void CPaneDlg::RefreshBody(platform::Event& stop)
{
    // A copy taken once, so a later SetFetch does not affect the running loop.
    const Fetch fetch = fetch_;
    struct Request {
        std::uint32_t code;
        const char16_t* key;
        const char* text;
    };
    const Request clientsRequest{kelm::kCmdGetRelayClients, u"error_getting_clients_list",
                                 "Warning! timeout getting clients list from NVRS 0x%x"};
    const Request relaysRequest{kelm::kCmdGetRelays, u"error_getting_relay_list",
                                "Warning! timeout getting relays list from NVRS 0x%x"};
    // The reply of one request; a failure is shown and ends the pass.
    auto ask = [&](const Request& request, QString* reply) {
        const HRESULT hr = fetch(static_cast<int>(request.code), reply);
        if (SUCCEEDED(hr))
            return true;
        const QString format = LangText(kRelayStatusDlgSection, request.key, QString::fromUtf8(request.text));
        // Returns only when the message is closed or a stop is signalled, so repeated failures
        // cannot stack up messages.
        Warn(platform::FormatText(format, {static_cast<unsigned>(hr)}), stop);
        return false;
    };
    while (!stop.IsSet() && !stopping_) {
        QString reply;
        if (ask(clientsRequest, &reply)) {
            std::optional<std::vector<relaystatus::ClientSessionRecord>> clients =
                relaystatus::ParseClientSessions(reply);
            reply.clear();
            if (clients && !stop.IsSet() && ask(relaysRequest, &reply)) {
                std::optional<std::vector<relaystatus::RelayRecord>> relays = relaystatus::ParseRelays(reply);
                if (relays) {
                    // Widgets may be touched only on the GUI thread, so the records are moved into
                    // a call queued there.
                    QMetaObject::invokeMethod(
                        this,
                        [this, r = std::move(*relays), c = std::move(*clients)]() mutable {
                            OnListsReady(std::move(r), std::move(c));
                        },
                        Qt::QueuedConnection);
                }
            }
        }
        // Pauses after failed passes too; a stop ends the pause early.
        if (stop.Wait(relaystatus::kRefreshMs))
            return;
    }
}

void CPaneDlg::Warn(const QString& text, platform::Event& stop)
{
    if (stop.IsSet())
        return;
    // Shared with the queued call because Warn can return on a stop before that call has run; the
    // call then still has a live event to set.
    auto closed = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    QMetaObject::invokeMethod(
        this,
        [this, text, closed] {
            if (!stopping_) {
                const QString caption = LangText(u"MAIN_WINDOW", u"title", QStringLiteral("Oriel"));
                platform::ShowMessage(this, text, caption, platform::MB_OK | platform::MB_ICONWARNING);
            }
            // Set even when no message was shown, or the worker would go on waiting.
            closed->Set();
        },
        Qt::QueuedConnection);
    platform::WaitForAny({&stop, closed.get()});
}

void CPaneDlg::OnListsReady(std::vector<relaystatus::RelayRecord> relays,
                            std::vector<relaystatus::ClientSessionRecord> clients)
{
    // Drops a result that was queued before the stop but delivered after it.
    if (stopping_)
        return;
    relayRecords_ = std::move(relays);
    clientRecords_ = std::move(clients);
    ++listsShown_;
    RefreshLists();
}

// Rebuilds both lists from the stored records, the sort order, the selected relay and the show-all
// box. The refreshing_ flag blocks re-entry, because removing or selecting rows emits
// itemSelectionChanged, which leads back here.
void CPaneDlg::RefreshLists()
{
    if (stopping_ || refreshing_)
        return;
    refreshing_ = true;
    QTreeWidget* relayList = relays_->List();
    QTreeWidget* clientList = clients_->List();
    const bool showAll = clients_->ShowAll()->isChecked();

    relaystatus::ListsInput input;
    input.relays = relayRecords_;
    input.clients = clientRecords_;
    input.order = relays_->Order();
    // Selection and row count are taken before the rows change. If 5 relays with row 4 selected
    // shrink to 3, KeepSelection still gets 4 and 5 to work from.
    const int selectedBefore = SelectedRow(relayList);
    input.selectedRelayRow = selectedBefore;
    input.showAllClients = showAll;
    const int relayRowsBefore = relayList->topLevelItemCount();
    const relaystatus::ListsView view = relaystatus::BuildLists(std::move(input));

    RemoveRowsFrom(relayList, static_cast<int>(view.relayRows.size()));
    // relayRows and relays run in parallel: entry i of one holds the texts, of the other the
    // record whose id the item carries.
    for (std::size_t i = 0; i < view.relayRows.size(); ++i)
        SetRow(relayList, static_cast<int>(i), view.relayRows[i], view.relays[i].relayId);
    KeepSelection(relayList, selectedBefore, relayRowsBefore);

    const int clientSelected = SelectedRow(clientList);
    const int clientRowsBefore = clientList->topLevelItemCount();
    for (std::size_t i = 0; i < view.clientRows.size(); ++i)
        SetRow(clientList, static_cast<int>(i), view.clientRows[i].texts, view.clientRows[i].relayId);
    RemoveRowsFrom(clientList, static_cast<int>(view.clientRows.size()));
    KeepSelection(clientList, clientSelected, clientRowsBefore);

    clients_->SetSelectedCamera(showAll, view.selectedCameraName);
    clients_->SetTotals(view.rxTotal, view.txTotal);
    refreshing_ = false;
}

int RunRelayStatus(QWidget* owner, CNvrAppView* /*view*/, CNetworkMngr* manager)
{
    CPaneDlg dialog(owner);
    dialog.SetNetworkManager(manager);
    const int result = RunModalOver(dialog, owner);
    // Signals the stop however the modal run ended, then waits, since the worker uses the dialog,
    // which is destroyed on return.
    dialog.StopRefresh();
    dialog.WaitForRefreshEnd();
    return result;
}
