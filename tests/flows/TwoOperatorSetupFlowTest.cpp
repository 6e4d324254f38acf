// Two operators on one recorder. While this operator's NVR remote setup is
// open, another operator's client writes the same settings on the recorder;
// what this operator changes then goes onto the recorder's values as they are
// when his command goes out, so the recorder ends with both operators'
// changes. A command nobody's edit calls for is not sent, and one whose read
// fails as it is built is refused and told, the page keeping the edit.

#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "setup/DrivesListView.h"
#include "setup/NetworkSetup.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"

namespace flows {
namespace twooperators {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

constexpr int kMpegTsMask = 256;  // the network page's bit of a servers configuration's mask
const QString kLostQuestion = QStringLiteral("Connection to NVR will be lost");
const QString kNotRead = QStringLiteral("could not be read");

// The apply mask a servers configuration carries (-1: none).
int MaskOf(const QString& payload)
{
    const qsizetype at = payload.indexOf(QStringLiteral("<apply_mask>"));
    if (at < 0)
        return -1;
    const qsizetype end = payload.indexOf(QStringLiteral("</apply_mask>"), at);
    return payload.mid(at + 12, end - at - 12).toInt();
}

class TwoOperatorSetupFlows : public FlowTest {
protected:
    // The program connected, the other operator's client logged in, NVR
    // remote setup open for `operate`; then cancelled.
    void InRemoteSetup(const std::function<void(Program&, CSetupDlg&, OtherClient&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            OtherClient other(Recorder().Port());
            ASSERT_TRUE(other.LoggedIn());
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) { operate(program, setup, other); }, platform::IDCANCEL))
                << "NVR remote setup opened";
        });
        EXPECT_EQ(code, 1);
    }
    ::testing::AssertionResult WaitTold(std::size_t from, const QString& text)
    {
        if (WaitUntil([&] { return ToldSince(from, text).has_value(); }, kStateWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "never told \"" << text.toStdString() << "\"";
    }
    // The operator's apply refused as its read failed: told "Failed settings."
    // and why, nothing of that code sent, the page still changed.
    void ExpectRefusedForTheRead(CSetupDlg& setup, setupdlg::Slot slot, int code, std::size_t told, qsizetype sent)
    {
        ASSERT_TRUE(WaitTold(told, kNotRead));
        EXPECT_TRUE(ToldSince(told, kNotRead)->startsWith(QStringLiteral("Failed settings.\n\n")))
            << ToldSince(told, kNotRead)->toStdString();
        EXPECT_EQ(Recorder().Count(code), sent) << "nothing sent";
        EXPECT_TRUE(setup.IsSlotMarked(slot)) << "the edit waits on the page";
    }
    // The program is connected again and has sent what it queued.
    ::testing::AssertionResult Settled(const Program& program)
    {
        if (!WaitUntil(
                [&] {
                    CNetworkMngr* manager = program.View().NetworkManager();
                    return program.ShowsConnected() && program.View().IsRecorderConnected(0) && manager &&
                           manager->PendingCommands().empty();
                },
                kStateWait))
            return ::testing::AssertionFailure() << "the program did not settle: " << program.Status().toStdString();
        return ::testing::AssertionSuccess();
    }
};

// The network page: a read that fails as the network values are built
// refuses them and tells why. Then the other operator changes the DNS while
// this operator is asked whether the connection may be lost: the values are
// built after his answer, so his port goes with the other operator's DNS.
// The network values call for no servers configuration.
TEST_F(TwoOperatorSetupFlows, TheNetworkValuesAreBuiltAfterTheQuestionOntoTheOtherOperatorsDns)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup, OtherClient& other) {
        Click(Child<QToolButton>(&setup, kNetworkGroupButton));
        QWidget* network = setup.Pages().network->Page().Window();
        ASSERT_NE(network, nullptr);
        auto* http = Child<QLineEdit>(network, CNetworkSetup::kPortHttp);
        auto* dns = Child<QLineEdit>(network, CNetworkSetup::kPrimDns);
        ASSERT_TRUE(http && dns);
        ASSERT_TRUE(WaitUntil([&] { return dns->text() == QStringLiteral("192.168.10.1"); }, kStateWait));
        const qsizetype servers = Recorder().Count(2609);

        ASSERT_TRUE(Recorder().Control("status 2627 1"));
        std::size_t told = Operator().Messages().size();
        const qsizetype sends = Recorder().Count(2628);
        Type(http, QStringLiteral("8080"));
        Apply(setup);
        ExpectRefusedForTheRead(setup, setupdlg::Slot::Network, 2628, told, sends);
        EXPECT_TRUE(ToldSince(told, kLostQuestion)) << "asked before it was built";
        ASSERT_TRUE(Recorder().Control("status 2627 0"));

        told = Operator().Messages().size();
        Operator().AnswerMessage(kLostQuestion, [&] {
            EXPECT_TRUE(other.Write(2628, QStringLiteral("<network><dns><prim_dns>10.20.30.40</prim_dns></dns>"
                                                         "</network>")));
            return platform::IDOK;
        });
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2628, sends + 2)) << "the other operator's and this one's";
        const std::optional<QString> held = other.Read(2627);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(QStringLiteral("<prim_dns>10.20.30.40</prim_dns>"))) << held->toStdString();
        EXPECT_TRUE(held->contains(QStringLiteral("http=\"8080\""))) << held->toStdString();
        EXPECT_TRUE(held->contains(QStringLiteral("<sec_dns>8.8.8.8</sec_dns>"))) << held->toStdString();
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Network));

        // The link comes back (the change dropped it); what the program
        // queued went: no servers configuration carries the destinations.
        ASSERT_TRUE(Settled(program));
        const std::vector<LoggedCommand> configurations = Recorder().Commands(2609);
        for (std::size_t i = static_cast<std::size_t>(servers); i < configurations.size(); ++i)
            EXPECT_EQ(MaskOf(configurations[i].text) & kMpegTsMask, 0) << configurations[i].text.toStdString();
        EXPECT_FALSE(ToldSince(told, QStringLiteral("Camera settings"))) << "nothing waits for the recorder";
    });
}

