// The view's recorder registration: what it hands the registration window,
// how it takes the records back, and the server file saved at once (or the
// operator told why it was not).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ViewTestSupport.h"
#include "common/RecorderUid.h"
#include "common/XmlHelpers.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "support/RefusedWrites.h"
#include "view/RecorderKeep.h"

namespace {

constexpr UINT kListChanged = 32963;

class ScriptedRegistration : public INvrRegistration {
public:
    using Script = std::function<int(const RunContext&, CameraList&)>;
    explicit ScriptedRegistration(Script script) : script_(std::move(script)) {}
    int Run(const RunContext& context, CameraList& records) override
    {
        ++runs;
        caption = context.caption;
        mayChange = context.mayChange;
        given = records.size();
        return script_(context, records);
    }
    int runs = 0;
    QString caption;
    bool mayChange = false;
    std::size_t given = 0;

private:
    Script script_;
};

std::unique_ptr<CCameraInfo> ViewRegistrationRecorder(const QString& name, const QString& address, const QString& port,
                                                      const QString& uidText)
{
    auto record = std::make_unique<CCameraInfo>(u"", name, address, port, u"", 1, u"TCP", u"admin", u"pw");
    record->SetRecorderUidText(uidText);
    return record;
}

QByteArray ViewRegistrationBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the nodes an XPath selects in a file.
QStringList ViewRegistrationTexts(const QString& path, const char16_t* xpath)
{
    XmlDocument document;
    std::vector<QString> found;
    if (LoadXmlFile(path, &document) == S_OK)
        SelectNodeTextsToVector(document, xpath, &found);
    return QStringList(found.begin(), found.end());
}

int ViewRegistrationModeBits(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

class ViewRegistration : public viewtest::ViewTest {
protected:
    ScriptedRegistration* Install(ScriptedRegistration::Script script)
    {
        auto fake = std::make_unique<ScriptedRegistration>(std::move(script));
        ScriptedRegistration* raw = fake.get();
        registration = std::move(fake);
        Start();
        ViewState& s = view->State();
        s.recorders.push_back(ViewRegistrationRecorder(QStringLiteral("first"), QStringLiteral("10.0.0.1"),
                                                       QStringLiteral("2220"), QStringLiteral("111")));
        s.recorders.push_back(ViewRegistrationRecorder(QStringLiteral("second"), QStringLiteral("10.0.0.2"),
                                                       QStringLiteral("2220"), QStringLiteral("222")));
        return raw;
    }
    QStringList RecorderTexts() const
    {
        QStringList out;
        for (const auto& r : view->State().recorders)
            out << r->GetName() + u'@' + r->GetAddress() + u':' + r->GetPort() + u'#' + r->GetRecorderUidText();
        return out;
    }
};

}  // namespace

TEST_F(ViewRegistration, WithoutARegistrationWindowNothingRuns)
{
    Start();
    EXPECT_EQ(view->NvrRegistration(), nullptr);
    EXPECT_EQ(view->ShowNvrRegistration(), -1);
}

TEST_F(ViewRegistration, ConfirmedWithoutChangeIsZeroAndTheRecordsStay)
{
    ScriptedRegistration* fake = Install([](const INvrRegistration::RunContext&, CameraList& records) {
        records.clear();  // what the window gives is not taken without a change notice
        return 1;
    });
    const QStringList before = RecorderTexts();
    EXPECT_EQ(view->ShowNvrRegistration(), 0);
    EXPECT_EQ(fake->runs, 1);
    EXPECT_EQ(fake->given, 2u);
    EXPECT_EQ(fake->caption, QStringLiteral("NVR registration"));
    EXPECT_EQ(RecorderTexts(), before);
    EXPECT_FALSE(QFileInfo::exists(view->State().serverPath));
}

TEST_F(ViewRegistration, CancelledOrFailedLeavesTheRecords)
{
    int answer = 0;
    Install([&](const INvrRegistration::RunContext& context, CameraList& records) {
        platform::SendMessage(context.viewWindow, WM_COMMAND, kListChanged, 0);
        records.clear();
        return answer;
    });
    const QStringList before = RecorderTexts();
    EXPECT_EQ(view->ShowNvrRegistration(), 0);
    answer = -1;
    EXPECT_EQ(view->ShowNvrRegistration(), -1);
    EXPECT_EQ(RecorderTexts(), before);
}

TEST_F(ViewRegistration, AConfirmedChangeReplacesTheRecordsKeepsTheirIdsAndSavesAtOnce)
{
    ScriptedRegistration* fake = Install([](const INvrRegistration::RunContext& context, CameraList& records) {
        // The first recorder moves to another port, the second is renamed, a third comes.
        records[0]->SetPort(u"2300");
        records[1]->SetName(u"renamed");
        records.push_back(std::make_unique<CCameraInfo>(u"", u"third", u"nvr.lan", u"2220", u"", 1, u"", u"admin",
                                                        u"s3<cret"));
        platform::SendMessage(context.viewWindow, WM_COMMAND, kListChanged, 0);
        return 1;
    });
    view->State().rights[1] = 1;
    EXPECT_EQ(view->ShowNvrRegistration(), 1);
    EXPECT_TRUE(fake->mayChange);
    const QString movedId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2300));
    const QString newId = NvrUidText(ComputeNvrUid(QStringLiteral("nvr.lan"), 2220));
    EXPECT_EQ(RecorderTexts(), (QStringList{"first@10.0.0.1:2300#" + movedId, "renamed@10.0.0.2:2220#222",
                                            "third@nvr.lan:2220#" + newId}));

    const QString path = view->State().serverPath;
    XmlDocument file;
    ASSERT_EQ(LoadXmlFile(path, &file), S_OK);
    std::vector<XmlNode> ids;
    SelectNodesToVector(file, u"/xmldata/nvr_server/nvr_chid", &ids);
    QStringList idTexts;
    for (const XmlNode& id : ids)
        idTexts << id.Text();
    EXPECT_EQ(idTexts, (QStringList{movedId, "222", newId}));
    EXPECT_EQ(ViewRegistrationModeBits(path), 0600);

    // The next start reads the same registration.
    view->State().recorders.clear();
    ASSERT_EQ(view->LoadNVRXMLFile(), 0);
    ASSERT_EQ(view->State().recorders.size(), 3u);
    EXPECT_EQ(view->State().recorders[2]->GetPassword(), QStringLiteral("s3<cret"));
    EXPECT_EQ(view->State().recorders[0]->GetRecorderUidText(), movedId);
}

