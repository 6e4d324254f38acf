// The view's client settings files, server file and presets file: round
// trips through a live control that gives back what it was given, damaged
// files, saves that a kill cannot tear, and saves the folder refuses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <mutex>
#include <utility>
#include <thread>
#include <sys/stat.h>
#include <sys/types.h>

#include "ViewTestSupport.h"
#include "XmlTestHelpers.h"
#include "common/CameraInfo.h"
#include "common/ConfigFiles.h"
#include "platform/Files.h"
#include "platform/Prompt.h"
#include "support/MessageBoxWatch.h"
#include "support/OddFiles.h"
#include "support/RefusedWrites.h"
#include "support/TestEnv.h"
#include "view/ViewMessages.h"

namespace viewtest {
namespace {

// Only layout 0 has a child, and own_section and the Lobby group are never set through the view's
// state by the save test. Finding them in the saved file therefore proves that a save adds to the
// control's document instead of writing a new one. Modes 0 to 10 give the eleven layouts that the
// tests count.
constexpr const char* kLiveDocument =
    "<xmldata><own_section a=\"1\"><x>y</x></own_section>"
    "<layout mode=\"0\"><cam/></layout><layout mode=\"1\"/><layout mode=\"2\"/><layout mode=\"3\"/>"
    "<layout mode=\"4\"/><layout mode=\"5\"/><layout mode=\"6\"/><layout mode=\"7\"/><layout mode=\"8\"/>"
    "<layout mode=\"9\"/><layout mode=\"10\"/><exclusive-mode selected-group=\"Lobby\"/></xmldata>";
constexpr const char* kAudio = "<audio_setup><play_mode>2</play_mode></audio_setup>";
// This is what the control gives, not what the file should hold: rs_port_num is left out on the
// way, so the save test expects no such element, and the round trip expects the control to get the
// section back without it.
constexpr const char* kSerialGiven = "<serial_setup><rs_port_num>4</rs_port_num><send_mode>0</send_mode>"
                                     "<receive_mode>0</receive_mode></serial_setup>";
constexpr const char* kSchedules = "<general_schedule><m_mapScheduler><item/></m_mapScheduler></general_schedule>";

// A file that cannot be opened gives the same empty array as an empty file. A test that has to
// tell the two apart must also check that the file exists or what it holds.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the nine permission bits alone, or -1 when stat fails. Since -1 cannot equal 0600, a
// file that was not written fails the mode check as well.
int ModeBits(const QString& path)
{
    // The struct keyword is needed, because the function stat hides the type of the same name.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

// An xpath may join alternatives with "|", and the count then covers all of them together. One
// expected 0 can so rule out several sections at once, as for monitor 1's serial set-up, handlers
// and handler schedules.
int MatchCount(const XmlDocument& document, const QString& xpath)
{
    std::vector<XmlNode> nodes;
    SelectNodesToVector(document, xpath, &nodes);
    return static_cast<int>(nodes.size());
}

// Uses EXPECT and not ASSERT, because an ASSERT macro returns without a value and cannot stand in
// a function that returns a document. After a failed load the test is marked failed but goes on
// with whatever the document holds.
XmlDocument LoadFile(const QString& path)
{
    XmlDocument document;
    EXPECT_EQ(LoadXmlFile(path, &document), S_OK) << path.toStdString();
    return document;
}

// The handlers' part as the program wires it: every camera's handlers, the
// client's, and the user schedules (built aside, swapped in under the lock).
CNvrAppView::HandlerFileSections HandlerSectionsOf()
{
    CNvrAppView::HandlerFileSections sections;
    // The lock is taken here for the whole pass over cameras, client handlers and schedules. The
    // tests for their part give up cameraLock before they call a save or a load, as the scoped
    // blocks around their list changes show.
    sections.write = [](CNvrAppView& view, const XmlNode& xmldata) {
        ViewState& s = view.State();
        std::lock_guard lock(s.cameraLock);
        for (const auto& camera : s.cameras) {
            for (const auto& handler : camera->GetEventHandlers())
                handler->AppendXml(xmldata, camera->GetKeyText());
        }
        for (const auto& handler : s.clientHandlers)
            handler->AppendXml(xmldata, u"-1");
        // Starts at 2 because the first two schedules are the built-in ones, which the read part
        // makes itself. With ChangeState's list Always, Never, Nights, Days only the last two are
        // written; starting at 0 would add the built-in ones again at every load.
        for (size_t i = 2; i < s.handlerSchedules.size(); ++i)
            s.handlerSchedules[i].AppendXml(xmldata);
        return S_OK;
    };
    // Everything is parsed into local lists first and moved into the state under one lock at the
    // end. Another thread that takes the lock sees the old lists or the new ones, never a
    // half-filled one.
    sections.read = [](CNvrAppView& view, const XmlDocument& document) {
        ViewState& s = view.State();
        EventHandlerList client;
        std::map<QString, EventHandlerList> byCamera;
        std::vector<XmlNode> elements;
        SelectNodesToVector(document, u"//event_handler", &elements);
        for (const XmlNode& element : elements) {
            std::shared_ptr<EventHandlerRecord> handler;
            // Each element gets its own record and server id. One that cannot be read is skipped
            // and the rest still load, and "-1" marks the client's handlers where others carry
            // their camera's key text.
            QString serverId;
            if (EventHandlerRecord::ReadXml(element, &handler, &serverId) != S_OK)
                continue;
            (serverId == u"-1" ? client : byCamera[serverId]).push_back(handler);
        }
        // The two built-in schedules first, then the file's.
        HandlerScheduleList schedules{HandlerSchedule(QStringLiteral("Always")),
                                      HandlerSchedule(QStringLiteral("Never"), 0)};
        std::vector<XmlNode> scheduleElements;
        SelectNodesToVector(document, u"//handler_sheduler", &scheduleElements);
        for (const XmlNode& element : scheduleElements) {
            HandlerSchedule schedule;
            if (HandlerSchedule::ReadXml(element, &schedule) == S_OK)
                schedules.push_back(schedule);
        }
        std::lock_guard lock(s.cameraLock);
        s.clientHandlers = std::move(client);
        // Handlers are matched to cameras by key text, so the cameras must be in the list before
        // the load. A camera that the file does not mention gets an empty list, because the map's
        // operator[] creates one, and handlers of a key with no camera go away with the map.
        for (const auto& camera : s.cameras)
            camera->GetEventHandlers() = byCamera[camera->GetKeyText()];
        s.handlerSchedules = std::move(schedules);
        return S_OK;
    };
    return sections;
}

// Makes a handler with one event and one action whose texts hold &, <, > and quotes, so that a
// missing escape would show in the file or in the round trip. With an empty schedule name the
// record's own schedule defaults stay.
std::shared_ptr<EventHandlerRecord> NvrAppViewFilesHandler(const QString& name, const QString& schedule = {})
{
    auto handler = std::make_shared<EventHandlerRecord>(name);
    // The value has its top bit set as well as low bits. Cut to 32 bits on its way through the
    // file it would come back as 5, and the compared handler texts would differ.
    handler->events.emplace_back(0x8000000000000005ull, 1, QStringLiteral("Motion & <more>"));
    handler->actions.emplace_back(3, 1, 10, QStringLiteral("mail \"text\""), 1,
                                  std::vector<NeighborCamera>{{1234, 2}});
    if (!schedule.isEmpty()) {
        handler->use_schedule = 1;
        handler->schedule_name = schedule;
    }
    return handler;
}

// Turns all handlers and schedules into one string, so that a single comparison covers their
// content and their order. Unlike the file it also holds the two built-in schedules. It takes no
// lock, so it must not run beside code that changes the lists.
QString HandlersText(const ViewState& s)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"h");
    for (const auto& camera : s.cameras)
        for (const auto& handler : camera->GetEventHandlers())
            handler->AppendXml(root, camera->GetKeyText());
    for (const auto& handler : s.clientHandlers)
        handler->AppendXml(root, u"-1");
    for (const HandlerSchedule& schedule : s.handlerSchedules)
        schedule.AppendXml(root);
    return document.Xml();
}

// Shares the steps of the file tests. A test calls Start or StartEchoing first and ChangeState
// after it, since both helpers work on a living view. Files that the view should find when it
// starts have to be written before that call.
class ViewFilesTest : public PromptedViewTest {
protected:
    // A started view whose live control gives back what it is given.
    void StartEchoing()
    {
        // The view and its live control are used right after this, so the start comes first.
        Start();
        view->SetHandlerFileSections(HandlerSectionsOf());
        FakeLive& live = *controls->live;
        // With echo on, a section handed over by a load replaces the one set below and is given
        // back at the next save. This is why a test can read the documents after a load to see
        // what the control received.
        live.echo = true;
        live.documents[LiveXmlKind::SettingsDocument] = QString::fromUtf8(kLiveDocument);
        live.documents[LiveXmlKind::AudioSetup] = QString::fromUtf8(kAudio);
        live.documents[LiveXmlKind::SerialSetup] = QString::fromUtf8(kSerialGiven);
        live.documents[LiveXmlKind::Schedules] = QString::fromUtf8(kSchedules);
    }

