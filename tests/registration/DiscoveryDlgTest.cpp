// The device discovery and IP change dialogs, offscreen, against an in-test
// device on 127.0.0.1.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "DiscoveryTestSupport.h"
#include "registration/DiscoveryDlg.h"
#include "registration/IpChangeDlg.h"
#include "support/TestEnv.h"
#include "widgets/IpAddressEdit.h"

using discoverytest::Column;
using discoverytest::Device;
using discoverytest::Item;
using discoverytest::List;
using discoverytest::LoopbackDiscoveryTest;
using discoverytest::Rows;
using platform::IDCANCEL;
using platform::IDOK;
using testsupport::WaitUntil;
using Handler = platform::ScriptedPromptService::DialogHandler;

namespace {

// The row must already exist: topLevelItem() gives null for an index out of range, and setting
// that as current leaves no row selected. Tests therefore wait for the row count first.
void SelectRow(QWidget* d, int row) { List(d)->setCurrentItem(List(d)->topLevelItem(row)); }

// Clicks the header with a real mouse event, so the header view's own click handling runs, unlike
// emitting a signal. The point is the middle of the section, away from the edges where a press
// would start a resize: a section at x 200 that is 80 wide is clicked at x 240.
void ClickHeader(QWidget* d, int column)
{
    QHeaderView* header = List(d)->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    // The viewport gets the event because a header view is a scroll area and takes its mouse input
    // there; the position is in viewport coordinates too.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Encodes each device as the datagram it would answer with, in the order given. Tests that check
// unsorted rows rely on that order.
std::vector<std::vector<std::uint8_t>> Replies(std::initializer_list<tools::DiscoveryDevice> devices)
{
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& d : devices)
        out.push_back(tools::DiscoveryResponder::ReplyFor(d));
    return out;
}

// Drives a modal dialog from inside. Handlers are queued before DoModal(), which returns only
// after the handler for the dialog has ended it, so a body may capture the test's locals by
// reference. Expectations inside the bodies are EXPECT_ ones, since ASSERT_ returns void and
// cannot stand in a lambda that returns an int.
class DiscoveryDialog : public LoopbackDiscoveryTest {
protected:
    // Runs the dialog with a handler that shows it first; `then` answers
    // the dialogs it opens.
    int Run(CDiscoveryDlg& dlg, std::function<int(QDialog&)> body, std::vector<Handler> then = {})
    {
        // Showing the dialog first gives the list and its header their geometry, which
        // ClickHeader() needs, and makes isHidden() meaningful for child widgets.
        Prompts().QueueDialog([body](QDialog& d) {
            d.show();
            return body(d);
        });
        // These come after the outer handler because dialogs take handlers in the order queued:
        // the discovery dialog opens first, then whatever its buttons open.
        for (Handler& h : then)
            Prompts().QueueDialog(std::move(h));
        return dlg.DoModal(nullptr);
    }
    // Runs the dialog, picks its one device and asks for an IP change, which
    // `change` answers.
    int RunIpChange(CDiscoveryDlg& dlg, Handler change)
    {
        // The body never calls reject(). The result it returns is therefore the one the discovery
        // dialog set itself when the IP change went through.
        return Run(dlg, [](QDialog& d) {
            EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
            SelectRow(&d, 0);
            // click() returns only after the IP change dialog has been answered by `change`, so
            // the result read next already reflects its outcome.
            Item<QPushButton>(&d, CDiscoveryDlg::IDC_IP_CHANGE)->click();
            return d.result();
        }, {std::move(change)});
    }
    // Gives the texts in the order shown. Comparing the whole vector also proves that no further
    // message appeared.
    std::vector<QString> MessageTexts()
    {
        std::vector<QString> out;
        for (const auto& m : Prompts().Messages())
            out.push_back(m.text);
        return out;
    }
};

}  // namespace

