// The monitor's texts: defaults, localisation from a language document, and
// the log numbers shared by the process.

#include "monitor/MonitorTexts.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

// Checks the process-wide table of monitor texts through snapshots: a document is loaded, a fresh
// snapshot is fetched and its text compared. Loading changes shared state that would carry over
// into later tests, so the fixture puts the defaults back both before and after a test. The last
// test stands apart and draws log numbers from several threads at once.
class MonitorTextsTest : public ::testing::Test {
protected:
    void SetUp() override { RestoreDefaultMonitorTexts(); }
    void TearDown() override { RestoreDefaultMonitorTexts(); }
    static QString Text(MonText id) { return (*CurrentMonitorTexts())[id]; }
};

}  // namespace

TEST_F(MonitorTextsTest, TableHoldsFortySixTextsOfThreeSections)
{
    const auto& table = MonTextTable();
    ASSERT_EQ(table.size(), 46u);
    // Section and key are kept as a pair, so the same key may occur in two sections, while a
    // repeat inside one section would shrink the set below 46.
    std::set<std::pair<QString, QString>> keys;
    for (const MonTextEntry& e : table) {
        const QString section = QString::fromUtf16(e.section);
        EXPECT_TRUE(section == "MONSTATES" || section == "MON_GRID" || section == "COMMON") << section.toStdString();
        keys.insert({section, QString::fromUtf16(e.key)});
    }
    EXPECT_EQ(keys.size(), 46u) << "every section and key once";
    EXPECT_EQ(Text(MonText::PasswordMismatch), "Password missmatch");
    EXPECT_EQ(Text(MonText::ConnectionLog), "Connection status is changed. ");
    EXPECT_EQ(Text(MonText::NvrTitle), "NVR status ");
    EXPECT_EQ(Text(MonText::Recycle), "Recycle");
    EXPECT_EQ(Text(MonText::Disconnect), "Disconnect");
}

TEST_F(MonitorTextsTest, FoundTextsReplaceTheirsAndEverythingElseStays)
{
    // The two lengths straddle the limit: 255 characters are taken, 256 are refused and the text
    // in force stays.
    const QString tooLong(256, QChar('x'));
    const QString fits(255, QChar('y'));
    LoadMonitorLocalization(QStringLiteral("<lang><MONSTATES><connected>Verbunden</connected>"
                                           "<unknown>%1</unknown><no_data>%2</no_data></MONSTATES>"
                                           "<other><MON_GRID><number>Nr.</number></MON_GRID></other>"
                                           "<MON_GRID><nvr_name>second section</nvr_name></MON_GRID>"
                                           "<COMMON><connect>Verbinden</connect></COMMON></lang>")
                                .arg(tooLong, fits));
    EXPECT_EQ(Text(MonText::Connected), "Verbunden");
    EXPECT_EQ(Text(MonText::Unknown), "Unknown") << "a text that does not fit is not taken";
    EXPECT_EQ(Text(MonText::NoData), fits);
    EXPECT_EQ(Text(MonText::Number), "Nr.") << "the first section of that name, wherever it is";
    EXPECT_EQ(Text(MonText::NvrName), "NVR name") << "a second section of the same name is not read";
    EXPECT_EQ(Text(MonText::Connect), "Verbinden");
    EXPECT_EQ(Text(MonText::Recording), "Recording");

    // a later document without those keys leaves the earlier texts, not the defaults
    LoadMonitorLocalization(u"<lang><MONSTATES><recording>Aufnahme</recording></MONSTATES></lang>");
    EXPECT_EQ(Text(MonText::Connected), "Verbunden");
    EXPECT_EQ(Text(MonText::Recording), "Aufnahme");
    LoadMonitorLocalization(u"not a document");
    EXPECT_EQ(Text(MonText::Recording), "Aufnahme");
    // An empty document acts like an unreadable one: Number still has its text from the first
    // load.
    LoadMonitorLocalization({});
    EXPECT_EQ(Text(MonText::Number), "Nr.");
}

TEST_F(MonitorTextsTest, ASnapshotStaysWholeWhileTextsAreReplaced)
{
    // Taken before the writer starts and compared after 200 replacements, so a snapshot has to
    // keep its own texts alive.
    const auto before = CurrentMonitorTexts();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const auto t = CurrentMonitorTexts();
            // the two texts always come from the same document
            const QString a = (*t)[MonText::Connected];
            const QString b = (*t)[MonText::Disconnected];
            // Load 12 writes c12 and d12, which agree after their first letter; c12 beside d11
            // would count as torn. The defaults Connected and Disconnected differ there too, so a
            // snapshot from before the first load is left out by name.
            if (a.size() > 1 && b.size() > 1 && a.mid(1) != b.mid(1) && a != "Connected")
                torn.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
        LoadMonitorLocalization(QStringLiteral("<l><MONSTATES><connected>c%1</connected>"
                                               "<disconnected>d%1</disconnected></MONSTATES></l>")
                                    .arg(i));
    stop.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ((*before)[MonText::Connected], "Connected") << "a snapshot taken before never changes";
}

TEST_F(MonitorTextsTest, LogNumbersIncreaseAcrossThreads)
{
    const int first = NextMonitorLogNumber();
    EXPECT_GE(first, 1);
    std::vector<std::thread> threads;
    // The outer vector has its final size before the threads start and a thread appends to its own
    // inner vector, so no lock is needed.
    std::vector<std::vector<int>> seen(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                seen[static_cast<std::size_t>(t)].push_back(NextMonitorLogNumber());
        });
    for (auto& t : threads)
        t.join();
    std::set<int> all;
    for (const auto& s : seen)
        all.insert(s.begin(), s.end());
    // Four threads draw 500 numbers each. 2000 distinct values mean no duplicate, and a smallest
    // of first + 1 with a largest of first + 2000 means no gap. This holds as long as nothing else
    // in the process draws a number meanwhile.
    EXPECT_EQ(all.size(), 2000u);
    EXPECT_EQ(*all.begin(), first + 1);
    EXPECT_EQ(*all.rbegin(), first + 2000);
}
