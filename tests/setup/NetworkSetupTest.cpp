// The network and e-mail page offscreen: loading its settings copy into the
// controls, the two setup modes, rights, apply to the view, the test mail,
// and the MPEG-TS streaming dialog with its destination editor.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "PageTestSupport.h"
#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/NetworkSetup.h"
#include "support/HeldNameLookup.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the view. It notes the command of each WM_COMMAND and then runs the hook while the
// page is still inside its send, so a test can copy the page's settings exactly as the view would
// find them. Other messages are ignored, and the answer is 0 in all cases.
class NetworkSetupFakeView : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM) override
    {
        if (msg == WM_COMMAND) {
            commands.push_back(wParam);
            if (onCommand)
                onCommand();
        }
        return 0;
    }
    std::vector<WPARAM> commands;
    // May be left empty; it is tested before the call because calling an empty std::function
    // throws.
    std::function<void()> onCommand;
};

// The common starting point: DHCP (mode 1), automatic DNS, RTSP off with a stored port of 0, and
// mail authentication off. The stored mail login is there to show that it outlives an apply with
// authentication off. The FTP password has no control on the page and must come through an apply
// unchanged.
CClientSettings Settings()
{
    CClientSettings s;
    s.m_bstrPortControl = QStringLiteral("2220");
    s.m_bstrPortRelay = QStringLiteral("2323");
    s.m_bstrPortHttp = QStringLiteral("8080");
    s.m_bstrPortRtsp = QStringLiteral("0");
    s.m_bEnableRtsp = 0;
    s.m_bDnsAutomatic = 1;
    s.m_bstrPrimDns = QStringLiteral("10.0.0.1");
    s.m_bstrSecDns = QStringLiteral("10.0.0.2");
    s.m_nIpMode = 1;
    s.m_bstrLocalIp = QStringLiteral("10.0.0.9");
    s.m_bstrLocalGat = QStringLiteral("10.0.0.1");
    s.m_bstrLocalSub = QStringLiteral("255.255.255.0");
    s.m_bstrMailServer = QStringLiteral("mail.example:2525");
    s.m_bstrMailSendAddr = QStringLiteral("nvr@example");
    s.m_bstrMailDestAddr = QStringLiteral("ops@example");
    s.m_bstrMailTitle = QStringLiteral("Alarm");
    s.m_bstrMailContent = QStringLiteral("Line 1\nLine 2");
    s.m_bMailAuth = 0;
    s.m_bstrMailAccount = QStringLiteral("keep-me");
    s.m_bstrMailPassword = QStringLiteral("s3cret");
    s.m_bstrFtpPassword = QStringLiteral("ftp-secret");
    return s;
}

// Holds one page with a scripted prompt service, a fake view and a recording site. The page is not
// created in SetUp, because what it shows depends on values that a test sets beforehand; tests
// call Open or OpenWithView when they are ready.
class NetworkSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto scripted = std::make_unique<platform::ScriptedPromptService>();
        // The raw pointer has to be taken before the move below hands the service over.
        prompts = scripted.get();
        previous = platform::SetPromptService(std::move(scripted));
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(1000, 800);
        host->show();
        // Set before the page has a window, so the first apply already has somewhere to send its
        // command.
        page.SetViewTarget(&view);
    }
    // Closes the page before the host widget it was created under goes, then undoes the rest of
    // SetUp. The earlier prompt service comes back last; from then on the prompts pointer must not
    // be used.
    void TearDown() override
    {
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
        platform::SetPromptService(std::move(previous));
    }
    // For the mail tests: remote mode 0, which shows the mail group, full rights, and an
    // application view, without which no test mail is sent.
    void OpenWithView(const CClientSettings& s, CNvrAppView* nvrView)
    {
        page.SetContext(nullptr, nvrView, 1);
        page.SetNetworkSettings(&cameras, s);
        page.SetRemoteMode(0);
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    // Remote mode 1 shows the network groups and 0 the mail group. With rights 0 the controls are
    // disabled.
    void Open(const CClientSettings& s, int remote, int rights = 1)
    {
        page.SetContext(nullptr, nullptr, rights);
        page.SetNetworkSettings(&cameras, s);
        page.SetRemoteMode(remote);
        // A failed assertion in a helper leaves just the helper; the calling test goes on.
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    // The controls carry their numeric id as object name, so id 1021 is looked up as "1021". The
    // result is null when no child has both that name and the asked type, and the helpers below do
    // not check for it.
    template <class W = QWidget>
    W* Item(int id)
    {
        return page.Window()->findChild<W*>(QString::number(id));
    }
    QString Text(int id) { return Item<QLineEdit>(id)->text(); }
    // In Qt a widget also counts as disabled when a parent is, so this can be false because of a
    // group around the control.
    bool Enabled(int id) { return Item(id)->isEnabled(); }
    // Asks for the control's own hidden state and not isVisible, which would also depend on
    // whether the parents are shown.
    bool Shown(int id) { return !Item(id)->isHidden(); }

    // Not an owner: the service belongs to the platform between SetUp and TearDown.
    platform::ScriptedPromptService* prompts = nullptr;
    std::unique_ptr<platform::PromptService> previous;
    CNetworkSetup page;
    NetworkSetupFakeView view;
    // The page is given the address of this list, not a copy, so choices made in the streaming
    // dialog arrive in these records.
    CameraList cameras;
    pagetest::RecordingSite site;
    std::unique_ptr<QWidget> host;
};

}  // namespace