// The System page: an NTP server typed alone is a change, and it goes onto
// the time zone the other operator set meanwhile. A zone chosen and chosen
// back is no change: nothing is sent. A read that fails as the settings are
// built refuses them and tells why.
TEST_F(TwoOperatorSetupFlows, AnNtpServerTypedAloneGoesOntoTheOtherOperatorsTimeZone)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup, OtherClient& other) {
        Click(Child<QToolButton>(&setup, kSystemGroupButton));
        auto* page = dynamic_cast<CSystemSetup*>(setup.Pages().system.get());
        ASSERT_NE(page, nullptr);
        QWidget* system = page->Window();
        auto* server = Child<QLineEdit>(system, CSystemSetup::kNtpServer);
        auto* zone = Child<QComboBox>(system, CSystemSetup::kTimeZone);
        ASSERT_TRUE(server && zone);
        auto idle = [&] { return WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, kStateWait); };
        ASSERT_TRUE(idle());
        ASSERT_EQ(server->text(), QStringLiteral("pool.ntp.org"));

        ASSERT_TRUE(other.Write(2632, QStringLiteral("<time_settings><time_zone><GMT>+09:00</GMT>"
                                                     "<Region>Osaka, Sapporo, Tokyo</Region></time_zone>"
                                                     "<tz_change>1</tz_change></time_settings>")));
        const qsizetype sends = Recorder().Count(2632);
        server->setFocus();
        server->selectAll();
        QTest::keyClicks(server, QStringLiteral("my.ntp"));
        EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System)) << "the typed server is a change";
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2632, sends + 1));
        ASSERT_TRUE(idle());
        std::optional<QString> held = other.Read(2631);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(QStringLiteral("<server>my.ntp</server>"))) << held->toStdString();
        EXPECT_TRUE(held->contains(QStringLiteral("<Region>Osaka, Sapporo, Tokyo</Region>"))) << held->toStdString();

        // The page reads the recorder again after the apply: Tokyo.
        ASSERT_TRUE(WaitUntil([&] { return zone->currentText().contains(QStringLiteral("Tokyo")) && !page->IsBusy(); },
                              kStateWait))
            << zone->currentText().toStdString();
        const int tokyo = zone->currentIndex();
        const int london = zone->findText(QStringLiteral("London"), Qt::MatchContains);
        ASSERT_GE(london, 0);
        zone->setCurrentIndex(london);
        emit zone->activated(london);
        zone->setCurrentIndex(tokyo);
        emit zone->activated(tokyo);
        ASSERT_TRUE(setup.IsSlotMarked(setupdlg::Slot::System));
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return !setup.IsSlotMarked(setupdlg::Slot::System) && !page->IsBusy(); },
                              kStateWait));
        EXPECT_EQ(Recorder().Count(2632), sends + 1) << "nothing changed: nothing sent";

        ASSERT_TRUE(idle());
        ASSERT_TRUE(Recorder().Control("status 2631 1"));
        const std::size_t told = Operator().Messages().size();
        server->setFocus();
        server->selectAll();
        QTest::keyClicks(server, QStringLiteral("late.ntp"));
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, kStateWait));
        ExpectRefusedForTheRead(setup, setupdlg::Slot::System, 2632, told, sends + 1);
        ASSERT_TRUE(Recorder().Control("status 2631 0"));
    });
}

