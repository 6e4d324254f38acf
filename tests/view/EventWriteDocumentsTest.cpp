// The writes of the general schedules, the holidays and the event-log filter,
// each built from the recorder's document read as it goes out with only what
// the operator changed put onto it (view/writes/).
// The recorder is a table of reads.

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <optional>

#include "common/EventTables.h"
#include "common/HolidayRows.h"
#include "common/ScheduleStore.h"
#include "link/CommandCodes.h"
#include "view/writes/EditsWrite.h"
#include "view/LogEventFilter.h"
#include "view/writes/Holidays.h"
#include "view/writes/LogFilter.h"
#include "view/writes/Schedules.h"

namespace {

using Kind = WriteBuild::Kind;

// What the recorder answers to each read (none: the read fails), and the reads made.
class Reads : public IRecorderReads {
public:
    // A code with no entry and a code mapped to nullopt fail alike, so a case can hand its
    // optional document straight in and nullopt becomes a failed read.
    std::map<int, std::optional<QString>> answers;
    // Holds the codes in the order they were asked for, repeats included, so a test can check
    // which document the write reads first.
    std::vector<int> asked;

    // The code is logged before the lookup, so a failed read is counted as well. On failure *out
    // is left as the caller had it; the write has to go by the returned bool.
    bool Read(int code, QString* out) override
    {
        asked.push_back(code);
        const auto it = answers.find(code);
        if (it == answers.end() || !it->second)
            return false;
        *out = *it->second;
        return true;
    }
};

// Puts a word rather than a bare number into the failure messages of the ASSERT_EQ lines on the
// kind.
const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Send: return "Send";
    case Kind::Nothing: return "Nothing";
    case Kind::Refused: return "Refused";
    case Kind::ReadFailed: return "ReadFailed";
    }
    // Reached only by a value outside the four enumerators. With no default in the switch, a
    // compiler that warns about unhandled enumerators can point here when a kind is added.
    return "?";
}

// ---- General schedules ------------------------------------------------------------------------

struct Schedule {
    std::int32_t id;
    const char* name;
    // A bit mask that goes into weeklyMask as it is: 62 is bits 1 to 5, 65 is bits 0 and 6, 127 is
    // all of bits 0 to 6.
    std::uint32_t days;
    // Left out of a braced entry it is 0, which Store turns into a schedule with its hourly part
    // off.
    int hourlyMinute = 0;
};

// Schedules are put in the order the list gives them, not sorted by id: the case with the added
// "Lunch" lists 1, 5, 2, 9. Keep the order of an expected list deliberate, because the listed ids
// are compared too.
CScheduleStore Store(std::initializer_list<Schedule> schedules)
{
    CScheduleStore store;
    for (const Schedule& s : schedules) {
        CGeneralSchedule schedule;
        schedule.name = QString::fromUtf8(s.name);
        schedule.weeklyMask = s.days;
        // The switch is derived from the minute, so the two cannot disagree in a test's data. An
        // hourly schedule at minute 0 cannot be written through this helper.
        schedule.hourlyEnabled = s.hourlyMinute != 0 ? 1 : 0;
        schedule.hourlyMinute = s.hourlyMinute;
        store.Put(s.id, schedule);
    }
    return store;
}

// EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and this
// function has to return a string. After a failure the text is still returned and the test runs on
// with it.
QString ScheduleText(const CScheduleStore& store)
{
    QString text;
    EXPECT_EQ(store.GetXmlText(&text), S_OK);
    return text;
}

// The reader's table is keyed by the read code, while EditsWrite is given the write code. The read
// code must be the one the schedules document asks for, or the lookup misses and each case ends as
// ReadFailed.
constexpr int kSchedulesRead = static_cast<int>(kelm::kCmdGetGeneralSchedule);
constexpr int kSchedulesWrite = static_cast<int>(kelm::kCmdSetGeneralSchedule);

// The window's two states go in as fields, and their difference is the edit. The order of the
// edited ids is handed to the document separately, since it is a property of the list and not of a
// single schedule.
EditsWrite ScheduleWrite(const CScheduleStore& shown, const CScheduleStore& edited)
{
    return EditsWrite(kSchedulesWrite, QStringLiteral("Schedules"), writedocs::Schedules(edited.ListedIds()),
                      ScheduleFields(shown), ScheduleFields(edited));
}

