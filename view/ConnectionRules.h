#pragma once
// What the connection routines read from a recorder's replies and write for
// it, without widgets or threads: the channel count, the recorder's clock,
// the camera records of its servers configuration, the relay clients, its
// network settings, the time document, MPEG-TS destinations and the stream
// settings it reports. Every reader is strict: a value that is not a
// well-formed number is never taken as 0 unless the rule below says so.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/XmlHelpers.h"

class CClientSettings;

namespace connection {

// ---- Version reply (2672) and clock reply (2631) ------------------------------

// The channel count: the decimal number that begins at index 17 of the reply
// (100 counts as 9). None when no digit stands there.
std::optional<int> ChannelCountFromVersion(QStringView reply);

// The recorder's local time from the first "<day>", "<month>", "<year>",
// "<hour>", "<min>" and "<sec>" of the reply, each followed by a decimal
// number. None when one is missing or the values are not a calendar time.
std::optional<QDateTime> RecorderTimeFromReply(QStringView reply);

// Whole minutes between the two times (truncated, never negative).
qint64 WholeMinutesApart(const QDateTime& a, const QDateTime& b);

// The time-difference notice shows when the clocks are more than 10 minutes
// apart and the user has not asked to hide it.
bool ShouldShowTimeDifference(const QDateTime& recorder, const QDateTime& pc, int noDisplayTimeDiff);

// The recorder's start time from the text of `start_time`: day, month, year,
// hour, minute and second as decimal numbers at characters 0, 3, 6, 12, 15
// and 18. None for a short text or values that are not a calendar time.
std::optional<QDateTime> StartTimeFromText(QStringView text);
// The same from a servers-configuration document (its root's `start_time`).
std::optional<QDateTime> StartTimeFromConfiguration(const XmlDocument& document);

// ---- Servers configuration (2608) ------------------------------------------------

// A relay a camera element names, with what the element says about it (an
// empty text keeps the relay's value).
struct RelayUpdate {
    QString name;
    QString address;
    QString port;
    QString login;
    QString password;
};

struct CameraBuild {
    CameraList cameras;
    std::vector<QString> groups;       // group names in first-use order
    std::vector<RelayUpdate> relays;   // one entry per camera with a relay, in order
    bool adminAdded = false;           // a camera's users lacked "admin"
};

// The reader of a camera's `rec_cfg` element (the recording settings).
using RecordSettingsReader = std::function<void(const XmlNode& recCfg, CCameraInfo* camera)>;

// The text the routine parses: a reply that is exactly "<holidays/>" is not a
// configuration and becomes "Unknown" (which does not parse).
QString ConfigurationText(const QString& reply);

// One record per `server` element (document order) for the first
// min(count, channelCount) of them.
CameraBuild BuildCameras(const XmlDocument& document, int channelCount, const RecordSettingsReader& readRecordSettings);

// ---- Relay clients (2610) ------------------------------------------------------------

// The largest number of distinct client addresses (other than 127.0.0.1) of
// any relay with a decimal `id`; 0 without relays. None when the reply does
// not parse.
std::optional<int> RelayClientCount(QStringView reply);

// ---- Recorder network settings (2627) ---------------------------------------------

// The ports the reply names (a valid value only): a port it does not name
// keeps the value the client holds, which is the port it connects to at the
// next start; taking a built-in default in its place would lose it.
struct RecorderNetwork {
    std::optional<QString> portControl;
    std::optional<QString> portRelay;
    std::optional<QString> portHttp;
    std::optional<int> enableRtsp;
    std::optional<QString> portRtsp;
    bool hasRoot = false;  // the DNS and IP values below were read
    int dnsAutomatic = 0;
    QString primDns;
    QString secDns;
    int ipMode = 0;
    QString localIp;
    QString localGat;
    QString localSub;
};

// A port value outside 1..65535 (or not a number) counts as not named; a port
// is kept without leading zeros.
RecorderNetwork ParseRecorderNetwork(QStringView reply);
// The ports the reply named; DNS and IP values only when the reply had a root.
void ApplyRecorderNetwork(const RecorderNetwork& network, CClientSettings* settings);

// ---- Values checked before they go to the recorder -----------------------------------

// What is wrong with the first field that is not acceptable, naming it by the
// network page's label ("Base Port: ..."); empty when all are: ports 1..65535
// (the RTSP port only when RTSP is on), flags 0 or 1, dotted IPv4 addresses
// where the mode uses them (netinput's reading), and a network document that
// parses with root `network`. With `shown` (what the page was handed: the
// recorder's values) only what the operator changed is checked: a field that
// holds what the recorder gave (none, or its own spelling) goes back as the
// recorder holds it, and is checked only where the operator changed the mode
// that uses it (RTSP on, fixed DNS, fixed IP).
QString CheckNetworkValues(const CClientSettings& settings, QStringView networkXml,
                           const CClientSettings* shown = nullptr);

// ---- Time (2692) -------------------------------------------------------------------

QString TimeSettingsDocument(const QDateTime& local);

// ---- MPEG-TS destinations -----------------------------------------------------------

// Stores each `server` element's `dest` in the first camera whose address,
// port and channel equal its `addr` (ignoring case). The number of cameras
// changed; -1 when the text does not parse.
int ApplyMpegTsDestinations(QStringView text, CameraList& cameras);

// ---- Stream settings (2613) -----------------------------------------------------------

// Fills the recorder's stream settings into the cameras (`server` id n is the
// camera at position n - 1): the values only where a set has none, the RTSP
// flag and the capability limits always. Values that are not numbers are
// skipped.
void FillVideoSettings(const XmlNode& root, CameraList& cameras);

}  // namespace connection