    // Changes everything the file keeps from the defaults.
    void ChangeState()
    {
        // Expects a view without cameras: the camera added below is then taken as cameras[0], and
        // the handler goes to it.
        ViewState& s = view->State();
        s.settings.m_nTimeFormat = 1;
        s.settings.m_nDateFormat = 2;
        s.settings.m_bstrMailTitle = QStringLiteral("Alarm <&> \"now\"");
        s.display.showPtz = 0;
        s.display.showCameraTree = 2;
        s.display.autoGet = 1;
        s.screenModes[3]->bitrate = 777;
        // A rate with a fraction, so that a save or load through a whole number would come back as
        // 12 and fail the comparison of the modes.
        s.screenModes[3]->frameRate = 12.5;
        s.screenModes[10]->enabled = 0;
        // Settings, display and screen modes are changed before the lock, cameras, handlers and
        // schedules under it. It is released on return, before the save that follows takes it
        // again in the handler sections.
        std::lock_guard lock(s.cameraLock);
        s.cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"80", u"1", 0, u"TCP", u"a", u"b"));
        s.cameras[0]->GetEventHandlers().push_back(
            NvrAppViewFilesHandler(QStringLiteral("Gate motion"), QStringLiteral("Nights")));
        s.clientHandlers.push_back(NvrAppViewFilesHandler(QStringLiteral("Disk full")));
        s.handlerSchedules.clear();
        s.handlerSchedules.emplace_back(QStringLiteral("Always"));
        s.handlerSchedules.emplace_back(QStringLiteral("Never"), 0);
        // The camera's handler names this schedule. It has to stand after the two built-in ones,
        // as only entries from index 2 on reach the file.
        s.handlerSchedules.emplace_back(QStringLiteral("Nights"), 0xFF0000);
        s.handlerSchedules.emplace_back(QStringLiteral("Days"), 0x00FFFF);
    }
};

TEST_F(ViewFilesTest, PathsOfTheFourMonitors)
{
    Start();
    const QString first = view->GetLocalXMLFilePath(0);
    EXPECT_TRUE(first.endsWith(QStringLiteral("/ravelmclient.ncf")));
    // The monitor's number goes in front of the extension: cutting the last 4 characters, ".ncf",
    // and adding "1.ncf" turns ravelmclient.ncf into ravelmclient1.ncf.
    EXPECT_EQ(view->GetLocalXMLFilePath(1), first.left(first.size() - 4) + QStringLiteral("1.ncf"));
    EXPECT_EQ(view->GetLocalXMLFilePath(2), view->State().secondClientSettingsPath);
    EXPECT_TRUE(view->GetLocalXMLFilePath(3).endsWith(QStringLiteral("/ravelmclient3.ncf")));
    // The monitors are 0 to 3, so 4 gives an empty path and not a made-up name.
    EXPECT_TRUE(view->GetLocalXMLFilePath(4).isEmpty());
    // The folder has a dot but the file name has none. Taking the last dot of the whole path would
    // give "/data1.d/settings"; the expected answer is no path at all.
    view->State().clientSettingsPath = QStringLiteral("/data.d/settings");
    EXPECT_TRUE(view->GetLocalXMLFilePath(1).isEmpty());
}

TEST_F(ViewFilesTest, SaveBuildsOnTheControlsDocumentWithoutDuplicates)
{
    StartEchoing();
    ChangeState();
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    const QString path = view->GetLocalXMLFilePath(0);
    XmlDocument file = LoadFile(path);
    // Each section once, the layouts' own, the handlers of the camera and of the client.
    const std::pair<const char*, int> sections[] = {
        {"/xmldata/settings", 1},
        {"/xmldata/own_section/x", 1},
        {"//layout/automatic", 11},
        {"//layout/cam", 1},
        {"/xmldata/exclusive-mode[@selected-group='Lobby']", 1},
        {"/xmldata/audio_setup/play_mode", 1},
        {"/xmldata/serial_setup", 1},
        {"//rs_port_num", 0},
        {"/xmldata/event_handler", 2},
        {"/xmldata/handler_sheduler", 2},
        {"/xmldata/record_view", 1},
        {"/xmldata/general_schedule", 1},
    };
    // The counts follow from the state set before: eleven automatic elements for modes 0 to 10,
    // two event handlers (one of the camera, one of the client), and two schedules because the
    // built-in ones of the four are not written.
    for (const auto& [xpath, count] : sections)
        EXPECT_EQ(MatchCount(file, QString::fromUtf8(xpath)), count) << xpath;
    // The settings section can hold a login and a password, so the file may be read and written by
    // its owner only.
    EXPECT_EQ(ModeBits(path), 0600);
    // The order of the sections the client adds.
    QStringList order;
    // Neighbours of the same name are joined, so the eleven layouts count as one "layout". A
    // section that was split would still show: layout, settings, layout gives three names.
    for (const XmlNode& child : file.DocumentElement().ChildNodes())
        if (child.IsElement() && (order.isEmpty() || order.last() != child.Name()))
            order << child.Name();
    EXPECT_EQ(order.join(QChar(' ')),
              QStringLiteral("own_section layout exclusive-mode settings audio_setup serial_setup event_handler "
                             "handler_sheduler record_view general_schedule"));

    // The control's document already holding the client's sections (as after
    // a load) gives the same file: nothing grows.
    const QByteArray first = ReadBytes(path);
    controls->live->documents[LiveXmlKind::SettingsDocument] = QString::fromUtf8(first);
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    EXPECT_EQ(ReadBytes(path), first);

    // Monitor 1's file: no serial set-up and no handlers, the same audio set-up.
    FakeLive* second = new FakeLive(journal, QStringLiteral("live1"));
    view->State().controls.live[1] = platform::LiveControl(second, nullptr, "live1");
    // Drops the reference that came with new. From here on the LiveControl's own reference keeps
    // the object alive, which is why the test may still set documents through the plain pointer.
    second->Release();
    second->documents[LiveXmlKind::SettingsDocument] = QString::fromUtf8(kLiveDocument);
    // A live control alone is not enough: the save returns 1 until the monitor is also marked
    // open, and the same call then returns 0.
    EXPECT_EQ(view->SaveLocalXMLFile(1), 1);  // its window is not open
    view->State().controls.monitorOpen[1] = true;
    ASSERT_EQ(view->SaveLocalXMLFile(1), 0);
    XmlDocument secondFile = LoadFile(view->GetLocalXMLFilePath(1));
    EXPECT_EQ(MatchCount(secondFile, QStringLiteral("/xmldata/audio_setup/play_mode")), 1);
    EXPECT_EQ(
        MatchCount(secondFile, QStringLiteral("/xmldata/serial_setup|//event_handler|//handler_sheduler")),
        0);
    EXPECT_EQ(MatchCount(secondFile, QStringLiteral("/xmldata/general_schedule")), 1);
}

