// The view's recorder documents: start-up lists, the servers configuration
// with the live control's tours, connection states, the search control's
// recorder list, storage status and holidays against the recorder simulator
// on 127.0.0.1, and the AVI clean-up routine.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "ViewTestSupport.h"
#include "XmlTestHelpers.h"
#include "link/CommandCodes.h"
#include "platform/Prompt.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

std::unique_ptr<CCameraInfo> DocumentsViewCamera(const QString& group, const QString& name, const QString& address,
                                                 const QString& channel)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetGroup(group);
    camera->SetName(name);
    camera->SetAddress(address);
    camera->SetPort(u"2220");
    camera->SetChannel(channel);
    return camera;
}

// Parses the text afresh on each call. A parse failure is recorded with EXPECT, so the test is
// marked failed but still goes on to the XPath lookup and its own comparison.
QString TextAt(const QString& xml, const QString& xpath)
{
    XmlDocument doc;
    EXPECT_EQ(LoadXmlString(xml, &doc), S_OK);
    return Text(doc, xpath);
}

// A holiday dialog that answers as scripted.
class ScriptedHolidayDialog : public IHolidayDialog {
public:
    // Lives in the test and not in the dialog, because the view gets its dialogs from a factory
    // and owns them. The test can still read what was given after a dialog is gone.
    struct Script {
        QString given;
        bool ok = true;
        QString edited;
        int runs = 0;
        std::function<void()> onRun;
    };
    explicit ScriptedHolidayDialog(Script& script) : script_(script) {}
    void SetHolidaysXML(const QString& xml) override { script_.given = xml; }
    bool Run() override
    {
        // The count goes up before onRun, so a callback sees 1 on the first showing. The answer is
        // read after it, so a callback can also decide between OK and cancel for the showing in
        // progress.
        ++script_.runs;
        if (script_.onRun)
            script_.onRun();
        return script_.ok;
    }
    // Returns the scripted edit whatever holidays were given, so a test sets edited before the
    // dialog is shown.
    QString GetHolidaysXML() const override { return script_.edited; }

private:
    // A reference, so all dialogs made for one script share its counters, and the script has to
    // outlive them.
    Script& script_;
};

class DocumentsViewTest : public ViewTest {};

// A setup dialog whose storage page is open.
class StoragePageSetup : public ISetupDialog {
public:
    // Held by shared_ptr because the dialog itself is moved into the view's windows. The test
    // keeps its own share and reads the records from there.
    struct Seen {
        std::vector<std::pair<int, int>> deleteOld;
        std::vector<std::vector<StorageDiskInfo>> disks;
        bool offGuiThread = false;
    };
    explicit StoragePageSetup(std::shared_ptr<Seen> seen) : seen_(std::move(seen)) {}
    bool GetPtzSchedule(const QString&, PtzScheduleMap*) const override { return false; }
    bool IsStoragePageVisible() const override { return true; }
    bool GetMpegTsReceiverList(XmlNode* out) const override
    {
        // True only when the fragment parsed, so out is filled whenever the caller is told there
        // is a list.
        return CreateNodeFromXmlText(u"<mpeg_ts_receiver_list><receiver>239.1.1.1</receiver></mpeg_ts_receiver_list>",
                                     out) == S_OK;
    }
    void SetStorageDeleteOldFiles(int flag, int days) override
    {
        Note();
        seen_->deleteOld.emplace_back(flag, days);
    }
    void SetStorageDisks(const std::vector<StorageDiskInfo>& disks) override
    {
        Note();
        seen_->disks.push_back(disks);
    }

private:
    // The |= makes the flag sticky: a single call from another thread leaves it true, however many
    // later calls come on the GUI thread.
    void Note() const { seen_->offGuiThread |= QThread::currentThread() != qApp->thread(); }
    std::shared_ptr<Seen> seen_;
};

