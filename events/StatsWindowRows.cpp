/*
 * Turns the recorder's XML into camera statistics, statistics into display text, and camera
 * addresses into web addresses, keeping no state between calls. A statistics request writes each
 * camera's key as the server id, and the reply is matched back to cameras by that id alone.
 * BuildInfoTexts then joins one camera's descriptor with its statistics. Both ways to a set-up
 * page, from the address itself or from the recorder's replies, end in HostUrl, so a host is
 * checked on its own before the finished address is.
 */
#include "events/StatsWindowRows.h"

#include "common/CameraInfo.h"
#include "common/StreamAddress.h"
#include "common/XmlEscape.h"
#include "common/XmlHelpers.h"
#include "events/ReplyRows.h"
#include "platform/Format.h"

namespace statswindow {
namespace {

const QString kNotShown = QStringLiteral(" - ");
constexpr QStringView kUnknownCodec = u"Unknown";

using replyrows::ChildText;
using replyrows::LoadReply;

// A decimal number of the reply, blanks around it allowed; none when the
// element is missing or does not hold one.
std::optional<std::int32_t> ChildNumber(const XmlNode& node, QStringView xpath)
{
    XmlNode child;
    if (SelectSingleNode(node, xpath, &child) != S_OK || !child)
        return std::nullopt;
    return platform::ParseInt32(child.Text().trimmed());
}

// A count the window shows: taken only when it reads and is not negative.
int Count(const XmlNode& node, QStringView xpath)
{
    const std::optional<std::int32_t> value = ChildNumber(node, xpath);
    // Missing, unreadable and negative values all become 0, so a reply of -5 looks the same as no
    // element. BuildInfoTexts relies on 0 meaning that nothing was reported.
    return value && *value >= 0 ? *value : 0;
}

// A camera key as the request wrote it (signed), or as an unsigned 32-bit number.
std::optional<LONG> KeyOf(const QString& text)
{
    // Read as 64 bits so that both spellings of a key fit before the range check.
    const std::optional<std::int64_t> value = platform::ParseInt64(text.trimmed());
    if (!value || *value < INT32_MIN || *value > static_cast<std::int64_t>(UINT32_MAX))
        return std::nullopt;
    // Going through the unsigned type folds the two spellings together: "-1" and "4294967295" both
    // give the key -1.
    return static_cast<LONG>(static_cast<std::uint32_t>(*value));
}

CameraStatistics ReadServer(const XmlNode& server)
{
    CameraStatistics s;
    // An empty optional never equals 1, so a missing or unreadable element counts as not
    // connected.
    s.connected = ChildNumber(server, u"./connected") == 1;
    s.model = ChildText(server, u"./model", kLongText);
    s.firmware = ChildText(server, u"./firmware", kLongText);
    s.audioCodec = ChildText(server, u"./acodec", kShortText);
    s.audioSampleRate = Count(server, u"./asamplerate");
    // Identity and audio codec are kept for an unconnected camera, but its streams stay as
    // constructed, even if the reply lists some.
    if (!s.connected)
        return s;
    std::vector<XmlNode> streams;
    SelectNodesToVector(server, u"./stream", &streams);
    for (const XmlNode& element : streams) {
        const std::optional<std::int32_t> id = platform::ParseInt32(element.Attribute(u"id").value_or(QString()).trimmed());
        // The id becomes an array index, so it is bounded before the cast; a negative one would
        // turn into a huge index. A bad id drops only its own stream.
        if (!id || *id < 0 || *id >= kStreams)
            continue;
        // A repeated id lands in the same slot and each field is written again, so the last one
        // wins.
        StreamStatistics& stream = s.streams[static_cast<std::size_t>(*id)];
        stream.present = true;
        stream.resolution = ChildText(element, u"./resolution", kShortText);
        stream.frameRate = Count(element, u"./framerate");
        stream.videoBitrate = Count(element, u"./vbitrate");
        stream.videoCodec = ChildText(element, u"./vcodec", kShortText);
        stream.audioBitrate = Count(element, u"./abitrate");
    }
    return s;
}

QString OrNotShown(const QString& text) { return text.isEmpty() ? kNotShown : text; }

// The text after the first "://", or the whole text without one.
QStringView AfterScheme(QStringView text)
{
    const qsizetype scheme = text.indexOf(u"://");
    return scheme >= 0 ? text.mid(scheme + 3) : text;
}

// The authority part (up to the first "/") without user information.
QStringView Authority(QStringView text)
{
    if (const qsizetype slash = text.indexOf(u'/'); slash >= 0)
        text = text.first(slash);
    if (const qsizetype at = text.lastIndexOf(u'@'); at >= 0)
        text = text.mid(at + 1);
    return text;
}

// Host and port text of an authority: a bracketed IPv6 host keeps its colons;
// otherwise split at the first ":". None for the port when there is no colon.
void SplitAuthority(QStringView authority, QString* host, std::optional<QString>* port)
{
    port->reset();
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        // Without a closing bracket the text falls through to the plain split; the host then still
        // starts with "[" and IsPlainHost refuses it.
        if (close > 0) {
            *host = authority.first(close + 1).toString();
            // "[::1]:8080" gives the host "[::1]" and the port "8080"; "[::1]x" gives an empty
            // host, which IsPlainHost refuses.
            const QStringView rest = authority.mid(close + 1);
            if (rest.startsWith(u':'))
                *port = rest.mid(1).toString();
            else if (!rest.isEmpty())
                host->clear();  // something else after the bracket: no host
            return;
        }
    }
    const qsizetype colon = authority.indexOf(u':');
    *host = (colon >= 0 ? authority.first(colon) : authority).toString();
    // A colon with nothing after it still sets the port, to an empty text. Callers can so tell it
    // from no port at all, the only case where a default applies.
    if (colon >= 0)
        *port = authority.mid(colon + 1).toString();
}

// Accepts 1 to 65535; 0 and 65536 give none. Blanks are the caller's business: CameraSetupUrl
// trims the reply's port first.
std::optional<int> WebPort(QStringView text)
{
    const std::optional<std::int32_t> port = platform::ParseInt32(text);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return *port;
}

// A host that may stand in an address: a bracketed IPv6 address, or a name
// (an IPv4 address among them) of letters, digits, "-", "_" and "." (IDN names
// as their ASCII form).
bool IsPlainHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        // An IPv6 address: hex digits, ":" and "." (QUrl checks its form).
        if (host.size() < 4)
            return false;
        for (QChar c : QStringView(host).mid(1, host.size() - 2)) {
            const char16_t u = c.unicode();
            const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
            if (!hex && u != u':' && u != u'.')
                return false;
        }
        return true;
    }
    // 253 characters is the longest a DNS name can be in text form.
    if (host.size() > 253)
        return false;
    // Separators such as "/", "?", "#", "@" and ":" are refused here, so a host cannot shift the
    // port or path that HostUrl appends to it.
    for (QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'-' || u == u'_' || u == u'.';
        if (!ok)
            return false;
    }
    return true;
}

