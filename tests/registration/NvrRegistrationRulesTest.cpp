// The recorder registration's rules without widgets: moving rows, where a new
// recorder goes, the duplicate tests, what Modify shows for several
// recorders, the rewriting of references and the version table.

#include <gtest/gtest.h>

#include <thread>

#include "platform/Registry.h"
#include "registration/DiscoveryProtocol.h"
#include "registration/NvrRegistrationRules.h"
#include "tools/DiscoveryResponder.h"

using namespace nvrreg;

namespace {

// Name, address, port and credentials are the caller's; the remaining constructor arguments are
// fixed, so two recorders made here differ just in what a test passed or set on them afterwards.
std::unique_ptr<CCameraInfo> NvrRegistrationRulesRecorder(const QString& name, const QString& address,
                                                          const QString& port,
                                                          const QString& login = QStringLiteral("admin"),
                                                          const QString& password = QStringLiteral("pw"))
{
    return std::make_unique<CCameraInfo>(u"", name, address, port, u"", 1, u"TCP", login, password);
}

// Names follow the list position, nvr0, nvr1 and so on. The references test relies on this: its
// "nvr0:Motion" is an event of the recorder at index 0.
CameraList Recorders(std::initializer_list<std::pair<const char*, const char*>> addressesAndPorts)
{
    CameraList list;
    int n = 0;
    for (const auto& [address, port] : addressesAndPorts)
        list.push_back(NvrRegistrationRulesRecorder(QStringLiteral("nvr%1").arg(n++), QString::fromLatin1(address),
                                                    QString::fromLatin1(port)));
    return list;
}

}  // namespace

TEST(NvrRowMoves, BlocksMoveOnePlaceAndTheEndsStay)
{
    struct Case {
        const char* what;
        bool up;
        std::vector<int> selected;
        // Position i holds the old index of the row that ends up at place i. Moving rows 2 and 3
        // up gives {0, 2, 3, 1, 4}: old row 2 now stands at place 1 and old row 1 has dropped to
        // place 3.
        std::vector<int> order;
        bool moved;
    };
    // A block touching the edge is not held back as a whole. With rows 0 and 1 selected and moved
    // up, row 0 has nowhere to go but row 1 still moves past it, so the two swap and moved is
    // true. Selection order makes no difference, and indices outside 0 to 4 leave the order as it
    // was.
    const Case cases[] = {
        {"first up", true, {0}, {0, 1, 2, 3, 4}, false},
        {"last down", false, {4}, {0, 1, 2, 3, 4}, false},
        {"middle block up", true, {2, 3}, {0, 2, 3, 1, 4}, true},
        {"middle block down", false, {1, 2}, {0, 3, 1, 2, 4}, true},
        {"first two up exchange", true, {0, 1}, {1, 0, 2, 3, 4}, true},
        {"last two down exchange", false, {3, 4}, {0, 1, 2, 4, 3}, true},
        {"unsorted selection up", true, {3, 2}, {0, 2, 3, 1, 4}, true},
        {"out of range ignored", true, {7, -1}, {0, 1, 2, 3, 4}, false},
    };
    for (const Case& c : cases) {
        // Both functions take the row count and return a permutation with a flag; no list is
        // touched, so the caller has to apply the order itself.
        const RowMove move = c.up ? MoveRowsUp(5, c.selected) : MoveRowsDown(5, c.selected);
        EXPECT_EQ(move.order, c.order) << c.what;
        EXPECT_EQ(move.moved, c.moved) << c.what;
    }
}

TEST(NvrRowMoves, NewRecorderGoesBelowTheFirstSelectedRow)
{
    // The second argument is the first selected row, or -1 for no selection. Row 1 of five gives
    // place 2, directly below it; -1 gives the row count, which appends. Selecting the last row,
    // 4, gives 5 as well, and an empty list gives 0.
    EXPECT_EQ(InsertPosition(5, 1), 2);
    EXPECT_EQ(InsertPosition(5, -1), 5);
    EXPECT_EQ(InsertPosition(5, 4), 5);
    EXPECT_EQ(InsertPosition(0, -1), 0);
}

