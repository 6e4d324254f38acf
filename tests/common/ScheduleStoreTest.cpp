// General schedules: their document read and written, the store's order and
// its all-or-nothing reading.

#include <gtest/gtest.h>

#include "common/ScheduleStore.h"
#include "common/XmlEscape.h"

namespace {

// A schedule element with the given pieces; a piece left empty is left out.
QString Schedule(const QString& id, const QString& name = QStringLiteral("<name>S</name>"),
                 const QString& mask = QStringLiteral("<weekly_mask>127l</weekly_mask>"),
                 const QString& daily = QStringLiteral("<daily enabled=\"1\">15</daily>"), const QString& times = {})
{
    // A null id leaves the attribute out, while an empty but non-null one writes id="". The "no
    // id" and "empty id" cases below depend on this difference.
    const QString idAttribute = id.isNull() ? QString() : QStringLiteral(" id=\"%1\"").arg(id);
    // The arg overload with several texts replaces all markers in one pass, so a percent sign
    // followed by a digit inside a piece would not be taken for a marker.
    return QStringLiteral("<schedule%1>%2%3%4%5</schedule>").arg(idAttribute, name, mask, daily, times);
}

QString Store(const QString& schedules) { return QStringLiteral("<general_schedule>%1</general_schedule>").arg(schedules); }

// Uses the first, a middle and the last of the twelve slots. The largest 32-bit time and a
// disabled slot holding -1 would reveal a round trip that narrows times, loses the sign or drops
// disabled slots.
CGeneralSchedule Sample(const QString& name, std::uint32_t mask)
{
    CGeneralSchedule schedule;
    schedule.name = name;
    schedule.weeklyMask = mask;
    schedule.hourlyEnabled = 1;
    schedule.hourlyMinute = 45;
    schedule.specificTimes[0] = {1, 946710000};
    schedule.specificTimes[11] = {0, -1};
    schedule.specificTimes[5] = {1, 2147483647};
    return schedule;
}

TEST(ScheduleStore, WritesInDisplayOrderAndReadsBackTheSame)
{
    CScheduleStore store;
    // The ids are put in as 7, 3, -2, which is neither ascending nor the order of a sorted map, so
    // the order read back must come from the document. The mask is 62 + 128 = 190, written below
    // as "190l".
    store.Put(7, Sample(QStringLiteral("Night & \"day\" <x> 'y'"), 0x3E | 0x80));
    store.Put(3, Sample(QStringLiteral("Ev\u00e9ning"), 0xFFFFFFFFu));
    store.Put(-2, Sample(QString(), 0));

    QString text;
    ASSERT_EQ(store.GetXmlText(&text), S_OK);
    EXPECT_LT(text.indexOf(QStringLiteral("id=\"7\"")), text.indexOf(QStringLiteral("id=\"3\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<weekly_mask>190l</weekly_mask>"))) << text.toStdString();
    // The mask is written as an unsigned number; with a sign, all 32 bits set would come out as
    // -1.
    EXPECT_TRUE(text.contains(QStringLiteral("<weekly_mask>4294967295l</weekly_mask>")));
    EXPECT_TRUE(text.contains(QStringLiteral("&amp;"))) << "names are escaped";

    CScheduleStore again;
    ASSERT_EQ(again.SetXmlText(text), S_OK);
    EXPECT_EQ(again.Order(), (std::vector<std::int32_t>{7, 3, -2}));
    EXPECT_EQ(again, store);
}

TEST(ScheduleStore, OneScheduleIsWrittenInItsFixedForm)
{
    CScheduleStore store;
    CGeneralSchedule schedule;
    schedule.name = QStringLiteral("A&B");
    schedule.weeklyMask = 2;
    schedule.hourlyMinute = 5;
    schedule.specificTimes[1] = {1, 3600};
    store.Put(12, schedule);
    // The hourly pair goes into the daily element: the attribute is the enabled flag, left at its
    // default 0, and the text is the minute. The element order and the letter after the mask are
    // part of the fixed form.
    QString expected = QStringLiteral("<general_schedule><schedule id=\"12\"><name>A&amp;B</name>"
                                      "<weekly_mask>2l</weekly_mask><daily enabled=\"0\">5</daily>");
    // All twelve slots are written, unused ones as enabled 0 and time 0, so the length of a
    // schedule does not depend on how many slots are in use.
    for (int i = 0; i < CGeneralSchedule::kSlots; ++i)
        expected += QStringLiteral("<specific_time id=\"%1\" enabled=\"%2\">%3</specific_time>")
                        .arg(i)
                        .arg(i == 1 ? 1 : 0)
                        .arg(i == 1 ? 3600 : 0);
    expected += QStringLiteral("</schedule></general_schedule>");
    QString text;
    ASSERT_EQ(store.GetXmlText(&text), S_OK);
    EXPECT_EQ(text, expected);
}

TEST(ScheduleStore, NumbersAreReadFromTheStartOfTheirTexts)
{
    struct Case {
        const char* what;
        QString mask, enabled, minute, slotId, slotEnabled, slotTime;
        std::uint32_t wantMask;
        std::int32_t wantEnabled, wantMinute;
        int wantSlot;  // -1: no slot changed
        std::int32_t wantSlotEnabled, wantSlotTime;
    };
    // Leading blanks are skipped, a sign is accepted, reading stops at the first character that is
    // no digit, and a text without digits gives 0. Out-of-range values wrap instead of being
    // clamped: 4294970896 is 4294967296 + 3600 and leaves 3600, and a mask of -1 sets all 32 bits.
    // A slot id outside 0 to 11 drops that entry, but the schedule still reads.
    const Case cases[] = {
        {"written form", "190l", "1", "30", "0", "1", "3600", 190, 1, 30, 0, 1, 3600},
        {"without the letter", "190", "0", "0", "11", "0", "-5", 190, 0, 0, 11, 0, -5},
        {"no digits read as 0", "l", "x", "", "3", "", "abc", 0, 0, 0, 3, 0, 0},
        {"blanks and trailing text", " 62 days", " 1x", "07min", " 4 ", "1;", "60s", 62, 1, 7, 4, 1, 60},
        {"a time beyond 32 bits keeps its low 32 bits", "0", "0", "0", "2", "1", "4294970896", 0, 0, 0, 2, 1, 3600},
        {"a mask beyond 31 bits", "4294967295l", "0", "0", "2", "1", "0", 0xFFFFFFFFu, 0, 0, 2, 1, 0},
        {"a negative mask", "-1", "0", "0", "2", "1", "0", 0xFFFFFFFFu, 0, 0, 2, 1, 0},
        {"slot 12 is ignored", "0", "0", "0", "12", "1", "1", 0, 0, 0, -1, 0, 0},
        {"slot -1 is ignored", "0", "0", "0", "-1", "1", "1", 0, 0, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString times = QStringLiteral("<specific_time id=\"%1\" enabled=\"%2\">%3</specific_time>")
                                  .arg(c.slotId, c.slotEnabled, c.slotTime);
        CScheduleStore store;
        ASSERT_EQ(store.SetXmlText(Store(Schedule(QStringLiteral("1"), QStringLiteral("<name>N</name>"),
                                                  QStringLiteral("<weekly_mask>%1</weekly_mask>").arg(c.mask),
                                                  QStringLiteral("<daily enabled=\"%1\">%2</daily>").arg(c.enabled, c.minute),
                                                  times))),
                  S_OK);
        const CGeneralSchedule* schedule = store.Find(1);
        ASSERT_NE(schedule, nullptr);
        EXPECT_EQ(schedule->weeklyMask, c.wantMask);
        EXPECT_EQ(schedule->hourlyEnabled, c.wantEnabled);
        EXPECT_EQ(schedule->hourlyMinute, c.wantMinute);
        // Comparing every slot also catches a value that landed in the wrong one. With wantSlot at
        // -1 no index matches, so all slots must still have their defaults.
        for (int i = 0; i < CGeneralSchedule::kSlots; ++i) {
            const ScheduleSpecificTime want = i == c.wantSlot ? ScheduleSpecificTime{c.wantSlotEnabled, c.wantSlotTime}
                                                              : ScheduleSpecificTime{};
            EXPECT_EQ(schedule->specificTimes[static_cast<std::size_t>(i)], want) << "slot " << i;
        }
    }
}

TEST(ScheduleStore, AnyUnreadableScheduleLeavesTheStoreEmpty)
{
    // A valid schedule stands before the broken one in most cases, to show that what was read
    // before the failure does not stay in the store either.
    const QString good = Schedule(QStringLiteral("1"));
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"no daily", Store(good + Schedule(QStringLiteral("2"), QStringLiteral("<name>S</name>"),
                                           QStringLiteral("<weekly_mask>1l</weekly_mask>"), QString()))},
        {"daily without enabled", Store(good + Schedule(QStringLiteral("2"), QStringLiteral("<name>S</name>"),
                                                        QStringLiteral("<weekly_mask>1l</weekly_mask>"),
                                                        QStringLiteral("<daily>3</daily>")))},
        {"no name", Store(good + Schedule(QStringLiteral("2"), QString()))},
        {"no weekly mask", Store(good + Schedule(QStringLiteral("2"), QStringLiteral("<name>S</name>"), QString()))},
        {"id abc", Store(good + Schedule(QStringLiteral("abc")))},
        {"empty id", Store(good + Schedule(QStringLiteral("")))},
        {"no id", Store(good + Schedule(QString()))},
        {"id beyond 32 bits", Store(good + Schedule(QStringLiteral("2147483648")))},
        {"specific time without id",
         Store(good + Schedule(QStringLiteral("2"), QStringLiteral("<name>S</name>"),
                               QStringLiteral("<weekly_mask>1l</weekly_mask>"), QStringLiteral("<daily enabled=\"0\">0</daily>"),
                               QStringLiteral("<specific_time enabled=\"1\">5</specific_time>")))},
        {"specific time without enabled",
         Store(good + Schedule(QStringLiteral("2"), QStringLiteral("<name>S</name>"),
                               QStringLiteral("<weekly_mask>1l</weekly_mask>"), QStringLiteral("<daily enabled=\"0\">0</daily>"),
                               QStringLiteral("<specific_time id=\"1\">5</specific_time>")))},
        {"text that does not parse", QStringLiteral("<general_schedule><schedule id=\"1\">")},
        {"no text", QString()},
    };
    // Ids are held to a stricter rule than the other numbers: "abc", an empty id and 2147483648,
    // one above the 32-bit maximum, fail the whole read, while a mask or time without digits is
    // read as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScheduleStore store;
        // The store is not empty before the read, and the failure clears this schedule too. A
        // caller that must keep its schedules when a document is bad has to read into a second
        // store.
        store.Put(9, Sample(QStringLiteral("old"), 1));
        EXPECT_TRUE(FAILED(store.SetXmlText(c.text)));
        EXPECT_TRUE(store.IsEmpty());
        // The order is checked separately because it is a list of its own and can hold ids that
        // have no schedule.
        EXPECT_TRUE(store.Order().empty());
    }
}

