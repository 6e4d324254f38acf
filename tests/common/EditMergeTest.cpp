// The one rule by which the operator's edits go onto the recorder's values as
// they are when a command is built.

#include "common/EditMerge.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using editmerge::Fate;
using editmerge::Fields;

const std::optional<QString> kNone;
std::optional<QString> V(const char* text) { return QString::fromUtf8(text); }

// Every way a field can stand: not held, or held with a value, on each side.
TEST(EditMergeTest, EachFieldFollowsOneRule)
{
    struct Case {
        const char* what;
        std::optional<QString> shown, edited, present;
        Fate fate;
    };
    const Case cases[] = {
        {"nobody changed it", V("a"), V("a"), V("a"), Fate::Recorders},
        {"only the recorder changed it", V("a"), V("a"), V("b"), Fate::Recorders},
        {"only the operator changed it", V("a"), V("c"), V("a"), Fate::Edit},
        {"both made the same change", V("a"), V("c"), V("c"), Fate::Edit},
        {"both changed it, differently", V("a"), V("c"), V("b"), Fate::Conflict},
        {"the operator added it", kNone, V("c"), kNone, Fate::Edit},
        {"both added it alike", kNone, V("c"), V("c"), Fate::Edit},
        {"both added it, differently", kNone, V("c"), V("b"), Fate::Conflict},
        {"the operator deleted it", V("a"), kNone, V("a"), Fate::Edit},
        {"both deleted it", V("a"), kNone, kNone, Fate::Edit},
        {"the operator deleted what the recorder changed", V("a"), kNone, V("b"), Fate::Conflict},
        {"the operator changed what the recorder deleted", V("a"), V("c"), kNone, Fate::Conflict},
        {"the recorder deleted what the operator left", V("a"), V("a"), kNone, Fate::Recorders},
        {"the recorder added what nobody read", kNone, kNone, V("b"), Fate::Recorders},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editmerge::Decide(c.shown, c.edited, c.present), c.fate) << c.what;
}

Fields Of(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Fields fields;
    for (const auto& [key, value] : pairs)
        fields.emplace(QString::fromUtf8(key), QString::fromUtf8(value));
    return fields;
}

TEST(EditMergeTest, TheEditsGoOntoTheRecordersValuesNow)
{
    const Fields shown = Of({{"dns", "10.0.0.1"}, {"http", "80"}, {"rtsp", "554"}});
    const Fields edited = Of({{"dns", "10.0.0.1"}, {"http", "8080"}, {"rtsp", "554"}});
    // another client set the DNS and a value this client never read
    const Fields present = Of({{"dns", "10.20.30.40"}, {"http", "80"}, {"rtsp", "554"}, {"ntp", "pool"}});
    const editmerge::Merged merged = editmerge::Merge(shown, edited, present);
    EXPECT_FALSE(merged.Refused());
    EXPECT_TRUE(merged.edited);
    EXPECT_EQ(merged.fields, Of({{"dns", "10.20.30.40"}, {"http", "8080"}, {"rtsp", "554"}, {"ntp", "pool"}}));
    EXPECT_FALSE(merged.SameAs(present));
}

// A conflict refuses the whole merge, naming every entry that met a change;
// what the recorder holds is left as it is.
TEST(EditMergeTest, AnEditThatMeetsAChangeRefusesTheWholeMergeByEntry)
{
    using editmerge::Key;
    Fields s{{Key("7", "name"), "Night"}, {Key("7", "days"), "127"}, {Key("8", "name"), "Day"}};
    Fields e = s;
    e[Key("7", "days")] = "62";   // this operator changed schedule 7's days
    e.erase(Key("8", "name"));    // and deleted schedule 8
    Fields p = s;
    p[Key("7", "days")] = "65";   // another changed 7's days too
    p[Key("8", "name")] = "Daytime";  // and renamed 8
    p[Key("9", "name")] = "New";
    const editmerge::Merged merged = editmerge::Merge(s, e, p);
    ASSERT_TRUE(merged.Refused());
    EXPECT_EQ(merged.conflicts, (QStringList{QStringLiteral("7"), QStringLiteral("8")}));
    EXPECT_EQ(merged.fields, p);
}

TEST(EditMergeTest, NothingIsLeftToSendWhenTheRecorderHoldsTheEditsAlready)
{
    const Fields shown = Of({{"a", "1"}});
    const Fields edited = Of({{"a", "2"}});
    EXPECT_TRUE(editmerge::Merge(shown, edited, edited).SameAs(edited));
    const editmerge::Merged untouched = editmerge::Merge(shown, shown, Of({{"a", "3"}}));
    EXPECT_FALSE(untouched.edited);
    EXPECT_TRUE(untouched.SameAs(Of({{"a", "3"}})));
}