// The storage page: this operator's delete-old days go onto the reserve the
// other operator gave Disk 2 meanwhile. Choosing the disk-full action the
// disks have already is no change; a read that fails as the configuration is
// built refuses it.
TEST_F(TwoOperatorSetupFlows, TheStoragePagesDaysGoOntoTheOtherOperatorsDisk)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup, OtherClient& other) {
        Click(Child<QToolButton>(&setup, kRecordGroupButton));
        ShowTab(setup, 0);
        QWidget* storage = setup.Pages().storage->Page().Window();
        ASSERT_NE(storage, nullptr);
        auto* drives = Child<CDrivesListView>(storage, CDrivesListView::kId);
        auto* days = Child<QLineEdit>(storage, CStorageSetup::kDays);
        auto* overwrite = Child<QRadioButton>(storage, CStorageSetup::kOverwrite);
        ASSERT_TRUE(drives && days && overwrite);
        ASSERT_TRUE(WaitUntil([&] { return drives->count() == 2; }, kStateWait));
        ASSERT_EQ(days->text(), QStringLiteral("30"));

        ASSERT_TRUE(other.Write(2643, QStringLiteral("<storage_tab><force_create>0</force_create>"
                                                     "<delete_old_files days=\"30\"/><disk id=\"2\"><name>Disk 2</name>"
                                                     "<enable>1</enable><reserved>40960</reserved><hash_size>0</hash_size>"
                                                     "<force_change>0</force_change><is_recycle>1</is_recycle></disk>"
                                                     "</storage_tab>")));
        const qsizetype sends = Recorder().Count(2643);
        Type(days, QStringLiteral("45"));
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2643, sends + 1));
        const std::optional<QString> held = other.Read(2642);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(QStringLiteral("<delete_old_files days=\"45\""))) << held->toStdString();
        const QString disk2 = held->mid(held->indexOf(QStringLiteral("<name>Disk 2</name>")));
        EXPECT_TRUE(disk2.contains(QStringLiteral("<reserved>40960</reserved>"))) << held->toStdString();
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Storage));

        // The disks recycle already.
        ASSERT_TRUE(overwrite->isChecked());
        Click(overwrite);
        ASSERT_TRUE(setup.IsSlotMarked(setupdlg::Slot::Storage));
        Apply(setup);
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Storage));
        EXPECT_EQ(Recorder().Count(2643), sends + 1) << "nothing changed: nothing sent";

        ASSERT_TRUE(Recorder().Control("status 2642 1"));
        const std::size_t told = Operator().Messages().size();
        Type(days, QStringLiteral("60"));
        Apply(setup);
        ExpectRefusedForTheRead(setup, setupdlg::Slot::Storage, 2643, told, sends + 1);
        ASSERT_TRUE(Recorder().Control("status 2642 0"));
    });
}

// The record page: an OK that changed only the cameras' recording values
// sends no "send only modified" setting. The setting the operator changes is
// built onto the recorder's read then: refused while that read fails, sent
// once it answers.
TEST_F(TwoOperatorSetupFlows, TheSendOnlyModifiedSettingGoesOnlyWhenChanged)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup, OtherClient& other) {
        Click(Child<QToolButton>(&setup, kRecordGroupButton));
        ShowTab(setup, 1);
        auto* page = dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
        ASSERT_NE(page, nullptr);
        auto* onlyModified = Child<QCheckBox>(page->Page().Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
        ASSERT_NE(onlyModified, nullptr);
        const qsizetype options = Recorder().Count(2617);
        const qsizetype servers = Recorder().Count(2609);
        ASSERT_TRUE(page->Grid()->Grid().SetCurrentRow(0));
        page->Grid()->SetValue(0, recgrid::kIFrame, platform::Variant(40));
        page->OnModified(CRecorgSetup::IDC_GRID, recgrid::kIFrame, platform::Variant(40));
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2609, servers + 1)) << "the cameras' values go";
        EXPECT_EQ(Recorder().Count(2617), options) << "the setting nobody changed does not";

        ASSERT_TRUE(Recorder().Control("status 2624 1"));
        const std::size_t told = Operator().Messages().size();
        const bool wanted = !onlyModified->isChecked();
        Click(onlyModified);
        Apply(setup);
        ExpectRefusedForTheRead(setup, setupdlg::Slot::RecordSetup, 2617, told, options);
        ASSERT_TRUE(Recorder().Control("status 2624 0"));

        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2617, options + 1));
        const std::optional<QString> held = other.Read(2624);
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, QStringLiteral("<send_only_modified><record_value>%1</record_value></send_only_modified>")
                             .arg(wanted ? 1 : 0));
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup));
    });
}

