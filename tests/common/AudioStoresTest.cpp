// The audio set-up's three lists: written and read back, the bare file paths,
// which records stop a reading and which only lose a value, text limits, and
// the removal of cameras from the groups.
#include <gtest/gtest.h>

#include <QDateTime>

#include "common/AudioStores.h"

namespace {

// Holds the five characters that XML has to escape in some place (ampersand, both angle brackets,
// both quotes) plus blanks, so a name that is written unescaped or unescaped wrongly cannot
// compare equal after the round trip.
const QString kAwkward = QStringLiteral("a&b <c> \"d\" 'e' f");

// Picks the node at xpath out of a literal document. The check is EXPECT because gtest's ASSERT
// macros can only be used in functions returning void; after a failed parse the caller therefore
// goes on with whatever node holds, and the message shows the text that did not parse.
XmlNode Parsed(const char* text, const char16_t* xpath)
{
    XmlNode node;
    EXPECT_EQ(CreateNodeFromXml(QString::fromUtf8(text), xpath, &node), S_OK) << text;
    return node;
}

// The element a writer appended to a fresh parent.
template <class Write>
XmlNode Written(Write write)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode parent = document.AsNode().AppendElement(u"audio_setup");
    EXPECT_EQ(write(parent), S_OK);
    // Printed and parsed again, as the document travels.
    XmlNode reread;
    EXPECT_EQ(CreateNodeFromXml(document.Xml(), u"/audio_setup/*", &reread), S_OK) << document.Xml().toStdString();
    return reread;
}

TEST(AudioStores, ListsReadBackAsWritten)
{
    // The second file has a negative id and a path with backslashes and an ampersand: ids have to
    // keep their sign and paths need the same escaping as names.
    const WaveFileList files{{17, kAwkward, QStringLiteral("/data/sounds/door bell.wav")},
                             {-5, QStringLiteral("Alarm"), QStringLiteral("C:\\a&b\\x.wav")}};
    const XmlNode filesNode = Written([&](XmlNode& p) { return CAudioFileStore::GetXML(files, p); });
    EXPECT_EQ(filesNode.Name(), QStringLiteral("wave_files"));
    // The list starts with a stale entry on purpose. The comparison below holds only if ParseFiles
    // replaces the old contents instead of adding to them.
    WaveFileList filesBack{{1, QStringLiteral("old"), QStringLiteral("old")}};
    EXPECT_EQ(CAudioFileStore::ParseFiles(filesNode, &filesBack, QStringLiteral("Audio")), S_OK);
    EXPECT_EQ(filesBack, files);

    CameraGroup empty;
    empty.id = 3;
    empty.name = QStringLiteral("Nobody");
    CameraGroup gate;
    // The largest signed 32-bit id must still fit. Among the cameras, 0x80000001 is above the
    // signed range and so has to travel as an unsigned value, and the repeated 5 shows that
    // duplicates and their order are kept.
    gate.id = 0x7FFFFFFF;
    gate.name = kAwkward;
    gate.cameras = {5, 0x80000001u, 5, 9};
    const CameraGroupList groups{gate, empty};
    const XmlNode groupsNode = Written([&](XmlNode& p) { return CCameraGroupStore::GetXML(groups, p); });
    // A group without cameras still writes its cameras element. Both spellings are accepted
    // because the blank before the slash is the XML printer's choice and means nothing.
    EXPECT_TRUE(groupsNode.Xml().contains(QStringLiteral("<cameras/>")) ||
                groupsNode.Xml().contains(QStringLiteral("<cameras />")))
        << groupsNode.Xml().toStdString();
    CameraGroupList groupsBack;
    EXPECT_EQ(CCameraGroupStore::ParseGroups(groupsNode, &groupsBack), S_OK);
    EXPECT_EQ(groupsBack, groups);

    FilePlaySession session;
    session.id = 44;
    session.name = kAwkward;
    session.group = 3;
    session.file = -5;
    session.schedule = 1000;
    session.enabled = 1;
    // The second session is left at its defaults. Since a session without a readable enabled value
    // or schedule is refused on reading, this shows that the writer puts out those fields for an
    // untouched session too.
    const FilePlaySessionList sessions{session, FilePlaySession()};
    const XmlNode sessionsNode = Written([&](XmlNode& p) { return CFilePlaySessionStore::AppendXML(sessions, p); });
    FilePlaySessionList sessionsBack;
    EXPECT_EQ(CFilePlaySessionStore::ParseSessions(sessionsNode, &sessionsBack), S_OK);
    EXPECT_EQ(sessionsBack, sessions);

    // The session dialog's own node holds the same.
    XmlNode built;
    // ASSERT, because the checks after it dereference an attribute of the first child, which
    // exists only if the node was built.
    ASSERT_EQ(CFilePlaySessionStore::BuildXML(sessions, &built), S_OK);
    EXPECT_EQ(built.Name(), QStringLiteral("file_play_sessions"));
    EXPECT_EQ(built.ChildCount(), 2);
    EXPECT_EQ(*built.FirstChild().Attribute(u"enabled"), QStringLiteral("1"));
    EXPECT_EQ(CFilePlaySessionStore::BuildXML(sessions, nullptr), E_POINTER);
}

