/*
 * Edits a set of camera settings in which each one has its own apply box. The constructor builds
 * the form and fills it from the values passed in; the apply boxes start unticked, so at first
 * every control is disabled. Ticking one enables its control through OnApplyCheck. On OK, accept
 * checks the port if it is to be applied, then builds a new value set holding only the ticked
 * settings and stores it in values_. Cancel leaves values_ as it was.
 */
#include "registration/ModifyCamerasDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "registration/DialogParts.h"

namespace {
constexpr QStringView kModifyCamerasDlgSection = u"CAMERA_REGISTRATION";
// The limit handed to GetLangText for the caption; the login and password edits take one character
// less, 254.
constexpr int kTextLimit = 255;
}  // namespace

CModifyCameras::CModifyCameras(const camreg::ModifyCamerasValues& values, const RelayList& relays, QWidget* parent)
    : QDialog(parent), values_(values), relays_(relays)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Modify multiple cameras"));

    auto* note = WithControlId(new QLabel(QStringLiteral("Note"), this), IDC_NOTE);
    auto* multipleNote = WithControlId(
        new QLabel(QStringLiteral("Only the checked settings are changed, on every selected camera."), this),
        IDC_MULTIPLE_NOTE);
    multipleNote->setWordWrap(true);

    auto* grid = new QGridLayout;
    // The left column decides whether a setting is applied, the right one holds its value. For
    // audio and PTZ both are check boxes: ticking the left and leaving the right empty means
    // switch it off.
    auto addRow = [&](int row, QCheckBox* box, QWidget* control) {
        grid->addWidget(box, row, 0);
        grid->addWidget(control, row, 1);
    };
    applyPort_ = WithControlId(new QCheckBox(QStringLiteral("Port"), this), IDC_APPLY_PORT);
    applyProtocol_ = WithControlId(new QCheckBox(QStringLiteral("Protocol"), this), IDC_APPLY_PROTOCOL);
    applyAudio_ = WithControlId(new QCheckBox(QStringLiteral("Audio"), this), IDC_APPLY_AUDIO);
    applyPtz_ = WithControlId(new QCheckBox(QStringLiteral("PTZ"), this), IDC_APPLY_PTZ);
    applyLogin_ = WithControlId(new QCheckBox(QStringLiteral("Login"), this), IDC_APPLY_LOGIN);
    applyPassword_ = WithControlId(new QCheckBox(QStringLiteral("Password"), this), IDC_APPLY_PASSWORD);
    applyRelay_ = WithControlId(new QCheckBox(QStringLiteral("Relay"), this), IDC_APPLY_RELAY);
    port_ = WithControlId(new QLineEdit(this), IDC_PORT);
    // While typing, the validator lets an empty text and 0 stand, and it does not hold back the OK
    // button, so accept checks the number again.
    port_->setValidator(new QIntValidator(0, 65535, port_));
    port_->setMaxLength(5);
    protocol_ = WithControlId(new QComboBox(this), IDC_PROTOCOL);
    useAudio_ = WithControlId(new QCheckBox(QStringLiteral("Use audio channel"), this), IDC_USE_AUDIO);
    usePtz_ = WithControlId(new QCheckBox(QStringLiteral("Use PTZ"), this), IDC_USE_PTZ);
    login_ = WithControlId(new QLineEdit(this), IDC_LOGIN);
    login_->setMaxLength(kTextLimit - 1);
    password_ = WithControlId(new QLineEdit(this), IDC_PASSWORD);
    password_->setMaxLength(kTextLimit - 1);
    password_->setEchoMode(QLineEdit::Password);
    relay_ = WithControlId(new QComboBox(this), IDC_RELAY);
    addRow(0, applyPort_, port_);
    addRow(1, applyProtocol_, protocol_);
    addRow(2, applyAudio_, useAudio_);
    addRow(3, applyPtz_, usePtz_);
    addRow(4, applyLogin_, login_);
    addRow(5, applyPassword_, password_);
    addRow(6, applyRelay_, relay_);

    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    ok->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Cancel"), this), platform::IDCANCEL);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(multipleNote);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CModifyCameras::accept);
    connect(cancel, &QPushButton::clicked, this, &CModifyCameras::reject);
    // One slot serves all seven boxes, since OnApplyCheck sets every control again whichever box
    // changed.
    for (QCheckBox* box : {applyPort_, applyProtocol_, applyAudio_, applyPtz_, applyLogin_, applyPassword_, applyRelay_})
        connect(box, &QCheckBox::toggled, this, &CModifyCameras::OnApplyCheck);
    // Comes last, because it fills widgets that must all exist by now.
    OnInitDialog();
}

// Does not fill the form again, as that happens in the constructor; a second run of the same
// object would show what the first one left.
int CModifyCameras::DoModal(QWidget* owner) { return RunModalOver(*this, owner); }

