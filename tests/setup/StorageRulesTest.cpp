/*
 * Checks the storage page's arithmetic, layout, text and validation rules by calling them directly
 * with hand-built disk records and comparing exact results. The reserve tests share one set of
 * bounds: steps and drags end inside the same floor and ceiling that ClampReserve applies.
 * LayoutBar turns a record into pixel regions, which LayoutBarLabels then takes as its input to
 * place the texts. The remaining tests cover row texts, number parsing, recording estimates, the
 * merge of refreshed disks, and the checks on format names and upload folders. Tables of cases
 * stream their input into the failure message, and only the locale test changes process-wide
 * state.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>

#include "common/CameraInfo.h"
#include "setup/StorageRules.h"

using namespace storagerules;

namespace {

// Sizes are in MB, 1024 to the GB. used + free may stay below total; the rest counts as space
// occupied by other data. Fields not set here keep the record's own defaults, so tests that need
// an error, a file size or an interval assign it afterwards.
StorageDiskInfo StorageRulesDisk(int total, int used, int free, int reserved = 0)
{
    StorageDiskInfo d;
    d.name = QStringLiteral("d:\\");
    d.totalSize = total;
    d.usedSize = used;
    d.freeSize = free;
    d.reservedSize = reserved;
    return d;
}

}  // namespace

TEST(StorageRules, ClampKeepsTheReserveWithinTheDisk)
{
    // The ceiling is used + free and the floor is total / 100, here 80000 and 1000. When they
    // cross, as with 100 + 200 = 300 against 1000, the floor is returned. In the last row -1 reads
    // as 4294967295, so the ceiling exceeds what an int can hold and the result stops at
    // 2147483647.
    struct Case {
        StorageDiskInfo disk;
        std::int64_t asked;
        int expected;
    } cases[] = {
        {StorageRulesDisk(100000, 30000, 50000), 90000, 80000},  // not above used + free
        {StorageRulesDisk(100000, 30000, 50000), 10, 1000},      // not below 1 %
        {StorageRulesDisk(100000, 100, 200), 50000, 1000},       // the 1 % bound wins
        {StorageRulesDisk(100000, 30000, 50000), -5, 1000},      // negative reads 0
        {StorageRulesDisk(100000, 30000, 50000), 4000, 4000},
        {StorageRulesDisk(-1, -1, 0), 5'000'000'000LL, 2147483647},  // unsigned sizes, 64-bit sums, a signed field
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampReserve(c.disk, c.asked), c.expected) << c.asked;
}

TEST(StorageRules, KeyStepsRoundTowardZeroThenClamp)
{
    // A step works on whole units: 1 GB (1024), or 5 GB (5120) with shift. Left raises the reserve
    // and right lowers it. 5000 / 1024 = 4, so left gives 5 * 1024 = 5120 and right gives 3 * 1024
    // = 3072. With shift, 9000 / 5120 = 1, so left gives 2 * 5120 = 10240. For 79000 the step
    // reaches 16 * 5120 = 81920 before the ceiling cuts it.
    struct Case {
        int reserved;
        bool left, shift;
        int expected;
    } cases[] = {
        {5000, true, false, 5120}, {5000, false, false, 3072}, {4096, true, false, 5120},
        {4096, false, false, 3072}, {5000, true, true, 5120}, {9000, true, true, 10240}, {12000, false, true, 5120},
        {1000, false, false, 1000},  // 0 clamps up to 1 %
        {79000, true, true, 80000},  // 80000 would pass 80000: the ceiling
        {-7, true, false, 1024},     // negative reads 0
    };
    for (const Case& c : cases) {
        StorageDiskInfo d = StorageRulesDisk(100000, 30000, 50000, c.reserved);
        EXPECT_EQ(StepReserve(d, c.left, c.shift), c.expected) << c.reserved << " " << c.left << " " << c.shift;
    }
}

TEST(StorageRules, DragMovesTheReserveByThePixelsMoved)
{
    // The arguments after the disk are the reserve at the start of the drag, the start x, the
    // current x, the MB per pixel and the whole-GB switch. The reserve is measured from the right
    // end of the bar, so moving left enlarges it.
    const StorageDiskInfo d = StorageRulesDisk(100000, 30000, 50000, 5000);
    // 100 MB a pixel: 20 pixels left adds 2000.
    EXPECT_EQ(DragReserve(d, 5000, 300, 280, 100.0, false), 7000);
    // 7000 / 1024 = 6 after truncation, and 6 * 1024 = 6144.
    EXPECT_EQ(DragReserve(d, 5000, 300, 280, 100.0, true), 6144);  // whole GB
    EXPECT_EQ(DragReserve(d, 5000, 300, 350, 100.0, false), 1000);  // right to the floor
    // 2300 pixels would add 230000 MB; the result stops at used + free.
    EXPECT_EQ(DragReserve(d, 5000, 300, -2000, 100.0, false), 80000);
    EXPECT_EQ(DragReserve(d, 5000, 300, 300, 100.0, false), 5000);  // no move: unchanged
    // An infinite scale gives no usable distance, so the starting reserve must come back instead
    // of a converted infinity.
    EXPECT_EQ(DragReserve(d, 5000, 300, 0, std::numeric_limits<double>::infinity(), false), 5000);
}

TEST(StorageRules, BarRegions)
{
    // With 100 inner pixels and a total of 100000, one pixel is 1000 MB and the expected widths
    // read as percentages. Occupied is total - free, not used: 100000 - 50000 gives 50, of which
    // data takes the right-hand 30. A reserve of 60 from the right meets the occupied 50 from the
    // left in 50 + 60 - 100 = 10 pixels. Data larger than occupied is cut to it.
    const QRect area(0, 0, 102, 80);  // inner width 100
    struct Case {
        const char* what;
        StorageDiskInfo disk;
        int occupied, data, reserved, overlap;
        bool consistent;
    } cases[] = {
        {"20/30/50/1", StorageRulesDisk(100000, 30000, 50000, 1000), 50, 30, 1, 0, true},
        {"reserve into data", StorageRulesDisk(100000, 30000, 50000, 60000), 50, 30, 60, 10, true},
        {"free above total", StorageRulesDisk(100000, 30000, 150000, 1000), 0, 0, 0, 0, false},
        {"used above total", StorageRulesDisk(100000, 130000, 0, 1000), 0, 0, 0, 0, false},
        {"reserve above total", StorageRulesDisk(100000, 0, 0, 100001), 0, 0, 0, 0, false},
        {"total 0", StorageRulesDisk(0, 0, 0, 0), 0, 0, 0, 0, false},
        {"data above occupied", StorageRulesDisk(100000, 60000, 50000, 0), 50, 50, 0, 0, true},
    };
    for (const Case& c : cases) {
        const BarGeometry g = LayoutBar(c.disk, area);
        EXPECT_EQ(g.bar, QRect(0, 34, 102, 13)) << c.what;
        EXPECT_EQ(g.occupied.width(), c.occupied) << c.what;
        EXPECT_EQ(g.data.width(), c.data) << c.what;
        EXPECT_EQ(g.reserved.width(), c.reserved) << c.what;
        // An empty overlap may have a negative width, which counts as 0 here.
        EXPECT_EQ(std::max(g.overlap.width(), 0), c.overlap) << c.what;
        EXPECT_EQ(Ratios(c.disk).consistent, c.consistent) << c.what;
        // Every region lies in the inner bar; the data region ends where the occupied one does.
        EXPECT_GE(g.data.x(), g.inner.x()) << c.what;
        EXPECT_EQ(g.data.x() + g.data.width(), g.occupied.x() + g.occupied.width()) << c.what;
        EXPECT_EQ(g.reserved.x() + g.reserved.width(), g.inner.x() + g.inner.width()) << c.what;
    }
    // The scale divides by the full bar width, border included: 102000 / 102 = 1000, where the
    // inner 100 would give 1020.
    EXPECT_DOUBLE_EQ(LayoutBar(StorageRulesDisk(102000, 0, 0), area).mbPerPixel, 1000.0);
    EXPECT_EQ(LayoutBar(StorageRulesDisk(0, 0, 0), area).mbPerPixel, 0.0);  // no drag on an empty disk
    const BarGeometry narrow = LayoutBar(StorageRulesDisk(100000, 30000, 50000, 1000), QRect(0, 0, 0, 80));
    EXPECT_EQ(narrow.mbPerPixel, 0.0);
    EXPECT_TRUE(narrow.occupied.isEmpty() && narrow.reserved.isEmpty());
}

TEST(StorageRules, ClashingLabelsAreStacked)
{
    // The inner width is 400, so 1 % of the disk is 4 pixels. Here occupied is 16 pixels and data
    // 8, far too narrow for texts of 60.
    const QRect area(0, 0, 402, 80);
    // Used and data both narrow: their texts clash, Used goes below Data.
    BarGeometry g = LayoutBar(StorageRulesDisk(100000, 2000, 96000), area);
    BarLabels l = LayoutBarLabels(g, area, QSize(60, 12), QSize(60, 12), QSize(60, 12));
    ASSERT_TRUE(l.used.shown && l.data.shown && l.free.shown);
    EXPECT_TRUE(l.used.paired && l.data.paired);
    EXPECT_FALSE(l.free.paired);
    EXPECT_EQ(l.used.text.y(), l.data.text.y() + l.data.text.height());
    EXPECT_GE(l.data.text.x(), l.used.text.x() + 3);
    EXPECT_GE(l.used.text.x(), g.inner.x());  // kept within the bar
    // Stacked below the area: both rise by at most 5.
    const int bottom = area.y() + area.height();
    EXPECT_LE(l.used.text.y() + l.used.text.height(), bottom);

    // Data and free clash when used is wide: Free goes below Data.
    g = LayoutBar(StorageRulesDisk(100000, 1000, 1000), area);
    l = LayoutBarLabels(g, area, QSize(60, 12), QSize(60, 12), QSize(60, 12));
    EXPECT_FALSE(l.used.paired);
    EXPECT_TRUE(l.data.paired && l.free.paired);
    EXPECT_EQ(l.free.text.y(), l.data.text.y() + l.data.text.height());
    EXPECT_LE(l.data.text.x() + l.data.text.width() + 3, l.free.text.x() + l.free.text.width());
    EXPECT_LE(l.free.text.x() + l.free.text.width(), g.inner.x() + g.inner.width());

    // Wide regions: no clash, each label centred on its region.
    g = LayoutBar(StorageRulesDisk(100000, 30000, 50000), area);
    l = LayoutBarLabels(g, area, QSize(40, 12), QSize(40, 12), QSize(40, 12));
    EXPECT_FALSE(l.used.paired || l.data.paired || l.free.paired);
    // Halving both centres absorbs a rounding difference of one pixel between an odd and an even
    // width.
    EXPECT_EQ(l.data.text.center().x() / 2, l.data.region.center().x() / 2);

    // An inconsistent record: only the free label remains.
    g = LayoutBar(StorageRulesDisk(100000, 130000, 0), area);
    l = LayoutBarLabels(g, area, QSize(40, 12), QSize(40, 12), QSize(40, 12));
    EXPECT_FALSE(l.used.shown);
    EXPECT_FALSE(l.data.shown);
    EXPECT_TRUE(l.free.shown);
}

TEST(StorageRules, ReservedLabelStaysOverTheBar)
{
    // The label is centred on the left edge of the reserved region, not on its middle: 160 - 80 /
    // 2 = 120. It is then kept inside the bar: 310 - 40 = 270 is pulled back to 310 - 80 = 230,
    // and 12 - 40 = -28 is pushed up to 10.
    const QRect inner(10, 40, 300, 11);
    EXPECT_EQ(ReservedLabelRect(QRect(160, 0, 50, 38), inner, QSize(80, 12)), QRect(120, 16, 80, 12));
    EXPECT_EQ(ReservedLabelRect(QRect(310, 0, 0, 38), inner, QSize(80, 12)).x(), 230);  // right end
    EXPECT_EQ(ReservedLabelRect(QRect(12, 0, 298, 38), inner, QSize(80, 12)).x(), 10);
}

TEST(StorageRules, RowTexts)
{
    EXPECT_EQ(DisplayName(QStringLiteral("d:\\")), QStringLiteral("D:"));
    EXPECT_EQ(DisplayName(QString()), QString());
    EXPECT_EQ(DisplayName(QStringLiteral("x")), QString());
    // Whole GB are truncated, and the size is read as unsigned: 4294967295 / 1024 gives 4194303.
    EXPECT_EQ(DiskSizeText(2047), QStringLiteral("1 GB"));
    EXPECT_EQ(DiskSizeText(0xFFFFFFFFu), QStringLiteral("4194303 GB"));

    // A run of tildes and the blanks around it becomes a single line break; text without a tilde
    // passes unchanged.
    struct Split {
        const char* in;
        const char* out;
    } splits[] = {
        {"3 days  ~  2026-01-01", "3 days\n2026-01-01"},
        {"no tilde", "no tilde"},
        {"a~~ ~b", "a\nb"},
        {"~", "\n"},
        {"", ""},
    };
    for (const Split& s : splits)
        EXPECT_EQ(SplitDuration(QString::fromUtf8(s.in)), QString::fromUtf8(s.out)) << s.in;

    StorageDiskInfo d = StorageRulesDisk(100000, 30000, 50000);
    EXPECT_EQ(StatusOf(d), StatusKind::Duration);
    // With its top bit set this value is negative as an int and gives InitFailed, while the
    // positive 5 below gives DriveError.
    d.lastError = static_cast<int>(0x80070002u);
    EXPECT_EQ(StatusOf(d), StatusKind::InitFailed);
    d.lastError = 5;
    EXPECT_EQ(StatusOf(d), StatusKind::DriveError);
    // Without an error, a total of 0 or a free size above the total means the figures are not
    // usable yet.
    EXPECT_EQ(StatusOf(StorageRulesDisk(0, 0, 0)), StatusKind::Initializing);
    EXPECT_EQ(StatusOf(StorageRulesDisk(100, 0, 200)), StatusKind::Initializing);
}

TEST(StorageRules, SizeLabelsIgnoreTheLocale)
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = old ? old : "C";
    // German writes a decimal comma, so a label formatted through either the C or the Qt locale
    // would show 29,3. If this locale is not installed the call changes nothing, and the Qt
    // default below still exercises the rule.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(SizeLabel(QStringLiteral("Data"), 30000), QStringLiteral("Data: 29.3 GB"));
    // One decimal is rounded, not truncated, so 4194303.999 becomes 4194304.0, unlike in
    // DiskSizeText.
    EXPECT_EQ(SizeLabel(QStringLiteral("Free"), 0xFFFFFFFFu), QStringLiteral("Free: 4194304.0 GB"));
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StorageRules, DaysAndNumbers)
{
    // Leading blanks are skipped and reading stops at the first non-digit. Results below 1,
    // including those from empty or unreadable text, become 1, and too large a number stops at the
    // int maximum.
    struct Case {
        const char* text;
        int days;
    } cases[] = {{"7", 7}, {"0", 1}, {"", 1}, {"-3", 1}, {"abc", 1}, {" 12x", 12}, {"99999999999999999", 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(DaysFromText(QString::fromUtf8(c.text)), c.days) << c.text;
    // The second argument limits how many digits are read.
    EXPECT_EQ(LeadingNumber(QStringLiteral("123456"), 3), 123);
}

TEST(StorageRules, AdvancedSeedAndSizes)
{
    // kbit/s over minutes to MB: 50000 * 60 * 60 / 8 / 1024 = 21972.6, truncated.
    EXPECT_EQ(RecordingSize(50000, 60), 21972);
    EXPECT_EQ(RecordingSize(40000, 10), 2929);
    EXPECT_EQ(RecordingSize(0, 60), 0);
    EXPECT_EQ(RecordingSize(-5, 60), 0);
    // The plain product in seconds would be about 2.8e20, more than 64 bits hold.
    EXPECT_GT(RecordingSize(2147483647, 2147483647), 0);  // no overflow

    // With neither disks nor cameras the seed falls back to fixed defaults.
    AdvancedSeed s = SeedAdvanced({}, nullptr);
    EXPECT_EQ(s.fileSize, 10240);
    EXPECT_EQ(s.interval, 60);
    EXPECT_EQ(s.channels, 50);
    EXPECT_EQ(s.bitratePerChannel, 1000);

    StorageDiskInfo d = StorageRulesDisk(1, 0, 0);
    d.fileSize = 0;
    d.generationInterval = 30;  // 30 / 60 = 0: below 1
    s = SeedAdvanced({d}, nullptr);
    EXPECT_EQ(s.fileSize, 10240);
    EXPECT_EQ(s.interval, 60);
    d.fileSize = 512;
    // The disk stores seconds while the seed is in minutes: 900 / 60 = 15.
    d.generationInterval = 900;
    s = SeedAdvanced({d}, nullptr);
    EXPECT_EQ(s.fileSize, 512);
    EXPECT_EQ(s.interval, 15);

    CameraList cameras;
    // A null entry must be tolerated, and it still counts as a channel: three entries give 3
    // below.
    cameras.push_back(nullptr);
    cameras.push_back(std::make_unique<CCameraInfo>());
    cameras.push_back(std::make_unique<CCameraInfo>());
    cameras[2]->SetBitrate(1, cameras[2]->GetCurrentStream(1), 2048);
    s = SeedAdvanced({}, &cameras);
    EXPECT_EQ(s.channels, 3);
    EXPECT_EQ(s.bitratePerChannel, 2048);
    // An empty list gives the same defaults as a null pointer.
    CameraList none;
    s = SeedAdvanced({}, &none);
    EXPECT_EQ(s.channels, 50);
    EXPECT_EQ(s.bitratePerChannel, 1000);
}

TEST(StorageRules, RefreshKeepsTheUsersEdits)
{
    // Rows are matched by name, not position: D: is second in the user's list but first in the
    // refresh. C: is absent from the refresh and so drops out.
    StorageDiskInfo a = StorageRulesDisk(100, 10, 50, 5);
    a.name = QStringLiteral("C:\\");
    StorageDiskInfo b = StorageRulesDisk(200, 20, 100, 6);
    b.name = QStringLiteral("D:\\");
    std::vector<StorageDiskInfo> mine{a, b};
    mine[1].enable = 0;  // the user unchecked it
    mine[1].reservedSize = 77;
    mine[1].fileSize = 999;
    mine[1].generationInterval = 600;
    StorageDiskInfo fb = b;
    fb.enable = 1;
    fb.usedSize = 25;
    fb.freeSize = 95;
    fb.duration = QStringLiteral("2 days");
    fb.lastError = 3;
    fb.noData = true;
    StorageDiskInfo e = StorageRulesDisk(300, 0, 0, 0);
    e.name = QStringLiteral("E:\\");
    const std::vector<StorageDiskInfo> merged = MergeRefresh(mine, {fb, e});
    // Fatal on mismatch, since the lines below index both rows.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].name, QStringLiteral("D:\\"));
    // The four editable settings come from the user's row; the measured sizes, duration, error and
    // noData come from the refresh.
    EXPECT_EQ(merged[0].enable, 0);
    EXPECT_EQ(merged[0].reservedSize, 77);
    EXPECT_EQ(merged[0].fileSize, 999);
    EXPECT_EQ(merged[0].generationInterval, 600);
    EXPECT_EQ(merged[0].usedSize, 25);
    EXPECT_EQ(merged[0].freeSize, 95);
    EXPECT_EQ(merged[0].duration, QStringLiteral("2 days"));
    EXPECT_EQ(merged[0].lastError, 3);
    EXPECT_TRUE(merged[0].noData);
    EXPECT_EQ(merged[1], e);  // a new disk as the recorder gives it
}

TEST(StorageRules, FormatNames)
{
    // Cut follows the nameCut flag, even though the shortened text itself would encode. An
    // embedded null character is refused as well, since the command text ends at its first null
    // byte.
    struct Case {
        QString name;
        bool cut;
        FormatNameCheck expected;
    } cases[] = {
        {QStringLiteral("D:\\"), false, FormatNameCheck::Ok},
        {QString::fromUtf8("\xC3\xA9:\\"), false, FormatNameCheck::Ok},  // é is in the code page
        {QString(), false, FormatNameCheck::Empty},
        {QStringLiteral("123456789"), true, FormatNameCheck::Cut},
        {QString::fromUtf8("\xE4\xB8\xAD:\\"), false, FormatNameCheck::NotEncodable},
        {QString(QChar(0)) + QStringLiteral("x"), false, FormatNameCheck::NotEncodable},
    };
    for (const Case& c : cases) {
        StorageDiskInfo d;
        d.name = c.name;
        d.nameCut = c.cut;
        EXPECT_EQ(CheckFormatName(d), c.expected) << c.name.toStdString();
    }
    // The expected length is given explicitly because the terminating null byte is part of the
    // command; without it QByteArray would stop before that byte.
    EXPECT_EQ(FormatCommandBytes(QStringLiteral("D:\\")), QByteArray("D:\\\0", 4));
    EXPECT_EQ(FormatCommandBytes(QString::fromUtf8("\xC3\xA9")), QByteArray("\xE9\0", 2));
}

TEST(StorageRules, UploadFolders)
{
    // nullopt means refused, while an empty folder is accepted and stays empty. Paths must be
    // absolute, hold no control characters such as a newline, and have at most 254 characters: the
    // slash plus 253 passes, plus 254 does not. Accepted paths come back normalised, with "..",
    // doubled and trailing slashes resolved.
    struct Case {
        QString in;
        std::optional<QString> out;
    } cases[] = {
        {QStringLiteral("/srv/f"), QStringLiteral("/srv/f")},
        {QStringLiteral("rel"), std::nullopt},
        {QStringLiteral("/") + QString(254, u'a'), std::nullopt},
        {QStringLiteral("/") + QString(253, u'a'), QStringLiteral("/") + QString(253, u'a')},
        {QStringLiteral("/a/../b"), QStringLiteral("/b")},
        {QStringLiteral("/srv/\nx"), std::nullopt},
        {QString(), QString()},
        {QStringLiteral("/srv//f/"), QStringLiteral("/srv/f")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFtpFolder(c.in), c.out) << c.in.toStdString();
}
