/*
 * Runs a modal window that lists the devices answering a network discovery request, lets the user
 * pick one, and can send a device new IP settings. Replies arrive on the listener's thread, where
 * OnDiscoveryReply filters them and queues them in inbox_ under its lock. DrainReplies later turns
 * them into rows on the GUI thread, which alone touches the widgets, macs_ and count_. DoModal
 * opens the queue and the listener through OnInitDialog, and Shutdown closes both. Shutdown is
 * reached from several paths and may run more than once.
 */
#include "registration/DiscoveryDlg.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/Language.h"
#include "common/NetInput.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/QueuedCall.h"
#include "registration/IpChangeDlg.h"
#include "registration/DialogParts.h"

namespace {

constexpr std::array<int, 3> kSortableColumns = {0, 1, 5};
// Bounds how many records are copied while the inbox lock is held, and so how long the receive
// thread can be kept waiting.
constexpr std::size_t kDrainBatch = 64;
constexpr qint64 kDrainBudgetMs = 5;  // GUI time per turn before the rest waits for the next one

// A list row keeps a copy of its device's record.
class DeviceItem : public QTreeWidgetItem {
public:
    DeviceItem(const QStringList& texts, const discovery::DiscoveryDeviceRecord& record)
        : QTreeWidgetItem(texts), record(record)
    {
    }
    // The whole record, not only the texts shown: the IP change dialog is filled from it, and the
    // request is built from a copy of it.
    discovery::DiscoveryDeviceRecord record;
};

// Packs the six bytes, first byte highest, into the low 48 bits, so equal addresses give equal
// keys. Example: 00:00:00:00:01:02 gives 0x0102, which is 258.
std::uint64_t MacKey(const std::array<std::uint8_t, 6>& mac)
{
    std::uint64_t key = 0;
    for (std::uint8_t b : mac)
        key = (key << 8) | b;
    return key;
}

}  // namespace

CDiscoveryDlg::CDiscoveryDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("IP Discovery"));
    BuildControls();
    // A repeating timer: it runs until SendDiscoverRequest has used up requestsLeft_ or Shutdown
    // stops it.
    requestTimer_ = new QTimer(this);
    requestTimer_->setInterval(kRequestIntervalMs);
    connect(requestTimer_, &QTimer::timeout, this, &CDiscoveryDlg::SendDiscoverRequest);
}

CDiscoveryDlg::~CDiscoveryDlg()
{
    // The receive thread ends before anything it may reach goes away.
    Shutdown();
}

void CDiscoveryDlg::BuildControls()
{
    list_ = WithControlId(new QTreeWidget(this), IDC_LIST);
    SetUpReportList(list_);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &CDiscoveryDlg::OnColumnClick);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            OnOK();
    });

    foundLabel_ = WithControlId(new QLabel(QStringLiteral("Device(s) found"), this), IDC_TXT_FOUND);
    countLabel_ = WithControlId(new QLabel(QStringLiteral("0"), this), IDC_COUNT);
    discoverButton_ = WithControlId(new QPushButton(QStringLiteral("Discover"), this), IDC_DISCOVER);
    selectButton_ = WithControlId(new QPushButton(QStringLiteral("Select"), this), platform::IDOK);
    ipChangeButton_ = WithControlId(new QPushButton(QStringLiteral("IP Change"), this), IDC_IP_CHANGE);
    closeButton_ = WithControlId(new QPushButton(QStringLiteral("Close"), this), platform::IDCANCEL);
    selectButton_->setDefault(true);
    // Push buttons in a QDialog are auto-default, so one with the focus would take the Enter key.
    // With that off, Enter goes to Select.
    for (QPushButton* b : {discoverButton_, ipChangeButton_, closeButton_})
        b->setAutoDefault(false);
    connect(discoverButton_, &QPushButton::clicked, this, &CDiscoveryDlg::OnBnClickedDiscover);
    connect(selectButton_, &QPushButton::clicked, this, &CDiscoveryDlg::OnOK);
    connect(ipChangeButton_, &QPushButton::clicked, this, &CDiscoveryDlg::OnBnClickedIpChange);
    connect(closeButton_, &QPushButton::clicked, this, &CDiscoveryDlg::reject);

    auto* countRow = new QHBoxLayout;
    countRow->addStretch();
    countRow->addWidget(foundLabel_);
    countRow->addWidget(countLabel_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {discoverButton_, selectButton_, ipChangeButton_, closeButton_})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(countRow);
    layout->addLayout(buttons);
    resize(494, 343);  // 329 x 211 dialog units
}

