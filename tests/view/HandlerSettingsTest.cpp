// The event handlers and handler schedules of the settings file: written,
// read back and installed into the lists (RecorderKeep::InstallHandlers),
// with the handlers of cameras the view does not hold kept.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "common/RecorderUid.h"
#include "view/HandlerSettings.h"
#include "view/RecorderKeep.h"

namespace {

// Port and login are fixed, so two cameras made with the same address and channel have the same
// key text. The tests rely on this to let a handler saved from one list find its camera in
// another.
std::unique_ptr<CCameraInfo> HandlerSettingsCamera(const QString& address, const QString& channel)
{
    return std::make_unique<CCameraInfo>(u"g", QStringLiteral("cam ") + channel, address, u"2220", channel, 0, u"TCP", u"admin",
                                         u"pw");
}

// One event with mask 0x10 and state 1, and one action with a neighbour camera. The worker test
// asks Matches for exactly this mask and state, and the first round trip checks the neighbour, so
// a change here has to be carried over to both.
std::shared_ptr<EventHandlerRecord> Handler(const QString& name)
{
    auto h = std::make_shared<EventHandlerRecord>(name);
    h->events.emplace_back(0x10, 1, QStringLiteral("Motion"));
    h->actions.emplace_back(5, 2, 10, QStringLiteral("t"), 1, std::vector<NeighborCamera>{{7, 1}});
    return h;
}

// The schedules handed to Read as the ones that come before those of the file. They take places 0
// and 1 of the resulting list, so schedules from a file start at index 2.
HandlerScheduleList BuiltIns()
{
    return {HandlerSchedule(QStringLiteral("Full-on")), HandlerSchedule(QStringLiteral("Full-off"), 0)};
}

// The lists a view would hold, together with their RecorderKeep. detached is a reference to the
// keep's own kept handlers, not a second list: what a test pushes there is what the keep works on.
// keep has to stay declared above it, as members are initialised in the order of their
// declaration.
struct Lists {
    CameraList cameras;
    EventHandlerList client;
    RecorderKeep keep;
    DetachedHandlerList& detached = keep.KeptHandlers();
    HandlerScheduleList schedules = BuiltIns();

    // An empty recorder says that the camera list is not named as any recorder's. The sections are
    // moved in, so a caller that wants to install twice has to read twice.
    void Install(HandlerSections read, const QString& recorder = {})
    {
        keep.InstallHandlers(std::move(read), &cameras, &client, &schedules, recorder);
    }

    QString Save() const
    {
        XmlDocument doc = XmlDocument::Create();
        XmlNode root = doc.AsNode().AppendElement(u"xmldata");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and needs a
        // void function.
        EXPECT_EQ(handlersettings::Write(root, cameras, detached, client, schedules), 0);
        return doc.Xml();
    }
    // A text that does not parse ends this function, not the calling test, which then goes on with
    // the lists unchanged and reports further failures.
    void Load(const QString& text)
    {
        XmlDocument doc = XmlDocument::Create();
        ASSERT_EQ(doc.LoadXml(text), S_OK) << text.toStdString();
        Install(handlersettings::Read(doc, BuiltIns()));
    }
};

QStringList Names(const EventHandlerList& list)
{
    QStringList out;
    for (const auto& h : list)
        out << h->name;
    return out;
}

// Three lists stand for three starts of the program: save with both cameras, load and save with
// one missing, load with both again. The middle save is the critical one: without the kept
// handlers in it, the second camera's handler would be lost for good.
TEST(HandlerSettingsTest, HandlersOfAnAbsentCameraSurviveSaveLoadAndSave)
{
    Lists first;
    first.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("1")));
    first.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("2")));
    first.cameras[0]->GetEventHandlers().push_back(Handler(QStringLiteral("a")));
    first.cameras[1]->GetEventHandlers().push_back(Handler(QStringLiteral("b")));
    first.client.push_back(Handler(QStringLiteral("client")));
    // Taken now, since the second start has no camera that could tell this key.
    const QString secondKey = first.cameras[1]->GetKeyText();
    const QString saved = first.Save();
    // The client's own handlers belong to no camera and are written with the id -1.
    EXPECT_TRUE(saved.contains(u"server_id=\"-1\"")) << saved.toStdString();

    // The next start knows only the first camera (the other recorder is not connected).
    Lists second;
    second.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("1")));
    second.Load(saved);
    EXPECT_EQ(Names(second.cameras[0]->GetEventHandlers()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(Names(second.client), QStringList{QStringLiteral("client")});
    // Handler b found no camera with its key, so it is kept aside together with the id it was read
    // with.
    ASSERT_EQ(second.detached.size(), 1u);
    EXPECT_EQ(QString::number(second.detached[0].serverId), secondKey);

    const QString savedAgain = second.Save();
    EXPECT_EQ(savedAgain.count(u"<event_handler"), 3) << savedAgain.toStdString();
    // Handler b is the kept one here; the checks around it fix the order camera, kept, client.
    const qsizetype kept = savedAgain.indexOf(u"name=\"b\"");
    EXPECT_LT(savedAgain.indexOf(u"name=\"a\""), kept) << "camera handlers first";
    EXPECT_LT(kept, savedAgain.indexOf(u"name=\"client\"")) << "kept handlers before the client's";

    // The camera is back: its handler joins it.
    Lists third;
    third.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("1")));
    third.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("2")));
    third.Load(savedAgain);
    EXPECT_EQ(Names(third.cameras[1]->GetEventHandlers()), QStringList{QStringLiteral("b")});
    EXPECT_TRUE(third.detached.empty());
    // The action and its neighbour have now passed through two writes and two reads, one of them
    // while the handler was kept aside.
    ASSERT_EQ(third.cameras[1]->GetEventHandlers()[0]->actions.size(), 1u);
    EXPECT_EQ(third.cameras[1]->GetEventHandlers()[0]->actions[0].neighbors, (std::vector<NeighborCamera>{{7, 1}}));
}

