#pragma once
// The system page's rules without widgets: the recorder's time information
// as it reads it, the time-zone items and their matching, the documents it
// sends (time settings, NTP synchronisation now), the channel count taken
// from a version text, and the firmware image with its 12-byte header.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

namespace systemrules {

// ---- Version ---------------------------------------------------------------------

// A version reply that carries no version: it changes nothing shown.
bool IsNoVersionReply(const QString& reply);

// The recorder's channel count from its version text: the number that
// begins at character 17 (0 when there is none); 100 stands for 9.
int ChannelCountOfVersion(const QString& version);

// ---- Time information ----------------------------------------------------------------

inline constexpr int kZoneTextChars = 259;  // longer offset and name texts are cut
inline constexpr int kRegionColumn = 13;    // where the name begins in "(GMT +hh:mm) name"

struct TimeZoneEntry {
    QString offset;
    QString name;
    int dst = 0;
};

// "(GMT " + offset + ") " + name, or the name alone without an offset.
QString ZoneItemText(const TimeZoneEntry& zone);

struct TimeInformation {
    std::optional<int> dst;
    std::optional<int> ntpSync;
    std::optional<QString> ntpServer;
    // The recorder's clock; fields not given stay 0.
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    QString gmt;
    QString region;
    std::vector<TimeZoneEntry> zones;  // in document order; empty zones skipped
};

// Reads the time information reply (root element of any name). False when
// the text is not XML.
bool ParseTimeInformation(const QString& reply, TimeInformation* out);

// The combo item to select after a refresh: the first whose text from
// kRegionColumn on is the region, when both texts are given; else 0.
int RegionItem(const std::vector<QString>& items, const QString& gmt, const QString& region);

// The zone of a chosen item: the first entry whose item text equals the
// chosen text, else the entry at the chosen index; -1 for none.
int ZoneOfItemText(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index);

// The zone the time settings name: the first entry whose name equals the
// chosen text from kRegionColumn on, else the chosen index; -1 for none.
int ZoneOfItemRegion(const std::vector<TimeZoneEntry>& zones, const QString& itemText, int index);

// ---- Documents sent -----------------------------------------------------------------

struct TimeSettings {
    QString offset;  // the zone's texts; empty without a zone
    QString name;
    bool dst = false;
    bool ntpSync = false;
    QString server;
    QDate date;
    QTime time;
    bool zoneChanged = false;
};

// The full time-settings document (kelm 2632). Texts are escaped; the date
// and time are left out when either is not valid.
QString TimeSettingsXML(const TimeSettings& settings);
// The settings with their date and time moved on by that many milliseconds
// (a running clock went on while they waited); an invalid time is kept.
TimeSettings MovedOn(const TimeSettings& settings, qint64 ms);
// The NTP synchronisation-now document (kelm 2632).
QString NtpSyncNowXML(const QString& server);

// ---- Firmware -----------------------------------------------------------------------

inline constexpr std::int64_t kMaxFirmwareFileSize = 52428800;
inline constexpr int kFirmwareHeaderSize = 12;
inline constexpr int kChannelTagOffset = 9;

// Sum of the little-endian 32-bit words, then of the trailing bytes taken
// as signed 8-bit values, with 32-bit wrap-around.
std::uint32_t FirmwareChecksum(const unsigned char* bytes, std::size_t count);

// The version word of an image from its path: the fields after the last
// "_", separated by ".", into A.B.C.D (defaults 1.0.0.1).
std::uint32_t ParseFirmwareVersion(const QString& path);

// The first 12 bytes of a file carry the model tag.
bool IsModelTagged(const QByteArray& head);
// The channel number of a model-tagged head (byte 9 on; 0 when none).
int TaggedChannelNumber(const QByteArray& head);

enum class FirmwareCheck { Ready, OpenFailed, TooBig, ChannelMismatch, TooShort };

struct FirmwareImage {
    QByteArray payload;       // header and image, as sent
    std::uint32_t imageSize = 0;
    bool tagged = false;
};

// Reads the file and builds what is sent: a model-tagged file gets the
// header over its own first 12 bytes, any other file a header in front.
FirmwareCheck PrepareFirmware(const QString& path, int channelCount, FirmwareImage* out);

}  // namespace systemrules
