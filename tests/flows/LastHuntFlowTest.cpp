// Four windows tried from outside against recorders whose documents hold what
// the client does not show or would not give itself: the cameras' user lists
// under a camera text edited in NVR remote setup, MPEG-TS destinations the
// operator did not touch while he renames, adds and deletes others, the
// network page's values around one edited port, and schedules whose slots
// hold time 0 or a time while disabled. After each apply the document the
// recorder received (and holds) is compared, as XML, with the one it held
// just before: they may differ only where the operator edited.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "SetupHuntFixture.h"
#include "app/FrameCommands.h"
#include "events/GeneralScheduleDlg.h"
#include "link/NetworkMngr.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraRegistration.h"
#include "setup/ConfigMPEGTS.h"
#include "setup/NetworkSetup.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPages.h"

namespace flows {
namespace lasthunt {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

// The two documents are one beyond the nodes each side's XPaths select.
::testing::AssertionResult AlikeBeyond(const QString& held, const QString& sent, const QStringList& heldPlaces,
                                       const QStringList& sentPlaces, const char* heldFrom = "/",
                                       const char* sentFrom = "/")
{
    const std::string a = CanonicalDocument(held, heldPlaces, heldFrom);
    const std::string b = CanonicalDocument(sent, sentPlaces, sentFrom);
    if (a == b && !a.empty() && a[0] != '(')
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    const std::size_t from = at > 100 ? at - 100 : 0;
    return ::testing::AssertionFailure() << "beyond the edit the documents differ:\n held: " << a.substr(from, 400)
                                         << "\n sent: " << b.substr(from, 400);
}

class LastHuntFlows : public SetupHuntFlow {
protected:
    QString SentLast(int code) { return UnescapedPayload(Recorder().LastPayload(code)); }