// Opens the network mode with the common settings and reads back the controls, including which are
// disabled because of a switch. Filling must not count as an edit.
TEST_F(NetworkSetupTest, TheSettingsCopyFillsTheControls)
{
    Open(Settings(), 1);
    EXPECT_EQ(Text(CNetworkSetup::kPortControl), QStringLiteral("2220"));
    EXPECT_EQ(Text(CNetworkSetup::kPortRelay), QStringLiteral("2323"));
    EXPECT_EQ(Text(CNetworkSetup::kPortHttp), QStringLiteral("8080"));
    EXPECT_EQ(Text(CNetworkSetup::kPortRtsp), QStringLiteral("554"));  // a stored 0
    EXPECT_FALSE(Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->isChecked());
    EXPECT_FALSE(Enabled(CNetworkSetup::kPortRtsp));
    auto* mode = Item<QComboBox>(CNetworkSetup::kIpMode);
    // The list order is the reverse of the stored number: DHCP is index 0 but mode 1, the fixed
    // address is index 1 but mode 0. The stored 1 therefore selects index 0.
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("DHCP"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("Fixed IP"));
    EXPECT_EQ(mode->currentIndex(), 0);
    // With DHCP the address fields are locked but still show the stored addresses, as the next
    // check confirms for one of them.
    for (int id : {CNetworkSetup::kLocalIp, CNetworkSetup::kLocalGat, CNetworkSetup::kLocalSub})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Text(CNetworkSetup::kLocalIp), QStringLiteral("10.0.0.9"));
    // Automatic DNS: its radio checked, the addresses disabled.
    EXPECT_TRUE(Item<QRadioButton>(CNetworkSetup::kDnsAutomatic)->isChecked());
    EXPECT_FALSE(Enabled(CNetworkSetup::kPrimDns));
    EXPECT_FALSE(Enabled(CNetworkSetup::kSecDns));
    EXPECT_EQ(Text(CNetworkSetup::kPrimDns), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Item<QRadioButton>(CNetworkSetup::kDnsFixed)->text(),
              QStringLiteral("Use the followning DNS server address"));
    // E-mail: without authentication the login is neither shown nor editable.
    EXPECT_EQ(Text(CNetworkSetup::kMailServer), QStringLiteral("mail.example:2525"));
    EXPECT_EQ(Item<QPlainTextEdit>(CNetworkSetup::kMailContent)->toPlainText(), QStringLiteral("Line 1\nLine 2"));
    // The login boxes are empty although the settings hold an account and a password; what is
    // stored stays in the copy.
    EXPECT_TRUE(Text(CNetworkSetup::kMailAccount).isEmpty());
    EXPECT_TRUE(Text(CNetworkSetup::kMailPassword).isEmpty());
    EXPECT_FALSE(Enabled(CNetworkSetup::kMailAccount));
    EXPECT_EQ(Item<QLineEdit>(CNetworkSetup::kMailPassword)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.Window()->windowTitle(), QStringLiteral("Network setup"));
    // Filling the controls sets texts and checks, which could raise change signals. The site must
    // hear of none, or a page just opened would already ask to be saved.
    EXPECT_TRUE(site.log.empty());
}

// The opposite of the common settings: all switches are set so that their fields are in use. The
// test then turns them one by one and expects the fields to lock at once.
TEST_F(NetworkSetupTest, FixedValuesEnableTheirFields)
{
    CClientSettings s = Settings();
    s.m_bDnsAutomatic = 0;
    s.m_nIpMode = 0;
    s.m_bEnableRtsp = 1;
    s.m_bstrPortRtsp = QStringLiteral("8554");
    s.m_bMailAuth = 1;
    Open(s, 1);
    EXPECT_TRUE(Item<QRadioButton>(CNetworkSetup::kDnsFixed)->isChecked());
    for (int id : {CNetworkSetup::kPrimDns, CNetworkSetup::kSecDns, CNetworkSetup::kLocalIp, CNetworkSetup::kLocalGat,
                   CNetworkSetup::kLocalSub, CNetworkSetup::kPortRtsp, CNetworkSetup::kMailAccount,
                   CNetworkSetup::kMailPassword})
        EXPECT_TRUE(Enabled(id)) << id;
    // Mode 0, the fixed address, is the second entry of the list.
    EXPECT_EQ(Item<QComboBox>(CNetworkSetup::kIpMode)->currentIndex(), 1);
    EXPECT_EQ(Text(CNetworkSetup::kPortRtsp), QStringLiteral("8554"));
    EXPECT_EQ(Text(CNetworkSetup::kMailAccount), QStringLiteral("keep-me"));
    EXPECT_EQ(Text(CNetworkSetup::kMailPassword), QStringLiteral("s3cret"));

    // The switches drive their fields.
    Item<QRadioButton>(CNetworkSetup::kDnsAutomatic)->click();
    EXPECT_FALSE(Enabled(CNetworkSetup::kPrimDns));
    Item<QCheckBox>(CNetworkSetup::kMailAuth)->click();
    EXPECT_FALSE(Enabled(CNetworkSetup::kMailPassword));
    Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->click();
    EXPECT_FALSE(Enabled(CNetworkSetup::kPortRtsp));
    auto* mode = Item<QComboBox>(CNetworkSetup::kIpMode);
    // Setting the index from code does not make a combo box send activated, which Qt keeps for
    // choices by the user. The signal is sent by hand to stand for a real choice.
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_FALSE(Enabled(CNetworkSetup::kLocalIp));
    EXPECT_TRUE(page.IsModified());
}