TEST(AudioStores, BareFilePathsAreFilesWithNewIdsAndDefaultNames)
{
    // Mixes bare paths with a full record and an unknown element. The unknown element is passed
    // over without an error and without an entry, so three files come out of four children.
    const XmlNode node = Parsed("<wave_files><file_path>/a.wav</file_path><wave_file id='x12'><name>N</name>"
                                "<file_path>/b.wav</file_path></wave_file><file_path>/c.wav</file_path>"
                                "<other/></wave_files>",
                                u"/wave_files");
    WaveFileList files;
    ASSERT_EQ(CAudioFileStore::ParseFiles(node, &files, QStringLiteral("Audio file")), S_OK);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].name, QStringLiteral("Audio file 1"));
    EXPECT_EQ(files[0].filePath, QStringLiteral("/a.wav"));
    EXPECT_EQ(files[1].name, QStringLiteral("N"));
    EXPECT_EQ(files[1].filePath, QStringLiteral("/b.wav"));
    // The number in a default name is the file's place in the whole list, not a count of bare
    // paths: the named file takes place 2, so the second bare path becomes "Audio file 3".
    EXPECT_EQ(files[2].name, QStringLiteral("Audio file 3"));
    // New ids: the time combined with a node's address, so two nodes differ.
    EXPECT_NE(files[0].id, files[2].id);
    const auto before = static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch());
    int x = 0;
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&x));
    // XOR undoes itself: (time ^ low) ^ low gives time back, so the address part can be stripped
    // from the id. The clock may tick between the calls, hence a range from before to now instead
    // of one exact value.
    const std::uint32_t time = static_cast<std::uint32_t>(NewRecordId(&x)) ^ low;
    EXPECT_GE(time, before);
    EXPECT_LE(time, static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch()));
}

