/*
 * Runs the setup page that keeps the camera list: it shows the records as rows and lets the user
 * add, discover, modify, delete, reorder, export and import them. The caller's camera list is
 * edited in place, while groups and relays are the page's own copies, handed back through
 * GetGroups and GetRelays. A row carries the address of its record, which RecordOf checks against
 * the list before use. Changes mark the page as modified, and OnApply cleans the lists and sends
 * the view its apply command. SetContext and SetRegistrationContext must come first, since without
 * the camera list the buttons do nothing.
 */
#include "registration/CameraRegistration.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/StreamAddress.h"
#include "common/XmlHelpers.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraAddressForms.h"
#include "registration/CameraListFile.h"
#include "registration/DialogParts.h"
#include "registration/DiscoveryDlg.h"
#include "registration/ModifyCamerasDlg.h"
#include "registration/OnvifDiscoveryDlg.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"

Q_LOGGING_CATEGORY(lcCameraPage, "wardwell.registration.cameras")

namespace {

constexpr QStringView kCameraRegistrationSection = u"CAMERA_REGISTRATION";
// The role under which a row stores the address of its record. The row does not own the record;
// the camera list does.
constexpr int kRecordRole = Qt::UserRole + 1;
const QString kFileCaption = QStringLiteral("Oriel");

}  // namespace

// ---- The real dialogs ----------------------------------------------------------------

int CameraRegistrationDialogs::RunAddCamera(QWidget* owner, const GroupList& groups, const RelayList& relays,
                                            const CameraList& cameras, CameraDialogRecord& record, int modifyIndex)
{
    CAddCamera dialog(groups, relays, cameras, owner);
    // The dialog works on a copy, so the caller's record stays as it was unless the dialog ends
    // with OK.
    dialog.Record() = record;
    // A negative index stands for a new camera. From 0 on it is the place in cameras of the one
    // being edited, so the third camera has index 2.
    if (modifyIndex >= 0) {
        dialog.SetModifyMode(1);
        dialog.SetEditedIndex(modifyIndex);
    }
    const int result = dialog.DoModal(owner);
    if (result == platform::IDOK)
        record = dialog.Record();
    return result;
}

// The two out parameters are written only on OK, and must not be null then. After any other result
// they keep what the caller put in.
int CameraRegistrationDialogs::RunDiscovery(QWidget* owner, bool ipChangeAllowed, QString* address, QString* port)
{
    CDiscoveryDlg dialog(owner);
    dialog.SetRecorderColumns(0);
    dialog.SetRecorderFilter(0);
    dialog.SetIpChangeAllowed(ipChangeAllowed);
    const int result = dialog.DoModal(owner);
    if (result == platform::IDOK) {
        *address = dialog.GetAddress();
        *port = dialog.GetBasePort();
    }
    return result;
}

int CameraRegistrationDialogs::RunOnvifDiscovery(QWidget* owner, OnvifChoice& choice)
{
    // choice works both ways: its login values fill the dialog, and on OK it also receives the
    // device that was picked. Cancel leaves it untouched.
    COnvifDiscoveryDlg dialog(choice.login, choice.password, choice.useLogin, owner);
    const int result = dialog.DoModal(owner);
    if (result == platform::IDOK) {
        choice.login = dialog.GetLogin();
        choice.password = dialog.GetPassword();
        choice.useLogin = dialog.GetUseLogin();
        choice.address = dialog.GetAddress();
        choice.manufacturer = dialog.GetManufacturer();
        choice.model = dialog.GetModel();
        choice.firmware = dialog.GetFirmware();
    }
    return result;
}

int CameraRegistrationDialogs::RunModifyCameras(QWidget* owner, camreg::ModifyCamerasValues& values,
                                                const RelayList& relays)
{
    CModifyCameras dialog(values, relays, owner);
    const int result = dialog.DoModal(owner);
    if (result == platform::IDOK)
        values = dialog.Values();
    return result;
}