TEST(EditMergeTest, KeysNameAnEntryAndItsField)
{
    const QString key = editmerge::Key(QStringLiteral("disk 1"), QStringLiteral("enable"));
    EXPECT_EQ(editmerge::EntryOf(key), QStringLiteral("disk 1"));
    EXPECT_EQ(editmerge::EntryOf(QStringLiteral("whole")), QStringLiteral("whole"));
    Fields fields{{key, "1"}, {editmerge::Key(QStringLiteral("disk 1"), QStringLiteral("reserved")), "1024"},
                  {editmerge::Key(QStringLiteral("disk 2"), QStringLiteral("enable")), "0"}};
    EXPECT_EQ(editmerge::Entries(fields), (QStringList{QStringLiteral("disk 1"), QStringLiteral("disk 2")}));
    EXPECT_EQ(editmerge::FieldsOf(fields, QStringLiteral("disk 1")),
              (Fields{{QStringLiteral("enable"), "1"}, {QStringLiteral("reserved"), "1024"}}));
}

}  // namespace

// A window's values (before and after its user's edits) as a document's
// fields, put onto the document as its reader gave it: only the differences
// are edits, whatever else the window makes of the document.
TEST(EditMergeTest, OnlyWhatTheWindowChangedGoesOntoTheDocumentShown)
{
    using editmerge::Fields;
    using editmerge::Key;
    using editmerge::Merge;
    using editmerge::Merged;
    using editmerge::Onto;
    const QString cam1 = QStringLiteral("cam1");
    const QString cam2 = QStringLiteral("cam2");
    // What the recorder sent: a field the window never shows (alarms), no
    // `days` at all.
    const Fields shown{{Key(cam1, QStringLiteral("name")), QStringLiteral("Door")},
                       {Key(cam1, QStringLiteral("alarms")), QStringLiteral("Siren")},
                       {Key(cam2, QStringLiteral("name")), QStringLiteral("Yard")},
                       {Key(cam2, QStringLiteral("alarms")), QStringLiteral("Lock")}};
    // The window makes `days` from its default, and no alarms.
    const Fields before{{Key(cam1, QStringLiteral("name")), QStringLiteral("Door")},
                        {Key(cam1, QStringLiteral("days")), QStringLiteral("0")},
                        {Key(cam2, QStringLiteral("name")), QStringLiteral("Yard")},
                        {Key(cam2, QStringLiteral("days")), QStringLiteral("0")}};

    struct Case {
        const char* what;
        Fields after;
        Fields expected;
    };
    Fields renamed = before;
    renamed[Key(cam1, QStringLiteral("name"))] = QStringLiteral("Front door");
    Fields renamedExpected = shown;
    renamedExpected[Key(cam1, QStringLiteral("name"))] = QStringLiteral("Front door");
    Fields days = before;
    days[Key(cam2, QStringLiteral("days"))] = QStringLiteral("7");
    Fields daysExpected = shown;
    daysExpected[Key(cam2, QStringLiteral("days"))] = QStringLiteral("7");
    Fields deleted = before;
    deleted.erase(Key(cam2, QStringLiteral("name")));
    deleted.erase(Key(cam2, QStringLiteral("days")));
    const Fields deletedExpected{{Key(cam1, QStringLiteral("name")), QStringLiteral("Door")},
                                 {Key(cam1, QStringLiteral("alarms")), QStringLiteral("Siren")}};
    Fields added = before;
    added[Key(QStringLiteral("cam3"), QStringLiteral("name"))] = QStringLiteral("Gate");
    Fields addedExpected = shown;
    addedExpected[Key(QStringLiteral("cam3"), QStringLiteral("name"))] = QStringLiteral("Gate");
    const Case cases[] = {
        {"nothing changed: the document as shown, nothing the window made", before, shown},
        {"one field renamed", renamed, renamedExpected},
        {"a field the recorder did not send, set", days, daysExpected},
        {"an entry deleted goes whole, with what the window never showed", deleted, deletedExpected},
        {"an entry added comes as the window makes it", added, addedExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Onto(shown, before, c.after), c.expected);
    }
    // Merged onto the recorder's values as they are, a field the recorder did
    // not send and nobody edited is absent on every side: nothing to send.
    EXPECT_TRUE(Merge(shown, Onto(shown, before, before), shown).SameAs(shown));
    const Merged daysMerged = Merge(shown, Onto(shown, before, days), shown);
    EXPECT_FALSE(daysMerged.Refused());
    EXPECT_EQ(daysMerged.fields, daysExpected);
}
