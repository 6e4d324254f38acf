// The audio page's rules without widgets: the audio_setup document both ways,
// the wave-file slots, default names, the trackbars, the camera rows of the
// group dialog and what the session dialog's OK takes.
#include <gtest/gtest.h>

#include "common/CameraInfo.h"
#include "setup/AudioSetupRules.h"

using namespace audiosetup;

namespace {

// The four numbers after the name share one type, so swapped arguments still compile; the order is
// group, file, schedule, enabled.
FilePlaySession Session(std::int32_t id, const QString& name, std::int32_t group, std::int32_t file,
                        std::int32_t schedule, std::int32_t enabled)
{
    FilePlaySession s;
    s.id = id;
    s.name = name;
    s.group = group;
    s.file = file;
    s.schedule = schedule;
    s.enabled = enabled;
    return s;
}

// Play mode 3 and a buffering of 1200 differ from the 1 and 500 a fresh AudioSettings holds, so a
// reader that skipped either field would fail the round trip instead of passing on defaults.
AudioSettings Sample()
{
    AudioSettings s;
    s.playMode = kPlayAll;
    s.syncWithVideo = 0;
    s.audioBuffering = 1200;
    s.resyncThreshold = 700;
    // The ampersand, angle brackets and both kinds of quote are characters with a meaning in XML,
    // so these strings come back equal only if writing escapes them and reading undoes it.
    s.waveFiles = {WaveFile{11, QStringLiteral("Bell & <gong>"), QStringLiteral("/sounds/bell \"1\".wav")},
                   WaveFile{12, QStringLiteral("Alarm"), QStringLiteral("/sounds/it's.mp3")}};
    CameraGroup lobby;
    lobby.id = 21;
    lobby.name = QStringLiteral("Lobby");
    lobby.cameras = {7, 9};
    CameraGroup empty;
    empty.id = 22;
    empty.name = QStringLiteral("Empty");
    // The group without cameras has to survive the round trip too, as an entry with an empty list
    // rather than a dropped one.
    s.groups = {lobby, empty};
    s.sessions = {Session(31, QStringLiteral("Night"), 21, 12, 5, 1)};
    return s;
}

// Port and channel are the same for every camera made here; name and address tell them apart. The
// caller owns the result and moves it into a CameraList.
std::unique_ptr<CCameraInfo> AudioSetupRulesCamera(const QString& name, const QString& address)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetName(name);
    camera->SetAddress(address);
    camera->SetPort(QStringLiteral("80"));
    camera->SetChannel(QStringLiteral("1"));
    return camera;
}

}  // namespace

TEST(AudioSetupRules, TheDocumentReadsBackAsWritten)
{
    const AudioSettings sample = Sample();
    QString text;
    ASSERT_EQ(BuildAudioSetup(sample, &text), S_OK);
    // The children in the order the controls expect, one tag a line.
    const QStringList order{QStringLiteral("<play_mode>3</play_mode>"),
                            QStringLiteral("<wave_files>"), QStringLiteral("<file_play_sessions>"),
                            QStringLiteral("<camera_groups>"), QStringLiteral("<av_sync_check>0</av_sync_check>"),
                            QStringLiteral("<av_sync_abuff>1200</av_sync_abuff>"),
                            QStringLiteral("<av_sync_resync>700</av_sync_resync>")};
    qsizetype at = 0;
    for (const QString& part : order) {
        // Each search starts where the previous tag was found, so a tag that exists only earlier
        // in the text counts as missing. indexOf then returns -1, which is below any start, and
        // the position stays put so that the remaining tags are still checked.
        const qsizetype found = text.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString() << " in " << text.toStdString();
        at = found < 0 ? at : found;
    }
    EXPECT_TRUE(text.startsWith(QStringLiteral("<audio_setup>\n<play_mode>"))) << text.toStdString();

    AudioSettings read;
    // The stale entry shows that reading replaces the list: if files were appended, the comparison
    // with the sample would find three instead of two.
    read.waveFiles = {WaveFile{99, QStringLiteral("old"), QStringLiteral("/old.wav")}};
    ASSERT_TRUE(SUCCEEDED(ReadAudioSetup(text, QStringLiteral("Audio file"), &read)));
    EXPECT_EQ(read.playMode, sample.playMode);
    EXPECT_EQ(read.syncWithVideo, sample.syncWithVideo);
    EXPECT_EQ(read.audioBuffering, sample.audioBuffering);
    EXPECT_EQ(read.resyncThreshold, sample.resyncThreshold);
    EXPECT_EQ(read.waveFiles, sample.waveFiles);
    EXPECT_EQ(read.groups, sample.groups);
    EXPECT_EQ(read.sessions, sample.sessions);
}

