#pragma once
// The camera information windows without widgets: the camera's identity as a
// window shows it, the statistics request for the open windows (kelm 2681)
// and its reply, the texts a window shows for one refresh, and the address of
// the camera's own web set-up page (from the camera's address, or from the
// recorder's set-up context replies, kelm 2625 and 2626).
//
// Replies come from the recorder: a reply that does not parse, or has no
// root, gives nothing (the windows keep what they show). Numbers are read
// strictly (blanks around them allowed); a number that does not read is not
// taken. Texts longer than their field are cut to the field's room. A web
// page address is only ever an http address of a plain host name or IP
// address and a port 1 to 65535; anything else opens nothing.

#include <QString>
#include <QStringView>
#include <QUrl>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/WinTypes.h"

class CCameraInfo;

namespace statswindow {

inline constexpr int kStreams = 4;
inline constexpr int kRefreshMs = 1000;      // the view's timer while a window is open
inline constexpr int kFastStopWaitMs = 100;  // the update thread at shutdown
// Room of the text fields, the terminator included (at most room - 1 kept).
inline constexpr int kLongText = 256;
inline constexpr int kShortText = 50;
inline constexpr int kProtocolText = 20;

// What a window shows of the camera, taken from its record when it opens.
struct CameraDescriptor {
    LONG key = 0;
    int addressKind = 0;  // 0 native, 1 RTSP, 2 ONVIF
    QString serverText;   // native "address:port:channel", otherwise the address
    QString address;
    QString name;
    QString mediaProtocol;  // the transport text
    int port = 0;
    int channel = 0;      // counted from 1, as the record holds it
    friend bool operator==(const CameraDescriptor&, const CameraDescriptor&) = default;
};

// The descriptor of a camera record; a null record gives the key alone.
CameraDescriptor DescribeCamera(const CCameraInfo* camera, LONG key);

struct StreamStatistics {
    bool present = false;
    QString videoCodec;
    QString resolution;
    int frameRate = 0;
    int videoBitrate = 0;
    int audioBitrate = 0;
    friend bool operator==(const StreamStatistics&, const StreamStatistics&) = default;
};

// What the recorder reported of one camera; all zero and empty at first and
// after a failed request.
struct CameraStatistics {
    bool connected = false;
    QString model;
    QString firmware;
    std::array<StreamStatistics, kStreams> streams;
    QString audioCodec;
    int audioSampleRate = 0;
    friend bool operator==(const CameraStatistics&, const CameraStatistics&) = default;
};

// "<server_list>\n" then "<server id=\"key\">server text</server>" for each
// camera in the order given, then "</server_list>"; the texts escaped.
struct RequestedCamera {
    LONG key = 0;
    QString serverText;
};
QString BuildStatisticsRequest(const std::vector<RequestedCamera>& cameras);

// The statistics of every server element ("//server") by its id attribute (a
// decimal key, signed or unsigned 32-bit; elements without one are skipped;
// a later element of the same key wins). Streams are read only of a connected
// camera; a stream whose id is not 0 to 3 is skipped. None when the reply
// does not parse or has no root.
std::optional<std::map<LONG, CameraStatistics>> ParseStatisticsReply(QStringView reply);

// ---- What a window shows ------------------------------------------------------------------

// The words a window takes from the language file.
struct WindowWords {
    QString captionPrefix = QStringLiteral("Camera Information - ");
    QString port = QStringLiteral("Port");
    QString channel = QStringLiteral("Channel");
};

struct StreamRowTexts {
    QString codec;
    QString resolution;
    QString frameRate;
    QString bitrate;
    friend bool operator==(const StreamRowTexts&, const StreamRowTexts&) = default;
};

struct InfoTexts {
    QString caption;
    QString type;
    QString address;
    QString portChannel;
    QString mediaProtocol;
    QString model;
    QString firmware;
    // None: the stream rows keep what they show (the camera is not connected).
    std::optional<std::array<StreamRowTexts, kStreams>> streams;
    QString audioCodec;
    QString audioBitrate;
    QString sampleRate;
};

// The name of a camera's protocol family by its address kind: 0 "Ostra/Ocula",
// 1 "Generic RTSP", 2 "Onvif"; "-" for any other.
QString ProtocolFamilyName(int addressKind);

InfoTexts BuildInfoTexts(const CameraDescriptor& camera, const CameraStatistics& statistics, const WindowWords& words);

// ---- The camera's web set-up page ----------------------------------------------------------

// An http or https address of a plain host (name, IPv4 or bracketed IPv6)
// without user information, with a port 1 to 65535 when it names one; none
// for anything else.
std::optional<QUrl> CheckedWebUrl(const QString& text);

// The page of an RTSP or ONVIF camera: its address after the scheme, without
// user information, split at the first ":" into host and port ("80" without
// one), both cut at the first "/": "http://host:port/".
std::optional<QUrl> DirectSetupUrl(QStringView address);

// The request of kelm 2625 and 2626: "<server><context>server text</context></server>".
QString BuildSetupContextRequest(QStringView serverText);

// The page of a native camera from the two replies (none: that request
// failed): the host of the 2625 reply's context and its http_port (80 when
// missing); the 2626 reply's system_type (0 when missing) 6 to 40 opens
// nothing, above 255 "http://host" with the context's host, port and path,
// otherwise "http://host/setup_index.html", with ":port" unless it is 80.
std::optional<QUrl> CameraSetupUrl(const std::optional<QString>& contextReply,
                                   const std::optional<QString>& systemReply);

}  // namespace statswindow
