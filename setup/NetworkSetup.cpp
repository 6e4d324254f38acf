#include "setup/NetworkSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <span>
#include <thread>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "platform/QueuedCall.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/NetworkSetupRules.h"
#include "view/ConnectionRules.h"
#include "view/MailSettings.h"
#include "view/NvrAppView.h"
#include "view/writes/MpegTsDestinations.h"
#include "widgets/IpAddressEdit.h"

Q_LOGGING_CATEGORY(lcNetworkSetup, "wardwell.setup.network")

namespace {

constexpr QStringView kNetworkSetupSection = u"NETWORK_SETUP";
constexpr int kMessageBuffer = 256;

// The controls of the e-mail group and of the recorder's network, ports and
// streaming: the layouts of the two setup modes hide one set and show the other.
constexpr int kEmailControls[] = {1570, 1571, 1578, 1579, 1580, 1582, 1503, 1504, 1505,
                                  1506, 1507, 1508, 1572, 1573, 1509, 1510, 1511};
constexpr int kNetworkControls[] = {1736, 1737, 1738, 1739, 1719, 1720, 1721, 1740, 1741, 1742, 1743,
                                    1722, 1723, 1744, 1724, 1725, 1747, 1745, 1526, 1761, 1760, 1765,
                                    1766, 1775, 1776, 1774, 1777, 1763, 1821, 1820, 1822};

// Labels from the language, section NETWORK_SETUP (the built-in text stays
// where a key is missing).
constexpr std::pair<int, const char16_t*> kLabels[] = {
    {1570, u"email"},          {1571, u"smtp"},          {1578, u"send"},          {1579, u"destination"},
    {1580, u"title"},          {1508, u"use_authentication"}, {1572, u"user_account"}, {1573, u"password"},
    {1511, u"tst_send"},       {1582, u"content"},       {1763, u"notice_text"},   {1776, u"rtsp_streaming"},
    {1777, u"rtsp_port"},      {1774, u"enable_rtsp"},   {1821, u"ts_group_text"}, {1820, u"ts_config_btn"},
    {1822, u"ts_notice_text"}, {1736, u"ipaddress"},     {1740, u"nvr_ip_mode"},   {1741, u"nvr_ip"},
    {1742, u"nvr_gateway"},    {1743, u"nvr_subnet"},    {1737, u"dns"},           {1722, u"dns_opt1"},
    {1723, u"dns_opt2"},       {1744, u"primary_dns"},   {1747, u"secondary_dns"}, {1738, u"ports"},
    {1745, u"control_port"},   {1765, u"relay_port"},    {1766, u"http_port"},
};

using dlgitem::Label;
using dlgitem::Make;

// A label and its field on one row of a grid.
void AddField(QGridLayout* grid, int row, QLabel* label, QWidget* field, int span = 1)
{
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1, 1, span);
}

void EnableField(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// The test mail's answer when the account was not sent for want of TLS.
QString MailAuthNeedsTlsText()
{
    return LangText(kNetworkSetupSection, u"email-test-auth-tls",
                    QStringLiteral("The test mail was not sent: the connection to the SMTP server is not encrypted "
                                   "(no TLS), and the account and password are not sent over it."),
                    kMessageBuffer);
}

}  // namespace

// ---- The test mail's thread ---------------------------------------------------------------------

// One test mail at a time. The answer goes to `answers` (an object of the GUI
// thread that outlives the thread: the owner joins first).
class CNetworkSetup::MailThread {
public:
    ~MailThread() { Stop(); }

