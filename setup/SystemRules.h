#pragma once
// The system page's rules without widgets: the time-zone items and their
// matching, the NTP synchronisation-now document it sends, the channel count
// taken from a version text, and the firmware image with its 12-byte header.
// The time information it reads and the time settings it writes are the
// write document's (view/writes/TimeSettings.h).

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>
#include <vector>

#include "view/writes/TimeSettings.h"

namespace systemrules {

// ---- Version ---------------------------------------------------------------------

// A version reply that carries no version: it changes nothing shown.
bool IsNoVersionReply(const QString& reply);

// The recorder's channel count from its version text: the number that
// begins at character 17 (0 when there is none); 100 stands for 9.
int ChannelCountOfVersion(const QString& version);

// ---- Time information ----------------------------------------------------------------

inline constexpr int kRegionColumn = 13;    // where the name begins in "(GMT +hh:mm) name"

// The recorder's time information and the settings the page shows are the
// time settings' write document's (view/writes/TimeSettings.h).
using writedocs::kZoneTextChars;
using writedocs::MovedOn;
using writedocs::ParseTimeInformation;
using writedocs::TimeInformation;
using writedocs::TimeSettings;
using writedocs::TimeZoneEntry;

// "(GMT " + offset + ") " + name, or the name alone without an offset.
QString ZoneItemText(const TimeZoneEntry& zone);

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