TEST(NvrDuplicates, SameAddressWithoutCaseAndSamePortIsADuplicate)
{
    // The second host name is stored with capitals so that the lower-case lookups below prove the
    // comparison ignores case.
    CameraList list = Recorders({{"10.0.0.1", "2220"}, {"NVR.lan", "2220"}});
    struct Case {
        const char* address;
        const char* port;
        // Row left out of the comparison, or -1 to compare them all. When a recorder is modified
        // its own row must be skipped, otherwise saving it unchanged would find itself.
        int skip;
        // Index of the row that already has the address and port, or -1 for none.
        int expected;
    };
    const Case cases[] = {
        {"10.0.0.1", "2220", -1, 0},   // same address and port
        {"10.0.0.1", "2221", -1, -1},  // another port
        {"10.0.0.1", "2220", 0, -1},   // itself when modifying
        {"nvr.lan", "2220", -1, 1},    // host names without regard to case
        {"nvr.lan", "2220", 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDuplicateRecorder(list, c.skip, QString::fromLatin1(c.address), QString::fromLatin1(c.port)),
                  c.expected)
            << c.address << ":" << c.port << " skip " << c.skip;
}

TEST(NvrDuplicates, APortForSeveralRecordersIsRefusedWhenTwoWouldMeet)
{
    CameraList list = Recorders({{"10.0.0.1", "2220"}, {"10.0.0.1", "2221"}, {"10.0.0.2", "2220"}, {"10.0.0.3", "3000"}});
    // Two selected rows of one address given one port.
    EXPECT_TRUE(PortChangeMakesDuplicate(list, {true, true, false, false}, QStringLiteral("2230")));
    // Different addresses: no meeting.
    EXPECT_FALSE(PortChangeMakesDuplicate(list, {true, false, true, false}, QStringLiteral("2230")));
    // A selected row meets an unselected one that keeps its port.
    EXPECT_TRUE(PortChangeMakesDuplicate(list, {false, true, false, false}, QStringLiteral("2220")));
    // Duplicates among unselected rows are not this change's.
    CameraList pair = Recorders({{"10.0.0.9", "1"}, {"10.0.0.9", "1"}, {"10.0.0.8", "1"}});
    EXPECT_FALSE(PortChangeMakesDuplicate(pair, {false, false, true}, QStringLiteral("5")));
}

TEST(NvrModifyTexts, DifferingValuesShowEmpty)
{
    CameraList list;
    list.push_back(NvrRegistrationRulesRecorder(QStringLiteral("a"), QStringLiteral("10.0.0.1"), QStringLiteral("2220"),
                                                QStringLiteral("u1"), QStringLiteral("p")));
    list.push_back(NvrRegistrationRulesRecorder(QStringLiteral("b"), QStringLiteral("10.0.0.2"), QStringLiteral("2220"),
                                                QStringLiteral("u2"), QStringLiteral("p")));
    list.push_back(NvrRegistrationRulesRecorder(QStringLiteral("c"), QStringLiteral("10.0.0.3"), QStringLiteral("2220"),
                                                QStringLiteral("u3"), QStringLiteral("p")));
    // The other two recorders keep the audio value from construction, which the single selection
    // below reads back as 1.
    list[2]->SetAudio(0);
    const RecorderTexts all = GatherModifyTexts(list, {0, 1, 2});
    // The name is the exception to the rule: all three differ, yet the first selected recorder's
    // name is given instead of an empty text.
    EXPECT_EQ(all.name, QStringLiteral("a"));
    EXPECT_TRUE(all.login.isEmpty());
    EXPECT_EQ(all.password, QStringLiteral("p"));
    EXPECT_EQ(all.port, QStringLiteral("2220"));
    // Audio is a number and has no empty state; the values 1, 1 and 0 are gathered as 0.
    EXPECT_EQ(all.audio, 0);
    const RecorderTexts one = GatherModifyTexts(list, {1});
    EXPECT_EQ(one.login, QStringLiteral("u2"));
    EXPECT_EQ(one.audio, 1);
}

TEST(NvrReferences, ExternalEventsFollowTheRecorderAndKeepTheirMask)
{
    CameraList list = Recorders({{"10.0.0.1", "2220"}, {"10.0.0.2", "2220"}});
    list[0]->SetChannel(u"1");
    auto& events = list[1]->GetRecordEvents();
    // Fills the positions of the recorder's own events, so that whatever is appended next counts
    // as external and starts at index kOwnEventCount.
    events.resize(kOwnEventCount);
    struct Case {
        const char* context;
        const char* name;
        const char* expectedContext;
        const char* expectedName;
    };
    const Case cases[] = {
        {"10.0.0.1:2220:1:0x4", "nvr0:Motion", "10.0.0.7:2300:1:0x4", "lobby:Motion"},
        {"10.0.0.1:2220:1:0x10", "plain", "10.0.0.7:2300:1:0x10", "lobby"},   // a name without ':'
        {"10.0.0.1:2221:1:0x4", "other:Motion", "10.0.0.1:2221:1:0x4", "other:Motion"},  // another recorder
        {"10.0.0.1:2220:1", "head:only", "10.0.0.1:2220:1", "head:only"},  // no mask: the head is not the key
        {"nocolon", "x", "nocolon", "x"},
    };
    for (const Case& c : cases)
        events.emplace_back(1, QString::fromLatin1(c.name), u"", QString::fromLatin1(c.context));
    // An own event (position below 17) is never rewritten.
    list[1]->GetRecordEvents()[0].SetContext(u"10.0.0.1:2220:1:0x4");
    // The recorder's own external events are not rewritten either.
    list[0]->GetRecordEvents().resize(kOwnEventCount);
    list[0]->GetRecordEvents().emplace_back(1, u"nvr0:Motion", u"", u"10.0.0.1:2220:1:0x4");

    // The recorder still has its old address and port here, and the new values come as arguments.
    // The call therefore has to precede the change to the recorder itself, or the old key could no
    // longer be formed.
    UpdateExternalEventReferences(list, *list[0], QStringLiteral("lobby"), QStringLiteral("10.0.0.7"),
                                  QStringLiteral("2300"), QStringLiteral("1"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const RecordEventInfo& e = list[1]->GetRecordEvents()[kOwnEventCount + i];
        EXPECT_EQ(e.Context(), QString::fromLatin1(cases[i].expectedContext)) << cases[i].context;
        EXPECT_EQ(e.Name(), QString::fromLatin1(cases[i].expectedName)) << cases[i].context;
    }
    EXPECT_EQ(list[1]->GetRecordEvents()[0].Context(), QStringLiteral("10.0.0.1:2220:1:0x4"));
    EXPECT_EQ(list[0]->GetRecordEvents()[kOwnEventCount].Context(), QStringLiteral("10.0.0.1:2220:1:0x4"));
}

TEST(NvrRelaysAndGroups, OnlyNamedOnesStay)
{
    CameraList list = Recorders({{"10.0.0.1", "2220"}});
    list[0]->SetRelayName(u"r1");
    RelayList relays;
    relays.push_back(std::make_unique<CRelayInfo>(u"r1"));
    relays.push_back(std::make_unique<CRelayInfo>(u"r2"));
    GroupList groups;
    groups.push_back(std::make_unique<CGroupInfo>(u""));
    groups.push_back(std::make_unique<CGroupInfo>(u"old"));
    // Works on both lists in place: r2 and old are named by no recorder and are removed.
    PruneRelaysAndGroups(list, relays, groups);
    ASSERT_EQ(relays.size(), 1u);
    EXPECT_EQ(relays[0]->GetName(), QStringLiteral("r1"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->GetName(), QString());
}

TEST(NvrVersions, RepliesOfTheMakersRecordersFillEveryRowOfTheirAddress)
{
    RecorderVersionTable table;
    std::vector<QString> addresses;
    for (int i = 0; i < 128; ++i)
        addresses.push_back(i % 2 ? QStringLiteral("10.0.0.5") : QStringLiteral("10.0.0.%1").arg(10 + i));
    addresses.back() = QStringLiteral("10.0.0.7");  // the 128th row
    addresses[3] = QStringLiteral("nvr.lan");
    table.Reset(addresses);

    const auto reply = [](const char* ip, const char* model, const char* version) {
        tools::DiscoveryDevice device;
        device.ip = ip;
        device.model = model;
        device.version = version;
        return tools::DiscoveryResponder::ReplyFor(device);
    };
    for (const auto& bytes : {reply("10.0.0.5", "Corvane NVR", "5.2"), reply("10.0.0.7", "Corvane", "7.0"),
                              reply("10.0.0.10", "IPCAM", "9.9")}) {
        // The reply is delivered from another thread, as a receiver would do it. Joining inside
        // the loop keeps the bytes captured by reference alive and makes sure the replies are in
        // the table before Versions is read.
        std::thread receiver([&] { table.OnDiscoveryReply(bytes.data(), bytes.size()); });
        receiver.join();
    }
    // Ten zero bytes are no complete reply; the checks that follow expect the table to be
    // unaffected by them.
    const std::uint8_t torn[10] = {};
    table.OnDiscoveryReply(torn, sizeof torn);

    const std::vector<QString> versions = table.Versions();
    ASSERT_EQ(versions.size(), 128u);
    for (std::size_t i = 0; i < versions.size(); ++i) {
        if (addresses[i] == QStringLiteral("10.0.0.5"))
            EXPECT_EQ(versions[i], QStringLiteral("5.2")) << i;
        else if (addresses[i] == QStringLiteral("10.0.0.7"))
            EXPECT_EQ(versions[i], QStringLiteral("7.0")) << i;
        else
            EXPECT_TRUE(versions[i].isEmpty()) << i;  // host names, other devices, no reply
    }
    // A move keeps what was received; a refresh clears it.
    std::vector<QString> moved(addresses.rbegin(), addresses.rend());
    table.Reset(moved, true);
    EXPECT_EQ(table.Versions().front(), QStringLiteral("7.0"));
    table.Reset(moved);
    EXPECT_TRUE(table.Versions().front().isEmpty());
}

TEST(NvrDefaults, NewRecorderTextsAndTheDefaultPasswordSetting)
{
    const RecorderTexts texts = NewRecorderTexts();
    EXPECT_EQ(texts.login, QStringLiteral("admin"));
    EXPECT_EQ(texts.port, QStringLiteral("2220"));
    EXPECT_EQ(texts.password, QStringLiteral("6083"));
    // Written after the texts for a new recorder were checked, so those checks run before this
    // test's own setting exists.
    ASSERT_TRUE(platform::WriteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"),
                                            QStringLiteral("DefaultRecorderPassword"), QStringLiteral("s3cret")));
    EXPECT_EQ(DefaultRecorderPassword(), QStringLiteral("s3cret"));
    // The registry outlives the test, so the value is removed to keep it from becoming the default
    // password in later ones. A failed EXPECT above does not skip this line.
    platform::DeleteRegistryValue(QStringLiteral("Software\\Halden\\Ravel"), QStringLiteral("DefaultRecorderPassword"));
}