TEST(ScheduleStore, ReadableInputsAndTheOrderTheyGive)
{
    // A root without schedules is a successful read of nothing, unlike a missing text. An id may
    // have blanks or a plus sign before its digits and other text after them: " +5" gives 5 and
    // "12abc" gives 12. A repeated id is listed in the order each time it occurs, though the store
    // holds one schedule for it.
    const struct {
        const char* what;
        QString text;
        std::vector<std::int32_t> order;
    } cases[] = {
        {"empty", QStringLiteral("<general_schedule/>"), {}},
        {"document order, not id order", Store(Schedule("7") + Schedule("3") + Schedule("-4")), {7, 3, -4}},
        {"digits at the start of an id", Store(Schedule("12abc") + Schedule(" +5")), {12, 5}},
        {"other children are not schedules", Store(QStringLiteral("<m_mapScheduler><item/></m_mapScheduler>")), {}},
        {"the same id twice", Store(Schedule("5") + Schedule("6") + Schedule("5", QStringLiteral("<name>later</name>"))),
         {5, 6, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScheduleStore store;
        ASSERT_EQ(store.SetXmlText(c.text), S_OK);
        EXPECT_EQ(store.Order(), c.order);
    }
    CScheduleStore store;
    ASSERT_EQ(store.SetXmlText(Store(Schedule("5") + Schedule("5", QStringLiteral("<name>later</name>")))), S_OK);
    EXPECT_EQ(store.Schedules().size(), 1u);
    EXPECT_EQ(store.Find(5)->name, QStringLiteral("later")) << "the later schedule replaces the earlier";
}

TEST(ScheduleStore, WritingSkipsIdsWithoutScheduleAndWritesEachIdOnce)
{
    CScheduleStore store;
    ASSERT_EQ(store.SetXmlText(Store(Schedule("5") + Schedule("6") + Schedule("5"))), S_OK);
    // Order gives access to the list itself, so a caller can put in an id that names nothing. The
    // list is now 99, 5, 6, 5; ListedIds skips 99 and counts 5 at its first place, and the writer
    // follows the same rule.
    store.Order().insert(store.Order().begin(), 99);
    EXPECT_EQ(store.ListedIds(), (std::vector<std::int32_t>{5, 6}));
    XmlNode root;
    ASSERT_EQ(store.GetXML(&root), S_OK);
    EXPECT_EQ(root.Name(), QStringLiteral("general_schedule"));
    std::vector<QString> ids;
    ASSERT_EQ(SelectNodeTextsToVector(root, u"schedule/@id", &ids), S_OK);
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("5"), QStringLiteral("6")}));

    // The copy is not null, so the call is refused just as with a null pointer. A caller needs a
    // fresh node for each GetXML.
    XmlNode taken = root;
    EXPECT_EQ(store.GetXML(&taken), E_POINTER) << "an out node that already holds a node";
    EXPECT_EQ(store.GetXML(nullptr), E_POINTER);
}

