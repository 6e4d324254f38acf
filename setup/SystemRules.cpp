/*
 * Holds the rules for time-zone items, the time synchronisation request and firmware images as
 * free functions that keep nothing between calls. The zone functions translate between item texts
 * and entries of the zone list, relying on the name starting at a fixed column. PrepareFirmware
 * ties the firmware functions together: it reads the file, checks the channel number of a tagged
 * one, and writes size, checksum and version into the first 12 bytes of what is sent.
 */
#include "setup/SystemRules.h"

#include <QLatin1StringView>

#include "common/XmlEscape.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "view/ConnectionRules.h"

namespace systemrules {

namespace {

constexpr std::uint32_t kNoUnderscoreVersion = 0;
constexpr std::uint32_t kBareUnderscoreVersion = 0x10000001;
constexpr QLatin1StringView kModelTag("Basalt");

// Writes byte by byte, so the order does not depend on the host: 0x10000001 becomes 01 00 00 10.
// The caller provides four writable bytes.
void PutLe32(char* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The head as a text: up to the first zero byte, at most 12 bytes.
QByteArray HeadText(const QByteArray& head)
{
    QByteArray text = head.left(kFirmwareHeaderSize);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

}  // namespace

// ---- Version ---------------------------------------------------------------------

bool IsNoVersionReply(const QString& reply) { return reply == QStringLiteral("<holidays/>"); }

int ChannelCountOfVersion(const QString& version) { return connection::ChannelCountFromVersion(version).value_or(0); }

// ---- Time information ----------------------------------------------------------------

QString ZoneItemText(const TimeZoneEntry& zone)
{
    if (zone.offset.isEmpty())
        return zone.name;
    return QStringLiteral("(GMT ") + zone.offset + QStringLiteral(") ") + zone.name;
}

// The gmt text is only tested for being empty and takes no part in the match. In "(GMT +01:00)
// Paris" the prefix fills columns 0 to 12, so the name starts at 13. A result of 0 means either
// the first item or no match.
int RegionItem(const std::vector<QString>& items, const QString& gmt, const QString& region)
{
    if (gmt.isEmpty() || region.isEmpty())
        return 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].size() >= kRegionColumn && QStringView(items[i]).mid(kRegionColumn) == region)
            return static_cast<int>(i);
    return 0;
}

// Comparing whole item texts keeps apart two zones that share a name but differ in offset; among
// identical texts the first wins.
int ZoneOfItemText(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index)
{
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (ZoneItemText(zones[i]) == itemText)
            return static_cast<int>(i);
    return index >= 0 && static_cast<std::size_t>(index) < zones.size() ? index : -1;
}

// Compares names alone, so of two zones with one name the first is taken whatever its offset. A
// text shorter than the column yields an empty region.
int ZoneOfItemRegion(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index)
{
    const QString region = itemText.size() >= kRegionColumn ? itemText.mid(kRegionColumn) : QString();
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].name == region)
            return static_cast<int>(i);
    return index >= 0 && static_cast<std::size_t>(index) < zones.size() ? index : -1;
}

// ---- Documents sent -----------------------------------------------------------------

QString NtpSyncNowXML(const QString& server)
{
    // The server text is escaped so that a character such as & or < cannot break the document.
    return QStringLiteral("<time_settings><NTP><sync_now>1</sync_now><server>") + XmlEscape(server) +
           QStringLiteral("</server></NTP></time_settings>");
}

// ---- Firmware -----------------------------------------------------------------------

std::uint32_t FirmwareChecksum(const unsigned char* bytes, std::size_t count)
{
    if (!bytes)
        return 0;
    std::uint32_t sum = 0;
    const std::size_t words = count / 4;
    for (std::size_t i = 0; i < words; ++i) {
        const unsigned char* w = bytes + 4 * i;
        // Assembled from single bytes, so the data needs no alignment and the sum is the same on
        // any host.
        sum += static_cast<std::uint32_t>(w[0]) | (static_cast<std::uint32_t>(w[1]) << 8) |
               (static_cast<std::uint32_t>(w[2]) << 16) | (static_cast<std::uint32_t>(w[3]) << 24);
    }
    // Sign extension makes a trailing byte of 0x80 or more lower the sum: the bytes 01 00 00 00 FF
    // give 1 + 0xFFFFFFFF, which wraps to 0.
    for (std::size_t i = words * 4; i < count; ++i)
        sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(bytes[i])));
    return sum;
}