// Opens the page once per mode and checks that either the mail controls or the network controls
// are shown, not both.
TEST_F(NetworkSetupTest, TheSetupModesShowTheirOwnGroups)
{
    struct Case {
        int remote;
        bool mail, network;
    } cases[] = {{0, true, false}, {1, false, true}};
    for (const Case& c : cases) {
        Open(Settings(), c.remote);
        // Groups and single controls are both looked at. As Shown asks for a widget's own state,
        // the page has to hide the controls themselves and not just the group.
        for (int id : {CNetworkSetup::kEmailGroup, CNetworkSetup::kMailServer, CNetworkSetup::kTestSend})
            EXPECT_EQ(Shown(id), c.mail) << c.remote << " " << id;
        for (int id : {CNetworkSetup::kAddressGroup, CNetworkSetup::kDnsGroup, CNetworkSetup::kPortsGroup,
                       CNetworkSetup::kRtspGroup, CNetworkSetup::kMpegTsGroup, CNetworkSetup::kPortControl,
                       CNetworkSetup::kConfigureMpegTs})
            EXPECT_EQ(Shown(id), c.network) << c.remote << " " << id;
        EXPECT_EQ(page.GetRemoteMode(), c.remote);
        // The loop opens the page again, so the window of this round has to go first.
        page.DestroyWindow();
    }
}

// Authentication, RTSP and the fixed address are switched on, so these fields would be enabled
// with the right. That leaves the lacking right as the reason they are locked.
TEST_F(NetworkSetupTest, WithoutTheSetupRightEveryControlIsDisabled)
{
    CClientSettings s = Settings();
    s.m_bMailAuth = 1;
    s.m_bEnableRtsp = 1;
    s.m_nIpMode = 0;
    Open(s, 1, 0);
    for (int id : {CNetworkSetup::kPortControl, CNetworkSetup::kMailServer, CNetworkSetup::kMailAccount,
                   CNetworkSetup::kMailPassword, CNetworkSetup::kPortRtsp, CNetworkSetup::kLocalIp,
                   CNetworkSetup::kTestSend, CNetworkSetup::kConfigureMpegTs, CNetworkSetup::kIpMode})
        EXPECT_FALSE(Enabled(id)) << id;
}

// Walks through several applies on one page: a refused one, a good one, one with an empty port and
// one without a view. Each part starts from the state the one before it left.
TEST_F(NetworkSetupTest, ApplyStoresTheControlsAndTellsTheView)
{
    Open(Settings(), 1);
    CClientSettings seen;
    // The copy is taken while the command is being handled. Reading the settings after Apply would
    // not show whether they were stored before the view was told.
    view.onCommand = [&] { seen = page.GetSettings(); };
    Item<QLineEdit>(CNetworkSetup::kPortControl)->setText(QStringLiteral("3330"));
    EXPECT_TRUE(page.IsModified());
    // One edit gives one "changed" to the site.
    EXPECT_EQ(site.log, (std::vector<std::string>{"changed"}));
    // An empty RTSP port matters as soon as RTSP is switched on, which the next click does;
    // together they cause the refusal below.
    Item<QLineEdit>(CNetworkSetup::kPortRtsp)->setText(QString());
    Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->click();
    Item<QRadioButton>(CNetworkSetup::kDnsFixed)->click();
    Item<QLineEdit>(CNetworkSetup::kSecDns)->setText(QStringLiteral("9.9.9.9"));
    Item<QLineEdit>(CNetworkSetup::kMailTitle)->setText(QStringLiteral("New title"));
    // Typed while authentication is off, so it must not replace the stored password.
    Item<QLineEdit>(CNetworkSetup::kMailPassword)->setText(QStringLiteral("typed-but-off"));

    // A port the recorder cannot take is refused here, naming the field as
    // the page labels it; nothing goes to the view.
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    // The message starts with the label of the field and quotes what was typed, here nothing
    // between the quotes.
    EXPECT_TRUE(prompts->Messages()[0].text.startsWith(QStringLiteral("RTSP port: \"\" is not a port")))
        << prompts->Messages()[0].text.toStdString();
    EXPECT_TRUE(view.commands.empty());
    // After a refusal the edits are still pending, so a second apply can send them.
    EXPECT_TRUE(page.IsModified());
    Item<QLineEdit>(CNetworkSetup::kPortRtsp)->setText(QStringLiteral("0554"));

    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // One command after two applies: the refused one sent none.
    EXPECT_EQ(view.commands, (std::vector<WPARAM>{CNetworkSetup::kApplyCommand}));
    // The view read the copy as stored before the command.
    EXPECT_EQ(seen.m_bstrPortControl, QStringLiteral("3330"));
    EXPECT_EQ(seen.m_bstrPortRtsp, QStringLiteral("554"));  // kept in one form
    EXPECT_EQ(seen.m_bEnableRtsp, 1);
    EXPECT_EQ(seen.m_bDnsAutomatic, 0);
    EXPECT_EQ(seen.m_bstrSecDns, QStringLiteral("9.9.9.9"));
    EXPECT_EQ(seen.m_nIpMode, 1);
    EXPECT_EQ(seen.m_bstrMailTitle, QStringLiteral("New title"));
    EXPECT_EQ(seen.m_bstrMailPassword, QStringLiteral("s3cret"));  // authentication off: kept
    EXPECT_EQ(seen.m_bstrFtpPassword, QStringLiteral("ftp-secret"));  // no controls: unchanged
    EXPECT_FALSE(page.IsModified());
    // Looks at the last entry, so how many changes were reported before it does not matter.
    EXPECT_EQ(site.log.back(), "unchanged");
    // The page builds its document from the stored copy, so the new port shows up there after the
    // apply.
    EXPECT_TRUE(page.BuildNetworkXML().contains(QStringLiteral("<port control=\"3330\"")));

    // An empty RTSP port (RTSP off) shows its default the next time the page is filled.
    Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->click();
    // The same empty port that was refused above is accepted now, because RTSP is off again.
    Item<QLineEdit>(CNetworkSetup::kPortRtsp)->setText(QString());
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(page.GetSettings().m_bstrPortRtsp.isEmpty());  // stored as typed
    // Fills the controls from the copy once more. The empty port is shown as 554 while the copy
    // stays empty, and refilling does not mark the page as modified.
    page.RefreshPage();
    EXPECT_EQ(Text(CNetworkSetup::kPortRtsp), QStringLiteral("554"));
    EXPECT_FALSE(page.IsModified());

    // A view that cannot be asked keeps the page open with its changes.
    page.SetViewTarget(nullptr);
    // A new edit is needed here, as the refresh left nothing to apply.
    Item<QLineEdit>(CNetworkSetup::kMailTitle)->setText(QStringLiteral("Again"));
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
}

