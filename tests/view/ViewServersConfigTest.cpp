// The servers configuration the view sends (2609) is the recorder's list as
// it holds it with the setup dialog's camera edits in place, against the
// simulator answering with the configured recorder's replies (it remembers a
// written list and answers it on 2608): one operator applying again and
// again is never refused (a camera added and applied, then deleted; a
// recording mode the same; a user text twice), an apply of one user text
// leaves every other value of the recorder's (the names of alarm outputs and
// sensor inputs, the events, no schedule added), the values the record page
// fetched from the cameras as it opened go only with its own apply, a camera
// another operator added meanwhile keeps its place, and a hosted control's
// MPEG-TS destination changes only what it chose.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <pugixml.hpp>
#include <sstream>

#include "ViewTestSupport.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "support/OtherClient.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/ViewMessages.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

constexpr int kCamerasMask = 0x1;
constexpr int kRecordingMask = 0x2;
const QString kChanged = QStringLiteral("changed while this window was open");

class ViewServersConfigTest : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The configured recorder's replies, as the simulator gives them.
        const QDir replies(QStringLiteral(WRITE_TABLE_REPLIES_DIR "/recorder"));
        for (const QString& name : replies.entryList({QStringLiteral("*.xml")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(replies.filePath(name), dir.filePath(name))) << name.toStdString();
        testsupport::WriteRecorderReply(dir.path(), 2624,
                                        QStringLiteral("<send_only_modified><record_value>0</record_value>"
                                                       "</send_only_modified>"));
        std::string error;
        sim = StartRecorder(dir.path(), QStringLiteral("commands.log"), &error);
        ASSERT_TRUE(sim) << error;
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    void TearDown() override
    {
        ViewTest::TearDown();
        sim.reset();
        platform::SetPromptService(std::move(previousPrompt));
    }

    // The view connected to the simulator as the frame connects it, its
    // camera list read, the setup dialog's cameras copies of it.
    void Connected()
    {
        Make();
        ViewWindows windows;
        windows.host = &host;
        view->SetWindows(std::move(windows));
        CNvrAppView::ConnectionTimings timings;
        timings.spacingMs = 0;
        timings.disconnectPauseMs = 50;
        timings.retryWaitMs = 100;
        timings.settleMs = 50;
        view->SetConnectionTimings(timings);
        view->SetNetworkManagerOptions(FastOptions());
        ASSERT_TRUE(view->Create(frame.get()));
        view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
        ASSERT_EQ(view->CreateNetworkManager(), 1);
        view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
        host.recorders = {ViewRecorder{0x0000000100000002ull, QStringLiteral("NVR"), QStringLiteral("127.0.0.1"),
                                       sim->Port(), QStringLiteral("admin"), QStringLiteral("pw")}};
        view->OnNvrConnectionState(40, 100, 0);
        ASSERT_TRUE(WaitUntil([&] { return view->State().flags.ready.load() == 1; }, 30s));
        // What the ready flag's step posted (the list corrected after the
        // connection) is taken before the test's first apply, as it is
        // before an operator's.
        QCoreApplication::sendPostedEvents();
        {
            std::lock_guard lock(view->State().cameraLock);
            ASSERT_EQ(view->State().cameras.size(), 4u);
            dialog.CopyFromList(view->State().cameras, 1);
        }
        ViewApplySeams& seams = view->ApplySeams();
        seams.setupCameras = [this] { return &dialog; };
        seams.setupChanged = [this] { return changed; };
        seams.setupChangeMask = [this] { return mask; };
        seams.clearSetupChanged = [this] { changed = false; };
        seams.recordGetVideoSettings = [] { return 0; };
        seams.recordSendOnlyModified = [] { return 0; };
    }

    // A page of the setup dialog applies (its command to the view) with the
    // change mask of its page; the servers configuration it calls for goes
    // and the recorder took it (and the view read the list again).
    void Apply(UINT command, int pageMask)
    {
        const qsizetype before = Logged(2609).size();
        changed = true;
        mask = pageMask;
        EXPECT_EQ(view->ProcessWindowMessage(WM_COMMAND, command, 0), 0) << Told().join(u" | ").toStdString();
        ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() > before; }, 20s)) << "no servers configuration";
        ASSERT_TRUE(WaitUntil([&] { return NothingQueued(); }, 20s));
    }
    bool NothingQueued() const
    {
        CNetworkMngr* manager = view->NetworkManager();
        return manager && manager->PendingCommands().empty();
    }
    // The recorder's list read again by the view, as after its change notice.
    void ReadAgain()
    {
        view->MarkCamerasChanged();
        ASSERT_TRUE(view->EnsureCameraListFresh());
    }
    QStringList Logged(int code) const
    {
        return testsupport::LoggedCommands(dir.filePath(QStringLiteral("commands.log")), code);
    }
    QString LastSent() const
    {
        const QStringList texts = testsupport::SentTexts(dir.filePath(QStringLiteral("commands.log")), 2609);
        return texts.isEmpty() ? QString() : texts.last();
    }
    // The recorder's list now (another client's read).
    QString RecorderList() const
    {
        testsupport::OtherClient other(sim->Port());
        return other.Read(static_cast<int>(kelm::kCmdGetServersConfig)).value_or(QString());
    }
    QStringList Told() const
    {
        QStringList texts;
        for (const auto& shown : prompt->Messages())
            texts << shown.text;
        return texts;
    }
    CCameraInfo& DialogCamera(const QString& name)
    {
        for (auto& camera : dialog.GetList())
            if (camera->GetName() == name)
                return *camera;
        ADD_FAILURE() << "no camera " << name.toStdString() << " in the dialog";
        return *dialog.GetList().front();
    }

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
    CCameraListHolder<CCameraInfo> dialog;
    bool changed = false;
    int mask = 0;
};