    void Start(MailSender sender, EmailSettings mail, QObject* answers, std::function<void(int)> done)
    {
        Stop();
        stop_ = false;
        running_ = true;
        thread_ = std::thread([this, sender = std::move(sender), mail = std::move(mail), answers,
                               done = std::move(done)] {
            const int result = sender ? sender(mail, &stop_) : 1;
            platform::PostQueued(answers, [done, result] { done(result); });
            running_ = false;
        });
    }
    // Ends the dialogue at its next wait and joins.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool Running() const { return running_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

CNetworkSetup::CNetworkSetup()
    : PropertyPage(IDD), mailAnswers_(std::make_unique<QObject>()), mail_(std::make_unique<MailThread>())
{
    SetTitle(QStringLiteral("Network"));
    sender_ = [](const EmailSettings& settings, const std::atomic<bool>* stop) {
        SmtpOptions options;
        options.stop = stop;
        return SendSmtpMail(settings, nullptr, nullptr, options);
    };
}

CNetworkSetup::~CNetworkSetup()
{
    DestroyWindow();
    mail_.reset();
}

// ---- What the dialog hands the page ---------------------------------------------------------

void CNetworkSetup::SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights)
{
    viewWindow_ = viewWindow;
    view_ = view;
    setupRights_ = setupRights;
    // A new run of the dialog: nothing of an earlier run is pending.
    destinationsEdited_ = false;
}

void CNetworkSetup::SetNetworkSettings(CameraList* cameras, const CClientSettings& settings)
{
    cameras_ = cameras;
    settings_ = settings;
    shownSettings_ = settings;
    // Values read while the page shows go into the fields the operator has
    // not entered: an apply hands back what the page shows.
    ShowNetworkValues();
}

HRESULT CNetworkSetup::SetMPEGTSReceiversXML(const QString& xml)
{
    // The operator's edit of the list, not applied yet, is not undone by a
    // list read meanwhile (a connection made while the dialog is open).
    if (destinationsEdited_) {
        qCInfo(lcNetworkSetup) << "The destinations edited on the page stay; the list read meanwhile is not shown";
        return S_OK;
    }
    // A list that was not read is never given back in its place, nor an
    // earlier run's.
    const HRESULT hr = store_.SetXMLText(xml);
    destinationsRead_ = SUCCEEDED(hr);
    if (!destinationsRead_)
        store_ = CMPEGTSStreamReceiverStore();
    shownStore_ = store_;
    UpdateEnables();
    ShowNotices();
    return hr;
}

void CNetworkSetup::SetRecorderValuesRead(bool read)
{
    networkRead_ = read;
    ShowNetworkValues();
}

void CNetworkSetup::SetRemoteMode(int remote)
{
    remote_ = remote ? 1 : 0;
    ApplyLayout();
}

bool CNetworkSetup::AreDestinationsEdited() const
{
    return destinationsEdited_ || (view_ && view_->HasMpegTsEdits());
}

editmerge::Fields CNetworkSetup::DestinationFields(const CMPEGTSStreamReceiverStore& store)
{
    XmlNode list;
    if (store.GetXML(&list) != S_OK || !list)
        return {};
    return writedocs::MpegTsFields(list.Xml()).value_or(editmerge::Fields());
}

HRESULT CNetworkSetup::GetMPEGTSReceiversXML(XmlNode* out) const
{
    if (!destinationsRead_)
        return E_FAIL;
    return store_.GetXML(out);
}

QString CNetworkSetup::BuildNetworkXML() const
{
    return networkrules::BuildNetworkXML(settings_);
}

// ---- The window --------------------------------------------------------------------------------

