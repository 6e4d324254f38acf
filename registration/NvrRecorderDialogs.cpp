/*
 * Builds and runs two modal forms for recorder settings, one for a single recorder and one for
 * several at once. In both, the caller fills Texts() and calls DoModal(), which copies the texts
 * into the controls and opens the dialog; accept() then tests what was typed and writes it back. A
 * refused field leaves the stored texts as they were and the dialog open, so after IDOK the caller
 * reads values that passed the tests. The helpers at the top give both dialogs the same edits,
 * refusal message and button row.
 */
#include "registration/NvrRecorderDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <optional>

#include "common/Language.h"
#include "common/NetInput.h"
#include "link/LoginFields.h"
#include "platform/Prompt.h"
#include "registration/AddCameraRules.h"
#include "registration/DialogParts.h"

namespace {

// One less than the record's text width. QLineEdit cuts a text given by setText to this length
// too, so the limit holds for stored values as well as typed ones.
constexpr int kEditLimit = CCameraInfo::kTextWidth - 1;

using nvrreg::Text;

// The digit pattern also accepts an empty text, and Qt does not apply a validator to setText, so
// accept() still has to test the port. The validator is a child of the edit and is deleted with
// it.
QLineEdit* MakeEdit(QWidget* parent, int id, bool digitsOnly = false, bool password = false)
{
    auto* edit = WithControlId(new QLineEdit(parent), id);
    edit->setMaxLength(kEditLimit);
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The box's name for a message, without the shortcut mark: "&Port" becomes "Port". text() returns
// a copy, so the box itself keeps the mark. A null box gives an empty name.
QString ShownCheckBox(const QCheckBox* box) { return box ? box->text().remove(u'&') : QString(); }

// Refuses a field with a message (caption msg_cap, error icon) and puts the
// focus into it. Always false.
bool Refuse(QWidget* dialog, QLineEdit* field, const QString& message)
{
    platform::ShowMessage(dialog, message, Text(u"msg_cap", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONERROR);
    if (field) {
        // Done after the message is closed, so the focus stays in the field; with the whole text
        // selected, the next typing replaces it.
        field->setFocus();
        field->selectAll();
    }
    return false;
}

// OK (the default button) and Cancel, with the texts of section COMMON.
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton** ok)
{
    *ok = WithControlId(new QPushButton(LangText(u"COMMON", u"ok", QStringLiteral("OK")), dialog), platform::IDOK);
    auto* cancel = WithControlId(new QPushButton(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")), dialog),
                                 platform::IDCANCEL);
    (*ok)->setDefault(true);
    // accept() is virtual, so the click runs the override of the dialog's own class with its
    // tests.
    QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The row has no parent yet; the caller must add it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(*ok);
    row->addWidget(cancel);
    return row;
}

}  // namespace

// ---- CNVRAddCamera ---------------------------------------------------------------------------

CNVRAddCamera::CNVRAddCamera(const GroupList& groups, const RelayList& relays, const CameraList& records,
                             QWidget* parent)
    : QDialog(parent), groups_(groups), relays_(relays), records_(records), texts_(nvrreg::NewRecorderTexts())
{
    setObjectName(QString::number(IDD));
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    struct Field {
        int labelId;
        const char16_t* key;
        const char* english;
        QLineEdit** edit;
        int editId;
        bool digits;
        bool password;
    };
    // Each entry holds the address of a member pointer, which the loop fills. The order here is
    // the row order and, since Qt follows creation order, also the tab order.
    const Field fields[] = {
        {IDC_TXT_NAME, u"txt_name", "Name", &name_, IDC_NAME, false, false},
        {IDC_TXT_ADDRESS, u"txt_address", "Address", &address_, IDC_ADDRESS, false, false},
        {IDC_TXT_PORT, u"txt_port", "Port", &port_, IDC_PORT, true, false},
        {IDC_TXT_LOGIN, u"txt_login", "Login", &login_, IDC_LOGIN, false, false},
        {IDC_TXT_PASSWORD, u"txt_password", "Password", &password_, IDC_PASSWORD, false, true},
    };
    int row = 0;
    for (const Field& f : fields) {
        auto* label = WithControlId(new QLabel(Text(f.key, QString::fromLatin1(f.english)), box), f.labelId);
        *f.edit = MakeEdit(box, f.editId, f.digits, f.password);
        // ok_ is still null while the fields are built, so no text may be put into them before the
        // button row below exists: UpdateOkButton() would use the null pointer.
        connect(*f.edit, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
        grid->addWidget(label, row, 0);
        grid->addWidget(*f.edit, row, 1);
        ++row;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(OkCancelRow(this, &ok_));
}

CNVRAddCamera::~CNVRAddCamera() = default;

// SetMode(), SetIndex() and Texts() have to be done before this call, because the caption and the
// fields are filled from them here.
int CNVRAddCamera::DoModal(QWidget* owner)
{
    OnInitDialog();
    return RunModalOver(*this, owner);
}

void CNVRAddCamera::OnInitDialog()
{
    setWindowTitle(mode_ == 0 ? Text(u"dlg_add_caption_nvr", QStringLiteral("NVR Add"))
                              : Text(u"dlg_modify_caption_nvr", QStringLiteral("NVR Modify")));
    // Filling the fields does not count as an edit; the blockers hold textChanged back until the
    // function ends.
    const QSignalBlocker blockName(name_), blockAddress(address_), blockPort(port_), blockLogin(login_),
        blockPassword(password_);
    name_->setText(texts_.name);
    address_->setText(texts_.address);
    port_->setText(texts_.port);
    login_->setText(texts_.login);
    password_->setText(texts_.password);
    // The relay's own texts follow the relay of that name, when it is listed.
    if (!texts_.relayName.isEmpty()) {
        // The relay list wins over the relay texts the caller gave. When the name is not listed,
        // those texts stay and are handed back unchanged after a modification.
        if (const CRelayInfo* relay = FindRelayByName(relays_, texts_.relayName)) {
            texts_.relayAddress = relay->GetAddress();
            texts_.relayPort = relay->GetPort();
            texts_.relayLogin = relay->GetLogin();
            texts_.relayPassword = relay->GetPassword();
        }
    }
    // OK waits for an edit, also when modifying.
    ok_->setEnabled(false);
}

void CNVRAddCamera::UpdateOkButton()
{
    // Login and password may stay empty.
    ok_->setEnabled(!name_->text().isEmpty() && !address_->text().isEmpty() && !port_->text().isEmpty());
}

void CNVRAddCamera::accept()
{
    // accept() can be called without a click on the button. Past this test, name, address and port
    // are known to be filled.
    if (!ok_->isEnabled())
        return;
    // Work goes on in a copy, which replaces texts_ only after the last test, so a refusal changes
    // nothing.
    nvrreg::RecorderTexts read = texts_;
    if (mode_ == 0) {
        // A new recorder has only what the dialog shows.
        nvrreg::RecorderTexts empty;
        // With the relay name empty, the page neither looks up nor creates a relay for the new
        // recorder.
        read.group.clear();
        read.protocol.clear();
        read.relayName.clear();
        read.relayAddress.clear();
        read.relayPort.clear();
        read.relayLogin.clear();
        read.relayPassword.clear();
        read.userInfo = empty.userInfo;
        read.channel.clear();
    }
    read.name = name_->text();
    read.address = address_->text();
    read.port = port_->text();
    read.login = login_->text();
    read.password = password_->text();
    // What the connection cannot take is refused here, where it was typed.
    if (!netinput::IsHost(read.address)) {
        Refuse(this, address_, netinput::HostMessage(ShownLabel(this, IDC_TXT_ADDRESS), read.address));
        return;
    }
    // This has to come before the duplicate test: a typed "0080" becomes "80" and so matches a
    // recorder listed with port 80.
    const std::optional<QString> port = netinput::CanonicalPort(read.port);
    if (!port) {
        Refuse(this, port_, netinput::PortMessage(ShownLabel(this, IDC_TXT_PORT), read.port));
        return;
    }
    read.port = *port;
    if (!kelm::FitsLoginField(read.login)) {
        Refuse(this, login_, kelm::LoginFieldMessage(ShownLabel(this, IDC_TXT_LOGIN)));
        return;
    }
    if (!kelm::FitsLoginField(read.password)) {
        Refuse(this, password_, kelm::LoginFieldMessage(ShownLabel(this, IDC_TXT_PASSWORD)));
        return;
    }
    // index_ leaves the recorder being modified out of the search, so that it is not its own
    // duplicate; it is -1 when adding. A result of 0 or more is the place of a match.
    if (nvrreg::FindDuplicateRecorder(records_, index_, read.address, read.port) >= 0) {
        platform::ShowMessage(this, Text(u"msg_duplicate_nvr", QStringLiteral("Adding duplicate NVRs prohibited")),
                              Text(u"msg_cap", QStringLiteral("Wardwell")), platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    texts_ = std::move(read);
    done(platform::IDOK);
}

// QDialog's own reject() would finish with 0 instead of IDCANCEL. texts_ is not touched.
void CNVRAddCamera::reject() { done(platform::IDCANCEL); }

// ---- CNVRModifyCameras -----------------------------------------------------------------------

CNVRModifyCameras::CNVRModifyCameras(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    auto* note = WithControlId(new QGroupBox(this), IDC_NOTE_GROUP);
    auto* noteLayout = new QVBoxLayout(note);
    auto* noteText = WithControlId(new QLabel(note), IDC_NOTE);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);

    auto* grid = new QGridLayout;
    // Pairs a check box with its edit: toggling the box enables or disables the edit.
    const auto row = [&](QCheckBox** box, int boxId, QLineEdit** edit, int editId, bool digits, bool password) {
        *box = WithControlId(new QCheckBox(this), boxId);
        *edit = MakeEdit(this, editId, digits, password);
        QLineEdit* target = *edit;
        connect(*box, &QCheckBox::toggled, target, &QLineEdit::setEnabled);
        const int at = grid->rowCount();
        grid->addWidget(*box, at, 0);
        grid->addWidget(*edit, at, 1);
    };
    row(&usePort_, IDC_USE_PORT, &port_, IDC_PORT, true, false);
    row(&useLogin_, IDC_USE_LOGIN, &login_, IDC_LOGIN, false, false);
    row(&usePassword_, IDC_USE_PASSWORD, &password_, IDC_PASSWORD, false, true);

    QPushButton* ok = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(grid);
    layout->addLayout(OkCancelRow(this, &ok));
}

CNVRModifyCameras::~CNVRModifyCameras() = default;

int CNVRModifyCameras::DoModal(QWidget* owner)
{
    OnInitDialog();
    return RunModalOver(*this, owner);
}

void CNVRModifyCameras::OnInitDialog()
{
    setWindowTitle(Text(u"dlg_multiple_caption_nvr", QStringLiteral("Modify multiple NVRs")));
    findChild<QGroupBox*>(QString::number(IDC_NOTE_GROUP))->setTitle(Text(u"txt_note", QStringLiteral("Note")));
    findChild<QLabel*>(QString::number(IDC_NOTE))
        ->setText(Text(u"txt_multiple_note_nvr", QStringLiteral("Selected settings will be applied to all selected NVRs.")));
    usePort_->setText(Text(u"txt_port", QStringLiteral("Port")));
    useLogin_->setText(Text(u"txt_login", QStringLiteral("Login")));
    usePassword_->setText(Text(u"txt_password", QStringLiteral("Password")));
    port_->setText(texts_.port);
    login_->setText(texts_.login);
    password_->setText(texts_.password);
    for (QCheckBox* box : {usePort_, useLogin_, usePassword_})
        box->setChecked(false);
    // Needed beside the loop above: a box that was already clear sends no toggled signal, so on
    // the first run its edit would stay enabled.
    for (QLineEdit* edit : {port_, login_, password_})
        edit->setEnabled(false);
    // Flags left from an earlier run must not survive a cancelled one.
    applyPort_ = applyLogin_ = applyPassword_ = false;
}

void CNVRModifyCameras::accept()
{
    // Holds a value only when the port box is checked and its text was accepted, which is what
    // makes the later *port valid.
    std::optional<QString> port;
    if (usePort_->isChecked()) {
        port = netinput::CanonicalPort(port_->text());
        if (!port) {
            Refuse(this, port_, netinput::PortMessage(ShownCheckBox(usePort_), port_->text()));
            return;
        }
    }
    if (useLogin_->isChecked() && !kelm::FitsLoginField(login_->text())) {
        Refuse(this, login_, kelm::LoginFieldMessage(ShownCheckBox(useLogin_)));
        return;
    }
    if (usePassword_->isChecked() && !kelm::FitsLoginField(password_->text())) {
        Refuse(this, password_, kelm::LoginFieldMessage(ShownCheckBox(usePassword_)));
        return;
    }
    // Reached only when no checked field was refused, so flags and texts change together. With no
    // box checked, OK still closes the dialog, and all three flags are false.
    applyPort_ = usePort_->isChecked();
    applyLogin_ = useLogin_->isChecked();
    applyPassword_ = usePassword_->isChecked();
    if (applyPort_)
        texts_.port = *port;
    if (applyLogin_)
        texts_.login = login_->text();
    if (applyPassword_)
        texts_.password = password_->text();
    done(platform::IDOK);
}