// The reply is handed to the view on a worker thread, and the dialog records which thread its
// setters are called on. The same dialog then serves as the source of the receiver list for the
// servers configuration.
TEST_F(DocumentsViewTest, TheSetupDialogsPagesGetStorageRepliesOnTheGuiThreadAndGiveTheMpegTsList)
{
    Make();
    auto seen = std::make_shared<StoragePageSetup::Seen>();
    ViewWindows windows;
    windows.host = &host;
    auto eventsWindow = std::make_unique<RecordingEvents>();
    events = eventsWindow.get();
    windows.events = std::move(eventsWindow);
    windows.setup = std::make_unique<StoragePageSetup>(seen);
    view->SetWindows(std::move(windows));
    ASSERT_TRUE(view->Create(frame.get()));

    // The days attribute yields both values of the setter: days="4" is expected as flag 1 and 4
    // days. The disk here is a direct child of the root, without a disks element around it.
    const QString reply = QStringLiteral(
        "<s><log_duration>5 days</log_duration><delete_old_files days=\"4\"/><disk><name>D</name></disk></s>");
    std::thread worker([&] { view->RefreshStorageList(&reply); });
    // The GUI thread is blocked in join while RefreshStorageList runs, so the call must be able to
    // finish without waiting for the GUI thread. The page's update has to be delivered later,
    // during the wait below.
    worker.join();
    // The disks are the signal for the whole update. The delete-old values and the log duration
    // are checked straight after without a wait of their own, so they must have arrived by then
    // too.
    ASSERT_TRUE(WaitUntil([&] { return !seen->disks.empty(); }, 20s));
    EXPECT_FALSE(seen->offGuiThread);
    EXPECT_EQ(seen->deleteOld, (std::vector<std::pair<int, int>>{{1, 4}}));
    ASSERT_EQ(seen->disks.front().size(), 1u);
    EXPECT_EQ(seen->disks.front()[0].name, QStringLiteral("D"));
    EXPECT_EQ(events->logDurations, QStringList{QStringLiteral("5 days")});

    QString xml;
    // The receiver list belongs to mask bit 0x100. With mask 0x1 the same view must leave it out,
    // although the dialog would still supply it.
    ASSERT_EQ(view->BuildServersConfigXML(&xml, 0x100, 0), 0);
    EXPECT_EQ(TextAt(xml, "/srv_config/mpeg_ts_receiver_list/receiver"), QStringLiteral("239.1.1.1"));
    ASSERT_EQ(view->BuildServersConfigXML(&xml, 0x1, 0), 0);
    EXPECT_FALSE(xml.contains(QStringLiteral("mpeg_ts_receiver_list")));
}

TEST_F(DocumentsViewTest, StartUpAddsTheBuiltInSchedulesAndTheMonitorsPrimaryFirst)
{
    Make();
    // The source names the right-hand monitor first. The view has to reorder them so that the one
    // at 0,0 becomes index 0 and the one starting at 1920 becomes index 1.
    view->SetScreenSource([] {
        return std::vector<EdgeRect>{{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}};
    });
    ASSERT_TRUE(view->Create(frame.get()));
    const ViewState& state = view->State();
    EXPECT_EQ(state.flags.monitorCount, 2);
    ASSERT_EQ(state.monitorRects.size(), 2u);
    EXPECT_EQ(state.monitorRects[0].left, 0);
    EXPECT_EQ(state.monitorRects[1].left, 1920);
    // The built-in schedules are looked up from the end of the list, so others may stand before
    // them. With exactly two entries, Full-on is index 0 and Full-off index 1.
    ASSERT_GE(state.handlerSchedules.size(), 2u);
    const HandlerSchedule& on = state.handlerSchedules[state.handlerSchedules.size() - 2];
    const HandlerSchedule& off = state.handlerSchedules.back();
    EXPECT_EQ(on.name, QStringLiteral("Full-on"));
    EXPECT_EQ(off.name, QStringLiteral("Full-off"));
    // 0xFFFFFF is 24 set bits, so one entry of Full-on is checked as completely set and one entry
    // of Full-off as completely clear.
    EXPECT_EQ(on.bits[7], 0xFFFFFFu);
    EXPECT_EQ(off.bits[0], 0u);
}