// A registration the data folder does not take is told at once: one
// message naming the server file and the system's reason; the file keeps
// what it held, and the view keeps the new records for a later save.
TEST_F(ViewRegistration, ARegistrationThatCannotBeSavedIsToldWithTheFileAndTheCause)
{
    auto scripted = std::make_unique<platform::ScriptedPromptService>();
    platform::ScriptedPromptService* prompts = scripted.get();
    std::unique_ptr<platform::PromptService> previous = platform::SetPromptService(std::move(scripted));
    for (const testsupport::RefusalCase& c : testsupport::kRefusalCases) {
        SCOPED_TRACE(c.what);
        Install([](const INvrRegistration::RunContext& context, CameraList& records) {
            records.push_back(ViewRegistrationRecorder(QStringLiteral("third"), QStringLiteral("10.0.0.3"),
                                                       QStringLiteral("2220"), QString()));
            platform::SendMessage(context.viewWindow, WM_COMMAND, kListChanged, 0);
            return 1;
        });
        view->State().rights[1] = 1;
        const QString path = view->State().serverPath;
        ASSERT_EQ(view->SaveServerXMLFile(), 0);
        const QByteArray before = ViewRegistrationBytes(path);
        prompts->Clear();
        testsupport::RefusedWrites refused(c.way, QFileInfo(path).absolutePath());
        if (!refused.HoldsForThisUser(c.what))
            continue;
        EXPECT_EQ(view->ShowNvrRegistration(), 1);
        refused.Lift();
        ASSERT_EQ(prompts->Messages().size(), 1u);
        const QString& text = prompts->Messages().front().text;
        EXPECT_TRUE(text.contains(QDir::toNativeSeparators(path) + QStringLiteral(": ") + refused.Cause()))
            << text.toStdString();
        EXPECT_EQ(ViewRegistrationBytes(path), before);
        EXPECT_EQ(view->State().recorders.size(), 3u);
        // Saved once the folder takes it again, with nothing more to tell.
        prompts->Clear();
        ASSERT_EQ(view->SaveServerXMLFile(), 0);
        EXPECT_NE(ViewRegistrationBytes(path), before);
        EXPECT_TRUE(prompts->Messages().empty());
    }
    platform::SetPromptService(std::move(previous));
}

