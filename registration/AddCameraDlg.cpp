/*
 * Runs the modal form in which a camera is added or changed. The constructor builds and connects
 * the widgets; DoModal then has InitDialog fill them from record_, runs the form and stops
 * whatever is still going on. A change in a field leads to EvaluateOk, which takes a snapshot with
 * Fields and sets the OK button; initializing_ holds this back while code, not the user, fills the
 * fields. OnOK works on a copy and replaces record_ only when each check has passed, so a
 * cancelled form leaves the record as it was. Camera look-ups go through gate_, which is closed
 * before the dialog ends because their completions use the dialog.
 */
#include "registration/AddCameraDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "registration/CameraAddressForms.h"
#include "registration/CameraPictures.h"
#include "registration/CameraPreviewCtrl.h"
#include "registration/OnvifGetProfileDlg.h"
#include "registration/OnvifProfiles.h"
#include "registration/Strand10Library.h"
#include "widgets/WindowFit.h"

namespace {

using namespace AddCameraId;

const QString kAddCameraDlgSection = QStringLiteral("CAMERA_REGISTRATION");
// Caption for the missing-library message when the preview was asked for; InitDialog shows the
// same message without it. It is fixed text and does not pass through the language look-up.
const QString kPreviewWarningCaption = QStringLiteral("Oriel. Warning!");

// The picture of the chosen picture type.
class PictureView final : public QWidget {
public:
    // The object name is the control id as a decimal number, the form in which ApplyTypeLayout
    // looks widgets up, so a type's layout can show or hide the picture by id.
    explicit PictureView(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QString::number(Picture));
        setFixedSize(kCameraPictureSize, kCameraPictureSize);
    }
    // Only notes the index and asks for a repaint; the drawing happens later in paintEvent.
    // Callers turn a negative index into 0 first.
    void SetIndex(int index)
    {
        index_ = index;
        update();
    }
    int Index() const { return index_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawCameraPicture(painter, rect(), index_);
    }

private:
    int index_ = 0;
};

using dlgitem::Box;
using dlgitem::Label;
using dlgitem::Make;

// The 255 character limit is the default for text fields here; the camera address passes
// kMaxStoredAddress instead.
QLineEdit* Edit(QWidget* parent, int id, int maxLength = 255)
{
    auto* edit = Make<QLineEdit>(parent, id);
    edit->setMaxLength(maxLength);
    return edit;
}

// The pattern also matches the empty text, so the field can be cleared. It sets no upper bound:
// 99999 can be typed as a port, and range checks have to come later.
QLineEdit* DigitsEdit(QWidget* parent, int id)
{
    auto* edit = Edit(parent, id);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QLineEdit* PasswordEdit(QWidget* parent, int id)
{
    auto* edit = Edit(parent, id);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Read-only stops the user, not the code. setText still works and still sends textChanged, so
// filling a profile field reaches OnFieldChanged like typing does.
QLineEdit* ReadOnlyEdit(QWidget* parent, int id)
{
    auto* edit = Edit(parent, id);
    edit->setReadOnly(true);
    return edit;
}

// NoInsert keeps a typed group or relay name out of the list when Enter is pressed; the name lives
// in the edit text only. A combo box that is not editable has no line edit, hence the test before
// its length is limited.
QComboBox* Combo(QWidget* parent, int id, bool editable)
{
    auto* combo = Make<QComboBox>(parent, id);
    combo->setEditable(editable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (editable)
        combo->lineEdit()->setMaxLength(255);
    return combo;
}

QCheckBox* Check(QWidget* parent, int id, const QString& text)
{
    auto* box = Make<QCheckBox>(parent, id);
    box->setText(text);
    return box;
}

// Appends below the last row in use: with the check box in row 0 of the basic grid, the name goes
// to row 1. The field takes columns 1 and 2 unless an extra widget, such as a Select button, needs
// column 2.
void AddRow(QGridLayout* grid, QWidget* label, QWidget* field, QWidget* extra = nullptr)
{
    const int row = grid->rowCount();
    if (label)
        grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, extra ? 1 : 2);
    if (extra)
        grid->addWidget(extra, row, 2);
}

}  // namespace

// record_ starts as a new camera's record, so a dialog that is given no other record adds a
// camera. The preview control has to exist before BuildControls, whose last connection is to its
// Notify signal.
CAddCamera::CAddCamera(const GroupList& groups, const RelayList& relays, const CameraList& cameras,
                       QWidget* parent)
    : QDialog(parent), groups_(groups), relays_(relays), cameras_(cameras), record_(NewCameraRecord())
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Add camera"));
    preview_ = new CCameraPreviewCtrl(PreviewPlaceholder);
    BuildControls();
}

// The gate is closed first because the completions of running look-ups hold a plain pointer to
// this dialog.
CAddCamera::~CAddCamera()
{
    gate_.Close();
    // The preview lets the live control go while the placeholder that holds
    // the control's picture still exists.
    delete preview_;
    // eventFilter tests this pointer before it places the preview.
    preview_ = nullptr;
    // The passwords stay in memory no longer than the dialog.
    record_.password.fill(QChar(0));
    record_.relayPassword.fill(QChar(0));
}