TEST_F(DocumentsViewTest, ServersConfigurationTakesToursFromTheLiveControl)
{
    Start();
    {
        // The inner block releases the camera lock before the view is asked to build anything from
        // the list.
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(DocumentsViewCamera("G", "Cam", "10.0.0.5", "3"));
    }
    const DWORD key = view->State().cameras[0]->GetCameraKey();
    // The control's tour list has no enabled attribute, yet the configuration is expected to carry
    // enabled="1", so the control's fragment is not simply passed through.
    controls->live->ptzXml = QStringLiteral("<tours><tour_list><tour name=\"t\"/></tour_list></tours>");
    EXPECT_EQ(view->BuildServersConfigXML(nullptr, 1, 0), -1);
    QString xml;
    ASSERT_EQ(view->BuildServersConfigXML(&xml, 1, 0), 0);
    EXPECT_EQ(TextAt(xml, "//server/tour_list/@enabled"), QStringLiteral("1"));
    // The key is an unsigned DWORD but is compared in its signed LONG form, the way the journal
    // writes it.
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("live 14 %1 1").arg(static_cast<LONG>(key))));
    EXPECT_EQ(TextAt(xml, "//server/users/user/@name"), QStringLiteral("admin"));

    // Storage only: no camera list, no question to the live control.
    journal.Clear();
    // Mask 0x10 appears in the document in decimal, as 16. The journal was cleared first, because
    // the request from the build above would otherwise still be found under "live 14".
    ASSERT_EQ(view->BuildServersConfigXML(&xml, 0x10, 0), 0);
    EXPECT_EQ(xml, QStringLiteral("<srv_config><apply_mask>16</apply_mask></srv_config>"));
    EXPECT_TRUE(journal.Starting(QStringLiteral("live 14")).isEmpty());
}

TEST_F(DocumentsViewTest, ConnectionStatesFromAHostedControlsDocument)
{
    Start();
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(DocumentsViewCamera("G", "A", "10.0.0.5", "1"));
        view->State().cameras.push_back(DocumentsViewCamera("G", "B", "10.0.0.5", "3"));
    }
    view->SetConnectStateFromXML(QStringLiteral("<servers><server>10.0.0.5:2220:3</server></servers>"), 1);
    EXPECT_EQ(view->State().cameras[0]->GetConnectState(), 0);
    EXPECT_EQ(view->State().cameras[1]->GetConnectState(), 1);
    // The document is cut off and comes with state 0. Had any of it been applied, the second
    // camera could have dropped from 1 to 0, so the unchanged 1 shows that it was ignored.
    view->SetConnectStateFromXML(QStringLiteral("<servers><server>"), 0);
    EXPECT_EQ(view->State().cameras[1]->GetConnectState(), 1);
}

TEST_F(DocumentsViewTest, RecordSettingsOperationsRefuseMissingArguments)
{
    Start();
    CCameraInfo camera;
    // A default-constructed node stands for the missing element. The operations report it with -1,
    // as they do a null camera.
    XmlNode none;
    EXPECT_EQ(view->BuildRecordSettingsXML(none, &camera), -1);
    EXPECT_EQ(view->ParseRecordSettingsXML(none, &camera), -1);
    XmlNode server;
    ASSERT_EQ(CreateNodeFromXmlText(u"<server/>", &server), S_OK);
    EXPECT_EQ(view->BuildRecordSettingsXML(server, nullptr), -1);
    // The build adds a rec_cfg child to the server node, and that child is then fed to the parser,
    // so the two are checked against each other's format.
    EXPECT_EQ(view->BuildRecordSettingsXML(server, &camera), 0);
    XmlNode cfg;
    ASSERT_EQ(SelectSingleNode(server, u"rec_cfg", &cfg), S_OK);
    EXPECT_EQ(view->ParseRecordSettingsXML(cfg, &camera), 0);
    QString text;
    EXPECT_EQ(view->BuildStorageConfigXML(nullptr, {}, 0), -1);
    // Both calls are made without a network manager. The null pointer still gives E_INVALIDARG and
    // not E_FAIL, so the argument is checked before the connection.
    EXPECT_EQ(view->GetStorageStatus(nullptr), E_INVALIDARG);
    EXPECT_EQ(view->GetStorageStatus(&text), E_FAIL) << "no network manager";
}