namespace {

// Serves both directions. Saving proposes a name and adds xml when the typed name has no suffix;
// opening accepts only a file that exists. Cancel gives an empty string, which the callers take as
// nothing to do.
QString ChooseFile(QWidget* owner, bool save)
{
    QFileDialog dialog(owner ? owner : QApplication::activeWindow());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (save) {
        dialog.setNameFilter(QStringLiteral("Config Files(*.xml)"));
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        dialog.selectFile(QStringLiteral("Oriel_Export"));
    } else {
        dialog.setNameFilters({QStringLiteral("Config Files(*.xml)"), QStringLiteral("All Files(*.*)")});
    }
    if (platform::Prompt().RunModal(dialog) != platform::IDOK)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString CameraRegistrationDialogs::ChooseExportFile(QWidget* owner) { return ChooseFile(owner, true); }
QString CameraRegistrationDialogs::ChooseImportFile(QWidget* owner) { return ChooseFile(owner, false); }

// ---- The page --------------------------------------------------------------------------

CCameraRegistration::CCameraRegistration()
    : PropertyPage(IDD), dialogs_(std::make_unique<CameraRegistrationDialogs>())
{
}

// The window goes while the page's members still exist, because the window's signal handlers reach
// them through the page.
CCameraRegistration::~CCameraRegistration() { DestroyWindow(); }

// Without a view there is no message target either: AskView then answers with its defaults, and
// OnApply refuses a modified page.
void CCameraRegistration::SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights)
{
    viewWindow_ = viewWindow;
    view_ = view;
    target_ = view ? view->MessageWindow() : nullptr;
    rights_ = setupRights;
}

// Copies each group, so the page can add and prune groups while the caller's own stay unchanged.
// GetGroups hands out copies again.
void CCameraRegistration::SetGroups(const std::vector<std::unique_ptr<CGroupInfo>>& groups)
{
    groups_.clear();
    for (const auto& group : groups)
        groups_.push_back(std::make_unique<CGroupInfo>(group.get()));
}

void CCameraRegistration::SetRelays(const std::vector<std::unique_ptr<CRelayInfo>>& relays)
{
    relays_.clear();
    for (const auto& relay : relays)
        relays_.push_back(std::make_unique<CRelayInfo>(relay.get()));
}

// The pointers are kept, not what they point to, so the list, the user page and the id set must
// live as long as the page uses them. A null list blocks changes through CanChange; a null user
// page or id set is simply passed over. defaultNumber becomes the use-login switch of the ONVIF
// discovery.
void CCameraRegistration::SetRegistrationContext(CameraList* cameras, IUserAssignmentPage* userAssignment,
                                                 std::set<DWORD>* deletedCameraIds, const QString& defaultLogin,
                                                 const QString& defaultPassword, int defaultNumber)
{
    cameras_ = cameras;
    userAssignment_ = userAssignment;
    deletedIds_ = deletedCameraIds;
    onvifLogin_ = defaultLogin;
    onvifPassword_ = defaultPassword;
    onvifUseLogin_ = defaultNumber;
}

void CCameraRegistration::GetGroups(std::vector<std::unique_ptr<CGroupInfo>>* groups) const
{
    if (!groups)
        return;
    groups->clear();
    for (const auto& group : groups_)
        groups->push_back(std::make_unique<CGroupInfo>(group.get()));
}

void CCameraRegistration::GetRelays(std::vector<std::unique_ptr<CRelayInfo>>* relays) const
{
    if (!relays)
        return;
    relays->clear();
    for (const auto& relay : relays_)
        relays->push_back(std::make_unique<CRelayInfo>(relay.get()));
}

// Gives the values from SetRegistrationContext, or those of the last ONVIF discovery that ended in
// a registered camera. A null pointer skips that value.
void CCameraRegistration::GetOnvifDefaults(QString* login, QString* password, int* useDefault) const
{
    if (login)
        *login = onvifLogin_;
    if (password)
        *password = onvifPassword_;
    if (useDefault)
        *useDefault = onvifUseLogin_;
}

void CCameraRegistration::SetRemoveCamerasFromGroups(std::function<void(const std::set<DWORD>&)> remove)
{
    removeFromGroups_ = std::move(remove);
}

void CCameraRegistration::SetRekeyWindow(std::function<void(int, DWORD, DWORD)> rekey)
{
    rekeyWindow_ = std::move(rekey);
}

// The first positive number wins: the page's own limit, then the channel count of the view's
// connection, then the default. With maxCameras_ at 0 and 16 channels the limit is 16; while the
// count is still 0 the default holds.
int CCameraRegistration::MaxCameraCount() const
{
    if (maxCameras_ > 0)
        return maxCameras_;
    if (view_) {
        const int channels = view_->State().connection.channelCount.load();
        if (channels > 0)
            return channels;
    }
    return camreg::kDefaultMaxCameras;
}

// A null argument brings the real dialogs back, so dialogs_ can be used without a test.
void CCameraRegistration::SetDialogs(std::unique_ptr<CameraRegistrationDialogs> dialogs)
{
    dialogs_ = dialogs ? std::move(dialogs) : std::make_unique<CameraRegistrationDialogs>();
}

// ---- Window ------------------------------------------------------------------------------

void CCameraRegistration::OnInitDialog(QWidget& window)
{
    list_ = new QTreeWidget(&window);
    list_->setObjectName(QString::number(IDC_LIST));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setColumnCount(camreg::kColumnCount);
    QStringList headers;
    for (const camreg::ColumnSpec& column : camreg::kColumns)
        headers << LangText(kCameraRegistrationSection, column.key, QString::fromUtf8(column.header));
    list_->setHeaderLabels(headers);
    for (int i = 0; i < camreg::kColumnCount; ++i) {
        list_->setColumnWidth(i, camreg::kColumns[static_cast<std::size_t>(i)].width);
        list_->headerItem()->setTextAlignment(i, i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }

    auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), &window);
        b->setObjectName(QString::number(id));
        // In a QDialog push buttons are auto-default, so without this the Enter key could press
        // one of them.
        b->setAutoDefault(false);
        return b;
    };
    auto box = [&](int id, const char* title, std::initializer_list<QPushButton*> buttons) {
        auto* group = new QGroupBox(QString::fromUtf8(title), &window);
        group->setObjectName(QString::number(id));
        auto* row = new QHBoxLayout(group);
        for (QPushButton* b : buttons)
            row->addWidget(b);
        return group;
    };
    QPushButton* add = button(IDC_ADD, "Add");
    QPushButton* modify = button(IDC_MODIFY, "Modify");
    QPushButton* remove = button(IDC_DELETE, "Delete");
    QPushButton* import = button(IDC_IMPORT, "Import");
    QPushButton* exportButton = button(IDC_EXPORT, "Export");
    QPushButton* discovery = button(IDC_DISCOVERY, "IP Discovery");
    QPushButton* onvif = button(IDC_ONVIF_DISCOVERY, "Onvif Discovery");
    QPushButton* up = button(IDC_UP, "Up");
    QPushButton* down = button(IDC_DOWN, "Down");
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(box(IDC_GROUP_REGISTRATION, "Registration", {add, modify, remove, import, exportButton}));
    boxes->addWidget(box(IDC_GROUP_DISCOVERY, "Discovery", {discovery, onvif}));
    boxes->addWidget(box(IDC_GROUP_ORDER, "Order", {up, down}));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list_, 1);
    layout->addLayout(boxes);

    // Font first, then the captions, then the widths below: each minimum width is measured from
    // the label and font the button ends up with.
    SetDefaultGuiFont(&window);
    const std::pair<int, const char16_t*> texts[] = {
        {IDC_ADD, u"btn_add"},
        {IDC_MODIFY, u"btn_modify"},
        {IDC_DELETE, u"btn_remove"},
        {IDC_DISCOVERY, u"btn_discovery"},
        {IDC_ONVIF_DISCOVERY, u"btn_onvif_discovery"},
        {IDC_IMPORT, u"btn_import"},
        {IDC_EXPORT, u"btn_export"},
        {IDC_UP, u"btn_order_up"},
        {IDC_DOWN, u"btn_order_down"},
        {IDC_GROUP_REGISTRATION, u"group_registration"},
        {IDC_GROUP_DISCOVERY, u"group_discovery"},
        {IDC_GROUP_ORDER, u"group_order"},
    };
    for (const auto& [id, key] : texts)
        SetDlgItemLangText(&window, id, kCameraRegistrationSection, key, {});
    // The nine buttons stand in one row, as wide as the style makes them
    // where the page has room; where it has less (the setup dialog on a
    // 1366 x 768 screen), each may narrow down to its label.
    for (QPushButton* b : {add, modify, remove, import, exportButton, discovery, onvif, up, down})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + DluX(10));

    // list_ is the context object of these connections, so they end with the list and no signal
    // calls into the page for a window that is gone.
    QObject::connect(add, &QPushButton::clicked, list_, [this] { OnBnClickedButtonAdd(); });
    QObject::connect(modify, &QPushButton::clicked, list_, [this] { OnBnClickedButtonModify(); });
    QObject::connect(remove, &QPushButton::clicked, list_, [this] { OnBnClickedButtonDelete(); });
    QObject::connect(import, &QPushButton::clicked, list_, [this] { OnBnClickedButtonImport(); });
    QObject::connect(exportButton, &QPushButton::clicked, list_, [this] { OnBnClickedButtonExport(); });
    QObject::connect(discovery, &QPushButton::clicked, list_, [this] { OnBnClickedButtonDiscovery(); });
    QObject::connect(onvif, &QPushButton::clicked, list_, [this] { OnBnClickedButtonOnvifDiscovery(); });
    QObject::connect(up, &QPushButton::clicked, list_, [this] { OnBnClickedButtonUp(); });
    QObject::connect(down, &QPushButton::clicked, list_, [this] { OnBnClickedButtonDown(); });
    QObject::connect(list_, &QTreeWidget::itemChanged, list_,
                     [this](QTreeWidgetItem* item, int column) { OnCameraItemChanged(item, column); });
    QObject::connect(list_, &QTreeWidget::itemDoubleClicked, list_,
                     [this](QTreeWidgetItem*, int) { OnBnClickedButtonModify(); });

    // Filled before ResetModified, so that building the page does not count as a change. The
    // enabling comes last, once the children, the notice included, exist; without setup rights
    // they are disabled.
    FillCameraList();
    AddNotReadNotice(window);
    ResetModified();
    EnableChildWindows(&window, rights_ != 0);
}