    void ModifyCameraText(CSetupDlg& setup, const QString& camera, int field, const QString& text)
    {
        QTreeWidget* cameras = SetupCameraList(setup);
        ASSERT_NE(cameras, nullptr);
        int row = -1;
        for (int i = 0; i < cameras->topLevelItemCount(); ++i)
            if (cameras->topLevelItem(i)->text(0) == camera)
                row = i;
        ASSERT_GE(row, 0) << camera.toStdString();
        cameras->clearSelection();
        cameras->setCurrentItem(cameras->topLevelItem(row));
        bool ran = false;
        Operator().Expect<CAddCamera>(QStringLiteral("camera dialog"),
                                      std::function<int(CAddCamera&)>([&](CAddCamera& dialog) {
                                          ran = true;
                                          Show(&dialog);
                                          Type(Child<QLineEdit>(&dialog, field), text);
                                          Click(Child<QAbstractButton>(&dialog, AddCameraId::Ok));
                                          return dialog.result();
                                      }));
        Click(SetupCameraButton(setup, CCameraRegistration::IDC_MODIFY));
        Operator().Withdraw(QStringLiteral("camera dialog"));
        ASSERT_TRUE(ran) << "the Modify camera dialog opened";
    }
};

// ---- The cameras' users --------------------------------------------------------------------------------

// The recorder's cameras list users the client has no account for, users
// with attributes it does not know, a user named twice and one whose name
// differs from the administrator's in case. The operator changes the
// Lobby's third user text and applies, then the Yard's first and applies:
// each servers configuration is the recorder's list with that one text
// changed, every camera's users as the recorder holds them.
TEST_F(LastHuntFlows, UsersTheClientHasNoAccountForGoBackAsHeldUnderACamerasText)
{
    EditReply(2608, [](QString& text) {
        ReplaceIn(text, QStringLiteral("<name>Front door</name>"),
                  QStringLiteral("<users><user name=\"admin\"/><user name=\"operator\"/></users>"),
                  QStringLiteral("<users scope=\"site\"><user name=\"admin\" level=\"3\"/><user name=\"operator\" "
                                 "rights=\"live\"/><user name=\"guest\"/></users>"));
        ReplaceIn(text, QStringLiteral("<name>Lobby</name>"),
                  QStringLiteral("<users><user name=\"admin\"/><user name=\"operator\"/></users>"),
                  QStringLiteral("<users><user name=\"Admin\"/><user name=\"admin\"/><user name=\"operator\"/>"
                                 "<user name=\"operator\"/><user name=\"night shift\"/></users>"));
        ReplaceIn(text, QStringLiteral("<name>Yard</name>"), QStringLiteral("<users><user name=\"admin\"/></users>"),
                  QStringLiteral("<users><user name=\"guard\" expires=\"2027-01-01\"/><user name=\"admin\"/></users>"));
    });
    InWindow<CSetupDlg>(cmd::kNvrRemoteSetup, [&](Program& program, CSetupDlg& setup) {
        const std::size_t told = Operator().Messages().size();
        const struct {
            const char* camera;
            int field;
            const char* text;
            const char* place;
        } edits[] = {
            {"Lobby", AddCameraId::UserInfo3, "Back office", "//server[name='Lobby']/user_info3"},
            {"Yard", AddCameraId::UserInfo1, "Gate", "//server[name='Yard']/user_info1"},
        };
        for (const auto& edit : edits) {
            SCOPED_TRACE(edit.camera);
            const QString before = Held(2608);
            ModifyCameraText(setup, QString::fromUtf8(edit.camera), edit.field, QString::fromUtf8(edit.text));
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString sent = SentLast(2609);
            EXPECT_TRUE(sent.contains(QStringLiteral(">%1<").arg(QString::fromUtf8(edit.text)))) << sent.toStdString();
            const QStringList place{QString::fromUtf8(edit.place)};
            EXPECT_TRUE(AlikeBeyond(before, sent, place, place, "//server_list", "//server_list"))
                << "sent";
            EXPECT_TRUE(AlikeBeyond(before, Held(2608), place, place, "//server_list",
                                    "//server_list"))
                << "held afterwards";
        }
        // A camera added: the recorder's cameras go as held, the new one after them.
        const QString before = Held(2608);
        bool ran = false;
        Operator().Expect<CAddCamera>(QStringLiteral("camera dialog"),
                                      std::function<int(CAddCamera&)>([&](CAddCamera& dialog) {
                                          ran = true;
                                          Show(&dialog);
                                          Type(Child<QLineEdit>(&dialog, AddCameraId::Name), QStringLiteral("Porch"));
                                          Type(Child<QLineEdit>(&dialog, AddCameraId::Address),
                                               QStringLiteral("10.0.0.77"));
                                          Click(Child<QAbstractButton>(&dialog, AddCameraId::Ok));
                                          return dialog.result();
                                      }));
        Click(SetupCameraButton(setup, CCameraRegistration::IDC_ADD));
        Operator().Withdraw(QStringLiteral("camera dialog"));
        ASSERT_TRUE(ran) << "the Add camera dialog opened";
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        const QString sent = SentLast(2609);
        const QStringList porch{QStringLiteral("//server[name='Porch']")};
        EXPECT_TRUE(sent.contains(QStringLiteral("<name>Porch</name>"))) << sent.toStdString();
        EXPECT_TRUE(AlikeBeyond(before, sent, {}, porch, "//server_list", "//server_list")) << "sent with the new camera";
    });
}

// The Lobby's first user text and its login are longer than the Modify
// camera dialog's fields take. The operator changes its third user text and
// applies: the other texts go whole, as the recorder holds them.
TEST_F(LastHuntFlows, TextsLongerThanTheCameraDialogTakesGoBackWhole)
{
    const QString longText = QStringLiteral("Reception desk ").repeated(20).trimmed();
    EditReply(2608, [&](QString& text) {
        ReplaceIn(text, QStringLiteral("<name>Lobby</name>"), QStringLiteral("<user_info1>Reception desk</user_info1>"),
                  QStringLiteral("<user_info1>%1</user_info1>").arg(longText));
    });
    InWindow<CSetupDlg>(cmd::kNvrRemoteSetup, [&](Program& program, CSetupDlg& setup) {
        const std::size_t told = Operator().Messages().size();
        const QString before = Held(2608);
        ModifyCameraText(setup, QStringLiteral("Lobby"), AddCameraId::UserInfo3, QStringLiteral("Back office"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        const QStringList place{QStringLiteral("//server[name='Lobby']/user_info3")};
        EXPECT_TRUE(AlikeBeyond(before, SentLast(2609), place, place, "//server_list", "//server_list")) << "sent";
    });
}

// ---- MPEG-TS destinations ---------------------------------------------------------------------------

// The recorder's destinations carry what the streaming dialog does not show
// (an attribute of the list and of a destination, an element it does not
// know, a destination without a port). In one session the operator renames
// "Control room" and applies, adds "Lab" and applies, deletes "Lab" and
// applies, deletes "Control room" and applies: every destination he did not
// touch goes and stays as the recorder held it.
TEST_F(LastHuntFlows, DestinationsTheOperatorDidNotTouchStayAsHeld)
{
    EditReply(2668, [](QString& text) {
        ReplaceIn(text, QString(), QStringLiteral("<mpeg_ts_receiver_list>"),
                  QStringLiteral("<mpeg_ts_receiver_list site=\"north\">"));
        ReplaceIn(text, QString(), QStringLiteral("<ts_receiver id=\"2\">"),
                  QStringLiteral("<ts_receiver id=\"2\" ttl=\"8\">"));
        ReplaceIn(text, QString(), QStringLiteral("<port>5006</port>"),
                  QStringLiteral("<port>5006</port><protocol>udp</protocol>"));
        ReplaceIn(text, QString(), QStringLiteral("</mpeg_ts_receiver_list>"),
                  QStringLiteral("<ts_receiver id=\"9\"><name>Spare</name><address>10.1.1.1</address></ts_receiver>"
                                 "</mpeg_ts_receiver_list>"));
    });
    InWindow<CSetupDlg>(cmd::kNvrRemoteSetup, [&](Program& program, CSetupDlg& setup) {
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        const std::size_t told = Operator().Messages().size();
        auto inStreaming = [&](const std::function<void(CConfigMPEGTS&)>& work) {
            bool ran = false;
            Operator().Expect<CConfigMPEGTS>(QStringLiteral("streaming"), [&](CConfigMPEGTS& dialog) {
                ran = true;
                Show(&dialog);
                work(dialog);
                Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                return dialog.result();
            });
            Click(configure);
            Operator().Withdraw(QStringLiteral("streaming"));
            EXPECT_TRUE(ran) << "the streaming dialog opened";
        };
        auto select = [](CConfigMPEGTS& dialog, const QString& name) {
            QTreeWidget* list = dialog.DestinationList();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (list->topLevelItem(i)->text(1) == name) {
                    list->setCurrentItem(list->topLevelItem(i));
                    return true;
                }
            return false;
        };
        auto remove = [&](const QString& name) {
            inStreaming([&](CConfigMPEGTS& dialog) {
                ASSERT_TRUE(select(dialog, name)) << name.toStdString();
                Click(Child<QAbstractButton>(&dialog, CConfigMPEGTS::kDelete));
            });
        };
        const QStringList untouched{QStringLiteral("//ts_receiver[@id='1']")};
        const QString added = QStringLiteral("//ts_receiver[name='Lab']");
        const struct {
            const char* what;
            std::function<void()> edit;
            QStringList heldPlaces, sentPlaces;  // beyond them the lists are one
        } steps[] = {
            {"renamed", [&] { RenameDestination(Operator(), configure, QStringLiteral("Control room"), QStringLiteral("Desk")); },
             untouched, untouched},
            {"added",
             [&] {
                 Operator().Expect<CEditMPEGTSReceiverDlg>(QStringLiteral("destination"), [&](CEditMPEGTSReceiverDlg& dialog) {
                     Show(&dialog);
                     Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kAddress), QStringLiteral("10.2.2.2"));
                     Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kPort), QStringLiteral("6000"));
                     Type(Child<QLineEdit>(&dialog, CEditMPEGTSReceiverDlg::kName), QStringLiteral("Lab"));
                     Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                     return dialog.result();
                 });
                 inStreaming([&](CConfigMPEGTS& dialog) { Click(Child<QAbstractButton>(&dialog, CConfigMPEGTS::kAdd)); });
                 Operator().Withdraw(QStringLiteral("destination"));
             },
             {}, {added}},
            {"added deleted", [&] { remove(QStringLiteral("Lab")); }, {added}, {}},
            {"renamed deleted", [&] { remove(QStringLiteral("Desk")); }, untouched, {}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            const QString before = Held(2668);
            step.edit();
            ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString sent = SentLast(2609);
            EXPECT_TRUE(AlikeBeyond(before, sent, step.heldPlaces, step.sentPlaces, "/mpeg_ts_receiver_list",
                                    "/srv_config/mpeg_ts_receiver_list"))
                << "sent: " << sent.left(1200).toStdString();
            const QString after = Held(2668);
            EXPECT_TRUE(AlikeBeyond(before, after, step.heldPlaces, step.sentPlaces)) << "held: " << after.toStdString();
        }
    });
}

// ---- The network page -----------------------------------------------------------------------------------

struct NetworkHeld {
    const char* name;
    std::function<void(QString&)> edit;
};

// Values the page would not take as typed: fields left empty, an address
// longer than its field takes typed, a host name for a DNS server, addresses
// with a tab or a blank in them or too few parts, addresses of zeros, ports
// out of the range a field takes.
const std::vector<NetworkHeld>& NetworkHolds()
{
    static const std::vector<NetworkHeld> holds{
        {"EmptyGatewayAndDns",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<sec_dns>8.8.8.8</sec_dns>"), QStringLiteral("<sec_dns></sec_dns>"));
             ReplaceIn(text, QString(), QStringLiteral("<local_gat>192.168.10.1</local_gat>"),
                       QStringLiteral("<local_gat/>"));
         }},
        {"AddressLongerThanTheFieldTakesTyped",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<local_ip>192.168.10.2</local_ip>"),
                       QStringLiteral("<local_ip> 192.168.010.002 </local_ip>"));
         }},
        {"OtherSpellings",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<prim_dns>192.168.10.1</prim_dns>"),
                       QStringLiteral("<prim_dns>dns.site.example</prim_dns>"));
             ReplaceIn(text, QString(), QStringLiteral("<sec_dns>8.8.8.8</sec_dns>"),
                       QStringLiteral("<sec_dns>\t8.8.8.8</sec_dns>"));
             ReplaceIn(text, QString(), QStringLiteral("<local_gat>192.168.10.1</local_gat>"),
                       QStringLiteral("<local_gat>192.168. 10.1</local_gat>"));
             ReplaceIn(text, QString(), QStringLiteral("<local_sub>255.255.255.0</local_sub>"),
                       QStringLiteral("<local_sub>255.255.255</local_sub>"));
         }},
        {"AddressesAllZero",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("<sec_dns>8.8.8.8</sec_dns>"),
                       QStringLiteral("<sec_dns>0.0.0.0</sec_dns>"));
             ReplaceIn(text, QString(), QStringLiteral("<local_gat>192.168.10.1</local_gat>"),
                       QStringLiteral("<local_gat>0.0.0.0</local_gat>"));
         }},
        {"PortsOutOfRange",
         [](QString& text) {
             ReplaceIn(text, QString(), QStringLiteral("relay=\"2323\""), QStringLiteral("relay=\"0\""));
             ReplaceIn(text, QString(), QStringLiteral("rtsp=\"554\""), QStringLiteral("rtsp=\"70000\""));
         }},
    };
    return holds;
}