// Without a port none is written. The path must be empty or start with "/", as nothing is put
// between it and the host. The path is not checked by itself, which is why the whole text still
// passes through CheckedWebUrl.
std::optional<QUrl> HostUrl(const QString& host, std::optional<int> port, QStringView path)
{
    if (!IsPlainHost(host))
        return std::nullopt;
    QString text = QStringLiteral("http://") + host;
    if (port)
        text += u':' + QString::number(*port);
    text += path;
    return CheckedWebUrl(text);
}

}  // namespace

// Without a camera record only the key is filled in. No lock is taken here, so the caller must
// keep the record from changing meanwhile.
CameraDescriptor DescribeCamera(const CCameraInfo* camera, LONG key)
{
    CameraDescriptor d;
    d.key = key;
    if (!camera)
        return d;
    d.addressKind = camera->GetAddressKind();
    d.address = CutToWidth(camera->GetAddress(), kLongText);
    d.serverText = d.addressKind == kAddressKelm
                       ? CutToWidth(camera->GetAddress() + u':' + camera->GetPort() + u':' + camera->GetChannel(),
                                    kLongText)
                       : d.address;
    d.name = CutToWidth(camera->GetName(), kLongText);
    d.mediaProtocol = CutToWidth(camera->GetTransportText(), kProtocolText);
    d.port = platform::LenientInt32(camera->GetPort());
    d.channel = platform::LenientInt32(camera->GetChannel());
    return d;
}

