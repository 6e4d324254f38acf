// The ONVIF discovery dialog, offscreen: the discovery library aimed at an
// in-test WS-Discovery device on 127.0.0.1, the ONVIF helper library asking
// ONVIF device responders on 127.0.0.1 for their information.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "DiscoveryTestSupport.h"
#include "WsDiscoveryResponder.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "registration/OnvifCall.h"
#include "registration/OnvifDiscoveryDlg.h"
#include "support/OnvifTestDevice.h"
#include "support/TestEnv.h"

using namespace std::chrono_literals;
using discoverytest::Column;
using discoverytest::Item;
using discoverytest::List;
using discoverytest::Rows;
using platform::IDCANCEL;
using platform::IDOK;
using testsupport::OnvifTestDevice;
using testsupport::WaitUntil;

namespace {

// The faults are a bit mask of the tools' kFault values, with 0 for a device that answers
// normally. The slowMs value is set for every device, whichever faults it gets.
tools::OnvifDeviceOptions DeviceNamed(const std::string& model, unsigned faults = 0)
{
    tools::OnvifDeviceOptions options;
    options.model = model;
    options.faults = faults;
    options.slowMs = 800;
    return options;
}

// The test devices give their address as QString, while the WS-Discovery responder takes
// std::string.
std::string Text(const QString& s) { return s.toStdString(); }

// Fixture that keeps a search on the loopback interface: the responder plays the devices'
// discovery side, a registry value leads the library's probe to it, and a fixed local address
// replaces the machine's own. The tests add ONVIF devices and drive the dialog through Run.
class OnvifDiscoveryDialog : public discoverytest::PromptedTest {
protected:
    // The responder starts before the registry is written because it is given port 0: the system
    // picks a free port, known only once the socket is bound. The local address source is static,
    // so it applies to every dialog until it is reset.
    void SetUp() override
    {
        PromptedTest::SetUp();
        std::string error;
        ASSERT_TRUE(probe.Start("127.0.0.1", 0, false, &error)) << error;
        ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                                 QStringLiteral("ProbeLoopbackPort"), probe.Port()));
        COnvifDiscoveryDlg::SetLocalAddressSource([] { return std::optional<QString>(QStringLiteral("127.0.0.1")); });
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed. The address source and the
    // registry value outlive the fixture, so both must be reset here or later tests would search
    // through a responder that is gone.
    void TearDown() override
    {
        COnvifDiscoveryDlg::SetLocalAddressSource(nullptr);
        platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Discovery"),
                                      QStringLiteral("ProbeLoopbackPort"));
        probe.Stop();
        PromptedTest::TearDown();
    }

    // Runs the dialog without a user. The body is queued first, because DoModal hands the dialog
    // to it and returns what it returns; queued afterwards, it would come too late. The bodies
    // return d.result(), so the caller sees how the dialog was really closed.
    int Run(COnvifDiscoveryDlg& dlg, std::function<int(QDialog&)> body)
    {
        Prompts().QueueDialog([body](QDialog& d) {
            // The dialog is shown before the body runs, since the bodies click widgets and use
            // header positions, which need a laid-out window.
            d.show();
            return body(d);
        });
        return dlg.DoModal(nullptr);
    }

    wsdtest::WsDiscoveryResponder probe;  // the devices' WS-Discovery side
};

}  // namespace

