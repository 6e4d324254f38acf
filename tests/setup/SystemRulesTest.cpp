// The system page's rules: the channel count of a version text, the time
// information and zone matching, the documents sent, and the firmware image.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "setup/SystemRules.h"

namespace systemrules {
namespace {

// One version text and the channel count expected from it.
struct CountCase {
    const char* version;
    int count;
};

// The first 17 characters are skipped whatever they hold, and the leading digits of the rest are
// read: "16ch build 7" gives 16, while "x16" gives 0. Only the exact value 100 is replaced, by 9;
// 1000 passes unchanged. A text too short to have a rest gives 0.
TEST(SystemRules, ChannelCountBeginsAtCharacter17)
{
    const CountCase cases[] = {
        {"Enc: V1.102D-013 16ch build 7", 16},
        {"Enc: V1.102D-013 4", 4},
        {"Enc: V1.102D-013 100", 9},  // 100 stands for 9
        {"Enc: V1.102D-013 1000", 1000},
        {"Enc: V1.102D-013 ", 0},     // 17 characters
        {"short", 0},
        {"Enc: V1.102D-013 x16", 0},
        {"", 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(ChannelCountOfVersion(QString::fromUtf8(c.version)), c.count) << c.version;
    // The reply is recognised by its exact text. One extra space before the slash makes it an
    // ordinary reply.
    EXPECT_TRUE(IsNoVersionReply(QStringLiteral("<holidays/>")));
    EXPECT_FALSE(IsNoVersionReply(QStringLiteral("<holidays />")));
}

// A sample with uneven zones: one complete, one under another tag name with its own dst value, one
// with only a dst value and one with only a name. The tag name z shows that the entries are taken
// by position in the list and not by what they are called.
const char* kTimeInfo =
    "<time_info><DST>1</DST><NTP><sync>1</sync><server>pool.example</server></NTP>"
    "<date><day>7</day><month>3</month><year>2026</year></date><time><hour>9</hour><min>5</min><sec>4</sec></time>"
    "<time_zone><GMT>+01:00</GMT><Region>Berlin</Region><zones>"
    "<zone><offset>+00:00</offset><name>London</name></zone>"
    "<z><offset>+01:00</offset><name>Berlin</name><dst>1</dst></z>"
    "<zone><dst>1</dst></zone>"
    "<zone><name>Nowhere</name></zone>"
    "</zones></time_zone></time_info>";

// Nodes that are missing leave their fields at zero or empty and are no error. Only text that is
// not well-formed XML makes the parser return false.
TEST(SystemRules, TimeInformationIsReadFromTheNodesThatExist)
{
    TimeInformation info;
    ASSERT_TRUE(ParseTimeInformation(QString::fromUtf8(kTimeInfo), &info));
    EXPECT_EQ(info.dst, 1);
    EXPECT_EQ(info.ntpSync, 1);
    EXPECT_EQ(info.ntpServer, QStringLiteral("pool.example"));
    EXPECT_EQ(std::vector<int>({info.day, info.month, info.year, info.hour, info.minute, info.second}),
              std::vector<int>({7, 3, 2026, 9, 5, 4}));
    ASSERT_EQ(info.zones.size(), 3u);  // the zone with neither offset nor name is skipped
    // A zone's item text is its offset in brackets followed by its name, or the name alone when
    // there is no offset. RegionItem() searches for these texts, so both must be built the same
    // way.
    EXPECT_EQ(ZoneItemText(info.zones[0]), QStringLiteral("(GMT +00:00) London"));
    EXPECT_EQ(info.zones[1].dst, 1);
    EXPECT_EQ(ZoneItemText(info.zones[2]), QStringLiteral("Nowhere"));
    std::vector<QString> items;
    for (const TimeZoneEntry& z : info.zones)
        items.push_back(ZoneItemText(z));
    // Offset and region together match the Berlin item at index 1. Without an offset nothing
    // matches and the answer falls back to 0, the first item, which a caller cannot tell from a
    // real match there.
    EXPECT_EQ(RegionItem(items, info.gmt, info.region), 1);
    EXPECT_EQ(RegionItem(items, QString(), info.region), 0);

    TimeInformation bare;
    // The root's name does not matter. The one hour is read, and the day stays 0, as there is no
    // date node.
    ASSERT_TRUE(ParseTimeInformation(QStringLiteral("<r><time><hour>3</hour></time></r>"), &bare));
    EXPECT_FALSE(bare.dst);
    EXPECT_FALSE(bare.ntpSync);
    EXPECT_EQ(bare.hour, 3);
    EXPECT_EQ(bare.day, 0);
    EXPECT_FALSE(ParseTimeInformation(QStringLiteral("<r><time>"), &bare));
}

TEST(SystemRules, ZonesWithoutOffsetsMatchNoRegion)
{
    const std::vector<TimeZoneEntry> zones = {{QString(), QStringLiteral("Berlin"), 0},
                                              {QString(), QStringLiteral("Paris"), 1}};
    std::vector<QString> items;
    for (const TimeZoneEntry& z : zones)
        items.push_back(ZoneItemText(z));
    // Paris is in the list at index 1, but its item has no offset in front, so the search for
    // offset plus region misses it and gives 0.
    EXPECT_EQ(RegionItem(items, QStringLiteral("+01:00"), QStringLiteral("Paris")), 0);
    // A chosen item: by its text, else by its index.
    EXPECT_EQ(ZoneOfItemText(zones, QStringLiteral("Paris"), 0), 1);
    EXPECT_EQ(ZoneOfItemText(zones, QStringLiteral("other"), 0), 0);
    EXPECT_EQ(ZoneOfItemText(zones, QStringLiteral("other"), 5), -1);
    // Here the name after the bracketed offset is compared. A text without that offset part yields
    // no region, so the passed index 0 is the answer.
    EXPECT_EQ(ZoneOfItemRegion(zones, QStringLiteral("(GMT +01:00) Paris"), 0), 1);
    EXPECT_EQ(ZoneOfItemRegion(zones, QStringLiteral("Paris"), 0), 0);
}

// The time settings' write is the recorder's time information with the
// edits in place (view/writes/TimeSettings.h, its table test); the page's
// own document is the synchronisation now.
TEST(SystemRules, TheNtpSyncNowDocumentIsExactAndEscaped)
{
    // An empty server name still writes its element. In a given name, the characters < and & are
    // escaped so that they cannot break the document.
    EXPECT_EQ(NtpSyncNowXML(QString()),
              QStringLiteral("<time_settings><NTP><sync_now>1</sync_now><server></server></NTP></time_settings>"));
    EXPECT_EQ(NtpSyncNowXML(QStringLiteral("a<b&c")),
              QStringLiteral("<time_settings><NTP><sync_now>1</sync_now><server>a&lt;b&amp;c</server></NTP>"
                             "</time_settings>"));
}

// Settings that waited for the link go with the clock moved on.
TEST(SystemRules, TimeSettingsMoveOnWithTheClock)
{
    // A date and time, the milliseconds that passed, and what they should become. The first case
    // shows that parts of a second are kept: 12 s plus 5400 ms gives 17.400 s. The second carries
    // over midnight into a new year.
    struct Case {
        QDate date;
        QTime time;
        qint64 ms;
        QDate movedDate;
        QTime movedTime;
    };
    const Case cases[] = {
        {QDate(2026, 3, 7), QTime(10, 11, 12), 5400, QDate(2026, 3, 7), QTime(10, 11, 17, 400)},
        {QDate(2026, 12, 31), QTime(23, 59, 58), 3000, QDate(2027, 1, 1), QTime(0, 0, 1)},
        {QDate(2026, 3, 29), QTime(1, 59, 0), 120000, QDate(2026, 3, 29), QTime(2, 1, 0)},  // no zone rules
        {QDate(), QTime(10, 0, 0), 5000, QDate(), QTime(10, 0, 0)},                        // nothing to move
    };
    for (const Case& c : cases) {
        TimeSettings s;
        s.name = QStringLiteral("Berlin");
        s.date = c.date;
        s.time = c.time;
        // Only the clock moves; the zone name has to come through unchanged. An invalid date
        // leaves the time alone as well.
        const TimeSettings moved = MovedOn(s, c.ms);
        EXPECT_EQ(moved.date, c.movedDate) << c.time.toString().toStdString();
        EXPECT_EQ(moved.time, c.movedTime) << c.time.toString().toStdString();
        EXPECT_EQ(moved.name, s.name);
    }
}

// The bytes to add up and the 32-bit sum expected from them.
struct ChecksumCase {
    QByteArray bytes;
    std::uint32_t sum;
};

// Full groups of four bytes are added as little-endian words, and the one to three bytes left over
// are added singly as signed values. So "abc" gives 0x61 + 0x62 + 0x63 = 0x126, and a lone 0xff
// counts as -1, which is 0xFFFFFFFF. The lengths are written out so that zero bytes stay part of
// the data.
TEST(SystemRules, ChecksumAddsWordsThenSignedTrailingBytes)
{
    const ChecksumCase cases[] = {
        {QByteArray(), 0},
        {QByteArray("abc"), 0x126},
        {QByteArray("abcd"), 0x64636261},
        {QByteArray("\xff", 1), 0xFFFFFFFF},
        {QByteArray("abcd\x80", 5), 0x64636261u + 0xFFFFFF80u},
        {QByteArray("\xff\xff\xff\xff\x01\x00\x00\x00", 8), 0},  // wraps around
    };
    for (const ChecksumCase& c : cases)
        EXPECT_EQ(FirmwareChecksum(reinterpret_cast<const unsigned char*>(c.bytes.constData()),
                                   static_cast<std::size_t>(c.bytes.size())),
                  c.sum)
            << c.bytes.toHex().toStdString();
}

struct VersionCase {
    const char* path;
    std::uint32_t version;
};

TEST(SystemRules, VersionWordComesFromTheFieldsAfterTheLastUnderscore)
{
    const VersionCase cases[] = {
        {"/tmp/fw_1.2.3.4.img", 0x10203004},
        {"fw_2.5.img", 0x20500001},
        {"fw.img", 0},
        {"fw_", 0x10000001},
        {"fw_7", 0x70000001},
        {"a_b/fw_-1.3", 0x30000001},       // -1 leaves its slot to the next field
        {"fw_17.300.1.5000", 0x12C01388},  // only the low bits of each slot survive
        {"my_dir/fw.img", 0x00000001},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(ParseFirmwareVersion(QString::fromUtf8(c.path)), c.version) << c.path;
}

// Builds firmware files in a temporary folder that is removed with the fixture, and reads header
// words back out of the prepared payload.
class FirmwareFiles : public ::testing::Test {
protected:
    // The file is closed, and so fully written, when f goes out of scope on return. Callers can
    // therefore open the path at once.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Puts a little-endian word together from its highest byte down. The cast to unsigned keeps a
    // byte above 0x7f from filling the upper bits with its sign. The caller must make sure that
    // four bytes exist at this position.
    static std::uint32_t Word(const QByteArray& b, int at)
    {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[at + i]);
        return v;
    }
    // Builds a file that already has its 12-byte header: 9 bytes of tag with zero padding and a
    // 3-byte channel field. The length 9 must be given, or the text would end at its first zero
    // byte. A longer channel text is cut to 3 characters.
    static QByteArray Tagged(const char* channel, const QByteArray& image)
    {
        QByteArray head("Basalt\0\0\0", 9);
        head += QByteArray(channel).leftJustified(3, '\0', true);
        return head + image;
    }
    QTemporaryDir dir;
};

// A file without the tag gets 12 bytes put in front: image size, checksum and version word, each
// four bytes. Even an empty file is ready and gives a payload of just that header. The channel
// count of 9 is not compared, as such a file names none.
TEST_F(FirmwareFiles, PlainFilesGetAHeaderInFront)
{
    FirmwareImage image;
    ASSERT_EQ(PrepareFirmware(Write(QStringLiteral("fw_2.5.img"), QByteArray()), 9, &image), FirmwareCheck::Ready);
    ASSERT_EQ(image.payload.size(), 12);
    EXPECT_EQ(Word(image.payload, 0), 0u);
    EXPECT_EQ(Word(image.payload, 4), 0u);
    EXPECT_EQ(Word(image.payload, 8), 0x20500001u);

    ASSERT_EQ(PrepareFirmware(Write(QStringLiteral("fw.img"), "abcd"), 9, &image), FirmwareCheck::Ready);
    ASSERT_EQ(image.payload.size(), 16);
    EXPECT_FALSE(image.tagged);
    EXPECT_EQ(image.imageSize, 4u);
    EXPECT_EQ(Word(image.payload, 0), 4u);
    EXPECT_EQ(Word(image.payload, 4), 0x64636261u);
    EXPECT_EQ(image.payload.mid(12), QByteArray("abcd"));
}

// The tagged file has room for the header already, so the three words replace its first 12 bytes
// and the payload stays at 12 + 3 = 15. Size and checksum cover the three image bytes only. On a
// mismatch the payload is left empty.
TEST_F(FirmwareFiles, TaggedFilesKeepTheirLengthAndMustMatchTheChannelCount)
{
    const QString path = Write(QStringLiteral("fw_1.2.3.4.img"), Tagged("16", "abc"));
    FirmwareImage image;
    EXPECT_EQ(PrepareFirmware(path, 9, &image), FirmwareCheck::ChannelMismatch);
    EXPECT_TRUE(image.payload.isEmpty());
    ASSERT_EQ(PrepareFirmware(path, 16, &image), FirmwareCheck::Ready);
    EXPECT_TRUE(image.tagged);
    ASSERT_EQ(image.payload.size(), 15);
    EXPECT_EQ(Word(image.payload, 0), 3u);
    EXPECT_EQ(Word(image.payload, 4), 0x126u);
    EXPECT_EQ(Word(image.payload, 8), 0x10203004u);
    EXPECT_EQ(image.payload.mid(12), QByteArray("abc"));

    // A channel field that is no number reads 0.
    const QString odd = Write(QStringLiteral("odd.img"), Tagged("xx", "abc"));
    EXPECT_EQ(PrepareFirmware(odd, 9, &image), FirmwareCheck::ChannelMismatch);
    EXPECT_EQ(PrepareFirmware(odd, 0, &image), FirmwareCheck::Ready);
    // Too short to hold the header: refused, never written past its end.
    EXPECT_EQ(PrepareFirmware(Write(QStringLiteral("short.img"), "Basalt"), 0, &image), FirmwareCheck::TooShort);
    // The tag counts only before the first zero byte.
    ASSERT_EQ(PrepareFirmware(Write(QStringLiteral("late.img"), QByteArray("x\0Basalt", 8)), 9, &image),
              FirmwareCheck::Ready);
    EXPECT_FALSE(image.tagged);
}

// The limit itself is still allowed and one byte more is not. A missing file and an empty path
// both count as a failed open.
TEST_F(FirmwareFiles, SizeLimitAndMissingFiles)
{
    FirmwareImage image;
    EXPECT_EQ(PrepareFirmware(dir.filePath(QStringLiteral("none.img")), 9, &image), FirmwareCheck::OpenFailed);
    EXPECT_EQ(PrepareFirmware(QString(), 9, &image), FirmwareCheck::OpenFailed);
    const QString path = dir.filePath(QStringLiteral("big.img"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sets the size without writing the content, so the large file is made quickly. The second
        // block takes one byte off again to land exactly on the limit.
        ASSERT_TRUE(f.resize(kMaxFirmwareFileSize + 1));
    }
    EXPECT_EQ(PrepareFirmware(path, 9, &image), FirmwareCheck::TooBig);
    {
        QFile f(path);
        ASSERT_TRUE(f.resize(kMaxFirmwareFileSize));
    }
    ASSERT_EQ(PrepareFirmware(path, 9, &image), FirmwareCheck::Ready);
    EXPECT_EQ(image.imageSize, static_cast<std::uint32_t>(kMaxFirmwareFileSize));
}

TEST_F(FirmwareFiles, OnlyARegularFileIsReadAndNeverPastTheLimit)
{
    // A FIFO with no writer would hold a blocking open for good; a device
    // reads without end; a folder opens but holds no image.
    const QString fifo = dir.filePath(QStringLiteral("fifo.img"));
    // Nothing opens the other end of this FIFO, so a blocking open in PrepareFirmware() would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cases[] = {fifo, QStringLiteral("/dev/zero"), dir.path()};
    for (const QString& path : cases) {
        FirmwareImage image;
        EXPECT_EQ(PrepareFirmware(path, 9, &image), FirmwareCheck::OpenFailed) << path.toStdString();
        EXPECT_TRUE(image.payload.isEmpty());
    }
}

}  // namespace
}  // namespace systemrules