// Creates the widgets with English texts and no camera data; InitDialog later looks up the texts
// of the current language and fills in the record. Widgets are found again by control id, so an id
// must belong to one widget of the dialog.
void CAddCamera::BuildControls()
{
    // Basic information.
    auto* basic = Box(this, BasicInfoBox, QStringLiteral("Basic information"));
    auto* basicGrid = new QGridLayout(basic);
    getFromCamera_ = Check(basic, GetFromCamera, QStringLiteral("Get from camera"));
    basicGrid->addWidget(getFromCamera_, 0, 0, 1, 3);
    name_ = Edit(basic, Name);
    AddRow(basicGrid, Label(basic, NameLabel, QStringLiteral("Name")), name_);
    group_ = Combo(basic, Group, true);
    AddRow(basicGrid, Label(basic, GroupLabel, QStringLiteral("Group")), group_);
    type_ = Combo(basic, Type, false);
    AddRow(basicGrid, Label(basic, TypeLabel, QStringLiteral("Type")), type_);
    address_ = Edit(basic, Address, kMaxStoredAddress);
    AddRow(basicGrid, Label(basic, AddressLabel, QStringLiteral("Address")), address_);
    login_ = Edit(basic, Login);
    AddRow(basicGrid, Label(basic, LoginLabel, QStringLiteral("Login")), login_);
    password_ = PasswordEdit(basic, Password);
    AddRow(basicGrid, Label(basic, PasswordLabel, QStringLiteral("Password")), password_);
    protocol_ = Combo(basic, Protocol, false);
    AddRow(basicGrid, Label(basic, ProtocolLabel, QStringLiteral("Protocol")), protocol_);
    channel_ = DigitsEdit(basic, Channel);
    AddRow(basicGrid, Label(basic, ChannelLabel, QStringLiteral("Channel")), channel_);
    port_ = DigitsEdit(basic, Port);
    AddRow(basicGrid, Label(basic, PortLabel, QStringLiteral("Port")), port_);
    primary_ = ReadOnlyEdit(basic, PrimaryProfile);
    selectPrimary_ = Make<QPushButton>(basic, SelectPrimary);
    selectPrimary_->setText(QStringLiteral("Select..."));
    AddRow(basicGrid, Label(basic, PrimaryLabel, QStringLiteral("Primary profile")), primary_, selectPrimary_);
    secondary_ = ReadOnlyEdit(basic, SecondaryProfile);
    selectSecondary_ = Make<QPushButton>(basic, SelectSecondary);
    selectSecondary_->setText(QStringLiteral("Select..."));
    AddRow(basicGrid, Label(basic, SecondaryLabel, QStringLiteral("Secondary profile")), secondary_,
           selectSecondary_);

    // Additional setting.
    auto* additional = Box(this, AdditionalBox, QStringLiteral("Additional setting"));
    auto* additionalGrid = new QGridLayout(additional);
    usePtz_ = Check(additional, UsePtz, QStringLiteral("Use PTZ"));
    AddRow(additionalGrid, Label(additional, PtzLabel, QStringLiteral("PTZ")), usePtz_);
    useAudio_ = Check(additional, UseAudio, QStringLiteral("Use audio channel"));
    useBackAudio_ = Check(additional, UseBackAudio, QStringLiteral("Use backward audio channel"));
    // Both audio boxes share one grid row, so they move from the group box into a holder widget
    // that can be hidden as a whole. findChild searches through all levels, so the boxes are still
    // found by id after the move.
    auto* audioChecks = new QWidget(additional);
    auto* audioRow = new QVBoxLayout(audioChecks);
    audioRow->setContentsMargins(0, 0, 0, 0);
    audioChecks->setObjectName(QStringLiteral("audio checks"));
    useAudio_->setParent(audioChecks);
    useBackAudio_->setParent(audioChecks);
    audioRow->addWidget(useAudio_);
    audioRow->addWidget(useBackAudio_);
    AddRow(additionalGrid, Label(additional, AudioLabel, QStringLiteral("Audio")), audioChecks);
    pictureType_ = Combo(additional, PictureType, false);
    AddRow(additionalGrid, Label(additional, PictureTypeLabel, QStringLiteral("Picture type")), pictureType_);
    picture_ = new PictureView(additional);
    // Placed without AddRow because it has no label and must keep to the left of its cell.
    additionalGrid->addWidget(picture_, additionalGrid->rowCount(), 1, Qt::AlignLeft);

    // Relay server.
    auto* relay = Box(this, RelayBox, QStringLiteral("Connect to relay server"));
    auto* relayGrid = new QGridLayout(relay);
    relayName_ = Combo(relay, RelayName, true);
    AddRow(relayGrid, Label(relay, RelayNameLabel, QStringLiteral("Relay name")), relayName_);
    relayAddress_ = Edit(relay, RelayAddress);
    AddRow(relayGrid, Label(relay, RelayAddressLabel, QStringLiteral("Address")), relayAddress_);
    relayPort_ = DigitsEdit(relay, RelayPort);
    AddRow(relayGrid, Label(relay, RelayPortLabel, QStringLiteral("Port")), relayPort_);
    relayLogin_ = Edit(relay, RelayLogin);
    AddRow(relayGrid, Label(relay, RelayLoginLabel, QStringLiteral("Login")), relayLogin_);
    relayPassword_ = PasswordEdit(relay, RelayPassword);
    AddRow(relayGrid, Label(relay, RelayPasswordLabel, QStringLiteral("Password")), relayPassword_);

    // User information.
    auto* user = Box(this, UserInfoBox, QStringLiteral("User information"));
    auto* userGrid = new QGridLayout(user);
    const int userLabels[3] = {UserInfo1Label, UserInfo2Label, UserInfo3Label};
    const int userEdits[3] = {UserInfo1, UserInfo2, UserInfo3};
    for (int i = 0; i < 3; ++i) {
        userInfo_[i] = Edit(user, userEdits[i]);
        AddRow(userGrid, Label(user, userLabels[i], QStringLiteral("User info %1").arg(i + 1)), userInfo_[i]);
    }

    // Device information (ONVIF).
    auto* device = Box(this, DeviceInfoBox, QStringLiteral("Device information"));
    auto* deviceGrid = new QGridLayout(device);
    manufacturer_ = ReadOnlyEdit(device, Manufacturer);
    AddRow(deviceGrid, Label(device, CompanyLabel, QStringLiteral("Manufacturer")), manufacturer_);
    model_ = ReadOnlyEdit(device, Model);
    AddRow(deviceGrid, Label(device, ModelLabel, QStringLiteral("Model")), model_);
    firmware_ = ReadOnlyEdit(device, Firmware);
    AddRow(deviceGrid, Label(device, FirmwareLabel, QStringLiteral("Firmware version")), firmware_);

    // Preview: the placeholder that holds the live picture and the preview
    // window over it share one area.
    previewBox_ = Box(this, PreviewBox, QStringLiteral("Preview camera"));
    auto* previewLayout = new QVBoxLayout(previewBox_);
    view_ = Make<QPushButton>(previewBox_, ViewCamera);
    view_->setText(QStringLiteral("View camera"));
    previewLayout->addWidget(view_, 0, Qt::AlignLeft);
    // The live picture's holder and the preview window both lie in this widget. Its resize events
    // go through eventFilter, which keeps the preview window the same size as the area.
    previewArea_ = new QWidget(previewBox_);
    previewArea_->setObjectName(QStringLiteral("preview area"));
    previewArea_->installEventFilter(this);
    placeholder_ = Make<QWidget>(previewArea_, PreviewPlaceholder);
    previewLayout->addWidget(previewArea_, 0, Qt::AlignCenter);

    ok_ = Make<QPushButton>(this, Ok);
    ok_->setText(QStringLiteral("OK"));
    ok_->setDefault(true);
    cancel_ = Make<QPushButton>(this, Cancel);
    cancel_->setText(QStringLiteral("Cancel"));
    // In a dialog an auto-default button takes over the Enter key while it has the focus. Cancel
    // is kept out of that.
    cancel_->setAutoDefault(false);

    // Three columns, so that the dialog stays low enough for a 768-pixel
    // screen: the basic information with OK and Cancel under it; the
    // additional settings and the relay; the user and device information and
    // the preview. They lie on a page that scrolls where the screen's work
    // area is smaller still (an 800 x 600 screen).
    auto* left = new QVBoxLayout;
    left->addWidget(basic);
    left->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    left->addLayout(buttons);
    auto* middle = new QVBoxLayout;
    middle->addWidget(additional);
    middle->addWidget(relay);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(user);
    right->addWidget(device);
    right->addWidget(previewBox_);
    right->addStretch(1);
    auto* columns = new QHBoxLayout(ScrolledPage(*this));
    columns->addLayout(left, 1);
    columns->addLayout(middle, 1);
    columns->addLayout(right, 1);

    // OK and Cancel both end in OnOK, which tells them apart by the result code. accept and reject
    // lead there too, so there is one way out of the dialog.
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(platform::IDOK); });
    connect(cancel_, &QPushButton::clicked, this, [this] { OnOK(platform::IDCANCEL); });
    connect(getFromCamera_, &QCheckBox::clicked, this, &CAddCamera::OnGetFromCamera);
    // Connects the text fields in one sweep, the read-only ones included. The line edits inside
    // the group and relay boxes are left out because the boxes' own editTextChanged is connected
    // below; with both, one key press would be evaluated twice.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        if (edit != group_->lineEdit() && edit != relayName_->lineEdit())
            connect(edit, &QLineEdit::textChanged, this, &CAddCamera::OnFieldChanged);
    }
    // clicked comes from the user only. Code that calls setChecked gets no signal and must call
    // EvaluateOk itself, as OnSelectProfile does at its end.
    for (QCheckBox* box : {useAudio_, useBackAudio_, usePtz_})
        connect(box, &QCheckBox::clicked, this, &CAddCamera::OnFieldChanged);
    connect(protocol_, &QComboBox::activated, this, &CAddCamera::OnFieldChanged);
    connect(group_, &QComboBox::activated, this, &CAddCamera::OnFieldChanged);
    connect(group_, &QComboBox::editTextChanged, this, &CAddCamera::OnFieldChanged);
    // activated is sent for a user's choice, not for setCurrentIndex. That is why InitDialog has
    // to call ApplyTypeLayout itself after it sets the type.
    connect(type_, &QComboBox::activated, this, &CAddCamera::OnTypeChanged);
    connect(relayName_, &QComboBox::activated, this, &CAddCamera::OnRelaySelected);
    // Typing in the relay box: the relay rule is part of every evaluation.
    connect(relayName_, &QComboBox::editTextChanged, this, &CAddCamera::OnFieldChanged);
    connect(pictureType_, &QComboBox::activated, this, &CAddCamera::OnPictureTypeChanged);
    connect(selectPrimary_, &QPushButton::clicked, this, [this] { OnSelectProfile(kProfileModePrimary); });
    connect(selectSecondary_, &QPushButton::clicked, this, [this] { OnSelectProfile(kProfileModeSecondary); });
    connect(view_, &QPushButton::clicked, this, &CAddCamera::OnViewCamera);
    connect(preview_, &CCameraPreviewCtrl::Notify, this, &CAddCamera::OnPreviewNotify);
}