TEST(AudioStores, AFailingRecordStopsTheReadingAndKeepsTheRecordsBefore)
{
    // In "no path" record 1 is read, record 2 fails for want of a file_path, and record 3 is never
    // reached although it is valid, so one record is kept. Finding no record at all is S_FALSE,
    // not an error.
    const struct {
        const char* name;
        const char* text;
        HRESULT result;
        std::size_t kept;
    } files[] = {
        {"no path", "<w><wave_file id='1'><file_path>/a</file_path></wave_file><wave_file id='2'><name>n</name>"
                    "</wave_file><wave_file id='3'><file_path>/c</file_path></wave_file></w>",
         E_INVALIDARG, 1},
        {"none", "<w><x/></w>", S_FALSE, 0},
    };
    for (const auto& c : files) {
        // Starts with one default entry, so a kept count of 0 also proves that the list is emptied
        // when nothing is read.
        WaveFileList list{WaveFile()};
        EXPECT_EQ(CAudioFileStore::ParseFiles(Parsed(c.text, u"/w"), &list, QStringLiteral("A")), c.result) << c.name;
        EXPECT_EQ(list.size(), c.kept) << c.name;
    }

    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. Cut down to 32 bits it
    // would become 0 and pass for a valid id, so it has to be refused.
    const struct {
        const char* name;
        const char* text;
        HRESULT result;
        std::size_t kept;
    } groups[] = {
        {"id not a number", "<g><camera_group id='1'><name>a</name></camera_group><camera_group id='abc'>"
                            "<name>b</name></camera_group><camera_group id='3'/></g>",
         E_INVALIDARG, 1},
        {"no id", "<g><camera_group><name>b</name></camera_group></g>", E_INVALIDARG, 0},
        {"id beyond 32 bits", "<g><camera_group id='4294967296'/></g>", E_INVALIDARG, 0},
        {"empty", "<g/>", S_FALSE, 0},
    };
    for (const auto& c : groups) {
        CameraGroupList list{CameraGroup()};
        EXPECT_EQ(CCameraGroupStore::ParseGroups(Parsed(c.text, u"/g"), &list), c.result) << c.name;
        EXPECT_EQ(list.size(), c.kept) << c.name;
    }

    const char* fields = "<name>n</name><group>1</group><file>2</file><schedule>3</schedule>";
    const struct {
        const char* name;
        std::string session;
        HRESULT result;
    } sessions[] = {
        {"complete", std::string("<file_play_session id='1' enabled='0'>") + fields, S_OK},
        {"no enabled", std::string("<file_play_session id='1'>") + fields, E_INVALIDARG},
        {"enabled yes", std::string("<file_play_session id='1' enabled='yes'>") + fields, E_INVALIDARG},
        {"no schedule", "<file_play_session id='1' enabled='1'><group>1</group><file>2</file>", E_INVALIDARG},
        {"no id", std::string("<file_play_session enabled='1'>") + fields, E_INVALIDARG},
    };
    for (const auto& c : sessions) {
        // Every case follows a good session with id 9, and the closing tag its text lacks is added
        // here. A readable case thus leaves 2 sessions, a failing one leaves just the first.
        const std::string text = "<s><file_play_session id='9' enabled='1'>" + std::string(fields) +
                                 "</file_play_session>" + c.session + "</file_play_session></s>";
        FilePlaySessionList list;
        EXPECT_EQ(CFilePlaySessionStore::ParseSessions(Parsed(text.c_str(), u"/s"), &list), c.result) << c.name;
        EXPECT_EQ(list.size(), c.result == S_OK ? 2u : 1u) << c.name;
    }
    FilePlaySessionList none{FilePlaySession()};
    EXPECT_EQ(CFilePlaySessionStore::ParseSessions(Parsed("<s/>", u"/s"), &none), S_FALSE);
    EXPECT_TRUE(none.empty());
}

TEST(AudioStores, ValuesReadAsNumbersLoseOnlyWhatDoesNotRead)
{
    // A camera that is not a number is skipped; "%ld" stops at the first other character.
    CameraGroupList groups;
    // The id ' 12x' reads as 12: the leading blank is skipped and the x ends the number. Of the
    // four cameras, 'abc' and the one without an id are dropped, 7 stays, and -1 wraps to
    // 0xFFFFFFFF as a DWORD. A bad camera costs only itself, whereas a bad group id stops the
    // reading.
    ASSERT_EQ(CCameraGroupStore::ParseGroups(
                  Parsed("<g><camera_group id=' 12x'><cameras><camera id='abc'/><camera id='7'/><camera/>"
                         "<camera id='-1'/></cameras></camera_group><camera_group id='+4'/></g>",
                         u"/g"),
                  &groups),
              S_OK);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].id, 12);
    EXPECT_EQ(groups[0].cameras, (std::vector<DWORD>{7, 0xFFFFFFFFu}));
    // Without a name: kept, with an empty name, its cameras read.
    EXPECT_EQ(groups[1].id, 4);
    EXPECT_TRUE(groups[1].name.isEmpty());

    // A wave file whose id does not read keeps its name and path and gets a new id.
    WaveFile file;
    ASSERT_EQ(CAudioFileStore::SetXML(Parsed("<wave_file id='x12'><name>N</name><file_path>/p</file_path>"
                                             "</wave_file>",
                                             u"/wave_file"),
                                      QStringLiteral("D"), &file),
              S_OK);
    EXPECT_EQ(file.name, QStringLiteral("N"));
    EXPECT_EQ(file.filePath, QStringLiteral("/p"));
    // 'x12' starts with a letter, so no digits are read from it. The new id depends on the clock
    // and an address, so the test can only rule out 12.
    EXPECT_NE(file.id, 12);
}

