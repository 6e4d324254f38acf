/*
 * Pins the camera key: ComputeCameraKey must give fixed numbers for fixed texts, and a CCameraInfo
 * record must report the same number for its address, port and channel. The record test goes
 * through the setters, so it also shows when a cached key has to be dropped. The last test
 * compares keys computed on four threads at once with those computed beforehand on one.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <atomic>
#include <thread>

#include "common/CameraInfo.h"
#include "common/CameraKey.h"

TEST(CameraKey, DigestsOfKnownTexts)
{
    struct Case {
        QString address, port, channel;
        DWORD key;
    };
    // With 300 letters of address the 255 characters run out inside it, so port and channel do not
    // enter that digest.
    const std::vector<Case> cases{
        {"abc", "1", "1", 1078641697u},
        {"10.0.0.7", "2220", "3", 166997379u},
        {"10.0.0.7", "2220", "4", 597524069u},
        // The legacy code page: a-umlaut is one byte, a character it lacks becomes '?'.
        {QStringLiteral("Kamera-\u00e4"), "2220", "2", 1258252037u},
        {QStringLiteral("\u4e2d"), "1", "1", 833431604u},
        // At most 255 characters of "address:port/channel" are hashed.
        {QString(300, u'a'), "1", "1", 1890958814u},
    };
    for (const Case& k : cases)
        EXPECT_EQ(ComputeCameraKey(k.address, k.port, k.channel), k.key) << k.address.left(20).toStdString();
}

TEST(CameraKey, RecordsCacheTheKeyUntilTheIdentityChanges)
{
    CCameraInfo c;
    c.SetAddress(u"10.0.0.7");
    c.SetPort(u"2220");
    c.SetChannel(u"3");
    EXPECT_EQ(c.GetUniqueId(), 166997379u);
    EXPECT_EQ(c.GetCameraKey(), 166997379u);
    EXPECT_EQ(c.GetKeyText(), u"166997379");
    c.SetChannel(u"4");
    EXPECT_EQ(c.GetUniqueId(), 597524069u) << "a new channel gives a new key";
    c.SetAddress(u"10.0.0.7");
    EXPECT_EQ(c.GetUniqueId(), 597524069u) << "the same address again gives the same key";
    c.SetAddress(u"");  // an empty address is not taken
    EXPECT_EQ(c.GetUniqueId(), 597524069u);
    // Unlike the empty address, an empty port is taken, so the key changes to that of the text
    // with nothing between colon and slash.
    c.SetPort(u"");
    EXPECT_EQ(c.GetUniqueId(), ComputeCameraKey(u"10.0.0.7", u"", u"4"));

    const CCameraInfo memberwise(c);
    const CCameraInfo deep(&c);
    EXPECT_EQ(memberwise.GetUniqueId(), c.GetUniqueId());
    EXPECT_EQ(deep.GetUniqueId(), c.GetUniqueId());
}

TEST(CameraKey, KeysStayBelowBit31AndAgreeAcrossThreads)
{
    std::vector<QString> addresses;
    for (int i = 0; i < 200; ++i)
        addresses.push_back(QString::number(QRandomGenerator::global()->generate(), 16));
    std::vector<DWORD> expected;
    for (const QString& a : addresses) {
        expected.push_back(ComputeCameraKey(a, u"2220", u"1"));
        EXPECT_LT(expected.back(), 0x80000000u);
    }
    // The workers share both vectors for reading, complete before the first thread starts; the
    // counter is what they write, hence atomic.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (size_t i = 0; i < addresses.size(); ++i) {
                if (ComputeCameraKey(addresses[i], u"2220", u"1") != expected[i])
                    ++mismatches;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}
