// The camera list as last read: when it is stale, which read replaces it, and
// what this run keeps for its cameras when it is read again.

#include <gtest/gtest.h>

#include "view/CameraRenewal.h"

namespace {

using Outcome = CameraListFreshness::Outcome;

std::unique_ptr<CCameraInfo> RenewalCamera(const char* name, const char* address, const char* channel)
{
    return std::make_unique<CCameraInfo>(u"g", QString::fromUtf8(name), QString::fromUtf8(address), u"2220",
                                         QString::fromUtf8(channel), 0, u"TCP", u"", u"");
}

TEST(CameraListFreshness, AReportedChangeMakesTheListStaleUntilALaterReadIsTaken)
{
    CameraListFreshness f;
    f.Mark();
    EXPECT_FALSE(f.Stale()) << "no list held: nothing to read again";
    const std::uint64_t first = f.ReadStarts();
    f.Placed(first, QStringLiteral("A"));
    EXPECT_FALSE(f.Stale());

    // A change reported after the read of the list held.
    f.Mark();
    EXPECT_TRUE(f.Stale());
    const std::uint64_t read = f.ReadStarts();
    // A read that started before the change does not make the list fresh.
    EXPECT_EQ(f.Take(first, QStringLiteral("A"), true), Outcome::Same);
    EXPECT_TRUE(f.Stale());
    // A read that started after it does, replacing the list when it differs.
    EXPECT_EQ(f.Take(read, QStringLiteral("B"), true), Outcome::Replaces);
    EXPECT_FALSE(f.Stale());
    EXPECT_FALSE(f.Differs(QStringLiteral("B")));
    // Once the list read later is held, an older read never comes back over it.
    EXPECT_EQ(f.Take(first, QStringLiteral("A"), true), Outcome::Dropped);
    EXPECT_FALSE(f.Differs(QStringLiteral("B")));

    // A read that found the list held only makes it fresh.
    f.Mark();
    EXPECT_EQ(f.Take(f.ReadStarts(), QStringLiteral("B"), false), Outcome::Same);
    EXPECT_FALSE(f.Stale());
    // One that found another list without its records replaces nothing.
    f.Mark();
    EXPECT_EQ(f.Take(f.ReadStarts(), QStringLiteral("C"), false), Outcome::Dropped);
    EXPECT_TRUE(f.Stale());

    // A new connection holds nothing until its list is placed.
    f.Reset();
    EXPECT_FALSE(f.IsPlaced());
    EXPECT_EQ(f.Take(0, QStringLiteral("D"), true), Outcome::Dropped);
}

TEST(CameraListFreshness, APollThatSeesAnotherListMarksTheChangeItShows)
{
    CameraListFreshness f;
    f.Placed(f.ReadStarts(), QStringLiteral("A"));
    // No change was reported while the poll read: its read answers the change it saw.
    std::uint64_t read = f.ReadStarts();
    ASSERT_TRUE(f.Differs(QStringLiteral("B")));
    const std::uint64_t claimed = f.ChangeSeen(read);
    EXPECT_TRUE(f.Stale()) << "until the GUI thread took the read";
    EXPECT_EQ(f.Take(claimed, QStringLiteral("B"), true), Outcome::Replaces);
    EXPECT_FALSE(f.Stale());

    // A change reported while the poll read: the read may not show it.
    read = f.ReadStarts();
    f.Mark();
    EXPECT_EQ(f.ChangeSeen(read), read);
    EXPECT_EQ(f.Take(read, QStringLiteral("C"), true), Outcome::Replaces);
    EXPECT_TRUE(f.Stale()) << "the change reported during the read is still to be read";
}

// A read without a camera where cameras are held (a recorder restarting
// answers an empty list) is not taken: the list stays stale and is read
// again; the list comes back as it was, or a later list replaces it.
TEST(CameraListFreshness, AReadWithoutACameraWhereCamerasAreHeldIsNotTaken)
{
    CameraListFreshness f;
    f.Placed(f.ReadStarts(), QStringLiteral("A"));
    std::uint64_t read = f.ReadStarts();
    ASSERT_TRUE(f.Differs(QString()));
    const std::uint64_t claimed = f.ChangeSeen(read);
    EXPECT_EQ(f.Take(claimed, QString(), true), Outcome::Dropped);
    EXPECT_TRUE(f.Stale()) << "read again";
    EXPECT_TRUE(f.Differs(QString()));
    read = f.ReadStarts();
    EXPECT_EQ(f.Take(read, QStringLiteral("A"), true), Outcome::Same);
    EXPECT_FALSE(f.Stale());
    f.Mark();
    EXPECT_EQ(f.Take(f.ReadStarts(), QStringLiteral("B"), true), Outcome::Replaces);

    // Nothing held, nothing read: the same list.
    CameraListFreshness empty;
    empty.Placed(empty.ReadStarts(), QString());
    empty.Mark();
    EXPECT_EQ(empty.Take(empty.ReadStarts(), QString(), true), Outcome::Same);
}

TEST(CameraListText, TheCamerasOfTheConfigurationWithoutItsStartTime)
{
    const auto text = [](const char* xml, int channels) {
        XmlDocument document;
        EXPECT_EQ(LoadXmlString(QString::fromUtf8(xml), &document), S_OK);
        return CameraListText(document, channels);
    };
    const char* a = "<c><start_time>01-01-2020  00:00:00</start_time><server_list><server id=\"1\"><name>Yard</name>"
                    "</server><server id=\"2\"><name>Gate</name></server></server_list></c>";
    const char* b = "<c><start_time>02-01-2020  00:00:00</start_time><server_list><server id=\"1\"><name>Yard</name>"
                    "</server><server id=\"2\"><name>Gate</name></server></server_list></c>";
    const char* renamed = "<c><server_list><server id=\"1\"><name>Yard east</name></server>"
                          "<server id=\"2\"><name>Gate</name></server></server_list></c>";
    EXPECT_EQ(text(a, 16), text(b, 16)) << "another start time is the same list";
    EXPECT_NE(text(a, 16), text(renamed, 16));
    const char* gate = "<c><server_list><server id=\"1\"><name>Yard</name></server>"
                       "<server id=\"2\"><name>Gate 2</name></server></server_list></c>";
    EXPECT_NE(text(a, 16), text(gate, 16));
    EXPECT_EQ(text(a, 1), text(gate, 1)) << "only the cameras of the recorder's channels count";
    EXPECT_TRUE(text("<c/>", 16).isEmpty());
}

TEST(KeepRunValues, TheClientsValuesAndTheRecordStateGoOntoTheListReadAgain)
{
    CameraList held;
    held.push_back(RenewalCamera("Door", "10.0.0.5", "1"));
    held.push_back(RenewalCamera("Yard", "10.0.0.6", "1"));
    CCameraInfo& door = *held[0];
    door.SetFtpFolder(u"/srv/ftp/door");
    door.SetPtzSpeed(7);
    door.SetBitrate(0, 0, 512);
    door.SetRecordingStatus(1);
    door.SetSensorCount(4);
    door.SetBias(60);
    door.SetRecordValue1(5);  // the recorder's: the read's value stays

    CameraList fresh;
    fresh.push_back(RenewalCamera("Yard east", "10.0.0.6", "1"));
    fresh.push_back(RenewalCamera("Door", "10.0.0.5", "1"));
    fresh.push_back(RenewalCamera("Gate", "10.0.0.7", "1"));
    fresh[1]->SetRecordValue1(9);
    KeepRunValues(held, fresh);

    const CCameraInfo& renewed = *fresh[1];
    EXPECT_EQ(renewed.GetFtpFolder(), QStringLiteral("/srv/ftp/door"));
    EXPECT_EQ(renewed.GetPtzSpeed(), 7);
    EXPECT_EQ(renewed.GetBitrate(0, 0), 512);
    EXPECT_EQ(renewed.GetRecordingStatus(), 1);
    EXPECT_EQ(renewed.GetSensorCount(), 4);
    EXPECT_EQ(renewed.GetBias(), 60);
    EXPECT_EQ(renewed.GetRecordValue1(), 9) << "the recorder's value as read";
    EXPECT_EQ(fresh[0]->GetName(), QStringLiteral("Yard east")) << "the recorder's name as read";
    EXPECT_TRUE(fresh[2]->GetFtpFolder().isEmpty()) << "a camera new to the list keeps nothing of another";
    EXPECT_EQ(fresh[2]->GetRecordingStatus(), 0);
}

}  // namespace