class DocumentsRecorderTest : public RecorderViewTest {
protected:
    // Hides the base class's Connect and also waits until the view reports the recorder connected,
    // since requests made earlier could fail for lack of a connection. A failed ASSERT leaves this
    // helper only, not the calling test.
    void Connect()
    {
        RecorderViewTest::Connect();
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 30s));
    }
    // Returns a copy taken under the storage lock, so the caller can inspect it without holding
    // the lock. Each call is a new snapshot.
    std::vector<StorageDiskInfo> Disks() const
    {
        std::lock_guard lock(view->State().storageLock);
        return view->State().storage;
    }
};

TEST_F(DocumentsRecorderTest, ServersConfigurationIsQueuedWithCommand2609WithoutLoggingPasswords)
{
    // The configuration carries the recorder's list as read at its send.
    WriteReply(2608, QStringLiteral("<srv_config><server_list><server id=\"1\" parmid=\"0\" bias=\"0\"><name>Cam</name>"
                                    "<group>G</group><address>kelm://10.0.0.5:2220//video3</address>"
                                    "<login>admin</login><pass>cam-secret</pass><virtual_event_scheduler>"
                                    "<virtual_event id=\"1\">42</virtual_event></virtual_event_scheduler></server>"
                                    "</server_list></srv_config>"));
    // The reply is written before connecting, so a read of the recorder's list at any point of the
    // session finds the same camera and password.
    Connect();
    {
        std::lock_guard lock(view->State().cameraLock);
        auto camera = DocumentsViewCamera("G", "Cam", "10.0.0.5", "3");
        camera->SetPassword(u"cam-secret");
        camera->SetVirtualEvent(1, 42);
        view->State().cameras.push_back(std::move(camera));
    }
    // The capture starts once the connection stands, so it covers the sending. The password has to
    // be in the command that the recorder receives, and must not turn up in the application's log.
    testsupport::LogCapture log;
    ASSERT_EQ(view->SendServersConfig(0x100), S_OK);
    // Other parts may queue their own 2609 on the connection, with this
    // camera too once it is listed: ours is the one with this apply mask.
    QString line;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The first match is kept and later ones are ignored. The mask 0x100 passed above is
            // searched for in decimal, as 256.
            for (const QString& logged : Logged(2609))
                if (line.isEmpty() && logged.contains(QStringLiteral("cam-secret")) &&
                    logged.contains(QStringLiteral("<apply_mask>256</apply_mask>")))
                    line = logged;
            return !line.isEmpty();
        },
        10s));
    EXPECT_TRUE(line.contains(QStringLiteral("<apply_mask>256</apply_mask>")));
    EXPECT_TRUE(line.contains(QStringLiteral("<virtual_event id=\"1\">42</virtual_event>")))
        << Logged(2609).join(QChar('\n')).toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("<pass>cam-secret</pass>")));
    EXPECT_FALSE(log.Contains(QStringLiteral("cam-secret")));
}