// Five replies must give two rows: device 2 has a model name one letter short of the maker's,
// device 3 has another name, and the last reply repeats the MAC of device 1.
TEST_F(DiscoveryDialog, RecorderModeListsTheMakersRecordersOnceEachAndGivesAddressAndBasePort)
{
    auto duplicate = Device(1, "Corvane NVR-8");
    duplicate.ip = "10.0.0.99";  // same MAC, other fields differ
    responder.SetReplies(Replies({Device(1, "Corvane NVR-16", "3.1.0"), Device(2, "Corvan"), Device(3, "IPCAM-2"),
                                  Device(4, "Corvane", "4.0"), duplicate}));
    CDiscoveryDlg dlg;
    // Columns and filter are set separately, and both before the dialog runs. This mode shows five
    // columns, with the IP mode in column 3 where camera mode has the HTTP port.
    dlg.SetRecorderColumns(1);
    dlg.SetRecorderFilter(1);
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("NVR discovery"));
        EXPECT_EQ(List(&d)->columnCount(), 5);
        EXPECT_EQ(List(&d)->headerItem()->text(4), QStringLiteral("Version"));
        // The second row comes from the fourth reply, so the count can reach 2 while the duplicate
        // is still on its way. The extra wait after this gives a wrongly accepted reply time to
        // show up.
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }));
        QTest::qWait(100);  // the duplicate and the other devices have come too
        // The first reply for a MAC wins: the row keeps the address ending in .1 and is not
        // overwritten by the .99 of the duplicate.
        EXPECT_EQ(Column(&d, 0), (QStringList{"10.0.0.1", "10.0.0.4"}));
        EXPECT_EQ(Column(&d, 1), (QStringList{"00:1A:2B:00:00:01", "00:1A:2B:00:00:04"}));
        EXPECT_EQ(Column(&d, 3), (QStringList{"Fixed IP", "Fixed IP"}));
        EXPECT_EQ(Column(&d, 4), (QStringList{"3.1.0", "4.0"}));
        EXPECT_EQ(Item<QLabel>(&d, CDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("2"));
        SelectRow(&d, 1);
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.GetAddress(), QStringLiteral("10.0.0.4"));
    // The test devices number their ports from their index: device 4 has base port 2220 + 4.
    EXPECT_EQ(dlg.GetBasePort(), QStringLiteral("2224"));
    // In recorder mode the HTTP port stays empty even though the device reported one.
    EXPECT_EQ(dlg.GetHttpPort(), QString());
    EXPECT_FALSE(IpDiscovery::IsRunning());
    // Opening the dialog sends a single request; only the Discover button repeats it.
    EXPECT_EQ(responder.DiscoverRequests(), 1);
}

// Neither recorder setter is called, so this is the dialog's default mode. The same name test is
// turned round: the maker's recorder is left out, and the name one letter short of it counts as
// another device.
TEST_F(DiscoveryDialog, CameraModeListsEveryOtherDeviceAndGivesTheHttpPortToo)
{
    responder.SetReplies(Replies({Device(1, "Corvane NVR-16"), Device(2, "Corvan"), Device(3, "IPCAM-2")}));
    CDiscoveryDlg dlg;
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Camera discovery"));
        EXPECT_EQ(List(&d)->columnCount(), 6);
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }));
        QTest::qWait(100);
        EXPECT_EQ(Column(&d, 5), (QStringList{"Corvan", "IPCAM-2"}));
        EXPECT_EQ(Column(&d, 3), (QStringList{"8002", "8003"}));
        // A double click on a row selects it.
        QTreeWidget* list = List(&d);
        // A real double click would have made the row current before the signal. Emitting the
        // signal alone does not, so the test does it here.
        list->setCurrentItem(list->topLevelItem(1));
        // The signal is handled before emit returns, so the dialog has already ended with IDOK
        // when its result is read.
        emit list->itemDoubleClicked(list->topLevelItem(1), 0);
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.GetAddress(), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(dlg.GetBasePort(), QStringLiteral("2223"));
    EXPECT_EQ(dlg.GetHttpPort(), QStringLiteral("8003"));
}

TEST_F(DiscoveryDialog, SelectWithoutARowAsksAndTheListKeepsGrowing)
{
    responder.SetReplies(Replies({Device(1, "IPCAM")}));
    CDiscoveryDlg dlg;
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
        // A row is listed but none is selected. The dialog must show a message and stay open,
        // which the second reply below relies on.
        Item<QPushButton>(&d, IDOK)->click();
        EXPECT_EQ(MessageTexts(), (std::vector<QString>{"Please select a device."}));
        EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
        EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell"));
        // A device that answers now is still listed.
        EXPECT_TRUE(responder.SendTo(IpDiscovery::BoundPort(),
                                     tools::DiscoveryResponder::ReplyFor(Device(2, "IPCAM"))));
        // This reply was sent straight to the listener's port with no new request, so the row
        // shows that the listener is still taking replies after the message.
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }));
        // A double click beside the rows selects nothing and asks nothing.
        emit List(&d)->itemDoubleClicked(nullptr, 0);
        EXPECT_EQ(Prompts().Messages().size(), 1u);
        Item<QPushButton>(&d, IDCANCEL)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    // Cancelling leaves the address empty, so a caller cannot pick up a device that was never
    // chosen.
    EXPECT_EQ(dlg.GetAddress(), QString());
    EXPECT_FALSE(IpDiscovery::IsRunning());
}

