// Discovery by real broadcast and multicast. These tests run only inside a
// network namespace whose one interface is the loopback (CTest starts them
// through run-in-netns.sh); anywhere else they refuse to send and skip.

#include <gtest/gtest.h>
#include <net/if.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "DiscoveryTestSupport.h"
#include "WsDiscoveryResponder.h"
#include "common/Language.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "registration/DiscoveryDlg.h"
#include "registration/IpChangeDlg.h"
#include "registration/OnvifDiscoveryDlg.h"
#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "widgets/IpAddressEdit.h"

using namespace std::chrono_literals;
using platform::IDCANCEL;
using platform::IDOK;
using discoverytest::Item;
using testsupport::WaitUntil;

namespace {

// True when the loopback is the only interface there is.
bool OnlyLoopback()
{
    // The array ends with an entry of index 0 and has to be given back with if_freenameindex. A
    // null result means the interfaces could not be read; that counts as not isolated, so nothing
    // is sent.
    struct if_nameindex* names = if_nameindex();
    if (!names)
        return false;
    bool onlyLo = true;
    int count = 0;
    for (struct if_nameindex* n = names; n->if_index != 0; ++n, ++count)
        onlyLo = onlyLo && std::string(n->if_name) == "lo";
    if_freenameindex(names);
    // The count is needed too: with no interface at all the loop never runs and `onlyLo` would
    // stay true.
    return onlyLo && count == 1;
}

class InNamespace : public discoverytest::PromptedTest {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the prompts or the listener's options are touched.
        // TearDown still runs; Stop does nothing on an idle listener, and the base class sees that
        // it was never set up.
        if (!OnlyLoopback())
            GTEST_SKIP() << "not in a network namespace with only the loopback: nothing is sent";
        PromptedTest::SetUp();
        IpDiscovery::SetOptions(IpDiscovery::Options{});  // the protocol's own port and broadcast
    }
    void TearDown() override
    {
        IpDiscovery::Stop();
        PromptedTest::TearDown();
    }
};

}  // namespace

TEST_F(InNamespace, TheDiscoveryDialogListsTheRecorderSimulatorByBroadcast)
{
    testsupport::ChildProcess sim;
    // The simulator picks its own service port, so the test has to read it from the output. The
    // discovery port is fixed, because the listener's default options decide where the broadcast
    // goes.
    ASSERT_TRUE(sim.Start(KELM_RECORDER_PATH, {"--port", "0", "--discovery-port", "64988"}));
    // Waiting for this line also ensures that the "listening" line has been read, since sscanf
    // below matches from the start of the output.
    ASSERT_TRUE(sim.ReadUntil("discovery 0.0.0.0 64988\n")) << sim.output;
    int kelmPort = 0;
    ASSERT_EQ(std::sscanf(sim.output.c_str(), "listening 127.0.0.1 %d", &kelmPort), 1);

    CDiscoveryDlg dlg;
    dlg.SetRecorderColumns(1);
    dlg.SetRecorderFilter(1);
    dlg.SetIpChangeAllowed(true);
    // The script is queued first and runs inside DoModal, which would otherwise have no one to
    // operate the dialog.
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        auto* list = Item<QTreeWidget>(&d, CDiscoveryDlg::IDC_LIST);
        EXPECT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 1; }));
        // EXPECT_TRUE does not stop the script, and without a row topLevelItem(0) would be null.
        // Cancelling lets DoModal return, and the assertion on its result then fails the test.
        if (list->topLevelItemCount() != 1)
            return IDCANCEL;
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(list->topLevelItem(0)->text(2), QString::number(kelmPort));
        EXPECT_EQ(list->topLevelItem(0)->text(4), QStringLiteral("2.0.0-sim"));
        list->setCurrentItem(list->topLevelItem(0));
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_EQ(dlg.GetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dlg.GetBasePort(), QString::number(kelmPort));

    // An IP change goes out by broadcast and reaches the simulator.
    CDiscoveryDlg change;
    change.SetRecorderColumns(1);
    change.SetRecorderFilter(1);
    change.SetIpChangeAllowed(true);
    // Two scripts are queued because the dialogs nest: the click on the IP change button opens the
    // second dialog while the first script is still running, and that dialog takes the next
    // script.
    Prompts().QueueDialog([&](QDialog& d) {
        d.show();
        auto* list = Item<QTreeWidget>(&d, CDiscoveryDlg::IDC_LIST);
        EXPECT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 1; }));
        list->setCurrentItem(list->topLevelItem(0));
        Item<QPushButton>(&d, CDiscoveryDlg::IDC_IP_CHANGE)->click();
        return d.result();
    });
    Prompts().QueueDialog([](QDialog& d) {
        // Without a gateway the mask is not shown either: both are typed.
        EXPECT_TRUE(Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_SUBNET_MASK)->IsBlank());
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_IP_ADDRESS)->setText(QStringLiteral("127.0.0.2"));
        Item<CIpAddressEdit>(&d, CIpChangeDlg::IDC_SUBNET_MASK)->setText(QStringLiteral("255.0.0.0"));
        Item<QPushButton>(&d, platform::IDOK)->click();
        return d.result();
    });
    // The list dialog ends as cancelled although the IP change inside it was confirmed with OK.
    EXPECT_EQ(change.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(sim.ReadUntil("setip 02:00:4B:45:")) << sim.output;
    EXPECT_TRUE(sim.ReadUntil(" mode 0 ip 127.0.0.2 mask 255.0.0.0 gateway 0.0.0.0 base " +
                              std::to_string(kelmPort) + " http 80\n"))
        << sim.output;
    EXPECT_TRUE(Prompts().Messages().empty());
    // The simulator ends by itself when its input closes, and exit code 0 shows that it was not
    // killed.
    sim.CloseInput();
    EXPECT_EQ(sim.Wait(), 0);
}

TEST_F(InNamespace, TheOnvifProbeGoesToTheDiscoveryGroup)
{
    wsdtest::WsDiscoveryResponder device;
    std::string error;
    // 3702 is the port of WS-Discovery. The test never tells the dialog where the device is, so a
    // probe arrives only if it went to the group.
    ASSERT_TRUE(device.Start("0.0.0.0", 3702, true, &error)) << error;
    device.Answer({{"urn:uuid:a", "http://127.0.0.1:8001/onvif/device_service"}});
    // The loopback does not count as an address to search from, as the second half of the test
    // shows, so the dialog is given one here.
    COnvifDiscoveryDlg::SetLocalAddressSource([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("pw"), 1);
    Prompts().QueueDialog([&](QDialog& d) {
        auto* list = Item<QTreeWidget>(&d, COnvifDiscoveryDlg::IDC_LIST);
        EXPECT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 1; }));
        d.reject();
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    // The source is static and would carry over to the next dialog and to later tests. The second
    // half needs the real lookup back.
    COnvifDiscoveryDlg::SetLocalAddressSource(nullptr);
    EXPECT_EQ(device.Probes(), 1);

    // With only the loopback, the machine has no address to search from.
    COnvifDiscoveryDlg none(QStringLiteral("admin"), QStringLiteral("pw"), 1);
    // No script is queued here: DoModal gives 0 with a message and shows no dialog.
    EXPECT_EQ(none.DoModal(nullptr), 0);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Fail to get ip address."));
}
