/*
 * Shows one device's network settings in a modal form and hands back a checked copy. The
 * constructor builds the widgets once; each DoModal refills them from settings_, so SetSettings
 * has to come first. On Change, accept reads the fields one by one through ReadAddress and
 * ReadPort into a local copy, and replaces settings_ only when every read has succeeded. A failed
 * read goes through Refuse, which warns and puts the operator back in the field. settings_.mode is
 * the exception: it follows the combo at once, so the settings count as a result only after IDOK.
 */
#include "registration/IpChangeDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/NetInput.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "registration/DiscoveryLogic.h"
#include "registration/DialogParts.h"
#include "widgets/IpAddressEdit.h"

CIpChangeDlg::CIpChangeDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("IP Address Change"));

    auto* grid = new QGridLayout;
    // The label gets a control id too: the translation calls, ShownLabel and Refuse reach it by
    // that number.
    auto addRow = [&](int row, int labelId, const QString& text, QWidget* field) {
        grid->addWidget(WithControlId(new QLabel(text, this), labelId), row, 0);
        grid->addWidget(field, row, 1);
    };
    modeCombo_ = WithControlId(new QComboBox(this), IDC_IP_MODE);
    addressEdit_ = WithControlId(new CIpAddressEdit(this), IDC_IP_ADDRESS);
    maskEdit_ = WithControlId(new CIpAddressEdit(this), IDC_SUBNET_MASK);
    gatewayEdit_ = WithControlId(new CIpAddressEdit(this), IDC_GATEWAY);
    basePortEdit_ = WithControlId(new QLineEdit(this), IDC_BASE_PORT);
    httpPortEdit_ = WithControlId(new QLineEdit(this), IDC_HTTP_PORT);
    addRow(0, IDC_TXT_IP_MODE, QStringLiteral("IP mode"), modeCombo_);
    addRow(1, IDC_TXT_IP_ADDR, QStringLiteral("IP address"), addressEdit_);
    addRow(2, IDC_TXT_SUBNET_MASK, QStringLiteral("Subnet mask"), maskEdit_);
    addRow(3, IDC_TXT_GATE, QStringLiteral("Gateway"), gatewayEdit_);
    addRow(4, IDC_TXT_BASE_PORT, QStringLiteral("Base port"), basePortEdit_);
    addRow(5, IDC_TXT_HTTP_PORT, QStringLiteral("HTTP port"), httpPortEdit_);
    // The ports are carried, not edited.
    for (int id : {int(IDC_TXT_BASE_PORT), int(IDC_BASE_PORT), int(IDC_TXT_HTTP_PORT), int(IDC_HTTP_PORT)})
        findChild<QWidget*>(QString::number(id))->hide();

    auto* change = WithControlId(new QPushButton(QStringLiteral("Change"), this), platform::IDOK);
    change->setDefault(true);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Cancel"), this), platform::IDCANCEL);
    // Without auto-default, Cancel does not become the default button when it takes the focus, so
    // Enter keeps meaning Change.
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(change);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(279, 193);  // 186 x 119 dialog units

    connect(change, &QPushButton::clicked, this, &CIpChangeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CIpChangeDlg::reject);
    connect(modeCombo_, &QComboBox::currentIndexChanged, this, &CIpChangeDlg::OnSelChangeIpMode);
}

// Fills the widgets before every run, so one dialog object can be used again after another
// SetSettings; texts left from an earlier run are overwritten.
int CIpChangeDlg::DoModal(QWidget* owner)
{
    OnInitDialog();
    return RunModalOver(*this, owner);
}

void CIpChangeDlg::OnInitDialog()
{
    SetDefaultGuiFont(this);
    {
        // Signals stay blocked while the list is rebuilt. Otherwise adding the first entry to the
        // empty combo would select index 0, OnSelChangeIpMode would store it, and a device with
        // mode 1 (DHCP) would open as Fixed IP.
        const QSignalBlocker block(modeCombo_);
        modeCombo_->clear();
        modeCombo_->addItem(QStringLiteral("Fixed IP"));
        modeCombo_->addItem(QStringLiteral("DHCP"));
        // A mode without an entry (PPPoE) leaves no selection.
        modeCombo_->setCurrentIndex(settings_.mode == 0 || settings_.mode == 1 ? settings_.mode : -1);
    }
    addressEdit_->SetAddress(settings_.address);
    // Mask and gateway are shown only as a pair.
    if (settings_.mask != 0 && settings_.gateway != 0) {
        maskEdit_->SetAddress(settings_.mask);
        gatewayEdit_->SetAddress(settings_.gateway);
    } else {
        // Clearing also removes what an earlier run of the same dialog left in the two fields.
        maskEdit_->ClearAddress();
        gatewayEdit_->ClearAddress();
    }
    // The ports go into the edits even though these are hidden, because accept reads them back
    // from there.
    basePortEdit_->setText(settings_.basePort);
    httpPortEdit_->setText(settings_.httpPort);

    const QStringView section = discovery::kIpChangeSection;
    QString caption = windowTitle();
    // The title is set only on result 0; with another result the window keeps the one it has.
    if (GetLangText(section, u"dlg_caption", &caption, 255) == 0)
        setWindowTitle(caption);
    SetDlgItemLangText(this, IDC_TXT_IP_MODE, section, u"txt_ip_mode", {});
    SetDlgItemLangText(this, IDC_TXT_IP_ADDR, section, u"txt_ip_addr", {});
    SetDlgItemLangText(this, IDC_TXT_SUBNET_MASK, section, u"txt_subnet_mask", {});
    SetDlgItemLangText(this, IDC_TXT_GATE, section, u"txt_gate", {});
    SetDlgItemLangText(this, IDC_TXT_BASE_PORT, section, u"txt_base_port", {});
    SetDlgItemLangText(this, IDC_TXT_HTTP_PORT, section, u"txt_http_port", {});
    SetDlgItemLangText(this, platform::IDOK, section, u"btn_change", {});
    SetDlgItemLangText(this, platform::IDCANCEL, section, u"btn_cancel", {});
    // Called by hand because the blocker above kept the signal from firing. It sets the enabled
    // state, and it stores the combo index as the mode, so PPPoE (2) becomes -1 here.
    OnSelChangeIpMode();
}