TEST_F(DiscoveryDialog, DiscoverClearsTheListAndAsksThreeTimes)
{
    responder.SetReplies(Replies({Device(1, "IPCAM"), Device(2, "IPCAM")}));
    CDiscoveryDlg dlg;
    Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }));
        // The first two devices stop answering from here on. If their rows were still there after
        // the click, the list was not cleared.
        responder.SetReplies(Replies({Device(3, "IPCAM")}));
        Item<QPushButton>(&d, CDiscoveryDlg::IDC_DISCOVER)->click();
        // Read straight after the click, before the event loop has run again, so no new reply can
        // have raised the count yet.
        EXPECT_EQ(Item<QLabel>(&d, CDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("0"));
        // One request from opening the dialog plus three from the button make four.
        EXPECT_TRUE(WaitUntil([&] { return responder.DiscoverRequests() == 4; }));
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
        // Leaves time for a fifth request or a repeated row, either of which would break the
        // checks below.
        QTest::qWait(150);
        EXPECT_EQ(responder.DiscoverRequests(), 4);
        EXPECT_EQ(Column(&d, 0), QStringList{"10.0.0.3"});  // answered three times, listed once
        EXPECT_EQ(Item<QLabel>(&d, CDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("1"));
        d.reject();
        return d.result();
    });
}

TEST_F(DiscoveryDialog, HeaderClicksSortAsText)
{
    std::vector<tools::DiscoveryDevice> devices = {Device(9, "b-cam"), Device(10, "a-cam"), Device(11, "c-cam")};
    responder.SetReplies(Replies({devices[0], devices[1], devices[2]}));
    CDiscoveryDlg dlg;
    Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 3; }));
        // The arrival order is recorded rather than assumed; the next check needs only that the
        // click changes nothing.
        const QStringList arrived = Column(&d, 0);
        ClickHeader(&d, 2);  // base port: no sorting
        EXPECT_EQ(Column(&d, 0), arrived);
        EXPECT_FALSE(List(&d)->header()->isSortIndicatorShown());
        SelectRow(&d, 0);
        // This is the first click that sorts. The one on column 2 must not have used up the
        // ascending turn.
        ClickHeader(&d, 0);  // first click on column 0: ascending, as text
        // Text order compares character by character, so .10 and .11 come before .9 because '1' is
        // less than '9'. The indexes 9 to 11 were chosen to tell this from numeric order.
        EXPECT_EQ(Column(&d, 0), (QStringList{"10.0.0.10", "10.0.0.11", "10.0.0.9"}));
        EXPECT_EQ(List(&d)->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        EXPECT_EQ(List(&d)->selectedItems().front()->text(0), QStringLiteral("10.0.0.9"));  // the row keeps its selection
        // A second click on the same column reverses the direction.
        ClickHeader(&d, 0);
        EXPECT_EQ(Column(&d, 0), (QStringList{"10.0.0.9", "10.0.0.11", "10.0.0.10"}));
        ClickHeader(&d, 5);  // another column keeps the direction (descending)
        EXPECT_EQ(Column(&d, 5), (QStringList{"c-cam", "b-cam", "a-cam"}));
        EXPECT_EQ(List(&d)->header()->sortIndicatorSection(), 5);
        // The HTTP port and IP mode columns do not sort either, so the order by model must survive
        // both clicks.
        for (int column : {3, 4})
            ClickHeader(&d, column);
        EXPECT_EQ(Column(&d, 5), (QStringList{"c-cam", "b-cam", "a-cam"}));
        // Whole rows moved: every column still belongs to its device.
        EXPECT_EQ(Column(&d, 1), (QStringList{"00:1A:2B:00:00:0B", "00:1A:2B:00:00:09", "00:1A:2B:00:00:0A"}));
        d.reject();
        return d.result();
    });
}