// An address typed with a wrong number stays as typed and is refused with a
// message that names the field; it is never read as another address.
TEST_F(NetworkSetupTest, AMistypedAddressIsRefusedAsTypedNamingTheField)
{
    // One field with a wrong text and the label by which the message must name it.
    struct Case {
        int field;
        const char* typed;
        const char* label;
    };
    // The wrong texts differ in kind: a number far above 255, one just above it, a group of four
    // digits, five groups and three groups. The last, "10.0.5", is a short form that some address
    // parsers accept as another address.
    const Case cases[] = {
        {CNetworkSetup::kLocalIp, "999.1.1.1", "IP address"},
        {CNetworkSetup::kLocalGat, "10.0.0.256", "Gateway"},
        {CNetworkSetup::kLocalSub, "255.255.2550.0", "Subnet mask"},
        {CNetworkSetup::kPrimDns, "1.2.3.4.5", "Primary DNS server"},
        {CNetworkSetup::kSecDns, "10.0.5", "Secondary DNS server"},
    };
    CClientSettings s = Settings();
    // Fixed address and fixed DNS enable all five fields, which the test needs in order to type
    // into them.
    s.m_nIpMode = 0;  // fixed address
    s.m_bDnsAutomatic = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // All rows share one prompt service and one view, so both are emptied to let the counts
        // below speak for one row.
        prompts->Clear();
        view.commands.clear();
        Open(s, 1);
        auto* field = Item<QLineEdit>(c.field);
        ASSERT_TRUE(field->isEnabled());
        field->setFocus();
        // Selecting and deleting removes the stored address first. The text is then typed key by
        // key, so anything in the field that filters or rearranges input would take effect, which
        // setText could get round.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));

        EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
        ASSERT_EQ(prompts->Messages().size(), 1u);
        EXPECT_EQ(prompts->Messages()[0].text,
                  QStringLiteral("%1: \"%2\" is not an IPv4 address. Enter four numbers from 0 to 255 separated by "
                                 "dots.")
                      .arg(QString::fromLatin1(c.label), QString::fromLatin1(c.typed)));
        EXPECT_TRUE(view.commands.empty());
        // The refusal must not tidy up or clear the field; the operator corrects what was typed.
        EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
        page.DestroyWindow();
    }
}

// Sends three test mails with a replaced sender, one for each kind of result, and compares the
// message shown. The mail uses what is in the controls at that moment; nothing is applied first.
TEST_F(NetworkSetupTest, TheTestMailSendsTheTypedSettingsAndShowsTheResult)
{
    CNvrAppView nvrView;
    // The sender does not run on the test's own thread, so the list it fills is guarded and the
    // result it returns is atomic.
    std::mutex sentLock;
    std::vector<EmailSettings> sent;
    std::atomic<int> result{0};
    // Returns at once and so has no use for the stop flag it is handed.
    page.SetMailSender([&](const EmailSettings& s, const std::atomic<bool>*) {
        std::lock_guard lock(sentLock);
        sent.push_back(s);
        return result.load();
    });
    CClientSettings s = Settings();
    s.m_bMailAuth = 1;
    OpenWithView(s, &nvrView);
    Item<QLineEdit>(CNetworkSetup::kMailServer)->setText(QStringLiteral("127.0.0.1:2525"));
    Item<QLineEdit>(CNetworkSetup::kMailPassword)->setText(QStringLiteral("typed"));

    // 0 means sent and 1 stands for an ordinary failure. The result for a login without encryption
    // has a text of its own, since checking the settings alone would not explain it.
    const struct {
        int result;
        const char* answer;
    } answers[] = {
        {0, "The test mail was sent."},
        {1, "The test mail could not be sent. Check the e-mail settings."},
        {kSmtpAuthNeedsTls, "The test mail was not sent: the connection to the SMTP server is not encrypted (no TLS), "
                            "and the account and password are not sent over it."},
    };
    for (const auto& a : answers) {
        // Set before the click, because the sender reads it as soon as it starts.
        result = a.result;
        prompts->Clear();
        Item<QPushButton>(CNetworkSetup::kTestSend)->click();
        // The answer comes some time after the click, so the test waits for the message instead of
        // expecting it right away.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !prompts->Messages().empty(); }));
        ASSERT_EQ(prompts->Messages().size(), 1u);
        EXPECT_EQ(prompts->Messages()[0].text, QString::fromLatin1(a.answer));
        EXPECT_EQ(prompts->Messages()[0].type, platform::MB_OK);
        // The password never reaches the message.
        EXPECT_FALSE(prompts->Messages()[0].text.contains(QStringLiteral("typed")));
        // The button is locked while a mail is on its way and must be free again, or the next
        // round's click would do nothing.
        EXPECT_TRUE(Enabled(CNetworkSetup::kTestSend));
    }
    std::lock_guard lock(sentLock);
    ASSERT_EQ(sent.size(), 3u);
    // The server and password typed after opening, not those of the settings the page was opened
    // with.
    EXPECT_EQ(sent[0].mail_server, QStringLiteral("127.0.0.1:2525"));
    EXPECT_EQ(sent[0].mail_password, QStringLiteral("typed"));
    EXPECT_EQ(sent[0].mail_auth, 1);
    // Nothing goes to the view for a test mail.
    EXPECT_TRUE(view.commands.empty());

    // Without the view there is no test mail.
    page.SetContext(nullptr, nullptr, 1);
    Item<QPushButton>(CNetworkSetup::kTestSend)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 3u);
}