void CNetworkSetup::OnInitDialog(QWidget& window)
{
    auto* layout = new QGridLayout(&window);

    // The recorder's address.
    auto* address = dlgitem::Box(&window, kAddressGroup, QStringLiteral("IP address"));
    auto* addressGrid = new QGridLayout(address);
    ipMode_ = Make<QComboBox>(address, kIpMode);
    localIp_ = Make<CIpAddressEdit>(address, kLocalIp);
    localGat_ = Make<CIpAddressEdit>(address, kLocalGat);
    localSub_ = Make<CIpAddressEdit>(address, kLocalSub);
    AddField(addressGrid, 0, Label(address, 1740, QStringLiteral("IP mode")), ipMode_);
    AddField(addressGrid, 1, Label(address, 1741, QStringLiteral("IP address")), localIp_);
    AddField(addressGrid, 2, Label(address, 1742, QStringLiteral("Gateway")), localGat_);
    AddField(addressGrid, 3, Label(address, 1743, QStringLiteral("Subnet mask")), localSub_);

    // DNS.
    auto* dns = dlgitem::Box(&window, kDnsGroup, QStringLiteral("DNS"));
    auto* dnsGrid = new QGridLayout(dns);
    dnsAutomatic_ = Make<QRadioButton>(dns, kDnsAutomatic);
    dnsAutomatic_->setText(QStringLiteral("Obtain DNS server address automatically"));
    dnsFixed_ = Make<QRadioButton>(dns, kDnsFixed);
    dnsFixed_->setText(QStringLiteral("Use the followning DNS server address"));
    primDns_ = Make<CIpAddressEdit>(dns, kPrimDns);
    secDns_ = Make<CIpAddressEdit>(dns, kSecDns);
    dnsGrid->addWidget(dnsAutomatic_, 0, 0, 1, 2);
    dnsGrid->addWidget(dnsFixed_, 1, 0, 1, 2);
    AddField(dnsGrid, 2, Label(dns, 1744, QStringLiteral("Primary DNS server")), primDns_);
    AddField(dnsGrid, 3, Label(dns, 1747, QStringLiteral("Secondary DNS server")), secDns_);

    // Ports.
    auto* ports = dlgitem::Box(&window, kPortsGroup, QStringLiteral("Ports"));
    auto* portsGrid = new QGridLayout(ports);
    portControl_ = Make<QLineEdit>(ports, kPortControl);
    portRelay_ = Make<QLineEdit>(ports, kPortRelay);
    portHttp_ = Make<QLineEdit>(ports, kPortHttp);
    AddField(portsGrid, 0, Label(ports, 1745, QStringLiteral("Base Port")), portControl_);
    AddField(portsGrid, 1, Label(ports, 1765, QStringLiteral("Relay Port")), portRelay_);
    AddField(portsGrid, 2, Label(ports, 1766, QStringLiteral("HTTP Port")), portHttp_);
    auto* notice = Label(ports, 1763, QStringLiteral("The connection to the recorder is made anew after a change."));
    notice->setWordWrap(true);
    portsGrid->addWidget(notice, 3, 0, 1, 2);

    // RTSP streaming.
    auto* rtsp = dlgitem::Box(&window, kRtspGroup, QStringLiteral("RTSP streaming"));
    auto* rtspGrid = new QGridLayout(rtsp);
    enableRtsp_ = Make<QCheckBox>(rtsp, kEnableRtsp);
    enableRtsp_->setText(QStringLiteral("Enable RTSP streaming to clients"));
    portRtsp_ = Make<QLineEdit>(rtsp, kPortRtsp);
    rtspGrid->addWidget(enableRtsp_, 0, 0, 1, 2);
    AddField(rtspGrid, 1, Label(rtsp, 1777, QStringLiteral("RTSP port")), portRtsp_);

    // MPEG-TS streaming.
    auto* ts = dlgitem::Box(&window, kMpegTsGroup, QStringLiteral("MPEG-TS streaming"));
    auto* tsGrid = new QGridLayout(ts);
    auto* configure = Make<QPushButton>(ts, kConfigureMpegTs);
    configure->setText(QStringLiteral("Configure..."));
    configure_ = configure;
    auto* tsNotice = Label(ts, 1822, QStringLiteral("Streams of the cameras to network destinations."));
    tsNotice->setWordWrap(true);
    tsGrid->addWidget(configure, 0, 0);
    tsGrid->addWidget(tsNotice, 0, 1);
    destinationsNotRead_ = new QLabel(
        LangText(kNetworkSetupSection, u"ts_not_read",
                 QStringLiteral("The destinations could not be read from the NVR: they cannot be configured now.")),
        ts);
    destinationsNotRead_->setObjectName(QString::fromLatin1(kDestinationsNotRead));
    destinationsNotRead_->setWordWrap(true);
    tsGrid->addWidget(destinationsNotRead_, 1, 0, 1, 2);

    networkNotRead_ = new QLabel(
        LangText(kNetworkSetupSection, u"network_not_read",
                 QStringLiteral("The network settings could not be read from the NVR: none are shown, and none are "
                                "sent unless every value is entered.")),
        &window);
    networkNotRead_->setObjectName(QString::fromLatin1(kNetworkNotRead));
    networkNotRead_->setWordWrap(true);

    // E-mail.
    auto* mail = dlgitem::Box(&window, kEmailGroup, QStringLiteral("E-mail"));
    auto* mailGrid = new QGridLayout(mail);
    mailServer_ = Make<QLineEdit>(mail, kMailServer);
    mailSendAddr_ = Make<QLineEdit>(mail, kMailSendAddr);
    mailDestAddr_ = Make<QLineEdit>(mail, kMailDestAddr);
    mailTitle_ = Make<QLineEdit>(mail, kMailTitle);
    mailContent_ = Make<QPlainTextEdit>(mail, kMailContent);
    mailContent_->setTabChangesFocus(true);
    mailContent_->setFixedHeight(mailContent_->fontMetrics().lineSpacing() * 4 + 12);
    mailAuth_ = Make<QCheckBox>(mail, kMailAuth);
    mailAuth_->setText(QStringLiteral("Use authentication"));
    mailAccount_ = Make<QLineEdit>(mail, kMailAccount);
    mailPassword_ = Make<QLineEdit>(mail, kMailPassword);
    mailPassword_->setEchoMode(QLineEdit::Password);
    auto* testSend = Make<QPushButton>(mail, kTestSend);
    testSend->setText(QStringLiteral("Test send"));
    testSend_ = testSend;
    AddField(mailGrid, 0, Label(mail, 1571, QStringLiteral("SMTP server")), mailServer_, 3);
    AddField(mailGrid, 1, Label(mail, 1578, QStringLiteral("Send address")), mailSendAddr_, 3);
    AddField(mailGrid, 2, Label(mail, 1579, QStringLiteral("Destination address")), mailDestAddr_, 3);
    AddField(mailGrid, 3, Label(mail, 1580, QStringLiteral("Title")), mailTitle_, 3);
    mailGrid->addWidget(Label(mail, 1582, QStringLiteral("Content")), 4, 0, Qt::AlignTop);
    mailGrid->addWidget(mailContent_, 4, 1, 1, 3);
    mailGrid->addWidget(mailAuth_, 5, 0, 1, 4);
    AddField(mailGrid, 6, Label(mail, 1572, QStringLiteral("User account")), mailAccount_);
    mailGrid->addWidget(Label(mail, 1573, QStringLiteral("Password")), 6, 2);
    mailGrid->addWidget(mailPassword_, 6, 3);
    mailGrid->addWidget(testSend, 7, 3, Qt::AlignRight);

    layout->addWidget(address, 0, 0);
    layout->addWidget(ports, 0, 1);
    layout->addWidget(dns, 1, 0);
    layout->addWidget(rtsp, 1, 1);
    layout->addWidget(ts, 2, 0, 1, 2);
    layout->addWidget(mail, 3, 0, 1, 2);
    layout->addWidget(networkNotRead_, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);

    // 1.
    SetDefaultGuiFont(&window);
    // 6. The combo's items, the message texts, the labels.
    SetTexts(window);
    // 2-5.
    LoadControls();
    // The two setup modes.
    ApplyLayout();
    // 7.
    UpdateEnables();

    for (QLineEdit* edit : {mailServer_, mailSendAddr_, mailDestAddr_, mailTitle_, mailAccount_, mailPassword_})
        QObject::connect(edit, &QLineEdit::textChanged, &window, [this] { MarkModified(); });
    using namespace networkrules;
    const std::pair<QLineEdit*, unsigned> networkEdits[] = {
        {portControl_, kEnteredPortControl}, {localIp_, kEnteredLocalIp},   {localGat_, kEnteredLocalGat},
        {localSub_, kEnteredLocalSub},       {primDns_, kEnteredPrimDns},   {secDns_, kEnteredSecDns},
        {portRelay_, kEnteredPortRelay},     {portHttp_, kEnteredPortHttp}, {portRtsp_, kEnteredPortRtsp},
    };
    for (const auto& [edit, entry] : networkEdits)
        QObject::connect(edit, &QLineEdit::textChanged, &window, [this, entry = entry] {
            Entered(entry);
            MarkModified();
        });
    QObject::connect(mailContent_, &QPlainTextEdit::textChanged, &window, [this] { MarkModified(); });
    QObject::connect(mailAuth_, &QCheckBox::clicked, &window, [this] {
        UpdateEnables();
        MarkModified();
    });
    for (QRadioButton* radio : {dnsAutomatic_, dnsFixed_})
        QObject::connect(radio, &QRadioButton::clicked, &window, [this] {
            Entered(kEnteredDnsMode);
            MarkModified();
            UpdateEnables();
        });
    QObject::connect(ipMode_, &QComboBox::activated, &window, [this] {
        Entered(kEnteredIpMode);
        MarkModified();
        UpdateEnables();
    });
    QObject::connect(enableRtsp_, &QCheckBox::clicked, &window, [this] {
        Entered(kEnteredRtsp);
        UpdateEnables();
        MarkModified();
    });
    QObject::connect(testSend, &QPushButton::clicked, &window, [this] { OnTestSend(); });
    QObject::connect(configure, &QPushButton::clicked, &window, [this] { OnConfigureMPEGTS(); });
}