TEST_F(ViewFilesTest, RoundTripIntoAFreshViewAndStableFiles)
{
    StartEchoing();
    ChangeState();
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    const QString path = view->GetLocalXMLFilePath(0);
    const QByteArray saved = ReadBytes(path);
    // Settings, display, handlers and modes are copied by value, since the view that owns them is
    // destroyed before they are compared.
    const CClientSettings settings = view->State().settings;
    const ViewDisplay display = view->State().display;
    const QString handlers = HandlersText(view->State());
    std::vector<CModeInfo> modes;
    for (const auto& mode : view->State().screenModes)
        modes.push_back(*mode);
    // The first view goes (its exit saves again, with the same content).
    frame.reset();
    ASSERT_EQ(ReadBytes(path), saved);

    // The second view gets a new control that holds none of the first one's documents, so whatever
    // it has after the load must have come from the file.
    controls = std::make_unique<FakeControls>(journal);
    Start();
    view->SetHandlerFileSections(HandlerSectionsOf());
    controls->live->echo = true;
    {
        // The camera is put back before the load, because the handlers are given to cameras
        // already in the list. The same constructor arguments as in ChangeState lead to the same
        // key text, which is what the file's handlers carry.
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(
            std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"80", u"1", 0, u"TCP", u"a", u"b"));
    }
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    const ViewState& s = view->State();
    EXPECT_EQ(s.settings.m_nTimeFormat, settings.m_nTimeFormat);
    EXPECT_EQ(s.settings.m_nDateFormat, settings.m_nDateFormat);
    EXPECT_EQ(s.settings.m_bstrMailTitle, settings.m_bstrMailTitle);
    EXPECT_EQ(s.display.showPtz, display.showPtz);
    EXPECT_EQ(s.display.showCameraTree, display.showCameraTree);
    EXPECT_EQ(s.display.autoGet, display.autoGet);
    for (size_t m = 0; m < modes.size(); ++m)
        EXPECT_EQ(*s.screenModes[m], modes[m]) << "mode " << m;
    EXPECT_EQ(HandlersText(s), handlers);
    FakeLive& live = *controls->live;
    // The section comes back with the line breaks of the written file, so these are removed before
    // it is compared with the one-line constant.
    EXPECT_EQ(live.documents[LiveXmlKind::AudioSetup].remove(QChar('\n')), QString::fromUtf8(kAudio));
    EXPECT_EQ(live.documents[LiveXmlKind::SerialSetup].remove(QChar('\n')),
              QStringLiteral("<serial_setup><send_mode>0</send_mode><receive_mode>0</receive_mode></serial_setup>"));
    XmlDocument schedules;
    ASSERT_EQ(LoadXmlString(live.documents[LiveXmlKind::Schedules], &schedules), S_OK);
    EXPECT_EQ(schedules.DocumentElement().Name(), QStringLiteral("general_schedule"));
    // The control got the whole file first, then its property 8.
    const QStringList calls = journal.Starting(QStringLiteral("live "));
    ASSERT_FALSE(calls.isEmpty());
    // Call 35 carries the whole settings document; the test of SetLiveSettingsXML looks for its
    // layouts in the same call.
    EXPECT_TRUE(calls[0].startsWith(QStringLiteral("live 35 \"")));
    EXPECT_TRUE(calls[0].endsWith(QStringLiteral("\" 3 0")));
    EXPECT_TRUE(calls[1].startsWith(QStringLiteral("live 11 8 ")));

    // Three more cycles: byte-identical files.
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The save builds on what the load before it handed to the control, so a section that was
        // added twice, or a value that changed its form, would show as different bytes in one of
        // these rounds.
        ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
        EXPECT_EQ(ReadBytes(path), saved) << "cycle " << cycle;
        ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    }
}

TEST_F(ViewFilesTest, LayoutsListedBackwardsKeepTheirModes)
{
    StartEchoing();
    QString backwards = QStringLiteral("<xmldata>");
    // Position and mode disagree here: the first layout is mode 10 and must get bitrate 110, where
    // a save that counted positions would write 100. Mode 5, in the middle, is the only one for
    // which both ways agree.
    for (int m = 10; m >= 0; --m)
        backwards += QStringLiteral("<layout mode=\"%1\"/>").arg(m);
    backwards += QStringLiteral("<layout/><layout mode=\"11\"/></xmldata>");
    controls->live->documents[LiveXmlKind::SettingsDocument] = backwards;
    // Each mode gets a bitrate of its own, so that a mix-up of any two shows.
    for (int m = 0; m < 11; ++m)
        view->State().screenModes[m]->bitrate = 100 + m;
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    XmlDocument file = LoadFile(view->GetLocalXMLFilePath(0));
    for (int m = 0; m < 11; ++m) {
        QString bitrate;
        GetNodeTextByXPath(file, QStringLiteral("//layout[@mode='%1']/automatic/bitrate").arg(m), &bitrate);
        EXPECT_EQ(bitrate, QString::number(100 + m)) << "mode " << m;
    }
    // The twelfth layout (position 11) and the one with mode 11 get nothing.
    EXPECT_EQ(
        MatchCount(file, QStringLiteral("//layout[not(@mode)]/automatic | //layout[@mode='11']/automatic")),
        0);
    // Set to 0 so that the values checked after the load can only come from the file, which proves
    // that reading goes by the mode attribute as well.
    for (int m = 0; m < 11; ++m)
        view->State().screenModes[m]->bitrate = 0;
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    for (int m = 0; m < 11; ++m)
        EXPECT_EQ(view->State().screenModes[m]->bitrate, 100 + m) << "mode " << m;
}

TEST_F(ViewFilesTest, SerialCountersFollowTheSerialSetUp)
{
    struct Case {
        int send;
        int receive;
        bool timer;
    } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, true}, {-1, 0, false}};
    Start();
    for (const Case& c : cases) {
        // A timer left running by the case before would hide the answer of this one: {-1, 0} must
        // end without a timer and follows {0, 1}, which starts it.
        view->StopSerialCounters();
        WriteDataFile(QStringLiteral("ravelmclient.ncf"),
                      QStringLiteral("<xmldata><serial_setup><send_mode>%1</send_mode><receive_mode>%2</receive_mode>"
                                     "</serial_setup></xmldata>")
                          .arg(c.send)
                          .arg(c.receive)
                          .toUtf8());
        // Cleared after the set-up so that the count below covers this load only.
        journal.Clear();
        ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
        // The counters run when one of the two modes is above 0. The -1 case shows that a check
        // for "not 0" would be wrong.
        EXPECT_EQ(view->IsTimerRunning(viewtimer::kSerialCounters), c.timer) << c.send << " " << c.receive;
        EXPECT_EQ(journal.Starting(QStringLiteral("live 9 2 ")).size(), 1);
    }
    // Monitor 1's serial set-up is not handed to its control; its audio set-up is.
    FakeLive* second = new FakeLive(journal, QStringLiteral("live1"));
    view->State().controls.live[1] = platform::LiveControl(second, nullptr, "live1");
    second->Release();
    view->State().controls.monitorOpen[1] = true;
    view->StopSerialCounters();
    WriteDataFile(QStringLiteral("ravelmclient1.ncf"),
                  "<xmldata><audio_setup/><serial_setup><send_mode>1</send_mode></serial_setup>"
                  "<settings><pos_left>5</pos_left><time_format>1</time_format></settings></xmldata>");
    journal.Clear();
    // The caller's values go in as defaults. The file has only pos_left, so left changes from 1 to
    // 5, while showCmd, for which the file has nothing, must still be 9 afterwards.
    EdgeRect rect{1, 2, 3, 4};
    int showCmd = 9;
    ASSERT_EQ(view->LoadLocalXMLFile(1, &rect, &showCmd), 0);
    EXPECT_EQ(journal.Starting(QStringLiteral("live1 9 1 ")).size(), 1);
    EXPECT_TRUE(journal.Starting(QStringLiteral("live1 9 2 ")).isEmpty());
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kSerialCounters));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(showCmd, 9);
    // Monitor 1's file says time_format 1, but the program's settings must keep their default:
    // from this file only the window's place is taken over.
    EXPECT_EQ(view->State().settings.m_nTimeFormat, CClientSettings().m_nTimeFormat);
}