TEST_F(DiscoveryDialog, ARepliesQueueAfterCloseIsDropped)
{
    responder.SetReplies(Replies({Device(1, "IPCAM")}));
    CDiscoveryDlg dlg;
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
        d.reject();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IpDiscovery::IsRunning());
    // A reply that reached the callback just before the close finds the queue shut.
    const auto late = tools::DiscoveryResponder::ReplyFor(Device(2, "IPCAM"));
    // The listener has stopped, so the test calls the callback itself with a well-formed reply
    // from a new device. Only the closed queue can keep it out of the list.
    dlg.OnDiscoveryReply(late.data(), late.size(), IpDiscovery::Sender{});
    // Runs the event loop, so that an update wrongly posted by the call would be delivered before
    // the rows are counted.
    QTest::qWait(20);
    // The dialog object outlives its modal run and keeps its rows, so the one row from before the
    // close is still there.
    EXPECT_EQ(Rows(&dlg), 1);
}

TEST_F(DiscoveryDialog, AListenerHeldElsewhereLeavesTheListEmptyAndNothingIsSent)
{
    // A result of 1 means the listener started. The test now holds it, and the dialog cannot start
    // its own.
    ASSERT_EQ(IpDiscovery::Start([](const std::uint8_t*, std::size_t, const IpDiscovery::Sender&) {}), 1);
    responder.SetReplies(Replies({Device(1, "IPCAM")}));
    CDiscoveryDlg dlg;
    // With the right granted, the disabled IP change button below can only come from the missing
    // listener.
    dlg.SetIpChangeAllowed(true);
    Run(dlg, [&](QDialog& d) {
        EXPECT_FALSE(Item<QPushButton>(&d, CDiscoveryDlg::IDC_DISCOVER)->isEnabled());
        EXPECT_FALSE(Item<QPushButton>(&d, CDiscoveryDlg::IDC_IP_CHANGE)->isEnabled());
        QTest::qWait(50);
        EXPECT_EQ(Rows(&d), 0);
        d.reject();
        return d.result();
    });
    EXPECT_EQ(responder.DiscoverRequests(), 0);
    // Closing the dialog must stop only a listener that it started itself.
    EXPECT_TRUE(IpDiscovery::IsRunning());  // still the other user's
    // A listener already in use is passed over silently, unlike a port that cannot be bound, which
    // the next test expects to be reported.
    EXPECT_TRUE(Prompts().Messages().empty());
}

TEST_F(DiscoveryDialog, APortThatCannotBeHadIsReported)
{
    IpDiscovery::Options options = IpDiscovery::GetOptions();
    // This address belongs to a block reserved for documentation, so no local interface should
    // have it and the bind fails.
    options.bindAddress = discovery::MakeAddress(192, 0, 2, 1);
    IpDiscovery::SetOptions(options);
    CDiscoveryDlg dlg;
    Run(dlg, [&](QDialog& d) {
        d.reject();
        return d.result();
    });
    // The checks below index the first message, so the test stops here if there is none.
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_TRUE(Prompts().Messages()[0].text.startsWith(QStringLiteral("Devices cannot be discovered.\n")));
    EXPECT_TRUE(Prompts().Messages()[0].text.contains(QStringLiteral("192.0.2.1")));
    EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
}

// ---- IP change -------------------------------------------------------------------------

namespace {

// One run of the IP change test: the device that answers, whether the operator may change
// addresses, how the IP change dialog is answered and what the operator is told.
struct IpCase {
    const char* name;
    tools::DiscoveryDevice device;
    // Passed to SetIpChangeAllowed(). When false, the button must be disabled.
    bool allowed;
    // Fills the IP change dialog and ends it (its result is returned).
    std::function<int(QDialog&)> change;
    // Every message of the run in order; empty means that none may appear.
    std::vector<QString> messages;
    bool sent;
};

// Builds a handler that fills the three address fields and presses OK. It captures the pointers,
// not the characters, so the arguments must outlive the handler, as string literals do.
Handler TypeAddresses(const char* ip, const char* mask, const char* gateway)
{
    return [=](QDialog& d) {
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->setText(QString::fromLatin1(ip));
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_SUBNET_MASK)->setText(QString::fromLatin1(mask));
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_GATEWAY)->setText(QString::fromLatin1(gateway));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    };
}