TEST_F(DocumentsRecorderTest, StorageStatusIsReadExceptRightAfterAnApply)
{
    WriteReply(2642, QStringLiteral(
        "<storage_status><log_duration>30 days</log_duration><delete_old_files days=\"14\"/><disks>"
        "<disk><name>Disk 1</name><total_size>2000000</total_size><reserved>0</reserved>"
        "<duration>2014/06/05 13:07:09 ~ 2014/07/20 18:30:00</duration></disk>"
        "<disk><name>Disk 2</name><duration>No Data</duration></disk></disks></storage_status>"));
    Connect();
    QString reply;
    // Reading and applying are separate steps: GetStorageStatus fetches the text, and
    // RefreshStorageList turns it into the view's disks and values.
    ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
    view->RefreshStorageList(&reply);
    ASSERT_EQ(Disks().size(), 2u);
    WriteReply(2704, QStringLiteral("<control_data>7</control_data>"));
    QString data;
    ASSERT_EQ(view->RequestControlData(&data), S_OK);
    EXPECT_EQ(data, QStringLiteral("<control_data>7</control_data>"));
    EXPECT_EQ(view->RequestControlData(nullptr), E_INVALIDARG);
    // The reply says 0 reserved for a total of 2000000, so the 19998 is worked out by the view and
    // not copied from the recorder.
    EXPECT_EQ(Disks()[0].reservedSize, 19998);
    EXPECT_TRUE(Disks()[1].noData);
    // The recorder writes "No Data"; the view sets its flag and stores its own spelling, "No
    // data".
    EXPECT_EQ(Disks()[1].duration, QStringLiteral("No data"));
    {
        std::lock_guard lock(view->State().storageLock);
        EXPECT_EQ(view->State().storageValues.deleteOldDays, 14);
        EXPECT_EQ(view->State().storageValues.deleteOldFiles, 1);
        EXPECT_EQ(view->State().storageValues.logDuration, QStringLiteral("30 days"));
    }
    // The values above are in place when RefreshStorageList returns, but the events window may be
    // told later, so this one is waited for.
    ASSERT_TRUE(WaitUntil([&] { return events->logDurations.contains(QStringLiteral("30 days")); }, 20s));

    // The storage apply: the page's disks stand for the next five replies.
    StorageDiskInfo mine;
    mine.name = QStringLiteral("Mine");
    view->TakeStorageApply(0, 3, {mine});
    // The recorder still answers with its two disks on each pass, so finding the single disk
    // "Mine" shows that the applied list has precedence. Reply 6, after the loop, brings the count
    // back to 2.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
        view->RefreshStorageList(&reply);
        ASSERT_EQ(Disks().size(), 1u) << "reply " << i + 1;
        EXPECT_EQ(Disks()[0].name, QStringLiteral("Mine"));
    }
    ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
    view->RefreshStorageList(&reply);
    EXPECT_EQ(Disks().size(), 2u) << "the sixth reply is read";

    // A reply without disks keeps them, but takes the days.
    WriteReply(2642, QStringLiteral("<storage_status><delete_old_files days=\"0\"/></storage_status>"));
    // Here days="0" switches the flag off, where days="14" had given 1.
    ASSERT_EQ(view->GetStorageStatus(&reply), S_OK);
    view->RefreshStorageList(&reply);
    EXPECT_EQ(Disks().size(), 2u);
    {
        std::lock_guard lock(view->State().storageLock);
        EXPECT_EQ(view->State().storageValues.deleteOldFiles, 0);
    }
    // The configuration carries the view's delete-old setting.
    QString config;
    // The 9 days are given to the view alone. BuildStorageConfigXML receives just the disks, so
    // the value in the document must come from the view's stored setting.
    view->TakeStorageApply(1, 9, Disks());
    ASSERT_EQ(view->BuildStorageConfigXML(&config, Disks(), 0), 0);
    EXPECT_EQ(TextAt(config, "//delete_old_files/@days"), QStringLiteral("9"));
    // A broken reply changes nothing.
    const QString broken = QStringLiteral("<storage_status><disk>");
    // Six passes, one more than the five replies for which an apply keeps the page's disks. The
    // broken text is thus also tried once that hold from the apply above has run out.
    for (int i = 0; i < 6; ++i)
        view->RefreshStorageList(&broken);
    view->RefreshStorageList(nullptr);
    EXPECT_EQ(Disks().size(), 2u);
}