QString CAddCamera::Lang(const char16_t* key, const QString& english) const
{
    return LangText(kAddCameraDlgSection, QStringView(key), english);
}

// Returns the result code of the modal run, or 0 when InitDialog fails and the form is never
// shown. Without an owner the active window is taken, but never the dialog itself, since a widget
// cannot be its own parent.
int CAddCamera::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    if (owner == this)
        owner = nullptr;
    if (!InitDialog())
        return 0;

    // The dialog belongs to the owner only while it runs; a parent deletes its children, so the
    // earlier parent is put back afterwards. windowFlags is passed both times because setParent
    // without flags would turn the dialog into an embedded child widget.
    QWidget* before = parentWidget();
    if (owner && owner != before)
        setParent(owner, windowFlags());
    const int result = platform::Prompt().RunModal(*this);
    if (owner && owner != before)
        setParent(before, windowFlags());
    gate_.Close();
    // A channel left open ends with the dialog.
    if (preview_->GetState() != PreviewState::Disconnected)
        preview_->Disconnect(true);
    return result;
}

// Fills the form from record_ before each run. The order matters: the type is set before its
// layout is applied, the address before the profile look-up reads it, and the group and relay
// lists before the record's entries are chosen in them. Returns false only when an ONVIF camera is
// to be shown and its library cannot be loaded.
bool CAddCamera::InitDialog()
{
    // The setText calls below send textChanged, and with this flag set EvaluateOk returns at once.
    // Both ways out of the method must clear it, or OK would never be enabled again.
    initializing_ = true;
    SetDefaultGuiFont(this);
    // -1 means that no profile is chosen. The indexes are set again only by a finished look-up or
    // by the profile dialog.
    primaryIndex_ = -1;
    secondaryIndex_ = -1;
    acceptedWithoutProfile_ = 0;

    caption_ = modifyMode_ ? Lang(u"dlg_modify_caption", QStringLiteral("Modify camera"))
                           : Lang(u"dlg_add_caption", QStringLiteral("Add camera"));
    setWindowTitle(caption_);
    viewText_ = Lang(u"view_camera", QStringLiteral("View camera"));
    view_->setText(viewText_);
    stopText_ = Lang(u"stop_viewing", QStringLiteral("Stop viewing"));
    SetDlgItemLangText(this, PreviewBox, kAddCameraDlgSection, u"preview_camera", QStringLiteral("Preview camera"));
    missingMessage_ = Lang(u"msg_data_is_missing",
                           QStringLiteral("Some essential data is missing:\n%s.\nPlease, enter the correct values "
                                          "and try again."));
    selectProfileText_ = Lang(u"txt_prop_select", QStringLiteral("<Please select>"));

    // Taken by reference, so the texts land in the preview control itself. The %ld in the last one
    // leaves room for an error code of type long.
    auto& texts = preview_->StatusTexts();
    texts[PreviewText::Disconnecting] = Lang(u"msg_disconnecting", QStringLiteral("Disconnecting..."));
    texts[PreviewText::Connecting] = Lang(u"msg_connecting", QStringLiteral("Connecting..."));
    texts[PreviewText::Disconnected] = Lang(u"msg_disconnected", QStringLiteral("Disconnected"));
    texts[PreviewText::Unreachable] = Lang(u"msg_camera_unreachable", QStringLiteral("Camera unreachable"));
    texts[PreviewText::AuthFailed] = Lang(u"msg_auth_failed", QStringLiteral("Incorrect Login or Password"));
    texts[PreviewText::ConnectionLost] = Lang(u"msg_connection_lost", QStringLiteral("Connection lost"));
    texts[PreviewText::GeneralError] = Lang(u"msg_general_error_fmt", QStringLiteral("General error(%ld)"));
    preview_->SetLibraryFolder(libraryFolder_);
    preview_->Create(previewArea_);

    protocol_->clear();
    // A starting list only: ApplyTypeLayout below cuts or extends it to suit the type and picks
    // the entry to select.
    protocol_->addItems(ProtocolNames(kCameraTypeNative));
    protocol_->setCurrentIndex(kProtocolTcp);
    type_->clear();
    type_->addItems(CameraTypeNames());
    // A type outside the list falls back to the native type. A record with type -1, for instance,
    // opens as a native camera.
    const int type = record_.type >= 0 && record_.type < type_->count() ? record_.type : kCameraTypeNative;
    type_->setCurrentIndex(type);
    // false because the user has not changed the type: the type's own preset for backward audio
    // must not be applied to a stored camera.
    ApplyTypeLayout(false);

    group_->clear();
    for (const auto& g : groups_) {
        if (g)
            group_->addItem(g->GetName());
    }
    // The first group is only a preselection. SelectExactOrKeep replaces it further down when the
    // record names a group; -1 leaves the box without a choice when there are no groups.
    group_->setCurrentIndex(group_->count() > 0 ? 0 : -1);
    relayName_->clear();
    // This entry must stay first: RelayNameField and OnRelaySelected both take entry 0 to mean no
    // relay. The relays follow from index 1.
    relayName_->addItem(LangText(u"common", u"none", QStringLiteral("None")));
    for (const auto& r : relays_) {
        if (r)
            relayName_->addItem(r->GetName());
    }
    relayName_->setCurrentIndex(0);

    name_->setText(record_.name);
    // The stored address can carry profile indexes besides the part shown in the field. The
    // corrected type is used here, not the raw one from the record.
    const ShownCameraAddress shown = ShowStoredAddress(type, record_.address);
    address_->setText(shown.field);
    primary_->clear();
    secondary_->clear();
    if (type == kCameraTypeOnvif) {
        int error = 0;
        std::shared_ptr<Strand10Library> library = Strand10Library::Load(&error, libraryFolder_);
        if (!library) {
            ShowStrand10Missing(this, error);
            initializing_ = false;
            return false;
        }
        // The address gives only the positions of the profiles, so their tokens have to be asked
        // from the camera. One index of 0 or more is enough to start that; with neither, the
        // primary field asks the user to choose.
        if (shown.primaryIndex >= 0 || shown.secondaryIndex >= 0)
            StartProfileFetch(std::move(library), shown.primaryIndex, shown.secondaryIndex);
        else
            primary_->setText(selectProfileText_);
    }

    channel_->setText(record_.channel);
    port_->setText(record_.port);
    login_->setText(record_.login);
    password_->setText(record_.password);
    for (int i = 0; i < 3; ++i)
        userInfo_[i]->setText(record_.userInfo[static_cast<size_t>(i)]);
    manufacturer_->setText(record_.manufacturer);
    model_->setText(record_.model);
    firmware_->setText(record_.firmware);
    relayAddress_->setText(record_.relayAddress);
    relayPort_->setText(record_.relayPort);
    relayLogin_->setText(record_.relayLogin);
    relayPassword_->setText(record_.relayPassword);
    // A relay that is still registered under this name wins over the copy in the record, so a
    // changed relay port shows here at once. If the name is no longer known, the record's own
    // values set above stay.
    if (!record_.relayName.isEmpty()) {
        if (const CRelayInfo* relay = FindRelayByName(relays_, record_.relayName)) {
            relayAddress_->setText(relay->GetAddress());
            relayPort_->setText(relay->GetPort());
            relayLogin_->setText(relay->GetLogin());
            relayPassword_->setText(relay->GetPassword());
        }
    }

    // A new camera keeps the protocol chosen by ApplyTypeLayout. For a stored one the index is
    // checked against the list, which differs in length from type to type, and a transport that
    // does not fit leaves the selection alone.
    if (modifyMode_) {
        const int protocol = ProtocolIndex(record_.transport);
        if (protocol >= 0 && protocol < protocol_->count())
            protocol_->setCurrentIndex(protocol);
    }
    SelectExactOrKeep(group_, record_.group);
    if (!record_.relayName.isEmpty())
        SelectExactOrKeep(relayName_, record_.relayName);

    // Pairs each control with its key in the language section, so that one loop translates them. A
    // new label needs a row here, or it keeps the text given in BuildControls.
    struct LabelText {
        int id;
        const char16_t* key;
    };
    const LabelText labels[] = {
        {NameLabel, u"txt_name"},
        {GroupLabel, u"txt_group"},
        {TypeLabel, u"txt_type"},
        {AddressLabel, u"txt_address"},
        {ChannelLabel, u"txt_channel"},
        {PortLabel, u"txt_port"},
        {ProtocolLabel, u"txt_protocol"},
        {AudioLabel, u"txt_audio"},
        {PtzLabel, u"txt_ptz"},
        {LoginLabel, u"txt_login"},
        {PasswordLabel, u"txt_password"},
        {GetFromCamera, u"check_native_name"},
        {UseBackAudio, u"check_use_bacward_audio"},
        {UseAudio, u"check_use_audio"},
        {UsePtz, u"check_use_ptz"},
        {RelayNameLabel, u"txt_relay_name"},
        {RelayAddressLabel, u"txt_relay_addr"},
        {RelayPortLabel, u"txt_relay_port"},
        {RelayLoginLabel, u"txt_relay_login"},
        {RelayPasswordLabel, u"txt_relay_passwd"},
        {UserInfo1Label, u"txt_user_info1"},
        {UserInfo2Label, u"txt_user_info2"},
        {UserInfo3Label, u"txt_user_info3"},
        {BasicInfoBox, u"txt_basic_info"},
        {AdditionalBox, u"txt_additional_info"},
        {RelayBox, u"txt_con_relay_info"},
        {UserInfoBox, u"txt_user_info"},
        {DeviceInfoBox, u"txt_device_info"},
        {CompanyLabel, u"txt_company"},
        {ModelLabel, u"txt_model"},
        {FirmwareLabel, u"txt_fw_version"},
        {SelectPrimary, u"btn_primary"},
        {SelectSecondary, u"btn_secondary"},
    };
    for (const LabelText& l : labels)
        SetDlgItemLangText(this, l.id, kAddCameraDlgSection, QStringView(l.key), QString());
    SetDlgItemLangText(this, Ok, u"COMMON", u"ok", QString());
    SetDlgItemLangText(this, Cancel, u"COMMON", u"cancel", QString());

    pictureType_->clear();
    pictureType_->addItems(CameraPictureTypes());
    // A picture type outside the known range shows as picture 0, in the box and in the view alike.
    const int picture =
        record_.pictureType >= 0 && record_.pictureType < kPictureTypeCount ? record_.pictureType : 0;
    pictureType_->setCurrentIndex(picture);
    // picture_ is held as a plain QWidget because PictureView is known in this file only. The cast
    // holds as long as BuildControls puts nothing else there.
    static_cast<PictureView*>(picture_)->SetIndex(picture);
    SetDlgItemLangText(this, PictureTypeLabel, kAddCameraDlgSection, u"txt_picture_type",
                       QStringLiteral("Picture type"));

    useAudio_->setChecked(record_.useAudio != 0);
    useBackAudio_->setChecked(record_.useBackAudio != 0);
    usePtz_->setChecked(record_.usePtz != 0);
    // OK starts disabled even for a complete record. Evaluations were held back until now, so it
    // takes a change in the form to enable it.
    ok_->setEnabled(false);
    initializing_ = false;
    return true;
}

