/*
 * Shows the registered recorders as a list page and lets the user add, find, modify, delete and
 * reorder them. The page edits its own copy of the records, and row i of the list, record i and
 * row i of the version table stand for the same recorder, so a change to one has to be carried to
 * the others. Most commands change records_, mark the page as changed and call RefreshList(),
 * which also asks the network for versions again; a timer copies the replies into the list.
 * OnApply() puts a copy of the records aside, and the sheet at the end hands it to the caller when
 * it is closed with OK.
 */
#include "registration/NvrRegistration.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/Language.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "registration/DialogParts.h"
#include "registration/DiscoveryDlg.h"
#include "registration/IpDiscovery.h"
#include "registration/NvrRecorderDialogs.h"
#include "view/RecorderKeep.h"
#include "widgets/PropertySheet.h"

namespace {

using nvrreg::Text;

// An entry's place in the table below is its column number, on which FillRow() and kVersionColumn
// rely.
struct ColumnSpec {
    const char16_t* key;
    const char* english;
    int width;
    Qt::Alignment align;
};
constexpr ColumnSpec kRegisteredColumns[] = {
    {u"txt_name", "Name", 150, Qt::AlignLeft | Qt::AlignVCenter},
    {u"txt_address", "Address", 150, Qt::AlignCenter},
    {u"txt_port", "Port", 110, Qt::AlignCenter},
    {u"txt_login", "Login", 180, Qt::AlignCenter},
    {u"txt_version", "Version", 120, Qt::AlignCenter},
};
// Must be the index of "Version" in the table above; OnTimer() writes there.
constexpr int kVersionColumn = 4;

}  // namespace

CNVRRegistration::CNVRRegistration()
    : PropertyPage(IDD), versions_(std::make_shared<nvrreg::RecorderVersionTable>())
{
}

CNVRRegistration::~CNVRRegistration() { DestroyWindow(); }

// To be called before the window is built: the buttons and the check marks take mayChange_ at that
// time, and nothing here updates them later. The view window may be null; then OnApply() sends it
// nothing.
void CNVRRegistration::SetContext(platform::MessageTarget* viewWindow, bool mayChange)
{
    viewWindow_ = viewWindow;
    mayChange_ = mayChange;
}

// Takes over the list. The result of an earlier run is dropped, so AppliedAny() speaks for this
// run only.
void CNVRRegistration::AttachRecords(CameraList records)
{
    records_ = std::move(records);
    attached_ = true;
    applied_.clear();
    appliedAny_ = false;
}

// Moves the list out, so it can be taken once for each apply.
CameraList CNVRRegistration::TakeAppliedRecords() { return std::move(applied_); }

void CNVRRegistration::DetachRecords()
{
    records_.clear();
    applied_.clear();
    attached_ = false;
    appliedAny_ = false;
}

// The name must match exactly, in upper and lower case too. The result is borrowed from groups_
// and is null when there is no such group.
CGroupInfo* CNVRRegistration::FindGroup(const QString& name) const
{
    for (const auto& group : groups_) {
        if (group && group->GetName() == name)
            return group.get();
    }
    return nullptr;
}

CRelayInfo* CNVRRegistration::FindRelay(const QString& name) const
{
    for (const auto& relay : relays_) {
        if (relay && relay->GetName() == name)
            return relay.get();
    }
    return nullptr;
}

// ---- the window ------------------------------------------------------------------------------