TEST_F(DocumentsRecorderTest, HolidaysAreEditedOnTheRecorderAndARefusedSendKeepsTheOldList)
{
    WriteReply(2645, QStringLiteral("<holidays><day><date>*.12.25</date><description>X</description></day></holidays>"));
    Connect();
    ScriptedHolidayDialog::Script script;
    // Each showing may get a new dialog, but all of them write to the one script, so runs adds up
    // over repeated showings.
    view->SetHolidayDialogFactory([&] { return std::make_unique<ScriptedHolidayDialog>(script); });

    // OK: the edited list goes to the recorder and becomes the view's.
    script.edited = QStringLiteral("<holidays><day><date>2015.05.01</date></day></holidays>");
    journal.Clear();
    EXPECT_EQ(view->ShowHolidaySetup(), S_OK);
    EXPECT_EQ(script.runs, 1);
    EXPECT_TRUE(script.given.contains(QStringLiteral("*.12.25")));
    ASSERT_TRUE(WaitUntil([&] { return !Logged(2646).isEmpty(); }, 20s));
    EXPECT_TRUE(Logged(2646).front().contains(QStringLiteral("2015.05.01")));
    // The entry's order is day, month, year, so 2015.05.01 becomes {1, 5, 2015}.
    EXPECT_EQ(view->State().holidays, (std::vector<HolidayEntry>{{1, 5, 2015}}));
    // The whole list is compared, so the control must get 4 and then 5, once each, during one
    // setup. The journal was cleared beforehand to leave out calls made while connecting.
    EXPECT_EQ(journal.Starting(QStringLiteral("live 19")),
              (QStringList{QStringLiteral("live 19 4"), QStringLiteral("live 19 5")}));
    // The control gets the holidays as the recorder holds them now: the edit on the read.
    const QStringList toControl = journal.Starting(QStringLiteral("live 9"));
    ASSERT_EQ(toControl.size(), 1);
    EXPECT_TRUE(toControl[0].startsWith(QStringLiteral("live 9 8 \"<holidays"))) << toControl[0].toStdString();
    EXPECT_TRUE(toControl[0].contains(QStringLiteral("<date>2015.05.01</date>"))) << toControl[0].toStdString();
    EXPECT_FALSE(toControl[0].contains(QStringLiteral("*.12.25"))) << "deleted in the dialog";

    // The recorder refuses: the operator is told why, the list stays, and
    // the dialog shows his edits again (he cancels it there).
    sim->SetReplyStatus(2646, -1);
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    // The raw pointer is taken before ownership moves to the prompt service. It is good for
    // reading messages until the previous service is put back at the end.
    platform::ScriptedPromptService* shown = prompts.get();
    std::unique_ptr<platform::PromptService> previous = platform::SetPromptService(std::move(prompts));
    script.edited = QStringLiteral("<holidays><day><date>2016.01.01</date></day></holidays>");
    script.runs = 0;
    // The first showing answers OK, which leads to the refused send. The second answers cancel,
    // which ends the setup; the recorder goes on refusing, so another OK would meet the same
    // refusal.
    script.onRun = [&] { script.ok = script.runs == 1; };
    EXPECT_EQ(view->ShowHolidaySetup(), S_OK);
    EXPECT_EQ(script.runs, 2) << "shown again with the edits";
    ASSERT_EQ(shown->Messages().size(), 1u);
    EXPECT_TRUE(shown->Messages()[0].text.startsWith(
        QStringLiteral("Failed settings.\n\nThe NVR did not confirm the settings \"Holidays\"")))
        << shown->Messages()[0].text.toStdString();
    EXPECT_EQ(view->State().holidays, (std::vector<HolidayEntry>{{1, 5, 2015}}));
    script.onRun = nullptr;

    // Cancel: nothing is sent.
    const int sent = static_cast<int>(Logged(2646).size());
    script.ok = false;
    EXPECT_EQ(view->ShowHolidaySetup(), S_OK);
    EXPECT_EQ(static_cast<int>(Logged(2646).size()), sent);
    platform::SetPromptService(std::move(previous));
}

TEST_F(DocumentsRecorderTest, HolidaysThatWereNotReadAreNeverSentBack)
{
    const QString recorders =
        QStringLiteral("<holidays><day><date>*.12.25</date><description>X</description></day></holidays>");
    struct Case {
        const char* name;
        QString reply;    // the recorder's reply to 2645
        int status;       // its status (0: answered)
        bool read;
    };
    // An empty holidays element is a valid answer and may be edited and sent back. A refusal,
    // unreadable text and an empty reply all count as not read, even when the refused reply
    // carries a proper list.
    const Case cases[] = {
        {"refused", recorders, -1, false},
        {"no document", QStringLiteral("not a document"), 0, false},
        {"empty", QString(), 0, false},
        {"none kept", QStringLiteral("<holidays/>"), 0, true},
    };
    Connect();
    ScriptedHolidayDialog::Script script;
    view->SetHolidayDialogFactory([&] { return std::make_unique<ScriptedHolidayDialog>(script); });
    script.edited = QStringLiteral("<holidays><day><date>2016.01.01</date></day></holidays>");
    // The expected total over the table runs 0, 0, 0, 1. The script answers OK in all cases, so a
    // missing send comes from the failed read and not from a cancelled dialog.
    int sent = 0;
    for (const Case& c : cases) {
        WriteReply(2645, c.reply);
        sim->SetReplyStatus(2645, c.status);
        // A marker value, so that an empty string handed to the dialog can be told from the dialog
        // never having been given anything.
        script.given = QStringLiteral("unset");
        EXPECT_EQ(view->ShowHolidaySetup(), S_OK) << c.name;
        EXPECT_EQ(script.given, c.read ? c.reply : QString()) << c.name;
        if (c.read) {
            ++sent;
            ASSERT_TRUE(WaitUntil([&] { return static_cast<int>(Logged(2646).size()) == sent; }, 20s)) << c.name;
        }
        EXPECT_EQ(static_cast<int>(Logged(2646).size()), sent) << c.name;
    }
}

