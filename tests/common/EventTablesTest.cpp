/*
 * Tests the tables behind event handlers: camera and system events found by mask, recorder and
 * client actions found by id, dwell times and dialog texts. Expected rows are spelled out in
 * arrays and compared with copies of the tables. Lookups turn a code into a row index, and row
 * getters turn the index back into a row, with empty fields when it is out of range. Localising
 * puts texts from the process-wide language over the English names, so the language must exist
 * before the localise and load calls. The LocalizedTables fixture resets that shared state after
 * its tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/EventTables.h"
#include "common/Language.h"

namespace {

// The index is stored with the row so that the result of a mask lookup can be compared with it
// directly.
struct EventRow {
    int index;
    const char* name;
    std::uint64_t mask;
};

// Each mask is a single bit, and the time events use bits 32 to 35, so 64 bits are needed. Bit
// order is not row order: row 7 is 0x10000, row 8 is 0x800.
const EventRow kCameraRows[] = {
    {0, "Sensor1", 0x8},           {1, "Sensor2", 0x10},           {2, "Sensor3", 0x20},
    {3, "Sensor4", 0x40},          {4, "Alarm1", 0x100},           {5, "Alarm2", 0x200},
    {6, "Alarm3", 0x400},          {7, "Alarm4", 0x10000},         {8, "Video loss", 0x800},
    {9, "Motion", 0x1000},         {10, "Serial event", 0x2000},   {11, "Buzzer", 0x80},
    {12, "Time event 1", 0x100000000ULL}, {13, "Time event 2", 0x200000000ULL},
    {14, "Time event 3", 0x400000000ULL}, {15, "Time event 4", 0x800000000ULL},
    {16, "Audio event", 0x4000},
};

// Some codes share a high bit and differ in the low part, such as 0x40000000 for a connected
// camera and 0x40000001 for a disconnected one, so a lookup has to compare the whole value.
const EventRow kSystemRows[] = {
    {0, "Configuration changed", 0x0000000080000000ULL},
    {1, "Camera connected", 0x0000000040000000ULL},
    {2, "Camera disconnected", 0x0000000040000001ULL},
    {3, "Disk full", 0x0000000020000000ULL},
    {4, "Disk write failure", 0x0000000008000000ULL},
    {5, "No selected disc", 0x0000000004000000ULL},
    {6, "Init storage failed", 0x0000000002000000ULL},
    {7, "VMS started", 0x0000000010000000ULL},
    {8, "Drive added", 0x0000000001000000ULL},
    {9, "Drive removed", 0x0000000001000001ULL},
    {10, "Drive initialization error", 0x0000000008000001ULL},
    {11, "Client connected", 0x0000002000000001ULL},
    {12, "Client disconnected", 0x0000002000000000ULL},
    {13, "EES connected", 0x0000004000000000ULL},
    {14, "EES disconnected", 0x0000100000000000ULL},
    {15, "CPU is overloaded", 0x0000008000000000ULL},
    {16, "Out of memroy", 0x0000010000000000ULL},
    {17, "Memory excess", 0x0000020000000000ULL},
    {18, "Network bandwidth is overloaded", 0x0000040000000000ULL},
    {19, "Recording: frame discarded", 0x0000080000000000ULL},
    {20, "Failed to connect to SMS server", 0x0000100000000000ULL},
    {21, "Failed to authenticate user", 0x0000200000000000ULL},
    {22, "Failed to start SMS service", 0x0000400000000000ULL},
    {23, "Succeeded to send SMS/MMS message", 0x0000800000000001ULL},
    {24, "SMS/MMS delivering is impossible. Recepients are not specified", 0x0000800000000002ULL},
    {25, "Failed to send SMS/MMS message", 0x0000800000000000ULL},
};

// kind, duration and neighbors are checked against editor_kind, has_duration and neighbor_mode.
struct ActionRow {
    const char* name;
    int id, kind, duration, neighbors;
};

// The position here is the index that FindRecorderAction returns: id 9 is row 0 and id 14 is row
// 12.
const ActionRow kRecorderRows[] = {
    {"Blink video channel", 9, 5, 1, 1},  {"Change screen mode to 1x1", 10, 0, 0, 1},
    {"Popup video window", 0, 5, 1, 1},   {"Video stream control", 6, 1, 0, 1},
    {"Control PC mic", 12, 1, 0, 0},      {"Control PC speaker", 7, 1, 0, 0},
    {"Play wave file", 2, 4, 1, 0},       {"Send wave file to camera", 13, 4, 0, 0},
    {"E-mail send", 3, 3, 0, 0},          {"Goto PTZ preset", 4, 2, 0, 2},
    {"Activate PTZ tour", 5, 2, 0, 2},    {"Camera alarm control", 1, 6, 1, 2},
    {"Snapshot", 14, 2, 0, 1},
};

// Id 7 has duration 1 here but 0 in the recorder table, so an action must be looked up in the
// table it belongs to.
const ActionRow kClientRows[] = {
    {"Control PC mic", 12, 1, 0, 0},
    {"Control PC speaker", 7, 1, 1, 0},
    {"Play wave file", 2, 4, 1, 0},
    {"E-mail send", 3, 3, 0, 0},
};

void ExpectActionRows(const std::vector<ActionTypeInfo>& rows, std::span<const ActionRow> expected)
{
    // The loop below indexes expected by the size of rows, so the sizes must agree first.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].editor_kind, expected[i].kind);
        EXPECT_EQ(rows[i].has_duration, expected[i].duration);
        EXPECT_EQ(rows[i].neighbor_mode, expected[i].neighbors);
    }
}

// Puts a process-wide language with the given sections in place and restores
// the English tables and texts afterwards.
class LocalizedTables : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The language goes first, so that the calls after it find none and fall back to English.
        // The snapshot text needs its own call because LoadHandlerTexts leaves it alone.
        DestroyLanguage();
        LocalizeEventTables();
        LoadHandlerTexts();
        LoadSnapshotCountText();
    }
    static void UseLanguage(const QString& sections)
    {
        // A test may call this again to switch languages. A failed ASSERT leaves this helper
        // alone, and the test goes on.
        CLanguage* language = CreateLanguage();
        ASSERT_NE(language, nullptr);
        ASSERT_TRUE(language->InitXML(QStringLiteral("<lang>%1</lang>").arg(sections)));
    }
};

}  // namespace

TEST(EventTables, CameraRowsAreFoundByTheirMasks)
{
    const std::vector<EventTypeInfo> rows = CameraEventTable();
    ASSERT_EQ(rows.size(), std::size(kCameraRows));
    for (const EventRow& r : kCameraRows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(rows[r.index].name, QString::fromUtf8(r.name));
        EXPECT_EQ(rows[r.index].mask, r.mask);
        EXPECT_EQ(FindCameraEventType(r.mask), r.index);
        EXPECT_EQ(CameraEventRow(r.index).name, QString::fromUtf8(r.name));
    }
    EXPECT_EQ(rows[0].description, QStringLiteral("<<description>>"));
}

TEST(EventTables, SystemRowsAreFoundByTheirMasksAndASharedCodeFindsTheFirstRow)
{
    const std::vector<EventTypeInfo> rows = SystemEventTable();
    ASSERT_EQ(rows.size(), std::size(kSystemRows));
    for (const EventRow& r : kSystemRows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(rows[r.index].name, QString::fromUtf8(r.name));
        EXPECT_EQ(rows[r.index].mask, r.mask);
        // Rows 14 and 20 share a code; the lookup answers 14 for both.
        EXPECT_EQ(FindSystemEventType(r.mask), r.index == 20 ? 14 : r.index);
    }
    // Guards the exception made for row 20 above: if the two codes are ever separated, this fails
    // and the exception has to go.
    EXPECT_EQ(rows[20].mask, rows[14].mask);
}

TEST(EventTables, UnknownMasksGiveMinusOne)
{
    // Neither table holds these values. 0x18 is 0x8 | 0x10, two camera masks combined.
    // 0x1000000000 is bit 36, between the time events, which end at bit 35, and the system codes
    // that go on from bit 37. Sub-codes 0, 1 and 2 of 0x0000800000000000 are taken, 3 is not.
    const std::uint64_t unknown[] = {
        0,
        0x18,                    // two sensor bits
        0x800 | 0x1000,          // video loss and motion together
        0x1,
        0x1000000000ULL,         // a high-word bit beyond the time events
        0x0000000100000800ULL,   // time event 1 and video loss
        0xFFFFFFFFFFFFFFFFULL,
        0x0000800000000003ULL,   // an unused sub-code
    };
    for (std::uint64_t mask : unknown) {
        EXPECT_EQ(FindCameraEventType(mask), -1) << std::hex << mask;
        EXPECT_EQ(FindSystemEventType(mask), -1) << std::hex << mask;
    }
    // Each table knows only its own codes.
    EXPECT_EQ(FindCameraEventType(0x80000000ULL), -1);
    EXPECT_EQ(FindSystemEventType(0x800), -1);
    // Camera rows end at 16 and system rows at 25, so 17 and 26 are the first indexes outside.
    EXPECT_EQ(CameraEventRow(-1).name, QString());
    EXPECT_EQ(CameraEventRow(17).mask, 0u);
    EXPECT_EQ(SystemEventRow(26).name, QString());
}

TEST(EventTables, ActionRowsAndLookups)
{
    ExpectActionRows(RecorderActionTable(), kRecorderRows);
    ExpectActionRows(ClientActionTable(), kClientRows);
    for (std::size_t i = 0; i < std::size(kRecorderRows); ++i)
        EXPECT_EQ(FindRecorderAction(kRecorderRows[i].id), static_cast<int>(i)) << kRecorderRows[i].name;
    for (std::size_t i = 0; i < std::size(kClientRows); ++i)
        EXPECT_EQ(FindClientAction(kClientRows[i].id), static_cast<int>(i)) << kClientRows[i].name;

    // 8 and 11 are gaps in the recorder ids, and 15 is one past the highest.
    for (int id : {-1, 8, 11, 15, 1000})
        EXPECT_EQ(FindRecorderAction(id), -1) << id;
    for (int id : {-1, 0, 1, 4, 9, 14})
        EXPECT_EQ(FindClientAction(id), -1) << id;  // -1 although the end row carries it
    EXPECT_EQ(GetMaxActionId(), 14);
}

TEST(EventTables, ActionRowOutsideTheTableIsTheEndRow)
{
    // The recorder table has rows 0 to 12, so 13 is the first index outside. Id -1 marks the end
    // row.
    for (int index : {-1, -100, 13, 1000}) {
        const ActionTypeInfo row = RecorderActionRow(index);
        EXPECT_EQ(row.name, QString()) << index;
        EXPECT_EQ(row.id, -1) << index;
        EXPECT_EQ(row.editor_kind, 0) << index;
    }
    // A failed lookup can be passed straight on: FindClientAction(9) gives -1, and that index
    // gives the end row.
    EXPECT_EQ(ClientActionRow(FindClientAction(9)).name, QString());
    EXPECT_EQ(ClientActionRow(4).id, -1);
    EXPECT_EQ(ClientActionRow(1).has_duration, 1);
    EXPECT_EQ(RecorderActionRow(FindRecorderAction(7)).has_duration, 0);
}

TEST(EventTables, DwellIndex)
{
    // This holds as long as no value repeats in the table; a repeated one would be found at its
    // earlier index.
    for (int i = 0; i < static_cast<int>(DwellTimeTable.size()); ++i)
        EXPECT_EQ(FindDwellIndex(DwellTimeTable[static_cast<std::size_t>(i)]), i);
    EXPECT_EQ(FindDwellIndex(0), 7);  // continuous
    // Unknown values give 0, which is also the index of the first entry, so the result cannot tell
    // the two apart. 65536 cut to 16 bits would be 0 and wrongly give index 7.
    for (int seconds : {45, 1, -5, 65536, 65541})
        EXPECT_EQ(FindDwellIndex(seconds), 0) << seconds;
}

TEST_F(LocalizedTables, NamesAreReplacedAndMissingOrOverlongTextsKeepTheEnglishName)
{
    const QString name99(99, QChar(u'x'));
    const QString name100(100, QChar(u'y'));
    // Keys count from 1 and rows from 0, so event17 names row 16 and action13 names row 12;
    // event18 has no row and is ignored. The key's prefix selects the table.
    UseLanguage(QStringLiteral("<EVENT_HANDLER_DIALOG>"
                               "<event1>Sensor A</event1><event3>%1</event3><event2>%2</event2>"
                               "<event17>Audio E</event17>"
                               "<action1>Kanal blinken</action1><action13>Schnappschuss</action13>"
                               "<system_event1>Konfiguration</system_event1>"
                               "<system_event26>SMS fehlgeschlagen</system_event26>"
                               "<system_action4>E-Mail senden</system_action4>"
                               "<event18>beyond the table</event18>"
                               "</EVENT_HANDLER_DIALOG>")
                    .arg(name99, name100));
    LocalizeEventTables();

    const std::vector<EventTypeInfo> camera = CameraEventTable();
    EXPECT_EQ(camera[0].name, QStringLiteral("Sensor A"));
    EXPECT_EQ(camera[1].name, QStringLiteral("Sensor2")) << "a text of 100 characters is too long";
    EXPECT_EQ(camera[2].name, name99);
    EXPECT_EQ(camera[3].name, QStringLiteral("Sensor4")) << "missing key";
    EXPECT_EQ(camera[16].name, QStringLiteral("Audio E"));
    EXPECT_EQ(RecorderActionTable()[0].name, QStringLiteral("Kanal blinken"));
    EXPECT_EQ(RecorderActionTable()[12].name, QStringLiteral("Schnappschuss"));
    EXPECT_EQ(RecorderActionTable()[1].name, QStringLiteral("Change screen mode to 1x1"));
    EXPECT_EQ(SystemEventRow(0).name, QStringLiteral("Konfiguration"));
    EXPECT_EQ(SystemEventRow(25).name, QStringLiteral("SMS fehlgeschlagen"));
    EXPECT_EQ(SystemEventRow(1).name, QStringLiteral("Camera connected"));
    EXPECT_EQ(ClientActionRow(3).name, QStringLiteral("E-Mail senden"));
    EXPECT_EQ(ClientActionRow(0).name, QStringLiteral("Control PC mic"));

    // Codes, ids and the built-in copies are untouched.
    EXPECT_EQ(FindCameraEventType(0x8), 0);
    EXPECT_EQ(camera[0].mask, 0x8u);
    EXPECT_EQ(RecorderActionTable()[12].id, 14);
    // The default tables stay English, which lets a later language start again from them.
    EXPECT_EQ(DefaultCameraEventTable()[0].name, QStringLiteral("Sensor1"));
    EXPECT_EQ(DefaultSystemEventTable()[0].name, QStringLiteral("Configuration changed"));
}

TEST_F(LocalizedTables, AnotherLanguageStartsAgainFromTheEnglishNames)
{
    UseLanguage(QStringLiteral("<EVENT_HANDLER_DIALOG><event1>Sensor A</event1><event2>Sensor B</event2>"
                               "</EVENT_HANDLER_DIALOG>"));
    LocalizeEventTables();
    ASSERT_EQ(CameraEventRow(0).name, QStringLiteral("Sensor A"));

    // This language has no event1, so a name left over from the first one would show in row 0.
    UseLanguage(QStringLiteral("<EVENT_HANDLER_DIALOG><event2>Capteur 2</event2></EVENT_HANDLER_DIALOG>"));
    LocalizeEventTables();
    EXPECT_EQ(CameraEventRow(0).name, QStringLiteral("Sensor1")) << "the previous language's name must not stay";
    EXPECT_EQ(CameraEventRow(1).name, QStringLiteral("Capteur 2"));

    DestroyLanguage();
    LocalizeEventTables();
    EXPECT_EQ(CameraEventRow(1).name, QStringLiteral("Sensor2"));
}

TEST_F(LocalizedTables, OwnCopiesAreLocalisedWithTheirOwnLimit)
{
    // 200 characters fit the limit of 255 passed below but not the 99 of the shared tables; 256
    // fit neither.
    const QString name200(200, QChar(u'z'));
    const QString name256(256, QChar(u'w'));
    UseLanguage(QStringLiteral("<EVENT_HANDLER_DIALOG><system_event1>%1</system_event1>"
                               "<system_event2>%2</system_event2></EVENT_HANDLER_DIALOG>")
                    .arg(name200, name256));
    std::vector<EventTypeInfo> rows = DefaultSystemEventTable();
    // Works on the caller's vector in place, with the key prefix and the longest accepted text as
    // arguments.
    LocalizeEventRows(rows, u"system_event", 255);
    EXPECT_EQ(rows[0].name, name200);
    EXPECT_EQ(rows[1].name, QStringLiteral("Camera connected"));
    EXPECT_EQ(SystemEventRow(0).name, QStringLiteral("Configuration changed")) << "the shared rows stay";

    LocalizeEventTables();
    EXPECT_EQ(SystemEventRow(0).name, QStringLiteral("Configuration changed")) << "200 characters exceed 99";
}

TEST_F(LocalizedTables, HandlerTextsReplaceAndKeepDefaults)
{
    // A default-constructed object holds the English texts and serves as the reference below.
    const HandlerTexts english;
    EXPECT_EQ(GetHandlerTexts().txt_execute, QStringLiteral("Execute the actions\r\nwhen %s is:"));
    EXPECT_EQ(GetHandlerTexts().no_actions, QStringLiteral("[no actions]"));

    // The texts come from three sections: on and alarm from COMMON, txt_execute from ONOFF_DIALOG
    // and the others from EVENT_HANDLER_DIALOG.
    UseLanguage(QStringLiteral("<COMMON><on>Ein</on><alarm>Alarm!</alarm></COMMON>"
                               "<EVENT_HANDLER_DIALOG><no_events>[keine]</no_events><sec>%1</sec>"
                               "<snapshot_count>Anzahl</snapshot_count><schedule>Plan</schedule>"
                               "</EVENT_HANDLER_DIALOG>"
                               "<ONOFF_DIALOG><txt_execute>Wenn %s:</txt_execute></ONOFF_DIALOG>")
                    .arg(QString(256, QChar(u's'))));
    LoadHandlerTexts();
    HandlerTexts t = GetHandlerTexts();
    EXPECT_EQ(t.on, QStringLiteral("Ein"));
    EXPECT_EQ(t.alarm, QStringLiteral("Alarm!"));
    EXPECT_EQ(t.no_events, QStringLiteral("[keine]"));
    EXPECT_EQ(t.txt_execute, QStringLiteral("Wenn %s:"));
    EXPECT_EQ(t.sec, english.sec) << "256 characters do not fit";
    EXPECT_EQ(t.off, english.off);
    EXPECT_EQ(t.settings, english.settings);
    EXPECT_EQ(t.snapshot_count, english.snapshot_count) << "loaded by the edit dialog only";
    EXPECT_EQ(t.schedule, QStringLiteral("Schedule")) << "never localised";

    // The snapshot text has its own loader, and the LoadHandlerTexts call that follows must not
    // reset it.
    LoadSnapshotCountText();
    EXPECT_EQ(GetHandlerTexts().snapshot_count, QStringLiteral("Anzahl"));
    LoadHandlerTexts();
    EXPECT_EQ(GetHandlerTexts().snapshot_count, QStringLiteral("Anzahl")) << "kept by the page's load";

    DestroyLanguage();
    LoadHandlerTexts();
    EXPECT_EQ(GetHandlerTexts().on, english.on);
}

TEST_F(LocalizedTables, ReadersOnOtherThreadsSeeWholeNames)
{
    UseLanguage(QStringLiteral("<EVENT_HANDLER_DIALOG><event9>Videoverlust</event9></EVENT_HANDLER_DIALOG>"));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // Reads the name while the main thread localises. Both names are valid, since a read may come
    // before the first pass; an empty or mixed text counts as bad.
    std::thread reader([&] {
        while (!stop.load()) {
            const QString name = CameraEventRow(FindCameraEventType(0x800)).name;
            if (name != QStringLiteral("Video loss") && name != QStringLiteral("Videoverlust"))
                ++bad;
        }
    });
    // Many passes give the reader more chances to meet an update in progress. The language itself
    // is not replaced meanwhile.
    for (int i = 0; i < 200; ++i)
        LocalizeEventTables();
    // Must come before join: the reader loops until it sees the flag, and join would otherwise not
    // return.
    stop = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(CameraEventRow(8).name, QStringLiteral("Videoverlust"));
}