// What this operator's schedule window was handed: "Office" (1) and "Night" (2).
const CScheduleStore kShownSchedules = Store({{1, "Office", 62}, {2, "Night", 127}});

// Each case is a three-way merge: kShownSchedules is the common start, edited is this operator's
// side and present is the recorder's. What differs between the start and edited must land on
// present, and all else must come out as present has it.
TEST(ScheduleWrites, TheEditsGoOntoTheSchedulesAsTheRecorderHoldsThemWhenTheyAreSent)
{
    struct Case {
        const char* what;
        CScheduleStore edited;
        std::optional<CScheduleStore> present;  // none: the read fails
        // For Nothing and ReadFailed neither sent nor named is filled in, as there is no command
        // to compare and no entry to name.
        Kind kind;
        std::optional<CScheduleStore> sent;     // what the command carries, in its order
        QStringList named;                      // a refusal's entries
    };
    // The merge works per field, not per schedule. Night starts as 127: a rename to "Nights" here
    // and days 1 there give "Nights" with days 1. Days 3 here and 1 there differ from 127 and from
    // each other, so that is refused. Office set to 30 on both sides leaves nothing to send. A
    // name clash refuses only when the edit brings the name in: adding "Weekend" beside another
    // "Weekend" is refused, while new days for an "Office" the recorder already holds twice go
    // out.
    const Case cases[] = {
        {"nothing edited", kShownSchedules, Store({{1, "Office", 62}, {2, "Night", 1}}), Kind::Nothing, {}, {}},
        {"another operator changed another schedule: kept", Store({{1, "Office", 30}, {2, "Night", 127}}),
         Store({{1, "Office", 62}, {2, "Night", 1}}), Kind::Send, Store({{1, "Office", 30}, {2, "Night", 1}}), {}},
        {"another operator added one: kept, before the one this operator added",
         Store({{1, "Office", 62}, {2, "Night", 127}, {9, "Lunch", 2}}),
         Store({{1, "Office", 62}, {5, "Weekend", 65}, {2, "Night", 127}}), Kind::Send,
         Store({{1, "Office", 62}, {5, "Weekend", 65}, {2, "Night", 127}, {9, "Lunch", 2}}), {}},
        {"a deletion goes; another's rename of the other stays", Store({{2, "Night", 127}}),
         Store({{1, "Office", 62}, {2, "Night shift", 127}}), Kind::Send, Store({{2, "Night shift", 127}}), {}},
        {"a rename here and new days there: both", Store({{1, "Office", 62}, {2, "Nights", 127}}),
         Store({{1, "Office", 62}, {2, "Night", 1}}), Kind::Send, Store({{1, "Office", 62}, {2, "Nights", 1}}), {}},
        {"the recorder holds the edit already", Store({{1, "Office", 30}, {2, "Night", 127}}),
         Store({{1, "Office", 30}, {2, "Night", 127}}), Kind::Nothing, {}, {}},
        {"the same days changed there: refused, named as edited", Store({{1, "Office", 62}, {2, "Nights", 3}}),
         Store({{1, "Office", 62}, {2, "Night", 1}}), Kind::Refused, {}, {"Nights"}},
        {"a schedule the recorder deleted, edited", Store({{1, "Office", 2}, {2, "Night", 127}}),
         Store({{2, "Night", 127}}), Kind::Refused, {}, {"Office"}},
        {"a deletion of a schedule the recorder changed", Store({{1, "Office", 62}}),
         Store({{1, "Office", 62}, {2, "Night", 1}}), Kind::Refused, {}, {"Night"}},
        {"a new schedule named as one added on the recorder",
         Store({{1, "Office", 62}, {2, "Night", 127}, {9, "Weekend", 2}}),
         Store({{1, "Office", 62}, {2, "Night", 127}, {5, "Weekend", 65}}), Kind::Refused, {}, {"Weekend"}},
        {"a rename to the name of one added on the recorder", Store({{1, "Weekend", 62}, {2, "Night", 127}}),
         Store({{1, "Office", 62}, {2, "Night", 127}, {9, "Weekend", 2}}), Kind::Refused, {}, {"Weekend"}},
        {"the days of a schedule whose name the recorder holds twice", Store({{1, "Office", 30}, {2, "Night", 127}}),
         Store({{1, "Office", 62}, {2, "Night", 127}, {9, "Office", 2}}), Kind::Send,
         Store({{1, "Office", 30}, {2, "Night", 127}, {9, "Office", 2}}), {}},
        {"the read fails", Store({{1, "Office", 30}, {2, "Night", 127}}), std::nullopt, Kind::ReadFailed, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reads reads;
        // The explicit optional<QString> is needed because a plain QString and nullopt have no
        // common type for the conditional operator.
        reads.answers[kSchedulesRead] = c.present ? std::optional<QString>(ScheduleText(*c.present)) : std::nullopt;
        EditsWrite write = ScheduleWrite(kShownSchedules, c.edited);
        const WriteBuild built = write.Build(reads);
        // Fatal, since the checks below read text or reason according to the kind. It ends the
        // whole test, so the cases after a failing one do not run.
        ASSERT_EQ(built.kind, c.kind) << KindName(built.kind) << " " << built.reason.toStdString();
        // Holds for the unedited case too: the document is read before the answer is Nothing. Only
        // the first read is pinned, so further reads would not fail this line.
        EXPECT_EQ(reads.asked.front(), kSchedulesRead);
        if (c.sent) {
            CScheduleStore sent;
            ASSERT_EQ(sent.ReadDocument(built.text), S_OK) << built.text.toStdString();
            // The ids are compared apart from the schedules so that a command with the right
            // contents in the wrong order is caught as well.
            EXPECT_EQ(sent.ListedIds(), c.sent->ListedIds());
            EXPECT_EQ(sent.Schedules(), c.sent->Schedules());
        }
        if (c.kind == Kind::Refused) {
            EXPECT_TRUE(built.reason.startsWith(QStringLiteral("These schedules changed on the NVR while this window "
                                                               "was open")))
                << built.reason.toStdString();
            // The newlines on both sides demand that the name fills a line of its own. For the
            // edited "Nights" a reason that listed the recorder's "Night" would not match, nor
            // would a name that merely appears inside a sentence.
            for (const QString& name : c.named)
                EXPECT_TRUE(built.reason.contains(QStringLiteral("\n") + name + QStringLiteral("\n")))
                    << built.reason.toStdString();
        }
        if (c.kind == Kind::ReadFailed) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("\"Schedules\" could not be read")))
                << built.reason.toStdString();
        }
    }
}