TEST_F(ViewFilesTest, MissingFileGivesTheControlTheSettingsHeld)
{
    Start();
    view->State().settings.m_nOsd[2] = 2;
    // The 1 says that no file was read. The control is still not left without settings: it gets a
    // document and one more call, and the operator sees no message, since a first start without a
    // file is normal.
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 1);
    const QStringList live = journal.Starting(QStringLiteral("live "));
    ASSERT_EQ(live.size(), 2);
    EXPECT_TRUE(live[0].startsWith(QStringLiteral("live 35 \"<xmldata>")));
    EXPECT_EQ(live[1], QStringLiteral("live 21 -1 21 2 0 \"\""));
    EXPECT_TRUE(prompts->Messages().empty());
    // -1 reads the four monitors; closed ones are skipped.
    EXPECT_EQ(view->LoadLocalXMLFile(-1, nullptr, nullptr), 0);
    // Asked for by its number, a closed monitor gives 1, whereas the pass over all four returned 0
    // although it had nothing to read.
    EXPECT_EQ(view->LoadLocalXMLFile(2, nullptr, nullptr), 1);
}

TEST_F(ViewFilesTest, DamagedFileWithBackupBringsTheHandlersBack)
{
    StartEchoing();
    ChangeState();
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    const QString path = view->GetLocalXMLFilePath(0);
    // The last argument asks for the path of the backup instead of the file itself.
    QString backup;
    BuildConfigFilePath(&backup, ConfigLocal, nullptr, true);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).absolutePath()));
    // The backup is made while the file is still whole; it is what the load restores from once the
    // file is cut.
    ASSERT_TRUE(platform::CopyFileAtomically(path, backup));
    const QString handlers = HandlersText(view->State());
    const QByteArray whole = ReadBytes(path);
    // Half the bytes leave the root element without its end tag, so the text can no longer be
    // parsed.
    const QByteArray half = whole.left(whole.size() / 2);
    ASSERT_TRUE(platform::WriteFileAtomically(path, half));
    {
        // The lists are emptied so that the handlers compared after the load must come from the
        // backup. The block ends before the load, whose read part takes the same lock.
        std::lock_guard lock(view->State().cameraLock);
        view->State().clientHandlers.clear();
        view->State().cameras[0]->GetEventHandlers().clear();
    }
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    EXPECT_EQ(HandlersText(view->State()), handlers);
    // The damaged bytes are kept under the .bad name and the path holds the backup's content
    // again, so nothing the operator had is thrown away.
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".bad")), half);
    EXPECT_EQ(ReadBytes(path), whole);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    EXPECT_TRUE(prompts->Messages()[0].text.contains(path + QStringLiteral(".bad")));
    // Not told again for the same file; the file is not copied over its backup at exit.
    for (const ConfigFileStatus& status : view->State().configStatus) {
        if (status.key == ConfigLocal) {
            EXPECT_NE(status.code, kConfigFound);
        }
    }
    // This load reads the restored file, finds it whole and so adds no message to the first.
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    EXPECT_EQ(prompts->Messages().size(), 1u);
}

TEST_F(ViewFilesTest, DamagedFileWithoutBackupLeavesTheListsAndIsWrittenAfresh)
{
    StartEchoing();
    ChangeState();
    const QString handlers = HandlersText(view->State());
    const QString path = view->GetLocalXMLFilePath(0);
    // The text breaks off inside a client handler named x. Taking over what could be read up to
    // there would replace the lists, and the comparison of the handler texts would fail.
    WriteDataFile(QStringLiteral("ravelmclient.ncf"), "<xmldata><event_handler server_id=\"-1\" name=\"x\"");
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 1);
    EXPECT_EQ(HandlersText(view->State()), handlers);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
    ASSERT_EQ(prompts->Messages().size(), 1u);
    // With the damaged file moved away, the save writes a new one from the lists still in memory,
    // which is why the failed load must not touch them.
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    XmlDocument fresh = LoadFile(path);
    EXPECT_EQ(MatchCount(fresh, QStringLiteral("/xmldata/event_handler")), 2);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bad")));
}

TEST_F(ViewFilesTest, NothingIsLostWhenTheControlCannotGiveASection)
{
    StartEchoing();
    // The first save puts whole sections in the file. They are what the second save falls back on.
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    FakeLive& live = *controls->live;
    // Two sections are refused outright and the third comes as text that cannot be parsed. In each
    // case the section already in the file is written again instead of being dropped.
    live.failing = {LiveXmlKind::AudioSetup, LiveXmlKind::Schedules};
    live.documents[LiveXmlKind::SerialSetup] = QStringLiteral("<serial_setup><send_mode>");
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    XmlDocument file = LoadFile(view->GetLocalXMLFilePath(0));
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/audio_setup/play_mode")), 1);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/serial_setup/send_mode")), 1);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/general_schedule/m_mapScheduler")), 1);

    // Without a handler part the handler sections of the file last loaded are kept.
    controls = std::make_unique<FakeControls>(journal);
    // Asked for while the view still exists, as the next step destroys it.
    const QString path = view->GetLocalXMLFilePath(0);
    frame.reset();
    // Written only after the frame is gone: the view saves at its exit and would overwrite this
    // file.
    WriteDataFile(QStringLiteral("ravelmclient.ncf"),
                  "<xmldata><event_handler server_id=\"77\" name=\"Kept\"><event name=\"e\" type=\"5\" param=\"1\"/>"
                  "</event_handler><handler_sheduler name=\"S\" bits0=\"1\"/></xmldata>");
    // A plain Start, without SetHandlerFileSections, so the view has nothing that could read or
    // write handlers and must carry these sections over as they are.
    Start();
    controls->live->documents[LiveXmlKind::SettingsDocument] = QStringLiteral("<xmldata/>");
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    XmlDocument kept = LoadFile(path);
    EXPECT_EQ(MatchCount(kept, QStringLiteral("/xmldata/event_handler[@name='Kept']/event[@type='5']")), 1);
    EXPECT_EQ(MatchCount(kept, QStringLiteral("/xmldata/handler_sheduler[@name='S']")), 1);

    // No document from the control: nothing is written.
    const QByteArray before = ReadBytes(path);
    // Three kinds of bad answer follow: a refusal, text that cannot be parsed, and a document with
    // another root. The save needs this document as its base, so each time it returns 1 and the
    // old bytes stay.
    controls->live->failing = {LiveXmlKind::SettingsDocument};
    EXPECT_EQ(view->SaveLocalXMLFile(0), 1);
    controls->live->failing.clear();
    controls->live->documents[LiveXmlKind::SettingsDocument] = QStringLiteral("<xmldata>");
    EXPECT_EQ(view->SaveLocalXMLFile(0), 1);
    controls->live->documents[LiveXmlKind::SettingsDocument] = QStringLiteral("<other/>");
    EXPECT_EQ(view->SaveLocalXMLFile(0), 1);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ViewFilesTest, SavedPresetsAreNotReplacedBeforeTheControlHoldsThem)
{
    WriteDataFile(QStringLiteral("ravelmpreset.ncf"), "<ptz_presets><saved/></ptz_presets>");
    Start();
    FakeLive& live = *controls->live;
    live.documents[LiveXmlKind::Presets] = QStringLiteral("<ptz_presets/>");
    const QString path = view->State().presetsPath;
    // The control has not been given the file yet, so its empty list says nothing about the
    // presets. Saving it now would wipe those on disk.
    EXPECT_EQ(view->SavePresetsFile(), 1);
    EXPECT_EQ(ReadBytes(path), QByteArray("<ptz_presets><saved/></ptz_presets>"));
    ASSERT_EQ(view->LoadPresetsFile(), 0);
    // After the load the control's answer counts, even an empty one: its document was left as set
    // above, so the file ends up without the saved preset. The order load, then save is what
    // allows this.
    EXPECT_EQ(view->SavePresetsFile(), 0);
    EXPECT_EQ(ReadBytes(path).trimmed(), QByteArray("<ptz_presets/>"));
}