void CNVRRegistration::OnInitDialog(QWidget& window)
{
    list_ = WithControlId(new QTreeWidget(&window), IDC_LIST);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    // Sorting in the widget would break the rule that a row number is also the record's index.
    list_->setSortingEnabled(false);
    list_->header()->setStretchLastSection(false);
    list_->setColumnCount(int(std::size(kRegisteredColumns)));
    QStringList headers;
    for (const ColumnSpec& c : kRegisteredColumns)
        headers << Text(c.key, QString::fromLatin1(c.english));
    list_->setHeaderLabels(headers);
    for (int i = 0; i < int(std::size(kRegisteredColumns)); ++i) {
        list_->header()->resizeSection(i, kRegisteredColumns[i].width);
        list_->headerItem()->setTextAlignment(i, kRegisteredColumns[i].align);
    }
    // Only column 0 carries the check mark. Without the column test, the version texts written by
    // OnTimer() would be taken for clicks.
    QObject::connect(list_, &QTreeWidget::itemChanged, list_, [this](QTreeWidgetItem* item, int column) {
        if (column == 0)
            OnItemChanged(item);
    });
    // A double click works even while the Modify button is disabled, so the handler has to test
    // CanEdit() itself.
    QObject::connect(list_, &QTreeWidget::itemDoubleClicked, list_,
                     [this](QTreeWidgetItem*, int) { OnBnClickedButtonModify(); });

    struct ButtonSpec {
        int id;
        const char16_t* key;
        const char* english;
        void (CNVRRegistration::*handler)();
    };
    const ButtonSpec specs[] = {
        {IDC_ADD, u"btn_add", "Add", &CNVRRegistration::OnBnClickedButtonAdd},
        {IDC_MODIFY, u"btn_modify", "Modify", &CNVRRegistration::OnBnClickedButtonModify},
        {IDC_DELETE, u"btn_remove", "Delete", &CNVRRegistration::OnBnClickedButtonDelete},
        {IDC_DISCOVERY, u"btn_nvr_discovery", "IP Discovery", &CNVRRegistration::OnBnClickedButtonDiscovery},
        {IDC_UP, nullptr, "<<", &CNVRRegistration::OnBnClickedButtonUp},
        {IDC_DOWN, nullptr, ">>", &CNVRRegistration::OnBnClickedButtonDown},
    };
    auto* row = new QHBoxLayout;
    buttons_.clear();
    for (const ButtonSpec& spec : specs) {
        const QString english = QString::fromLatin1(spec.english);
        auto* button = WithControlId(new QPushButton(spec.key ? Text(spec.key, english) : english, &window), spec.id);
        // Copied for the lambda, because the specs table is gone by the time the button is
        // clicked.
        const auto handler = spec.handler;
        QObject::connect(button, &QPushButton::clicked, button, [this, handler] { (this->*handler)(); });
        row->addWidget(button);
        buttons_.push_back(button);
    }
    row->addStretch();
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list_);
    layout->addLayout(row);

    SetModified(false);
    EnableControls();
    // Needs list_ to exist already; it fills the rows and starts the listener.
    RefreshList();
    timer_ = new QTimer(&window);
    timer_->setInterval(nvrreg::kVersionTimerMs);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { OnTimer(); });
    timer_->start();
}

// The widgets and the timer are children of the window and are not deleted here; only the pointers
// are cleared. A null list_ is what makes the list functions return early afterwards.
void CNVRRegistration::OnDestroyWindow()
{
    if (timer_)
        timer_->stop();
    StopListener();
    timer_ = nullptr;
    list_ = nullptr;
    buttons_.clear();
}

void CNVRRegistration::EnableControls()
{
    // The selection plays no part here, so the handlers have to cope with no row being selected.
    for (QPushButton* button : buttons_)
        button->setEnabled(mayChange_);
}

// ---- the list ----------------------------------------------------------------------------------

void CNVRRegistration::FillRow(QTreeWidgetItem* item, const CCameraInfo& record) const
{
    // The version column is left alone, since the record does not supply it; OnTimer() fills it
    // from the version table.
    item->setText(0, record.GetName());
    item->setText(1, record.GetAddress());
    item->setText(2, record.GetPort());
    item->setText(3, record.GetLogin());
    for (int i = 0; i < int(std::size(kRegisteredColumns)); ++i)
        item->setTextAlignment(i, kRegisteredColumns[i].align);
    // Without the checkable flag the mark is still drawn, but a click does not change it.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (mayChange_)
        flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    item->setCheckState(0, record.GetConnectState() ? Qt::Checked : Qt::Unchecked);
}

// The pointers in selected are only compared with the records, never followed. The old items are
// deleted, so no item pointer may be kept across this call.
void CNVRRegistration::RebuildRows(const std::vector<const CCameraInfo*>& selected)
{
    if (!list_)
        return;
    // Held until the function ends, so that replacing the rows cannot reach OnItemChanged() as if
    // the user had clicked.
    const QSignalBlocker block(list_);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& record : records_) {
        auto* item = new QTreeWidgetItem;
        FillRow(item, *record);
        items << item;
    }
    list_->addTopLevelItems(items);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        // Done after the items are in the list: setSelected() has no effect on an item that
        // belongs to no view.
        if (std::find(selected.begin(), selected.end(), records_[i].get()) != selected.end())
            items[int(i)]->setSelected(true);
    }
    // Column 4 shows again at the next tick.
}