TEST(AudioSetupRules, ReadingKeepsWhatTheTextDoesNotHold)
{
    // The last three columns are the state after reading, where 1, 500 and 1 mean untouched.
    // Numbers follow leading digits, so " 3x" gives 3 and "abc" gives 0, and -100 is stored
    // without clamping. Only direct children of the root count, whatever the root is called. Torn
    // text changes nothing, although its play_mode element was complete. An empty wave_files
    // element clears the list, while an absent one keeps it.
    const struct {
        const char* name;
        const char* text;
        HRESULT result;
        int playMode;
        int buffering;
        std::size_t files;
    } cases[] = {
        {"only the play mode", "<audio_setup><play_mode>2</play_mode></audio_setup>", S_OK, 2, 500, 1},
        {"any root name", "<other><play_mode> 3x</play_mode><av_sync_abuff>-100</av_sync_abuff></other>", S_OK, 3,
         -100, 1},
        {"names are exact", "<audio_setup><Play_Mode>2</Play_Mode><x><play_mode>2</play_mode></x></audio_setup>",
         S_OK, 1, 500, 1},
        {"no digits read 0", "<audio_setup><play_mode>abc</play_mode></audio_setup>", S_OK, 0, 500, 1},
        {"an empty wave-file list", "<audio_setup><wave_files/></audio_setup>", S_FALSE, 1, 500, 0},
        {"a wave file without path stops the list",
         "<audio_setup><wave_files><wave_file id=\"1\"><name>a</name><file_path>/a.wav</file_path></wave_file>"
         "<wave_file id=\"2\"><name>b</name></wave_file></wave_files></audio_setup>",
         E_INVALIDARG, 1, 500, 1},
        {"torn text", "<audio_setup><play_mode>2</play_mode>", S_FALSE, 1, 500, 1},
        {"empty text", "", S_FALSE, 1, 500, 1},
    };
    for (const auto& c : cases) {
        AudioSettings s;
        // Settings are built anew for each case, so nothing leaks from one row to the next, and
        // the single file makes a cleared list visible as size 0.
        s.waveFiles = {WaveFile{1, QStringLiteral("kept"), QStringLiteral("/kept.wav")}};
        EXPECT_EQ(ReadAudioSetup(QString::fromUtf8(c.text), QStringLiteral("Audio file"), &s), c.result) << c.name;
        EXPECT_EQ(s.playMode, c.playMode) << c.name;
        EXPECT_EQ(s.audioBuffering, c.buffering) << c.name;
        EXPECT_EQ(s.waveFiles.size(), c.files) << c.name;
    }
}

TEST(AudioSetupRules, PlayModesOutsideTheRangeShowOff)
{
    // Modes 0 to 3 select the button of the same number; 4 and -1 are the nearest values outside
    // and fall back to button 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}, {INT32_MAX, 0}};
    for (const auto& [mode, button] : cases)
        EXPECT_EQ(PlayModeButton(mode), button) << mode;
}