TEST_F(ViewFilesTest, ServerEntriesNotReadThisRunAreKept)
{
    WriteDataFile(QStringLiteral("ravelmserver.ncf"),
                  "<xmldata><server><name>Gate</name><ip>10.0.0.5</ip><port>80</port><channel>1</channel>"
                  "<ftp_folder>/f</ftp_folder></server><nvr_server><nvr_name>NVR</nvr_name>"
                  "<nvr_password>pw</nvr_password></nvr_server></xmldata>");
    Start();
    // An exit before any connection keeps both.
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    XmlDocument file = LoadFile(view->State().serverPath);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/server[ftp_folder='/f']")), 1);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/nvr_server[nvr_password='pw']")), 1);
    // Once read, the lists are what is written.
    view->State().recorders.clear();
    // Reading the recorders makes the list in memory the truth. From here on an empty list means
    // that there are none, so the next save drops the entry; before the read it meant only that
    // nothing was known.
    ASSERT_EQ(view->LoadNVRXMLFile(), 0);
    view->State().recorders.clear();
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    file = LoadFile(view->State().serverPath);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/nvr_server")), 0);
    EXPECT_EQ(MatchCount(file, QStringLiteral("/xmldata/server")), 1);
    // A load over no list reads no camera: the entry stays.
    EXPECT_EQ(view->LoadServerXMLFile(), 0);
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    EXPECT_EQ(MatchCount(LoadFile(view->State().serverPath), QStringLiteral("/xmldata/server[ftp_folder='/f']")), 1);
}

// A camera entry is replaced only by that camera of a list its recorder gave,
// and dropped only when that recorder had the camera in this run and has it no
// longer; every other entry goes back as the file holds it.
TEST_F(ViewFilesTest, CameraEntriesFollowOnlyTheListsOfTheirRecorder)
{
    WriteDataFile(QStringLiteral("ravelmserver.ncf"),
                  "<xmldata><server><name>Gate</name><ip>10.0.0.5</ip><port>80</port><channel>1</channel>"
                  "<ftp_folder>/f</ftp_folder></server><server><name>Yard</name><ip>10.0.0.6</ip><port>80</port>"
                  "<channel>1</channel><ftp_folder>/y</ftp_folder></server></xmldata>");
    Start();
    ViewState& s = view->State();
    // Replaces the whole camera list and names the recorder it came from. An empty recorder name
    // stands for no list, and an empty set of folders for a list without Gate.
    const auto putList = [&](const QString& recorder, const QStringList& ftpOfGate) {
        std::lock_guard lock(s.cameraLock);
        s.cameras.clear();
        for (const QString& folder : ftpOfGate) {
            s.cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"80", u"1", 0, u"TCP", u"a", u"b"));
            s.cameras.back()->SetFtpFolder(folder);
        }
        s.camerasRecorder = recorder;
    };
    // Sorted, so that only which entries are there is compared and not their place in the file.
    const auto folders = [&] {
        QStringList texts = Texts(LoadFile(s.serverPath), QStringLiteral("/xmldata/server/ftp_folder"));
        texts.sort();
        return texts;
    };
    struct Step {
        const char* what;
        QString recorder;
        QStringList gate;
        QStringList expected;
    };
    // The steps build on one another and cannot be reordered. The second turns /f into /g. The
    // third changes nothing, as that recorder never had Gate. The last drops Gate, because the
    // first recorder had it in step two and no longer has it. Yard is in no list, so /y stays
    // throughout.
    const Step steps[] = {
        {"no list", QString(), {}, {"/f", "/y"}},
        {"the recorder's list with Gate", QStringLiteral("10.0.0.1:2220"), {"/g"}, {"/g", "/y"}},
        {"another recorder's list", QStringLiteral("10.0.0.2:2220"), {}, {"/g", "/y"}},
        {"no list again (a disconnection)", QString(), {}, {"/g", "/y"}},
        {"the first recorder without Gate", QStringLiteral("10.0.0.1:2220"), {}, {"/y"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        putList(step.recorder, step.gate);
        ASSERT_EQ(view->SaveServerXMLFile(), 0);
        EXPECT_EQ(folders(), step.expected);
    }
}

// The files the close cannot write are told in one message at its end, each
// with the system's reason, and keep what they held.
// A backup the close cannot write is told with the files it could not save,
// each with its reason: a folder standing at a backup's place, a backup
// folder that cannot be made (a file stands at its place). The files
// themselves are saved.
TEST_F(ViewFilesTest, BackupsTheCloseCannotWriteAreToldWithTheFailedSaves)
{
    struct Case {
        const char* what;
        const char* blocked;  // below the data folder
        const char* cause;
        std::vector<const char*> backups;  // below the data folder
    };
    // In the first case only the server file's backup is blocked and one path is expected. In the
    // second the folder itself cannot be made, so the backups of both saved files must be named.
    const Case cases[] = {
        {"a folder at the server file's backup place", "Backup/ravelmserver.ncf/",
         "a folder or something else that is not a file stands at the backup's place", {"Backup/ravelmserver.ncf"}},
        {"a file at the backup folder's place", "Backup", "cannot be made",
         {"Backup/ravelmclient.ncf", "Backup/ravelmserver.ncf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartEchoing();
        const QString data = platform::DataFolder().value_or(QString());
        ASSERT_FALSE(data.isEmpty());
        ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
        ASSERT_EQ(view->SaveServerXMLFile(), 0);
        const QString blocked = data + QString::fromLatin1(c.blocked);
        // Removes what an earlier case or the start left there. The second case needs the name
        // free, since a file cannot be written where a folder stands.
        QDir(data + QStringLiteral("Backup")).removeRecursively();
        // A "/" at the end of the blocked name asks for a folder at that place; without it an
        // ordinary file is put there.
        if (blocked.endsWith(QChar('/')))
            ASSERT_TRUE(QDir().mkpath(blocked));
        else
            WriteDataFile(QString::fromLatin1(c.blocked), "not a folder");
        prompts->Clear();
        view->DestroyWindow();
        ASSERT_EQ(prompts->Messages().size(), 1u);
        const QString& text = prompts->Messages().front().text;
        // The files were saved: the backups are told under a heading of their own.
        EXPECT_TRUE(text.startsWith(QStringLiteral("The backup copies of these files could not be written")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("could not be saved to these files"))) << text.toStdString();
        for (const char* backup : c.backups) {
            const QString line = QDir::toNativeSeparators(data + QString::fromLatin1(backup)) + QStringLiteral(": ");
            EXPECT_TRUE(text.contains(line)) << text.toStdString();
            // Takes the text from this path up to the next line break, so the reason has to stand
            // on the path's own line and cannot be matched from another file's.
            EXPECT_TRUE(text.mid(text.indexOf(line)).section(QChar('\n'), 0, 0).contains(QString::fromLatin1(c.cause)))
                << text.toStdString();
        }
        EXPECT_FALSE(ReadBytes(view->State().serverPath).isEmpty()) << "the file itself is saved";
        // The close has used up the view, so the fixture is rebuilt by hand. Ending with SetUp
        // leaves a fresh one for the TearDown that gtest calls itself.
        TearDown();
        SetUp();
    }
}

// A client settings file just under the size the program reads loads; the
// program's own save would make it larger than that (its line breaks): that
// save is not made, so neither the file nor its backup (refreshed at the
// close) is ever one the next start refuses, and the close tells it with the
// failed saves.
TEST_F(ViewFilesTest, ASaveLargerThanTheProgramReadsIsNotMadeAndIsTold)
{
    const QByteArray tail = "</own_section></xmldata>";
    const QByteArray element = "<entry a=\"1\"/>";
    QByteArray text = "<xmldata><settings><time_format>1</time_format></settings><own_section>";
    text.reserve(static_cast<qsizetype>(kMaxClientSettingsBytes));
    // Adds 14-byte entries while the finished text stays at least 64 bytes below the limit, so the
    // file ends 64 to 77 bytes under it. It can still be loaded, but the line breaks of a save no
    // longer fit.
    while (text.size() + element.size() + tail.size() <= kMaxClientSettingsBytes - 64)
        text += element;
    text += tail;
    ASSERT_LE(text.size(), kMaxClientSettingsBytes);
    WriteDataFile(QStringLiteral("ravelmclient.ncf"), text);
    WriteDataFile(QStringLiteral("Backup/ravelmclient.ncf"), text);
    StartEchoing();
    const QString path = view->GetLocalXMLFilePath(0);
    const QString backup = DataFilePath(QStringLiteral("Backup/ravelmclient.ncf"));
    // The load must come first: it hands the large document to the echoing control, and the save
    // below builds on that one. Without it the save would use the small document and succeed.
    ASSERT_EQ(view->LoadLocalXMLFile(0, nullptr, nullptr), 0);
    EXPECT_EQ(view->State().settings.m_nTimeFormat, 1) << "the file loaded";
    EXPECT_NE(view->SaveLocalXMLFile(0), 0);
    EXPECT_EQ(ReadBytes(path), text);
    prompts->Clear();
    view->DestroyWindow();
    EXPECT_EQ(ReadBytes(path), text);
    // Only the size is checked here: whatever the close does with the backup, it must stay within
    // what the next start can read.
    EXPECT_LE(QFileInfo(backup).size(), kMaxClientSettingsBytes);
    ASSERT_EQ(prompts->Messages().size(), 1u);
    const QString& told = prompts->Messages().front().text;
    EXPECT_TRUE(told.contains(QDir::toNativeSeparators(path) + QStringLiteral(": it would be larger than the program "
                                                                               "reads")))
        << told.left(400).toStdString();
}

TEST_F(ViewFilesTest, FilesTheCloseCannotSaveAreToldInOneMessageAndStayWhole)
{
    for (const testsupport::RefusalCase& c : testsupport::kRefusalCases) {
        SCOPED_TRACE(c.what);
        StartEchoing();
        const QString settingsPath = view->GetLocalXMLFilePath(0);
        const QString serverPath = view->State().serverPath;
        ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
        ASSERT_EQ(view->SaveServerXMLFile(), 0);
        const QByteArray settingsBefore = ReadBytes(settingsPath);
        const QByteArray serverBefore = ReadBytes(serverPath);
        prompts->Clear();
        // Writes are refused only now, after two good saves, so that the files have content which
        // the failing close could harm.
        testsupport::RefusedWrites refused(c.way, QFileInfo(serverPath).absolutePath());
        // Some ways of refusing do not bind every user; root, for one, passes over permission
        // bits. Such a case is skipped, because the close would then be able to save.
        if (!refused.HoldsForThisUser(c.what))
            continue;
        view->DestroyWindow();
        // Lifted before the checks, so that reading the files back does not depend on the way the
        // writes were refused.
        refused.Lift();
        ASSERT_EQ(prompts->Messages().size(), 1u);
        const QString& text = prompts->Messages().front().text;
        for (const QString& path : {settingsPath, serverPath})
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path) + QStringLiteral(": ") + refused.Cause()))
                << text.toStdString();
        EXPECT_EQ(ReadBytes(settingsPath), settingsBefore);
        EXPECT_EQ(ReadBytes(serverPath), serverBefore);
    }
}