// Mirrors the combo index into settings_.mode and enables the three address fields for index 0
// only; DHCP (1) and no selection (-1) disable them. Their texts are kept, so switching to DHCP
// and back loses nothing.
void CIpChangeDlg::OnSelChangeIpMode()
{
    settings_.mode = modeCombo_->currentIndex();
    const bool fixed = settings_.mode == 0;
    for (QWidget* w : {static_cast<QWidget*>(addressEdit_), static_cast<QWidget*>(maskEdit_),
                       static_cast<QWidget*>(gatewayEdit_)})
        w->setEnabled(fixed);
}

void CIpChangeDlg::Warn(const QString& message)
{
    platform::ShowMessage(this, message, LangText(discovery::kIpChangeSection, u"msg_cap", QStringLiteral("Wardwell")),
                          platform::MB_OK | platform::MB_ICONWARNING);
}

// Ends every failed field read. A CIpAddressEdit is passed as a plain QLineEdit, so addresses and
// ports share this path. The whole text is selected at the end, so that typing replaces the
// refused value.
void CIpChangeDlg::Refuse(QLineEdit* field, int labelId, const QString& message)
{
    Warn(message);
    // A carried port the device reported is hidden until it is refused:
    // then the operator sees what to correct.
    if (QWidget* label = findChild<QWidget*>(QString::number(labelId)))
        label->show();
    field->show();
    field->setFocus();
    field->selectAll();
}

bool CIpChangeDlg::ReadAddress(CIpAddressEdit* edit, int labelId, std::uint32_t* out)
{
    // A blank field reads as 0, which the discovery dialog's check of the
    // settings answers; anything else typed must be an address.
    if (edit->IsBlank()) {
        *out = 0;
        return true;
    }
    const std::optional<std::uint32_t> address = edit->Address();
    if (!address) {
        Refuse(edit, labelId, netinput::Ipv4Message(ShownLabel(this, labelId), edit->text()));
        return false;
    }
    *out = *address;
    return true;
}

// An empty port gets its own message from requiredKey; any other text must pass CanonicalPort, and
// its result is stored instead of what was typed. On false, *out is untouched.
bool CIpChangeDlg::ReadPort(QLineEdit* edit, int labelId, QStringView requiredKey, const QString& requiredEnglish,
                            QString* out)
{
    const QString text = edit->text();
    if (text.isEmpty()) {
        Refuse(edit, labelId, LangText(discovery::kIpChangeSection, requiredKey, requiredEnglish));
        return false;
    }
    const std::optional<QString> port = netinput::CanonicalPort(text);
    if (!port) {
        Refuse(edit, labelId, netinput::PortMessage(ShownLabel(this, labelId), text));
        return false;
    }
    *out = *port;
    return true;
}

void CIpChangeDlg::accept()
{
    // A device in PPPoE mode opens with no mode chosen; one must be picked.
    if (modeCombo_->currentIndex() < 0) {
        Warn(LangText(discovery::kIpChangeSection, u"msg_ip_mode_required", QStringLiteral("Please select an IP mode.")));
        modeCombo_->setFocus();
        return;
    }
    // The addresses are read also while their fields are disabled.
    Settings s = settings_;
    s.mode = modeCombo_->currentIndex();
    // The || chain stops at the first refused field, so the operator gets one message at a time,
    // in the order of the rows.
    if (!ReadAddress(addressEdit_, IDC_TXT_IP_ADDR, &s.address) ||
        !ReadAddress(maskEdit_, IDC_TXT_SUBNET_MASK, &s.mask) ||
        !ReadAddress(gatewayEdit_, IDC_TXT_GATE, &s.gateway))
        return;
    if (!ReadPort(basePortEdit_, IDC_TXT_BASE_PORT, u"msg_base_port_number_required",
                  QStringLiteral("Port Number Required"), &s.basePort) ||
        !ReadPort(httpPortEdit_, IDC_TXT_HTTP_PORT, u"msg_http_port_number_required",
                  QStringLiteral("HTTP Port Number Required"), &s.httpPort))
        return;
    // Reached only with all fields read; a refusal above leaves settings_ as it was and the dialog
    // open.
    settings_ = s;
    done(platform::IDOK);
}

// Ends with 2 instead of the 0 that QDialog::reject would give. Esc and closing the window come
// through here as well.
void CIpChangeDlg::reject() { done(platform::IDCANCEL); }