TEST_F(DocumentsRecorderTest, TheHolidaysAreReadAndSentWhileTheWindowsRun)
{
    WriteReply(2645, QStringLiteral("<holidays/>"));
    Connect();
    CNvrAppView::ConnectionTimings t;
    // The read and the send have separate limits, and both are cut to one second. The 50 ms timers
    // used below fall well inside that wait.
    t.requestTimeoutS = 1;
    view->SetConnectionTimings(t);
    view->SetApplySendTimeout(1);
    // The routines that ask the recorder on their own would hold its session
    // while it is silent.
    view->Threads().Stop(viewthread::kLogEvents);
    view->Threads().Stop(viewthread::kClients);
    ScriptedHolidayDialog::Script script;
    view->SetHolidayDialogFactory([&] { return std::make_unique<ScriptedHolidayDialog>(script); });
    script.edited = QStringLiteral("<holidays><day><date>2016.01.01</date></day></holidays>");
    auto prompts = std::make_unique<platform::ScriptedPromptService>();
    platform::ScriptedPromptService* shown = prompts.get();
    std::unique_ptr<platform::PromptService> previous = platform::SetPromptService(std::move(prompts));

    // A silent recorder: the read waits its time-out while timers still fire.
    bool fired = false;
    bool firedBeforeRun = false;
    // Takes the timer's state at the moment the dialog opens. Checking after the setup would not
    // do, since the timer might then have fired at some later point.
    script.onRun = [&] { firedBeforeRun = fired; };
    sim->SetAnswering(false);
    QTimer::singleShot(50, view, [&] { fired = true; });
    EXPECT_EQ(view->ShowHolidaySetup(), S_OK);
    EXPECT_TRUE(firedBeforeRun) << "the read held the GUI thread";
    EXPECT_TRUE(Logged(2646).isEmpty()) << "nothing read, nothing sent";

    // The send waits the same way: it reads the recorder's holidays first,
    // and without them nothing is sent; the operator is told, and the dialog
    // shows his edits again (he cancels it then).
    sim->SetAnswering(true);
    // The recorder was silent for longer than the time-out, so the session may have been lost; the
    // next setup needs it again for its first read.
    ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 30s));
    fired = false;
    script.runs = 0;
    const std::size_t toldBefore = shown->Messages().size();
    // The recorder falls silent only once the dialog is up, so the read before it succeeds and the
    // silence hits the send. The second showing returns early, so it neither silences the recorder
    // again nor starts another timer.
    script.onRun = [&] {
        if (script.runs == 2) {
            script.ok = false;
            return;
        }
        sim->SetAnswering(false);
        QTimer::singleShot(50, view, [&] { fired = true; });
    };
    EXPECT_EQ(view->ShowHolidaySetup(), S_OK);
    sim->SetAnswering(true);
    EXPECT_TRUE(fired) << "the send held the GUI thread";
    EXPECT_EQ(script.runs, 2);
    // Compared with the count taken before, since the first half of the test may have left
    // messages of its own.
    ASSERT_EQ(shown->Messages().size(), toldBefore + 1);
    EXPECT_TRUE(shown->Messages()[toldBefore].text.startsWith(QStringLiteral("Failed settings.")))
        << shown->Messages()[toldBefore].text.toStdString();
    EXPECT_TRUE(Logged(2646).isEmpty()) << "nothing read at the send, nothing sent";
    platform::SetPromptService(std::move(previous));
}