// An event with type 0 or with a type that is no number is left out, while its handler stays. A
// handler without a name, without an id or with an id that is no number is left out whole: it
// reaches neither the client's list nor the kept ones.
TEST(HandlerSettingsTest, EventTypesAndElementsThatCannotBeRead)
{
    Lists lists;
    lists.Load(QStringLiteral(
        "<xmldata>"
        "<event_handler server_id=\"-1\" name=\"h\" enabled=\"1\">"
        "<event name=\"zero\" type=\"0\" param=\"1\"/>"
        "<event name=\"text\" type=\"abc\" param=\"1\"/>"
        "<event name=\"big\" type=\"9223372036854775813\" param=\"0\"/>"
        "</event_handler>"
        "<event_handler server_id=\"-1\" enabled=\"1\"/>"
        "<event_handler name=\"no id\" enabled=\"1\"/>"
        "<event_handler server_id=\"x1\" name=\"bad id\"/>"
        "</xmldata>"));
    ASSERT_EQ(Names(lists.client), QStringList{QStringLiteral("h")});
    ASSERT_EQ(lists.client[0]->events.size(), 1u);
    // The value is 2^63 + 5, above the largest signed 64-bit number, so the type has to be parsed
    // as unsigned.
    EXPECT_EQ(lists.client[0]->events[0].mask, 9223372036854775813ull);
    EXPECT_EQ(lists.client[0]->events[0].state, 0);
    EXPECT_TRUE(lists.detached.empty());
}

// A schedule element without a name is left out, which gives two built-in and two read schedules.
// Hours the file does not mention count as set: bits1 is missing and reads as kAllHours, and a
// schedule with nothing but a name equals a newly made one.
TEST(HandlerSettingsTest, SchedulesFollowTheBuiltInOnesAndKeepTwentyFourHours)
{
    Lists lists;
    lists.Load(QStringLiteral("<xmldata>"
                              "<handler_sheduler name=\"nights\" bits0=\"4278190335\" bits7=\"1\"/>"
                              "<handler_sheduler name=\"only name\"/>"
                              "<handler_sheduler bits0=\"5\"/>"
                              "</xmldata>"));
    ASSERT_EQ(lists.schedules.size(), 4u);
    EXPECT_EQ(lists.schedules[0].name, QStringLiteral("Full-on"));
    EXPECT_EQ(lists.schedules[1].name, QStringLiteral("Full-off"));
    EXPECT_EQ(lists.schedules[2].name, QStringLiteral("nights"));
    // 4278190335 is 0xFF0000FF; cut to its lower 24 bits it leaves 0xFF.
    EXPECT_EQ(lists.schedules[2].bits[0], 0xFFu) << "bits above the 24 hours are dropped";
    EXPECT_EQ(lists.schedules[2].bits[1], HandlerSchedule::kAllHours);
    EXPECT_EQ(lists.schedules[2].bits[7], 1u);
    EXPECT_EQ(lists.schedules[3], HandlerSchedule(QStringLiteral("only name")));

    const QString saved = lists.Save();
    EXPECT_EQ(saved.count(u"<handler_sheduler"), 2) << "the built-in ones are never written";
    EXPECT_FALSE(saved.contains(u"Full-on"));
}