// Files that differed from their backups at the start: the close copies over
// its backup every file it saved that loads back, and leaves the backups of
// the files it did not save, or could not.
TEST_F(ViewFilesTest, TheCloseRefreshesTheBackupsOfTheFilesThisRunSaved)
{
    const QByteArray server =
        "<xmldata><server><name>Gate</name><ip>10.0.0.5</ip><port>80</port><channel>1</channel></server>"
        "<server><name>Yard</name><ip>10.0.0.6</ip><port>80</port><channel>1</channel></server>"
        "<nvr_server><nvr_name>New</nvr_name><nvr_ip>10.0.0.9</nvr_ip></nvr_server></xmldata>";
    const QByteArray serverBackup =
        "<xmldata><server><name>Gate</name><ip>10.0.0.5</ip><port>80</port><channel>1</channel></server>"
        "<nvr_server><nvr_name>Old</nvr_name><nvr_ip>10.0.0.8</nvr_ip></nvr_server></xmldata>";
    const QByteArray presets = "<ptz_presets><camera key=\"1\"><preset n=\"2\"/></camera></ptz_presets>";
    const QByteArray presetsBackup = "<ptz_presets/>";
    struct Case {
        const char* what;
        std::optional<testsupport::RefusalWay> refused;  // how the close cannot write the data folder
    };
    // The first case lets the close write, and the server backup must then equal the saved file.
    // In all later ones writing is refused and the old backup must survive.
    std::vector<Case> cases{{"the close saves", std::nullopt}};
    for (const testsupport::RefusalCase& c : testsupport::kRefusalCases)
        cases.push_back({c.what, c.way});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already called SetUp once, so each round starts by undoing that and building a
        // new fixture, the first round included.
        TearDown();
        SetUp();
        WriteDataFile(QStringLiteral("ravelmserver.ncf"), server);
        WriteDataFile(QStringLiteral("Backup/ravelmserver.ncf"), serverBackup);
        WriteDataFile(QStringLiteral("ravelmpreset.ncf"), presets);
        WriteDataFile(QStringLiteral("Backup/ravelmpreset.ncf"), presetsBackup);
        StartEchoing();
        // The comparison with the backups is made when the view starts, so the four files had to
        // be written before StartEchoing. This check proves that the case begins from files that
        // differ.
        ASSERT_EQ(view->State().configStatus[ConfigServer].code, kConfigDiffers);
        ASSERT_EQ(view->State().configStatus[ConfigPresets].code, kConfigDiffers);
        const QString serverPath = view->State().serverPath;
        // Stays empty in the case where the close may save. Otherwise it refuses writes until the
        // reset after the close.
        std::optional<testsupport::RefusedWrites> refused;
        if (c.refused) {
            refused.emplace(*c.refused, QFileInfo(serverPath).absolutePath());
            if (!refused->HoldsForThisUser(c.what))
                continue;
        }
        view->DestroyWindow();
        refused.reset();
        const QByteArray saved = ReadBytes(serverPath);
        ASSERT_TRUE(LoadFile(serverPath).DocumentElement());
        // Holds in every case: either the save kept the recorder that was not read in this run, or
        // nothing was written over the file.
        EXPECT_EQ(MatchCount(LoadFile(serverPath), QStringLiteral("/xmldata/nvr_server[nvr_name='New']")), 1);
        EXPECT_EQ(ReadBytes(DataFilePath(QStringLiteral("Backup/ravelmserver.ncf"))),
                  c.refused ? serverBackup : saved);
        // The presets were not saved in this run (the live control never held them).
        EXPECT_EQ(ReadBytes(DataFilePath(QStringLiteral("ravelmpreset.ncf"))), presets);
        EXPECT_EQ(ReadBytes(DataFilePath(QStringLiteral("Backup/ravelmpreset.ncf"))), presetsBackup);
    }
}