TEST(ScheduleStore, AScheduleReadStopsAtItsFailureKeepingWhatItRead)
{
    XmlNode element;
    // The second of the three times has no id, which makes the read fail between two good ones.
    ASSERT_EQ(CreateNodeFromXmlText(Schedule("1", QStringLiteral("<name>New</name>"), QStringLiteral("<weekly_mask>3</weekly_mask>"),
                                             QStringLiteral("<daily enabled=\"1\">9</daily>"),
                                             QStringLiteral("<specific_time id=\"0\" enabled=\"1\">10</specific_time>"
                                                            "<specific_time enabled=\"1\">20</specific_time>"
                                                            "<specific_time id=\"2\" enabled=\"1\">30</specific_time>")),
                                    &element),
              S_OK);
    // SetXML writes into the record as it goes, so a failure leaves it half filled: name, mask and
    // slot 0 are new, slot 2 is not. The all-or-nothing rule belongs to the store, and code that
    // reads a single schedule must discard the record on failure.
    CGeneralSchedule schedule;
    EXPECT_EQ(schedule.SetXML(element), E_FAIL);
    EXPECT_EQ(schedule.name, QStringLiteral("New"));
    EXPECT_EQ(schedule.weeklyMask, 3u);
    EXPECT_EQ(schedule.specificTimes[0], (ScheduleSpecificTime{1, 10}));
    EXPECT_EQ(schedule.specificTimes[2], ScheduleSpecificTime{}) << "not reached";
    // A null element has its own result, distinct from the E_FAIL of an element with a piece
    // missing.
    EXPECT_EQ(schedule.SetXML(XmlNode()), E_INVALIDARG);
}