void CNetworkSetup::OnDestroyWindow()
{
    // A test mail in flight has no page to answer to.
    mail_->Stop();
    ++mailRun_;
    testSend_ = nullptr;
    portControl_ = portRelay_ = portHttp_ = portRtsp_ = nullptr;
    localIp_ = localGat_ = localSub_ = primDns_ = secDns_ = nullptr;
    mailServer_ = mailSendAddr_ = mailDestAddr_ = mailTitle_ = mailAccount_ = mailPassword_ = nullptr;
    mailContent_ = nullptr;
    configure_ = nullptr;
    networkNotRead_ = destinationsNotRead_ = nullptr;
    enableRtsp_ = mailAuth_ = nullptr;
    ipMode_ = nullptr;
    dnsAutomatic_ = dnsFixed_ = nullptr;
}

void CNetworkSetup::SetTexts(QWidget& window)
{
    window.setWindowTitle(LangText(u"MAIN_MENU", u"menu_settings_network", QStringLiteral("Network setup")));
    // The test mail's texts: no built-in success and error texts are given by
    // the language, so plain ones stand in when its keys are missing.
    mailCaption_ = LangText(u"LOGIN_DLG", u"msg_caption", QStringLiteral("Wardwell"), kMessageBuffer);
    mailSuccess_ = LangText(kNetworkSetupSection, u"email-test-success", QStringLiteral("The test mail was sent."),
                            kMessageBuffer);
    mailError_ =
        LangText(kNetworkSetupSection, u"email-test-error",
                 QStringLiteral("The test mail could not be sent. Check the e-mail settings."), kMessageBuffer);
    ipMode_->clear();
    ipMode_->addItem(QStringLiteral("DHCP"));
    ipMode_->addItem(LangText(kNetworkSetupSection, u"fixedip", QStringLiteral("Fixed IP")));
    for (const auto& [id, key] : kLabels)
        SetDlgItemLangText(&window, id, kNetworkSetupSection, key, QString());
}

