// The servers configuration the program sends is the recorder's own list with
// the operator's camera edits in place, played through the program against
// the simulator (which answers a written list on 2608): one operator adding a
// camera, applying, deleting it again and applying in one NVR remote setup
// session is never refused; a camera's user text changed in the Modify camera
// dialog leaves the recorder's names of alarm outputs and sensor inputs, its
// events and its backward audio as they are; the values the record page
// fetched from the cameras as it opened go only with that page's apply; and
// two operators adding a camera at once keep both, each where the recorder
// put it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "registration/AddCameraDlg.h"
#include "registration/AddCameraRules.h"
#include "registration/CameraRegistration.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "view/SetupPages.h"

namespace flows {
namespace serversconfig {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;

constexpr int kLobbyRow = 1;
const QString kChanged = QStringLiteral("changed while this window was open");

// The names of the cameras of a servers configuration, in order.
QStringList NamesOf(const QString& list)
{
    static const QRegularExpression name(QStringLiteral("<server\\b[^>]*>\\s*<name>([^<]*)</name>"));
    QStringList names;
    for (const QRegularExpressionMatch& m : name.globalMatch(list))
        names << m.captured(1);
    return names;
}

// The ids of the cameras of a servers configuration, in order.
QStringList IdsOf(const QString& list)
{
    static const QRegularExpression id(QStringLiteral("<server\\b[^>]*\\bid=\"([^\"]*)\""));
    QStringList ids;
    for (const QRegularExpressionMatch& m : id.globalMatch(list))
        ids << m.captured(1);
    return ids;
}

// An element's text without what is no value: the layout between elements
// and the form of an empty element.
QString Canonical(QString element)
{
    static const QRegularExpression layout(QStringLiteral(">\\s+<"));
    static const QRegularExpression empty(QStringLiteral("<([A-Za-z_][\\w.-]*)([^<>]*)></\\1>"));
    element.replace(layout, QStringLiteral("><"));
    element.replace(QStringLiteral(" />"), QStringLiteral("/>"));
    element.replace(empty, QStringLiteral("<\\1\\2/>"));
    return element;
}

class ServersConfigFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // The program connected, NVR remote setup open for `operate`; then cancelled.
    void InRemoteSetup(const std::function<void(Program&, CSetupDlg&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) { operate(program, setup); }, platform::IDCANCEL))
                << "NVR remote setup opened";
        });
        EXPECT_EQ(code, 1);
    }
    // The camera page shown: its list of cameras.
    QTreeWidget* CameraList(CSetupDlg& setup) { return SetupCameraList(setup); }
    QAbstractButton* CameraButton(CSetupDlg& setup, int id) { return SetupCameraButton(setup, id); }
    // The Add or Modify camera dialog, as the operator fills it.
    void ExpectCameraDialog(const std::function<void(CAddCamera&)>& fill)
    {
        Operator().Expect<CAddCamera>(QStringLiteral("camera dialog"), std::function<int(CAddCamera&)>(
                                                                           [fill](CAddCamera& dialog) {
                                                                               Show(&dialog);
                                                                               fill(dialog);
                                                                               Click(Child<QAbstractButton>(
                                                                                   &dialog, AddCameraId::Ok));
                                                                               return dialog.result();
                                                                           }));
    }
    void AddCamera(CSetupDlg& setup, const QString& name, const QString& address)
    {
        ExpectCameraDialog([&](CAddCamera& dialog) {
            Type(Child<QLineEdit>(&dialog, AddCameraId::Name), name);
            Type(Child<QLineEdit>(&dialog, AddCameraId::Address), address);
        });
        Click(CameraButton(setup, CCameraRegistration::IDC_ADD));
        Operator().Withdraw(QStringLiteral("camera dialog"));
    }
    // The operator applies; the servers configuration goes and the recorder took it.
    void ApplyAndSettle(CSetupDlg& setup, const Program& program)
    {
        const qsizetype sent = Recorder().Count(2609);
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sent + 1));
        ASSERT_TRUE(WaitUntil(
            [&] {
                CNetworkMngr* manager = program.View().NetworkManager();
                return manager && manager->PendingCommands().empty();
            },
            kStateWait));
    }
    // The recorder's list now, as another client reads it.
    QString RecorderList()
    {
        OtherClient other(Recorder().Port());
        return other.Read(2608).value_or(QString());
    }
    std::string Told(std::size_t from)
    {
        QStringList texts;
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            texts << Operator().Messages()[i].text;
        return texts.join(u" | ").toStdString();
    }
    // The 2613 reply: the Front door's recording stream as its camera reports it.
    void FrontDoorReports(const QString& bitrate)
    {
        QFile file(RepliesFolder() + QStringLiteral("/2613.xml"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const qsizetype first = text.indexOf(QStringLiteral("<bitrate>4096</bitrate>"));
        ASSERT_GE(first, 0);
        text.replace(first, 23, QStringLiteral("<bitrate>%1</bitrate>").arg(bitrate));
        apptest::WriteBytes(file.fileName(), text.toUtf8());
    }
};

// One operator, one NVR remote setup session, nobody else on the recorder:
// a camera added and applied, then deleted and applied; the recording page
// applied twice. Each goes; nothing is refused.
TEST_F(ServersConfigFlows, OneOperatorAppliesAgainAndAgainInOneSession)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        const std::size_t told = Operator().Messages().size();
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        ASSERT_EQ(cameras->topLevelItemCount(), 4);
        AddCamera(setup, QStringLiteral("Gate"), QStringLiteral("10.0.0.77"));
        ASSERT_EQ(cameras->topLevelItemCount(), 5);
        ApplyAndSettle(setup, program);
        const QStringList withGate = kCameraNames + QStringList{QStringLiteral("Gate")};
        EXPECT_EQ(NamesOf(RecorderList()), withGate);

        cameras->setCurrentItem(cameras->topLevelItem(4));
        Operator().AnswerMessage(QStringLiteral("really want to remove"), platform::IDYES);
        Click(CameraButton(setup, CCameraRegistration::IDC_DELETE));
        ASSERT_EQ(cameras->topLevelItemCount(), 4);
        ApplyAndSettle(setup, program);
        EXPECT_EQ(NamesOf(RecorderList()), kCameraNames) << Told(told);

        Click(Child<QToolButton>(&setup, kRecordGroupButton));
        ShowTab(setup, 1);
        auto* record = dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
        ASSERT_NE(record, nullptr);
        for (const int iframe : {40, 45}) {
            ASSERT_TRUE(record->Grid()->Grid().SetCurrentRow(kFrontDoorRow));
            record->Grid()->SetValue(kFrontDoorRow, recgrid::kIFrame, platform::Variant(iframe));
            record->OnModified(CRecorgSetup::IDC_GRID, recgrid::kIFrame, platform::Variant(iframe));
            ApplyAndSettle(setup, program);
            EXPECT_TRUE(ConfiguredCamera(RecorderList(), QStringLiteral("Front door"))
                            .contains(QStringLiteral("<iframe>%1</iframe>").arg(iframe)))
                << Told(told);
        }
        EXPECT_FALSE(Told(told).find(kChanged.toStdString()) != std::string::npos) << Told(told);
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::Cameras));
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup));
    });
}

