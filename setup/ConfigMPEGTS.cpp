/*
 * Runs two dialogs: one sets each camera's stream, audio and destination in a grid and keeps the
 * list of destinations below it, the other edits a single destination. The first show triggers
 * Initialize, so the camera list has to be filled before that. Grid edits arrive in OnModified and
 * go straight into the dialog's cameras, and CopyStreamingTo carries them to the caller's list.
 * Added, changed and deleted destinations go to store_ at once, after which both the list and the
 * grid are rebuilt from it. The editor's result is fetched with GetReceiver after it was accepted.
 */
#include "setup/ConfigMPEGTS.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "common/CameraInfo.h"
#include "common/CameraListPairs.h"
#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "setup/MpegTsRules.h"

namespace {

constexpr QStringView kConfigMPEGTSSection = u"NETWORK_SETUP_CONFIG_TS_DLG";
constexpr QStringView kReceiverEditorSection = u"NETWORK_SETUP_ADD_TS_RECEIVER_DLG";
constexpr int kNoneBuffer = 256;

using dlgitem::Make;

// The caption from the language only when it has the key.
void SetCaptionIfKnown(QWidget* dialog, QStringView section, QStringView key)
{
    // The empty fallback shows that the key is missing; the title set earlier then stays.
    const QString text = LangText(section, key, QString());
    if (!text.isEmpty())
        dialog->setWindowTitle(text);
}

// Adds the two closing buttons to the row and connects them. The ids 1 and 2 are also what the
// language lookup below uses to find them.
QPushButton* OkCancel(QDialog* dialog, QHBoxLayout* row)
{
    auto* ok = Make<QPushButton>(dialog, 1);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = Make<QPushButton>(dialog, 2);
    cancel->setText(QStringLiteral("Cancel"));
    // An auto-default button takes over the default role when it gets the focus; switched off
    // here, Cancel leaves that role with OK.
    cancel->setAutoDefault(false);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    // QDialog::accept is virtual, so a dialog that overrides it, as the destination editor does,
    // has its own version run on OK.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    SetDlgItemLangText(dialog, 1, u"COMMON", u"ok", QString());
    SetDlgItemLangText(dialog, 2, u"COMMON", u"cancel", QString());
    return ok;
}

// Calls `action` when the watched widget loses the focus.
class FocusOutFilter : public QObject {
public:
    // The parent owns the filter, so giving the watched widget as parent makes both end together.
    FocusOutFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            action_();
        // The event is passed on after the action, so the widget still handles its own loss of
        // focus.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

// ---- CConfigMPEGTS --------------------------------------------------------------------------------

CConfigMPEGTS::CConfigMPEGTS(CMPEGTSStreamReceiverStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Configure streaming channel"));
    resize(640, 520);

    grid_ = new CGridCtrl(this);
    grid_->Create(this, QRect(10, 10, 620, 275), kGrid);
    grid_->setFrameShape(QFrame::StyledPanel);

    auto* group = Make<QGroupBox>(this, kGroup);
    group->setTitle(QStringLiteral("Destination setup"));
    list_ = Make<QTreeWidget>(group, kList);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setUniformRowHeights(true);
    auto* add = Make<QPushButton>(group, kAdd);
    add->setText(QStringLiteral("Add"));
    modify_ = Make<QPushButton>(group, kModify);
    modify_->setText(QStringLiteral("Edit"));
    delete_ = Make<QPushButton>(group, kDelete);
    delete_->setText(QStringLiteral("Delete"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(modify_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(list_, 1);
    groupLayout->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(grid_, 1);
    layout->addWidget(group);
    auto* bottom = new QHBoxLayout;
    OkCancel(this, bottom);
    layout->addLayout(bottom);

    connect(add, &QPushButton::clicked, this, &CConfigMPEGTS::OnAdd);
    connect(modify_, &QPushButton::clicked, this, &CConfigMPEGTS::OnModify);
    connect(delete_, &QPushButton::clicked, this, &CConfigMPEGTS::OnDelete);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CConfigMPEGTS::UpdateButtons);
    // A double click takes the same path as the Edit button; the lambda drops the item and column
    // that the signal carries.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnModify(); });
}

CConfigMPEGTS::~CConfigMPEGTS()
{
    // The grid is a child widget that Qt deletes in the base destructor, when this class's part is
    // already gone. Detaching the listener first keeps the grid from calling into a destroyed
    // object.
    if (grid_)
        grid_->SetListener(nullptr);
}

void CConfigMPEGTS::showEvent(QShowEvent* event)
{
    if (!initialized_)
        Initialize();
    QDialog::showEvent(event);
}

// Runs once and in a fixed order: texts and columns first, then AssignCameras, then the grid and
// the list. The grid shows each camera's receiver, so AssignCameras has to come before it is
// filled.
void CConfigMPEGTS::Initialize()
{
    initialized_ = true;
    // 1.
    SetDefaultGuiFont(this);
    SetCaptionIfKnown(this, kConfigMPEGTSSection, u"dlg_caption");
    SetDlgItemLangText(this, kAdd, u"COMMON", u"add", QString());
    SetDlgItemLangText(this, kModify, u"COMMON", u"modify", QString());
    SetDlgItemLangText(this, kDelete, u"COMMON", u"delete", QString());
    SetDlgItemLangText(this, kGroup, kConfigMPEGTSSection, u"txt_dest_setup", QString());
    // Has to be read before the camera grid is filled, because every row's destination choices are
    // built with this text.
    noneText_ = LangText(kConfigMPEGTSSection, u"txt_none", QStringLiteral("None"), kNoneBuffer);

    // 2.
    const std::pair<const char16_t*, std::pair<const char*, int>> listColumns[] = {
        {u"column_ts_no", {"No", 50}},
        {u"column_ts_name", {"Name", 100}},
        {u"column_ts_address", {"Address", 150}},
        {u"column_ts_port", {"Port", 75}},
    };
    // The texts in the table are fallbacks, used where the language has no entry for the key.
    QStringList titles;
    for (const auto& [key, column] : listColumns)
        titles << LangText(kConfigMPEGTSSection, key, QString::fromUtf8(column.first));
    list_->setColumnCount(static_cast<int>(titles.size()));
    list_->setHeaderLabels(titles);
    for (int c = 0; c < static_cast<int>(std::size(listColumns)); ++c)
        list_->header()->resizeSection(c, listColumns[c].second.second);

    // 3.
    grid_->SetRedraw(false);
    // The order of these entries has to agree with the column constants that FillCameraGrid and
    // OnModified use; moving an entry alone would put values under the wrong heading.
    const struct {
        const char16_t* key;
        const char* title;
        int width;
        int type;
        VARTYPE vt;
    } columns[] = {
        {u"txt_name", "Name", 90, CGridCtrl::kTypeNone, VT_BSTR},
        {u"txt_group", "Group", 90, CGridCtrl::kTypeNone, VT_BSTR},
        {u"txt_stream", "Stream", 80, CGridCtrl::kTypeDropdownList, VT_BSTR},
        {u"txt_audio", "Audio", 60, CGridCtrl::kTypeCheck, VT_I4},
        {u"txt_ts_destination", "Destination", 170, CGridCtrl::kTypeDropdownList, VT_BSTR},
    };
    for (const auto& c : columns)
        grid_->AddColumn(LangText(kConfigMPEGTSSection, c.key, QString::fromUtf8(c.title)), c.width, c.type, 0, c.vt);
    grid_->SetListener(this);
    grid_->SetRedraw(true);

    // 4.
    mpegts::AssignCameras(GetList(), store_);
    // 5.
    FillCameraGrid();
    FillDestinationList();
    UpdateButtons();
}

CCameraInfo* CConfigMPEGTS::CameraOfRow(int row) const
{
    if (!grid_ || row < 0 || row >= grid_->GetRowCount())
        return nullptr;
    // The row data holds the camera's index in the list. It can differ from the row number, since
    // null cameras get no row.
    const std::int64_t index = grid_->GetRowData(row).IntValue();
    const List& cameras = GetList();
    return index >= 0 && static_cast<std::size_t>(index) < cameras.size() ? cameras[index].get() : nullptr;
}

// Rebuilds the destination dropdown of one row from the store and the camera's present receiver.
// The row number doubles as the number of the row's own choice list, which lets each row offer
// different destinations.
void CConfigMPEGTS::FillDestinationChoices(int row)
{
    const CCameraInfo* camera = CameraOfRow(row);
    if (!camera)
        return;
    // The old entries go first, otherwise each rebuild would add the new choices behind them.
    grid_->RemoveItemList(kDestination, row);
    for (const auto& [id, name] : mpegts::DestinationChoices(store_, camera->GetTsReceiver(), noneText_))
        grid_->AddDropdownItem(kDestination, VARIANT(QString::number(id)), VARIANT(name), row);
    grid_->Grid().SetCellList(row, kDestination, row);
}

void CConfigMPEGTS::FillCameraGrid()
{
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    // Choice lists are numbered by row, so those of an earlier fill have to go before the same
    // numbers are used again.
    grid_->GetColumn(kStream).RemoveAllItemLists();
    grid_->GetColumn(kDestination).RemoveAllItemLists();
    const std::vector<QString> streamNames = StreamNameList().Texts();
    const List& cameras = GetList();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const CCameraInfo* camera = cameras[i].get();
        if (!camera || !grid_->AddRow())
            continue;
        const int row = grid_->GetRowCount() - 1;
        // Has to be set before FillDestinationChoices is called, which finds the camera through
        // this index.
        grid_->SetRowData(row, VARIANT(static_cast<int>(i)));
        // 2, 3: the row's own choice lists before its values.
        for (const auto& [value, text] : mpegts::StreamChoices(*camera, streamNames))
            grid_->AddDropdownItem(kStream, VARIANT(QString::number(value)), VARIANT(text), row);
        grid_->Grid().SetCellList(row, kStream, row);
        FillDestinationChoices(row);
        // 1.
        grid_->SetValue(row, kName, VARIANT(camera->GetName()));
        grid_->SetValue(row, kGroupName, VARIANT(camera->GetGroup()));
        // Stream and destination are stored as text because the dropdown entries have text values:
        // receiver 7 is "7" both in the cell and in its entry.
        grid_->SetValue(row, kStream, VARIANT(QString::number(camera->GetTsStream())));
        grid_->SetValue(row, kAudio, VARIANT(camera->GetTsAudio() ? 1 : 0));
        grid_->SetValue(row, kDestination, VARIANT(QString::number(camera->GetTsReceiver())));
    }
    grid_->SetRedraw(true);
}

// Lists the destinations in store order, so an item's position equals its index in the store; the
// third one has index 2 and shows 3. Clearing also drops the selection, which is why the callers
// go on to UpdateButtons.
void CConfigMPEGTS::FillDestinationList()
{
    list_->clear();
    const auto& destinations = store_.List();
    for (std::size_t i = 0; i < destinations.size(); ++i) {
        const CMPEGTSStreamReceiver& r = destinations[i];
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::number(i + 1));
        item->setText(1, r.name);
        item->setText(2, r.address);
        item->setText(3, QString::number(r.port));
        item->setData(0, Qt::UserRole, static_cast<int>(r.id));
    }
}

int CConfigMPEGTS::SelectedIndex() const
{
    // Gives -1 when nothing is selected. The result is used directly as a store index, so the list
    // must not be sorted or filtered on its own.
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

void CConfigMPEGTS::UpdateButtons()
{
    // Edit and Delete need a selected destination, while Add is left enabled.
    const bool selected = SelectedIndex() >= 0;
    modify_->setEnabled(selected);
    delete_->setEnabled(selected);
}

void CConfigMPEGTS::OnModified(int, int column, VARIANT value)
{
    // The callback gives no row, so the current row is taken as the edited one. A row without a
    // camera ends the call before anything is written.
    const int row = grid_->GetCurrentRow();
    CCameraInfo* camera = CameraOfRow(row);
    if (!camera)
        return;
    switch (column) {
    case kStream:
        // The cell value is the text of a number, so "2" becomes 2; text that is no number becomes
        // 0.
        camera->SetTsStream(value.TextValue().toInt());
        break;
    case kAudio:
        camera->SetTsAudio(value.IntValue() ? 1 : 0);
        break;
    case kDestination:
        // The value is a receiver id, not a position in the list. The edited row is left out of
        // the rebuild below, so its own dropdown is not replaced while its change is being
        // handled.
        mpegts::ChooseDestination(*camera, value.TextValue().toInt(), store_);
        // A destination a camera took leaves the others' choices; one it
        // left comes back.
        for (int r = 0; r < grid_->GetRowCount(); ++r)
            if (r != row)
                FillDestinationChoices(r);
        break;
    default:
        break;
    }
}

void CConfigMPEGTS::OnAdd()
{
    CEditMPEGTSReceiverDlg editor(this);
    if (platform::Prompt().RunModal(editor) == QDialog::Accepted) {
        // A new destination gets its id in GetReceiver, which is given the store for that. A
        // negative result means nothing was taken over, so the list and the grid stay as they are.
        if (store_.AddOrUpdate(editor.GetReceiver(&store_)) >= 0) {
            FillDestinationList();
            FillCameraGrid();
        }
    }
    UpdateButtons();
}

void CConfigMPEGTS::OnModify()
{
    CMPEGTSStreamReceiver selected;
    // A nonzero result means there is no destination to edit. This matters for double clicks too,
    // which do not depend on the state of the Edit button.
    if (store_.GetAt(SelectedIndex(), &selected) != 0)
        return;
    CEditMPEGTSReceiverDlg editor(this);
    // Hands over the whole destination with its id, which the editor keeps, so AddOrUpdate gets
    // the changed fields under the id they had before.
    editor.SetReceiver(selected);
    if (platform::Prompt().RunModal(editor) != QDialog::Accepted)
        return;
    // Another destination with that address and port refuses the change.
    if (store_.AddOrUpdate(editor.GetReceiver(&store_)) >= 0) {
        FillDestinationList();
        // The camera rows offer destinations by name, so a renamed one has to be rebuilt there as
        // well.
        FillCameraGrid();
    }
    UpdateButtons();
}

void CConfigMPEGTS::OnDelete()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    // An open cell edit is ended first, because the refill below deletes the rows it belongs to.
    grid_->Grid().EndEdit(false);
    // The cameras go in along with the store, and the grid is therefore refilled as well as the
    // list.
    if (mpegts::DeleteDestination(index, GetList(), store_)) {
        FillDestinationList();
        FillCameraGrid();
    }
    UpdateButtons();
}

void CConfigMPEGTS::CopyStreamingTo(CameraList& cameras) const
{
    // Copies three settings per camera. The receiver is only an id here; the destinations it
    // refers to stay in the store.
    ForEachOriginal(GetList(), cameras, [](const CCameraInfo& from, CCameraInfo& camera) {
        camera.SetTsStream(from.GetTsStream());
        camera.SetTsAudio(from.GetTsAudio());
        camera.SetTsReceiver(from.GetTsReceiver());
    });
}

// ---- CEditMPEGTSReceiverDlg -----------------------------------------------------------------------

CEditMPEGTSReceiverDlg::CEditMPEGTSReceiverDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Edit MPEG TS destination"));
    auto* fields = new QGridLayout;
    // Each label gets an id so that the language lookup further down can replace its text.
    auto label = [this, fields](int id, const char* text, int row) {
        auto* l = Make<QLabel>(this, id);
        l->setText(QString::fromUtf8(text));
        fields->addWidget(l, row, 0);
    };
    label(1994, "Address", 0);
    address_ = Make<QLineEdit>(this, kAddress);
    fields->addWidget(address_, 0, 1);
    label(1011, "Port", 1);
    port_ = Make<QLineEdit>(this, kPort);
    // Holds back everything but digits while typing. An empty field and 99999 both pass it; the
    // text is not read as a port until accept.
    port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));
    fields->addWidget(port_, 1, 1);
    label(1007, "Name", 2);
    name_ = Make<QLineEdit>(this, kName);
    fields->addWidget(name_, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    auto* bottom = new QHBoxLayout;
    OkCancel(this, bottom);
    layout->addLayout(bottom);

    SetDefaultGuiFont(this);
    SetDlgItemLangText(this, 1994, kReceiverEditorSection, u"address", QString());
    SetDlgItemLangText(this, 1011, kReceiverEditorSection, u"port", QString());
    SetDlgItemLangText(this, 1007, kReceiverEditorSection, u"name", QString());
    // The caption for adding is the starting point; SetReceiver changes it when it gets a
    // destination with an id.
    SetCaptionIfKnown(this, kReceiverEditorSection, u"caption_add");

    connect(name_, &QLineEdit::textChanged, this, &CEditMPEGTSReceiverDlg::OnNameChanged);
    connect(address_, &QLineEdit::textChanged, this, &CEditMPEGTSReceiverDlg::OnAddressOrPortChanged);
    connect(port_, &QLineEdit::textChanged, this, &CEditMPEGTSReceiverDlg::OnAddressOrPortChanged);
    // Emptying the name turns automatic naming on but leaves the field empty, so that another name
    // can be typed. Leaving the field then puts the automatic name in.
    name_->installEventFilter(new FocusOutFilter(name_, [this] { OnAddressOrPortChanged(); }));
}