// Unedited is answered from the two field sets alone, with no reader involved, so it can be asked
// before anything is sent. The second check leaves out schedule 2: a deletion counts as an edit
// although no remaining field changed.
TEST(ScheduleWrites, AWindowThatChangedNothingIsUnedited)
{
    EXPECT_TRUE(ScheduleWrite(kShownSchedules, kShownSchedules).Unedited());
    EXPECT_FALSE(ScheduleWrite(kShownSchedules, Store({{1, "Office", 62}})).Unedited());
}

// ---- Holidays ---------------------------------------------------------------------------------

QString HolidaysText(std::initializer_list<std::pair<const char*, const char*>> days)
{
    std::vector<holidays::HolidayRow> rows;
    for (const auto& [date, description] : days)
        rows.push_back({QString::fromUtf8(date), QString::fromUtf8(description), 0});
    // Written with the same row functions that DaysOf reads back with, so the cases do not depend
    // on how the document is spelled.
    return holidays::WriteRows(rows);
}

// Gives one string per row, the date, a space and the description. A row without a description
// keeps the trailing space, which is why an expected entry reads "2026.07.14 ".
QStringList DaysOf(const QString& document)
{
    QStringList out;
    for (const holidays::HolidayRow& row : holidays::ReadRows(document))
        out << row.date + QLatin1Char(' ') + row.description;
    return out;
}

constexpr int kHolidaysRead = static_cast<int>(kelm::kCmdGetHolidays);