void CNetworkSetup::LoadControls()
{
    if (!portControl_)
        return;
    entered_ = 0;
    ShowNetworkValues();
    loading_ = true;
    const CClientSettings& s = settings_;
    // 4.
    mailServer_->setText(s.m_bstrMailServer);
    mailSendAddr_->setText(s.m_bstrMailSendAddr);
    mailDestAddr_->setText(s.m_bstrMailDestAddr);
    mailTitle_->setText(s.m_bstrMailTitle);
    mailContent_->setPlainText(s.m_bstrMailContent);
    mailAuth_->setChecked(s.m_bMailAuth != 0);
    if (s.m_bMailAuth) {
        mailAccount_->setText(s.m_bstrMailAccount);
        mailPassword_->setText(s.m_bstrMailPassword);
    }
    loading_ = false;
    ShowNotices();
}

void CNetworkSetup::ShowNetworkValues()
{
    if (!portControl_)
        return;
    loading_ = true;
    using namespace networkrules;
    // The recorder's values, or none when it gave none: the client's own
    // values are never shown as the recorder's.
    CClientSettings s = settings_;
    if (!networkRead_) {
        s.m_bstrLocalIp = s.m_bstrLocalGat = s.m_bstrLocalSub = s.m_bstrPrimDns = s.m_bstrSecDns = QString();
        s.m_bstrPortControl = s.m_bstrPortRelay = s.m_bstrPortHttp = s.m_bstrPortRtsp = QString();
        s.m_bEnableRtsp = 0;
    }
    const auto untouched = [this](unsigned entry) { return (entered_ & entry) == 0; };
    // 2, 3 (the combo's selection is step 6's).
    if (untouched(kEnteredDnsMode)) {
        if (networkRead_) {
            (s.m_bDnsAutomatic ? dnsAutomatic_ : dnsFixed_)->setChecked(true);
        } else {
            for (QRadioButton* radio : {dnsAutomatic_, dnsFixed_}) {
                radio->setAutoExclusive(false);
                radio->setChecked(false);
                radio->setAutoExclusive(true);
            }
        }
    }
    if (untouched(kEnteredIpMode))
        ipMode_->setCurrentIndex(networkRead_ ? (s.m_nIpMode ? 0 : 1) : -1);
    // 4, 5.
    const std::pair<QLineEdit*, std::pair<unsigned, QString>> fields[] = {
        {localIp_, {kEnteredLocalIp, s.m_bstrLocalIp}},
        {localGat_, {kEnteredLocalGat, s.m_bstrLocalGat}},
        {localSub_, {kEnteredLocalSub, s.m_bstrLocalSub}},
        {primDns_, {kEnteredPrimDns, s.m_bstrPrimDns}},
        {secDns_, {kEnteredSecDns, s.m_bstrSecDns}},
        {portControl_, {kEnteredPortControl, s.m_bstrPortControl}},
        {portRelay_, {kEnteredPortRelay, s.m_bstrPortRelay}},
        {portHttp_, {kEnteredPortHttp, s.m_bstrPortHttp}},
        {portRtsp_, {kEnteredPortRtsp, networkRead_ ? ShownRtspPort(s.m_bstrPortRtsp) : QString()}},
    };
    for (const auto& [field, value] : fields)
        if (untouched(value.first))
            field->setText(value.second);
    if (untouched(kEnteredRtsp))
        enableRtsp_->setChecked(s.m_bEnableRtsp != 0);
    loading_ = false;
    UpdateEnables();
    ShowNotices();
}

