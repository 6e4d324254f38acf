#include "setup/SystemRules.h"

#include <QLatin1StringView>

#include "common/XmlEscape.h"
#include "common/XmlHelpers.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "view/ConnectionRules.h"

namespace systemrules {

namespace {

constexpr std::uint32_t kNoUnderscoreVersion = 0;
constexpr std::uint32_t kBareUnderscoreVersion = 0x10000001;
constexpr QLatin1StringView kModelTag("Basalt");

QString CutZoneText(const QString& text)
{
    return text.left(kZoneTextChars);
}

// The text of the node the XPath selects below `root`; none when absent.
std::optional<QString> TextAt(const XmlNode& node, QStringView xpath)
{
    XmlNode found;
    if (SelectSingleNode(node, xpath, &found) != S_OK || !found)
        return std::nullopt;
    return found.Text();
}

std::optional<int> NumberAt(const XmlNode& node, QStringView xpath)
{
    const std::optional<QString> text = TextAt(node, xpath);
    if (!text)
        return std::nullopt;
    return platform::LenientInt32(*text);
}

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

bool ParseTimeInformation(const QString& reply, TimeInformation* out)
{
    if (!out)
        return false;
    *out = TimeInformation();
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return false;
    const XmlNode root = document.DocumentElement();
    if (!root)
        return false;
    out->dst = NumberAt(root, u"./DST");
    out->ntpSync = NumberAt(root, u"./NTP/sync");
    out->ntpServer = TextAt(root, u"./NTP/server");
    out->day = NumberAt(root, u"./date/day").value_or(0);
    out->month = NumberAt(root, u"./date/month").value_or(0);
    out->year = NumberAt(root, u"./date/year").value_or(0);
    out->hour = NumberAt(root, u"./time/hour").value_or(0);
    out->minute = NumberAt(root, u"./time/min").value_or(0);
    out->second = NumberAt(root, u"./time/sec").value_or(0);
    out->gmt = TextAt(root, u"./time_zone/GMT").value_or(QString());
    out->region = TextAt(root, u"./time_zone/Region").value_or(QString());
    std::vector<XmlNode> zones;
    SelectNodesToVector(root, u"./time_zone/zones/*", &zones);
    for (const XmlNode& zone : zones) {
        const std::optional<QString> offset = TextAt(zone, u"./offset");
        const std::optional<QString> name = TextAt(zone, u"./name");
        if (!offset && !name)
            continue;
        TimeZoneEntry entry;
        entry.offset = CutZoneText(offset.value_or(QString()));
        entry.name = CutZoneText(name.value_or(QString()));
        entry.dst = NumberAt(zone, u"./dst").value_or(0);
        out->zones.push_back(std::move(entry));
    }
    return true;
}

int RegionItem(const std::vector<QString>& items, const QString& gmt, const QString& region)
{
    if (gmt.isEmpty() || region.isEmpty())
        return 0;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].size() >= kRegionColumn && QStringView(items[i]).mid(kRegionColumn) == region)
            return static_cast<int>(i);
    return 0;
}

int ZoneOfItemText(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index)
{
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (ZoneItemText(zones[i]) == itemText)
            return static_cast<int>(i);
    return index >= 0 && static_cast<std::size_t>(index) < zones.size() ? index : -1;
}

int ZoneOfItemRegion(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index)
{
    const QString region = itemText.size() >= kRegionColumn ? itemText.mid(kRegionColumn) : QString();
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].name == region)
            return static_cast<int>(i);
    return index >= 0 && static_cast<std::size_t>(index) < zones.size() ? index : -1;
}

// ---- Documents sent -----------------------------------------------------------------

