#pragma once
// CNetworkSetup: the "Network" page of the setup dialog. In the remote setup
// it edits the connected recorder's network settings (IP mode and address,
// DNS, the control, relay and HTTP ports, RTSP streaming) and opens the
// MPEG-TS streaming dialog; in the manager setup it shows only the e-mail
// group: the SMTP settings of the client's event mails, with a test mail.
//
// The page edits its own copy of the client settings, refilled by the
// dialog before each run. On apply it stores its controls into the copy,
// hands the view the destinations the operator edited (the list it was
// handed and the one he made: CNvrAppView::SetMpegTsEdits) and sends
// WM_COMMAND 32930 to the view, which takes what the copy changed and, in the
// remote setup, sends the network values the operator changed, built onto
// the recorder's as it holds them when the command goes out. Values go to
// the view as typed: the view checks them before anything reaches the
// recorder, and a change it did not get through (refused, cancelled, not
// valid) stays pending here. Only edited destinations call for a servers
// configuration (AreDestinationsEdited).
//
// The mail password is shown only as a password field and never logged.
//
// Nothing the recorder did not give is sent back as its own. MPEG-TS
// destinations that were not read are left out of the servers configuration
// and cannot be configured. Network values that were not read are not shown
// (a notice says so): an apply then sends none, unless the operator entered
// every value the network document carries; those he entered then go onto
// the recorder's values read as they are sent.
//
// The test mail is sent on a thread of the page: the page stays usable while
// the server is slow or silent, its button waits for the answer, which comes
// back to the page as a message. Closing the page's window ends the dialogue
// at its next wait and joins the thread, which is prompt also while the
// server's name is being looked up: the sender does not wait for a lookup
// it was stopped in (SmtpMail.h).
//
// Controls by id (objectName): see Id. GUI thread only.

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

#include "common/EditMerge.h"
#include "link/SmtpMail.h"
#include "platform/Messages.h"
#include "setup/MpegTsReceiverStore.h"
#include "view/ClientSettings.h"
#include "view/SetupPages.h"
#include "widgets/PropertyPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

class CNetworkSetup : public PropertyPage, public INetworkSetup {
public:
    static constexpr int IDD = 225;
    static constexpr UINT kApplyCommand = 32930;
    enum Id {
        // Ports and RTSP.
        kPortControl = 1526,
        kPortRelay = 1760,
        kPortHttp = 1761,
        kPortRtsp = 1775,
        kEnableRtsp = 1774,
        // Recorder address and DNS.
        kIpMode = 1739,
        kLocalIp = 1719,
        kLocalGat = 1720,
        kLocalSub = 1721,
        kDnsAutomatic = 1722,
        kDnsFixed = 1723,
        kPrimDns = 1724,
        kSecDns = 1725,
        // E-mail.
        kMailServer = 1503,
        kMailSendAddr = 1504,
        kMailDestAddr = 1505,
        kMailTitle = 1506,
        kMailContent = 1507,
        kMailAuth = 1508,
        kMailAccount = 1509,
        kMailPassword = 1510,
        kTestSend = 1511,
        // MPEG-TS streaming.
        kConfigureMpegTs = 1820,
        // Groups.
        kEmailGroup = 1570,
        kAddressGroup = 1736,
        kDnsGroup = 1737,
        kPortsGroup = 1738,
        kRtspGroup = 1776,
        kMpegTsGroup = 1821,
    };
    // The notices of what was not read from the recorder (objectNames).
    static constexpr const char* kNetworkNotRead = "networkNotRead";
    static constexpr const char* kDestinationsNotRead = "destinationsNotRead";

    CNetworkSetup();
    ~CNetworkSetup() override;