void CNetworkSetup::ShowNotices()
{
    if (networkNotRead_)
        networkNotRead_->setVisible(remote_ != 0 && !networkRead_);
    if (destinationsNotRead_)
        destinationsNotRead_->setVisible(remote_ != 0 && !destinationsRead_);
}

void CNetworkSetup::Entered(unsigned entry)
{
    if (!loading_)
        entered_ |= entry;
}

void CNetworkSetup::RefreshPage()
{
    if (!portControl_)
        return;
    LoadControls();
    UpdateEnables();
}

void CNetworkSetup::ApplyLayout()
{
    QWidget* window = Window();
    if (!window)
        return;
    auto show = [window](std::span<const int> ids, bool visible) {
        for (int id : ids)
            if (QWidget* w = window->findChild<QWidget*>(QString::number(id)))
                w->setVisible(visible);
    };
    show(kEmailControls, !remote_);
    show(kNetworkControls, remote_ != 0);
    ShowNotices();
}

void CNetworkSetup::UpdateEnables()
{
    QWidget* window = Window();
    if (!window || !portControl_)
        return;
    const bool rights = setupRights_ != 0;
    EnableChildWindows(window, rights);
    // Controls that depend on a switch of the page: their switch decides,
    // within the operator's setup right.
    const bool fixedIp = ipMode_->currentIndex() == 1;
    for (QWidget* w : {static_cast<QWidget*>(localIp_), static_cast<QWidget*>(localGat_),
                       static_cast<QWidget*>(localSub_)})
        EnableField(w, rights && fixedIp);
    const bool fixedDns = dnsFixed_->isChecked();
    EnableField(primDns_, rights && fixedDns);
    EnableField(secDns_, rights && fixedDns);
    EnableField(mailAccount_, rights && mailAuth_->isChecked());
    EnableField(mailPassword_, rights && mailAuth_->isChecked());
    EnableField(portRtsp_, rights && enableRtsp_->isChecked());
    // One test mail at a time.
    EnableField(testSend_, rights && !mail_->Running());
    // Destinations that were not read cannot be configured.
    EnableField(configure_, rights && destinationsRead_);
}