// The first recorder moves to another port in the registration while its
// cameras are the view's: the list, the handlers kept aside and the entries
// of the server and presets files that named it by its old identity name it
// by the new one; the second recorder's stay its own. What its list lacks
// goes at the registration's save, handlers and server entries alike.
TEST_F(ViewRegistration, WhatIsKeptForAMovedRecorderFollowsIt)
{
    const QString oldId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2220));
    const QString newId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2300));
    const QString secondId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.2"), 2220));
    Install([](const INvrRegistration::RunContext& context, CameraList& records) {
        records[0]->SetPort(u"2300");
        platform::SendMessage(context.viewWindow, WM_COMMAND, kListChanged, 0);
        return 1;
    });
    ViewState& s = view->State();
    s.rights[1] = 1;
    {
        std::lock_guard lock(s.cameraLock);
        s.cameras.push_back(std::make_unique<CCameraInfo>(u"", u"Gate", u"10.0.0.50", u"2220", u"1", 1, u"TCP",
                                                          u"admin", u"pw"));
        s.camerasRecorder = oldId;
        view->Keep().KeptHandlers().push_back({7, std::make_shared<EventHandlerRecord>(QStringLiteral("a")), oldId});
        view->Keep().KeptHandlers().push_back({8, std::make_shared<EventHandlerRecord>(QStringLiteral("b")), secondId});
    }
    const auto entry = [](const char* ip, const QString& tag) {
        return QStringLiteral("<server><name>n</name><ip>%1</ip><port>2220</port><channel>1</channel>"
                              "<ftp_folder>/ftp/%1</ftp_folder><nvr_chid>%2</nvr_chid></server>")
            .arg(QString::fromLatin1(ip), tag);
    };
    ASSERT_TRUE(QDir().mkpath(QFileInfo(s.serverPath).absolutePath()));
    QFile server(s.serverPath);
    ASSERT_TRUE(server.open(QIODevice::WriteOnly));
    server.write((QStringLiteral("<xmldata>") + entry("10.0.0.50", oldId) + entry("10.0.0.60", oldId) +
                  entry("10.0.0.50", secondId) + QStringLiteral("</xmldata>"))
                     .toUtf8());
    server.close();
    QFile presets(s.presetsPath);
    ASSERT_TRUE(presets.open(QIODevice::WriteOnly));
    presets.write(QStringLiteral("<ptz_presets><camera key=\"7\" nvr_chid=\"%1\"/><camera key=\"7\" nvr_chid=\"%2\"/>"
                                 "<camera key=\"8\"/></ptz_presets>")
                      .arg(oldId, secondId)
                      .toUtf8());
    presets.close();

    ASSERT_EQ(view->ShowNvrRegistration(), 1);
    QStringList kept;
    {
        std::lock_guard lock(s.cameraLock);
        EXPECT_EQ(s.camerasRecorder, newId);
        for (const DetachedHandler& handler : view->Keep().KeptHandlers())
            kept << handler.recorder;
    }
    // The moved recorder's kept handler of a camera its list lacks goes at
    // the registration's save, as that camera's server-file entry does.
    EXPECT_EQ(kept, (QStringList{secondId}));
    const auto texts = ViewRegistrationTexts;
    // The second recorder's entry as it stood, then the list's camera; the
    // moved recorder's entry of a camera its list lacks is its own: gone.
    const QString file = QString::fromUtf8(ViewRegistrationBytes(s.serverPath));
    EXPECT_EQ(texts(s.serverPath, u"//server/ip"), (QStringList{"10.0.0.50", "10.0.0.50"})) << file.toStdString();
    EXPECT_EQ(texts(s.serverPath, u"//server/nvr_chid"), (QStringList{secondId, newId})) << file.toStdString();
    EXPECT_EQ(texts(s.presetsPath, u"//camera/@nvr_chid"), (QStringList{newId, secondId}));
    EXPECT_EQ(texts(s.presetsPath, u"//camera/@key"), (QStringList{"7", "7", "8"}));
}