// The widgets go with the window. The null pointers tell the other methods that there is no window
// to work on.
void CCameraRegistration::OnDestroyWindow()
{
    list_ = nullptr;
    notRead_ = nullptr;
}

void CCameraRegistration::AddNotReadNotice(QWidget& window)
{
    notRead_ = new QLabel(LangText(kCameraRegistrationSection, u"cameras_not_read",
                                   QStringLiteral("The settings of the NVR could not be read now: the cameras "
                                                  "listed were read from it before and may not be the ones it has.")),
                          &window);
    notRead_->setObjectName(QString::fromLatin1(kCamerasNotRead));
    notRead_->setWordWrap(true);
    if (QLayout* layout = window.layout())
        layout->addWidget(notRead_);
    // SetRecorderValuesRead may have been called before there was a label, so its last value is
    // applied here.
    notRead_->setVisible(!valuesRead_);
}

void CCameraRegistration::SetRecorderValuesRead(bool read)
{
    valuesRead_ = read;
    if (notRead_)
        notRead_->setVisible(!read);
}

// The boxes depend on the view's mode and selected group, which may have changed while the page
// was hidden. The rebuild drops the selection of rows.
void CCameraRegistration::OnShowWindow(bool shown)
{
    if (shown)
        FillCameraList();
}