void CNetworkSetup::MarkModified()
{
    if (!loading_)
        SetModified(true);
}

// ---- Storing, applying, the test mail ---------------------------------------------------------

void CNetworkSetup::StoreEmailSettings()
{
    if (!mailServer_)
        return;
    networkrules::MailFields f;
    f.server = mailServer_->text();
    f.sendAddress = mailSendAddr_->text();
    f.destAddress = mailDestAddr_->text();
    f.title = mailTitle_->text();
    f.content = mailContent_->toPlainText();
    f.authenticate = mailAuth_->isChecked();
    f.account = mailAccount_->text();
    f.password = mailPassword_->text();
    networkrules::StoreMailFields(f, &settings_);
}

platform::MessageTarget* CNetworkSetup::ViewTarget() const
{
    if (target_)
        return target_;
    if (auto* view = qobject_cast<CNvrAppView*>(viewWindow_.data()))
        return view->MessageWindow();
    return nullptr;
}

bool CNetworkSetup::OnApply()
{
    if (!portControl_)
        return true;
    // 1. In the manager setup the network controls are hidden but still read:
    // they give back what they were filled with.
    networkrules::NetworkFields f;
    f.portControl = portControl_->text();
    f.portRelay = portRelay_->text();
    f.portHttp = portHttp_->text();
    f.portRtsp = portRtsp_->text();
    f.enableRtsp = enableRtsp_->isChecked();
    f.dhcp = ipMode_->currentIndex() == 0;
    f.dnsAutomatic = dnsAutomatic_->isChecked();
    f.localIp = localIp_->text();
    f.localGat = localGat_->text();
    f.localSub = localSub_->text();
    f.primDns = primDns_->text();
    f.secDns = secDns_->text();
    if (!networkRead_) {
        // Only what the operator entered may go to the recorder, and only whole.
        switch (networkrules::ApplyOfUnread(f, entered_)) {
        case networkrules::UnreadApply::KeepCopy:
            f = networkrules::NetworkFieldsOf(settings_);
            break;
        case networkrules::UnreadApply::Incomplete:
            platform::ShowMessage(Window(),
                                  LangText(kNetworkSetupSection, u"network_not_read_apply",
                                           QStringLiteral("The network settings could not be read from the NVR. To "
                                                          "change them, enter all of them: IP mode and addresses, "
                                                          "DNS, ports and RTSP streaming.")),
                                  mailCaption_, platform::MB_OK | platform::MB_ICONERROR);
            return false;
        case networkrules::UnreadApply::Whole:
            // What was not entered is no change: it goes as the recorder
            // holds it when the settings are sent.
            f = networkrules::EnteredOnly(f, networkrules::NetworkFieldsOf(settings_), entered_);
            break;
        }
    }
    networkrules::StoreNetworkFields(f, &settings_);
    // What the recorder cannot take is refused here, naming the field.
    if (remote_) {
        // Only what the operator changed: what the recorder gave goes back as it holds it.
        if (const QString problem =
                connection::CheckNetworkValues(settings_, BuildNetworkXML(), networkRead_ ? &shownSettings_ : nullptr);
            !problem.isEmpty()) {
            platform::ShowMessage(Window(), problem, mailCaption_, platform::MB_OK | platform::MB_ICONERROR);
            return false;
        }
        shownSettings_ = settings_;
    }
    // 2.
    StoreEmailSettings();
    // The destinations the operator edited wait in the view for the servers
    // configuration, which puts them onto the recorder's list as it holds it then.
    if (destinationsEdited_ && view_)
        view_->SetMpegTsEdits(DestinationFields(shownStore_), DestinationFields(store_));
    // 3. The view takes the copy and waits for nothing else of the page. A
    // change of the recorder's network that did not go through (refused,
    // cancelled at the warning, not valid) stays pending on the page.
    const std::optional<LRESULT> answer = platform::SendMessage(ViewTarget(), WM_COMMAND, kApplyCommand, 0);
    if (!answer) {
        qCWarning(lcNetworkSetup) << "The network settings could not be handed to the view";
        return false;
    }
    if (*answer != 0)
        return false;
    // 4. The destination edits wait in the view until a servers configuration
    // takes them; the page's next ones count from the list as it shows it
    // now (the view puts them onto these).
    if (destinationsEdited_)
        shownStore_ = store_;
    destinationsEdited_ = false;
    SetModified(false);
    return true;
}