// Names and texts carry the characters XML has to escape. The handler refers to its schedule by
// name, so both have to come back spelled alike or the reference would no longer match.
TEST(HandlerSettingsTest, TextsAndSchedulesRoundTripAndASecondWriteGivesOneSet)
{
    Lists lists;
    auto h = Handler(QStringLiteral("\"&<name"));
    h->use_schedule = 1;
    h->schedule_name = QStringLiteral("we<ek>");
    h->actions[0].textparam = QStringLiteral("a \"&< b");
    // The list shares the handler with h, so h can serve as the expected value further down.
    lists.client.push_back(h);
    lists.schedules.push_back(HandlerSchedule(QStringLiteral("we<ek>"), 0x123));

    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"xmldata");
    // A foreign element beside the handlers; the two writes must leave it in place.
    root.AppendElement(u"settings");
    ASSERT_EQ(handlersettings::Write(root, lists.cameras, lists.detached, lists.client, lists.schedules), 0);
    // The second write has to replace the first one's elements. If it appended, each save of an
    // existing document would double the handlers and schedules.
    ASSERT_EQ(handlersettings::Write(root, lists.cameras, lists.detached, lists.client, lists.schedules), 0);
    EXPECT_EQ(doc.Xml().count(u"<event_handler"), 1);
    EXPECT_EQ(doc.Xml().count(u"<handler_sheduler"), 1);
    EXPECT_TRUE(doc.Xml().contains(u"<settings/>"));

    Lists back;
    back.Load(doc.Xml());
    ASSERT_EQ(back.client.size(), 1u);
    EXPECT_EQ(back.client[0]->name, h->name);
    EXPECT_EQ(back.client[0]->use_schedule, 1);
    EXPECT_EQ(back.client[0]->schedule_name, h->schedule_name);
    EXPECT_EQ(back.client[0]->actions[0].textparam, h->actions[0].textparam);
    ASSERT_EQ(back.schedules.size(), 3u);
    EXPECT_EQ(back.schedules[2], lists.schedules[2]);

    // A node that refers to nothing cannot be written to and gives 1 instead of 0.
    EXPECT_EQ(handlersettings::Write(XmlNode(), lists.cameras, lists.detached, lists.client, lists.schedules), 1);
}

// Recorders A and B registered, a third deleted in this run (by an OK of
// the registration that left A and B as they were).
struct TwoRecorders {
    // The tags are computed before the list is moved into previous. The three recorders differ in
    // their address alone, which is enough for three different tags.
    TwoRecorders()
    {
        CameraList recorders;
        recorders.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.100"), QString()));
        recorders.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.200"), QString()));
        recorders.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.300"), QString()));
        a = NvrUidText(ComputeRecorderUid(*recorders[0]));
        b = NvrUidText(ComputeRecorderUid(*recorders[1]));
        deleted = NvrUidText(ComputeRecorderUid(*recorders[2]));
        previous = std::move(recorders);
    }
    // Brings a fresh keep to the state the tests start from. The full list has to be registered
    // first, as the third recorder counts as deleted through its absence from the edited list. The
    // edit works on a copy, so one TwoRecorders can prepare any number of keeps.
    void Into(RecorderKeep& keep) const
    {
        keep.Registered(previous);
        CameraList edited = CopyRecorderRecords(previous);
        edited.pop_back();
        const RecorderChange change = keep.TakeRegistration(edited, previous);
        EXPECT_EQ(change.forgotten, std::set<QString>{deleted});
    }
    QString a, b, deleted;
    CameraList previous;
};