// The values of one element of every camera of a document, in order.
QStringList Each(const QString& document, const char* xpath)
{
    pugi::xml_document parsed;
    const QByteArray utf8 = document.toUtf8();
    if (!parsed.load_buffer(utf8.constData(), static_cast<std::size_t>(utf8.size())))
        return {QStringLiteral("(does not parse)")};
    QStringList values;
    for (const pugi::xpath_node& server : parsed.select_nodes("//server_list/server")) {
        QString value;
        for (const pugi::xpath_node& node : server.node().select_nodes(xpath)) {
            std::ostringstream out;
            node.node().print(out, "", pugi::format_raw);
            value += node.attribute() ? QString::fromUtf8(node.attribute().value())
                                      : QString::fromStdString(out.str());
        }
        values << value;
    }
    return values;
}

std::unique_ptr<CCameraInfo> NewCamera(const QString& name, const QString& address)
{
    auto camera = std::make_unique<CCameraInfo>(u"Outside", name, address, u"2220", u"1", 0, u"TCP", u"admin",
                                                u"pw");
    camera->SetModified(1);
    return camera;
}

// A camera added and applied, then deleted and applied, in one opening of
// the setup dialog, nobody else on the recorder: both go, nothing refused.
TEST_F(ViewServersConfigTest, OneOperatorAddsACameraAppliesAndDeletesItAgain)
{
    Connected();
    dialog.GetList().push_back(NewCamera(QStringLiteral("Gate"), QStringLiteral("10.0.0.77")));
    Apply(viewcmd::kCamerasChanged, kCamerasMask);
    EXPECT_EQ(Each(RecorderList(), "name/text()").value(4), QStringLiteral("Gate"));
    ReadAgain();

    dialog.GetList().pop_back();
    Apply(viewcmd::kCamerasChanged, kCamerasMask);
    EXPECT_FALSE(Told().join(u"\n").contains(kChanged)) << Told().join(u"\n").toStdString();
    EXPECT_EQ(Each(RecorderList(), "name/text()"),
              (QStringList{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                           QStringLiteral("Loading bay")}));
}

// A recording mode added to a camera and applied from the record page, then
// deleted and applied again: both go, nothing refused.
TEST_F(ViewServersConfigTest, OneOperatorAddsARecordingModeAppliesAndDeletesItAgain)
{
    Connected();
    DialogCamera(QStringLiteral("Yard")).GetRecordModes().emplace_back(4, 0x2000ull, 0x2000ull,
                                                                       u"Line crossing");  // as the mode editor makes it
    Apply(viewcmd::kApplyRecordValues, kRecordingMask);
    EXPECT_TRUE(Each(RecorderList(), "rec_cfg/legend_list").value(2).contains(QStringLiteral("Line crossing")));
    ReadAgain();

    DialogCamera(QStringLiteral("Yard")).GetRecordModes().pop_back();
    Apply(viewcmd::kApplyRecordValues, kRecordingMask);
    EXPECT_FALSE(Told().join(u"\n").contains(kChanged)) << Told().join(u"\n").toStdString();
    EXPECT_FALSE(Each(RecorderList(), "rec_cfg/legend_list").value(2).contains(QStringLiteral("Line crossing")));
}

