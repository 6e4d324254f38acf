// The rules of the discovery dialogs without windows: rows, filter, sorting
// and the check of new IP settings.

#include <gtest/gtest.h>

#include <QCollator>
#include <QStringList>
#include <cstring>

#include "registration/DiscoveryLogic.h"
#include "support/TestEnv.h"

using namespace discovery;

namespace {

// Builds a device whose address, MAC and ports never change, so a test varies only the model and
// the IP mode. The model is copied without its terminator: its text ends at the zero bytes a fresh
// record holds, and it must fit the 16-byte field because the copy checks no length.
DiscoveryDeviceRecord Device(const char* model, std::uint32_t mode = kIpModeFixed)
{
    DiscoveryDeviceRecord r;
    r.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x5A};
    r.ipMode = mode;
    r.ipAddress = MakeAddress(10, 0, 0, 9);
    r.basePort = 2220;
    r.httpPort = 8080;
    std::copy(model, model + std::strlen(model), r.model.begin());
    const char version[] = "3.1.0";
    // Copies the five characters of "3.1.0" and leaves the terminator out, as for the model.
    std::copy(version, version + 5, r.version.begin());
    return r;
}

// Runs the sort and returns the texts themselves, so a failure shows strings rather than indices.
// Direction -1 gives ascending order and 1 descending; maxChars limits how many leading characters
// are compared.
std::vector<QString> Sorted(const std::vector<QString>& texts, int direction, int maxChars = 49)
{
    std::vector<QString> out;
    // SortOrder yields positions in the input, not texts, so each one is looked up in the
    // unchanged vector.
    for (int i : SortOrder(texts, direction, maxChars, ListCollator()))
        out.push_back(texts[std::size_t(i)]);
    return out;
}

}  // namespace

TEST(DiscoveryRows, ColumnsAndTextsOfEachMode)
{
    // These are assertions because the lines below index columns 0 and 5; after a mere expectation
    // the test would run on and read past a list that is too short.
    ASSERT_EQ(ListColumns(true).size(), 5u);
    ASSERT_EQ(ListColumns(false).size(), 6u);
    EXPECT_EQ(ListColumns(true)[0].width, 130);
    EXPECT_EQ(ListColumns(false)[0].width, 110);
    EXPECT_EQ(QString::fromUtf16(ListColumns(false)[5].english), QStringLiteral("Model"));

    // The recorder row leaves out the HTTP port and the model, so it has five texts; the camera
    // row below shows both and has six.
    const auto recorder = RowTexts(Device("Corvane NVR"), true);
    EXPECT_EQ(recorder, (std::vector<QString>{"10.0.0.9", "00:11:22:33:44:5A", "2220", "Fixed IP", "3.1.0"}));
    const auto camera = RowTexts(Device("IPCAM-9", kIpModePppoe), false);
    EXPECT_EQ(camera, (std::vector<QString>{"10.0.0.9", "00:11:22:33:44:5A", "2220", "8080", "PPPoE (ADSL)", "IPCAM-9"}));
    EXPECT_EQ(IpModeText(kIpModeDhcp), QStringLiteral("DHCP"));
    // Modes 0, 1 and 2 have a text; an unknown mode such as 3 gives an empty one.
    EXPECT_EQ(IpModeText(3), QString());
}

TEST(DiscoveryRows, TheRecorderFilterSplitsBrandRecordersFromOtherDevices)
{
    struct Case {
        const char* model;
        bool recorder;
    };
    for (const Case& c : {Case{"Corvane", true}, Case{"Corvane NVR-16", true}, Case{"Corvan", false},
                          Case{"CORVANE", false}, Case{"", false}, Case{"IPCAM", false}}) {
        SCOPED_TRACE(c.model);
        // The two lists complement each other: a device passes exactly one of the two filters, so
        // both are checked with opposite results. The brand must open the model, in the same
        // letter case, and an empty model counts as another device.
        EXPECT_EQ(PassesFilter(Device(c.model), true), c.recorder);
        EXPECT_EQ(PassesFilter(Device(c.model), false), !c.recorder);
    }
}

TEST(DiscoverySort, ClicksFollowTheDirectionRule)
{
    const std::array<int, 3> sortable = {0, 1, 5};
    struct Step {
        int column;
        bool sorts;
        int sortColumn;
        int direction;
    };
    // From the opening state (column 0, direction 1).
    const Step steps[] = {
        {0, true, 0, -1},  // the first click on column 0 sorts ascending
        {1, true, 1, -1},  // another column keeps the direction
        {1, true, 1, 1},
        {2, false, 1, 1},  // columns 2, 3 and 4 do not react
        {3, false, 1, 1},
        {4, false, 1, 1},
        {5, true, 5, 1},
        {0, true, 0, 1},
        {0, true, 0, -1},
    };
    SortState state;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.column);
        EXPECT_EQ(ClickColumn(state, s.column, sortable), s.sorts);
        EXPECT_EQ(state.column, s.sortColumn);
        EXPECT_EQ(state.direction, s.direction);
    }
    // The last step left column 0 selected, so this click takes the path that flips the direction.
    // There 1 becomes -1 and everything else becomes 1, hence 7 gives 1.
    state.direction = 7;  // any other value becomes 1
    ClickColumn(state, 0, sortable);
    EXPECT_EQ(state.direction, 1);
}