// The list of `recorder` judged as the server file tells its cameras: one
// that holds a camera known as the recorder's (proves), or not.
void JudgeList(RecorderKeep& keep, const QString& recorder, const CameraList& list, bool proves)
{
    // The server entry matches the first camera by address, port 2220 and channel, or misses it by
    // an address no camera of these tests has. The list must therefore hold at least one camera.
    const QString ip = proves ? list[0]->GetAddress() : QStringLiteral("10.9.9.9");
    XmlDocument doc = XmlDocument::Create();
    ASSERT_EQ(doc.LoadXml(QStringLiteral("<xmldata><server><ip>%1</ip><port>2220</port><channel>%2</channel>"
                                         "<nvr_chid>%3</nvr_chid></server></xmldata>")
                              .arg(ip, list[0]->GetChannel(), recorder)),
              S_OK);
    EXPECT_EQ(keep.Judge(recorder, list, doc).proves, proves);
}

// A kept handler under the rules of its tag, once a list of recorder A,
// read in this run, is in place: read from the file (Install) and kept aside
// before (Reattach) alike. Recorder B is registered too; the tag of a
// recorder no longer registered (A at its old port) counts as none, and one
// naming none goes only to a camera without a handler of A's; the tag of a
// recorder deleted in this run names no orphan. Nothing goes here: a camera
// the list lacks keeps its handler aside until the server file's save
// decides (DropKept).
TEST(HandlerSettingsTest, AKeptHandlerGoesToItsCameraStaysOrGoesByItsTag)
{
    const TwoRecorders r;
    const QString &a = r.a, &b = r.b, &deleted = r.deleted;
    // A's address with port 2221 instead of 2220: a well-formed tag that no registered recorder
    // has.
    const QString old = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.100"), 2221));
    enum Fate { Attached, Kept, Dropped };
    const struct {
        const char* what;
        QString tag;
        bool cameraListed;
        bool cameraHasItsOwn;  // the camera has a handler of A's already
        Fate fate;
    } cases[] = {
        {"A's, camera listed", a, true, false, Attached},
        {"A's, camera listed with another of A's", a, true, true, Attached},
        {"A's, camera gone from A", a, false, false, Kept},
        {"B's, same key", b, true, false, Kept},
        {"B's, camera not listed", b, false, false, Kept},
        {"no tag, camera listed", QString(), true, false, Attached},
        {"no tag, camera listed with its own", QString(), true, true, Kept},
        {"no tag, camera not listed", QString(), false, false, Kept},
        {"an unregistered tag, camera listed", old, true, false, Attached},
        {"an unregistered tag, camera listed with its own", old, true, true, Kept},
        {"an unregistered tag, camera not listed", old, false, false, Kept},
        {"a deleted recorder's, camera listed", deleted, true, false, Dropped},
        {"a deleted recorder's, camera not listed", deleted, false, false, Dropped},
    };
    // Each row runs twice with new lists and a new keep, so nothing kept or attached by one run
    // can influence the next.
    for (const auto& c : cases) {
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fromFile ? ", from the file" : ", kept aside"));
            Lists lists;
            r.Into(lists.keep);
            lists.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("1")));
            // 4711 stands for a camera the list lacks; otherwise the handler gets the key of the
            // one listed camera.
            const std::int64_t key = c.cameraListed ? lists.cameras[0]->GetKeyText().toLongLong() : 4711;
            const std::int64_t listedKey = lists.cameras[0]->GetKeyText().toLongLong();
            if (fromFile) {
                // Without a tag the nvr_chid attribute is left out altogether, not written empty.
                const auto element = [](std::int64_t serverId, const QString& name, const QString& tag) {
                    return QStringLiteral("<event_handler server_id=\"%1\" name=\"%2\"%3/>")
                        .arg(serverId)
                        .arg(name, tag.isEmpty() ? QString() : QStringLiteral(" nvr_chid=\"%1\"").arg(tag));
                };
                XmlDocument doc = XmlDocument::Create();
                // The camera's own handler comes after it in the file: the file's order does not decide.
                ASSERT_EQ(doc.LoadXml(QStringLiteral("<xmldata>") + element(key, QStringLiteral("h"), c.tag) +
                                      (c.cameraHasItsOwn ? element(listedKey, QStringLiteral("own"), a) : QString()) +
                                      QStringLiteral("</xmldata>")),
                          S_OK);
                // Unlike Load, this names A as the recorder of the camera list, which the rules
                // for tags are judged by.
                lists.Install(handlersettings::Read(doc, BuiltIns()), a);
            } else {
                // The way without a file: the camera's own handler is already attached and the
                // other already kept, then ListPlaced reports the list as A's and has to reach the
                // same result as Install.
                if (c.cameraHasItsOwn)
                    lists.cameras[0]->GetEventHandlers().push_back(Handler(QStringLiteral("own")));
                lists.detached.push_back({key, Handler(QStringLiteral("h")), c.tag});
                lists.keep.ListPlaced(lists.cameras, a);
            }
            // (Kept aside already, a deleted recorder's handler stays there: the
            // registration's OK took it, and no save writes it.)
            const Fate fate = !fromFile && c.fate == Dropped ? Kept : c.fate;
            QStringList expected;
            if (c.cameraHasItsOwn)
                expected << QStringLiteral("own");
            if (fate == Attached)
                expected << QStringLiteral("h");
            // Both lists are sorted before they are compared, so the order in which the handlers
            // joined the camera is left open.
            QStringList names = Names(lists.cameras[0]->GetEventHandlers());
            names.sort();
            expected.sort();
            EXPECT_EQ(names, expected);
            EXPECT_EQ(lists.detached.size(), fate == Kept ? 1u : 0u);
            if (fate == Kept && !lists.detached.empty()) {
                // The tag must survive being kept, even an unregistered one, because later
                // decisions about the handler depend on it.
                EXPECT_EQ(lists.detached[0].recorder, c.tag) << "written back as it was";
            }
        }
    }
}