// The second recorder is deleted in the registration: what the client kept
// for it (a handler kept aside, its server-file entry, its presets) goes with
// its record at the OK, and is no orphan another recorder's camera at the
// same address adopts. Deleted and added back at the same address and port
// in the same OK, it is that recorder: everything stays.
TEST_F(ViewRegistration, WhatIsKeptForADeletedRecorderGoesWithItsRecord)
{
    const QString firstId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.1"), 2220));
    const QString secondId = NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.2"), 2220));
    for (const bool addedBack : {false, true}) {
        SCOPED_TRACE(addedBack ? "added back at the same address and port" : "deleted");
        TearDown();
        SetUp();
        Install([addedBack](const INvrRegistration::RunContext& context, CameraList& records) {
            records.erase(records.begin() + 1);
            if (addedBack)
                records.push_back(std::make_unique<CCameraInfo>(u"", u"second again", u"10.0.0.2", u"2220", u"", 1,
                                                                u"TCP", u"admin", u"pw"));
            platform::SendMessage(context.viewWindow, WM_COMMAND, kListChanged, 0);
            return 1;
        });
        ViewState& s = view->State();
        s.rights[1] = 1;
        {
            std::lock_guard lock(s.cameraLock);
            view->Keep().KeptHandlers().push_back({7, std::make_shared<EventHandlerRecord>(QStringLiteral("first's")), firstId});
            view->Keep().KeptHandlers().push_back({7, std::make_shared<EventHandlerRecord>(QStringLiteral("second's")), secondId});
        }
        const auto entry = [](const QString& folder, const QString& tag) {
            return QStringLiteral("<server><name>n</name><ip>10.0.0.50</ip><port>2220</port><channel>1</channel>"
                                  "<ftp_folder>%1</ftp_folder><nvr_chid>%2</nvr_chid></server>")
                .arg(folder, tag);
        };
        ASSERT_TRUE(QDir().mkpath(QFileInfo(s.serverPath).absolutePath()));
        {
            QFile server(s.serverPath);
            ASSERT_TRUE(server.open(QIODevice::WriteOnly));
            server.write((QStringLiteral("<xmldata>") + entry(QStringLiteral("/first"), firstId) +
                          entry(QStringLiteral("/second"), secondId) + QStringLiteral("</xmldata>"))
                             .toUtf8());
            QFile presets(s.presetsPath);
            ASSERT_TRUE(presets.open(QIODevice::WriteOnly));
            presets.write(QStringLiteral("<ptz_presets><camera key=\"7\" nvr_chid=\"%1\"><tour name=\"first's\"/>"
                                         "</camera><camera key=\"7\" nvr_chid=\"%2\"><tour name=\"second's\"/>"
                                         "</camera></ptz_presets>")
                              .arg(firstId, secondId)
                              .toUtf8());
        }

        ASSERT_EQ(view->ShowNvrRegistration(), 1);
        QStringList kept;
        {
            std::lock_guard lock(s.cameraLock);
            for (const DetachedHandler& handler : view->Keep().KeptHandlers())
                kept << handler.handler->name;
        }
        const auto texts = ViewRegistrationTexts;
        const QStringList both{QStringLiteral("first's"), QStringLiteral("second's")};
        const QStringList first{QStringLiteral("first's")};
        EXPECT_EQ(kept, addedBack ? both : first);
        EXPECT_EQ(texts(s.serverPath, u"//server/ftp_folder"),
                  addedBack ? (QStringList{"/first", "/second"}) : QStringList{"/first"});
        EXPECT_EQ(texts(s.presetsPath, u"//camera/tour/@name"), addedBack ? both : first);
    }
}

TEST_F(ViewRegistration, TheSetupRightDecidesWhetherTheWindowMayChangeAnything)
{
    ScriptedRegistration* fake = Install([](const INvrRegistration::RunContext&, CameraList&) { return 0; });
    view->State().rights[1] = 0;
    view->ShowNvrRegistration();
    EXPECT_FALSE(fake->mayChange);
    view->State().rights.erase(1);
    view->ShowNvrRegistration();
    EXPECT_FALSE(fake->mayChange);
}

TEST(RecorderRegistrationRules, IdsAreKeptByIdentityAndComputedOtherwise)
{
    CameraList previous;
    previous.push_back(ViewRegistrationRecorder(QStringLiteral("a"), QStringLiteral("10.0.0.1"), QStringLiteral("1"),
                                                QStringLiteral("5")));
    previous.push_back(
        ViewRegistrationRecorder(QStringLiteral("b"), QStringLiteral("10.0.0.2"), QStringLiteral("x"), QString()));
    CameraList edited = CopyRecorderRecords(previous);
    ASSERT_EQ(edited.size(), 2u);
    EXPECT_TRUE(edited[0]->GetRecorderUidText().isEmpty());  // a copy drops it
    RecorderKeep().TakeRegistration(edited, previous);
    EXPECT_EQ(edited[0]->GetRecorderUidText(), QStringLiteral("5"));
    // A port that is no number counts as 0.
    EXPECT_EQ(edited[1]->GetRecorderUidText(), NvrUidText(ComputeNvrUid(QStringLiteral("10.0.0.2"), 0)));
}