// One user text applied twice, the second time before the view read the
// recorder's list again and once more after: each goes, nothing refused.
TEST_F(ViewServersConfigTest, OneOperatorAppliesAgainAndAgain)
{
    Connected();
    for (const QString& text : {QStringLiteral("Gate 1"), QStringLiteral("Gate 2"), QStringLiteral("Gate 3")}) {
        DialogCamera(QStringLiteral("Front door")).SetUserInfo1(text);
        Apply(viewcmd::kCamerasChanged, kCamerasMask);
        EXPECT_EQ(Each(RecorderList(), "user_info1/text()").value(0), text);
        if (text == QStringLiteral("Gate 2"))
            ReadAgain();
    }
    EXPECT_FALSE(Told().join(u"\n").contains(kChanged)) << Told().join(u"\n").toStdString();
}

// An apply that changed one user text: the recorder keeps its names of alarm
// outputs and sensor inputs (the record-info reply counts none of them), its
// two events, and gets no schedule nobody set.
TEST_F(ViewServersConfigTest, AUserTextChangeLeavesTheRecordersOtherValues)
{
    Connected();
    const QString before = RecorderList();
    DialogCamera(QStringLiteral("Front door")).SetUserInfo2(QStringLiteral("Side gate"));
    Apply(viewcmd::kCamerasChanged, kCamerasMask);
    const QString sent = LastSent();
    EXPECT_TRUE(sent.contains(QStringLiteral("<alarm>Door lock</alarm><alarm>Siren</alarm>"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<sensor>Door contact</sensor>"))) << sent.toStdString();
    EXPECT_FALSE(sent.contains(QStringLiteral("<shedul>"))) << sent.toStdString();
    const QString after = RecorderList();
    EXPECT_EQ(Each(after, "rec_cfg/event_list/event").value(0).count(QStringLiteral("<event>")), 2);
    EXPECT_EQ(Each(after, "user_info2/text()").value(0), QStringLiteral("Side gate"));
    for (const char* element : {"alarms_name", "sensors_name", "rec_cfg", "users", "mpeg_ts_streaming", "@id"})
        EXPECT_EQ(Each(after, element), Each(before, element)) << element;
    EXPECT_EQ(Each(after, "name/text()"), Each(before, "name/text()"));
}

// The values the record page fetched from the cameras as it opened are the
// cameras' report: another page's apply does not send them; the record
// page's does.
TEST_F(ViewServersConfigTest, FetchedValuesGoOnlyWithTheRecordPagesApply)
{
    Connected();
    const CameraList shown = CopiesOfCameraList(dialog.GetList());
    CCameraInfo& yard = DialogCamera(QStringLiteral("Yard"));
    yard.SetBitrate(1, yard.GetCurrentStream(1), 1536);  // as the camera reported it
    view->NoteCamerasReport(shown, dialog.GetList());

    DialogCamera(QStringLiteral("Lobby")).SetUserInfo3(QStringLiteral("Back office"));
    Apply(viewcmd::kApplySensorAlarms, kCamerasMask);
    EXPECT_EQ(Each(RecorderList(), "rec_cfg/bitrate/text()").value(2), QStringLiteral("3072"));
    EXPECT_EQ(Each(RecorderList(), "user_info3/text()").value(1), QStringLiteral("Back office"));

    DialogCamera(QStringLiteral("Lobby")).SetUserInfo3(QStringLiteral("Front office"));
    Apply(viewcmd::kApplyRecordValues, kRecordingMask);
    EXPECT_EQ(Each(RecorderList(), "rec_cfg/bitrate/text()").value(2), QStringLiteral("1536"));
    EXPECT_FALSE(Told().join(u"\n").contains(kChanged)) << Told().join(u"\n").toStdString();
}

// Another operator added a camera after this one's dialog opened: this
// operator's camera goes after it, which keeps its place and id.
TEST_F(ViewServersConfigTest, ACameraAnotherOperatorAddedKeepsItsPlace)
{
    Connected();
    QString theirs = RecorderList();
    theirs.replace(QStringLiteral("</server_list>"),
                   QStringLiteral("<server id=\"5\" parmid=\"0\" bias=\"0\"><name>Theirs</name>"
                                  "<address>kelm://10.0.0.88:2220//video1</address></server></server_list>"));
    {
        testsupport::OtherClient other(sim->Port());
        ASSERT_TRUE(other.Write(2609, theirs.mid(theirs.indexOf(QStringLiteral("<srv_config")))));
    }
    dialog.GetList().push_back(NewCamera(QStringLiteral("Mine"), QStringLiteral("10.0.0.77")));
    Apply(viewcmd::kCamerasChanged, kCamerasMask);
    const QString now = RecorderList();
    EXPECT_EQ(Each(now, "name/text()"),
              (QStringList{QStringLiteral("Front door"), QStringLiteral("Lobby"), QStringLiteral("Yard"),
                           QStringLiteral("Loading bay"), QStringLiteral("Theirs"), QStringLiteral("Mine")}));
    EXPECT_EQ(Each(now, "@id").value(4), QStringLiteral("5"));
    EXPECT_EQ(Each(now, "@id").value(5), QStringLiteral("6"));
}

// A hosted control chose an MPEG-TS destination for a camera: the servers
// configuration changes that camera's MPEG-TS values and nothing else.
TEST_F(ViewServersConfigTest, AControlsDestinationChoiceChangesOnlyThat)
{
    Connected();
    // As the program fills it (app/SetupPageFactory.cpp).
    view->ApplySeams().setMPEGTSDestination = [this](const QString& text) -> HRESULT {
        view->SetMPEGTSDestination(text);
        return S_OK;
    };
    const QString before = RecorderList();
    const qsizetype sent = Logged(2609).size();
    view->ForwardControlCommand(0, QStringLiteral("<mpeg_ts><server addr=\"192.168.10.21:2220:1\" dest=\"2\"/>"
                                                  "</mpeg_ts>"),
                                9);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() > sent && NothingQueued(); }, 20s));
    const QString after = RecorderList();
    EXPECT_NE(Each(after, "mpeg_ts_streaming").value(0), Each(before, "mpeg_ts_streaming").value(0));
    for (const char* element : {"alarms_name", "sensors_name", "rec_cfg", "users", "name", "address"})
        EXPECT_EQ(Each(after, element), Each(before, element)) << element;
}