// Compared in full with what is shown, including the space after each line break, so a change of
// wording in the dialog has to be made here as well.
const QString kInvalidParameter = QStringLiteral(
    "You entered an invalid parameter.\n Please check IP address, Gateway and Subnet mask.");
const QString kSubnetInvalid = QStringLiteral(
    "The combination of IP address and subnet mask is invalid.\n Please enter a valid combination of IP address and "
    "subnet mask.");

}  // namespace

TEST_F(DiscoveryDialog, IpChangeRefusesBadSettingsAndSendsNothingWithoutConfirmationOrRight)
{
    auto dhcp = Device(7, "IPCAM");
    // Mode 0 is a fixed IP, 1 is DHCP and 2 is PPPoE.
    dhcp.ipMode = 1;
    auto pppoe = Device(8, "IPCAM");
    pppoe.ipMode = 2;
    const std::vector<IpCase> cases = {
        {"address 0.0.0.0", Device(1, "IPCAM"), true, TypeAddresses("0.0.0.0", "255.255.255.0", ""),
         {kInvalidParameter}, false},
        {"no host bits", Device(1, "IPCAM"), true, TypeAddresses("192.168.1.0", "255.255.255.0", ""),
         {kSubnetInvalid}, false},
        {"DHCP values are checked too", dhcp, true, TypeAddresses("192.168.1.0", "255.255.255.0", ""),
         {kSubnetInvalid}, false},
        {"gateway elsewhere", Device(1, "IPCAM"), true,
         TypeAddresses("192.168.1.20", "255.255.255.0", "10.0.0.1"), {kInvalidParameter}, false},
        {"cancel", Device(1, "IPCAM"), true,
         [](QDialog& d) {
             // A usable address is entered, so that pressing Cancel is the only thing that holds
             // the request back.
             Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->setText(QStringLiteral("192.168.1.20"));
             Item<QPushButton>(&d, IDCANCEL)->click();
             return d.result();
         },
         {}, false},
        {"PPPoE opens without a mode and needs one", pppoe, true,
         [](QDialog& d) {
             auto* mode = Item<QComboBox>(&d, CIpChangeDlg::IDC_IP_MODE);
             // The box offers only fixed IP and DHCP. A PPPoE device matches neither, so nothing
             // is preselected and the address field stays disabled until a mode is chosen.
             EXPECT_EQ(mode->currentIndex(), -1);
             EXPECT_EQ(mode->count(), 2);
             EXPECT_FALSE(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->isEnabled());
             Item<QPushButton>(&d, IDOK)->click();  // refused: it stays open
             // The result stays 0 until something ends the dialog, which is how these tests tell
             // that it is still open.
             EXPECT_EQ(d.result(), 0);
             Item<QPushButton>(&d, IDCANCEL)->click();
             return d.result();
         },
         {QStringLiteral("Please select an IP mode.")}, false},
        {"no right", Device(1, "IPCAM"), false, nullptr, {}, false},
    };
    for (const IpCase& c : cases) {
        SCOPED_TRACE(c.name);
        Prompts().Clear();
        responder.SetReplies(Replies({c.device}));
        // The responder is shared by all the cases, so the check compares its count with the value
        // from before this run.
        const int setIpBefore = responder.SetIpRequests();
        CDiscoveryDlg dlg;
        dlg.SetIpChangeAllowed(c.allowed);
        const int runsBefore = Prompts().DialogsRun();
        // Without the right no second handler is queued, because the click must not open a dialog
        // at all.
        std::vector<Handler> then;
        if (c.change)
            then.push_back(c.change);
        const int result = Run(dlg, [&](QDialog& d) {
            EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
            auto* ipChange = Item<QPushButton>(&d, CDiscoveryDlg::IDC_IP_CHANGE);
            EXPECT_EQ(ipChange->isEnabled(), c.allowed);
            SelectRow(&d, 0);
            // On a disabled button click() does nothing. Otherwise it returns once the IP change
            // dialog has been answered.
            ipChange->click();
            EXPECT_EQ(d.result(), 0);  // still open
            // Gives a request that should not have been sent time to reach the responder before it
            // is counted.
            QTest::qWait(50);
            d.reject();
            return d.result();
        }, then);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(MessageTexts(), c.messages);
        // Two dialogs are the discovery dialog and the IP change dialog; without the right only
        // the first may run.
        EXPECT_EQ(Prompts().DialogsRun() - runsBefore, c.change ? 2 : 1);
        EXPECT_EQ(responder.SetIpRequests(), setIpBefore);
    }
}

