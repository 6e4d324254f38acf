// The recorder tags of what the client keeps per recorder: which recorder a
// tag names under the registration, and how tags follow moved recorders
// (what becomes of an entry kept for a camera: tests/view/RecorderKeepTest.cpp).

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

// A recorder the operator deleted in this run is no orphan: its tag stays its
// own (nothing of it is adopted); registered again, it is not deleted.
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
    // The same rule from the registered recorders' tags.
    const RecorderTags fromTags(std::set<QString>{kept}, {deleted, kept});
    EXPECT_FALSE(fromTags.Deleted(kept));
    EXPECT_TRUE(fromTags.Deleted(deleted));
    EXPECT_EQ(fromTags.Owner(deleted), deleted);
    EXPECT_EQ(fromTags.Owner(orphan), QString());
    EXPECT_EQ(fromTags.Owner(kept), kept);
}

}  // namespace