// The recorder gave a camera whose users lack "admin": the view's records
// hold it (every camera's users do), but nobody edited the recorder's users:
// the next servers configuration, which carries another camera's edit, keeps
// every camera's users as the recorder holds them.
TEST_F(ViewServersConfigTest, UsersThatLackAdminStayAsTheRecorderHoldsThem)
{
    QFile reply(dir.filePath(QStringLiteral("2608.xml")));
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(reply.readAll());
    reply.close();
    const QString yard = QStringLiteral("<users><user name=\"admin\"/></users>");
    ASSERT_EQ(text.count(yard), 1);
    text.replace(yard, QStringLiteral("<users><user name=\"guard\"/></users>"));
    testsupport::WriteRecorderReply(dir.path(), 2608, text);
    Connected();
    const QString before = RecorderList();
    DialogCamera(QStringLiteral("Lobby")).SetUserInfo3(QStringLiteral("Back office"));
    Apply(viewcmd::kCamerasChanged, kCamerasMask);
    const QStringList users = Each(RecorderList(), "users");
    EXPECT_EQ(users.value(2), QStringLiteral("<users><user name=\"guard\"/></users>"));
    EXPECT_EQ(users.value(0), Each(before, "users").value(0));
    EXPECT_EQ(users.value(1), Each(before, "users").value(1));
    EXPECT_EQ(users.value(3), Each(before, "users").value(3));
    EXPECT_EQ(Each(RecorderList(), "user_info3/text()").value(1), QStringLiteral("Back office"));
}

}  // namespace
}  // namespace viewtest
