// What the client keeps for each recorder, and its rules in one place: what
// a camera list proves (in this run and the next, through the cameras the
// server file keeps with each record), what becomes of an entry kept for a
// camera, what a save writes and drops beside another recorder's list, and
// what one OK of NVR registration forgets and moves.

#include <gtest/gtest.h>

#include <functional>

#include "common/CameraInfo.h"
#include "common/CameraXml.h"
#include "common/RecorderUid.h"
#include "view/PresetsFile.h"
#include "view/RecorderKeep.h"
#include "view/ServerFile.h"

namespace {

std::unique_ptr<CCameraInfo> KeepCamera(const char* address)
{
    return std::make_unique<CCameraInfo>(u"", u"cam", QString::fromLatin1(address), u"2220", u"1", 0, u"TCP",
                                         u"admin", u"pw");
}

CameraList KeepList(std::initializer_list<const char*> addresses)
{
    CameraList list;
    for (const char* address : addresses)
        list.push_back(KeepCamera(address));
    return list;
}

std::unique_ptr<CCameraInfo> KeepRecord(const char* address, const char16_t* port = u"2220")
{
    return std::make_unique<CCameraInfo>(u"", u"nvr", QString::fromLatin1(address), port, u"", 1, u"TCP", u"admin",
                                         u"pw");
}

QString TagOfRecord(const CCameraInfo& record) { return NvrUidText(ComputeRecorderUid(record)); }

std::int64_t KeyOf(const char* address) { return KeepCamera(address)->GetKeyText().toLongLong(); }

XmlDocument KeepDocument(const QString& text)
{
    XmlDocument document;
    EXPECT_EQ(LoadXmlString(text, &document), S_OK) << text.toStdString();
    return document;
}

// A server file entry of the camera at `address`, tagged (or not).
QString KeepEntry(const char* address, const QString& tag, const char* folder = "")
{
    return QStringLiteral("<server><name>cam</name><ip>%1</ip><port>2220</port><channel>1</channel>"
                          "<ftp_folder>%2</ftp_folder>%3</server>")
        .arg(QString::fromLatin1(address), QString::fromLatin1(folder),
             tag.isNull() ? QString() : QStringLiteral("<nvr_chid>%1</nvr_chid>").arg(tag));
}

// The server file a save writes now: the list when the keeper writes it,
// the entries it keeps of `previous`, the records with what is kept for them.
XmlDocument SavedServerFile(const RecorderKeep& keep, const XmlDocument& previous, const CameraList& list,
                            const QString& recorder, const CameraList& records)
{
    const CameraList none;
    return BuildServerFileDocument(
        keep.ListWritten() ? list : none, records, {}, keep.ServerEntriesToKeep(previous, list, recorder), {},
        recorder, [&keep](XmlNode& node, const CCameraInfo& record) { keep.AddToRecord(node, record); });
}

QStringList KeepTexts(const XmlNode& document, const char16_t* xpath)
{
    std::vector<QString> found;
    SelectNodeTextsToVector(document, xpath, &found);
    return QStringList(found.begin(), found.end());
}

std::shared_ptr<EventHandlerRecord> KeepHandler(const char* name)
{
    return std::make_shared<EventHandlerRecord>(QString::fromLatin1(name));
}

// ---- What a list proves --------------------------------------------------------------------------

TEST(RecorderKeep, AListProvesOnlyWhenItHoldsACameraKnownAsItsRecorders)
{
    const QString recorder = QStringLiteral("11");
    const struct {
        const char* what;
        CameraList list;
        QString entries;  // the server file's entries (the cameras known)
        bool proves;
    } cases[] = {
        {"one of the known cameras listed", KeepList({"10.0.0.1", "10.0.0.9"}),
         KeepEntry("10.0.0.1", recorder) + KeepEntry("10.0.0.2", recorder), true},
        {"nothing known yet (a new recorder)", KeepList({"10.0.0.9"}), QString(), true},
        {"another recorder's cameras are not known as this one's", KeepList({"10.0.0.9"}),
         KeepEntry("10.0.0.9", QStringLiteral("22")), true},
        {"an empty list", CameraList{}, KeepEntry("10.0.0.1", recorder), false},
        {"an empty list, nothing known", CameraList{}, QString(), false},
        {"none of the known cameras", KeepList({"10.0.0.8", "10.0.0.9"}), KeepEntry("10.0.0.1", recorder), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecorderKeep keep;
        const XmlDocument file = KeepDocument(QStringLiteral("<xmldata>") + c.entries + QStringLiteral("</xmldata>"));
        const RecorderKeep::Judgement judged = keep.Judge(recorder, c.list, file);
        EXPECT_EQ(judged.proves, c.proves);
        EXPECT_EQ(keep.ListProves(), c.proves);
        // Only a list with other cameras is another recorder's: told, not written.
        const bool foreign = !c.proves && !c.list.empty();
        EXPECT_EQ(judged.tell, foreign);
        EXPECT_EQ(keep.ListWritten(), !foreign);
    }
    // A camera known by its key alone (a handler kept for it).
    RecorderKeep keep;
    keep.KeptHandlers().push_back({KeyOf("10.0.0.1"), KeepHandler("h"), recorder});
    EXPECT_TRUE(keep.Judge(recorder, KeepList({"10.0.0.1"})).proves);
    EXPECT_FALSE(keep.Judge(recorder, KeepList({"10.0.0.2"})).proves);
}

// Another recorder's list where a recorder with kept values is registered:
// it proves nothing, the operator is told once for as long as it answers
// there, it stays another recorder's whatever is known meanwhile (its
// cameras never become the recorder's), and the recorder's own list proves
// again. The recorder moved by the registration takes its judgement along.
TEST(RecorderKeep, AnotherRecordersListStaysAnotherRecordersAndIsToldOnce)
{
    CameraList records;
    records.push_back(KeepRecord("127.0.0.1"));
    const QString a = TagOfRecord(*records[0]);
    RecorderKeep keep;
    keep.Registered(records);
    CameraList ours = KeepList({"10.0.0.1", "10.0.0.2"});
    ASSERT_TRUE(keep.Judge(a, ours).proves);
    keep.ListPlaced(ours, a);
    CameraList other = KeepList({"10.0.0.8"});

    RecorderKeep::Judgement judged = keep.Judge(a, other);
    EXPECT_FALSE(judged.proves);
    EXPECT_TRUE(judged.tell);
    keep.ListPlaced(other, a);
    EXPECT_EQ(keep.KnownOf(a).identities.size(), 2u) << "its cameras are not the recorder's";
    // Read again: still another recorder's, not told again.
    judged = keep.Judge(a, other);
    EXPECT_FALSE(judged.proves);
    EXPECT_FALSE(judged.tell);
    // The recorder moved to another port (a Modify): what is known and the
    // judgement follow it.
    CameraList moved = CopyRecorderRecords(records);
    moved[0]->SetPort(u"2300");
    const QString now = TagOfRecord(*moved[0]);
    keep.TakeRegistration(moved, records);
    EXPECT_EQ(keep.KnownOf(now).identities.size(), 2u);
    EXPECT_TRUE(keep.KnownOf(a).Empty());
    judged = keep.Judge(now, other);
    EXPECT_FALSE(judged.proves);
    EXPECT_FALSE(judged.tell);
    // Its own list back: proves again; another answering later is told anew.
    EXPECT_TRUE(keep.Judge(now, KeepList({"10.0.0.1"})).proves);
    judged = keep.Judge(now, other);
    EXPECT_FALSE(judged.proves);
    EXPECT_TRUE(judged.tell);
}

// The cameras known as a recorder's are kept in the server file with its
// record: the next run judges another recorder's list at its address as
// another recorder's again (told again), and the recorder's own list as its
// own. A file of an earlier version (no nvr_cameras) tells them by the
// recorder's entries; an element the reader does not know is passed over,
// and the records read as before.
TEST(RecorderKeep, TheCamerasKnownAsARecordersHoldInTheNextRun)
{
    CameraList records;
    records.push_back(KeepRecord("127.0.0.1"));
    const QString a = TagOfRecord(*records[0]);
    const XmlDocument start = KeepDocument(QStringLiteral("<xmldata>") + KeepEntry("10.0.0.1", a, "/ftp/door") +
                                           QStringLiteral("</xmldata>"));
    CameraList ours = KeepList({"10.0.0.1", "10.0.0.2"});
    CameraList other = KeepList({"10.0.0.8"});
    XmlDocument saved;
    {
        // The run in which another recorder answers at A's address.
        RecorderKeep keep;
        keep.Registered(records);
        keep.ReadServerFile(start);
        const RecorderKeep::Judgement judged = keep.Judge(a, other, start);
        EXPECT_FALSE(judged.proves);
        EXPECT_TRUE(judged.tell);
        keep.ListPlaced(other, a);
        saved = SavedServerFile(keep, start, other, a, records);
        EXPECT_EQ(KeepTexts(saved, u"//server/ip"), QStringList{QStringLiteral("10.0.0.1")})
            << "none of the other's cameras are written as A's";
        EXPECT_EQ(KeepTexts(saved, u"//server/ftp_folder"), QStringList{QStringLiteral("/ftp/door")});
        EXPECT_EQ(KeepTexts(saved, u"/xmldata/nvr_server/nvr_cameras/camera/ip"), QStringList{QStringLiteral("10.0.0.1")});
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the next run" : "the run after");
        RecorderKeep keep;
        keep.Registered(records);
        keep.ReadServerFile(saved);
        RecorderKeep::Judgement judged = keep.Judge(a, other, saved);
        EXPECT_FALSE(judged.proves);
        EXPECT_TRUE(judged.tell) << "told in each run";
        keep.ListPlaced(other, a);
        saved = SavedServerFile(keep, saved, other, a, records);
        EXPECT_EQ(KeepTexts(saved, u"//server/ip"), QStringList{QStringLiteral("10.0.0.1")});
        EXPECT_EQ(KeepTexts(saved, u"/xmldata/nvr_server/nvr_cameras/camera/ip"), QStringList{QStringLiteral("10.0.0.1")});
    }
    {
        // A back at its address: its own.
        RecorderKeep keep;
        keep.Registered(records);
        keep.ReadServerFile(saved);
        const RecorderKeep::Judgement judged = keep.Judge(a, ours, saved);
        EXPECT_TRUE(judged.proves);
        EXPECT_FALSE(judged.tell);
        keep.ListPlaced(ours, a);
        const XmlDocument again = SavedServerFile(keep, saved, ours, a, records);
        EXPECT_EQ(KeepTexts(again, u"//server/ip"), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
        EXPECT_EQ(KeepTexts(again, u"/xmldata/nvr_server/nvr_cameras/camera/ip"),
                  (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
    }
    // What the reader does not know is passed over; the records read as before.
    const XmlDocument newer = KeepDocument(
        QStringLiteral("<xmldata><nvr_server><nvr_name>n</nvr_name><nvr_ip>127.0.0.1</nvr_ip><nvr_port>2220</nvr_port>"
                       "<nvr_chid>%1</nvr_chid><nvr_cameras><camera><ip>10.0.0.1</ip><port>2220</port><channel>1"
                       "</channel><lens>wide</lens></camera><camera_key>x</camera_key><future/></nvr_cameras>"
                       "<nvr_later>1</nvr_later></nvr_server></xmldata>")
            .arg(a));
    CameraList read;
    EXPECT_EQ(ConfigureNVRByXML(newer, read), 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->GetAddress(), QStringLiteral("127.0.0.1"));
    RecorderKeep keep;
    keep.ReadServerFile(newer);
    EXPECT_EQ(keep.KnownOf(a).identities.size(), 1u);
    EXPECT_TRUE(keep.KnownOf(a).keys.empty());
    EXPECT_FALSE(keep.Judge(a, other).proves);
    EXPECT_TRUE(keep.Judge(a, ours).proves);
}

TEST(RecorderKeep, KnownCamerasRoundTripThroughTheRecord)
{
    KnownCameras known;
    known.Add(*KeepCamera("10.0.0.1"));
    known.Add(*std::make_unique<CCameraInfo>(u"", u"cam", u"Nvr.Lan", u"554", u"x<&>", 0, u"TCP", u"a", u"p"));
    known.keys.insert(-5);
    XmlDocument document = XmlDocument::Create();
    XmlNode record = document.AsNode().AppendElement(u"nvr_server");
    known.AppendTo(record);
    EXPECT_EQ(KnownCameras::ReadFrom(record), known);
    XmlDocument none = XmlDocument::Create();
    EXPECT_EQ(KnownCameras::ReadFrom(none.AsNode().AppendElement(u"nvr_server")), std::nullopt);
}

// ---- What a save writes and drops -----------------------------------------------------------------

TEST(RecorderKeep, AnEntryKeptForACameraGoesWhenItsRecordersListLacksTheCamera)
{
    const QString r = QStringLiteral("11");
    const QString other = QStringLiteral("22");
    const struct {
        const char* what;
        QString owner;
        QString list;
        bool listed;
        bool takenOff;
        KeptEntry fate;
    } cases[] = {
        {"the list's recorder's, camera listed", r, r, true, false, KeptEntry::TakenByList},
        {"the list's recorder's, camera gone", r, r, false, false, KeptEntry::Dropped},
        {"the list's recorder's, camera gone in this run", r, r, false, true, KeptEntry::Dropped},
        {"another recorder's, same camera", other, r, true, false, KeptEntry::Stays},
        {"another recorder's, camera not listed", other, r, false, true, KeptEntry::Stays},
        {"no list in place", r, QString(), false, false, KeptEntry::Stays},
        {"naming none, camera listed", QString(), r, true, false, KeptEntry::TakenByList},
        {"naming none, camera not listed", QString(), r, false, false, KeptEntry::Stays},
        {"naming none, camera gone in this run", QString(), r, false, true, KeptEntry::Dropped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KeptEntryFate(c.owner, c.list, c.listed, c.takenOff), c.fate);
        // A list that holds none of the cameras known as its recorder's
        // (empty, another recorder's) drops nothing.
        EXPECT_EQ(KeptEntryFate(c.owner, c.list, c.listed, c.takenOff, false),
                  c.fate == KeptEntry::Dropped ? KeptEntry::Stays : c.fate);
    }
}

// Beside another recorder's list nothing is written as the recorder's and
// nothing is taken or dropped: its own entries and handlers stay, those
// naming no recorder are not adopted (entries, handlers, presets alike); a
// deleted recorder's go whatever the list.
TEST(RecorderKeep, AnotherRecordersListWritesNothingAndTakesNothing)
{
    CameraList records;
    records.push_back(KeepRecord("127.0.0.1"));
    records.push_back(KeepRecord("127.0.0.2"));
    const QString a = TagOfRecord(*records[0]);
    const QString gone = TagOfRecord(*records[1]);
    RecorderKeep keep;
    keep.Registered(records);
    CameraList remaining = CopyRecorderRecords(records);
    remaining.pop_back();
    ASSERT_EQ(keep.TakeRegistration(remaining, records).forgotten, std::set<QString>{gone});
    const XmlDocument file = KeepDocument(QStringLiteral("<xmldata>") + KeepEntry("10.0.0.1", a) +
                                          KeepEntry("10.0.0.2", a) + KeepEntry("10.0.0.8", QString()) +
                                          KeepEntry("10.0.0.9", gone) + QStringLiteral("</xmldata>"));
    CameraList other = KeepList({"10.0.0.8"});
    // The handlers kept: A's of a camera the other's list lacks, one naming
    // none of the other's camera.
    keep.KeptHandlers().push_back({KeyOf("10.0.0.1"), KeepHandler("A's"), a});
    keep.KeptHandlers().push_back({KeyOf("10.0.0.8"), KeepHandler("none's"), QString()});
    ASSERT_FALSE(keep.Judge(a, other, file).proves);
    keep.ListPlaced(other, a);
    EXPECT_TRUE(other[0]->GetEventHandlers().empty()) << "nothing is adopted by another recorder's list";
    EXPECT_FALSE(keep.ListWritten());
    EXPECT_EQ(keep.ServerEntriesToKeep(file, other, a).size(), 3u) << "every entry but the deleted recorder's stays";
    EXPECT_EQ(keep.DropKeptHandlers(other, a), 0);
    EXPECT_EQ(keep.KeptHandlers().size(), 2u);
    const QString presets = QStringLiteral("<ptz_presets><camera key=\"%1\"/></ptz_presets>").arg(KeyOf("10.0.0.8"));
    EXPECT_EQ(keep.ClaimPresets(presets, a, {static_cast<std::uint32_t>(KeyOf("10.0.0.8"))}), presets);

    // A's own list: what it lacks goes, what names none of its cameras is its.
    CameraList ours = KeepList({"10.0.0.1", "10.0.0.8"});
    ASSERT_TRUE(keep.Judge(a, ours, file).proves);
    keep.ListPlaced(ours, a);
    EXPECT_TRUE(keep.ListWritten());
    EXPECT_EQ(ours[1]->GetEventHandlers().size(), 1u) << "the handler naming none goes to the camera";
    EXPECT_EQ(ours[0]->GetEventHandlers().size(), 1u) << "A's handler is back on its camera";
    EXPECT_NE(keep.ClaimPresets(presets, a, {static_cast<std::uint32_t>(KeyOf("10.0.0.8"))}), presets);
}

// ---- Registration's OK -----------------------------------------------------------------------------------

// One OK deletes A (the list in place is A's) and moves B onto A's address
// and port: A's values go first (its kept handlers, its known cameras, its
// server-file entries and presets), then B's follow B to its new tag; the
// list in place is nobody's (nothing written or dropped on it); B's list at
// that address proves.
TEST(RecorderKeep, OneOkForgetsTheDeletedBeforeFollowingTheMoves)
{
    CameraList records;
    records.push_back(KeepRecord("127.0.0.1"));
    records.push_back(KeepRecord("127.0.0.2"));
    const QString a = TagOfRecord(*records[0]);
    const QString b = TagOfRecord(*records[1]);
    RecorderKeep keep;
    keep.Registered(records);
    keep.ReadServerFile(KeepDocument(QStringLiteral("<xmldata>") + KeepEntry("10.0.0.1", a, "/ftp/a") +
                                     KeepEntry("10.0.0.1", b, "/ftp/b") + QStringLiteral("</xmldata>")));
    keep.KeptHandlers().push_back({KeyOf("10.0.0.2"), KeepHandler("A's"), a});
    keep.KeptHandlers().push_back({KeyOf("10.0.0.1"), KeepHandler("B's"), b});
    CameraList list = KeepList({"10.0.0.1"});
    ASSERT_TRUE(keep.Judge(a, list).proves);
    keep.ListPlaced(list, a);

    CameraList edited = CopyRecorderRecords(records);
    edited.erase(edited.begin());
    edited[0]->SetAddress(u"127.0.0.1");
    const RecorderChange change = keep.TakeRegistration(edited, records);
    EXPECT_EQ(change.forgotten, std::set<QString>{a});
    EXPECT_EQ(change.moves, (RecorderMoves{{b, a}}));
    EXPECT_EQ(change.Tag(a), std::nullopt);
    EXPECT_EQ(change.Tag(b), a);
    ASSERT_EQ(keep.KeptHandlers().size(), 1u);
    EXPECT_EQ(keep.KeptHandlers()[0].handler->name, QStringLiteral("B's"));
    EXPECT_EQ(keep.KeptHandlers()[0].recorder, a);
    EXPECT_FALSE(keep.ListWritten()) << "the deleted recorder's list is nobody's";
    EXPECT_FALSE(keep.ListProves());
    EXPECT_FALSE(keep.Tags().Deleted(a)) << "its tag is the moved recorder's now";

    // The files as read before they were written with the change.
    XmlDocument file = KeepDocument(QStringLiteral("<xmldata>") + KeepEntry("10.0.0.1", a, "/ftp/a") +
                                    KeepEntry("10.0.0.1", b, "/ftp/b") + KeepEntry("10.0.0.1", QString(), "/ftp/none") +
                                    QStringLiteral("</xmldata>"));
    EXPECT_EQ(keep.ChangeServerFile(file), 2);
    EXPECT_EQ(KeepTexts(file, u"//server/ftp_folder"), (QStringList{QStringLiteral("/ftp/b"), QStringLiteral("/ftp/none")}));
    EXPECT_EQ(KeepTexts(file, u"//server/nvr_chid"), QStringList{a});
    const QString presets = QStringLiteral("<ptz_presets><camera key=\"1\" nvr_chid=\"%1\"><tour name=\"A's\"/></camera>"
                                           "<camera key=\"1\" nvr_chid=\"%2\"><tour name=\"B's\"/></camera>"
                                           "</ptz_presets>")
                                .arg(a, b);
    EXPECT_EQ(keep.ChangePresets(presets).replace(QStringLiteral(" />"), QStringLiteral("/>")),
              QStringLiteral("<ptz_presets><camera key=\"1\" nvr_chid=\"%1\"><tour name=\"B's\"/></camera>"
                             "</ptz_presets>")
                  .arg(a));
    keep.PresetsFileWritten();
    EXPECT_EQ(keep.ChangePresets(presets), presets) << "written with it: nothing more to change";

    // B's list at its new address: B's known cameras came along.
    EXPECT_TRUE(keep.KnownOf(a).identities.count(ServerIdentityText(*KeepCamera("10.0.0.1"))));
    CameraList bs = KeepList({"10.0.0.1"});
    EXPECT_TRUE(keep.Judge(a, bs).proves);
    keep.ListPlaced(bs, a);
    ASSERT_EQ(bs[0]->GetEventHandlers().size(), 1u);
    EXPECT_EQ(bs[0]->GetEventHandlers()[0]->name, QStringLiteral("B's"));
}

// One recorder registered twice (the server file holds its address and port
// under two names, A and A2) beside B. Its values stay while one of its
// records stays there, follow the first of them that moves when none stays,
// and go only when both went; B's are never touched.
TEST(RecorderKeep, ARecorderRegisteredTwiceKeepsItsValuesWhileOneOfItsRecordsStays)
{
    const auto tag = [](const char* address) { return NvrUidText(ComputeNvrUid(QString::fromLatin1(address), 2220)); };
    const QString x = tag("127.0.0.1");
    const QString y = tag("127.0.0.2");
    const QString z = tag("127.0.0.3");
    const struct {
        const char* what;
        std::function<void(CameraList&)> edit;  // on A, A2, B
        std::set<QString> forgotten;
        RecorderMoves moves;
        QString keptUnder;  // where A's handler is then ("" gone)
    } cases[] = {
        {"A2 deleted", [](CameraList& r) { r.erase(r.begin() + 1); }, {}, {}, x},
        {"A deleted", [](CameraList& r) { r.erase(r.begin()); }, {}, {}, x},
        {"A2 moved away, A stays", [](CameraList& r) { r[1]->SetAddress(u"127.0.0.3"); }, {}, {}, x},
        {"A2 deleted and A moved", [](CameraList& r) {
             r.erase(r.begin() + 1);
             r[0]->SetAddress(u"127.0.0.3");
         },
         {}, {{x, z}}, z},
        {"both moved, each elsewhere", [](CameraList& r) {
             r[0]->SetAddress(u"127.0.0.3");
             r[1]->SetAddress(u"127.0.0.4");
         },
         {}, {{x, z}}, z},
        {"both deleted", [](CameraList& r) { r.erase(r.begin(), r.begin() + 2); }, {x}, {}, QString()},
        {"both deleted, B moved onto their address", [](CameraList& r) {
             r.erase(r.begin(), r.begin() + 2);
             r[0]->SetAddress(u"127.0.0.1");
         },
         {x}, {{y, x}}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CameraList records;
        records.push_back(KeepRecord("127.0.0.1"));
        records.push_back(KeepRecord("127.0.0.1"));
        records.push_back(KeepRecord("127.0.0.2"));
        RecorderKeep keep;
        keep.Registered(records);
        keep.KeptHandlers().push_back({KeyOf("10.0.0.1"), KeepHandler("A's"), x});
        keep.KeptHandlers().push_back({KeyOf("10.0.0.2"), KeepHandler("B's"), y});
        CameraList edited = CopyRecorderRecords(records);
        c.edit(edited);
        const RecorderChange change = keep.TakeRegistration(edited, records);
        EXPECT_EQ(change.forgotten, c.forgotten);
        EXPECT_EQ(change.moves, c.moves);
        QStringList kept;
        for (const DetachedHandler& h : keep.KeptHandlers())
            kept << h.handler->name + QChar('@') + h.recorder;
        QStringList expected;
        if (!c.keptUnder.isEmpty())
            expected << QStringLiteral("A's@") + c.keptUnder;
        expected << QStringLiteral("B's@") + MovedTag(y, c.moves);
        EXPECT_EQ(kept, expected);
        // Its tag counts as deleted only when nobody is registered there now.
        EXPECT_EQ(keep.Tags().Deleted(x), c.forgotten.count(x) && MovedTag(y, c.moves) != x);
    }
}

// The server file could not be written since an OK deleted A (and moved B):
// it still holds A's record with the cameras known as A's. A recorder
// registered at A's address in a later OK is not A: its list of other
// cameras proves (nothing told), and what the file knows of B's cameras
// under B's old record is B's at its new address.
TEST(RecorderKeep, AFileNotWrittenSinceTheRegistrationChangedKnowsTheRecordsAsTheyAreNow)
{
    CameraList records;
    records.push_back(KeepRecord("127.0.0.1"));
    records.push_back(KeepRecord("127.0.0.2"));
    const QString a = TagOfRecord(*records[0]);
    const auto record = [](const char* address, const char* camera) {
        return QStringLiteral("<nvr_server><nvr_name>n</nvr_name><nvr_ip>%1</nvr_ip><nvr_port>2220</nvr_port>"
                              "<nvr_cameras><camera><ip>%2</ip><port>2220</port><channel>1</channel></camera>"
                              "</nvr_cameras></nvr_server>")
            .arg(QString::fromLatin1(address), QString::fromLatin1(camera));
    };
    // As the file was before the OK, and stays (its saves failed).
    XmlDocument file = KeepDocument(QStringLiteral("<xmldata>") + record("127.0.0.1", "10.0.0.1") +
                                    record("127.0.0.2", "10.0.0.2") + QStringLiteral("</xmldata>"));
    RecorderKeep keep;
    keep.Registered(records);
    // Nothing of the file read yet: B's list (another one) is not in place either.
    CameraList edited = CopyRecorderRecords(records);
    edited.erase(edited.begin());
    edited[0]->SetAddress(u"127.0.0.3");
    const QString moved = TagOfRecord(*edited[0]);
    keep.TakeRegistration(edited, records);
    // A later OK registers a recorder at A's address.
    CameraList again = CopyRecorderRecords(edited);
    again.push_back(KeepRecord("127.0.0.1"));
    keep.TakeRegistration(again, edited);
    keep.ChangeServerFile(file);

    const RecorderKeep::Judgement judged = keep.Judge(a, KeepList({"10.0.0.8"}), file);
    EXPECT_TRUE(judged.proves) << "the new record is not judged by A's cameras";
    EXPECT_FALSE(judged.tell);
    EXPECT_TRUE(keep.KnownOf(moved).identities.count(ServerIdentityText(*KeepCamera("10.0.0.2"))))
        << "B's known cameras are B's at its new address";
    EXPECT_FALSE(keep.Judge(moved, KeepList({"10.0.0.9"}), file).proves) << "another list at B's new address";
}

}  // namespace
