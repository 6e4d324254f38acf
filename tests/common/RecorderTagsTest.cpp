// The recorder tags of what the client keeps per recorder: which recorder a
// tag names under the registration, how tags follow moved recorders, and what
// becomes of an entry kept for a camera once a list is in place.

#include <gtest/gtest.h>

#include "common/RecorderTags.h"
#include "common/RecorderUid.h"

namespace {

std::unique_ptr<CCameraInfo> Registered(const QString& address, const QString& port)
{
    return std::make_unique<CCameraInfo>(u"", u"nvr", address, port, u"", 1, u"TCP", u"admin", u"pw");
}

QString Uid(const QString& address, int port) { return NvrUidText(ComputeNvrUid(address, port)); }

TEST(RecorderTagsTest, ATagNamingNoRegisteredRecorderCountsAsNone)
{
    CameraList recorders;
    recorders.push_back(Registered(QStringLiteral("10.0.0.1"), QStringLiteral("2220")));
    recorders.push_back(Registered(QStringLiteral("nvr.lan"), QStringLiteral("2300")));
    const RecorderTags registered(recorders);
    const RecorderTags unknown;
    const RecorderTags none{CameraList{}};
    const QString first = Uid(QStringLiteral("10.0.0.1"), 2220);
    const QString moved = Uid(QStringLiteral("10.0.0.1"), 2221);
    const struct {
        const char* what;
        const RecorderTags& rule;
        QString tag;
        QString owner;
    } cases[] = {
        {"a registered recorder", registered, first, first},
        {"another registered recorder", registered, Uid(QStringLiteral("nvr.lan"), 2300),
         Uid(QStringLiteral("nvr.lan"), 2300)},
        {"the old port of a registered recorder", registered, moved, QString()},
        {"no tag", registered, QString(), QString()},
        {"not a number", registered, QStringLiteral("x"), QString()},
        {"the registration not read: every tag as written", unknown, moved, moved},
        {"nothing registered", none, first, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.rule.Owner(c.tag), c.owner);
    }
}

TEST(RecorderTagsTest, EachTagMovesOnceToItsRecordersNewTag)
{
    // A moved to where B was, B moved on to C's old place; D swapped with E.
    const RecorderMoves moves{{QStringLiteral("A"), QStringLiteral("B")},
                              {QStringLiteral("B"), QStringLiteral("C")},
                              {QStringLiteral("D"), QStringLiteral("E")},
                              {QStringLiteral("E"), QStringLiteral("D")}};
    const struct {
        const char* tag;
        const char* now;
    } cases[] = {{"A", "B"}, {"B", "C"}, {"C", "C"}, {"D", "E"}, {"E", "D"}, {"", ""}, {"F", "F"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(MovedTag(QString::fromLatin1(c.tag), moves), QString::fromLatin1(c.now));
    }
    EXPECT_EQ(MovedTag(QStringLiteral("A"), {}), QStringLiteral("A"));
}

TEST(RecorderTagsTest, AnEntryKeptForACameraGoesWhenItsRecordersListLacksTheCamera)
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
        // A list that holds none of the cameras kept for its recorder (empty,
        // another recorder's at a moved recorder's address) drops nothing.
        EXPECT_EQ(KeptEntryFate(c.owner, c.list, c.listed, c.takenOff, false),
                  c.fate == KeptEntry::Dropped ? KeptEntry::Stays : c.fate);
    }
}

// A recorder the operator deleted in this run is no orphan: its tag stays its
// own (nothing of it is adopted) and what it kept goes, whatever the list;
// registered again, it is not deleted.
TEST(RecorderTagsTest, ADeletedRecordersEntriesGoAndAreNobodysToAdopt)
{
    CameraList recorders;
    recorders.push_back(Registered(QStringLiteral("10.0.0.1"), QStringLiteral("2220")));
    const QString kept = Uid(QStringLiteral("10.0.0.1"), 2220);
    const QString deleted = Uid(QStringLiteral("10.0.0.2"), 2220);
    const QString orphan = Uid(QStringLiteral("10.0.0.3"), 2220);
    const RecorderTags tags(recorders, {deleted, kept});
    EXPECT_FALSE(tags.Deleted(kept)) << "registered again";
    EXPECT_TRUE(tags.Deleted(deleted));
    EXPECT_FALSE(tags.Deleted(QString()));
    EXPECT_EQ(tags.Owner(deleted), deleted);
    EXPECT_EQ(tags.Owner(orphan), QString());
    for (const bool listed : {true, false}) {
        for (const bool proves : {true, false}) {
            SCOPED_TRACE(std::string(listed ? "listed" : "not listed") + (proves ? ", proves" : ", proves nothing"));
            EXPECT_EQ(KeptEntryFate(tags, deleted, {kept, proves}, listed, false), KeptEntry::Dropped);
            EXPECT_EQ(KeptEntryFate(tags, deleted, {deleted, proves}, listed, false), KeptEntry::Dropped);
            EXPECT_EQ(KeptEntryFate(tags, orphan, {kept, proves}, listed, false),
                      listed ? KeptEntry::TakenByList : KeptEntry::Stays);
        }
    }
}

}  // namespace