// Uses a sender that waits until the test lets it answer. The first mail shows that the page stays
// usable and refuses a second one meanwhile; the second mail is cut off by closing the page.
TEST_F(NetworkSetupTest, ASlowMailServerLeavesThePageUsable)
{
    CNvrAppView nvrView;
    // Guards the plain bool answer, which the test writes and the sender reads. The counters and
    // flags are atomic and can be read without it.
    std::mutex lock;
    std::condition_variable wake;
    bool answer = false;
    std::atomic<int> calls{0};
    std::atomic<bool> answered{false}, stopped{false};
    // The server answers when the test says so, or gives up after a while;
    // the sender looks at its stop flag as it waits.
    page.SetMailSender([&](const EmailSettings&, const std::atomic<bool>* stop) {
        // Counted before the lock is taken, so the test can see that a sender has started.
        ++calls;
        std::unique_lock held(lock);
        // Ends when the test answers, when the page asks to stop, or after 500 waits of 10 ms,
        // about five seconds, so a failing test cannot hang. The waits are short because setting
        // the stop flag wakes nobody; it is noticed at the next turn.
        for (int i = 0; i < 500 && !answer && !stop->load(); ++i)
            wake.wait_for(held, 10ms);
        // Written before returning, so these flags tell how this mail ended once the sender is
        // done.
        stopped = stop->load();
        answered = answer;
        return 0;
    });
    OpenWithView(Settings(), &nvrView);
    Item<QPushButton>(CNetworkSetup::kTestSend)->click();
    EXPECT_FALSE(answered.load()) << "the click waited for the server";
    // The click has come back with the mail still under way.
    EXPECT_TRUE(page.IsSendingTestMail());
    EXPECT_FALSE(Enabled(CNetworkSetup::kTestSend));
    // The page takes input meanwhile; a second test mail waits for the first.
    Item<QLineEdit>(CNetworkSetup::kMailTitle)->setText(QStringLiteral("Typed meanwhile"));
    EXPECT_EQ(Text(CNetworkSetup::kMailTitle), QStringLiteral("Typed meanwhile"));
    // The handler is called directly because a click on the disabled button would not reach it. It
    // has to refuse by itself; the count is still 1 at the end of this part.
    page.OnTestSend();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_TRUE(prompts->Messages().empty());
    {
        // The block ends before the notify, so the woken sender finds the lock free.
        std::lock_guard held(lock);
        answer = true;
    }
    wake.notify_all();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !prompts->Messages().empty(); }));
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(prompts->Messages()[0].text, QStringLiteral("The test mail was sent."));
    EXPECT_TRUE(Enabled(CNetworkSetup::kTestSend));
    EXPECT_EQ(calls.load(), 1);

    // Closing the page ends a mail on its way; no answer comes afterwards.
    {
        // Without this reset the second mail would be answered at once and there would be nothing
        // left to stop.
        std::lock_guard held(lock);
        answer = false;
    }
    prompts->Clear();
    Item<QPushButton>(CNetworkSetup::kTestSend)->click();
    // The sender has to be running before the page closes; otherwise the stop would not be tested
    // on a mail in progress.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return calls.load() == 2; }));
    page.DestroyWindow();
    // Read straight after the close, with no waiting. The page must therefore have set the flag
    // and let the sender finish before DestroyWindow returned; the sender also uses this test's
    // local variables by reference.
    EXPECT_TRUE(stopped.load());
    // Lets events still queued be delivered, so that a late answer would show up as a message.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts->Messages().empty());
}

// The server's name does not resolve for long (a name server that never
// replies): closing the page does not wait for the lookup, and the lookup's
// late end reaches nothing of the page.
TEST_F(NetworkSetupTest, ClosingThePageDoesNotWaitForTheServersNameLookup)
{
    CNvrAppView nvrView;
    // A lookup that stays unfinished until the test releases it. The weak pointer tells when the
    // last holder has let go.
    auto held = std::make_shared<testsupport::HeldNameLookup>();
    const std::weak_ptr<testsupport::HeldNameLookup> watch = held;
    // Takes the weak pointer, since a shared one inside the page's stored sender would keep the
    // lookup alive and the wait for its end could not succeed.
    page.SetMailSender([watch](const EmailSettings& s, const std::atomic<bool>* stop) {
        SmtpOptions options;
        options.stop = stop;
        // The resolver holds the lookup strongly, so it lives on after the page is closed and the
        // test has dropped its own pointer.
        if (auto lookup = watch.lock())
            options.resolve = testsupport::HeldNameLookup::Resolver(lookup);
        return SendSmtpMail(s, nullptr, nullptr, options);
    });
    OpenWithView(Settings(), &nvrView);
    Item<QPushButton>(CNetworkSetup::kTestSend)->click();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return held->Started(); }));
    // The settings say "mail.example:2525"; the port is split off before the name is looked up.
    EXPECT_EQ(held->Host(), "mail.example");
    page.DestroyWindow();
    EXPECT_FALSE(held->Ended()) << "the close waited for the name lookup";
    EXPECT_FALSE(page.IsSendingTestMail());
    // Released after the close on purpose: now the lookup ends with no page to report to.
    held->Release();
    held.reset();
    // Expiry means the lookup's side has finished and given up its pointer. After that the events
    // are run to show that no message follows.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return watch.expired(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts->Messages().empty());
}