// The Shutdown after the run also covers an ending that did not pass through OnCancel. The dialog
// can be run again, since OnInitDialog resets the rows, the sort state and the queue.
int CDiscoveryDlg::DoModal(QWidget* owner)
{
    OnInitDialog();
    const int result = RunModalOver(*this, owner);
    Shutdown();
    return result;
}

QString CDiscoveryDlg::Message(QStringView key, const QString& english) const
{
    return LangText(discovery::kDiscoverySection, key, english);
}

void CDiscoveryDlg::OnInitDialog()
{
    SetDefaultGuiFont(this);
    setWindowTitle(recorderColumns_ ? Message(u"dlg_nvr_caption", QStringLiteral("NVR discovery"))
                                    : Message(u"dlg_caption", QStringLiteral("Camera discovery")));
    closed_ = false;
    ClearRows();

    const auto columns = discovery::ListColumns(recorderColumns_);
    QStringList headers;
    for (const auto& c : columns)
        headers << Message(c.key, QString::fromUtf16(c.english));
    list_->setColumnCount(int(columns.size()));
    list_->setHeaderLabels(headers);
    for (std::size_t i = 0; i < columns.size(); ++i)
        list_->setColumnWidth(int(i), columns[i].width);
    list_->header()->setSortIndicatorShown(false);
    sort_ = discovery::SortState{};

    {
        // The queue must accept before Start is called, because a reply may come at once and
        // OnDiscoveryReply discards it while accepting is false. drainPosted is left alone: if it
        // is still set, a drain is already queued and will take the new replies too.
        std::lock_guard lock(inbox_->lock);
        inbox_->pending.clear();
        inbox_->accepting = true;
    }
    const int started = IpDiscovery::Start([this](const std::uint8_t* data, std::size_t length,
                                                  const IpDiscovery::Sender& sender) {
        OnDiscoveryReply(data, length, sender);
    });
    // Only 1 means that this dialog owns the listener and must stop it. A negative result also
    // brings the message box below; with 0 the disabled buttons are the only sign.
    ownsListener_ = started == 1;
    if (ownsListener_) {
        IpDiscovery::Send(discovery::kCmdDiscover);
    } else {
        // Another window holds the listener, or the port cannot be had: the
        // list stays empty and nothing can be sent from here.
        std::lock_guard lock(inbox_->lock);
        inbox_->accepting = false;
    }
    discoverButton_->setEnabled(ownsListener_);
    ipChangeButton_->setEnabled(ownsListener_ && ipChangeAllowed_);
    LoadTexts();
    if (started < 0)
        platform::ShowMessage(this,
                              platform::FormatText(Message(u"msg_listen_failed",
                                                           QStringLiteral("Devices cannot be discovered.\n%s")),
                                                   {IpDiscovery::LastError()}),
                              Message(u"msg_cap", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONWARNING);
}

void CDiscoveryDlg::LoadTexts()
{
    const QStringView section = discovery::kDiscoverySection;
    SetDlgItemLangText(this, IDC_TXT_FOUND, section, recorderColumns_ ? u"txt_nvr_found" : u"txt_found", {});
    SetDlgItemLangText(this, IDC_DISCOVER, section, u"btn_discover", {});
    SetDlgItemLangText(this, platform::IDOK, section, u"btn_select", {});
    SetDlgItemLangText(this, IDC_IP_CHANGE, section, u"btn_ip_change", {});
    SetDlgItemLangText(this, platform::IDCANCEL, section, u"btn_close", {});
}

// Called on the listener's thread, so it touches no widget. Unusable and filtered-out replies are
// discarded before the lock is taken.
void CDiscoveryDlg::OnDiscoveryReply(const std::uint8_t* data, std::size_t length, const IpDiscovery::Sender&)
{
    discovery::DiscoveryDeviceRecord record;
    if (!discovery::AcceptDeviceReply(data, length, &record) || !discovery::PassesFilter(record, recorderFilter_))
        return;
    bool post = false;
    {
        std::lock_guard lock(inbox_->lock);
        if (!inbox_->accepting)
            return;
        // When the GUI falls behind, new replies are counted and dropped, which keeps the queue's
        // memory bounded.
        if (inbox_->pending.size() >= kMaxPending) {
            ++inbox_->dropped;
            return;
        }
        inbox_->pending.push_back(record);
        // At most one drain is outstanding. If 100 replies arrive before it runs, the first posts
        // it and the other 99 are only queued.
        if (!inbox_->drainPosted)
            post = inbox_->drainPosted = true;
    }
    // The dialog stops the listener (joining this thread) before it goes away.
    if (post)
        platform::PostQueued(this, [this] { DrainReplies(); });
}

// Moves queued records out in batches under the lock and builds their rows without it, so the
// receive thread waits only for the copying. With 150 records waiting and time enough, the passes
// take 64, 64 and 22.
void CDiscoveryDlg::DrainReplies()
{
    QElapsedTimer spent;
    spent.start();
    std::vector<discovery::DiscoveryDeviceRecord> batch;
    QList<QTreeWidgetItem*> rows;  // added to the list at once
    for (;;) {
        batch.clear();
        {
            std::lock_guard lock(inbox_->lock);
            // The dialog has shut down. Rows built so far are not in the list yet, so they must be
            // deleted here, and clearing drainPosted lets a later run post a drain again.
            if (!inbox_->accepting) {
                inbox_->pending.clear();
                inbox_->drainPosted = false;
                qDeleteAll(rows);
                return;
            }
            // This may be 0 when Discover emptied the queue after the drain was posted; the pass
            // then adds nothing and the loop ends below.
            const std::size_t n = std::min(kDrainBatch, inbox_->pending.size());
            batch.assign(inbox_->pending.begin(), inbox_->pending.begin() + std::ptrdiff_t(n));
            inbox_->pending.erase(inbox_->pending.begin(), inbox_->pending.begin() + std::ptrdiff_t(n));
        }
        for (const auto& record : batch)
            if (QTreeWidgetItem* row = OnDeviceFound(record))
                rows << row;
        {
            std::lock_guard lock(inbox_->lock);
            // The empty check and the clearing of drainPosted must share one lock. Otherwise a
            // reply queued between them would find the flag set, post nothing and lie there until
            // another reply came.
            if (inbox_->pending.empty()) {
                inbox_->drainPosted = false;
                break;
            }
        }
        // Checked after a batch, so every turn makes progress even if one batch takes longer than
        // the budget. drainPosted stays true, which keeps OnDiscoveryReply from posting a second
        // drain.
        if (spent.elapsed() >= kDrainBudgetMs) {
            // Let the rest of the GUI run; this drain stays the one posted.
            QMetaObject::invokeMethod(this, &CDiscoveryDlg::DrainReplies, Qt::QueuedConnection);
            break;
        }
    }
    list_->addTopLevelItems(rows);
    ShowCount();
}

// Gives a new row that the caller must add to the list or delete, or null when the device is not
// to be listed. The row is already entered in macs_ and count_ by then, so duplicates within one
// batch are caught too.
QTreeWidgetItem* CDiscoveryDlg::OnDeviceFound(const discovery::DiscoveryDeviceRecord& record)
{
    if (closed_)
        return nullptr;
    const std::uint64_t mac = MacKey(record.mac);
    if (macs_.count(mac))
        return nullptr;  // already listed, whatever else differs
    // Tested after the duplicate check, so further replies from a listed device do not count as
    // dropped.
    if (std::size_t(count_) >= kMaxRows) {
        ++rowsDropped_;
        return nullptr;
    }
    QStringList texts;
    for (QString& t : discovery::RowTexts(record, recorderColumns_))
        texts << std::move(t);
    macs_.insert(mac);
    ++count_;
    return new DeviceItem(texts, record);
}

void CDiscoveryDlg::ShowCount() { countLabel_->setText(QString::number(count_)); }

// The three are reset together: an address left in macs_ would keep its device from being listed
// again.
void CDiscoveryDlg::ClearRows()
{
    list_->clear();
    macs_.clear();
    count_ = 0;
    ShowCount();
}

// Adds the replies lost to a full queue and those lost to the row limit. Neither counter is reset
// by ClearRows or a new run, so the sum covers the dialog's lifetime. The lock is for dropped,
// which the receive thread writes.
std::uint64_t CDiscoveryDlg::DroppedReplies() const
{
    std::lock_guard lock(inbox_->lock);
    return inbox_->dropped + rowsDropped_;
}

void CDiscoveryDlg::OnBnClickedDiscover()
{
    if (!ownsListener_)
        return;
    {
        // Replies still queued belong to the list being cleared.
        std::lock_guard lock(inbox_->lock);
        // A drain may still be posted, so drainPosted keeps its value; that drain finds what has
        // arrived since, or nothing.
        inbox_->pending.clear();
    }
    ClearRows();
    requestTimer_->stop();
    // Another click starts the count afresh. The first request goes out at once and the timer
    // sends the rest: a count of 3 would mean one now and two on later ticks.
    requestsLeft_ = kDiscoverRequests;
    SendDiscoverRequest();
    if (requestsLeft_ > 0)
        requestTimer_->start();
}

void CDiscoveryDlg::SendDiscoverRequest()
{
    if (requestsLeft_ <= 0 || !ownsListener_) {
        requestTimer_->stop();
        return;
    }
    --requestsLeft_;
    IpDiscovery::Send(discovery::kCmdDiscover);
    if (requestsLeft_ == 0)
        requestTimer_->stop();
}

QTreeWidgetItem* CDiscoveryDlg::SelectedRow() const
{
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void CDiscoveryDlg::OnOK()
{
    QTreeWidgetItem* row = SelectedRow();
    if (!row) {
        // The list keeps growing while the message is shown and after it.
        ShowSelectDeviceMessage(this, discovery::kDiscoverySection);
        return;
    }
    // At most kTextLimit - 1 characters are kept; a limit of 16 would keep 15. The column numbers
    // below must match the order discovery::RowTexts gives, and the recorder layout yields no HTTP
    // port.
    const int limit = kTextLimit - 1;
    address_ = row->text(0).left(limit);
    basePort_ = row->text(2).left(limit);
    httpPort_ = recorderColumns_ ? QString() : row->text(3).left(limit);
    OnCancel(platform::IDOK);
}

// Qt also calls this for Escape and for the window's close box, so those endings stop the listener
// as well.
void CDiscoveryDlg::reject() { OnCancel(platform::IDCANCEL); }

// The common ending for every result, IDOK included. Whatever the caller is to read must be stored
// before this call.
void CDiscoveryDlg::OnCancel(int result)
{
    Shutdown();
    done(result);
}

// Closes the queue first, then stops the listener. The lock is released before Stop, because Stop
// joins the receive thread and that thread may be waiting for the same lock in OnDiscoveryReply;
// holding it would block both for good.
void CDiscoveryDlg::Shutdown()
{
    closed_ = true;
    if (requestTimer_)
        requestTimer_->stop();
    {
        std::lock_guard lock(inbox_->lock);
        inbox_->accepting = false;
        inbox_->pending.clear();
    }
    // A listener held by another window must keep running, so only the owner stops it. Clearing
    // the flag makes a repeated call skip this step.
    if (ownsListener_) {
        IpDiscovery::Stop();
        ownsListener_ = false;
    }
}

void CDiscoveryDlg::OnColumnClick(int column)
{
    ClickReportColumn(list_, sort_, column, kSortableColumns, kSortChars);
}

void CDiscoveryDlg::OnBnClickedIpChange()
{
    // The button is disabled without the right; the right is checked here again.
    if (!ipChangeAllowed_ || !ownsListener_)
        return;
    // The cast holds because OnDeviceFound creates the list's rows, all as DeviceItem. A null
    // selection stays null and is caught next.
    auto* row = static_cast<DeviceItem*>(SelectedRow());
    if (!row) {
        ShowSelectDeviceMessage(this, discovery::kDiscoverySection);
        return;
    }
    // A copy: the edits go into the request, while the row keeps the values the device reported.
    discovery::DiscoveryDeviceRecord record = row->record;

    CIpChangeDlg change(this);
    CIpChangeDlg::Settings settings;
    settings.mode = int(record.ipMode);
    settings.address = record.ipAddress;
    settings.mask = record.subnetMask;
    settings.gateway = record.gateway;
    settings.basePort = QString::number(record.basePort);
    settings.httpPort = QString::number(record.httpPort);
    change.SetSettings(settings);
    if (change.DoModal(this) != platform::IDOK)
        return;
    settings = change.GetSettings();

    const QString caption = Message(u"msg_cap", QStringLiteral("Wardwell"));
    switch (discovery::CheckIpSettings(settings.mode, settings.address, settings.mask, settings.gateway)) {
    case discovery::IpChangeCheck::Ok: break;
    case discovery::IpChangeCheck::SubnetInvalid:
        platform::ShowMessage(this,
                              Message(u"msg_ip_subnet_invalid",
                                      QStringLiteral("The combination of IP address and subnet mask is invalid.\n "
                                                     "Please enter a valid combination of IP address and subnet "
                                                     "mask.")),
                              caption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    case discovery::IpChangeCheck::NoMode:
    case discovery::IpChangeCheck::InvalidParameter:
        platform::ShowMessage(this,
                              Message(u"msg_invalid_parameter",
                                      QStringLiteral("You entered an invalid parameter.\n Please check IP address, "
                                                     "Gateway and Subnet mask.")),
                              caption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // The dialog above ran its own event loop, in which the listener may have been given up, so
    // both conditions are tested again before sending.
    if (!ipChangeAllowed_ || !ownsListener_)
        return;
    // The dialog gives back ports only (1 to 65535).
    const std::optional<std::uint16_t> basePort = netinput::ParsePort(settings.basePort);
    const std::optional<std::uint16_t> httpPort = netinput::ParsePort(settings.httpPort);
    if (!basePort || !httpPort)
        return;

    // Only the mode, addresses and ports are replaced. The MAC address and the other fields stay
    // as the device sent them.
    record.ipMode = std::uint32_t(settings.mode);
    record.ipAddress = settings.address;
    record.subnetMask = settings.mask;
    record.gateway = settings.gateway;
    record.basePort = *basePort;
    record.httpPort = *httpPort;
    qCInfo(lcRegistration).noquote() << "IP change requested for" << discovery::MacText(record.mac) << "mode"
                                     << record.ipMode << "address" << discovery::AddressText(record.ipAddress)
                                     << "mask" << discovery::AddressText(record.subnetMask) << "gateway"
                                     << discovery::AddressText(record.gateway);
    if (!IpDiscovery::Send(discovery::kCmdSetIpSettings, &record)) {
        platform::ShowMessage(this, Message(u"msg_send_failed", QStringLiteral("The request could not be sent.")),
                              caption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Ends as cancelled although the request went out: no device was picked, and address_ and the
    // port texts are not set on this path. After a failed check or send the dialog stays open
    // instead.
    OnCancel(platform::IDCANCEL);
}