TEST(AudioSetupRules, DefaultNamesTakeTheSmallestFreeNumber)
{
    // The range is the highest number tried: with 1 and 2 taken and a range of 2 there is no name
    // to offer, and the result is empty rather than "Audio file 3".
    const struct {
        const char* name;
        QStringList taken;
        int range;
        std::optional<QString> expected;
    } cases[] = {
        {"empty list", {}, 6, QStringLiteral("Audio file 1")},
        {"a gap", {QStringLiteral("Audio file 1"), QStringLiteral("Audio file 3")}, 6, QStringLiteral("Audio file 2")},
        {"case counts", {QStringLiteral("audio file 1")}, 6, QStringLiteral("Audio file 1")},
        {"all taken", {QStringLiteral("Audio file 1"), QStringLiteral("Audio file 2")}, 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeDefaultName(QStringLiteral("Audio file"), c.range, c.taken), c.expected) << c.name;
}

TEST(AudioSetupRules, NewIdsAreDistinctWithinTheirList)
{
    // A free id is returned unchanged; a taken one is counted up until it is free, so 5 passes 5
    // and 6 and stops at 7 without reaching 8. The last row needs a step that wraps from the
    // largest value to the smallest, which plain signed addition in C++ does not guarantee.
    const struct {
        std::int32_t id;
        std::vector<std::int32_t> taken;
        std::int32_t expected;
    } cases[] = {
        {5, {}, 5},
        {5, {1, 2}, 5},
        {5, {5, 6, 8}, 7},
        {-2, {-2}, 0},  // never -1, which means "none"
        {INT32_MAX, {INT32_MAX}, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DistinctId(c.id, c.taken), c.expected) << c.id;
}

TEST(AudioSetupRules, SlotsCompleteAndReadBackTheFiles)
{
    // An id of -1 marks an entry that has none yet. The entries mix missing ids, names and paths,
    // to show that each gap is filled without touching what is already there.
    WaveFileList files{WaveFile{-1, QString(), QStringLiteral("/a.wav")}, WaveFile{5, QString(), QString()},
                       WaveFile{6, QStringLiteral("named"), QString()}, WaveFile{-1, QString(), QString()}};
    CompleteWaveFiles(&files, QStringLiteral("Audio file"));
    EXPECT_NE(files[0].id, -1);
    EXPECT_NE(files[3].id, -1);
    EXPECT_NE(files[0].id, files[3].id);
    EXPECT_EQ(files[0].name, QStringLiteral("Audio file 1"));
    // Names are given in list order and count those just handed out: the first entry took number
    // 1, so this one gets 2.
    EXPECT_EQ(files[1].name, QStringLiteral("Audio file 2"));
    EXPECT_EQ(files[2].name, QStringLiteral("named"));

    // With two files, slots 0 and 1 are filled and slot 2 is the next free one; later slots stay
    // closed so that the list has no holes.
    for (int slot = 0; slot < kWaveSlots; ++slot)
        EXPECT_EQ(SlotUsable(slot, 2), slot <= 2) << slot;
    EXPECT_TRUE(SlotUsable(4, 7));
    // Slot 5 is below the count of 7, so the count alone would admit it; a fixed upper limit
    // applies as well.
    EXPECT_FALSE(SlotUsable(5, 7));

    WaveFileList read;
    const QString longPath = QString(300, u'p');
    // The middle slot has id -1 and is skipped despite its typed name, so its empty path does not
    // make the call fail. The 300-character path is cut to 259.
    EXPECT_TRUE(ReadWaveFileSlots({{1, QStringLiteral("a"), longPath}, {-1, QStringLiteral("typed"), QString()},
                                   {2, QStringLiteral("b"), QStringLiteral("/b.wav")}},
                                  &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].filePath.size(), 259);
    EXPECT_EQ(read[1].id, 2);
    EXPECT_FALSE(ReadWaveFileSlots({{1, QStringLiteral("a"), QString()}}, &read));
    EXPECT_EQ(read.size(), 1u) << "the list is read also when a path is missing";
}

TEST(AudioSetupRules, TrackbarsAndTheirLabels)
{
    // The position is the milliseconds divided by 100, then held between min and max: 99999 gives
    // 999 and ends at 30, and 0 is raised to 1 where the bar starts at 1.
    const struct {
        int ms, min, max, position;
    } cases[] = {{500, 0, 30, 5}, {3000, 0, 30, 30}, {99999, 0, 30, 30}, {-300, 0, 30, 0},
                 {300, 1, 10, 3}, {0, 1, 10, 1},     {1050, 1, 10, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(TrackbarPosition(c.ms, c.min, c.max), c.position) << c.ms;
    // Only the first placeholder, %d or %s, gives way to the number. Later ones stay as plain
    // text, whereas a printf-style call would look for further arguments.
    EXPECT_EQ(MillisecondsText(QStringLiteral("%d ms"), 500), QStringLiteral("500 ms"));
    // A language's format is never trusted.
    EXPECT_EQ(MillisecondsText(QStringLiteral("%s %s %n"), 300), QStringLiteral("300 %s %n"));
}

TEST(AudioSetupRules, CameraRowsOfAGroup)
{
    CameraList cameras;
    cameras.push_back(AudioSetupRulesCamera(QStringLiteral("Door"), QStringLiteral("10.0.0.1")));
    cameras.push_back(AudioSetupRulesCamera(QStringLiteral("Yard"), QStringLiteral("10.0.0.2")));
    cameras.push_back(AudioSetupRulesCamera(QStringLiteral("Hall"), QStringLiteral("10.0.0.3")));
    const DWORD door = cameras[0]->GetCameraKey();
    const DWORD yard = cameras[1]->GetCameraKey();
    const DWORD hall = cameras[2]->GetCameraKey();
    // This key stands for a camera that is no longer in the list, so it must differ from the three
    // real keys for the row counts below to hold.
    const DWORD gone = door ^ yard ^ hall ^ 0x5a5a;

    // A key without a camera shows no row; the later rows keep their positions.
    const std::vector<CameraRow> rows = GroupRows({hall, gone, door}, cameras);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].number, QStringLiteral("1"));
    EXPECT_EQ(rows[0].name, QStringLiteral("Hall"));
    EXPECT_EQ(rows[1].number, QStringLiteral("3"));
    EXPECT_EQ(rows[1].key, door);

    // Available rows follow the order of the camera list and leave out those already in the group;
    // the unknown key removes nothing.
    const std::vector<CameraRow> available = AvailableRows({hall, gone}, cameras);
    ASSERT_EQ(available.size(), 2u);
    EXPECT_EQ(available[0].name, QStringLiteral("Door"));
    EXPECT_EQ(available[1].number, QStringLiteral("2"));

    std::vector<DWORD> keys{yard};
    // Adding a key twice leaves one entry. Adding all appends just the missing keys in camera-list
    // order, so yard keeps its place in front.
    AddCamera(&keys, yard);
    EXPECT_EQ(keys, std::vector<DWORD>{yard});
    AddAllCameras(&keys, cameras);
    EXPECT_EQ(keys, (std::vector<DWORD>{yard, door, hall}));
    // The duplicate is pushed directly because AddCamera would refuse it. Removal takes out the
    // first match only, turning yard, door, hall, door into yard, hall, door.
    keys.push_back(door);
    RemoveCamera(&keys, door);
    EXPECT_EQ(keys, (std::vector<DWORD>{yard, hall, door}));
}

TEST(AudioSetupRules, TheSessionDialogReadsUntilTheFirstMissingField)
{
    // Fields are read in the order name, group, file, schedule. Those before the gap are already
    // stored when the call returns false, and those after it keep -1 even if the choice supplies
    // them, so a caller that needs the old session after a failure must pass a copy.
    const struct {
        const char* name;
        SessionChoice choice;
        bool ok;
        FilePlaySession expected;
    } cases[] = {
        {"complete", {QStringLiteral("S"), 1, 2, 3}, true, Session(7, QStringLiteral("S"), 1, 2, 3, 1)},
        {"no name", {QString(), 1, 2, 3}, false, Session(7, QString(), -1, -1, -1, 1)},
        {"no group", {QStringLiteral("S"), std::nullopt, 2, 3}, false, Session(7, QStringLiteral("S"), -1, -1, -1, 1)},
        {"no schedule", {QStringLiteral("S"), 1, 2, std::nullopt}, false, Session(7, QStringLiteral("S"), 1, 2, -1, 1)},
    };
    for (const auto& c : cases) {
        FilePlaySession session;
        // The id and the enabled flag are not part of the choice; they are set beforehand to show
        // that ReadSession leaves them alone.
        session.id = 7;
        session.enabled = 1;
        EXPECT_EQ(ReadSession(c.choice, &session), c.ok) << c.name;
        EXPECT_EQ(session, c.expected) << c.name;
    }
}