// Empty text leaves the present selection alone. Text not in the list goes into the edit box if
// there is one: a camera whose group "Yard" has gone from the list still shows "Yard", and Fields
// reads it back. Case counts, so "yard" does not select "Yard".
void CAddCamera::SelectExactOrKeep(QComboBox* combo, const QString& text)
{
    if (text.isEmpty())
        return;
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (combo->isEditable())
        combo->setEditText(text);
}

// Gives the empty text for no relay. The box is editable, so typing exactly what entry 0 says also
// counts as no relay.
QString CAddCamera::RelayNameField() const
{
    // Entry 0 is "no relay", whatever its text in the current language.
    const QString text = relayName_->currentText();
    if (text.isEmpty() || (relayName_->count() > 0 && text == relayName_->itemText(0)))
        return {};
    return text;
}

// One snapshot of the form, shared by EvaluateOk, OnViewCamera and OnOK so that they judge the
// same data. Type and protocol are passed on as they are, even -1 for no selection; only a missing
// picture type becomes 0. The profile names may be a prompt instead of a token, which is why the
// indexes go along.
CameraDialogFields CAddCamera::Fields() const
{
    CameraDialogFields f;
    f.getFromCamera = getFromCamera_->isChecked();
    f.name = name_->text();
    f.group = group_->currentText();
    f.type = type_->currentIndex();
    f.protocol = protocol_->currentIndex();
    f.protocolText = protocol_->currentText();
    f.address = address_->text();
    f.login = login_->text();
    f.password = password_->text();
    f.channel = channel_->text();
    f.port = port_->text();
    f.useAudio = useAudio_->isChecked();
    f.useBackAudio = useBackAudio_->isChecked();
    f.usePtz = usePtz_->isChecked();
    f.primaryName = primary_->text();
    f.primaryIndex = primaryIndex_;
    f.secondaryName = secondary_->text();
    f.secondaryIndex = secondaryIndex_;
    f.relayName = RelayNameField();
    f.relayAddress = relayAddress_->text();
    f.relayPort = relayPort_->text();
    f.relayLogin = relayLogin_->text();
    f.relayPassword = relayPassword_->text();
    for (int i = 0; i < 3; ++i)
        f.userInfo[static_cast<size_t>(i)] = userInfo_[i]->text();
    f.manufacturer = manufacturer_->text();
    f.model = model_->text();
    f.firmware = firmware_->text();
    f.pictureType = pictureType_->currentIndex() < 0 ? 0 : pictureType_->currentIndex();
    return f;
}