class LastHuntNetworkFlows : public LastHuntFlows, public ::testing::WithParamInterface<std::size_t> {};

// The operator sets the HTTP port to 8080 and applies: the apply is not
// refused for a value he did not touch, and the network write is the
// recorder's document with that port alone changed.
TEST_P(LastHuntNetworkFlows, AnApplyOfTheHttpPortSendsTheOtherValuesAsHeld)
{
    const NetworkHeld& hold = NetworkHolds()[GetParam()];
    EditReply(2627, hold.edit);
    InWindow<CSetupDlg>(cmd::kNvrRemoteSetup, [&](Program& program, CSetupDlg& setup) {
        Click(Child<QToolButton>(&setup, kNetworkGroupButton));
        QWidget* network = setup.Pages().network->Page().Window();
        ASSERT_NE(network, nullptr);
        auto* http = Child<QLineEdit>(network, CNetworkSetup::kPortHttp);
        ASSERT_NE(http, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return http->text() == QStringLiteral("80"); }, kStateWait)) << http->text().toStdString();
        const std::size_t told = Operator().Messages().size();
        const QString before = Held(2627);
        Type(http, QStringLiteral("8080"));
        ASSERT_TRUE(ApplyAndSettle(setup, program, 2628)) << "told: " << Told(told);
        EXPECT_TRUE(NeverRefused(told));
        const QString sent = SentLast(2628);
        const QStringList port{QStringLiteral("/network/port/@http")};
        EXPECT_TRUE(AlikeBeyond(before, sent, port, port)) << "sent: " << sent.toStdString();
        EXPECT_TRUE(sent.contains(QStringLiteral("http=\"8080\""))) << sent.toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P(Held, LastHuntNetworkFlows, ::testing::Range<std::size_t>(0, NetworkHolds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(NetworkHolds()[info.param].name);
                         });

// ---- Schedules ----------------------------------------------------------------------------------------

// "Office hours" holds an enabled specific time of 0 and a disabled one with
// a time, and its daily time disabled but set; "Night round" holds an
// enabled slot at 0 after its two. The operator takes Friday off "Office
// hours" and applies, then renames "Night round" and applies: each write is
// the recorder's schedules with that one field changed, every slot as held.
TEST_F(LastHuntFlows, SlotsHeldAtTimeZeroGoBackAsHeldUnderAnotherEdit)
{
    EditReply(2667, [](QString& text) {
        const QString office = QStringLiteral("<name>Office hours</name>");
        ReplaceIn(text, office, QStringLiteral("<daily enabled=\"1\">0</daily>"),
                  QStringLiteral("<daily enabled=\"0\">30600</daily>"));
        ReplaceIn(text, office, QStringLiteral("<specific_time id=\"0\" enabled=\"0\">0</specific_time>"),
                  QStringLiteral("<specific_time id=\"0\" enabled=\"1\">0</specific_time>"));
        ReplaceIn(text, office, QStringLiteral("<specific_time id=\"1\" enabled=\"0\">0</specific_time>"),
                  QStringLiteral("<specific_time id=\"1\" enabled=\"0\">946771200</specific_time>"));
        ReplaceIn(text, QStringLiteral("<name>Night round</name>"),
                  QStringLiteral("<specific_time id=\"2\" enabled=\"0\">0</specific_time>"),
                  QStringLiteral("<specific_time id=\"2\" enabled=\"1\">0</specific_time>"));
    });
    InWindow<CGeneralScheduleDlg>(cmd::kScheduleSetup, [&](Program&, CGeneralScheduleDlg& dialog) {
        ASSERT_TRUE(dialog.IsLoaded());
        const std::size_t told = Operator().Messages().size();
        const QString office = QStringLiteral("/general_schedule/schedule[@id='1700000001']");
        const QString night = QStringLiteral("/general_schedule/schedule[@id='1700000002']");
        const struct {
            const char* what;
            int row;
            std::function<void()> edit;
            QString place;
        } steps[] = {
            {"Friday", 0, [&] { dialog.DayBox(5)->click(); }, office + QStringLiteral("/weekly_mask")},
            {"renamed", 1,
             [&] {
                 if (!dialog.RenameEdit())
                     dialog.RenameInPlace();
                 ASSERT_TRUE(WaitUntil([&] { return dialog.RenameEdit() != nullptr; }, kQuickWait));
                 dialog.RenameEdit()->setText(QStringLiteral("Late round"));
                 QTest::keyClick(dialog.RenameEdit(), Qt::Key_Return);
             },
             night + QStringLiteral("/name")},
            {"slot ticked", 0, [&] { dialog.SlotBox(3)->click(); },
             office + QStringLiteral("/specific_time[@id='3']/@enabled")},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            dialog.List()->setCurrentItem(dialog.List()->topLevelItem(step.row));
            const QString before = Held(2667);
            step.edit();
            const qsizetype sends = Recorder().Count(2666);
            Click(Child<QAbstractButton>(&dialog, CGeneralScheduleDlg::IDC_APPLY));
            ASSERT_TRUE(Recorder().WaitForCommands(2666, sends + 1)) << "told: " << Told(told);
            EXPECT_TRUE(NeverRefused(told));
            const QString sent = SentLast(2666);
            EXPECT_TRUE(AlikeBeyond(before, sent, {step.place}, {step.place})) << "sent: " << sent.toStdString();
            EXPECT_TRUE(AlikeBeyond(before, Held(2667), {step.place}, {step.place})) << "held afterwards";
        }
    });
}

// ---- What the client keeps for the recorder, across a restart ---------------------------------------

// In NVR remote setup the operator deletes the recorder's four cameras, adds
// "Gate" and applies; the program closes and starts again. The list the
// recorder holds after his apply is its own in both runs: nobody is told that
// the recorder has none of the cameras the client keeps for it.
TEST_F(LastHuntFlows, CamerasTheOperatorReplacedAreTheRecordersOwnAfterARestart)
{
    const QString otherCameras = QStringLiteral("has none of the cameras the client keeps");
    WriteConnectedInstallation();
    int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(WaitForStorageStatus(program));
        ASSERT_TRUE(Settled(program));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                QTreeWidget* cameras = SetupCameraList(setup);
                ASSERT_NE(cameras, nullptr);
                while (cameras->topLevelItemCount() > 0) {
                    const int count = cameras->topLevelItemCount();
                    cameras->clearSelection();
                    cameras->setCurrentItem(cameras->topLevelItem(0));
                    Operator().AnswerMessage(QStringLiteral("really want to remove"), platform::IDYES);
                    Click(SetupCameraButton(setup, CCameraRegistration::IDC_DELETE));
                    ASSERT_EQ(cameras->topLevelItemCount(), count - 1);
                }
                bool ran = false;
                Operator().Expect<CAddCamera>(QStringLiteral("camera dialog"),
                                              std::function<int(CAddCamera&)>([&](CAddCamera& dialog) {
                                                  ran = true;
                                                  Show(&dialog);
                                                  Type(Child<QLineEdit>(&dialog, AddCameraId::Name), QStringLiteral("Gate"));
                                                  Type(Child<QLineEdit>(&dialog, AddCameraId::Address),
                                                       QStringLiteral("10.0.0.77"));
                                                  Click(Child<QAbstractButton>(&dialog, AddCameraId::Ok));
                                                  return dialog.result();
                                              }));
                Click(SetupCameraButton(setup, CCameraRegistration::IDC_ADD));
                Operator().Withdraw(QStringLiteral("camera dialog"));
                ASSERT_TRUE(ran);
                const std::size_t told = Operator().Messages().size();
                ASSERT_TRUE(ApplyAndSettle(setup, program, 2609)) << Told(told);
                EXPECT_TRUE(NeverRefused(told));
            },
            platform::IDOK));
        ASSERT_TRUE(WaitUntil([&] { return program.CameraNames() == QStringList{QStringLiteral("Gate")}; }, kStateWait))
            << program.CameraNames().join(u", ").toStdString();
        EXPECT_FALSE(Operator().ToldSince(0, otherCameras)) << Operator().ToldSince(0, otherCameras)->toStdString();
    });
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(Held(2608).contains(QStringLiteral("<name>Gate</name>")));
    const std::size_t firstRun = Operator().Messages().size();
    code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Settled(program));
        EXPECT_TRUE(WaitUntil([&] { return program.CameraNames() == QStringList{QStringLiteral("Gate")}; }, kStateWait))
            << program.CameraNames().join(u", ").toStdString();
        EXPECT_FALSE(Operator().ToldSince(firstRun, otherCameras)) << Operator().ToldSince(firstRun, otherCameras)->toStdString();
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace lasthunt
}  // namespace flows