TEST_F(DiscoveryDialog, IpChangeWithoutASelectionAsks)
{
    responder.SetReplies(Replies({Device(1, "IPCAM")}));
    CDiscoveryDlg dlg;
    dlg.SetIpChangeAllowed(true);
    Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }));
        // The device is listed but not selected, so the button must ask for a selection instead of
        // opening the IP change dialog.
        Item<QPushButton>(&d, CDiscoveryDlg::IDC_IP_CHANGE)->click();
        d.reject();
        return d.result();
    });
    EXPECT_EQ(MessageTexts(), (std::vector<QString>{"Please select a device."}));
    EXPECT_EQ(Prompts().DialogsRun(), 1);
}

TEST_F(DiscoveryDialog, AConfirmedIpChangeSendsOneRequestWithTheDevicesOwnBytesAndCloses)
{
    auto device = Device(6, "IPCAM-X", "1.2.3");
    // The reserved fields get distinct nonzero values, so a request that zeroed or swapped them
    // would not match the expected bytes.
    device.reserved1 = {0xAB, 0xCD};
    device.reserved2 = {1, 2, 3, 4, 5, 6, 7, 8};
    responder.SetReplies(Replies({device}));
    CDiscoveryDlg dlg;
    dlg.SetIpChangeAllowed(true);
    const Handler change = [](QDialog& d) {
        // It opens with the device's settings; mask and gateway as a pair.
        EXPECT_EQ(d.windowTitle(), QStringLiteral("IP Address Change"));
        EXPECT_EQ(Item<QComboBox>(&d, CIpChangeDlg::IDC_IP_MODE)->currentText(), QStringLiteral("Fixed IP"));
        EXPECT_EQ(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->text(), QStringLiteral("10.0.0.6"));
        EXPECT_EQ(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_SUBNET_MASK)->text(), QStringLiteral("255.255.255.0"));
        EXPECT_EQ(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_GATEWAY)->text(), QStringLiteral("10.0.0.254"));
        // The port is not offered for editing, but its hidden field still holds the device's
        // value, which goes back in the request.
        EXPECT_TRUE(Item<QLineEdit>(&d, CIpChangeDlg::IDC_BASE_PORT)->isHidden());
        EXPECT_EQ(Item<QLineEdit>(&d, CIpChangeDlg::IDC_BASE_PORT)->text(), QStringLiteral("2226"));
        // Switching to DHCP disables the addresses, which are still sent.
        Item<QComboBox>(&d, CIpChangeDlg::IDC_IP_MODE)->setCurrentIndex(1);
        EXPECT_FALSE(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->isEnabled());
        // setText() also works on a disabled field. The new values differ from the reported ones,
        // so the request shows whether the fields were read in DHCP mode.
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->setText(QStringLiteral("192.168.1.10"));
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_SUBNET_MASK)->setText(QStringLiteral("255.255.255.0"));
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_GATEWAY)->setText(QStringLiteral("192.168.1.1"));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    };
    EXPECT_EQ(RunIpChange(dlg, change), IDCANCEL);
    EXPECT_FALSE(IpDiscovery::IsRunning());
    // The request travels as a datagram and may arrive after the dialog has closed, so the test
    // waits for it. The short wait that follows would reveal a second one.
    ASSERT_TRUE(WaitUntil([&] { return responder.SetIpRequests() == 1; }));
    QTest::qWait(30);
    EXPECT_EQ(responder.SetIpRequests(), 1);

    // Starts from the reported device and changes just the four edited settings; everything else,
    // the reserved bytes included, must come back unchanged.
    auto expectedDevice = device;
    expectedDevice.ipMode = 1;
    expectedDevice.ip = "192.168.1.10";
    expectedDevice.mask = "255.255.255.0";
    expectedDevice.gateway = "192.168.1.1";
    // The request is a 24-byte header followed by the device record. Six header bytes are set and
    // the other 18 stay zero.
    std::vector<std::uint8_t> expected(24, 0);
    expected[0] = 0x34, expected[1] = 0x52, expected[2] = 0x34, expected[3] = 0x87, expected[4] = 0x02,
    expected[5] = 0x05;
    tools::DiscoveryRecordBytes record;
    ASSERT_TRUE(tools::EncodeDiscoveryRecord(expectedDevice, &record));
    expected.insert(expected.end(), record.begin(), record.end());
    const auto received = responder.Received();
    ASSERT_EQ(received.size(), 2u);  // the discover request and the change
    EXPECT_EQ(received[1], expected);
    // Checks the address without the encoder that built `expected`, so an error shared by both
    // sides would still show. It sits 12 bytes into the record (24 + 12 = 36) with its last number
    // first: 10, 1, 168, 192 is 0A 01 A8 C0.
    EXPECT_EQ(std::vector<std::uint8_t>(received[1].begin() + 36, received[1].begin() + 40),
              (std::vector<std::uint8_t>{0x0A, 0x01, 0xA8, 0xC0}));
}