TEST_F(OnvifDiscoveryDialog, MissingLibrariesOrAddressEndWithZero)
{
    QTemporaryDir empty(testsupport::TestRoot() + QStringLiteral("/none-XXXXXX"));
    QTemporaryDir half(testsupport::TestRoot() + QStringLiteral("/half-XXXXXX"));
    // With the discovery library present and the helper missing, loading gets past the first check
    // and fails at the second one.
    ASSERT_TRUE(QFile::copy(platform::ProgramFolder() + QStringLiteral("/libdiscovery.so"),
                            half.filePath(QStringLiteral("libdiscovery.so"))));
    struct Case {
        const char* name;
        std::function<void(COnvifDiscoveryDlg&)> prepare;
        QString message;
    };
    // The cases follow the order of the checks. The one without a local address comes last because
    // it replaces a static source, which would otherwise stay in force for the cases after it;
    // TearDown resets it.
    const std::vector<Case> cases = {
        {"no discovery library", [&](COnvifDiscoveryDlg& d) { d.SetLibraryFolder(empty.path()); },
         QStringLiteral("Discovery.dll is not found. 2")},
        {"no helper library", [&](COnvifDiscoveryDlg& d) { d.SetLibraryFolder(half.path()); },
         QStringLiteral("Strand10.dll is not found. 2")},
        {"no local address",
         [](COnvifDiscoveryDlg&) {
             COnvifDiscoveryDlg::SetLocalAddressSource([] { return std::optional<QString>(); });
         },
         QStringLiteral("Fail to get ip address.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the previous case are dropped, so the count of one below belongs to this
        // case alone.
        Prompts().Clear();
        COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("6083"), 1);
        c.prepare(dlg);
        const int runs = Prompts().DialogsRun();
        EXPECT_EQ(dlg.DoModal(nullptr), 0);
        EXPECT_EQ(Prompts().DialogsRun(), runs);  // never shown
        ASSERT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_EQ(Prompts().Messages()[0].text, c.message);
        EXPECT_EQ(Prompts().Messages()[0].caption, QStringLiteral("Wardwell. Warning!"));
    }
    // None of the three failures may get as far as sending a probe to the network.
    EXPECT_EQ(probe.Probes(), 0);
}

TEST_F(OnvifDiscoveryDialog, ListsDevicesWithTheirInformationAndGivesTheChosenOne)
{
    OnvifTestDevice a(DeviceNamed("ND-100")), b(DeviceNamed("ND-200")), c(DeviceNamed("ND-300"));
    // Nothing listens on this port, so the device is found by discovery but its information
    // request cannot connect.
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(testsupport::ClosedLoopbackPort()) + "/onvif/device_service";
    probe.Answer({{"urn:uuid:a", Text(a.Address())},
                  {"urn:uuid:b", "http://[fe80::1]/onvif/device_service " + Text(b.Address())},
                  {"urn:uuid:c", "http://10.9.9.9/onvif/device_service " + Text(c.Address()) + " http://c/2"},
                  {"urn:uuid:d", closed}});
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("6083"), 1);
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Onvif discovery"));
        EXPECT_TRUE(Item<QCheckBox>(&d, COnvifDiscoveryDlg::IDC_USE_LOGIN)->isChecked());
        EXPECT_EQ(Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_LOGIN)->text(), QStringLiteral("admin"));
        EXPECT_TRUE(Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_PASSWORD)->isEnabled());
        EXPECT_EQ(List(&d)->header()->sectionSize(3), 0);  // firmware: there, but hidden
        EXPECT_EQ(List(&d)->headerItem()->text(3), QStringLiteral("FW verion"));
        // Rows are added while the search is running, so the test waits for the count before it
        // looks at any of them.
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 4; }, 20s));
        EXPECT_EQ(Item<QLabel>(&d, COnvifDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("4"));
        // Sorting by the address, ascending on the first click.
        QHeaderView* header = List(&d)->header();
        // Clicks ten pixels into the first section, halfway down the header. The position is in
        // viewport coordinates, which is why the event goes to the viewport and not to the header.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
        QStringList addresses{a.Address(), b.Address(), c.Address() + QStringLiteral(" http://c/2"),
                              QString::fromStdString(closed)};
        addresses.sort();
        EXPECT_EQ(Column(&d, 0), addresses);
        // Found devices show their information; an unreachable one, or a
        // text that is not one address, its address only.
        for (int i = 0; i < Rows(&d); ++i) {
            // The ports are chosen at run time, so the sorted order changes from run to run.
            // Devices are therefore recognised by their address and not by their row.
            const QString address = List(&d)->topLevelItem(i)->text(0);
            const QString model = List(&d)->topLevelItem(i)->text(2);
            if (address == a.Address())
                EXPECT_EQ(model, QStringLiteral("ND-100"));
            else if (address == b.Address())
                EXPECT_EQ(model, QStringLiteral("ND-200"));
            else
                EXPECT_EQ(model, QString()) << address.toStdString();
        }
        const int row = int(Column(&d, 0).indexOf(b.Address()));
        // A row has to be current before OK is clicked; without one the dialog asks for a device
        // and stays open.
        List(&d)->setCurrentItem(List(&d)->topLevelItem(row));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    // Read after the dialog has ended, so the chosen row's values must have been copied out of the
    // list when it was accepted.
    EXPECT_EQ(dlg.GetAddress(), b.Address());
    EXPECT_EQ(dlg.GetManufacturer(), QStringLiteral("Halden Optics"));
    EXPECT_EQ(dlg.GetModel(), QStringLiteral("ND-200"));
    EXPECT_EQ(dlg.GetFirmware(), QStringLiteral("2.4.1"));  // from the hidden column
    EXPECT_EQ(dlg.GetUseLogin(), 1);
    EXPECT_EQ(dlg.GetLogin(), QStringLiteral("admin"));
    EXPECT_EQ(dlg.GetPassword(), QStringLiteral("6083"));
    // Opening the dialog starts one search by itself, and sorting or choosing a row sends no
    // further probe.
    EXPECT_EQ(probe.Probes(), 1);
}