// A close asked from outside (nobody may be there) shows its message for a
// while only, and then ends.
TEST_F(ViewFilesTest, AnUnattendedCloseDoesNotWaitLongForItsMessage)
{
    StartEchoing();
    const QString serverPath = view->State().serverPath;
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    // The scripted prompts answer at once and could not show how long a message stays, so the
    // service that opens real message boxes takes their place. The old one is kept here and put
    // back after the close.
    std::unique_ptr<platform::PromptService> scripted =
        platform::SetPromptService(std::make_unique<platform::WidgetPromptService>());
    const testsupport::MessageBoxWatch watch;
    view->SetUnattendedClose(std::chrono::milliseconds(400));
    QElapsedTimer closing;
    {
        // The inner block ends the refusal as soon as the close has returned.
        testsupport::RefusedWrites refused(testsupport::RefusalWay::NoRoom, QFileInfo(serverPath).absolutePath());
        ASSERT_TRUE(refused.Holds());
        closing.start();
        view->DestroyWindow();
    }
    const qint64 elapsed = closing.elapsed();
    platform::SetPromptService(std::move(scripted));
    EXPECT_TRUE(watch.Text().contains(QDir::toNativeSeparators(serverPath))) << watch.Text().toStdString();
    // The message was given 400 ms. The lower limit leaves 50 ms for coarse timers and still
    // proves that it was shown for a while; the upper one is wide, for slow machines.
    EXPECT_GE(elapsed, 350);
    EXPECT_LT(elapsed, 30000);  // a message that stayed would hold it for ever
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ViewFilesTest, PresetsFile)
{
    Start();
    FakeLive& live = *controls->live;
    const QString path = view->State().presetsPath;
    EXPECT_TRUE(path.endsWith(QStringLiteral("/ravelmpreset.ncf")));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(platform::WriteFileAtomically(
        path, QByteArrayLiteral("<ptz_presets><camera key=\"1\"><preset n=\"2\"/></camera></ptz_presets>")));
    // Loading hands the file to the control as kind 6.
    journal.Clear();
    ASSERT_EQ(view->LoadPresetsFile(), 0);
    QStringList set = journal.Starting(QStringLiteral("live 9 6 "));
    ASSERT_EQ(set.size(), 1);
    EXPECT_TRUE(set[0].contains(QStringLiteral("<preset n=\"2\"/>")));
    // The control stores a preset; a later load (the next connection) leaves
    // what it holds: the file is no newer.
    live.documents[LiveXmlKind::Presets] =
        QStringLiteral("<ptz_presets><camera key=\"1\"><preset n=\"2\"/><preset n=\"3\"/></camera></ptz_presets>");
    // Cleared so that a second hand-over would show. None may come: it would replace preset 3,
    // which so far only the control holds.
    journal.Clear();
    EXPECT_EQ(view->LoadPresetsFile(), 0);
    EXPECT_TRUE(journal.Starting(QStringLiteral("live 9 6 ")).isEmpty());
    ASSERT_EQ(view->SavePresetsFile(), 0);
    const QByteArray good = ReadBytes(path);
    EXPECT_TRUE(good.contains("<preset n=\"3\"/>"));
    EXPECT_EQ(ModeBits(path), 0600);
    // A text that does not parse keeps the old file.
    live.documents[LiveXmlKind::Presets] = QStringLiteral("<ptz_presets><camera");
    // The old bytes must survive both a broken text and, below, a refusal by the control, since
    // the file is then the only good copy.
    EXPECT_EQ(view->SavePresetsFile(), 1);
    EXPECT_EQ(ReadBytes(path), good);
    live.failing = {LiveXmlKind::Presets};
    EXPECT_EQ(view->SavePresetsFile(), 1);
    EXPECT_EQ(ReadBytes(path), good);
}

TEST_F(ViewFilesTest, ServerFileThroughTheView)
{
    Start();
    ViewState& s = view->State();
    {
        std::lock_guard lock(s.cameraLock);
        s.cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.5", u"80", u"1", 0, u"TCP", u"a", u"b"));
    }
    auto recorder = std::make_unique<CCameraInfo>();
    recorder->SetName(u"NVR");
    // The password holds <, & and a quote, so it comes back unchanged only if the writer escapes
    // it and the reader undoes that.
    recorder->SetPassword(u"se<&\"cret");
    s.recorders.push_back(std::move(recorder));
    // The control's values are stored under the camera's key as a number, so the key text is
    // converted first. The 33 set at index 0 is the one that turns up as ptz_speed.
    const LONG key = static_cast<LONG>(s.cameras[0]->GetKeyText().toLongLong());
    controls->live->cameraValues[{key, 0}] = 33;
    controls->live->cameraValues[{key, 2}] = 4;
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    XmlDocument file = LoadFile(s.serverPath);
    QString speed;
    GetNodeTextByXPath(file, u"/xmldata/server/ptz_speed", &speed);
    EXPECT_EQ(speed, QStringLiteral("33"));
    EXPECT_EQ(ModeBits(s.serverPath), 0600);
    s.recorders.clear();
    ASSERT_EQ(view->LoadNVRXMLFile(), 0);
    ASSERT_EQ(s.recorders.size(), 1u);
    EXPECT_EQ(s.recorders[0]->GetPassword(), QStringLiteral("se<&\"cret"));
    // Set to another value first, so that the 33 checked next can only have come from the file.
    s.cameras[0]->SetPtzSpeed(1);
    EXPECT_EQ(view->LoadServerXMLFile(), 0);
    EXPECT_EQ(s.cameras[0]->GetPtzSpeed(), 33);

    // Without a live control no PTZ values are asked or written.
    s.controls.live[0] = {};
    ASSERT_EQ(view->SaveServerXMLFile(), 0);
    EXPECT_EQ(MatchCount(LoadFile(s.serverPath), QStringLiteral("//ptz_speed|//ptz_special")), 0);
    // A damaged server file: the backup is restored; without one nothing changes.
    WriteDataFile(QStringLiteral("ravelmserver.ncf"), "<xmldata><nvr_server>");
    s.recorders.clear();
    EXPECT_EQ(view->LoadNVRXMLFile(), 1);
    EXPECT_TRUE(s.recorders.empty());
    EXPECT_EQ(prompts->Messages().size(), 1u);
}

// A server file that is not a regular file (a FIFO, a folder, a link to a
// device or to a FIFO) is kept aside like a damaged one: the recorders come
// from the backup, and the close saves them, not an empty list over the path.
TEST_F(ViewFilesTest, AServerFileThatIsNotARegularFileIsKeptAsideAndTheBackupUsed)
{
    const QByteArray kept = "<xmldata><nvr_server><nvr_name>First</nvr_name><nvr_ip>10.0.0.7</nvr_ip></nvr_server>"
                            "<nvr_server><nvr_name>Second</nvr_name><nvr_ip>10.0.0.8</nvr_ip></nvr_server></xmldata>";
    for (const testsupport::OddCase& c : testsupport::kOddCases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Start();
        ViewState& s = view->State();
        QString backup;
        BuildConfigFilePath(&backup, ConfigServer, nullptr, true);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(backup).absolutePath()));
        ASSERT_TRUE(platform::WriteFileAtomically(backup, kept));
        // The place must be free before the odd entry can be made there.
        QFile::remove(s.serverPath);
        // Collects the FIFOs of this case for ReturnsWithin. Opening a FIFO to read normally
        // blocks until someone opens it to write, so a load that simply opened the path could
        // hang, and the calls therefore run under a time limit.
        QStringList fifos;
        ASSERT_TRUE(testsupport::MakeOddEntry(s.serverPath, c.kind, &fifos));
        s.recorders.clear();

        // Starts at -1, a value that is not the expected 0, so a call that did not finish cannot
        // pass for a success.
        int loaded = -1;
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(10), fifos, [&] { loaded = view->LoadNVRXMLFile(); }));
        EXPECT_EQ(loaded, 0);
        ASSERT_EQ(s.recorders.size(), 2u);
        EXPECT_EQ(s.recorders[0]->GetName(), QStringLiteral("First"));
        EXPECT_EQ(s.recorders[1]->GetAddress(), QStringLiteral("10.0.0.8"));
        const QString aside = s.serverPath + QStringLiteral(".bad");
        EXPECT_TRUE(testsupport::IsOddEntry(aside, c.kind)) << "the odd entry is kept aside as it was";
        EXPECT_EQ(prompts->Messages().size(), 1u) << "the operator is told where it is";

        int saved = -1;
        EXPECT_TRUE(testsupport::ReturnsWithin(std::chrono::seconds(10), fifos, [&] { saved = view->SaveServerXMLFile(); }));
        EXPECT_EQ(saved, 0);
        // The save must put an ordinary file at the path, not write through a link or into a FIFO,
        // and both recorders that came from the backup must be in it.
        ASSERT_TRUE(testsupport::IsPlainFile(s.serverPath));
        EXPECT_EQ(MatchCount(LoadFile(s.serverPath), QStringLiteral("/xmldata/nvr_server")), 2);
        EXPECT_EQ(ReadBytes(backup), kept);
        EXPECT_TRUE(testsupport::IsOddEntry(aside, c.kind));
    }
}

