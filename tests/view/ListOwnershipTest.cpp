// Whether a camera list may prove what its recorder no longer has: only a
// list that holds one of the cameras the client keeps for that recorder does;
// an empty list, and another recorder's list at an address the registration
// moved its recorder to, prove nothing, and the latter stays so for the run.

#include <gtest/gtest.h>

#include "view/ListOwnership.h"

namespace {

std::unique_ptr<CCameraInfo> OwnershipCamera(const QString& address)
{
    return std::make_unique<CCameraInfo>(u"", u"cam", address, u"2220", u"1", 0, u"TCP", u"admin", u"pw");
}

CameraList ListOf(std::initializer_list<const char*> addresses)
{
    CameraList list;
    for (const char* address : addresses)
        list.push_back(OwnershipCamera(QString::fromLatin1(address)));
    return list;
}

KnownCameras Known(std::initializer_list<const char*> addresses)
{
    KnownCameras known;
    for (const char* address : addresses)
        known.Add(*OwnershipCamera(QString::fromLatin1(address)));
    return known;
}

TEST(ListOwnership, AListProvesOnlyWhenItHoldsACameraKeptForItsRecorder)
{
    const struct {
        const char* what;
        CameraList list;
        KnownCameras known;
        bool proves;
    } cases[] = {
        {"one of the kept cameras listed", ListOf({"10.0.0.1", "10.0.0.9"}), Known({"10.0.0.1", "10.0.0.2"}), true},
        {"nothing kept yet (a new recorder)", ListOf({"10.0.0.9"}), KnownCameras{}, true},
        {"an empty list", CameraList{}, Known({"10.0.0.1"}), false},
        {"an empty list, nothing kept", CameraList{}, KnownCameras{}, false},
        {"none of the kept cameras", ListOf({"10.0.0.8", "10.0.0.9"}), Known({"10.0.0.1"}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListOwnership ownership;
        const ListOwnership::Judgement judged = ownership.Judge(QStringLiteral("11"), c.list, c.known);
        EXPECT_EQ(judged.proves, c.proves);
        EXPECT_EQ(ownership.ListProves(), c.proves);
        EXPECT_FALSE(judged.tell) << "the recorder was not moved";
    }
    // A camera known by its key alone (a handler kept for it).
    KnownCameras byKey;
    byKey.keys.insert(OwnershipCamera(QStringLiteral("10.0.0.1"))->GetKeyText().toLongLong());
    ListOwnership ownership;
    EXPECT_TRUE(ownership.Judge(QStringLiteral("11"), ListOf({"10.0.0.1"}), byKey).proves);
}

// A recorder moved to an address where another recorder answers: its list
// proves nothing, the operator is told once, and it stays foreign for the
// run whatever was written meanwhile (its cameras are never known as the
// recorder's), until the recorder moves back and its own list is read.
TEST(ListOwnership, AnotherRecordersListAtAMovedRecordersAddressStaysForeign)
{
    ListOwnership ownership;
    const KnownCameras ours = Known({"10.0.0.1", "10.0.0.2"});
    ASSERT_TRUE(ownership.Judge(QStringLiteral("A"), ListOf({"10.0.0.1", "10.0.0.2"}), ours).proves);
    ownership.Moved({{QStringLiteral("A"), QStringLiteral("B")}});

    ListOwnership::Judgement judged = ownership.Judge(QStringLiteral("B"), ListOf({"10.0.0.8"}), ours);
    EXPECT_FALSE(judged.proves);
    EXPECT_TRUE(judged.tell);
    // Read again, with the other recorder's cameras now known too: still foreign, told once.
    judged = ownership.Judge(QStringLiteral("B"), ListOf({"10.0.0.8"}), Known({"10.0.0.1", "10.0.0.8"}));
    EXPECT_FALSE(judged.proves);
    EXPECT_FALSE(judged.tell);
    // Moved back: its own list there proves again.
    ownership.Moved({{QStringLiteral("B"), QStringLiteral("A")}});
    judged = ownership.Judge(QStringLiteral("A"), ListOf({"10.0.0.1"}), Known({"10.0.0.1", "10.0.0.8"}));
    EXPECT_TRUE(judged.proves);
    EXPECT_FALSE(judged.tell);
    // A list of a recorder that was never moved is not told.
    judged = ownership.Judge(QStringLiteral("C"), ListOf({"10.0.0.7"}), ours);
    EXPECT_FALSE(judged.proves);
    EXPECT_FALSE(judged.tell);
}

TEST(ListOwnership, DeletedRecordersAreNoLongerMovedNorForeign)
{
    ListOwnership ownership;
    ownership.Moved({{QStringLiteral("A"), QStringLiteral("B")}});
    ownership.Deleted({QStringLiteral("B")});
    EXPECT_EQ(ownership.DeletedTags(), std::set<QString>{QStringLiteral("B")});
    EXPECT_FALSE(ownership.Judge(QStringLiteral("B"), ListOf({"10.0.0.8"}), Known({"10.0.0.1"})).tell);
}

}  // namespace