// Runs the streaming dialog twice through the page's button. The first run changes its copies and
// is cancelled, the second is accepted, and the store, the camera and the modified state are
// compared after each.
TEST_F(NetworkSetupTest, TheStreamingDialogWorksOnCopiesTakenBackOnlyOnOk)
{
    ASSERT_EQ(page.SetMPEGTSReceiversXML(QStringLiteral(
                  "<mpeg_ts_receiver_list><ts_receiver id=\"11\"><name>Hall</name><address>239.0.0.1</address>"
                  "<port>5000</port></ts_receiver></mpeg_ts_receiver_list>")),
              S_OK);
    ASSERT_EQ(page.Store().GetCount(), 1);
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetName(QStringLiteral("Gate"));
    camera->SetAddress(QStringLiteral("10.0.0.5"));
    camera->SetPort(QStringLiteral("2220"));
    camera->SetChannel(QStringLiteral("1"));
    // Kept to check later that the dialog's result goes into this very object. The pointer stays
    // good after the move because the list takes over the same allocation.
    CCameraInfo* record = camera.get();
    cameras.push_back(std::move(camera));
    Open(Settings(), 1);

    // Cancel after adding a destination and choosing it: nothing changes.
    prompts->QueueDialog([&](QDialog& d) {
        // The reference form of the cast throws if some other dialog is opened, so the script
        // cannot go on with the wrong one.
        auto& config = dynamic_cast<CConfigMPEGTS&>(d);
        d.show();
        // Queued from inside the outer script, just before it is needed: OnAdd opens the
        // destination editor, and this script then answers for it.
        prompts->QueueDialog([](QDialog& e) {
            // 1021 is the address box and 1023 the port box; the name is left alone, so the editor
            // makes one from the two.
            e.findChild<QLineEdit*>(QStringLiteral("1021"))->setText(QStringLiteral("239.0.0.2"));
            e.findChild<QLineEdit*>(QStringLiteral("1023"))->setText(QStringLiteral("6000"));
            e.accept();
            return e.result();
        });
        config.OnAdd();
        // Inside the dialog there are two destinations, while the page's store must still count
        // one after the cancel.
        EXPECT_EQ(config.DestinationList()->topLevelItemCount(), 2);
        EXPECT_EQ(config.DestinationList()->topLevelItem(1)->text(1), QStringLiteral("239.0.0.2:6000"));
        pagetest::Edit(*config.Grid(), 0, CConfigMPEGTS::kDestination);
        pagetest::Choose(*config.Grid(), CConfigMPEGTS::kDestination, QStringLiteral("Hall"));
        // The script's return value serves as the result of the dialog, here a cancel.
        return static_cast<int>(QDialog::Rejected);
    });
    Item<QPushButton>(CNetworkSetup::kConfigureMpegTs)->click();
    EXPECT_EQ(page.Store().GetCount(), 1);
    EXPECT_EQ(record->GetTsReceiver(), 0);
    EXPECT_FALSE(page.IsModified());

    // OK: the store and the camera's choice come back into the same record.
    prompts->QueueDialog([&](QDialog& d) {
        auto& config = dynamic_cast<CConfigMPEGTS&>(d);
        d.show();
        pagetest::Edit(*config.Grid(), 0, CConfigMPEGTS::kDestination);
        pagetest::Choose(*config.Grid(), CConfigMPEGTS::kDestination, QStringLiteral("Hall"));
        // Closes the cell that is still being edited, so the choice is in the dialog's data before
        // the accepted result is handled.
        config.Grid()->Grid().EndEdit(false);
        return static_cast<int>(QDialog::Accepted);
    });
    Item<QPushButton>(CNetworkSetup::kConfigureMpegTs)->click();
    EXPECT_EQ(cameras.front().get(), record);
    // 11 is the id of "Hall" in the list given at the start.
    EXPECT_EQ(record->GetTsReceiver(), 11);
    EXPECT_TRUE(page.IsModified());
    XmlNode list;
    ASSERT_EQ(page.GetMPEGTSReceiversXML(&list), S_OK);
    EXPECT_TRUE(list.Xml().contains(QStringLiteral("<ts_receiver id=\"11\"><name>Hall</name>")));
}

// Feeds good and bad replies to an open page in turn. After a failed read the page must drop the
// earlier list, lock the button, show the notice and refuse to hand out a list, so an unread state
// is not mistaken for an empty one.
TEST_F(NetworkSetupTest, DestinationsThatWereNotReadAreNeitherShownNorGivenBack)
{
    const QString hall = QStringLiteral(
        "<mpeg_ts_receiver_list><ts_receiver id=\"11\"><name>Hall</name><address>239.0.0.1</address>"
        "<port>5000</port></ts_receiver></mpeg_ts_receiver_list>");
    struct Case {
        const char* name;
        QString reply;
        bool read;
        int count;
    };
    // The order matters: a failure follows a good list to show that the old entries go, and a good
    // list follows a failure to show recovery. The last row also has 0 entries but counts as read,
    // so the count alone cannot tell the two apart.
    const Case cases[] = {
        {"read", hall, true, 1},
        {"failed read after a list", QString(), false, 0},
        {"read again", hall, true, 1},
        {"no document", QStringLiteral("<broken"), false, 0},
        {"none kept", QStringLiteral("<mpeg_ts_receiver_list/>"), true, 0},
    };
    // Opened before the first reply, so the button and the notice have to follow on a page already
    // shown.
    Open(Settings(), 1);
    for (const Case& c : cases) {
        EXPECT_EQ(SUCCEEDED(page.SetMPEGTSReceiversXML(c.reply)), c.read) << c.name;
        EXPECT_EQ(page.AreDestinationsRead(), c.read) << c.name;
        EXPECT_EQ(page.Store().GetCount(), c.count) << c.name;
        XmlNode list;
        EXPECT_EQ(page.GetMPEGTSReceiversXML(&list) == S_OK, c.read) << c.name << ": an unread list is never given";
        EXPECT_EQ(Enabled(CNetworkSetup::kConfigureMpegTs), c.read) << c.name;
        auto* notice = page.Window()->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kDestinationsNotRead));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(!notice->isHidden(), !c.read) << c.name;
    }
    // The button's handler refuses too.
    page.SetMPEGTSReceiversXML(QString());
    // Called directly because the button is disabled now. No dialog script is queued, and the page
    // must stay unmodified.
    page.OnConfigureMPEGTS();
    EXPECT_FALSE(page.IsModified());
}