// The server file's rule, decided at its save from the list held then: a
// kept handler of the list's recorder whose camera the list lacks goes when
// the list can prove it, a deleted recorder's goes whatever the list, every
// other stays.
TEST(HandlerSettingsTest, AKeptHandlerIsDecidedByTheListHeldAtTheSave)
{
    // Rows with the camera listed use B as the list's recorder, the others A. In the first row A's
    // list proves itself and lacks key 4711, so the handler is dropped; in the second the same
    // list proves nothing, and the handler stays.
    const TwoRecorders r;
    const QString &a = r.a, &b = r.b, &deleted = r.deleted;
    const struct {
        const char* what;
        QString tag;
        bool cameraListed;
        bool listProves;
        bool kept;
    } cases[] = {
        {"A's, camera gone from A's list", a, false, true, false},
        {"A's, camera gone from a list that proves nothing", a, false, false, true},
        {"A's, camera listed (not given to it: B's list is in place)", a, true, true, true},
        {"B's, camera not listed", b, false, true, true},
        {"naming none, camera not listed", QString(), false, true, true},
        {"a deleted recorder's", deleted, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lists lists;
        r.Into(lists.keep);
        lists.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.1"), QStringLiteral("1")));
        const std::int64_t key = c.cameraListed ? lists.cameras[0]->GetKeyText().toLongLong() : 4711;
        lists.detached.push_back({key, Handler(QStringLiteral("h")), c.tag});
        const QString listRecorder = c.cameraListed ? b : a;
        // The judgement comes first: DropKeptHandlers is given no document and relies on what the
        // keep learned here about the recorder's list.
        JudgeList(lists.keep, listRecorder, lists.cameras, c.listProves);
        // The result is the number of handlers dropped.
        EXPECT_EQ(lists.keep.DropKeptHandlers(lists.cameras, listRecorder), c.kept ? 0 : 1);
        EXPECT_EQ(lists.detached.size(), c.kept ? 1u : 0u);
    }
    // A deleted recorder's handlers are not written either.
    Lists lists;
    r.Into(lists.keep);
    // Neither camera is listed and no list has been judged, so the two entries differ in their
    // recorder alone: A's is kept for lack of proof, the deleted one's is left out.
    lists.detached.push_back({4711, Handler(QStringLiteral("deleted's")), deleted});
    lists.detached.push_back({4712, Handler(QStringLiteral("A's")), a});
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.AsNode().AppendElement(u"xmldata");
    ASSERT_EQ(lists.keep.WriteHandlers(root, lists.cameras, a, lists.client, lists.schedules), 0);
    EXPECT_FALSE(doc.Xml().contains(QStringLiteral("deleted's"))) << doc.Xml().toStdString();
    // Also shows that the apostrophe is written as it is, without which the check above would pass
    // whatever was written.
    EXPECT_TRUE(doc.Xml().contains(QStringLiteral("A's")));
}

// The kept handlers of a recorder the registration moved take its new tag;
// the others keep theirs.
TEST(HandlerSettingsTest, KeptHandlersFollowAMovedRecorder)
{
    CameraList previous;
    previous.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.100"), QString()));
    previous.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.200"), QString()));
    const QString moved = NvrUidText(ComputeRecorderUid(*previous[0]));
    const QString other = NvrUidText(ComputeRecorderUid(*previous[1]));
    RecorderKeep keep;
    keep.Registered(previous);
    // Assigned through the reference the keep returns, so these become its own kept handlers.
    keep.KeptHandlers() = {{1, Handler(QStringLiteral("a")), moved},
                           {2, Handler(QStringLiteral("b")), other},
                           {3, Handler(QStringLiteral("c")), QString()}};
    CameraList edited = CopyRecorderRecords(previous);
    // The port is part of what a recorder's tag is computed from, so going from 2220 to 2300 gives
    // the same recorder a new one. The keep reports this as a move from the old tag to the new,
    // not as one recorder forgotten and another added.
    edited[0]->SetPort(u"2300");
    const QString now = NvrUidText(ComputeRecorderUid(*edited[0]));
    const RecorderChange change = keep.TakeRegistration(edited, previous);
    EXPECT_EQ(change.moves, (RecorderMoves{{moved, now}}));
    const DetachedHandlerList& detached = keep.KeptHandlers();
    // The entries keep their places, so each can be checked by index.
    ASSERT_EQ(detached.size(), 3u);
    EXPECT_EQ(detached[0].recorder, now);
    EXPECT_EQ(detached[1].recorder, other);
    EXPECT_EQ(detached[2].recorder, QString());
}

// A worker copies handler lists under the lock while loads swap new lists in.
TEST(HandlerSettingsTest, ALoadWhileAWorkerReadsTheHandlers)
{
    std::recursive_mutex lock;
    Lists lists;
    lists.cameras.push_back(HandlerSettingsCamera(QStringLiteral("10.0.0.9"), QStringLiteral("1")));
    lists.cameras[0]->GetEventHandlers().push_back(Handler(QStringLiteral("a")));
    lists.client.push_back(Handler(QStringLiteral("c")));
    // Saved before the worker starts, so no lock is needed yet.
    const QString saved = lists.Save();

    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread worker([&] {
        while (!stop.load()) {
            EventHandlerList copy;
            {
                // The lock is held just for copying the pointers. The copies share ownership, so a
                // handler stays alive for Matches below even when a load has replaced the lists
                // meanwhile.
                std::lock_guard guard(lock);
                copy = lists.cameras[0]->GetEventHandlers();
                copy.insert(copy.end(), lists.client.begin(), lists.client.end());
            }
            for (const auto& h : copy)
                seen += h->Matches(0x10, 1) ? 1 : 0;
        }
    });
    XmlDocument doc = XmlDocument::Create();
    ASSERT_EQ(doc.LoadXml(saved), S_OK);
    // At least 200 loads; after that it goes on while the worker has not matched anything yet, up
    // to a million, so a thread that starts late does not fail the test.
    for (int i = 0; i < 200 || (seen.load() == 0 && i < 1000000); ++i) {
        // Reading works on the document and a new set of built-in schedules, which the worker does
        // not touch, so the lock is taken just for the swap into the shared lists.
        HandlerSections read = handlersettings::Read(doc, BuiltIns());
        std::lock_guard guard(lock);
        lists.Install(std::move(read));
    }
    stop = true;
    // The worker has to be finished before the client's list is read below without the lock.
    worker.join();
    EXPECT_GT(seen.load(), 0);
    // Still a single handler after at least 200 loads: each install replaces the list instead of
    // adding to it.
    EXPECT_EQ(Names(lists.client), QStringList{QStringLiteral("c")});
}

}  // namespace