TEST(ScheduleStore, PutRemoveAndNames)
{
    CScheduleStore store;
    store.Put(4, Sample(QStringLiteral("Schedule 1"), 1));
    store.Put(8, Sample(QStringLiteral("Schedule 3"), 1));
    // Id 4 is put in a second time, which replaces the schedule and its name but adds no second
    // entry to the order.
    store.Put(4, Sample(QStringLiteral("Schedule 2"), 1));
    EXPECT_EQ(store.Order(), (std::vector<std::int32_t>{4, 8})) << "a replaced schedule keeps its place";
    EXPECT_EQ(store.FindName(QStringLiteral("Schedule 3")), 8);
    EXPECT_EQ(store.FindName(QStringLiteral("schedule 3")), std::nullopt) << "names compare case-sensitively";
    // The second argument is an id to leave out of the search, which lets a caller ask whether
    // another schedule already has the name.
    EXPECT_EQ(store.FindName(QStringLiteral("Schedule 3"), 8), std::nullopt) << "the schedule itself does not count";
    EXPECT_TRUE(store.Remove(4));
    // The result tells whether there was anything to remove; a second removal is harmless and
    // returns false.
    EXPECT_FALSE(store.Remove(4));
    EXPECT_EQ(store.Order(), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(store.Find(4), nullptr);
}

TEST(ScheduleStore, NamesOfAnyContentReadBackTheSame)
{
    // These names would suffer from a careless writer or reader: outer blanks and a line break
    // could be trimmed or folded, "&#32;" would turn into a blank if its ampersand were not
    // escaped, and U+0001 is not allowed in XML 1.0. The 300 characters show that schedule names
    // are not cut at 255 as group names are.
    for (const QString& name : {QStringLiteral(" a "), QStringLiteral("a\nb"), QStringLiteral("x\u0001y"),
                                QStringLiteral("]]>"), QStringLiteral("&#32;"), QString(300, u'n')}) {
        SCOPED_TRACE(name.toStdString());
        CScheduleStore store;
        CGeneralSchedule schedule;
        schedule.name = name;
        store.Put(1, schedule);
        QString text;
        ASSERT_EQ(store.GetXmlText(&text), S_OK);
        CScheduleStore again;
        ASSERT_EQ(again.SetXmlText(text), S_OK) << text.toStdString();
        // Characters a document cannot hold are dropped on the way out.
        CScheduleStore expected;
        // Applying the writer's own filter gives the expected name: the one with U+0001 comes back
        // as "xy".
        schedule.name = WithoutNonXmlChars(name);
        expected.Put(1, schedule);
        EXPECT_EQ(again, expected) << text.toStdString();
    }
}
// The schedules as keyed fields, as the writes merge them: name, days and
// times of each schedule by id; the order is the caller's.
TEST(ScheduleStore, FieldsGiveEverySchedulesValuesBack)
{
    CScheduleStore store;
    store.Put(7, Sample(QStringLiteral("Night & \"day\""), 0x3E | 0x80));
    store.Put(-3, Sample(QString(), 0xFFFFFFFFu));
    store.Put(12, Sample(QStringLiteral("Noon"), 1));
    const editmerge::Fields fields = ScheduleFields(store);
    // Three schedules with three fields each: the twelve times of a schedule share a single field,
    // so they are merged as one value.
    EXPECT_EQ(fields.size(), 9u);
    // Field values are plain texts, not XML: the name is not escaped, and the mask below has no
    // letter after it.
    EXPECT_EQ(fields.at(editmerge::Key(QStringLiteral("7"), QStringLiteral("name"))), QStringLiteral("Night & \"day\""));
    EXPECT_EQ(fields.at(editmerge::Key(QStringLiteral("-3"), QStringLiteral("days"))), QStringLiteral("4294967295"));
    // The fields are keyed by id and carry no order, so an equal store needs the order handed in
    // beside them.
    EXPECT_EQ(SchedulesFromFields(fields, store.Order()), store);
    // Without an order: ascending ids; an order naming ids the fields lack skips them.
    EXPECT_EQ(SchedulesFromFields(fields, {}).ListedIds(), (std::vector<std::int32_t>{-3, 7, 12}));
    // 12 comes first because it is named, 99 has no fields, the second 12 adds nothing, and the
    // ids left unnamed, -3 and 7, follow in ascending order. No schedule is lost through an
    // incomplete order.
    EXPECT_EQ(SchedulesFromFields(fields, {12, 99, 12}).ListedIds(), (std::vector<std::int32_t>{12, -3, 7}));
    EXPECT_EQ(ScheduleOfEntry(QStringLiteral("-3")), -3);
    EXPECT_EQ(ScheduleOfEntry(QStringLiteral("x")), std::nullopt);
    // Only the plain form of a number is accepted. If "07" counted as 7, two different keys could
    // stand for the same schedule.
    EXPECT_EQ(ScheduleOfEntry(QStringLiteral("07")), std::nullopt);
}

TEST(ScheduleStore, OnlyAGeneralSchedulesDocumentReads)
{
    CScheduleStore store;
    EXPECT_EQ(store.ReadDocument(Store(Schedule(QStringLiteral("4")))), S_OK);
    EXPECT_EQ(store.ListedIds(), (std::vector<std::int32_t>{4}));
    // Well-formed XML is not enough, as the root's name is checked too. The refusal also clears
    // schedule 4, read just before.
    EXPECT_EQ(store.ReadDocument(QStringLiteral("<virtual_events/>")), E_FAIL);
    EXPECT_TRUE(store.IsEmpty());
    EXPECT_EQ(store.ReadDocument(QString()), E_FAIL);
}

}  // namespace