TEST(DiscoverySort, TextsSortAsTextCaseSensitiveAndStable)
{
    // Addresses and MACs sort as text: 10.0.0.10 before 10.0.0.9.
    EXPECT_EQ(Sorted({"10.0.0.9", "10.0.0.10", "192.168.1.2"}, -1),
              (std::vector<QString>{"10.0.0.10", "10.0.0.9", "192.168.1.2"}));
    EXPECT_EQ(Sorted({"10.0.0.9", "10.0.0.10", "192.168.1.2"}, 1),
              (std::vector<QString>{"192.168.1.2", "10.0.0.9", "10.0.0.10"}));
    // Letter case counts: "abc" and "ABC" are different texts, each kept once.
    const auto mixed = Sorted({"abc", "ABC", "abc"}, -1);
    EXPECT_EQ(mixed.size(), 3u);
    EXPECT_NE(ListCollator().compare(u"abc", u"ABC"), 0);

    // Texts equal over their first 49 characters are equal: their order stays.
    const QString head(49, QLatin1Char('x'));
    const std::vector<QString> long_ = {head + "b", head + "a", head + "c"};
    EXPECT_EQ(Sorted(long_, -1), long_);
    // Equal texts keep their input order in the descending sort too, so it can't be made by
    // reversing the ascending result.
    EXPECT_EQ(Sorted(long_, 1), long_);
    EXPECT_EQ(Sorted(long_, -1, 50), (std::vector<QString>{head + "a", head + "b", head + "c"}));
    EXPECT_TRUE(Sorted({}, 1).empty());
}

TEST(DiscoverySort, UsesTheLocalesOrderUnderAnotherLocale)
{
    testsupport::ScopedLocale german("de_DE.UTF-8");
    // The skip leaves the test at once, so the comparison below runs only when the locale is
    // there.
    if (!german.Available())
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(Sorted({"10.0.0.9", "10.0.0.10"}, -1), (std::vector<QString>{"10.0.0.10", "10.0.0.9"}));
}

TEST(IpSettingsCheck, RefusesWhatWouldCutTheDeviceOff)
{
    // Takes plain ints so the table stays readable; the casts keep only the low 8 bits, so each
    // octet must be 0 to 255.
    const auto A = [](int a, int b, int c, int d) {
        return MakeAddress(std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), std::uint8_t(d));
    };
    struct Case {
        const char* name;
        int mode;
        std::uint32_t ip, mask, gateway;
        IpChangeCheck expected;
    };
    const Case cases[] = {
        {"fixed, good", 0, A(192, 168, 1, 20), A(255, 255, 255, 0), A(192, 168, 1, 1), IpChangeCheck::Ok},
        {"no gateway", 0, A(192, 168, 1, 20), A(255, 255, 255, 0), 0, IpChangeCheck::Ok},
        {"DHCP values still checked", 1, A(192, 168, 1, 0), A(255, 255, 255, 0), 0, IpChangeCheck::SubnetInvalid},
        {"DHCP, good", 1, A(10, 1, 2, 3), A(255, 0, 0, 0), A(10, 0, 0, 1), IpChangeCheck::Ok},
        {"address 0.0.0.0", 0, 0, A(255, 255, 255, 0), 0, IpChangeCheck::InvalidParameter},
        {"mask 0", 0, A(192, 168, 1, 20), 0, 0, IpChangeCheck::InvalidParameter},
        {"no host bits", 0, A(192, 168, 1, 0), A(255, 255, 255, 0), 0, IpChangeCheck::SubnetInvalid},
        {"subnet broadcast", 0, A(192, 168, 1, 255), A(255, 255, 255, 0), 0, IpChangeCheck::SubnetInvalid},
        {"mask /32", 0, A(192, 168, 1, 20), A(255, 255, 255, 255), 0, IpChangeCheck::SubnetInvalid},
        {"mask with a hole", 0, A(192, 168, 1, 20), A(255, 0, 255, 0), 0, IpChangeCheck::InvalidParameter},
        {"gateway outside", 0, A(192, 168, 1, 20), A(255, 255, 255, 0), A(192, 168, 2, 1),
         IpChangeCheck::InvalidParameter},
        {"gateway is the device", 0, A(192, 168, 1, 20), A(255, 255, 255, 0), A(192, 168, 1, 20),
         IpChangeCheck::InvalidParameter},
        {"PPPoE", 2, A(192, 168, 1, 20), A(255, 255, 255, 0), 0, IpChangeCheck::NoMode},
        {"no mode", -1, A(192, 168, 1, 20), A(255, 255, 255, 0), 0, IpChangeCheck::NoMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Address, mask and gateway share one integer type, so the compiler would not notice two
        // of them swapped.
        EXPECT_EQ(CheckIpSettings(c.mode, c.ip, c.mask, c.gateway), c.expected);
    }
}