    // ISetupPage / INetworkSetup
    PropertyPage& Page() override { return *this; }
    void SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights) override;
    void SetNetworkSettings(CameraList* cameras, const CClientSettings& settings) override;
    HRESULT SetMPEGTSReceiversXML(const QString& xml) override;
    void SetRecorderValuesRead(bool read) override;
    void SetRemoteMode(int remote) override;
    void RefreshPage() override;
    const CClientSettings& GetSettings() const override { return settings_; }
    int GetRemoteMode() const override { return remote_; }
    HRESULT GetMPEGTSReceiversXML(XmlNode* out) const override;
    QString BuildNetworkXML() const override;

    // Edited on the page, or applied and not yet taken by a servers configuration.
    bool AreDestinationsEdited() const override;

    const CMPEGTSStreamReceiverStore& Store() const { return store_; }
    bool AreDestinationsRead() const { return destinationsRead_; }
    // A destination list as keyed fields (writedocs::MpegTsFields).
    static editmerge::Fields DestinationFields(const CMPEGTSStreamReceiverStore& store);
    bool AreRecorderValuesRead() const { return networkRead_; }

    // Seams of tests: where the apply command goes (default: the view
    // window's message window), and how the test mail is sent (default:
    // SendSmtpMail with no body and no subject of its own, ended by the stop
    // flag; 0 = accepted). The sender runs on the page's mail thread.
    void SetViewTarget(platform::MessageTarget* target) { target_ = target; }
    using MailSender = std::function<int(const EmailSettings&, const std::atomic<bool>* stop)>;
    void SetMailSender(MailSender sender) { sender_ = std::move(sender); }
    // True while a test mail is on its way.
    bool IsSendingTestMail() const;

    // The handlers.
    void OnTestSend();
    void OnConfigureMPEGTS();

protected:
    void OnInitDialog(QWidget& window) override;
    void OnDestroyWindow() override;
    bool OnApply() override;

private:
    class MailThread;
    void TestMailDone(unsigned run, int result);
    void LoadControls();
    // The recorder's network values (none while not read) in the fields the
    // operator has not entered.
    void ShowNetworkValues();
    void SetTexts(QWidget& window);
    void ApplyLayout();
    void UpdateEnables();
    void MarkModified();
    void StoreEmailSettings();
    void ShowNotices();
    void Entered(unsigned entry);
    platform::MessageTarget* ViewTarget() const;

    CameraList* cameras_ = nullptr;
    CClientSettings settings_;
    CClientSettings shownSettings_;  // as handed, or as last applied: values not to be checked again
    CNvrAppView* view_ = nullptr;
    CMPEGTSStreamReceiverStore store_;
    CMPEGTSStreamReceiverStore shownStore_;  // the list as handed: what the edits count from
    QPointer<QWidget> viewWindow_;
    QPointer<platform::MessageTarget> target_;
    MailSender sender_;
    std::unique_ptr<QObject> mailAnswers_;  // the GUI thread's end of the mail thread
    std::unique_ptr<MailThread> mail_;      // goes first: joined before its answers' end
    unsigned mailRun_ = 0;
    int setupRights_ = 0;
    int remote_ = 0;
    bool destinationsRead_ = false;  // the store holds the recorder's list
    bool destinationsEdited_ = false;  // the operator changed the list; not applied yet
    bool networkRead_ = true;        // the copy's network values are the recorder's
    unsigned entered_ = 0;           // networkrules::NetworkEntry bits typed since the controls were filled
    bool loading_ = false;
    QString mailCaption_, mailSuccess_, mailError_;

    QLineEdit* portControl_ = nullptr;
    QLineEdit* portRelay_ = nullptr;
    QLineEdit* portHttp_ = nullptr;
    QLineEdit* portRtsp_ = nullptr;
    QCheckBox* enableRtsp_ = nullptr;
    QComboBox* ipMode_ = nullptr;
    QLineEdit* localIp_ = nullptr;
    QLineEdit* localGat_ = nullptr;
    QLineEdit* localSub_ = nullptr;
    QRadioButton* dnsAutomatic_ = nullptr;
    QRadioButton* dnsFixed_ = nullptr;
    QLineEdit* primDns_ = nullptr;
    QLineEdit* secDns_ = nullptr;
    QLineEdit* mailServer_ = nullptr;
    QLineEdit* mailSendAddr_ = nullptr;
    QLineEdit* mailDestAddr_ = nullptr;
    QLineEdit* mailTitle_ = nullptr;
    QPlainTextEdit* mailContent_ = nullptr;
    QCheckBox* mailAuth_ = nullptr;
    QLineEdit* mailAccount_ = nullptr;
    QLineEdit* mailPassword_ = nullptr;
    QPushButton* testSend_ = nullptr;
    QPushButton* configure_ = nullptr;
    QLabel* networkNotRead_ = nullptr;
    QLabel* destinationsNotRead_ = nullptr;
};