// Which old record each record the registration gives back is: the record
// of its lineage (the registration edits its copies in place). A record
// moved to another address or port is a move from its old UID to its new
// one; one deleted and added anew at another port is not. A record of no
// lineage left is deleted unless a new record takes its address and port: a
// record moved there is another recorder, and does not keep it.
TEST(RecorderRegistrationRules, TheRecordsMovedToAnotherAddressOrPortAreNamedAsMoves)
{
    const auto uid = [](const char* address, int port) {
        return NvrUidText(ComputeNvrUid(QString::fromLatin1(address), port));
    };
    const auto again = [](const char16_t* port) {
        return std::make_unique<CCameraInfo>(u"", u"again", u"10.0.0.1", port, u"", 1, u"TCP", u"admin", u"pw");
    };
    const struct {
        const char* what;
        std::function<void(CameraList&)> edit;
        RecorderMoves moves;
        QStringList ids;
        std::set<QString> forgotten;
    } cases[] = {
        {"nothing changed", [](CameraList&) {}, {}, {"111", "222"}, {}},
        {"the first one's port", [](CameraList& r) { r[0]->SetPort(u"2300"); },
         {{uid("10.0.0.1", 2220), uid("10.0.0.1", 2300)}}, {uid("10.0.0.1", 2300), "222"}, {}},
        {"the second one's address, and the two reordered",
         [](CameraList& r) {
             r[1]->SetAddress(u"nvr.lan");
             std::swap(r[0], r[1]);
         },
         {{uid("10.0.0.2", 2220), uid("nvr.lan", 2220)}}, {uid("nvr.lan", 2220), "111"}, {}},
        {"the two swapped their ports",
         [](CameraList& r) {
             r[0]->SetAddress(u"10.0.0.2");
             r[1]->SetAddress(u"10.0.0.1");
         },
         {{uid("10.0.0.1", 2220), uid("10.0.0.2", 2220)}, {uid("10.0.0.2", 2220), uid("10.0.0.1", 2220)}},
         {uid("10.0.0.2", 2220), uid("10.0.0.1", 2220)}, {}},
        {"the first deleted and one added at another port",
         [&](CameraList& r) {
             r.erase(r.begin());
             r.push_back(again(u"2300"));
         },
         {}, {"222", uid("10.0.0.1", 2300)}, {uid("10.0.0.1", 2220)}},
        {"the first deleted and one added at its address",
         [&](CameraList& r) {
             r.erase(r.begin());
             r.push_back(again(u"2220"));
         },
         {}, {"222", "111"}, {}},
        {"the first deleted and the second moved onto its address",
         [](CameraList& r) {
             r.erase(r.begin());
             r[0]->SetAddress(u"10.0.0.1");
         },
         {{uid("10.0.0.2", 2220), uid("10.0.0.1", 2220)}}, {uid("10.0.0.1", 2220)}, {uid("10.0.0.1", 2220)}},
        {"the first deleted, the second moved onto its address and one added at the second's",
         [](CameraList& r) {
             r.erase(r.begin());
             r[0]->SetAddress(u"10.0.0.1");
             r.push_back(std::make_unique<CCameraInfo>(u"", u"new", u"10.0.0.2", u"2220", u"", 1, u"TCP", u"admin",
                                                       u"pw"));
         },
         {{uid("10.0.0.2", 2220), uid("10.0.0.1", 2220)}}, {uid("10.0.0.1", 2220), "222"}, {uid("10.0.0.1", 2220)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CameraList previous;
        previous.push_back(ViewRegistrationRecorder(QStringLiteral("a"), QStringLiteral("10.0.0.1"),
                                                    QStringLiteral("2220"), QStringLiteral("111")));
        previous.push_back(ViewRegistrationRecorder(QStringLiteral("b"), QStringLiteral("10.0.0.2"),
                                                    QStringLiteral("2220"), QStringLiteral("222")));
        CameraList edited = CopyRecorderRecords(previous);
        c.edit(edited);
        RecorderKeep keep;
        const RecorderChange change = keep.TakeRegistration(edited, previous);
        EXPECT_EQ(change.moves, c.moves);
        EXPECT_EQ(change.forgotten, c.forgotten);
        QStringList ids;
        for (const auto& record : edited)
            ids << record->GetRecorderUidText();
        EXPECT_EQ(ids, c.ids);
    }
}