TEST_F(ViewFilesTest, LiveSettingsDocumentModesAndAudio)
{
    Start();
    view->State().screenModes[4]->bitrate = 4444;
    ASSERT_EQ(view->SetLiveSettingsXML(0), 0);
    QStringList sent = journal.Starting(QStringLiteral("live 35 "));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(QStringLiteral("<layout mode=\"4\">\n<automatic enabled=")));
    EXPECT_TRUE(sent[0].contains(QStringLiteral("<bitrate>4444</bitrate>")));
    // No group is set yet, so the element is left out altogether. Once exclusiveModeText has a
    // value it appears, with & and the quotes escaped for an attribute.
    EXPECT_FALSE(sent[0].contains(QStringLiteral("exclusive-mode")));
    view->State().exclusiveModeText = QStringLiteral("Hall & \"B\"");
    journal.Clear();
    EXPECT_EQ(view->SetLiveSettingsXML(-1), 0);
    sent = journal.Starting(QStringLiteral("live 35 "));
    ASSERT_EQ(sent.size(), 1) << "only monitor 0 is usable";
    EXPECT_TRUE(sent[0].contains(QStringLiteral("<exclusive-mode selected-group=\"Hall &amp; &quot;B&quot;\"/>")));
    // Monitor 3 is not usable. Asked for alone it gives 1, while the call with -1 passes over it
    // and returns 0.
    EXPECT_EQ(view->SetLiveSettingsXML(3), 1);

    XmlDocument document = XmlDocument::Create();
    XmlNode layout = document.AsNode().AppendElement(u"layout");
    // Modes run from 0 to 10. For 11 the answer is S_FALSE, which is not a failure code, and the
    // layout stays without children.
    EXPECT_EQ(view->AddModeSettings(11, layout), S_FALSE);
    EXPECT_EQ(layout.ChildCount(), 0);
    EXPECT_EQ(view->AddModeSettings(10, layout), S_OK);

    QString audio;
    EXPECT_EQ(view->GetAudioXML(nullptr), -1);
    EXPECT_EQ(view->GetAudioXML(&audio), 1);  // no setup dialog
}

TEST_F(ViewFilesTest, FilesAreRefusedOffTheGuiThread)
{
    Start();
    // Starts at 0, the value of success, so a call that did not refuse cannot go unnoticed: each
    // must turn its entry into 1.
    int results[4] = {};
    std::thread worker([&] {
        results[0] = view->SaveLocalXMLFile(0);
        results[1] = view->LoadLocalXMLFile(0, nullptr, nullptr);
        results[2] = view->SaveServerXMLFile();
        results[3] = view->SavePresetsFile();
    });
    // The results are read only after the join, so the two threads never use the array at the same
    // time.
    worker.join();
    for (int result : results)
        EXPECT_EQ(result, 1);
    EXPECT_FALSE(QFileInfo::exists(view->State().serverPath));
}

// ---- Kill during save ----------------------------------------------------------------

constexpr const char* kChildFolder = "WARDWELL_TEST_SAVE_FOLDER";

// Builds the same document for the same letter in the parent and in the child process, so the
// parent can compare what it finds with its own two texts.
XmlDocument Content(char which)
{
    XmlDocument document;
    QString text = QStringLiteral("<xmldata>");
    const int count = which == 'A' ? 400 : 700;  // different sizes, so a torn write would show
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("<server><name>%1%2</name></server>").arg(QChar(which)).arg(i);
    text += QStringLiteral("</xmldata>");
    LoadXmlString(text, &document);
    return document;
}

// Not a test of its own: the child process that the kill test starts.
TEST(ViewFilesKillChild, SavesInALoopUntilKilled)
{
    // An ordinary run of the whole suite also reaches this test. Without the folder in the
    // environment it must skip, since the loop below never ends by itself.
    const QString folder = qEnvironmentVariable(kChildFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ViewFilesKillTest only";
    const XmlDocument a = Content('A');
    const XmlDocument b = Content('B');
    // Made once both documents are built and just before the first save, so the parent's random
    // wait covers the saving and not the start of the process.
    QFile ready(folder + QStringLiteral("/ready"));
    ready.open(QIODevice::WriteOnly);
    ready.close();
    for (int round = 0;; ++round) {
        // Even rounds write A and odd rounds B, so nearly every save replaces a file of the other
        // size.
        const XmlDocument& d = round % 2 ? b : a;
        d.Save(folder + QStringLiteral("/ravelmclient.ncf"));
        d.Save(folder + QStringLiteral("/ravelmserver.ncf"));
    }
}

TEST(ViewFilesKillTest, AKilledSaveLeavesTheOldOrTheNewFile)
{
    const QString folder = testsupport::TestRoot() + QStringLiteral("/kill");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString a = Content('A').Xml();
    const QString b = Content('B').Xml();
    const QStringList files{folder + QStringLiteral("/ravelmclient.ncf"), folder + QStringLiteral("/ravelmserver.ncf")};
    // Both files start whole, so a kill during the child's very first save still has an old file
    // to leave behind.
    for (const QString& file : files)
        ASSERT_EQ(Content('A').Save(file), S_OK);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromUtf8(kChildFolder), folder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int rounds = 0;
    for (; rounds < 25 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        // The file of the round before would end the wait at once, and the kill could come before
        // the child has saved anything.
        QFile::remove(folder + QStringLiteral("/ready"));
        QProcess child;
        child.setProcessEnvironment(environment);
        // The child is this same test program, limited by the filter to the looping test and told
        // the folder through the environment.
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=ViewFilesKillChild.*")});
        child.start();
        ASSERT_TRUE(child.waitForStarted(5000));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return QFileInfo::exists(folder + QStringLiteral("/ready")); },
                                           std::chrono::seconds(10)));
        // Waits 1 ms to just under 60 ms, different each time, so that the kills fall at different
        // points of a save. SIGKILL cannot be caught, so the child gets no chance to finish or
        // tidy up.
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 60000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // Waits until the process is really gone, so that nothing writes to the files while they
        // are read.
        ASSERT_TRUE(child.waitForFinished(5000));
        for (const QString& file : files) {
            XmlDocument document;
            ASSERT_EQ(LoadXmlFile(file, &document), S_OK) << "round " << rounds;
            const QString text = document.Xml();
            // Only the complete A or the complete B counts. A file that parses but mixes the two
            // or lacks entries fails here.
            EXPECT_TRUE(text == a || text == b) << "round " << rounds;
        }
    }
    // The loop may stop early at its 40 second deadline on a slow machine; fewer than 5 kills
    // would prove too little.
    EXPECT_GE(rounds, 5);
}


// The recorder's RTSP values and the relay session's port and login that
// this run neither read nor set are written back as the file held them,
// not as the defaults.
TEST_F(ViewFilesTest, RecorderValuesThisRunDidNotReadAreWrittenBackAsRead)
{
    WriteDataFile(QStringLiteral("ravelmclient.ncf"),
                  "<xmldata><settings><ip_ss>10.1.2.3</ip_ss><port_ss>2323</port_ss><login_ss>relay</login_ss>"
                  "<password_ss>relay-secret</password_ss><port_control>2221</port_control>"
                  "<port_rtsp>8554</port_rtsp><enable_rtsp>1</enable_rtsp></settings></xmldata>");
    // The test neither loads the file itself nor connects to a recorder, so the save has to find
    // these values in what the file held, not in anything a recorder reported.
    StartEchoing();
    ASSERT_EQ(view->SaveLocalXMLFile(0), 0);
    const XmlDocument file = LoadFile(view->GetLocalXMLFilePath(0));
    // The values are chosen by the test and written to the file above, so a save that put a
    // default in their place would show as a different text.
    const std::pair<const char16_t*, const char*> kept[] = {
        {u"/xmldata/settings/ip_ss", "10.1.2.3"},          {u"/xmldata/settings/port_ss", "2323"},
        {u"/xmldata/settings/login_ss", "relay"},          {u"/xmldata/settings/password_ss", "relay-secret"},
        {u"/xmldata/settings/port_control", "2221"},       {u"/xmldata/settings/port_rtsp", "8554"},
        {u"/xmldata/settings/enable_rtsp", "1"},
    };
    for (const auto& [xpath, text] : kept) {
        XmlNode node;
        ASSERT_EQ(SelectSingleNode(file, xpath, &node), S_OK) << QString::fromUtf16(xpath).toStdString();
        EXPECT_EQ(node.Text(), QString::fromUtf8(text)) << QString::fromUtf16(xpath).toStdString();
    }
}

}  // namespace
}  // namespace viewtest