// The Modify camera dialog used to change the Front door's user text alone:
// the recorder keeps "Door lock", "Siren" and "Door contact" (the record-info
// reply counts no alarm output or sensor input), the camera's two events,
// no schedule is added, and the hidden backward audio box sends the
// recorder's 0 back.
TEST_F(ServersConfigFlows, AUserTextChangedInTheModifyDialogLeavesTheRecordersOtherValues)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        const QString before = RecorderList();
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        cameras->setCurrentItem(cameras->topLevelItem(kFrontDoorRow));
        ExpectCameraDialog([](CAddCamera& dialog) {
            auto* backAudio = Child<QCheckBox>(&dialog, AddCameraId::UseBackAudio);
            EXPECT_TRUE(backAudio == nullptr || backAudio->isHidden()) << "the box shows for ONVIF cameras only";
            Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo1), QStringLiteral("Main gate"));
        });
        Click(CameraButton(setup, CCameraRegistration::IDC_MODIFY));
        Operator().Withdraw(QStringLiteral("camera dialog"));
        ApplyAndSettle(setup, program);
        const QString door = ConfiguredCamera(Recorder().LastPayload(2609), QStringLiteral("Front door"));
        EXPECT_TRUE(door.contains(QStringLiteral("<user_info1>Main gate</user_info1>"))) << door.toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<alarm>Door lock</alarm><alarm>Siren</alarm>"))) << door.toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<sensor>Door contact</sensor>"))) << door.toStdString();
        EXPECT_EQ(door.count(QStringLiteral("<event>")), 2) << door.toStdString();
        EXPECT_FALSE(door.contains(QStringLiteral("<shedul>"))) << door.toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<use_backward_audio>0</use_backward_audio>"))) << door.toStdString();
        const QString after = RecorderList();
        EXPECT_EQ(NamesOf(after), kCameraNames);
        for (const QString& name : {QStringLiteral("Lobby"), QStringLiteral("Yard"), QStringLiteral("Loading bay")})
            EXPECT_EQ(Canonical(ConfiguredCamera(after, name)), Canonical(ConfiguredCamera(before, name)))
                << name.toStdString();
    });
}