// The one place that enables OK after a change. While openingBusy_ is set the profile fields hold
// a progress text and OK stays off, whatever else is filled in. CanAccept is given the "please
// select" text so that it can tell it from a real profile name.
void CAddCamera::EvaluateOk()
{
    if (initializing_)
        return;
    ok_->setEnabled(!openingBusy_ && CanAccept(Fields(), acceptedWithoutProfile_ != 0, selectProfileText_));
}

void CAddCamera::OnFieldChanged() { EvaluateOk(); }

// With the box checked the name field is closed to typing; its text stays in place and is still
// part of the snapshot.
void CAddCamera::OnGetFromCamera()
{
    name_->setEnabled(!getFromCamera_->isChecked());
    EvaluateOk();
}

void CAddCamera::OnTypeChanged() { ApplyTypeLayout(true); }

// Fits the form to the selected type; onChange is true only when the user picked it. The audio row
// is judged by isHidden, not isVisible: during InitDialog the dialog is not on the screen yet, so
// isVisible would be false for every widget and the row would be hidden.
void CAddCamera::ApplyTypeLayout(bool onChange)
{
    const int type = type_->currentIndex();
    const CameraTypeLayout layout = LayoutOfType(type);
    // Hiding comes before showing, so a control named in both lists ends up shown.
    for (int id : layout.hidden) {
        if (auto* w = findChild<QWidget*>(QString::number(id)))
            w->setVisible(false);
    }
    for (int id : layout.shown) {
        if (auto* w = findChild<QWidget*>(QString::number(id)))
            w->setVisible(true);
    }
    // The audio row holds the two audio boxes; it shows while one of them does.
    if (auto* checks = findChild<QWidget*>(QStringLiteral("audio checks")))
        checks->setVisible(!useAudio_->isHidden() || !useBackAudio_->isHidden());

    // setChecked sends no clicked signal, so OnGetFromCamera does not run here. The name field has
    // to be opened by hand, or it would stay locked with the check box disabled.
    if (!layout.getFromCameraEnabled) {
        getFromCamera_->setChecked(false);
        name_->setEnabled(true);
    }
    getFromCamera_->setEnabled(layout.getFromCameraEnabled);

    // Read before the list changes, because removing the selected entry moves the selection.
    const int before = protocol_->currentIndex();
    const QStringList names = ProtocolNames(type);
    // The list is only cut or extended at its end: going from three names to two removes entry 2
    // and leaves 0 and 1 untouched. This counts on the types' lists agreeing in the entries they
    // have in common, as their texts are not written again.
    while (protocol_->count() > names.size())
        protocol_->removeItem(protocol_->count() - 1);
    for (int i = protocol_->count(); i < names.size(); ++i)
        protocol_->addItem(names[i]);
    protocol_->setCurrentIndex(ProtocolAfterLayout(type, before));

    // A layout without a preset leaves the box as the user set it.
    if (onChange && layout.backAudioOnChange)
        useBackAudio_->setChecked(*layout.backAudioOnChange);

    previewArea_->setFixedSize(layout.previewWidth, layout.previewHeight);
    // Called directly as well as from eventFilter: two types with the same preview size cause no
    // resize event, yet the control's layout may have to change.
    PlacePreview();
    EvaluateOk();
}