TEST_F(OnvifDiscoveryDialog, WithoutTheBoxTheInformationIsAskedWithoutCredentials)
{
    OnvifTestDevice device(DeviceNamed("ND-100"));
    probe.Answer({{"urn:uuid:a", Text(device.Address())}});
    // The last argument is the initial state of the login box, here off. The credentials are still
    // handed over, and the dialog must remember them without showing them.
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("6083"), 0);
    const int result = Run(dlg, [&](QDialog& d) {
        auto* box = Item<QCheckBox>(&d, COnvifDiscoveryDlg::IDC_USE_LOGIN);
        auto* login = Item<QLineEdit>(&d, COnvifDiscoveryDlg::IDC_LOGIN);
        EXPECT_FALSE(box->isChecked());
        EXPECT_TRUE(login->text().isEmpty());
        EXPECT_FALSE(login->isEnabled());
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 1; }, 20s));
        // The row is listed although the device refused to give its information; the manufacturer
        // column just stays empty.
        EXPECT_EQ(Column(&d, 1), QStringList{""});
        // Checking the box brings the remembered credentials back.
        box->click();
        EXPECT_EQ(login->text(), QStringLiteral("admin"));
        EXPECT_TRUE(login->isEnabled());
        // A second click clears the box again, so the dialog closes with it off and GetUseLogin
        // returns 0 below.
        box->click();
        EXPECT_TRUE(login->text().isEmpty());
        List(&d)->setCurrentItem(List(&d)->topLevelItem(0));
        Item<QPushButton>(&d, IDOK)->click();
        return d.result();
    });
    EXPECT_EQ(result, IDOK);
    // The device was asked without a login, and refused.
    bool askedForInformation = false;
    // The flag is needed because a loop over no matching request would pass without checking
    // anything.
    for (const tools::OnvifRequest& r : device->Requests())
        if (r.operation == "GetDeviceInformation") {
            askedForInformation = true;
            EXPECT_FALSE(r.authorized);
        }
    EXPECT_TRUE(askedForInformation);
    EXPECT_EQ(dlg.GetUseLogin(), 0);
    EXPECT_EQ(dlg.GetManufacturer(), QString());
    EXPECT_EQ(dlg.GetAddress(), device.Address());
}

TEST_F(OnvifDiscoveryDialog, DiscoverRestartsTheSearchAndSelectWithoutARowAsks)
{
    OnvifTestDevice a(DeviceNamed("ND-100")), b(DeviceNamed("ND-200")), c(DeviceNamed("ND-300"));
    probe.Answer({{"urn:uuid:a", Text(a.Address())}, {"urn:uuid:b", Text(b.Address())}});
    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("6083"), 1);
    const int result = Run(dlg, [&](QDialog& d) {
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == 2; }, 20s));
        EXPECT_TRUE(dlg.WorkerRunning());  // the search goes on for its 30 seconds
        // No row is current yet, so this click must only bring up the message: the dialog stays
        // open and the search keeps running.
        Item<QPushButton>(&d, IDOK)->click();
        EXPECT_EQ(Prompts().Messages().size(), 1u);
        EXPECT_TRUE(dlg.WorkerRunning());
        // The answers are exchanged before Discover is clicked, so the second probe meets only
        // device c.
        probe.Answer({{"urn:uuid:c", Text(c.Address())}});
        Item<QPushButton>(&d, COnvifDiscoveryDlg::IDC_DISCOVER)->click();
        // Checked directly after the click, before the event loop can add new rows: the restart
        // itself has to clear the list.
        EXPECT_EQ(Item<QLabel>(&d, COnvifDiscoveryDlg::IDC_COUNT)->text(), QStringLiteral("0"));
        // The probe count shows that the single row belongs to the second search.
        EXPECT_TRUE(WaitUntil([&] { return probe.Probes() == 2 && Rows(&d) == 1; }, 20s));
        // A late answer to the first probe is not listed.
        probe.SendToLastProber(wsdtest::ProbeMatches("uuid:the-first-probe", {{"urn:uuid:z", "http://z/"}}));
        // An answer that must be ignored gives nothing to wait for, so the test allows it a short
        // time to arrive and then checks that the list is unchanged.
        QTest::qWait(100);
        EXPECT_EQ(Column(&d, 0), QStringList{c.Address()});
        EXPECT_EQ(Column(&d, 2), QStringList{"ND-300"});
        d.reject();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(Prompts().Messages().size(), 1u);
    EXPECT_EQ(Prompts().Messages()[0].text, QStringLiteral("Please select a device."));
    EXPECT_EQ(Prompts().Messages()[0].type, platform::MB_OK | platform::MB_ICONINFORMATION);
}