void CEditMPEGTSReceiverDlg::SetReceiver(const CMPEGTSStreamReceiver& receiver)
{
    // Keeps the id along with the fields; accept later replaces only name, address and port.
    receiver_ = receiver;
    automaticName_ = mpegts::IsAutomaticName(receiver);
    SetCaptionIfKnown(this, kReceiverEditorSection, receiver.id ? u"caption_edit" : u"caption_add");
    // Each setText below fires a change handler. With this flag set they return at once, so
    // half-filled fields neither rewrite the name nor change automaticName_, which was just worked
    // out from the receiver.
    filling_ = true;
    address_->setText(receiver.address);
    port_->setText(QString::number(receiver.port));
    name_->setText(receiver.name);
    filling_ = false;
}

// Decides whether the name goes on following address and port. An empty name turns that on and a
// name of the user's own turns it off. The automatic name itself leaves the flag alone, so the
// text that OnAddressOrPortChanged writes does not switch it off.
void CEditMPEGTSReceiverDlg::OnNameChanged()
{
    if (filling_)
        return;
    const QString name = name_->text();
    if (name.isEmpty())
        automaticName_ = true;
    else if (name != mpegts::FormatDestinationName(address_->text(), port_->text()))
        automaticName_ = false;
}

void CEditMPEGTSReceiverDlg::OnAddressOrPortChanged()
{
    if (filling_ || !automaticName_)
        return;
    const QString name = mpegts::FormatDestinationName(address_->text(), port_->text());
    // Setting an equal text is avoided, since it would move the cursor for nothing.
    if (name_->text() != name)
        name_->setText(name);
}

void CEditMPEGTSReceiverDlg::accept()
{
    // All three fields are read together, and with an error the dialog stays open and receiver_ is
    // unchanged.
    const mpegts::EditorFields read = mpegts::ReadEditorFields(name_->text(), address_->text(), port_->text());
    if (read.errors) {
        platform::ShowMessage(this, mpegts::EditorErrorMessage(read.errors), mpegts::EditorErrorCaption(),
                              platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    receiver_.name = read.receiver.name;
    receiver_.address = read.receiver.address;
    receiver_.port = read.receiver.port;
    QDialog::accept();
}

// Returns the edited destination and gives it an id if it has none. The id is stored in receiver_,
// so a second call returns the same one; a null `listed` counts as an empty store.
CMPEGTSStreamReceiver CEditMPEGTSReceiverDlg::GetReceiver(const CMPEGTSStreamReceiverStore* listed)
{
    if (receiver_.id == 0) {
        const CMPEGTSStreamReceiverStore none;
        receiver_.id = mpegts::NewReceiverId(listed ? *listed : none,
                                             static_cast<quint32>(reinterpret_cast<quintptr>(&receiver_)),
                                             QDateTime::currentSecsSinceEpoch());
    }
    return receiver_;
}