// The same three-way merge as for the schedules, with the date as the identity of an entry. A
// changed description is thus an edit of that date, and two operators adding the same date meet on
// one entry.
TEST(HolidayWrites, TheEditsGoOntoTheHolidaysAsTheRecorderHoldsThemWhenTheyAreSent)
{
    const QString shown = HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter Monday"}});
    struct Case {
        const char* what;
        QString edited;
        std::optional<QString> present;
        Kind kind;
        // The asterisk sorts before the digits, so a yearly "*.01.01" comes ahead of the dates
        // with a year, whatever order the case's rows were given in.
        QStringList sent;   // dates and descriptions, in key order
        QStringList named;  // a refusal's dates
    };
    // In the deletion case the window drops 2026.04.06 while the recorder has already lost *.01.01
    // and gained 2026.12.24. Only the deletion is an edit, so the untouched *.01.01 is not put
    // back and 2026.12.24 alone is sent. An addition of 2026.08.15 with an empty description meets
    // "Assumption" there and is refused: both sides added the date, but with different values.
    const Case cases[] = {
        {"nothing edited", shown, HolidaysText({{"*.01.01", "New Year"}}), Kind::Nothing, {}, {}},
        {"an addition joins another client's",
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter Monday"}, {"2026.07.14", ""}}),
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter Monday"}, {"2026.05.01", "Labour Day"}}),
         Kind::Send,
         {"*.01.01 New Year", "2026.04.06 Easter Monday", "2026.05.01 Labour Day", "2026.07.14 "}, {}},
        {"a deletion goes; a date the recorder dropped stays dropped", HolidaysText({{"*.01.01", "New Year"}}),
         HolidaysText({{"2026.04.06", "Easter Monday"}, {"2026.12.24", "Eve"}}), Kind::Send,
         {"2026.12.24 Eve"}, {}},
        {"untouched dates take the recorder's form; the edit goes",
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter"}}),
         HolidaysText({{"*.01.01", "New Year's Day"}, {"2026.04.06", "Easter Monday"}}), Kind::Send,
         {"*.01.01 New Year's Day", "2026.04.06 Easter"}, {}},
        {"the recorder holds the edit already", HolidaysText({{"*.01.01", "New Year"}}),
         HolidaysText({{"*.01.01", "New Year"}}), Kind::Nothing, {}, {}},
        {"a deletion of a date the recorder described anew", HolidaysText({{"*.01.01", "New Year"}}),
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter"}}), Kind::Refused, {}, {"2026.04.06"}},
        {"an addition of a date the recorder added in another form",
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter Monday"}, {"2026.08.15", ""}}),
         HolidaysText({{"*.01.01", "New Year"}, {"2026.04.06", "Easter Monday"}, {"2026.08.15", "Assumption"}}),
         Kind::Refused, {}, {"2026.08.15"}},
        {"the read fails", HolidaysText({{"*.01.01", "New Year"}}), std::nullopt, Kind::ReadFailed, {}, {}},
        {"the read is no document", HolidaysText({{"*.01.01", "New Year"}}), QStringLiteral("busy"),
         Kind::ReadFailed, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reads reads;
        // Two different failures end as ReadFailed: nullopt makes the read itself fail, while
        // "busy" is read successfully but is not a holidays document.
        reads.answers[kHolidaysRead] = c.present;
        // Both window states pass through ReadRows and HolidayFields, so a difference between them
        // comes from the rows and not from two ways of building the fields.
        EditsWrite write(static_cast<int>(kelm::kCmdSetHolidays), QStringLiteral("Holidays"), writedocs::Holidays(),
                         holidays::HolidayFields(holidays::ReadRows(shown)),
                         holidays::HolidayFields(holidays::ReadRows(c.edited)));
        const WriteBuild built = write.Build(reads);
        ASSERT_EQ(built.kind, c.kind) << KindName(built.kind) << " " << built.reason.toStdString();
        if (c.kind == Kind::Send) {
            EXPECT_EQ(DaysOf(built.text), c.sent) << built.text.toStdString();
        }
        if (c.kind == Kind::Refused) {
            EXPECT_TRUE(built.reason.startsWith(QStringLiteral("These holidays changed on the NVR")))
                << built.reason.toStdString();
            for (const QString& date : c.named)
                EXPECT_TRUE(built.reason.contains(date)) << built.reason.toStdString();
        }
        if (c.kind == Kind::ReadFailed) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("\"Holidays\" could not be read")))
                << built.reason.toStdString();
        }
    }
}

// ---- The event-log filter ---------------------------------------------------------------------

constexpr int kFilterRead = static_cast<int>(kelm::kCmdGetLogEvents);
constexpr std::uint64_t kUnlisted = std::uint64_t{1} << 40;  // a bit no row of the page shows