bool CNetworkSetup::IsSendingTestMail() const { return mail_->Running(); }

void CNetworkSetup::OnTestSend()
{
    if (!view_ || !Window() || mail_->Running())
        return;
    StoreEmailSettings();
    const unsigned run = ++mailRun_;
    EnableField(testSend_, false);
    mail_->Start(sender_, MailSettingsOf(settings_), mailAnswers_.get(),
                 [this, run](int result) { TestMailDone(run, result); });
}

void CNetworkSetup::TestMailDone(unsigned run, int result)
{
    if (run != mailRun_ || !Window())
        return;
    mail_->Stop();  // its thread has handed over its answer
    UpdateEnables();
    const QString answer = result == 0                   ? mailSuccess_
                           : result == kSmtpAuthNeedsTls ? MailAuthNeedsTlsText()
                                                         : mailError_;
    platform::ShowMessage(Window(), answer, mailCaption_, platform::MB_OK);
}

void CNetworkSetup::OnConfigureMPEGTS()
{
    if (!Window() || !destinationsRead_)
        return;
    // 1, 2. The dialog works on copies.
    CMPEGTSStreamReceiverStore local = store_;
    CConfigMPEGTS dialog(local, QApplication::activeWindow() ? QApplication::activeWindow() : Window());
    if (cameras_)
        dialog.SetCameraList(*cameras_, 1);
    // 3.
    if (platform::Prompt().RunModal(dialog) != QDialog::Accepted)
        return;
    // 4. Only the cameras' streaming choices come back: other pages point
    // into the dialog's camera records.
    if (cameras_)
        dialog.CopyStreamingTo(*cameras_);
    store_ = local;
    destinationsEdited_ = true;
    SetModified(true);
}