// Lets the preview fill its area from the top left corner and picks layout 1 for ONVIF cameras, 0
// for the other types.
void CAddCamera::PlacePreview()
{
    const QSize size = previewArea_->size();
    preview_->SetPreviewRect(0, 0, size.width(), size.height());
    preview_->SetLayout(type_->currentIndex() == kCameraTypeOnvif ? 1 : 0);
}

// Only watches: the event is passed on to the base class, so the area still handles its own
// resize.
bool CAddCamera::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == previewArea_ && event->type() == QEvent::Resize && preview_)
        PlacePreview();
    return QDialog::eventFilter(watched, event);
}

// Copies the chosen relay's data into the four fields, or clears them for entry 0 and for a name
// that is not found. The flag turns four evaluations into the single one at the end. It is simply
// set to false afterwards, which is right only because this runs on the user's choice and not
// during InitDialog.
void CAddCamera::OnRelaySelected(int index)
{
    const QString name = index <= 0 ? QString() : relayName_->itemText(index);
    const CRelayInfo* relay = name.isEmpty() ? nullptr : FindRelayByName(relays_, name);
    initializing_ = true;
    relayAddress_->setText(relay ? relay->GetAddress() : QString());
    relayPort_->setText(relay ? relay->GetPort() : QString());
    relayLogin_->setText(relay ? relay->GetLogin() : QString());
    relayPassword_->setText(relay ? relay->GetPassword() : QString());
    initializing_ = false;
    EvaluateOk();
}