// ---- Rows --------------------------------------------------------------------------------

CCameraRegistration::ViewChoice CCameraRegistration::AskView() const
{
    // Keeps its defaults when there is no target, and for each question that is not answered with
    // 0.
    ViewChoice choice;
    if (!target_)
        return choice;
    // The view writes its answer through this address, so the code relies on SendMessage returning
    // only after the handler has run.
    int exclusive = 0;
    if (platform::SendMessage(target_, WM_VIEW_EXCLUSIVE_MODE, 0, reinterpret_cast<LPARAM>(&exclusive)) == 0)
        choice.exclusive = exclusive != 0;
    QString group;
    if (platform::SendMessage(target_, WM_VIEW_EXCLUSIVE_TEXT, 0, reinterpret_cast<LPARAM>(&group)) == 0)
        choice.selectedGroup = group.isNull() ? QStringLiteral("") : group;
    return choice;
}

// The gate for the handlers that alter the list: behind it cameras_ and list_ can be used without
// a further test.
bool CCameraRegistration::CanChange() const { return cameras_ && list_ && rights_ != 0; }

// The active window may be a dialog above the page, so it is taken first and a new dialog opens on
// top of it.
QWidget* CCameraRegistration::Owner() const
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : Window();
}

void CCameraRegistration::Message(QStringView key, const QString& english, UINT type, QStringView captionDefault)
{
    platform::ShowMessage(Window(), LangText(kCameraRegistrationSection, key, english),
                          LangText(kCameraRegistrationSection, u"msg_cap", captionDefault.toString()), type);
}

// Uses cameras_ untested, so the callers ask CanChange first. With a limit of 16, a list of 15
// passes and a list of 16 brings the message.
bool CCameraRegistration::CheckCapacity()
{
    if (static_cast<int>(cameras_->size()) < MaxCameraCount())
        return true;
    Message(u"msg_no_more_cameras", QStringLiteral("No more registration of cameras is allowed in this version."),
            platform::MB_OK);
    return false;
}

