/*
 * Does the arithmetic and the text checks for recording disks, with no widget involved. Sizes pass
 * through Mb, which reads the signed fields as unsigned, and a reserve asked for by drag or key
 * ends in ClampReserve. For drawing, Ratios feeds LayoutBar, whose geometry in turn feeds
 * LayoutBarLabels; a record that Ratios finds inconsistent gets empty regions, and StatusOf uses
 * the same verdict for the status text. The functions keep no state, and the disk records they are
 * given stay unchanged.
 */
#include "setup/StorageRules.h"

#include <QDir>
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "platform/TextCodec.h"

namespace storagerules {
namespace {

constexpr int kStepMb = 1024;
constexpr int kShiftStepMb = 5120;
constexpr int kBarHeight = 13;
constexpr int kLabelGap = 7;
constexpr int kPairSlack = 3;
constexpr int kMaxLift = 5;
constexpr int kRecordingStreamSet = 1;  // the per-stream settings of recording

// Saturates instead of wrapping, because amounts are worked out in 64 bits but a reserve is stored
// as an int.
int ClampToCount(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

// Unlike Mb, a negative field counts as no reserve here: -1 gives 0, where Mb would give
// 4294967295.
std::uint32_t ReservedMb(const StorageDiskInfo& disk)
{
    return disk.reservedSize < 0 ? 0u : static_cast<std::uint32_t>(disk.reservedSize);
}

// A text rectangle centred on a region, its top kLabelGap below the region's.
QRect CentredText(const QRect& region, QSize size)
{
    const int centre = region.x() + region.width() / 2;
    return QRect(centre - size.width() / 2, region.y() + kLabelGap, size.width(), size.height());
}

// Puts `lower` below `upper` (they clashed): both rise by the overflow past
// the bottom (at most kMaxLift), then `lower` moves down by upper's height.
void Stack(QRect& upper, QRect& lower, int bottom)
{
    // With upper at y 100, both 12 high and bottom at 120, the overflow is 4: upper rises to 96
    // and lower starts at 108, ending exactly at 120.
    const int overflow = upper.y() + upper.height() + lower.height() - bottom;
    if (overflow > 0) {
        const int lift = std::min(overflow, kMaxLift);
        upper.translate(0, -lift);
        lower.translate(0, -lift);
    }
    lower.moveTop(upper.y() + upper.height());
}

}  // namespace

int ClampReserve(const StorageDiskInfo& disk, std::int64_t amount)
{
    // Added in 64 bits, since two unsigned 32-bit sizes could wrap.
    const std::int64_t ceiling = std::int64_t{Mb(disk.usedSize)} + Mb(disk.freeSize);
    const std::int64_t floor = Mb(disk.totalSize) / 100;
    std::int64_t v = std::max<std::int64_t>(amount, 0);
    v = std::min(v, ceiling);
    // Applied after the ceiling so that the 1 % bound wins: on a 100000 MB disk with only 500 MB
    // used or free, the result is 1000.
    v = std::max(v, floor);
    return ClampToCount(v);
}

int DragReserve(const StorageDiskInfo& disk, double startAmount, int pressX, int x, double mbPerPixel, bool shift)
{
    // The reserve grows from the right end, so moving left raises it: from 2048, ten pixels left
    // at 100 MB each give 3048, which Shift cuts back to 2048.
    double wanted = startAmount + (static_cast<double>(pressX) - x) * mbPerPixel;
    // NaN would pass through the clamp below, and converting it to an integer is undefined, so
    // such a drag falls back to its start amount.
    if (!std::isfinite(wanted))
        wanted = startAmount;
    wanted = std::clamp(wanted, 0.0, 4294967295.0);
    auto amount = static_cast<std::int64_t>(wanted);
    if (shift)
        amount = amount / kStepMb * kStepMb;
    return ClampReserve(disk, amount);
}

int StepReserve(const StorageDiskInfo& disk, bool left, bool shift)
{
    const std::int64_t size = shift ? kShiftStepMb : kStepMb;
    const std::int64_t step = left ? size : -size;
    // Division drops the part step: from 1500, Left gives 2524 / 1024 = 2 steps, so 2048, while
    // Right gives 476 / -1024 = 0, so 0 before clamping.
    const std::int64_t amount = (std::int64_t{ReservedMb(disk)} + step) / step * step;
    return ClampReserve(disk, amount);
}

BarRatios Ratios(const StorageDiskInfo& disk)
{
    BarRatios r;
    const std::uint32_t total = Mb(disk.totalSize);
    if (total == 0)
        return r;
    // The wrap is relied upon: free one above total gives 4294967295, and the ratio check below
    // then rejects the record.
    const std::uint32_t occupied = total - Mb(disk.freeSize);  // wraps when free > total
    r.occupied = static_cast<double>(occupied) / total;
    r.reserved = static_cast<double>(ReservedMb(disk)) / total;
    r.data = static_cast<double>(Mb(disk.usedSize)) / total;
    if (r.occupied > 1 || r.reserved > 1 || r.data > 1)
        return BarRatios{};
    r.consistent = true;
    return r;
}

BarGeometry LayoutBar(const StorageDiskInfo& disk, const QRect& area)
{
    BarGeometry g;
    // The 6 is half of the 13 pixel height, which centres the bar vertically in the area.
    g.bar = QRect(area.x(), area.y() + area.height() / 2 - 6, std::max(area.width(), 0), kBarHeight);
    g.inner = g.bar.adjusted(1, 1, -1, -1);
    const int w = std::max(g.inner.width(), 0);
    const int right = g.inner.x() + w;
    const BarRatios r = Ratios(disk);
    if (area.width() > 0 && Mb(disk.totalSize) > 0)
        g.mbPerPixel = static_cast<double>(Mb(disk.totalSize)) / area.width();
    // With an inner width of 200 and ratios of 0.5 occupied, 0.25 data and 0.75 reserved, occupied
    // covers 0 to 100, data 50 to 100 and reserved 50 to 200, so the overlap is 50 wide.
    const auto px = [w](double ratio) { return std::clamp(static_cast<int>(w * ratio), 0, w); };
    const int occupied = px(r.occupied);
    // Data is drawn back from the right end of occupied, so a larger value would start left of the
    // inner bar.
    const int data = std::min(px(r.data), occupied);
    const int reserved = px(r.reserved);
    g.occupied = QRect(g.inner.x(), g.inner.y(), occupied, g.inner.height());
    g.data = QRect(g.inner.x() + occupied - data, g.inner.y(), data, g.inner.height());
    g.reserved = QRect(right - reserved, g.inner.y(), reserved, g.inner.height());
    g.overlap = g.occupied.intersected(g.reserved);
    return g;
}

BarLabels LayoutBarLabels(const BarGeometry& bar, const QRect& area, QSize usedText, QSize dataText, QSize freeText)
{
    BarLabels l;
    const int top = bar.bar.y() + bar.bar.height();
    const int bottom = area.y() + area.height();
    const int height = std::max(bottom - top, 0);
    const int innerRight = bar.inner.x() + std::max(bar.inner.width(), 0);
    const int occupiedRight = bar.occupied.x() + bar.occupied.width();
    l.used.region = QRect(bar.occupied.x(), top, bar.data.x() - bar.occupied.x(), height);
    l.data.region = QRect(bar.data.x(), top, bar.data.width(), height);
    l.free.region = QRect(occupiedRight, top, innerRight - occupiedRight, height);
    const int unionLeft = bar.inner.x();
    const int unionRight = innerRight;
    const auto place = [&](BarLabel& label, QSize size) {
        // A label that isn't shown still gets a text rectangle, so callers must test the flag; the
        // clash checks below do.
        label.shown = label.region.width() >= 1;
        label.text = CentredText(label.region, size);
        if (label.text.x() < unionLeft)
            label.text.moveLeft(unionLeft);
        else if (label.text.x() + label.text.width() > unionRight)
            label.text.moveLeft(unionRight - label.text.width());
    };
    place(l.used, usedText);
    place(l.data, dataText);
    place(l.free, freeText);

    // At most one pair is stacked, and used with data comes first; free is compared with data only
    // when that pair doesn't clash. Data is the upper text in both cases.
    if (l.used.shown && l.data.shown && l.used.text.intersects(l.data.text)) {
        Stack(l.data.text, l.used.text, bottom);
        // Keeps the upper text's left edge at least 3 pixels to the right of the lower one's: with
        // used at 10 and data at 11, data moves to 13.
        if (l.data.text.x() < l.used.text.x() + kPairSlack)
            l.data.text.moveLeft(l.used.text.x() + kPairSlack);
        l.used.paired = l.data.paired = true;
    } else if (l.data.shown && l.free.shown && l.data.text.intersects(l.free.text)) {
        Stack(l.data.text, l.free.text, bottom);
        // The mirror case: data's right edge must end at least 3 pixels before that of the free
        // text.
        const int freeRight = l.free.text.x() + l.free.text.width();
        if (freeRight < l.data.text.x() + l.data.text.width() + kPairSlack)
            l.data.text.moveLeft(freeRight - kPairSlack - l.data.text.width());
        l.data.paired = l.free.paired = true;
    }
    return l;
}

QRect ReservedLabelRect(const QRect& region, const QRect& inner, QSize text)
{
    const int bottom = region.y() + region.height() - 10;
    QRect r(region.x() - text.width() / 2, bottom - text.height(), text.width(), text.height());
    const int innerRight = inner.x() + std::max(inner.width(), 0);
    if (r.x() + r.width() > innerRight)
        r.moveLeft(innerRight - r.width());
    // Tested last so that the left edge wins when the text is wider than the inner bar.
    if (r.x() < inner.x())
        r.moveLeft(inner.x());
    return r;
}

QString MessageCaption()
{
    return LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell"));
}

QString DisplayName(const QString& name)
{
    return name.isEmpty() ? QString() : name.toUpper().chopped(1);
}

QString SizeLabel(const QString& legend, std::uint32_t megabytes)
{
    // The two-argument arg replaces both places in one pass, so a percent sign followed by a digit
    // in the legend isn't filled in again. 1536 MB reads 1.5.
    return QStringLiteral("%1: %2 GB").arg(legend, QString::number(megabytes / 1024.0, 'f', 1));
}

QString DiskSizeText(std::uint32_t totalMb)
{
    return QStringLiteral("%1 GB").arg(totalMb / 1024);
}

QString SplitDuration(const QString& duration)
{
    // Only the first tilde splits: "10:00 ~ 12:00" becomes "10:00" and "12:00" on two lines, and a
    // text without a tilde comes back unchanged.
    const qsizetype split = duration.indexOf(u'~');
    if (split < 0)
        return duration;
    const auto blankOrTilde = [](QChar c) { return c == u' ' || c == u'\t' || c == u'~'; };
    qsizetype end = split;
    while (end > 0 && blankOrTilde(duration[end - 1]))
        --end;
    qsizetype start = split + 1;
    while (start < duration.size() && blankOrTilde(duration[start]))
        ++start;
    return duration.left(end) + u'\n' + duration.mid(start);
}

StatusKind StatusOf(const StorageDiskInfo& disk)
{
    // An error outranks the size check. lastError is cast because kInitFailed has its top bit set
    // and would read as negative in a signed field.
    if (disk.lastError != 0)
        return static_cast<std::uint32_t>(disk.lastError) == kInitFailed ? StatusKind::InitFailed
                                                                        : StatusKind::DriveError;
    return Ratios(disk).consistent ? StatusKind::Duration : StatusKind::Initializing;
}

std::int64_t LeadingNumber(const QString& text, int maxChars)
{
    const QStringView t = QStringView(text).left(std::max(maxChars, 0));
    // The cut comes first, so leading blanks and the sign use up maxChars as well.
    qsizetype i = 0;
    while (i < t.size() && t[i].isSpace())
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    std::int64_t v = 0;
    // Capping after every digit keeps v * 10 far from overflow however many digits follow;
    // "99999999999" reads 2147483647.
    constexpr std::int64_t kCap = std::numeric_limits<std::int32_t>::max();
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
        v = std::min(v * 10 + (t[i].unicode() - u'0'), kCap);
    return negative ? -v : v;
}

int DaysFromText(const QString& text)
{
    return static_cast<int>(std::max<std::int64_t>(LeadingNumber(text, 14), 1));
}

AdvancedSeed SeedAdvanced(const std::vector<StorageDiskInfo>& disks, const CameraList* cameras)
{
    AdvancedSeed s;
    // Zero marks that no camera has given a bitrate yet; the first positive one is taken, and 1000
    // stands in if there is none.
    s.bitratePerChannel = 0;
    if (!disks.empty()) {
        // The first disk speaks for all. The interval goes from seconds to whole minutes, so 30
        // seconds becomes 0 and is then replaced by 60 minutes.
        s.fileSize = disks.front().fileSize;
        s.interval = disks.front().generationInterval / 60;
    }
    if (cameras) {
        s.channels = static_cast<int>(std::min<std::size_t>(cameras->size(), std::numeric_limits<int>::max()));
        for (const auto& camera : *cameras) {
            if (!camera)
                continue;
            const int bitrate = camera->GetBitrate(kRecordingStreamSet, camera->GetCurrentStream(kRecordingStreamSet));
            if (bitrate > 0) {
                s.bitratePerChannel = bitrate;
                break;
            }
        }
    }
    if (s.channels < 1)
        s.channels = 50;
    if (s.interval < 1)
        s.interval = 60;
    if (s.fileSize < 1)
        s.fileSize = 10240;
    if (s.bitratePerChannel <= 0)
        s.bitratePerChannel = 1000;
    return s;
}

std::int64_t RecordingSize(std::int64_t kbps, std::int64_t minutes)
{
    // Two factors of at most 2147483647 have a product that still fits in 64 bits.
    constexpr std::int64_t kCap = std::numeric_limits<std::int32_t>::max();
    kbps = std::clamp<std::int64_t>(kbps, 0, kCap);
    minutes = std::clamp<std::int64_t>(minutes, 0, kCap);
    // 1000 kbps for 60 minutes is 3600000 kilobits, or 450000 kilobytes, which gives 439 MB after
    // truncation.
    return static_cast<std::int64_t>(static_cast<double>(kbps * minutes) * 60.0 / 8.0 / 1024.0);
}

std::vector<StorageDiskInfo> MergeRefresh(const std::vector<StorageDiskInfo>& mine,
                                          const std::vector<StorageDiskInfo>& fresh)
{
    std::vector<StorageDiskInfo> out;
    out.reserve(fresh.size());
    // Each of the user's records is used once, so disks with equal names are paired in order
    // instead of all taking the first one's edits.
    std::vector<bool> taken(mine.size(), false);
    for (const StorageDiskInfo& disk : fresh) {
        StorageDiskInfo merged = disk;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            if (taken[i] || mine[i].name != disk.name)
                continue;
            taken[i] = true;
            // Starts from the user's record and overwrites what was measured, so a field not
            // listed below keeps the user's value. The result follows the order of fresh; disks
            // missing there are dropped.
            merged = mine[i];
            merged.totalSize = disk.totalSize;
            merged.usedSize = disk.usedSize;
            merged.freeSize = disk.freeSize;
            merged.duration = disk.duration;
            merged.givenDuration = disk.givenDuration;
            merged.lastError = disk.lastError;
            merged.noData = disk.noData;
            merged.nameCut = disk.nameCut;
            break;
        }
        out.push_back(std::move(merged));
    }
    return out;
}

FormatNameCheck CheckFormatName(const StorageDiskInfo& disk)
{
    if (disk.name.isEmpty())
        return FormatNameCheck::Empty;
    if (disk.nameCut)
        return FormatNameCheck::Cut;
    for (QChar c : disk.name) {
        // The test runs per UTF-16 unit, so half of a surrogate pair can't be judged alone and is
        // refused. An embedded NUL would end the name early, as the command is NUL-terminated.
        if (c.unicode() == 0 || c.isSurrogate() || !platform::AnsiHolds(c.unicode()))
            return FormatNameCheck::NotEncodable;
    }
    return FormatNameCheck::Ok;
}

QByteArray FormatCommandBytes(const QString& name)
{
    QByteArray bytes = platform::ToAnsi(name);
    // Appended explicitly because the terminator QByteArray keeps internally isn't counted in its
    // size.
    bytes.append('\0');
    return bytes;
}

std::optional<QString> CheckFtpFolder(const QString& folder)
{
    // An empty folder is a valid answer and differs from nullopt, which means refused.
    if (folder.isEmpty())
        return QString();
    for (QChar c : folder) {
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    // The length limit applies to the cleaned form: "/a//b/../c/" is measured as "/a/c".
    const QString cleaned = QDir::cleanPath(folder);
    if (cleaned.size() > kFtpFolderMax)
        return std::nullopt;
    return cleaned;
}

}  // namespace storagerules