// Both masks are written in hexadecimal behind a 0x prefix, so a local mask of 3 becomes 0x3. The
// unsigned 64-bit parameters leave room for bit 63, which a test below sets.
QString FilterText(std::uint64_t server, std::uint64_t local)
{
    return QStringLiteral("<log_events>\n<server_events>0x%1</server_events>\n<local_events>0x%2</local_events>\n"
                          "</log_events>")
        .arg(QString::number(server, 16), QString::number(local, 16));
}

TEST(LogFilterWrites, TheFilterReadsAsOneFieldPerBitAndTheRecorderEventsMask)
{
    const LogEventFilter filter{kEventMotion | kUnlisted | (std::uint64_t{1} << 63), 0x3};
    // The two overloads have to agree, because a write compares fields of both origins: the
    // window's come from a LogEventFilter, the recorder's from its XML text. Bits 40 and 63 make
    // sure that the high end of the mask survives the way through text.
    EXPECT_EQ(LogEventFilterFields(FilterText(filter.serverEvents, filter.localEvents)),
              LogEventFilterFields(filter));
    // A mask the recorder does not give (or gives unreadably) has no fields: never written.
    const std::optional<editmerge::Fields> local = LogEventFilterFields(
        QStringLiteral("<log_events><server_events>zz</server_events><local_events>0x0</local_events></log_events>"));
    // The unreadable mask costs only its own fields; the document as a whole still counts as read.
    // The assertion comes first because the next line dereferences the optional.
    ASSERT_TRUE(local);
    // A mask of zero is still a field with the value 0x0, which keeps "no events" apart from "not
    // given".
    EXPECT_EQ(*local, (editmerge::Fields{{kLocalEventsEntry, QStringLiteral("0x0")}}));
    // Text that is no XML gives no field set at all, not an empty one. That difference lets a
    // write tell a failed read from a document that lacks a mask.
    EXPECT_FALSE(LogEventFilterFields(QStringLiteral("not xml")));
}