QString BuildStatisticsRequest(const std::vector<RequestedCamera>& cameras)
{
    QString text = QStringLiteral("<server_list>\n");
    for (const RequestedCamera& camera : cameras) {
        text += QStringLiteral("<server id=\"") + QString::number(camera.key) + QStringLiteral("\">");
        // Addresses may hold "&" or "<", which would break the XML if written raw.
        text += XmlEscape(camera.serverText);
        text += QStringLiteral("</server>");
    }
    text += QStringLiteral("</server_list>");
    return text;
}

// None means the reply could not be loaded; an empty map means it loaded but named no camera with
// a usable key.
std::optional<std::map<LONG, CameraStatistics>> ParseStatisticsReply(QStringView reply)
{
    const std::optional<XmlDocument> document = LoadReply(reply);
    if (!document)
        return std::nullopt;
    std::vector<XmlNode> servers;
    SelectNodesToVector(document->AsNode(), u"//server", &servers);
    std::map<LONG, CameraStatistics> result;
    for (const XmlNode& server : servers) {
        const std::optional<QString> id = server.Attribute(u"id");
        const std::optional<LONG> key = id ? KeyOf(*id) : std::nullopt;
        if (!key)
            continue;
        // When two entries give the same key, in either spelling, the later one replaces the
        // earlier.
        result.insert_or_assign(*key, ReadServer(server));
    }
    return result;
}

QString ProtocolFamilyName(int addressKind)
{
    switch (addressKind) {
    case kAddressKelm: return QStringLiteral("Ostra/Ocula");
    case kAddressRtsp: return QStringLiteral("Generic RTSP");
    case kAddressOnvif: return QStringLiteral("Onvif");
    default: return QStringLiteral("-");
    }
}

InfoTexts BuildInfoTexts(const CameraDescriptor& camera, const CameraStatistics& s, const WindowWords& words)
{
    InfoTexts t;
    t.caption = words.captionPrefix + camera.name;
    t.type = ProtocolFamilyName(camera.addressKind);
    t.address = camera.address;
    t.portChannel = words.port + QStringLiteral(" = ") + QString::number(camera.port) + QStringLiteral(", ") +
                    words.channel + QStringLiteral(" = ") + QString::number(camera.channel);
    t.mediaProtocol = camera.mediaProtocol;
    // Everything above comes from the camera record and is shown regardless of the connection.
    // Here the function returns before t.streams is assigned.
    if (!s.connected) {
        t.model = t.firmware = kNotShown;
        t.audioCodec = t.audioBitrate = t.sampleRate = kNotShown;
        return t;
    }
    t.model = OrNotShown(s.model);
    t.firmware = OrNotShown(s.firmware);
    std::array<StreamRowTexts, kStreams> rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StreamStatistics& stream = s.streams[i];
        StreamRowTexts& row = rows[i];
        if (!stream.present)
            continue;  // empty cells
        // One non-zero figure is enough: 0 and 512 show "0 fps" and "512 kbps". With both 0, or an
        // unknown codec, the whole row is dashed, unlike an absent stream, whose cells stay empty.
        if ((stream.frameRate != 0 || stream.videoBitrate != 0) && stream.videoCodec != kUnknownCodec) {
            row.frameRate = QString::number(stream.frameRate) + QStringLiteral(" fps");
            row.bitrate = QString::number(stream.videoBitrate) + QStringLiteral(" kbps");
            row.resolution = stream.resolution;
            row.codec = stream.videoCodec;
        } else {
            row.codec = row.resolution = row.frameRate = row.bitrate = kNotShown;
        }
    }
    t.streams = rows;
    // Audio is shown once although each stream reports a bit rate: the first stream's counts
    // unless it is 0, then the second's. With 0 and 64 the window shows 64 kbps.
    const int audioBitrate = s.streams[0].audioBitrate != 0 ? s.streams[0].audioBitrate : s.streams[1].audioBitrate;
    if (audioBitrate != 0 && s.audioSampleRate != 0 && s.audioCodec != kUnknownCodec) {
        t.audioCodec = s.audioCodec;
        t.audioBitrate = QString::number(audioBitrate) + QStringLiteral(" kbps");
        t.sampleRate = QString::number(s.audioSampleRate) + QStringLiteral(" KHz");
    } else {
        t.audioCodec = t.audioBitrate = t.sampleRate = kNotShown;
    }
    return t;
}