// Puts the translated texts and the starting values into the form. It does not look at the apply
// flags in values_, so flags passed in as 1 do not tick their boxes.
void CModifyCameras::OnInitDialog()
{
    SetDefaultGuiFont(this);
    QString caption;
    // The English title from the constructor stays unless the call returns 0.
    if (GetLangText(kModifyCamerasDlgSection, u"dlg_multiple_caption", &caption, kTextLimit) == 0)
        setWindowTitle(caption);
    SetDlgItemLangText(this, IDC_NOTE, kModifyCamerasDlgSection, u"txt_note", {});
    SetDlgItemLangText(this, IDC_MULTIPLE_NOTE, kModifyCamerasDlgSection, u"txt_multiple_note", {});
    SetDlgItemLangText(this, IDC_APPLY_PORT, kModifyCamerasDlgSection, u"txt_port", {});
    SetDlgItemLangText(this, IDC_APPLY_PROTOCOL, kModifyCamerasDlgSection, u"txt_protocol", {});
    SetDlgItemLangText(this, IDC_APPLY_AUDIO, kModifyCamerasDlgSection, u"txt_audio", {});
    SetDlgItemLangText(this, IDC_APPLY_LOGIN, kModifyCamerasDlgSection, u"txt_login", {});
    SetDlgItemLangText(this, IDC_APPLY_PASSWORD, kModifyCamerasDlgSection, u"txt_password", {});
    SetDlgItemLangText(this, IDC_APPLY_RELAY, kModifyCamerasDlgSection, u"txt_relay", {});
    SetDlgItemLangText(this, IDC_USE_AUDIO, kModifyCamerasDlgSection, u"check_use_audio", {});
    SetDlgItemLangText(this, platform::IDOK, u"COMMON", u"ok", {});
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", {});

    protocol_->addItems({QStringLiteral("TCP"), QStringLiteral("UDP"), QStringLiteral("Multicast")});
    // Adding entries to an empty combo selects the first one. Without this reset, a transport that
    // matches no entry would show as TCP.
    protocol_->setCurrentIndex(-1);
    // "None" takes index 0, and null relays are skipped below, so a combo index is no position in
    // relays_; relays are matched and handed back by name.
    relay_->addItem(QStringLiteral("None"));
    for (const auto& relay : relays_)
        if (relay)
            relay_->addItem(relay->GetName());
    relay_->setCurrentIndex(0);

    port_->setText(values_.port);
    login_->setText(values_.login);
    password_->setText(values_.password);
    // Whole texts only: "Relay1" does not select "Relay10".
    if (const int at = protocol_->findText(values_.transport, Qt::MatchExactly); at >= 0)
        protocol_->setCurrentIndex(at);
    // An empty name keeps the "None" chosen above.
    if (!values_.relayName.isEmpty()) {
        // Starts at 1, so that a relay name equal to the text of entry 0 cannot select "no relay".
        // Of several relays with the same name the first is taken.
        for (int i = 1; i < relay_->count(); ++i)
            if (relay_->itemText(i) == values_.relayName) {
                relay_->setCurrentIndex(i);
                break;
            }
    }
    // The values are integers; anything but 0 ticks the box.
    useAudio_->setChecked(values_.useAudio != 0);
    usePtz_->setChecked(values_.usePtz != 0);
    // Needed because no apply box was toggled while filling, so the slot has not run yet and the
    // controls would still be enabled.
    OnApplyCheck();
}

// Disabling a control does not clear it, so unticking and ticking again brings the entered value
// back. accept goes by the apply boxes, not by the enabled state.
void CModifyCameras::OnApplyCheck()
{
    port_->setEnabled(applyPort_->isChecked());
    protocol_->setEnabled(applyProtocol_->isChecked());
    useAudio_->setEnabled(applyAudio_->isChecked());
    usePtz_->setEnabled(applyPtz_->isChecked());
    login_->setEnabled(applyLogin_->isChecked());
    password_->setEnabled(applyPassword_->isChecked());
    relay_->setEnabled(applyRelay_->isChecked());
}

void CModifyCameras::accept()
{
    // PortNumber gives 0 for a port that cannot be used. The check is skipped while the box is
    // unticked, so a bad port text that is not applied does not keep the dialog open.
    if (applyPort_->isChecked() && camreg::PortNumber(port_->text()) == 0) {
        platform::ShowMessage(this,
                              LangText(kModifyCamerasDlgSection, u"msg_wrong_port",
                                       QStringLiteral("The port must be a number from 1 to 65535.")),
                              LangText(kModifyCamerasDlgSection, u"msg_cap", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONWARNING);
        port_->setFocus();
        return;
    }
    // Starts from a fresh object, not from values_, so an unticked setting carries the type's
    // default and nothing of the value first shown.
    camreg::ModifyCamerasValues out;
    out.applyLogin = applyLogin_->isChecked() ? 1 : 0;
    out.applyPassword = applyPassword_->isChecked() ? 1 : 0;
    out.applyRelay = applyRelay_->isChecked() ? 1 : 0;
    out.applyAudio = applyAudio_->isChecked() ? 1 : 0;
    out.applyPtz = applyPtz_->isChecked() ? 1 : 0;
    out.applyPort = applyPort_->isChecked() ? 1 : 0;
    out.applyProtocol = applyProtocol_->isChecked() ? 1 : 0;
    if (out.applyAudio)
        out.useAudio = useAudio_->isChecked() ? 1 : 0;
    if (out.applyPtz)
        out.usePtz = usePtz_->isChecked() ? 1 : 0;
    // A ticked box with an empty edit gives applyLogin 1 and an empty login; the flag is what
    // tells "set to empty" from "leave alone". The password works the same way.
    if (out.applyLogin)
        out.login = login_->text();
    if (out.applyPassword)
        out.password = password_->text();
    // Written back from the parsed number rather than the typed text, so the result has no leading
    // zeros.
    if (out.applyPort)
        out.port = QString::number(camreg::PortNumber(port_->text()));
    // With no entry selected, the transport goes out empty while its flag is still 1.
    if (out.applyProtocol)
        out.transport = protocol_->currentIndex() >= 0 ? protocol_->currentText() : QString();
    // Index 0 is "None" and becomes an empty name, the same form that OnInitDialog turns back into
    // "None".
    if (out.applyRelay)
        out.relayName = relay_->currentIndex() > 0 ? relay_->currentText() : QString();
    // Stored just before closing; the refusal above returns earlier, so values_ never holds a port
    // that failed the check in accept.
    values_ = out;
    QDialog::accept();
}