std::uint32_t ParseFirmwareVersion(const QString& path)
{
    const qsizetype underscore = path.lastIndexOf(QChar('_'));
    if (underscore < 0)
        return kNoUnderscoreVersion;
    if (underscore == path.size() - 1)
        return kBareUnderscoreVersion;
    std::optional<std::int32_t> fields[4];
    std::size_t next = 0;
    bool fieldStart = true;
    // Reads a number only at the start of a field and stops after four, so "x_2.3.4.5.bin" gives
    // 0x20304005 and the extension is not looked at. Consecutive dots make no empty field: in
    // "2..4" the 4 becomes the second one.
    for (qsizetype i = underscore + 1; i < path.size() && next < 4; ++i) {
        if (path[i] == QChar('.')) {
            fieldStart = true;
            continue;
        }
        if (!fieldStart)
            continue;
        fieldStart = false;
        // The reader is given the whole rest of the path, not a field cut at the dot, so it must
        // stop at the dot by itself.
        const std::int32_t value = platform::LenientInt32(QStringView(path).mid(i));
        // A value of -1 takes no slot, so the next field moves up into its place.
        if (value != -1)
            fields[next++] = value;
    }
    const auto a = static_cast<std::uint32_t>(fields[0].value_or(1));
    const auto b = static_cast<std::uint32_t>(fields[1].value_or(0));
    const auto c = static_cast<std::uint32_t>(fields[2].value_or(0));
    const auto d = static_cast<std::uint32_t>(fields[3].value_or(1));
    // The fields get 4, 8, 8 and 12 bits and larger values lose their upper bits: a first field of
    // 17 is packed as 1, a second of 256 as 0.
    return (a << 28) | ((b & 0xFF) << 20) | ((c & 0xFF) << 12) | (d & 0xFFF);
}

bool IsModelTagged(const QByteArray& head) { return HeadText(head).contains(QByteArray(kModelTag.data(), kModelTag.size())); }

int TaggedChannelNumber(const QByteArray& head)
{
    // At most the three bytes 9 to 11 are left here, and a zero byte ends the number earlier.
    const QByteArray field = head.left(kFirmwareHeaderSize).mid(kChannelTagOffset);
    const qsizetype nul = field.indexOf('\0');
    return platform::LenientInt32(QString::fromLatin1(nul >= 0 ? field.left(nul) : field));
}

FirmwareCheck PrepareFirmware(const QString& path, int channelCount, FirmwareImage* out)
{
    if (!out)
        return FirmwareCheck::OpenFailed;
    *out = FirmwareImage();
    // The operator may name anything: a device or a FIFO is refused without
    // waiting, and no more than the largest image is ever read.
    QByteArray file;
    switch (platform::ReadRegularFile(path, kMaxFirmwareFileSize, &file)) {
    case platform::UserFileRead::Ok:
        break;
    case platform::UserFileRead::TooBig:
        return FirmwareCheck::TooBig;
    default:
        return FirmwareCheck::OpenFailed;
    }
    // Taken before the file's bytes are moved into the payload, since both tag checks need the
    // original head.
    const QByteArray head = file.left(kFirmwareHeaderSize);
    const bool tagged = IsModelTagged(head);
    if (tagged && TaggedChannelNumber(head) != channelCount)
        return FirmwareCheck::ChannelMismatch;
    // Guarantees 12 bytes for the header writes below and keeps the size subtraction from going
    // negative. The channel check comes first, so a short file with another channel number reports
    // the mismatch.
    if (tagged && file.size() < kFirmwareHeaderSize)
        return FirmwareCheck::TooShort;

    QByteArray payload;
    if (tagged) {
        payload = std::move(file);
    } else {
        // Room for the header goes in front, so no file byte is overwritten. A 1000-byte untagged
        // file gives a payload of 1012 and an image size of 1000; a tagged one gives 1000 and 988.
        payload = QByteArray(kFirmwareHeaderSize, '\0');
        payload += file;
    }
    const auto imageSize = static_cast<std::uint32_t>(payload.size() - kFirmwareHeaderSize);
    const auto* image = reinterpret_cast<const unsigned char*>(payload.constData()) + kFirmwareHeaderSize;
    // The three words fill the 12 bytes exactly and replace the tag, so the payload no longer
    // shows whether the file had one; the tagged flag carries that on. The checksum covers the
    // image without the header.
    PutLe32(payload.data(), imageSize);
    PutLe32(payload.data() + 4, FirmwareChecksum(image, imageSize));
    PutLe32(payload.data() + 8, ParseFirmwareVersion(path));
    out->payload = std::move(payload);
    out->imageSize = imageSize;
    out->tagged = tagged;
    return FirmwareCheck::Ready;
}

}  // namespace systemrules