void CAddCamera::OnPictureTypeChanged(int index)
{
    EvaluateOk();
    static_cast<PictureView*>(picture_)->SetIndex(index < 0 ? 0 : index);
}

// Expects the address field to be filled already. The first function given to the gate uses only
// its own copies and no widget, and its shared pointer keeps the library object alive; the second
// hands the result to OnProfilesFetched, which undoes the busy state set here.
void CAddCamera::StartProfileFetch(std::shared_ptr<Strand10Library> library, int primary, int secondary)
{
    openingBusy_ = true;
    primary_->setText(kProfileFetching);
    secondary_->setText(kProfileFetching);
    selectPrimary_->setEnabled(false);
    selectSecondary_->setEnabled(false);
    setCursor(Qt::WaitCursor);
    // The record's login: the fields are filled after the look-up started.
    const QString service = DeviceServiceAddress(address_->text());
    const QString login = record_.login, password = record_.password;
    gate_.Run<OnvifProfileFetch>(
        [library, service, login, password] { return FetchOnvifProfiles(*library, service, login, password); },
        [this, primary, secondary](OnvifProfileFetch fetch) { OnProfilesFetched(fetch, primary, secondary); });
}

// Shows what the camera answered. If the record asks for primary 0 and secondary 3 and the camera
// has two profiles, the primary field gets the token of profile 0 and primaryIndex_ becomes 0,
// while the secondary field is cleared and secondaryIndex_ stays -1.
void CAddCamera::OnProfilesFetched(const OnvifProfileFetch& fetch, int primary, int secondary)
{
    // Filling the fields is no change of the user's: OK stays as it was.
    const bool wasInitializing = initializing_;
    initializing_ = true;
    openingBusy_ = false;
    unsetCursor();
    selectPrimary_->setEnabled(true);
    selectSecondary_->setEnabled(true);
    // The device data is used even if the profile list failed. When it could not be had, the
    // values from the record stay in the fields.
    if (fetch.infoResult == STRAND_OK) {
        manufacturer_->setText(fetch.info.manufacturer);
        model_->setText(fetch.info.model);
        firmware_->setText(fetch.info.firmware);
    }
    const int count = static_cast<int>(fetch.profiles.size());
    // An empty list counts as a failure. Both index members keep their value, so the text shown is
    // not backed by a chosen profile.
    if (fetch.infoResult != STRAND_OK || fetch.listResult != STRAND_OK || count == 0) {
        primary_->setText(kProfileUnreachable);
        secondary_->setText(kProfileUnreachable);
    } else {
        auto show = [&](int index, QLineEdit* field, int* kept) {
            if (index >= 0 && index < count) {
                field->setText(fetch.profiles[static_cast<size_t>(index)].token);
                *kept = index;
            } else {
                field->clear();
            }
        };
        show(primary, primary_, &primaryIndex_);
        show(secondary, secondary_, &secondaryIndex_);
    }
    // Puts back the value found at the start instead of false, so that a call in the middle of
    // filling the form would not switch evaluation on too early.
    initializing_ = wasInitializing;
}