// The rows come in ascending order, so front() is the topmost selected one.
std::vector<int> CNVRRegistration::SelectedRows() const
{
    std::vector<int> rows;
    if (!list_)
        return rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (list_->topLevelItem(i)->isSelected())
            rows.push_back(i);
    }
    return rows;
}

std::vector<const CCameraInfo*> CNVRRegistration::SelectedRecords() const
{
    std::vector<const CCameraInfo*> selected;
    for (int row : SelectedRows()) {
        if (std::size_t(row) < records_.size())
            selected.push_back(records_[std::size_t(row)].get());
    }
    return selected;
}

// One address for each record in the same order, which ties a row of the version table to a row of
// the list. The records must not be null, here and in RebuildRows().
std::vector<QString> CNVRRegistration::Addresses() const
{
    std::vector<QString> addresses;
    addresses.reserve(records_.size());
    for (const auto& record : records_)
        addresses.push_back(record->GetAddress());
    return addresses;
}

void CNVRRegistration::StartListener()
{
    if (ownsListener_)
        return;
    // The callback holds a share of the table and not the page, so the table lives as long as the
    // callback does.
    std::shared_ptr<nvrreg::RecorderVersionTable> table = versions_;
    const int started = IpDiscovery::Start([table](const std::uint8_t* data, std::size_t length,
                                                   const IpDiscovery::Sender&) { table->OnDiscoveryReply(data, length); });
    // Only a result of 1 makes the page the owner. Otherwise ownsListener_ stays false, and
    // StopListener() leaves alone a listener that the page did not start.
    if (started != 1) {
        if (started < 0)
            qCWarning(lcRegistration) << "The recorder versions are not shown:" << IpDiscovery::LastError();
        return;
    }
    ownsListener_ = true;
    // Sent once the listener is up, so that the replies find a receiver.
    IpDiscovery::Send(discovery::kCmdDiscover);
}

void CNVRRegistration::StopListener()
{
    if (!ownsListener_)
        return;
    IpDiscovery::Stop();
    ownsListener_ = false;
}

void CNVRRegistration::RefreshList()
{
    // StartListener() does nothing while the page owns a listener. Stopping first is therefore
    // what causes a new request to be sent.
    StopListener();
    // The table has its rows before the request goes out: a reply that comes
    // at once finds the row of its address.
    const bool rows = attached_ && list_;
    if (rows)
        versions_->Reset(Addresses());
    StartListener();
    // The rows follow the records also when there is no listener: only the
    // versions are missing then.
    if (!rows)
        return;
    // The argument is worked out before the call, so the selection is read while the old rows
    // still exist.
    RebuildRows(SelectedRecords());
}

void CNVRRegistration::OnTimer()
{
    if (!list_)
        return;
    // The discovery callback only fills the table; the list is written here, on the timer. The
    // smaller of the two counts guards against a table and a list of different length.
    const std::vector<QString> versions = versions_->Versions();
    const int rows = std::min(list_->topLevelItemCount(), int(versions.size()));
    for (int i = 0; i < rows; ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        // An empty version means nothing is known yet and does not wipe out a text already shown.
        if (!versions[std::size_t(i)].isEmpty() && item->text(kVersionColumn) != versions[std::size_t(i)])
            item->setText(kVersionColumn, versions[std::size_t(i)]);
    }
}

void CNVRRegistration::MarkChanged() { SetModified(true); }