QString TimeSettingsXML(const TimeSettings& s)
{
    const auto n = [](int v) { return QString::number(v); };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    QString xml;
    xml += QStringLiteral("<time_settings><time_zone><GMT>") + XmlEscape(s.offset);
    xml += QStringLiteral("</GMT><Region>") + XmlEscape(s.name);
    xml += QStringLiteral("</Region></time_zone><DST>") + flag(s.dst);
    xml += QStringLiteral("</DST><NTP><sync>") + flag(s.ntpSync);
    xml += QStringLiteral("</sync><server>") + XmlEscape(s.server);
    xml += QStringLiteral("</server></NTP>");
    // A clock nobody knows is not set.
    if (s.date.isValid() && s.time.isValid()) {
        xml += QStringLiteral("<date><day>") + n(s.date.day());
        xml += QStringLiteral("</day><month>") + n(s.date.month());
        xml += QStringLiteral("</month><year>") + n(s.date.year());
        xml += QStringLiteral("</year></date><time><hour>") + n(s.time.hour());
        xml += QStringLiteral("</hour><min>") + n(s.time.minute());
        xml += QStringLiteral("</min><sec>") + n(s.time.second());
        xml += QStringLiteral("</sec></time>");
    }
    xml += QStringLiteral("<tz_change>") + flag(s.zoneChanged);
    xml += QStringLiteral("</tz_change></time_settings>");
    return xml;
}

TimeSettings MovedOn(const TimeSettings& settings, qint64 ms)
{
    if (!settings.date.isValid() || !settings.time.isValid())
        return settings;
    // As a plain clock reading: no zone rules move it.
    const QDateTime moved = QDateTime(settings.date, settings.time, Qt::UTC).addMSecs(ms);
    TimeSettings out = settings;
    out.date = moved.date();
    out.time = moved.time();
    return out;
}

QString NtpSyncNowXML(const QString& server)
{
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
        sum += static_cast<std::uint32_t>(w[0]) | (static_cast<std::uint32_t>(w[1]) << 8) |
               (static_cast<std::uint32_t>(w[2]) << 16) | (static_cast<std::uint32_t>(w[3]) << 24);
    }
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
    for (qsizetype i = underscore + 1; i < path.size() && next < 4; ++i) {
        if (path[i] == QChar('.')) {
            fieldStart = true;
            continue;
        }
        if (!fieldStart)
            continue;
        fieldStart = false;
        const std::int32_t value = platform::LenientInt32(QStringView(path).mid(i));
        if (value != -1)
            fields[next++] = value;
    }
    const auto a = static_cast<std::uint32_t>(fields[0].value_or(1));
    const auto b = static_cast<std::uint32_t>(fields[1].value_or(0));
    const auto c = static_cast<std::uint32_t>(fields[2].value_or(0));
    const auto d = static_cast<std::uint32_t>(fields[3].value_or(1));
    return (a << 28) | ((b & 0xFF) << 20) | ((c & 0xFF) << 12) | (d & 0xFFF);
}

bool IsModelTagged(const QByteArray& head) { return HeadText(head).contains(QByteArray(kModelTag.data(), kModelTag.size())); }

int TaggedChannelNumber(const QByteArray& head)
{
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
    const QByteArray head = file.left(kFirmwareHeaderSize);
    const bool tagged = IsModelTagged(head);
    if (tagged && TaggedChannelNumber(head) != channelCount)
        return FirmwareCheck::ChannelMismatch;
    if (tagged && file.size() < kFirmwareHeaderSize)
        return FirmwareCheck::TooShort;

    QByteArray payload;
    if (tagged) {
        payload = std::move(file);
    } else {
        payload = QByteArray(kFirmwareHeaderSize, '\0');
        payload += file;
    }
    const auto imageSize = static_cast<std::uint32_t>(payload.size() - kFirmwareHeaderSize);
    const auto* image = reinterpret_cast<const unsigned char*>(payload.constData()) + kFirmwareHeaderSize;
    PutLe32(payload.data(), imageSize);
    PutLe32(payload.data() + 4, FirmwareChecksum(image, imageSize));
    PutLe32(payload.data() + 8, ParseFirmwareVersion(path));
    out->payload = std::move(payload);
    out->imageSize = imageSize;
    out->tagged = tagged;
    return FirmwareCheck::Ready;
}

}  // namespace systemrules