// The numbers come in rising order because the rows are walked from the top. Without a window the
// result is empty.
std::vector<int> CCameraRegistration::SelectedRows() const
{
    std::vector<int> rows;
    if (!list_)
        return rows;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// The stored address is only compared until it is found in the list, so a row whose record is gone
// gives null and not a dangling pointer. Each call walks the list.
CCameraInfo* CCameraRegistration::RecordOf(const QTreeWidgetItem* item) const
{
    if (!item || !cameras_)
        return nullptr;
    auto* record = reinterpret_cast<CCameraInfo*>(item->data(0, kRecordRole).value<quintptr>());
    // Only a record of the list counts.
    for (const auto& camera : *cameras_)
        if (camera.get() == record)
            return record;
    return nullptr;
}

void CCameraRegistration::SetRowTexts(QTreeWidgetItem* item, const std::array<QString, camreg::kColumnCount>& texts)
{
    for (int i = 0; i < camreg::kColumnCount; ++i) {
        item->setText(i, texts[static_cast<std::size_t>(i)]);
        item->setTextAlignment(i, i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    }
}

// Changing flags or check state of a row in the list raises itemChanged, which would look like a
// click; filling_ holds that off. The former value is put back, not false, because FillCameraList
// comes through here with its own fill still running.
void CCameraRegistration::SetRowBox(QTreeWidgetItem* item, int box)
{
    const bool wasFilling = filling_;
    filling_ = true;
    if (box == camreg::kNoBox) {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // Qt draws a box as soon as an item has check state data, so clearing the flag alone would
        // leave a box that cannot be clicked.
        item->setData(0, Qt::CheckStateRole, QVariant());
    } else {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, box == camreg::kChecked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = wasFilling;
}

QTreeWidgetItem* CCameraRegistration::MakeRow(CCameraInfo* camera,
                                              const std::array<QString, camreg::kColumnCount>& texts, int box)
{
    auto* item = new QTreeWidgetItem;
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(camera)));
    SetRowTexts(item, texts);
    SetRowBox(item, box);
    return item;
}

// Builds the rows anew in list order, asking the view and loading the words once for the whole
// pass. An empty entry gets no row, so row number and list index agree only while the list has no
// empty entries.
void CCameraRegistration::FillCameraList()
{
    if (!cameras_ || !list_)
        return;
    const ViewChoice view = AskView();
    const camreg::RowWords words = camreg::LoadRowWords();
    filling_ = true;
    list_->clear();
    for (const auto& camera : *cameras_) {
        if (!camera)
            continue;
        list_->addTopLevelItem(MakeRow(camera.get(), camreg::RowTexts(*camera, words),
                                       camreg::CheckBoxOf(*camera, view.exclusive, view.selectedGroup)));
    }
    filling_ = false;
}

// Turns a click on a row's box into the connect state of its record. The signal also comes for
// changed texts and flags, so the tests at the top let through only a real difference between box
// and record.
void CCameraRegistration::OnCameraItemChanged(QTreeWidgetItem* item, int column)
{
    if (filling_ || column != 0)
        return;
    CCameraInfo* camera = RecordOf(item);
    if (!camera || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    const int checked = item->checkState(0) == Qt::Checked ? 1 : 0;
    // Both sides are reduced to yes or no, so any connect state other than 0 matches a ticked box
    // and is not overwritten with 1.
    if ((camera->GetConnectState() != 0) == (checked != 0))
        return;
    const ViewChoice view = AskView();
    // Without rights nothing may be switched; in exclusive mode only cameras of the selected group
    // may be.
    if (rights_ == 0 || (view.exclusive && camera->GetGroup() != view.selectedGroup)) {
        // Not to be changed: the box shows the record again.
        SetRowBox(item, camreg::CheckBoxOf(*camera, view.exclusive, view.selectedGroup));
        return;
    }
    camera->SetConnectState(checked);
    PageChanged();
}

void CCameraRegistration::InsertCamera(std::unique_ptr<CCameraInfo> camera, const camreg::RowWords& words,
                                       const ViewChoice& view)
{
    // The place follows from the selection as it is before the insertion. Since the new row
    // becomes the only one selected, cameras inserted one after another are each placed by the one
    // before.
    const std::vector<int> selected = SelectedRows();
    const int at = camreg::InsertPosition(selected, static_cast<int>(cameras_->size()));
    // Taken before the move. It stays valid because the list takes over the same object and does
    // not copy it.
    CCameraInfo* record = camera.get();
    cameras_->insert(cameras_->begin() + at, std::move(camera));
    QTreeWidgetItem* row = MakeRow(record, camreg::RowTexts(*record, words),
                                   camreg::CheckBoxOf(*record, view.exclusive, view.selectedGroup));
    // Bounded by the number of rows, since the list may hold more entries than rows: with five
    // entries, one of them empty, position 5 becomes row 4.
    list_->insertTopLevelItem(std::min(at, list_->topLevelItemCount()), row);
    list_->clearSelection();
    row->setSelected(true);
    // NoUpdate makes the row current without altering the selection just set.
    list_->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
}

// ---- Add, discovery, modify ------------------------------------------------------------

void CCameraRegistration::RegisterCamera(const CameraDialogRecord& record, const ViewChoice& view)
{
    camreg::AddRelayOf(relays_, record);
    camreg::AddGroupOf(groups_, record.group);
    auto camera = camreg::RegisteredCamera(record, view.exclusive, view.selectedGroup);
    // The owning pointer moves into the list next, so the record is remembered for the user page,
    // which is told only after the camera has been stored.
    CCameraInfo* added = camera.get();
    InsertCamera(std::move(camera), camreg::LoadRowWords(), view);
    PageChanged();
    if (userAssignment_)
        userAssignment_->AllowAllUsers(*added);
}

void CCameraRegistration::OnBnClickedButtonAdd()
{
    if (!CanChange() || !CheckCapacity())
        return;
    // Asked before the dialog opens, so the camera is registered with the mode and group that held
    // when the button was pressed.
    const ViewChoice view = AskView();
    CameraDialogRecord record = NewCameraRecord();
    if (dialogs_->RunAddCamera(Owner(), groups_, relays_, *cameras_, record, -1) != platform::IDOK)
        return;
    RegisterCamera(record, view);
}

// Runs two dialogs in a row: the address and port found go into an otherwise new record, which the
// add dialog then shows to be completed. Cancel in either one registers nothing.
void CCameraRegistration::OnBnClickedButtonDiscovery()
{
    if (!CanChange() || !CheckCapacity())
        return;
    const ViewChoice view = AskView();
    QString address;
    QString port;
    if (dialogs_->RunDiscovery(Owner(), rights_ != 0, &address, &port) != platform::IDOK)
        return;
    CameraDialogRecord record = NewCameraRecord();
    record.address = address.left(camreg::kMaxAddressLength);
    record.port = port;
    if (dialogs_->RunAddCamera(Owner(), groups_, relays_, *cameras_, record, -1) != platform::IDOK)
        return;
    RegisterCamera(record, view);
}

void CCameraRegistration::OnBnClickedButtonOnvifDiscovery()
{
    if (!CanChange() || !CheckCapacity())
        return;
    const ViewChoice view = AskView();
    CameraRegistrationDialogs::OnvifChoice choice;
    choice.login = onvifLogin_;
    choice.password = onvifPassword_;
    choice.useLogin = onvifUseLogin_;
    if (dialogs_->RunOnvifDiscovery(Owner(), choice) != platform::IDOK)
        return;
    // Refused, not cut: a shortened service address would no longer lead to the device.
    if (choice.address.size() > camreg::kMaxAddressLength) {
        Message(u"msg_address_too_long", QStringLiteral("The address of the device is too long to register."),
                platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    CameraDialogRecord record = NewCameraRecord();
    // The login typed for the discovery is used only when its switch is on; otherwise the record
    // starts with the default account.
    record.login = choice.useLogin ? choice.login : QStringLiteral("admin");
    record.password = choice.useLogin ? choice.password : DefaultCameraPassword();
    record.address = choice.address;
    // An address that yields no port leaves the one from NewCameraRecord in place.
    if (const std::optional<QString> port = camreg::OnvifServicePort(choice.address))
        record.port = *port;
    record.manufacturer = choice.manufacturer;
    record.model = choice.model;
    record.firmware = choice.firmware;
    record.type = kAddressOnvif;
    record.useBackAudio = 0;
    if (dialogs_->RunAddCamera(Owner(), groups_, relays_, *cameras_, record, -1) != platform::IDOK)
        return;
    // Remembered for the next discovery only now that the add dialog has been confirmed; a Cancel
    // on the way keeps the former values.
    onvifLogin_ = choice.login;
    onvifPassword_ = choice.password;
    onvifUseLogin_ = choice.useLogin;
    RegisterCamera(record, view);
}

// Collects the keys that cameras have given up, by deletion or by a change that gives them another
// key. A key may be noted although it comes into use again; OnApply sorts that out.
void CCameraRegistration::NoteFormerKey(DWORD key)
{
    if (deletedIds_)
        deletedIds_->insert(key);
}

void CCameraRegistration::ModifyOne(int row, const ViewChoice& view)
{
    QTreeWidgetItem* item = list_->topLevelItem(row);
    CCameraInfo* camera = RecordOf(item);
    if (!camera)
        return;
    // RecordOf has just found the camera in the list, so this search succeeds. The dialog is given
    // the list index, which need not equal the row number.
    const auto at = std::find_if(cameras_->begin(), cameras_->end(), [&](const auto& c) { return c.get() == camera; });
    const int index = static_cast<int>(at - cameras_->begin());
    CameraDialogRecord record = camreg::DialogRecordOf(*camera, relays_);
    if (dialogs_->RunAddCamera(Owner(), groups_, relays_, *cameras_, record, index) != platform::IDOK)
        return;
    // Read before the new values are stored, because they may give the camera another key.
    const DWORD formerKey = camera->GetCameraKey();
    // Must run before the camera is changed: the record still holds the old values, and the new
    // ones come as arguments.
    camreg::UpdateExternalEventReferences(*cameras_, *camera, record.name, record.address, record.port,
                                          record.channel);
    if (camreg::StoreModifiedCamera(*camera, record, view.exclusive, view.selectedGroup))
        NoteFormerKey(formerKey);
    camreg::AddGroupOf(groups_, camera->GetGroup());
    // A relay that is already known takes the values from the dialog, an unknown one is added, and
    // an empty name leaves the relays alone.
    if (!record.relayName.isEmpty()) {
        if (CRelayInfo* relay = FindRelay(record.relayName))
            camreg::StoreRelayValues(*relay, record);
        else
            camreg::AddRelayOf(relays_, record);
    }
    SetRowTexts(item, camreg::RowTexts(*camera, camreg::LoadRowWords()));
    SetRowBox(item, camreg::CheckBoxOf(*camera, view.exclusive, view.selectedGroup));
    PageChanged();
}

// Gives several cameras the values confirmed in one dialog, which starts from what SharedValues
// makes of the chosen records. Rows without a record are left out, and records and listIndexes
// stay in step.
void CCameraRegistration::ModifySeveral(const std::vector<int>& rows)
{
    std::vector<CCameraInfo*> records;
    std::vector<int> listIndexes;
    for (int row : rows) {
        CCameraInfo* camera = RecordOf(list_->topLevelItem(row));
        if (!camera)
            continue;
        records.push_back(camera);
        const auto at =
            std::find_if(cameras_->begin(), cameras_->end(), [&](const auto& c) { return c.get() == camera; });
        listIndexes.push_back(static_cast<int>(at - cameras_->begin()));
    }
    if (records.empty())
        return;
    camreg::ModifyCamerasValues values =
        camreg::SharedValues(std::vector<const CCameraInfo*>(records.begin(), records.end()));
    if (dialogs_->RunModifyCameras(Owner(), values, relays_) != platform::IDOK)
        return;
    // Checked before the first record is touched, so a refusal leaves the chosen cameras as they
    // were.
    if (values.applyPort && camreg::WouldDuplicatePort(*cameras_, listIndexes, values.port)) {
        Message(u"msg_duplicate", QStringLiteral("Adding duplicate cameras prohibited"),
                platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    const camreg::RowWords words = camreg::LoadRowWords();
    for (CCameraInfo* camera : records) {
        const DWORD formerKey = camera->GetCameraKey();
        // Compared before ApplyToCamera, which may store the new port. Setting port 554 on cameras
        // with ports 80 and 554 notes the former key of the first one only.
        const bool portChanged = values.applyPort && camera->GetPort() != values.port;
        camreg::ApplyToCamera(*cameras_, *camera, values);
        if (portChanged)
            NoteFormerKey(formerKey);
    }
    // The rows show the records again, in the row layout.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (CCameraInfo* camera = RecordOf(item);
            camera && std::find(records.begin(), records.end(), camera) != records.end())
            SetRowTexts(item, camreg::RowTexts(*camera, words));
    }
    PageChanged();
}

// A double click on a row ends here as well. One selected row opens the full camera dialog, two or
// more the dialog for shared values.
void CCameraRegistration::OnBnClickedButtonModify()
{
    if (!CanChange())
        return;
    const ViewChoice view = AskView();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (rows.size() == 1)
        ModifyOne(rows.front(), view);
    else
        ModifySeveral(rows);
}

// ---- Delete, Up, Down --------------------------------------------------------------------

void CCameraRegistration::OnBnClickedButtonDelete()
{
    if (!CanChange())
        return;
    if (platform::ShowMessage(Window(),
                              LangText(kCameraRegistrationSection, u"msg_confirm_remove",
                                       QStringLiteral("You really want to remove the camera(s)?")),
                              LangText(kCameraRegistrationSection, u"msg_cap", QStringLiteral("Wardwell")),
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    bool removed = false;
    for (;;) {
        // Read again after each removal, because the rows below move up: with rows 1 and 3
        // selected, the former row 3 is row 2 once row 1 is gone.
        const std::vector<int> rows = SelectedRows();
        if (rows.empty())
            break;
        QTreeWidgetItem* item = list_->topLevelItem(rows.front());
        // Looked up before the row is deleted, since the row holds the address. In the same way
        // the key is noted before the erase destroys the record.
        CCameraInfo* camera = RecordOf(item);
        delete item;
        if (camera) {
            NoteFormerKey(camera->GetCameraKey());
            std::erase_if(*cameras_, [&](const auto& c) { return c.get() == camera; });
        }
        removed = true;
        PageChanged();
    }
    // The callback is given the keys of the cameras that remain, not of those removed.
    if (removed && removeFromGroups_) {
        std::set<DWORD> remaining;
        for (const auto& camera : *cameras_)
            if (camera)
                remaining.insert(camera->GetCameraKey());
        removeFromGroups_(remaining);
    }
}

// Up and down differ only in how the new order is worked out. order lists the old row numbers in
// their new sequence, so {0, 2, 1} puts the third row second.
void CCameraRegistration::MoveRows(bool up)
{
    if (!CanChange())
        return;
    const int count = list_->topLevelItemCount();
    const camreg::RowMove move =
        up ? camreg::MoveRowsUp(count, SelectedRows()) : camreg::MoveRowsDown(count, SelectedRows());
    if (!move.moved)
        return;
    // takeTopLevelItem hands the items over without deleting them, so this vector is what keeps
    // them reachable until they are added again.
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < count; ++i)
        items.push_back(list_->topLevelItem(i));
    list_->setUpdatesEnabled(false);
    filling_ = true;
    while (list_->topLevelItemCount() > 0)
        list_->takeTopLevelItem(0);
    for (int from : move.order)
        list_->addTopLevelItem(items[static_cast<std::size_t>(from)]);
    list_->clearSelection();
    for (int row : move.selected)
        list_->topLevelItem(row)->setSelected(true);
    filling_ = false;
    list_->setUpdatesEnabled(true);
    // The camera list follows the rows: the same records, in row order.
    CameraList reordered;
    // RecordOf searches the same list that this loop empties, which works because a row's record
    // is looked up before it is moved out. Emptied slots hold null, and the test of camera keeps a
    // row without a record from matching one of them.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        CCameraInfo* camera = RecordOf(list_->topLevelItem(i));
        auto at = std::find_if(cameras_->begin(), cameras_->end(), [&](const auto& c) { return c.get() == camera; });
        if (camera && at != cameras_->end())
            reordered.push_back(std::move(*at));
    }
    // Records that had no row go to the end and are not lost; empty entries drop out here.
    for (auto& rest : *cameras_)
        if (rest)
            reordered.push_back(std::move(rest));
    *cameras_ = std::move(reordered);
    PageChanged();
}

void CCameraRegistration::OnBnClickedButtonUp() { MoveRows(true); }
void CCameraRegistration::OnBnClickedButtonDown() { MoveRows(false); }

// ---- Apply -------------------------------------------------------------------------------

bool CCameraRegistration::OnApply()
{
    if (!cameras_)
        return false;
    // Changes with no view to take them stay to be applied (refused before
    // anything of the page is pruned or handed on).
    if (IsModified() && !platform::IsMessageTarget(target_)) {
        qCWarning(lcCameraPage) << "No view takes the camera changes; nothing applied";
        return false;
    }
    // The user page applies its changes and the lists are cleaned before the command goes out, so
    // the view finds them in their final form while it handles the command.
    if (userAssignment_)
        userAssignment_->ApplyChanges();
    camreg::PruneRelays(relays_, *cameras_);
    camreg::PruneGroups(groups_, *cameras_);
    // A key that a listed camera carries does not count as deleted. If the camera with key 5 is
    // deleted and another with key 5 is added, 5 leaves the set here.
    if (deletedIds_)
        for (const auto& camera : *cameras_)
            if (camera)
                deletedIds_->erase(camera->GetCameraKey());
    if (IsModified()) {
        // No answer at all and an answer other than 0 both count as a refusal. The page then stays
        // modified, so the next OnApply sends the command again.
        const std::optional<LRESULT> answer = platform::SendMessage(target_, WM_COMMAND, kApplyCommand, 0);
        if (!answer || *answer != 0) {
            qCWarning(lcCameraPage) << "The view did not take the camera changes";
            return false;
        }
    }
    SetModified(false);
    return true;
}

// ---- Export and import ---------------------------------------------------------------------

void CCameraRegistration::OnBnClickedButtonExport()
{
    if (!cameras_ || !list_)
        return;
    // An exception must not travel from a signal handler into Qt's event loop, so it is logged and
    // ends here.
    try {
        const QString path = dialogs_->ChooseExportFile(Owner());
        if (path.isEmpty())
            return;
        // The whole list is handed over, whatever rows are selected.
        const HRESULT hr = camlist::BuildDocument(*cameras_).Save(path);
        const QString caption = LangText(kCameraRegistrationSection, u"msg_cap", kFileCaption);
        if (FAILED(hr)) {
            const QString format =
                LangText(kCameraRegistrationSection, u"msg_export_failed",
                         QStringLiteral("Failed to export a camera list.(error code=0x%x)\r\n - File: %s"));
            platform::ShowMessage(Window(), platform::FormatText(format, {static_cast<unsigned>(hr), path}), caption,
                                  platform::MB_OK | platform::MB_ICONERROR);
            return;
        }
        const QString format = LangText(kCameraRegistrationSection, u"msg_export_succeeded",
                                        QStringLiteral("Camera list has been exported successfully.\r\n - File: %s"));
        platform::ShowMessage(Window(), platform::FormatText(format, {path}), caption,
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    } catch (const std::exception&) {
        qCWarning(lcCameraPage) << "Exception in CCameraRegistration::OnBnClickedButtonExport";
    }
}

// Takes the cameras of the file one by one. One that cannot be used gets its own message and is
// passed over, while a full list ends the import; the cameras added up to then stay.
void CCameraRegistration::OnBnClickedButtonImport()
{
    if (!CanChange())
        return;
    try {
        const camreg::RowWords words = camreg::LoadRowWords();
        const QString path = dialogs_->ChooseImportFile(Owner());
        if (path.isEmpty())
            return;
        const QString caption = LangText(kCameraRegistrationSection, u"msg_cap", kFileCaption);
        auto warn = [&](const QString& text) {
            platform::ShowMessage(Window(), text, caption, platform::MB_OK | platform::MB_ICONWARNING);
        };
        const std::optional<camlist::FileContent> content = camlist::ReadFile(path);
        if (!content) {
            warn(LangText(kCameraRegistrationSection, u"msg_import_failed_open",
                          QStringLiteral("Can't open a import file.")));
            return;
        }
        const ViewChoice view = AskView();
        bool added = false;
        for (const camlist::FileCamera& element : content->cameras) {
            camlist::ImportedCamera imported = camlist::MakeCamera(element, content->program);
            if (imported.check == camlist::CameraCheck::AddressEmpty) {
                warn(LangText(kCameraRegistrationSection, u"msg_import_address_is_empty",
                              QStringLiteral("Can't import a camera. Address of camera is empty.")));
                continue;
            }
            if (imported.check == camlist::CameraCheck::AddressWrong) {
                warn(LangText(kCameraRegistrationSection, u"msg_import_address_is_wrong",
                              QStringLiteral("Can't import a camera. Address of camera is wrong.")));
                continue;
            }
            // Tested for each camera because the list grows on the way: with a limit of 16 and 14
            // registered, two new cameras are added, and the next one with a valid address brings
            // the message.
            if (static_cast<int>(cameras_->size()) >= MaxCameraCount()) {
                platform::ShowMessage(
                    Window(),
                    LangText(kCameraRegistrationSection, u"msg_no_more_cameras",
                             QStringLiteral("No more registration of cameras is allowed in this version.")),
                    QStringLiteral("Wardwell"), platform::MB_OK);
                break;
            }
            const CCameraInfo& camera = *imported.camera;
            // The index -1 belongs to no camera in the list, as this one is not in it yet. Cameras
            // added earlier in the loop are, so an entry repeated within the file is caught here
            // too.
            if (FindDuplicateCamera(*cameras_, -1, camera.GetAddress(), camera.GetChannel(), camera.GetPort()) >= 0) {
                const QString format = LangText(
                    kCameraRegistrationSection, u"msg_import_exist_camera",
                    QStringLiteral(
                        "Can't import a camera. Camera with the same address already exists.\n - Address: %s"));
                warn(platform::FormatText(format, {element.address.value_or(QString())}));
                continue;
            }
            camreg::AddGroupOf(groups_, camera.GetGroup());
            // Read before the camera is moved into the list; the callback needs the key only after
            // the insertion.
            const DWORD key = camera.GetCameraKey();
            InsertCamera(std::move(imported.camera), words, view);
            added = true;
            if (rekeyWindow_)
                rekeyWindow_(2, key, key);
        }
        // Reported once for the whole import, and not at all if every camera was passed over.
        if (added)
            PageChanged();
    } catch (const std::exception&) {
        qCWarning(lcCameraPage) << "Exception in CCameraRegistration::OnBnClickedButtonImport";
    }
}