// A row is a bit: the operator's change of it always goes (a bit the
// recorder changed too can only have been changed the same way); every bit he
// did not change, the rows' and those no row shows, goes back as the
// recorder holds it. What he edited that the recorder no longer gives, and
// the recorder events' mask changed on both sides, refuse the write.
TEST(LogFilterWrites, TheRowsTheOperatorChangedGoOntoTheFilterAsTheRecorderHoldsIt)
{
    // kUnlisted is set at the start so that the cases can show what happens to a bit the operator
    // cannot see when the recorder has cleared it meanwhile.
    const LogEventFilter shown{kEventMotion | kEventSensor1 | kUnlisted, 1};
    // Gives the local mask but no server mask, so an edit of a camera event row has nothing to
    // land on.
    const QString noCameraEvents = QStringLiteral("<log_events><local_events>0x1</local_events></log_events>");
    struct Case {
        const char* what;
        LogEventFilter edited;
        std::optional<QString> present;
        Kind kind;
        QString sent;
        // The newlines are part of these strings, unlike in the schedule cases where the check
        // adds them; they require the name to stand on its own line.
        QStringList named;
    };
    // In the second case the window clears Motion only. The recorder has meanwhile set Alarm1 and
    // bit 41 and cleared bit 40, and all three stay its way in what is sent. The local mask is a
    // single field instead: 1 edited to 0 goes out while the recorder still has 1, but is refused
    // when it has 3, since no bitwise merge is tried.
    const Case cases[] = {
        {"nothing edited", shown, FilterText(kEventAlarm1, 0), Kind::Nothing, {}, {}},
        {"another operator's row and bits no row shows are kept", {kEventSensor1 | kUnlisted, 1},
         FilterText(kEventMotion | kEventSensor1 | kEventAlarm1 | (kUnlisted << 1), 1), Kind::Send,
         FilterText(kEventSensor1 | kEventAlarm1 | (kUnlisted << 1), 1), {}},
        {"a row set here and one cleared there", {kEventMotion | kEventSensor1 | kEventAudio | kUnlisted, 1},
         FilterText(kEventSensor1 | kUnlisted, 1), Kind::Send, FilterText(kEventSensor1 | kEventAudio | kUnlisted, 1),
         {}},
        {"the local events row alone", {shown.serverEvents, 0}, FilterText(kEventVideoLoss, 1), Kind::Send,
         FilterText(kEventVideoLoss, 0), {}},
        {"the recorder holds the edit already", {kEventSensor1 | kUnlisted, 1}, FilterText(kEventSensor1, 1),
         Kind::Nothing, {}, {}},
        {"the recorder events changed there too: refused", {shown.serverEvents, 0},
         FilterText(shown.serverEvents, 3), Kind::Refused, {}, {"\nLocal event\n"}},
        {"a row edited that the recorder no longer gives: refused, by the row's name", {kEventSensor1 | kUnlisted, 1},
         noCameraEvents, Kind::Refused, {}, {"\nMotion\n"}},
        {"the read fails", {kEventSensor1, 1}, std::nullopt, Kind::ReadFailed, {}, {}},
        {"the read is no document", {kEventSensor1, 1}, QStringLiteral("busy"), Kind::ReadFailed, {}, {}},
    };
    // The refusals take their names from these rows, so the expected "Motion" is the name in the
    // default table. The local mask has no row here and is named by the string passed beside them.
    const std::vector<EventTypeInfo> rows = DefaultCameraEventTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reads reads;
        reads.answers[kFilterRead] = c.present;
        EditsWrite write(static_cast<int>(kelm::kCmdSetLogFilter), QStringLiteral("Event log filter"),
                         writedocs::LogFilter(rows, QStringLiteral("Local event")), LogEventFilterFields(shown),
                         LogEventFilterFields(c.edited));
        const WriteBuild built = write.Build(reads);
        ASSERT_EQ(built.kind, c.kind) << KindName(built.kind) << " " << built.reason.toStdString();
        if (c.kind == Kind::Send) {
            // Compared as fields and not as text, so the spacing and layout of the document that
            // goes out are free to differ from FilterText.
            EXPECT_EQ(LogEventFilterFields(built.text), LogEventFilterFields(c.sent)) << built.text.toStdString();
        }
        if (c.kind == Kind::Refused) {
            EXPECT_TRUE(built.reason.startsWith(QStringLiteral("These event types changed on the NVR while this "
                                                               "window was open")))
                << built.reason.toStdString();
        }
        // Runs for each kind, but only the refused cases of this table list names, so it does
        // nothing for the others.
        for (const QString& name : c.named)
            EXPECT_TRUE(built.reason.contains(name)) << built.reason.toStdString();
        if (c.kind == Kind::ReadFailed) {
            EXPECT_TRUE(built.reason.contains(QStringLiteral("\"Event log filter\" could not be read")))
                << built.reason.toStdString();
        }
    }
}

// A refusal names the rows as the Log page shows them (its translated names).
TEST(LogFilterWrites, ARefusalNamesTheRowsAsThePageShowsThem)
{
    std::vector<EventTypeInfo> rows = DefaultCameraEventTable();
    // The row is found by its mask and only its name is replaced, as a translation would do. The
    // refusal must then follow the rows it was given and not the default table.
    for (EventTypeInfo& row : rows)
        if (row.mask == kEventMotion)
            row.name = QStringLiteral("Bewegung");
    Reads reads;
    reads.answers[kFilterRead] = QStringLiteral("<log_events><local_events>0x3</local_events></log_events>");
    // Three edits are refused at once. Motion and bit 40 are set here, but the recorder gives no
    // server mask; the local mask goes from 1 to 0 here while the recorder has 3. The reason has
    // to name them all, not stop at the first.
    EditsWrite write(static_cast<int>(kelm::kCmdSetLogFilter), QStringLiteral("Event log filter"),
                     writedocs::LogFilter(rows, QStringLiteral("Lokal")), LogEventFilterFields(LogEventFilter{0, 1}),
                     LogEventFilterFields(LogEventFilter{kEventMotion | kUnlisted, 0}));
    const WriteBuild built = write.Build(reads);
    ASSERT_EQ(built.kind, Kind::Refused);
    EXPECT_TRUE(built.reason.contains(QStringLiteral("\nBewegung\n"))) << built.reason.toStdString();
    EXPECT_TRUE(built.reason.contains(QStringLiteral("\nLokal\n"))) << built.reason.toStdString();
    EXPECT_TRUE(built.reason.contains(QStringLiteral("\nserver_events 40\n"))) << "a bit no row shows, by its entry";
}

}  // namespace