// With "Get settings whenever Record setup is opened" the record page fetches
// the cameras' values as it opens; the Front door's camera reports another
// bitrate than the recorder holds. An apply of the camera page leaves the
// recorder's bitrate; the record page's apply sends the camera's.
TEST_F(ServersConfigFlows, ValuesFetchedAsTheRecordPageOpensGoOnlyWithItsApply)
{
    FrontDoorReports(QStringLiteral("1536"));
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(WaitForStorageStatus(program));
        // The option, set and applied in one session.
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                ShowTab(setup, 1);
                auto* option = Child<QCheckBox>(setup.Pages().recordSetup->Page().Window(),
                                                CRecorgSetup::IDC_GET_SETTINGS);
                ASSERT_NE(option, nullptr);
                ASSERT_FALSE(option->isChecked());
                Click(option);
                Apply(setup);
                EXPECT_EQ(program.View().State().display.getVideoSettings, 1);
            },
            platform::IDCANCEL));
        const std::size_t told = Operator().Messages().size();
        Operator().Expect(
            QStringLiteral("record wait"), [](QDialog& d) { return d.objectName() == QStringLiteral("RecordWait"); },
            [](QDialog& d) { return d.exec(); });
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup again"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                ShowTab(setup, 1);
                auto* record = dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
                ASSERT_NE(record, nullptr);
                ASSERT_TRUE(WaitUntil([&] { return Recorder().Count(2613) > 0; }, kStateWait)) << "fetched";
                Operator().Withdraw(QStringLiteral("record wait"));

                QTreeWidget* cameras = CameraList(setup);
                ASSERT_NE(cameras, nullptr);
                cameras->setCurrentItem(cameras->topLevelItem(kLobbyRow));
                ExpectCameraDialog([](CAddCamera& dialog) {
                    Type(Child<QLineEdit>(&dialog, AddCameraId::UserInfo3), QStringLiteral("Back office"));
                });
                Click(CameraButton(setup, CCameraRegistration::IDC_MODIFY));
                Operator().Withdraw(QStringLiteral("camera dialog"));
                ApplyAndSettle(setup, program);
                QString door = ConfiguredCamera(RecorderList(), QStringLiteral("Front door"));
                EXPECT_TRUE(door.contains(QStringLiteral("<bitrate>4096</bitrate>")))
                    << "the camera's report went with the camera page: " << door.toStdString();
                EXPECT_TRUE(ConfiguredCamera(RecorderList(), QStringLiteral("Lobby"))
                                .contains(QStringLiteral("<user_info3>Back office</user_info3>")));

                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                ShowTab(setup, 1);
                ASSERT_TRUE(record->Grid()->Grid().SetCurrentRow(kLobbyRow));
                record->Grid()->SetValue(kLobbyRow, recgrid::kIFrame, platform::Variant(40));
                record->OnModified(CRecorgSetup::IDC_GRID, recgrid::kIFrame, platform::Variant(40));
                ApplyAndSettle(setup, program);
                door = ConfiguredCamera(RecorderList(), QStringLiteral("Front door"));
                EXPECT_TRUE(door.contains(QStringLiteral("<bitrate>1536</bitrate>")))
                    << "the record page's apply sends what it showed: " << door.toStdString();
            },
            platform::IDCANCEL));
        EXPECT_EQ(Told(told).find(kChanged.toStdString()), std::string::npos) << Told(told);
    });
    EXPECT_EQ(code, 1);
}

// Two operators add a camera at once: the other operator's goes first; this
// operator's apply keeps it where the recorder put it (its place and id) and
// puts his own after it.
TEST_F(ServersConfigFlows, TwoOperatorsAddingACameraAtOnceKeepBoth)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QTreeWidget* cameras = CameraList(setup);
        ASSERT_NE(cameras, nullptr);
        AddCamera(setup, QStringLiteral("Mine"), QStringLiteral("10.0.0.77"));
        {
            OtherClient other(Recorder().Port());
            ASSERT_TRUE(other.LoggedIn());
            QString theirs = other.Read(2608).value_or(QString());
            ASSERT_TRUE(theirs.contains(QStringLiteral("</server_list>")));
            theirs.replace(QStringLiteral("</server_list>"),
                           QStringLiteral("<server id=\"5\" parmid=\"0\" bias=\"0\"><name>Theirs</name>"
                                          "<connection_state>1</connection_state><group>Outside</group>"
                                          "<address>kelm://10.0.0.88:2220//video1</address></server>"
                                          "</server_list>"));
            theirs = theirs.mid(theirs.indexOf(QStringLiteral("<srv_config")));
            theirs.replace(QStringLiteral("<srv_config>"), QStringLiteral("<srv_config><apply_mask>1</apply_mask>"));
            ASSERT_TRUE(other.Write(2609, theirs));
        }
        const std::size_t told = Operator().Messages().size();
        ApplyAndSettle(setup, program);
        const QString now = RecorderList();
        const QStringList both = kCameraNames + QStringList{QStringLiteral("Theirs"), QStringLiteral("Mine")};
        EXPECT_EQ(NamesOf(now), both) << Told(told);
        EXPECT_EQ(IdsOf(now), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                           QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
    });
}

}  // namespace
}  // namespace serversconfig
}  // namespace flows