TEST_F(OnvifDiscoveryDialog, CloseDuringTheSearchReturnsAtOnceAndNothingArrivesAfter)
{
    OnvifTestDevice slow(DeviceNamed("ND-SLOW", tools::kFaultSlow));
    probe.Answer({{"urn:uuid:slow", Text(slow.Address())}});
    // Held by pointer so that the destruction can be timed apart from the closing.
    auto dlg = std::make_unique<COnvifDiscoveryDlg>(QStringLiteral("admin"), QStringLiteral("6083"), 1);
    std::chrono::steady_clock::duration closing{};
    const int result = Run(*dlg, [&](QDialog& d) {
        // The device is being asked for its information (it answers late) when Close comes.
        EXPECT_TRUE(WaitUntil([&] { return slow->Connections() >= 1; }, 20s));
        // Only the reject call is timed; the wait for the device's connection is over by then.
        const auto started = std::chrono::steady_clock::now();
        d.reject();
        closing = std::chrono::steady_clock::now() - started;
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(closing, 3s) << "the close waited for the device's late answer (7 s)";
    // The lookup was still under way at the close, so its device never became a row.
    EXPECT_EQ(Rows(dlg.get()), 0);
    const auto destroying = std::chrono::steady_clock::now();
    dlg.reset();  // waits at most 500 ms for the worker, then leaves it
    EXPECT_LT(std::chrono::steady_clock::now() - destroying, 3s) << "the worker's device (7 s) was waited for";
    // The lookup finishes its device (two late answers); its row goes nowhere.
    EXPECT_TRUE(WaitUntil([&] { return slow->Requests().size() >= 2; }, 20s));
    // Leaves time for a result that arrives after the dialog is destroyed. Such a result must
    // neither reach the dead dialog nor raise a message.
    QTest::qWait(1000);
    EXPECT_TRUE(Prompts().Messages().empty());
}

TEST_F(OnvifDiscoveryDialog, DevicesThatNeverAnswerHoldUpNeitherTheSearchNorAWorkingCamera)
{
    // Devices that take the connection and never answer, found ahead of a
    // working camera: each would hold a lookup for the helper library's whole
    // time-out (5 s), seven of them one after another longer than the search.
    static_assert(COnvifDiscoveryDlg::kLookupThreads == 8, "the device counts below are made for eight lookups");
    // One more than the eight lookup threads. The first search has seven silent devices and the
    // camera, eight in all, so everything starts at once. The second puts nine silent devices
    // ahead of the camera: eight hold the threads, and the ninth and the camera have to wait.
    constexpr int kSilent = 9;
    std::vector<std::unique_ptr<OnvifTestDevice>> silent;
    for (int i = 0; i < kSilent; ++i)
        silent.push_back(std::make_unique<OnvifTestDevice>(DeviceNamed("ND-MUTE", tools::kFaultSilent)));
    OnvifTestDevice camera(DeviceNamed("ND-100"));
    const auto endpoint = [](const std::string& name, const QString& address) {
        return wsdtest::Endpoint{"urn:uuid:" + name, Text(address)};
    };
    std::vector<wsdtest::Endpoint> first;
    for (int i = 0; i < 7; ++i)
        first.push_back(endpoint("mute-" + std::to_string(i), silent[i]->Address()));
    // The camera goes last, so lookups made one after another would reach it only after seven
    // time-outs.
    first.push_back(endpoint("camera", camera.Address()));
    probe.Answer(first);
    // A row alone is not enough: a device whose lookup failed is listed too, with an empty model.
    // The model proves that the camera was really asked and answered.
    const auto cameraListed = [&](QDialog& d) {
        const int row = int(Column(&d, 0).indexOf(camera.Address()));
        return row >= 0 && List(&d)->topLevelItem(row)->text(2) == QStringLiteral("ND-100");
    };
    // Adds up the connections of the devices from index from up to, but not including, to. The
    // counts are cumulative over both searches.
    const auto connected = [&](int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i)
            n += (*silent[i])->Connections();
        return n;
    };

    COnvifDiscoveryDlg dlg(QStringLiteral("admin"), QStringLiteral("6083"), 1);
    const int result = Run(dlg, [&](QDialog& d) {
        // The camera is listed within one lookup's time, not after the seven.
        if (!WaitUntil([&] { return cameraListed(d); }, 8s)) {
            ADD_FAILURE() << "the camera was not listed within 8 s";
            d.reject();
            return d.result();
        }
        EXPECT_EQ(List(&d)->topLevelItem(int(Column(&d, 0).indexOf(camera.Address())))->text(1),
                  QStringLiteral("Halden Optics"));
        EXPECT_TRUE(WaitUntil([&] { return connected(0, 7) == 7; }, 20s));  // all asked at once
        // A device is listed when its lookup ends, so the seven silent ones are not in the list
        // yet.
        EXPECT_EQ(Rows(&d), 1);
        // Taken before the second search, so an unchanged number later proves that the camera is
        // still waiting its turn.
        const std::size_t cameraRequests = camera->Requests().size();

        // A new search with more such devices than lookups at once: those
        // beyond wait their turn, and the camera after them.
        std::vector<wsdtest::Endpoint> second{endpoint("mute-7", silent[7]->Address()),
                                              endpoint("mute-8", silent[8]->Address())};
        // The last two entries, mute-6 and the camera, are left out here and appended below. The
        // order becomes 7, 8, 0 to 5, then 6 and the camera, so the first eight take all the
        // lookups.
        second.insert(second.end(), first.begin(), first.end() - 2);  // mute-0 .. mute-5
        second.push_back(first[6]);                                    // mute-6
        second.push_back(first[7]);                                    // the camera
        probe.Answer(second);
        Item<QPushButton>(&d, COnvifDiscoveryDlg::IDC_DISCOVER)->click();
        // Devices 7 and 8 are new and have one connection each, 2 in all. Devices 0 to 5 were
        // asked in both searches, which makes 6 times 2, or 12. Reaching 12 also shows that
        // lookups left over from the first search do not use up the second one's threads.
        EXPECT_TRUE(WaitUntil([&] { return connected(7, 9) == 2 && connected(0, 6) == 12; }, 20s));
        // Long enough for a ninth lookup to show itself if one were started, yet well below the 5
        // s time-out, after which a lookup would end and let the next one begin.
        QTest::qWait(300);
        EXPECT_EQ((*silent[6])->Connections(), 1);  // only the first search's
        EXPECT_EQ(camera->Requests().size(), cameraRequests);
        EXPECT_EQ(Rows(&d), 0);
        // Devices that end the connection are listed with their address
        // only, in turn, and the camera with its information; nothing of
        // the first search's lookups, which end too.
        for (auto& device : silent)
            (*device)->Stop();
        // Ending the held connections frees the lookups, so mute-6 and the camera get their turn.
        // Nine silent devices and the camera make ten rows.
        EXPECT_TRUE(WaitUntil([&] { return Rows(&d) == kSilent + 1 && cameraListed(d); }, 8s));
        // The first search's lookups end at the same moment. The short wait lets any stray row of
        // theirs arrive, and the count is then checked again.
        QTest::qWait(100);
        EXPECT_EQ(Rows(&d), kSilent + 1);
        EXPECT_EQ(Column(&d, 2).count(QString()), kSilent);
        d.reject();
        return d.result();
    });
    EXPECT_EQ(result, IDCANCEL);
    // Lookups may still be running after the dialog has closed. They are waited for here, while
    // the devices they talk to still exist.
    EXPECT_TRUE(WaitForOnvifCalls(10000));
}