TEST(AudioStores, TextsAreCutToTheirFields)
{
    // Longer than either limit, so both kinds of record have to cut it. Cutting is not a failure:
    // the calls still return S_OK, with 259 characters left for a file's texts and 255 for a
    // group's name.
    const QString longText(400, QChar(u'x'));
    const std::string xml = "<w><wave_file id='1'><name>" + longText.toStdString() + "</name><file_path>" +
                            longText.toStdString() + "</file_path></wave_file></w>";
    WaveFileList files;
    ASSERT_EQ(CAudioFileStore::ParseFiles(Parsed(xml.c_str(), u"/w"), &files, QStringLiteral("A")), S_OK);
    EXPECT_EQ(files[0].name.size(), 259);
    EXPECT_EQ(files[0].filePath.size(), 259);

    const std::string group = "<camera_group id='1'><name>" + longText.toStdString() + "</name></camera_group>";
    CameraGroup g;
    ASSERT_EQ(CCameraGroupStore::SetXML(Parsed(group.c_str(), u"/camera_group"), &g), S_OK);
    EXPECT_EQ(g.name.size(), 255);

    // A path the page lets the operator type (259 characters) reads back whole.
    const WaveFileList typed{{1, QString(259, QChar(u'n')), QString(259, QChar(u'p'))}};
    WaveFileList back;
    ASSERT_EQ(CAudioFileStore::ParseFiles(Written([&](XmlNode& p) { return CAudioFileStore::GetXML(typed, p); }),
                                          &back, QStringLiteral("A")),
              S_OK);
    EXPECT_EQ(back, typed);
}

TEST(AudioStores, RemovingCamerasKeepsTheExistingInOrder)
{
    auto group = [](std::int32_t id, std::vector<DWORD> cameras) {
        CameraGroup g;
        g.id = id;
        g.cameras = std::move(cameras);
        return g;
    };
    // Each case works on its own copy, because RemoveCameras changes the list it is given.
    const CameraGroupList start{group(1, {4, 2, 4, 9}), group(2, {9}), group(3, {})};
    // S_OK means that something was removed, S_FALSE that the list is unchanged. With {2, 9}
    // existing, both 4s leave {4, 2, 4, 9} and {2, 9} remains in its old order. The expected lists
    // go by group position, so a group that lost all its cameras is an empty list there.
    const struct {
        const char* name;
        std::set<DWORD> existing;
        HRESULT result;
        std::vector<std::vector<DWORD>> expected;
    } cases[] = {
        {"every key exists", {2, 4, 9}, S_FALSE, {{4, 2, 4, 9}, {9}, {}}},
        {"one key gone everywhere", {2, 9}, S_OK, {{2, 9}, {9}, {}}},
        {"no camera exists", {}, S_OK, {{}, {}, {}}},
    };
    for (const auto& c : cases) {
        CameraGroupList list = start;
        EXPECT_EQ(CCameraGroupStore::RemoveCameras(list, c.existing), c.result) << c.name;
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].cameras, c.expected[i]) << c.name << " " << i;
    }
    CameraGroupList empty;
    // The same empty set gave S_OK above, where cameras were lost; without groups there is nothing
    // to remove, so the answer is S_FALSE.
    EXPECT_EQ(CCameraGroupStore::RemoveCameras(empty, {}), S_FALSE);
}

}  // namespace