// Goes through the three outcomes of an apply with unread values: nothing entered, one value
// entered, and all needed values entered. It ends by opening the page with values that were read.
TEST_F(NetworkSetupTest, NetworkValuesThatWereNotReadAreNotShownAndNotSentUnlessAllEntered)
{
    // The client's own values, as a recorder that gave none leaves them.
    CClientSettings own = Settings();
    // The page holds these addresses, but they are not the recorder's, so they must not appear as
    // if they were.
    own.m_bstrLocalIp = QStringLiteral("192.168.0.4");
    own.m_bstrLocalGat = QStringLiteral("192.168.0.1");
    // Set before the page opens, because it decides what the controls are filled with.
    page.SetRecorderValuesRead(false);
    Open(own, 1);
    for (int id : {CNetworkSetup::kLocalIp, CNetworkSetup::kLocalGat, CNetworkSetup::kLocalSub, CNetworkSetup::kPrimDns,
                   CNetworkSetup::kSecDns, CNetworkSetup::kPortControl, CNetworkSetup::kPortRelay,
                   CNetworkSetup::kPortHttp, CNetworkSetup::kPortRtsp})
        EXPECT_TRUE(Text(id).isEmpty()) << id;
    // An index of -1 means that no mode is selected. With neither radio button checked below, both
    // choices are visibly open and not preset.
    EXPECT_EQ(Item<QComboBox>(CNetworkSetup::kIpMode)->currentIndex(), -1);
    EXPECT_FALSE(Item<QRadioButton>(CNetworkSetup::kDnsAutomatic)->isChecked());
    EXPECT_FALSE(Item<QRadioButton>(CNetworkSetup::kDnsFixed)->isChecked());
    auto* notice = page.Window()->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kNetworkNotRead));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isHidden());

    // Nothing entered: the copy keeps its values, so the view sends nothing.
    CClientSettings seen;
    view.onCommand = [&] { seen = page.GetSettings(); };
    // A mail field is edited to give the apply something to store; it does not count as an entered
    // network value.
    Item<QLineEdit>(CNetworkSetup::kMailTitle)->setText(QStringLiteral("Other"));
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // The copy keeps its own values and not the empty texts of the boxes; storing those would have
    // wiped them.
    EXPECT_EQ(seen.m_bstrLocalIp, QStringLiteral("192.168.0.4"));
    EXPECT_EQ(seen.m_bstrPortControl, QStringLiteral("2220"));
    EXPECT_EQ(seen.m_nIpMode, own.m_nIpMode);

    // Some entered: refused, said so, nothing handed to the view.
    view.commands.clear();
    prompts->Clear();
    // One port on its own is an incomplete set.
    Item<QLineEdit>(CNetworkSetup::kPortControl)->setText(QStringLiteral("3000"));
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(view.commands.empty());
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.contains(QStringLiteral("could not be read")));

    // Everything entered: sent as entered.
    auto* mode = Item<QComboBox>(CNetworkSetup::kIpMode);
    // Index 0 is DHCP; the signal on the next line makes it count as the user's choice.
    mode->setCurrentIndex(0);
    emit mode->activated(0);  // DHCP: no addresses needed
    Item<QRadioButton>(CNetworkSetup::kDnsAutomatic)->click();
    Item<QLineEdit>(CNetworkSetup::kPortRelay)->setText(QStringLiteral("3001"));
    Item<QLineEdit>(CNetworkSetup::kPortHttp)->setText(QStringLiteral("8081"));
    // The box already looks unchecked, so its state does not show whether the operator decided
    // anything. Clicking on and off again ends with RTSP off, but marks the switch as entered, and
    // no RTSP port is needed.
    Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->click();
    Item<QCheckBox>(CNetworkSetup::kEnableRtsp)->click();  // entered as off
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(view.commands.size(), 1u);
    // Typed before the refused apply, so the refusal kept the entry.
    EXPECT_EQ(seen.m_bstrPortControl, QStringLiteral("3000"));
    EXPECT_EQ(seen.m_bstrPortHttp, QStringLiteral("8081"));
    EXPECT_EQ(seen.m_nIpMode, 1);
    EXPECT_EQ(seen.m_bDnsAutomatic, 1);
    EXPECT_EQ(seen.m_bEnableRtsp, 0);

    // Read values are shown as before, with no notice.
    page.DestroyWindow();
    // The window is closed first, so the page is filled anew with the flag already set.
    page.SetRecorderValuesRead(true);
    Open(own, 1);
    EXPECT_EQ(Text(CNetworkSetup::kLocalIp), QStringLiteral("192.168.0.4"));
    EXPECT_TRUE(page.Window()->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kNetworkNotRead))->isHidden());
}