// The network page's MPEG-TS destinations: the operator renames one in the
// streaming dialog while another operator adds a destination "Lobby"; the
// servers configuration that carries the destinations goes with his name
// onto the recorder's list as it is then, the other's destination kept.
TEST_F(TwoOperatorSetupFlows, AnEditedDestinationCallsForTheServersConfiguration)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup, OtherClient& other) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        RenameFirstDestination(Operator(), configure, QStringLiteral("Desk"));
        ASSERT_TRUE(setup.IsSlotMarked(setupdlg::Slot::Network));
        const std::optional<QString> destinations = other.Read(2668);
        ASSERT_TRUE(destinations);
        QString added = *destinations;
        added.replace(QStringLiteral("</mpeg_ts_receiver_list>"),
                      QStringLiteral("<ts_receiver id=\"3\"><name>Lobby</name><address>192.168.10.41</address>"
                                     "<port>5008</port></ts_receiver></mpeg_ts_receiver_list>"));
        ASSERT_NE(added, *destinations);
        ASSERT_TRUE(other.Write(2609, QStringLiteral("<srv_config><apply_mask>256</apply_mask>%1</srv_config>")
                                          .arg(added.mid(added.indexOf(QStringLiteral("<mpeg_ts_receiver_list"))))));
        const qsizetype servers = Recorder().Count(2609);
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2609, servers + 1));
        const QString sent = Recorder().LastPayload(2609);
        EXPECT_EQ(MaskOf(sent) & kMpegTsMask, kMpegTsMask) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("<name>Desk</name>"))) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("<name>Video wall</name>"))) << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("<name>Lobby</name>"))) << "the other's destination stays: "
                                                                          << sent.toStdString();
        const std::optional<QString> now = other.Read(2668);
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->contains(QStringLiteral("<name>Desk</name>")) && now->contains(QStringLiteral("<name>Lobby</name>")))
            << now->toStdString();
        EXPECT_EQ(Recorder().Count(2628), 0) << "no network value changed";
        ASSERT_TRUE(Settled(program));
    });
}

// A Network-page change of the recorder's base port drops the link on
// purpose; the operator moves the recorder in NVR registration and the
// program connects there anew. When that link is lost later, the System page
// waits for it as for any loss, and its settings go once it is back.
TEST_F(TwoOperatorSetupFlows, AConnectionMadeAnewEndsTheNetworkChangesDrop)
{
    RecorderProcess moved;
    ASSERT_TRUE(StartAnotherRecorder(moved, QStringLiteral("moved")));
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kNetworkGroupButton));
                auto* port = Child<QLineEdit>(setup.Pages().network->Page().Window(), CNetworkSetup::kPortControl);
                ASSERT_NE(port, nullptr);
                ASSERT_TRUE(WaitUntil([&] { return port->text() == QString::number(Recorder().Port()); }, kStateWait));
                Operator().AnswerMessage(kLostQuestion, platform::IDOK);
                Type(port, QString::number(moved.Port()));
            },
            platform::IDOK));
        ASSERT_TRUE(program.WaitForStatus(QStringLiteral("Disconnected")));
        const qsizetype configured = ConfiguredCount();
        MoveInRegistration(program, moved.Port(), RegistrationChange::Modify);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected at the new port";

        const std::size_t told = Operator().Messages().size();
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup again"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kSystemGroupButton));
                auto* page = dynamic_cast<CSystemSetup*>(setup.Pages().system.get());
                ASSERT_NE(page, nullptr);
                ASSERT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, kStateWait));
                auto* server = Child<QLineEdit>(page->Window(), CSystemSetup::kNtpServer);
                ASSERT_NE(server, nullptr);
                // The recorder is away for a moment (looked for among the
                // statuses shown: a busy machine may show the return first).
                const qsizetype statuses = StatusesShown().size();
                ASSERT_TRUE(moved.Control("away 3"));
                ASSERT_TRUE(
                    WaitUntil([&] { return StatusesShown().mid(statuses).contains(kUnreachable); }, kStateWait))
                    << StatusesShown().mid(statuses).join(u" | ").toStdString();
                server->setFocus();
                server->selectAll();
                QTest::keyClicks(server, QStringLiteral("back.ntp"));
                Apply(setup);
                ASSERT_TRUE(moved.WaitForCommands(2632, 1)) << "sent once the link is back";
                ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, kStateWait));
            },
            platform::IDCANCEL));
        EXPECT_FALSE(ToldSince(told, QStringLiteral("made anew after the network change")))
            << ToldSince(told, QStringLiteral("made anew after the network change"))->toStdString();
        EXPECT_TRUE(moved.LastPayload(2632).contains(QStringLiteral("<server>back.ntp</server>")))
            << moved.LastPayload(2632).toStdString();
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace twooperators
}  // namespace flows