void CNVRRegistration::OnItemChanged(QTreeWidgetItem* item)
{
    if (!list_ || !item)
        return;
    const int row = list_->indexOfTopLevelItem(item);
    if (row < 0 || std::size_t(row) >= records_.size())
        return;
    CCameraInfo& record = *records_[std::size_t(row)];
    const int checked = item->checkState(0) == Qt::Checked ? 1 : 0;
    if (!mayChange_) {
        // The mark shows the record, whatever was clicked.
        if (checked != (record.GetConnectState() ? 1 : 0)) {
            // Keeps the corrected mark from calling this handler again.
            const QSignalBlocker block(list_);
            item->setCheckState(0, record.GetConnectState() ? Qt::Checked : Qt::Unchecked);
        }
        return;
    }
    if (checked != record.GetConnectState()) {
        record.SetConnectState(checked);
        MarkChanged();
    }
    // Clearing the mark is allowed and leaves no recorder checked.
    if (!checked)
        return;
    // At most one recorder is checked.
    for (int i = 0; i < list_->topLevelItemCount() && std::size_t(i) < records_.size(); ++i) {
        if (i == row || records_[std::size_t(i)].get() == &record)
            continue;
        // The record goes first, because setCheckState() calls this handler again for row i. Say
        // row 0 was checked and the user checks row 2: record 0 is set to 0, then its mark is
        // cleared, and the nested call finds both equal and returns.
        records_[std::size_t(i)]->SetConnectState(0);
        list_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
}

// ---- commands -------------------------------------------------------------------------------------

bool CNVRRegistration::LimitReached()
{
    // Asked before a dialog opens, so that nobody fills in a recorder that cannot be added.
    if (records_.size() < std::size_t(nvrreg::kMaxRecorders))
        return false;
    platform::ShowMessage(Window(),
                          Text(u"msg_no_more_cameras",
                               QStringLiteral("No more registration of NVRS is allowed in this version.")),
                          Text(u"msg_cap", QStringLiteral("Wardwell")), platform::MB_OK);
    return true;
}

void CNVRRegistration::AddRecorder(const nvrreg::RecorderTexts& t)
{
    const QString none = nvrreg::NoRelayText();
    // A relay already listed under this name keeps its data here, whereas ModifyOne() overwrites
    // it.
    if (!t.relayName.isEmpty() && t.relayName != none && !FindRelay(t.relayName)) {
        auto relay = std::make_unique<CRelayInfo>(t.relayName);
        relay->SetAddress(t.relayAddress);
        relay->SetPort(t.relayPort);
        relay->SetLogin(t.relayLogin);
        relay->SetPassword(t.relayPassword);
        relays_.push_back(std::move(relay));
    }
    // The record refers to its group by name only, so the list must have an entry of that name.
    if (!FindGroup(t.group))
        groups_.push_back(std::make_unique<CGroupInfo>(t.group));
    auto record = std::make_unique<CCameraInfo>(t.group, t.name, t.address, t.port, t.channel, t.audio, t.protocol,
                                                t.login, t.password);
    // The "none" entry is a text for display; in the record, no relay is an empty name.
    record->SetRelayName(t.relayName == none ? QString() : t.relayName);
    record->SetUserInfo1(t.userInfo[0]);
    record->SetUserInfo2(t.userInfo[1]);
    record->SetUserInfo3(t.userInfo[2]);
    record->SetPtz(t.ptz);
    const std::vector<int> rows = SelectedRows();
    // The topmost selected row, or -1 without a selection, decides the place. The result must lie
    // between 0 and the number of records, as it is used as an offset for insert().
    const int position = nvrreg::InsertPosition(int(records_.size()), rows.empty() ? -1 : rows.front());
    // Taken before the move empties the pointer; the record itself stays where it is in memory.
    const CCameraInfo* added = record.get();
    records_.insert(records_.begin() + position, std::move(record));
    // The new recorder comes checked: it becomes the one the client uses.
    for (auto& r : records_)
        r->SetConnectState(r.get() == added ? 1 : 0);
    // Signals are blocked in there, so the new marks do not pass through OnItemChanged() and the
    // change has to be marked here. The RefreshList() that follows in the callers keeps the new
    // row selected.
    RebuildRows({added});
    MarkChanged();
}

void CNVRRegistration::OnBnClickedButtonAdd()
{
    if (!CanEdit() || LimitReached())
        return;
    CNVRAddCamera dialog(groups_, relays_, records_);
    dialog.SetMode(0);
    // The dialog runs its own event loop, so the right to edit is asked again before the records
    // are touched.
    if (dialog.DoModal(Window()) == platform::IDOK && CanEdit())
        AddRecorder(dialog.Texts());
    RefreshList();
}

void CNVRRegistration::OnBnClickedButtonDiscovery()
{
    if (!CanEdit() || LimitReached())
        return;
    // The listener goes to the discovery dialog while it is open.
    StopListener();
    {
        // The enclosing block destroys the discovery dialog before RefreshList() starts the page's
        // own listener again.
        CDiscoveryDlg discovery;
        discovery.SetRecorderColumns(1);
        discovery.SetRecorderFilter(1);
        discovery.SetIpChangeAllowed(mayChange_);
        if (discovery.DoModal(Window()) == platform::IDOK && CanEdit()) {
            CNVRAddCamera dialog(groups_, relays_, records_);
            dialog.SetMode(0);
            // The address and port found are only a starting point: the user still has to complete
            // and confirm the entry, and it goes through the same tests as a typed one.
            dialog.Texts().address = discovery.GetAddress();
            dialog.Texts().port = discovery.GetBasePort();
            if (dialog.DoModal(Window()) == platform::IDOK && CanEdit())
                AddRecorder(dialog.Texts());
        }
    }
    RefreshList();
}

void CNVRRegistration::OnBnClickedButtonModify()
{
    if (!CanEdit())
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        ModifyOne(rows.front());
    else if (rows.size() > 1)
        ModifySeveral(rows);
    RefreshList();
}

void CNVRRegistration::ModifyOne(int row)
{
    if (std::size_t(row) >= records_.size())
        return;
    CNVRAddCamera dialog(groups_, relays_, records_);
    dialog.SetMode(1);
    // Lets the duplicate test pass over the recorder's own entry.
    dialog.SetIndex(row);
    dialog.Texts() = nvrreg::GatherModifyTexts(records_, {row});
    // The row is tested again after the dialog, since the index is only good while the list is at
    // least that long.
    if (dialog.DoModal(Window()) != platform::IDOK || !CanEdit() || std::size_t(row) >= records_.size())
        return;
    const nvrreg::RecorderTexts& t = dialog.Texts();
    CCameraInfo& record = *records_[std::size_t(row)];
    // Has to run before the setters below: it gets the record with its old values and the new
    // values beside it.
    nvrreg::UpdateExternalEventReferences(records_, record, t.name, t.address, t.port, t.channel);
    const QString none = nvrreg::NoRelayText();
    record.SetUserInfo1(t.userInfo[0]);
    record.SetUserInfo2(t.userInfo[1]);
    record.SetUserInfo3(t.userInfo[2]);
    record.SetAudio(t.audio);
    record.SetChannel(t.channel);
    record.SetLogin(t.login);
    record.SetPort(t.port);
    record.SetTransport(t.protocol);
    record.SetRelayName(t.relayName == none ? QString() : t.relayName);
    record.SetPassword(t.password);
    record.SetName(t.name);
    record.SetAddress(t.address);
    record.SetPtz(t.ptz);
    if (!FindGroup(t.group))
        groups_.push_back(std::make_unique<CGroupInfo>(t.group));
    record.SetGroup(t.group);
    // A relay is shared by name, so the data written here applies to other recorders that use the
    // same relay too.
    if (!t.relayName.isEmpty() && t.relayName != none) {
        CRelayInfo* relay = FindRelay(t.relayName);
        if (!relay) {
            relays_.push_back(std::make_unique<CRelayInfo>(t.relayName));
            relay = relays_.back().get();
        }
        relay->SetAddress(t.relayAddress);
        relay->SetPort(t.relayPort);
        relay->SetLogin(t.relayLogin);
        relay->SetPassword(t.relayPassword);
    }
    MarkChanged();
}

void CNVRRegistration::ModifySeveral(const std::vector<int>& rows)
{
    CNVRModifyCameras dialog;
    dialog.Texts() = nvrreg::GatherModifyTexts(records_, rows);
    if (dialog.DoModal(Window()) != platform::IDOK || !CanEdit())
        return;
    const nvrreg::RecorderTexts& t = dialog.Texts();
    // One flag for each record as the list stands after the dialog; rows beyond its end are
    // dropped.
    std::vector<bool> selected(records_.size(), false);
    for (int row : rows) {
        if (std::size_t(row) < records_.size())
            selected[std::size_t(row)] = true;
    }
    // One port for several recorders can make two alike, for example two at one address on ports
    // 8001 and 8002. The test covers the whole selection before anything is written, so a refusal
    // leaves login and password unchanged as well.
    if (dialog.ApplyPort() && nvrreg::PortChangeMakesDuplicate(records_, selected, t.port)) {
        platform::ShowMessage(Window(), Text(u"msg_duplicate_nvr", QStringLiteral("Adding duplicate NVRs prohibited")),
                              Text(u"msg_cap", QStringLiteral("Wardwell")), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    for (std::size_t i = 0; i < records_.size(); ++i) {
        if (!selected[i])
            continue;
        CCameraInfo& record = *records_[i];
        if (dialog.ApplyLogin())
            record.SetLogin(t.login);
        if (dialog.ApplyPassword())
            record.SetPassword(t.password);
        if (dialog.ApplyPort()) {
            // Called while the record still has its old port, as in ModifyOne(); name, address and
            // channel are passed unchanged.
            nvrreg::UpdateExternalEventReferences(records_, record, record.GetName(), record.GetAddress(), t.port,
                                                  record.GetChannel());
            record.SetPort(t.port);
        }
    }
    MarkChanged();
}

void CNVRRegistration::OnBnClickedButtonDelete()
{
    if (!CanEdit())
        return;
    const int answer = platform::ShowMessage(
        Window(), Text(u"msg_confirm_remove_nvr", QStringLiteral("You really want to remove?")),
        Text(u"msg_cap", QStringLiteral("Wardwell")), platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES || !CanEdit())
        return;
    std::vector<int> rows = SelectedRows();
    // Highest row first, so the remaining numbers stay right: for rows 1 and 3, erasing 1 first
    // would turn 3 into the former row 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows) {
        if (std::size_t(row) < records_.size())
            records_.erase(records_.begin() + row);
    }
    if (!rows.empty())
        MarkChanged();
    RefreshList();
}

void CNVRRegistration::OnBnClickedButtonUp() { MoveSelectedRows(true); }

void CNVRRegistration::OnBnClickedButtonDown() { MoveSelectedRows(false); }

void CNVRRegistration::MoveSelectedRows(bool up)
{
    if (!CanEdit())
        return;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const int count = int(records_.size());
    // move.order lists old indexes by new place: 0, 2, 1, 3 puts the third record second. It must
    // name every index exactly once, or a record would be lost or a null pointer would enter the
    // list.
    const nvrreg::RowMove move = up ? nvrreg::MoveRowsUp(count, rows) : nvrreg::MoveRowsDown(count, rows);
    if (!move.moved)
        return;
    // Collected before the records are moved out, while row numbers and indexes still agree. The
    // pointers stay valid, because only the owning pointers change places.
    const std::vector<const CCameraInfo*> selected = SelectedRecords();
    CameraList reordered;
    reordered.reserve(records_.size());
    for (int index : move.order)
        reordered.push_back(std::move(records_[std::size_t(index)]));
    records_ = std::move(reordered);
    // The versions received stay with their addresses.
    versions_->Reset(Addresses(), true);
    // Used in place of RefreshList(): the listener keeps running and no new request goes out just
    // for a changed order.
    RebuildRows(selected);
    MarkChanged();
}

bool CNVRRegistration::OnApply()
{
    if (!attached_)
        return false;
    nvrreg::PruneRelaysAndGroups(records_, relays_, groups_);
    // Must be read before SetModified(false) below, or the view would not be told of the change.
    if (IsModified() && viewWindow_)
        platform::SendMessage(viewWindow_, WM_COMMAND, ID_NVR_LIST_CHANGED, 0);
    // A copy, because after Apply the page stays open and goes on editing records_. A later apply
    // replaces it.
    applied_ = CopyRecorderRecords(records_);
    // An empty list is a valid result when all recorders were deleted, so a flag of its own tells
    // it from no apply at all.
    appliedAny_ = true;
    SetModified(false);
    return true;
}

// ---- CNvrRegistrationSheet -----------------------------------------------------------------

CNvrRegistrationSheet::CNvrRegistrationSheet() : page_(std::make_unique<CNVRRegistration>()) {}

CNvrRegistrationSheet::~CNvrRegistrationSheet() = default;

int CNvrRegistrationSheet::Run(const RunContext& context, CameraList& records)
{
    // The sheet runs an event loop, so a second call can arrive during the first; it gets -1 and
    // leaves its records alone.
    if (page_->HasWindow() || page_->HasRecordList())
        return -1;  // a run is under way
    page_->SetTitle(context.caption);
    page_->SetContext(context.viewWindow, context.mayChange);
    // The page works on a copy, so the caller's list stays as it is until the sheet has closed.
    page_->AttachRecords(CopyRecorderRecords(records));
    int result = -1;
    {
        // The sheet only borrows the page. The block ends the sheet before the page's window is
        // destroyed below.
        PropertySheet sheet(context.caption);
        sheet.AddPage(*page_);
        sheet.ShowApplyButton(true);
        result = sheet.DoModal(context.owner);
    }
    page_->DestroyWindow();
    // Both conditions are needed: the sheet ended with 1 and OnApply() ran at least once.
    // Otherwise the caller keeps its old records.
    if (result == 1 && page_->AppliedAny())
        records = page_->TakeAppliedRecords();
    // The page lives on for the next run, so it gives up the records of this one.
    page_->DetachRecords();
    return result;
}