// Lets the user pick the primary or secondary profile from the camera's list. If the profile
// dialog is cancelled, fields and indexes stay as they are.
void CAddCamera::OnSelectProfile(int mode)
{
    const QString address = address_->text();
    if (address.isEmpty()) {
        platform::ShowMessage(this, LangText(u"PROFILE_DLG", u"msg_input_addr", QStringLiteral("Please enter the address.")),
                              LangText(u"PROFILE_DLG", u"msg_cap", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        EvaluateOk();
        return;
    }
    // Takes address and login from the fields, not from record_, so that the user's unsaved
    // changes count.
    COnvifGetProfileDlg dialog(DeviceServiceAddress(address), login_->text(), password_->text(), this);
    dialog.SetMode(mode);
    dialog.SetPrimaryIndex(primaryIndex_);
    dialog.SetSecondaryIndex(secondaryIndex_);
    dialog.SetLibraryFolder(libraryFolder_);
    if (dialog.DoModal(this) == platform::IDOK) {
        QLineEdit* field = mode == kProfileModePrimary ? primary_ : secondary_;
        int& index = mode == kProfileModePrimary ? primaryIndex_ : secondaryIndex_;
        // Only the primary choice sets this; EvaluateOk passes it to CanAccept as leave to go on
        // without a profile.
        if (mode == kProfileModePrimary)
            acceptedWithoutProfile_ = dialog.GetContinue();
        // The index is stored before the field changes, because the change runs EvaluateOk at once
        // and the snapshot must hold a matching pair. An index below 0 means no profile was
        // picked.
        index = dialog.GetSelectedIndex();
        if (index < 0)
            field->clear();
        else
            field->setText(dialog.GetSelectedToken());
        manufacturer_->setText(dialog.GetManufacturer());
        model_->setText(dialog.GetModel());
        firmware_->setText(dialog.GetFirmware());
        // The audio box follows the primary profile; choosing a secondary one leaves it alone.
        if (mode == kProfileModePrimary)
            useAudio_->setChecked(dialog.GetAudio() != 0);
    }
    EvaluateOk();
}

// One button starts and stops the preview. A press while connecting, or while the stream address
// is being looked up, does nothing. Otherwise the form is read into a copy, record_ staying
// untouched, and the address is either built from the fields or, for an ONVIF camera without a
// relay, asked from the camera.
void CAddCamera::OnViewCamera()
{
    switch (preview_->GetState()) {
    case PreviewState::Connected:
        QApplication::setOverrideCursor(Qt::WaitCursor);
        preview_->Disconnect(false);
        QApplication::restoreOverrideCursor();
        return;
    case PreviewState::Connecting: return;
    default: break;
    }
    if (previewBusy_)
        return;

    const ReadCameraFields read = ReadFields(Fields(), record_);
    if (read.missing) {
        platform::ShowMessage(this, MissingDataMessage(missingMessage_, read.missing), caption_,
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    const CameraDialogRecord& camera = read.record;
    const bool useRelay = !camera.relayAddress.isEmpty();
    // The button stays off until the attempt has an outcome. Each path from here must end in
    // PreviewFailed, in ConnectPreview's own failure branch or in a notification, as these are
    // what enable it again.
    view_->setEnabled(false);

    if (camera.type != kCameraTypeOnvif) {
        ConnectPreview(camera, BuildPreviewURL(camera, protocol_->currentIndex()), useRelay);
        return;
    }

    // Rewrites the field with the form derived from the stored address, so the user sees the
    // address that is really used.
    address_->setText(ShowStoredAddress(kCameraTypeOnvif, camera.address).field);
    int error = 0;
    std::shared_ptr<Strand10Library> library = Strand10Library::Load(&error, libraryFolder_);
    if (!library) {
        ShowStrand10Missing(this, error, kPreviewWarningCaption);
        PreviewFailed(error);
        return;
    }
    // Through a relay the camera is not asked for its stream address; it is built from the fields
    // as for the other types.
    if (useRelay) {
        ConnectPreview(camera, BuildPreviewURL(camera, protocol_->currentIndex()), true);
        return;
    }
    previewBusy_ = true;
    const QString stored = camera.address, login = camera.login, password = camera.password;
    const int protocol = protocol_->currentIndex();
    // Starts out as a connection failure, so a result that was never filled in cannot pass for a
    // usable address.
    struct Resolved {
        int result = STRAND_E_CONNECT;
        QString url;
    };
    // camera refers to part of a local variable, but capturing it by value copies the record. The
    // completion thus connects with the data as it was when the button was pressed, even if the
    // fields have changed since.
    gate_.Run<Resolved>(
        [library, stored, login, password, protocol] {
            Resolved r;
            r.result = ResolveOnvifPreviewAddress(*library, stored, login, password, protocol, &r.url);
            return r;
        },
        [this, camera](Resolved resolved) {
            // Cleared before the result is looked at, so that a failed look-up does not block the
            // next try.
            previewBusy_ = false;
            if (resolved.result != STRAND_OK) {
                qCInfo(lcRegistration) << "The camera's stream address could not be had:" << resolved.result;
                PreviewFailed(resolved.result);
                return;
            }
            ConnectPreview(camera, resolved.url, false);
        });
}

// On S_OK the button is left disabled, since OnPreviewNotify enables it when the control reports
// back. With another result it is enabled here at once.
void CAddCamera::ConnectPreview(const CameraDialogRecord& camera, const QString& address, bool useRelay)
{
    const HRESULT hr = preview_->Connect(address, camera.login, camera.password, useRelay, camera.relayAddress,
                                         camera.relayPort, camera.relayLogin, camera.relayPassword);
    if (hr != S_OK)
        view_->setEnabled(true);
}

// For attempts that end before the control is asked to connect: the library would not load or the
// camera gave no stream address. The code is shown in the preview area.
void CAddCamera::PreviewFailed(long code)
{
    preview_->ShowFailure(code);
    view_->setEnabled(true);
}

// Keeps the button's text in step with the connection: it offers to stop once connected and to
// view again once disconnected. Other messages are ignored.
void CAddCamera::OnPreviewNotify(UINT message, WPARAM)
{
    if (message == WM_PREVIEW_CONNECTED) {
        view_->setText(stopText_);
        view_->setEnabled(true);
    } else if (message == WM_PREVIEW_DISCONNECTED) {
        view_->setEnabled(true);
        view_->setText(viewText_);
    }
}

// Qt calls accept and reject on its own, reject for the Escape key for example. Sending them to
// OnOK keeps the checks and the closing of the gate from being skipped.
void CAddCamera::accept() { OnOK(platform::IDOK); }

void CAddCamera::reject() { OnOK(platform::IDCANCEL); }

// Any result but IDOK closes the form without looking at the fields. For IDOK the fields are read
// into a copy and checked for length, address rules and duplicates; the first problem is reported
// and the form stays open with the user's input.
void CAddCamera::OnOK(int result)
{
    if (result != platform::IDOK) {
        gate_.Close();
        // done is called directly because accept and reject are overridden to come back here,
        // which would never end.
        done(result);
        return;
    }
    // accept can also be called without a press on the button, so the button's state is tested
    // again.
    if (!ok_->isEnabled())
        return;
    ReadCameraFields read = ReadFields(Fields(), record_);
    if (read.addressTooLong) {
        // A stored address is never cut: it would name another camera.
        platform::ShowMessage(this, MissingDataMessage(missingMessage_, MissingData::CameraAddress), caption_,
                              platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // What the connection cannot take is refused here, where it was typed.
    if (const std::optional<AddressFieldProblem> problem = CheckAddressFields(&read.record)) {
        platform::ShowMessage(this, problem->message, Lang(u"msg_cap", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONERROR);
        // The problem names the control id, which is also the object name of the field, so the
        // cursor can be put where the wrong value was typed.
        if (auto* field = findChild<QWidget*>(QString::number(problem->control)))
            field->setFocus();
        return;
    }
    // Address, channel and port decide; the name is not passed, so two cameras with the same name
    // are not stopped here. A result of 0 or more means a match, and 0 is a valid one.
    if (FindDuplicateCamera(cameras_, editedIndex_, read.record.address, read.record.channel, read.record.port) >=
        0) {
        platform::ShowMessage(this, Lang(u"msg_duplicate", QStringLiteral("Adding duplicate cameras prohibited")),
                              Lang(u"msg_cap", QStringLiteral("Wardwell")), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    // The only place where the user's input enters record_. It comes before done, so the record is
    // complete when DoModal returns IDOK.
    record_ = read.record;
    gate_.Close();
    done(platform::IDOK);
}