TEST_F(DocumentsViewTest, FillHolidaysEmptiesTheListOnADocumentWithoutRoot)
{
    Start();
    EXPECT_EQ(view->FillHolidaysByXML(QStringLiteral("<holidays><day><date>*.12.25</date></day></holidays>")), S_OK);
    // The star for "each year" is stored as -1 in the year, giving {25, 12, -1} for *.12.25.
    EXPECT_EQ(view->State().holidays, (std::vector<HolidayEntry>{{25, 12, -1}}));
    EXPECT_EQ(view->FillHolidaysByXML(QStringLiteral("no root")), E_FAIL);
    EXPECT_TRUE(view->State().holidays.empty());
    // The failed fill clears the parsed entries but leaves the stored text of the last good
    // document, so the two differ after an error.
    EXPECT_EQ(view->State().holidaysXml, QStringLiteral("<holidays><day><date>*.12.25</date></day></holidays>"));
}

TEST_F(DocumentsRecorderTest, SearchControlsRecorderListMarksTheConnectedRecorder)
{
    Connect();
    auto first = std::make_unique<CCameraInfo>();
    first->SetName(u"Other");
    first->SetAddress(u"10.0.0.1");
    first->SetPort(u"2220");
    auto second = std::make_unique<CCameraInfo>();
    second->SetName(u"Here");
    second->SetAddress(u"127.0.0.1");
    // The simulator's port is known only at run time. Address and port are what make this entry
    // the connected recorder; the first one differs in its address.
    second->SetPort(QString::number(sim->Port()));
    view->State().recorders.push_back(std::move(first));
    view->State().recorders.push_back(std::move(second));
    {
        std::lock_guard lock(view->State().cameraLock);
        view->State().cameras.push_back(DocumentsViewCamera("G", "Cam", "10.0.0.5", "3"));
    }
    // The caller supplies the root, and the recorder list is built beneath it.
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"nvr_search");
    ASSERT_EQ(view->BuildServersListXML(root), S_OK);
    const QString xml = doc.Xml();
    EXPECT_EQ(TextAt(xml, "//nvrs[connection/selected='true']/@id"), QStringLiteral("101"));
    EXPECT_EQ(TextAt(xml, "//group/@parent"), QStringLiteral("101"));
    // Entry 11 is neither of the two recorders added above: the view adds it on its own for
    // playing storage files, with a login of its own.
    EXPECT_EQ(TextAt(xml, "//nvrs[@id='11']/connection/login"), QStringLiteral("admin"));
    EXPECT_EQ(TextAt(xml, "//nvrs[@id='11']/@name"), QStringLiteral("Play storage file"));
}

TEST_F(DocumentsViewTest, AviCleanupRoutineRunsAPassAndStopsWithTheView)
{
    QTemporaryDir ftp;
    ASSERT_TRUE(ftp.isValid());
    // The names carry date and time: 240131_235959 is 31 January 2024, 23:59:59, and 240301_120000
    // is 1 March 2024, 12:00.
    const QString old = ftp.filePath(QStringLiteral("240131_235959.avi"));
    const QString kept = ftp.filePath(QStringLiteral("240301_120000.avi"));
    for (const QString& path : {old, kept}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // Both files get the same access and modification times, one hour back, so the different
        // outcomes can come only from their names.
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    Start();
    view->SetClock([] { return QDateTime(QDate(2024, 6, 1), QTime(12, 0)); });
    {
        std::lock_guard lock(view->State().cameraLock);
        auto camera = DocumentsViewCamera("G", "Cam", "10.0.0.5", "3");
        camera->SetFtpFolder(ftp.path());
        view->State().cameras.push_back(std::move(camera));
    }
    StorageDiskInfo disk;
    // The range starts on 1 February 2024 at 08:30. The January file lies before it and is
    // removed; the March file lies inside it and stays.
    disk.duration = QStringLiteral("2024/02/01 08:30:00 ~ 2024/03/05 10:00:00");
    // Used here to give the view a disk with a recording range without a recorder. It comes before
    // the routine is started, so the first pass already finds it.
    view->TakeStorageApply(0, 0, {disk});
    ASSERT_TRUE(view->StartAviCleanupThread());
    ASSERT_TRUE(WaitUntil([&] { return !QFile::exists(old); }, 20s));
    EXPECT_TRUE(QFile::exists(kept));
    view->StopWorkers();  // joins the routine, which waits an hour otherwise
    EXPECT_FALSE(view->Threads().IsRunning("&CleanupFtpAviFilesProc"));
}

}  // namespace
}  // namespace viewtest