std::optional<QUrl> CheckedWebUrl(const QString& text)
{
    for (QChar c : text) {
        // Checked on the raw text before QUrl parses it. Browsers commonly read a backslash as
        // "/", so they could see another host than QUrl does.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == u'\\')
            return std::nullopt;
    }
    // The default tolerant mode would repair a malformed address; strict mode makes it invalid
    // instead.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    // QUrl gives -1 when no port is written, which passes.
    if (url.port() == 0 || url.port() > 65535)
        return std::nullopt;
    return url;
}

std::optional<QUrl> DirectSetupUrl(QStringView address)
{
    QString host;
    std::optional<QString> portText;
    SplitAuthority(Authority(AfterScheme(address)), &host, &portText);
    const std::optional<int> port = WebPort(portText.value_or(QStringLiteral("80")));
    if (!port)
        return std::nullopt;
    return HostUrl(host, port, u"/");
}

QString BuildSetupContextRequest(QStringView serverText)
{
    return QStringLiteral("<server><context>") + XmlEscape(serverText) + QStringLiteral("</context></server>");
}

std::optional<QUrl> CameraSetupUrl(const std::optional<QString>& contextReply,
                                   const std::optional<QString>& systemReply)
{
    if (!contextReply)
        return std::nullopt;
    const std::optional<XmlDocument> context = LoadReply(*contextReply);
    if (!context)
        return std::nullopt;
    QString contextText;
    GetNodeTextByXPath(context->AsNode(), u"//context", &contextText);
    QString splitHost;
    SplitStreamAddress(contextText, &splitHost, nullptr, nullptr);
    // 80 holds only while the element is missing; a port that is present but out of range gives no
    // address.
    int webPort = 80;
    XmlNode portNode;
    if (SelectSingleNode(context->AsNode(), u"//http_port", &portNode) == S_OK && portNode) {
        const std::optional<int> port = WebPort(portNode.Text().trimmed());
        if (!port)
            return std::nullopt;
        webPort = *port;
    }
    // Stays 0 when the system reply is missing, does not load or has no type, which leads to the
    // standard page below. A type that is present but unreadable gives no address.
    int systemType = 0;
    if (systemReply) {
        if (const std::optional<XmlDocument> system = LoadReply(*systemReply)) {
            XmlNode typeNode;
            if (SelectSingleNode(system->AsNode(), u"//system_type", &typeNode) == S_OK && typeNode) {
                const std::optional<std::int32_t> type = platform::ParseInt32(typeNode.Text().trimmed());
                if (!type)
                    return std::nullopt;
                systemType = *type;
            }
        }
    }
    // Types 6 to 40 get no page; 5 and 41 go on.
    if (systemType >= 6 && systemType <= 40)
        return std::nullopt;
    // The host of the context: after any scheme, without user information.
    const QStringView afterScheme = AfterScheme(splitHost);
    QString host;
    std::optional<QString> hostPort;
    SplitAuthority(Authority(afterScheme), &host, &hostPort);
    if (systemType > 255) {
        // The context's own host, port and path.
        std::optional<int> port;
        if (hostPort) {
            port = WebPort(*hostPort);
            if (!port)
                return std::nullopt;
        }
        const QStringView rest = afterScheme;
        const qsizetype slash = rest.indexOf(u'/');
        return HostUrl(host, port, slash >= 0 ? rest.mid(slash) : QStringView());
    }
    // 80 is the default for http and is left out. A port inside the context's own host text is
    // ignored on this path; http_port decides.
    if (webPort == 80)
        return HostUrl(host, std::nullopt, u"/setup_index.html");
    return HostUrl(host, webPort, u"/setup_index.html");
}

}  // namespace statswindow