// ---- What the IP change dialog takes -------------------------------------------------

namespace {

// These tests open the IP change dialog by itself, with settings given directly, and involve no
// discovery.
class IpChangeDialog : public discoverytest::PromptedTest {};

// The set-IP request's record as the simulator prints it.
std::string SentRecord(const std::vector<std::uint8_t>& datagram)
{
    tools::DiscoveryRecordBytes record{};
    // A datagram too short for header and record gives an empty string, which fails the caller's
    // comparison instead of reading past the end.
    if (datagram.size() < 24 + record.size())
        return {};
    std::copy(datagram.begin() + 24, datagram.begin() + 24 + std::ptrdiff_t(record.size()), record.begin());
    return tools::DescribeDiscoveryRecord(record);
}

}  // namespace

// An address field takes only an IPv4 address (or nothing); a port, carried
// from the device in a hidden field, only a port. What is not one is refused
// with a message naming the field, and the field keeps it (a refused port is
// shown); corrected, the ports come back in their one form.
TEST_F(IpChangeDialog, RefusesWhatIsNotAnAddressOrAPortNamingTheField)
{
    // One refused entry: the control it goes into, the text, the field name that must start the
    // message, and a correction that OK then accepts.
    struct Case {
        int field;
        const char* text;
        const char* message;
        const char* corrected;
    };
    const char* const kNoAddress =
        "\"%1\" is not an IPv4 address. Enter four numbers from 0 to 255 separated by dots.";
    const char* const kNoPort = "\"%1\" is not a port. Enter a number from 1 to 65535.";
    const Case cases[] = {
        {CIpChangeDlg::IDC_IP_ADDRESS, "10.0.5", "IP address: ", "10.0.0.5"},
        {CIpChangeDlg::IDC_IP_ADDRESS, "10..0.5", "IP address: ", "10.0.0.5"},
        {CIpChangeDlg::IDC_IP_ADDRESS, "010.0.0.5", "IP address: ", "10.0.0.5"},
        {CIpChangeDlg::IDC_IP_ADDRESS, "999.1.1.1", "IP address: ", "10.0.0.5"},
        {CIpChangeDlg::IDC_SUBNET_MASK, "255.255.255.0.0", "Subnet mask: ", "255.255.255.0"},
        {CIpChangeDlg::IDC_GATEWAY, "10.0.0.1234", "Gateway: ", "10.0.0.254"},
        {CIpChangeDlg::IDC_BASE_PORT, "70000", "Base port: ", "02226"},
        {CIpChangeDlg::IDC_BASE_PORT, "-5", "Base port: ", "2226"},
        {CIpChangeDlg::IDC_BASE_PORT, "0", "Base port: ", "2226"},
        {CIpChangeDlg::IDC_BASE_PORT, "abc", "Base port: ", "2226"},
        {CIpChangeDlg::IDC_HTTP_PORT, "65536", "HTTP port: ", "80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Prompts().Clear();
        CIpChangeDlg dlg;
        CIpChangeDlg::Settings settings;
        // Addresses are numbers with the first part in the highest byte: 0x0A000006 is 10.0.0.6.
        settings.address = 0x0A000006u;
        settings.mask = 0xFFFFFF00u;
        settings.gateway = 0x0A0000FEu;
        settings.basePort = QStringLiteral("2226");
        settings.httpPort = QStringLiteral("80");
        dlg.SetSettings(settings);
        const bool port = c.field == CIpChangeDlg::IDC_BASE_PORT || c.field == CIpChangeDlg::IDC_HTTP_PORT;
        Prompts().QueueDialog([&](QDialog& d) {
            d.show();
            auto* field = Item<QLineEdit>(&d, c.field);
            if (port) {
                // Carried, not typed: the device reported it.
                EXPECT_TRUE(field->isHidden());
                // A hidden field cannot be typed into, so the bad port is put there as a device's
                // reported value would be.
                field->setText(QString::fromLatin1(c.text));
            } else {
                // Address text goes in key by key, because setText() would bypass any filtering of
                // typed input. The field must let the wrong text through unaltered for the message
                // to quote it.
                field->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
                QTest::keyClicks(field, QString::fromLatin1(c.text));
            }
            Item<QPushButton>(&d, IDOK)->click();
            EXPECT_EQ(d.result(), 0) << "refused: it stays open";
            EXPECT_EQ(field->text(), QString::fromLatin1(c.text)) << "kept as it was";
            // This matters for the ports: their hidden field must have become visible, or the
            // operator could not correct the value.
            EXPECT_FALSE(field->isHidden());
            field->setText(QString::fromLatin1(c.corrected));
            Item<QPushButton>(&d, IDOK)->click();
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
        // arg() applies only to the second string, so the field name is put in front of the
        // finished sentence.
        const QString expected =
            QString::fromLatin1(c.message) + QString::fromLatin1(port ? kNoPort : kNoAddress).arg(c.text);
        ASSERT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_EQ(Prompts().Messages()[0].text, expected);
        EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONWARNING);
        const CIpChangeDlg::Settings read = dlg.GetSettings();
        // The corrected address ends in .5 while the dialog was opened with .6, so this value can
        // only have come from the field.
        EXPECT_EQ(read.address, c.field == CIpChangeDlg::IDC_IP_ADDRESS ? 0x0A000005u : settings.address);
        EXPECT_EQ(read.mask, settings.mask);
        EXPECT_EQ(read.gateway, settings.gateway);
        // One of the corrections is "02226", which must come back as "2226"; the others already
        // have that form.
        EXPECT_EQ(read.basePort, QStringLiteral("2226"));
        EXPECT_EQ(read.httpPort, QStringLiteral("80"));
    }
}

// A device that reports a base port that is none gets no request with it:
// the operator is told, corrects it, and the request carries the correction.
TEST_F(DiscoveryDialog, AnIpChangeNeverSendsAPortThatIsNone)
{
    // One value above the range, one below zero and zero itself, which is a number but not a
    // usable port.
    for (const std::int32_t reported : {70000, -5, 0}) {
        SCOPED_TRACE(reported);
        Prompts().Clear();
        auto device = Device(6, "IPCAM-X");
        device.basePort = reported;
        responder.SetReplies(Replies({device}));
        // The responder keeps the datagrams of earlier rounds, so each round counts from here.
        const std::size_t receivedBefore = responder.Received().size();
        CDiscoveryDlg dlg;
        dlg.SetIpChangeAllowed(true);
        const Handler change = [&](QDialog& d) {
            // OK is pressed with nothing edited, so the refusal is caused by the reported port
            // alone.
            Item<QPushButton>(&d, IDOK)->click();
            EXPECT_EQ(d.result(), 0) << "refused: it stays open";
            // Differs from 2226, the usual port of device 6, so the record below proves that the
            // typed correction was sent.
            Item<QLineEdit>(&d, CIpChangeDlg::IDC_BASE_PORT)->setText(QStringLiteral("2220"));
            Item<QPushButton>(&d, IDOK)->click();
            return d.result();
        };
        EXPECT_EQ(RunIpChange(dlg, change), IDCANCEL);
        EXPECT_EQ(MessageTexts(), (std::vector<QString>{
                                      QStringLiteral("Base port: \"%1\" is not a port. Enter a number from 1 to 65535.")
                                          .arg(reported)}));
        // Two new datagrams: the discover request from opening the dialog and the single change
        // request. The refused attempt must add none.
        ASSERT_TRUE(WaitUntil([&] { return responder.Received().size() == receivedBefore + 2; }));
        // The change request is the later of the two, so it is last. Apart from the base port, the
        // record holds the device's own settings.
        EXPECT_EQ(SentRecord(responder.Received().back()),
                  "00:1A:2B:00:00:06 mode 0 ip 10.0.0.6 mask 255.255.255.0 gateway 10.0.0.254 base 2220 http 8006");
    }
}