// The page shown before the recorder's network values were read (none
// shown), then the values read: they fill the fields the operator left, and
// an apply hands back them, the field the operator entered and the mail
// field typed, never the empty fields of before the read.
TEST_F(NetworkSetupTest, ValuesReadWhileThePageShowsFillTheFieldsTheOperatorLeft)
{
    CClientSettings own = Settings();
    page.SetRecorderValuesRead(false);
    // Opened in mail mode: the network controls are hidden but exist, and the same rules hold for
    // them.
    Open(own, 0);
    ASSERT_TRUE(Text(CNetworkSetup::kPortRelay).isEmpty());
    Item<QLineEdit>(CNetworkSetup::kMailServer)->setText(QStringLiteral("smtp.example.net"));
    // Entered before the read arrives. It differs from the 8080 in the settings, so it can be seen
    // which of the two wins.
    Item<QLineEdit>(CNetworkSetup::kPortHttp)->setText(QStringLiteral("8181"));

    CClientSettings read = Settings();
    // Relay port and first DNS server differ from the page's earlier copy, which shows that the
    // boxes are filled from the new values and not the old ones.
    read.m_bstrPortRelay = QStringLiteral("2424");
    read.m_bstrPrimDns = QStringLiteral("192.168.10.1");
    // The flag is set first and the values follow, both on the open page without closing it.
    page.SetRecorderValuesRead(true);
    page.SetNetworkSettings(&cameras, read);
    EXPECT_EQ(Text(CNetworkSetup::kPortRelay), QStringLiteral("2424"));
    EXPECT_EQ(Text(CNetworkSetup::kPrimDns), QStringLiteral("192.168.10.1"));
    EXPECT_EQ(Text(CNetworkSetup::kPortHttp), QStringLiteral("8181")) << "entered: stays";
    EXPECT_EQ(Text(CNetworkSetup::kMailServer), QStringLiteral("smtp.example.net"));
    EXPECT_TRUE(page.Window()->findChild<QWidget*>(QString::fromLatin1(CNetworkSetup::kNetworkNotRead))->isHidden());

    CClientSettings seen;
    view.onCommand = [&] { seen = page.GetSettings(); };
    // One network value was entered by hand, yet this is not refused: the others are known now, so
    // the rule about unread values no longer applies.
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    EXPECT_EQ(seen.m_bstrPortRelay, QStringLiteral("2424"));
    EXPECT_EQ(seen.m_bstrPortControl, QStringLiteral("2220"));
    EXPECT_EQ(seen.m_bstrLocalIp, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(seen.m_bstrPortHttp, QStringLiteral("8181"));
    EXPECT_EQ(seen.m_bstrMailServer, QStringLiteral("smtp.example.net"));

    // Another recorder asked for: its values are not read, none are shown.
    page.SetRecorderValuesRead(false);
    // Taking the flag back empties the boxes at once, even though the copy still holds the last
    // values.
    EXPECT_TRUE(Text(CNetworkSetup::kPortRelay).isEmpty());
}

// Drives the destination editor without running it as a dialog: first a new destination, whose
// name follows address and port until one is typed, then an existing one with a name of its own.
TEST_F(NetworkSetupTest, TheEditorNamesANewDestinationUntilANameIsTyped)
{
    CEditMPEGTSReceiverDlg editor;
    auto* name = editor.findChild<QLineEdit*>(QStringLiteral("1018"));
    auto* address = editor.findChild<QLineEdit*>(QStringLiteral("1021"));
    auto* port = editor.findChild<QLineEdit*>(QStringLiteral("1023"));
    address->setText(QStringLiteral("239.1.1.1"));
    port->setText(QStringLiteral("5000"));
    // The name was empty and so counts as automatic; it is built again as address:port when one of
    // the two changes.
    EXPECT_EQ(name->text(), QStringLiteral("239.1.1.1:5000"));
    name->setText(QStringLiteral("Lobby"));
    port->setText(QStringLiteral("5001"));
    EXPECT_EQ(name->text(), QStringLiteral("Lobby"));
    // Clearing the name makes it automatic again, and the next change of the port fills it.
    name->setText(QString());
    port->setText(QStringLiteral("5002"));
    EXPECT_EQ(name->text(), QStringLiteral("239.1.1.1:5002"));

    // A wrong port keeps the editor open with the error box.
    port->setText(QStringLiteral("65536"));
    // 65536 is one above the highest port, so accept() must show the message and leave the dialog
    // unaccepted.
    editor.accept();
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.contains(QStringLiteral(" -Port.")));
    EXPECT_EQ(prompts->Messages()[0].caption, QStringLiteral("Edit MPEG TS Destination"));
    EXPECT_NE(editor.result(), QDialog::Accepted);

    port->setText(QStringLiteral("6000"));
    editor.accept();
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    const CMPEGTSStreamReceiver r = editor.GetReceiver();
    // A new destination is given an id on its own; 0 would mean none.
    EXPECT_NE(r.id, 0);
    EXPECT_EQ(r.address, QStringLiteral("239.1.1.1"));
    EXPECT_EQ(r.port, 6000);
    // The port changed once more after the refused attempt, and the automatic name followed it.
    EXPECT_EQ(r.name, QStringLiteral("239.1.1.1:6000"));
    EXPECT_EQ(editor.GetReceiver().id, r.id);  // the id is given once

    // An existing destination keeps its typed name.
    CEditMPEGTSReceiverDlg existing;
    existing.SetReceiver({42, QStringLiteral("Dock"), QStringLiteral("239.2.2.2"), 7000});
    EXPECT_FALSE(existing.IsAutomaticName());
    existing.findChild<QLineEdit*>(QStringLiteral("1023"))->setText(QStringLiteral("7001"));
    EXPECT_EQ(existing.findChild<QLineEdit*>(QStringLiteral("1018"))->text(), QStringLiteral("Dock"));
}
