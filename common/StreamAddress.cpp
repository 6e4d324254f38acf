/*
 * Translates between camera address text and the fields of a camera record. Parsing works on a
 * lower-cased copy: the scheme picks kind, transport and default port, the rest gives host, port
 * and channel, and the record is written only once a host is found. GetStreamURL goes the other
 * way, rebuilding a kelm URL from the stored fields or returning the stored text for RTSP and
 * ONVIF. The splitter handles colon-separated identifiers on its own and writes to plain strings.
 */
#include "common/StreamAddress.h"

#include <array>
#include <optional>

#include "common/CameraInfo.h"
#include "common/FixedText.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::array<QStringView, 3> kKelmSchemes{u"kelm://", u"kelm-udp://", u"kelm-multicast://"};
constexpr std::array<QStringView, 4> kRtspSchemes{u"rtsp://", u"rtsp-udp://", u"rtsp-multicast://",
                                                  u"rtsp-http://"};
constexpr std::array<QStringView, 4> kOnvifSchemes{u"onvif://", u"onvif-udp://", u"onvif-multicast://",
                                                   u"onvif-http://"};

constexpr int kParserBytes = 255;     // the parser's copy of the text
constexpr int kSplitterWidth = 1024;  // 1023 characters

template <size_t N>
bool ContainsAny(QStringView text, const std::array<QStringView, N>& schemes)
{
    for (QStringView scheme : schemes) {
        if (text.contains(scheme))
            return true;
    }
    return false;
}

// The position just after the first occurrence of key (without regard to
// case), with the blanks after it skipped; nothing when the key is not there.
std::optional<qsizetype> FindKeyValue(QStringView text, QStringView key)
{
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return std::nullopt;
    qsizetype p = at + key.size();
    while (p < text.size() && (text[p] == u' ' || text[p] == u'\t'))
        ++p;
    return p;
}

qsizetype DigitsAt(QStringView text, qsizetype from)
{
    qsizetype end = from;
    // isDigit also accepts digits of other scripts; the bound keeps the run to ASCII 0 to 9.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 0x80)
        ++end;
    return end - from;
}

// The channel number after "video", else after "audio"; nothing when neither
// is followed by anything.
std::optional<int> ChannelAfterKey(QStringView text)
{
    // "video3+audio5" gives 3 without looking at audio. The second key is tried only when "video"
    // is absent or ends the text; "video" followed by a non-digit still decides, with an empty run
    // of digits.
    for (QStringView key : {QStringView(u"video"), QStringView(u"audio")}) {
        const auto p = FindKeyValue(text, key);
        if (p && *p < text.size())
            return platform::LenientInt32(text.mid(*p, DigitsAt(text, *p)));
    }
    return std::nullopt;
}

}  // namespace

int AddressKindOf(QStringView address)
{
    int kind = kAddressKelm;
    if (ContainsAny(address, kRtspSchemes))
        kind = kAddressRtsp;
    if (ContainsAny(address, kOnvifSchemes))
        kind = kAddressOnvif;
    return kind;
}

int ParseStreamAddress(QStringView address, CCameraInfo* record)
{
    if (!record)
        return 0;
    // The limit counts encoded bytes, not characters, hence the trip through the ANSI form.
    // Scheme, host, port, channel and audio flag are read from this copy; a stored RTSP or ONVIF
    // address comes from the caller's text and keeps its case.
    const QString text = platform::FromAnsi(platform::ToAnsi(address.toString().toLower()).left(kParserBytes));

    int kind = kAddressKelm;
    QString transport = QStringLiteral("TCP");
    int port = 2222;
    if (ContainsAny(QStringView(text), kKelmSchemes)) {
        if (text.contains(u"kelm-multicast"))
            transport = QStringLiteral("Multicast");
        else if (text.contains(u"kelm-udp"))
            transport = QStringLiteral("UDP");
    } else if (ContainsAny(QStringView(text), kRtspSchemes) || ContainsAny(QStringView(text), kOnvifSchemes)) {
        const bool rtsp = ContainsAny(QStringView(text), kRtspSchemes);
        const QString scheme = rtsp ? QStringLiteral("rtsp") : QStringLiteral("onvif");
        kind = rtsp ? kAddressRtsp : kAddressOnvif;
        port = rtsp ? 554 : 80;
        for (auto [suffix, name] : {std::pair{u"-udp://", u"UDP"}, std::pair{u"-multicast://", u"Multicast"},
                                    std::pair{u"-http://", u"HTTP"}}) {
            if (text.contains(scheme + QString::fromUtf16(suffix)))
                transport = QString::fromUtf16(name);
        }
    }

    QStringView rest = text;
    if (const qsizetype scheme = rest.indexOf(u"://"); scheme >= 0)
        rest = rest.mid(scheme + 3);
    if (rest.isEmpty())
        return 0;

    const qsizetype slash = rest.indexOf(u'/');
    const qsizetype colon = rest.indexOf(u':');
    QStringView host = rest;
    // A colon introduces a port only before the first slash: "cam:8000/video2" has port 8000,
    // while in "cam/live:1" the colon belongs to the path and the host is "cam".
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        host = rest.first(colon);
        const qsizetype digits = DigitsAt(rest, colon + 1);
        const qsizetype end = colon + 1 + digits;
        // The digits must reach the end or a slash, so "cam:80a" keeps the scheme's default port,
        // as do port 0 and a number that does not parse.
        if (digits > 0 && (end == rest.size() || rest[end] == u'/')) {
            const auto number = platform::ParseInt32(rest.mid(colon + 1, digits));
            if (number && *number != 0)
                port = *number;
        }
    } else if (slash >= 0) {
        host = rest.first(slash);
    }
    // For RTSP and ONVIF the host serves only this test, because their whole address is stored.
    if (host.isEmpty())
        return 0;

    int channel = 1;
    if (kind == kAddressKelm) {
        if (const auto number = ChannelAfterKey(rest))
            channel = *number;
    }

    QString stored;
    if (kind == kAddressKelm) {
        stored = host.toString();
    } else {
        stored = CutToWidth(address, CCameraInfo::kAddressWidth);
        if (const qsizetype scheme = stored.indexOf(u"://"); scheme >= 0) {
            if (const qsizetype cut = stored.indexOf(u"//", scheme + 3); cut >= 0)
                stored.truncate(cut);
        }
    }

    record->SetAddress(stored);
    record->SetPort(QString::number(port));
    record->SetChannel(QString::number(channel));
    record->SetTransport(transport);
    record->SetAudio(text.contains(u"audio") ? 1 : 0);
    record->SetAddressKind(kind);
    return 0;
}

void SplitStreamAddress(QStringView address, QString* host, QString* port, QString* channel)
{
    QString text = CutToWidth(address, kSplitterWidth).toLower();
    QString h, p = QStringLiteral("2222"), c = QStringLiteral("1");
    const qsizetype scheme = text.indexOf(u"://");
    const bool rtsp = text.startsWith(u"rtsp");
    if (scheme >= 0 && (rtsp || text.startsWith(u"onvif"))) {
        if (const qsizetype cut = text.indexOf(u"//", scheme + 3); cut >= 0)
            text.truncate(cut);
        h = text;
        p = rtsp ? QStringLiteral("554") : QStringLiteral("80");
    } else {
        QStringView rest = text;
        if (scheme >= 0)
            rest = rest.mid(scheme + 3);
        // Length of the part up to a slash, an optional colon or the end. The channel is read with
        // colonStops false, so further colons stay in it.
        const auto stop = [](QStringView t, bool colonStops) {
            qsizetype i = 0;
            while (i < t.size() && t[i] != u'/' && !(colonStops && t[i] == u':'))
                ++i;
            return i;
        };
        qsizetype n = stop(rest, true);
        h = rest.first(n).toString();
        rest = rest.mid(n);
        // "cam:3000:4" gives "cam", "3000" and "4". A colon replaces the default by whatever text
        // follows it, without a number check: "cam:" yields an empty port.
        if (rest.startsWith(u':')) {
            rest = rest.mid(1);
            n = stop(rest, true);
            p = rest.first(n).toString();
            rest = rest.mid(n);
            if (rest.startsWith(u':')) {
                rest = rest.mid(1);
                c = rest.first(stop(rest, false)).toString();
            }
        }
    }
    if (host)
        *host = h;
    if (port)
        *port = p;
    if (channel)
        *channel = c;
}

QString CCameraInfo::GetStreamURL() const
{
    if (addressKind_ == kAddressRtsp || addressKind_ == kAddressOnvif) {
        if (address_.startsWith(u"rtsp") || address_.startsWith(u"onvif"))
            return address_;
        return {};
    }
    if (addressKind_ != kAddressKelm)
        return {};
    static constexpr std::array<QStringView, 3> kForms{u"kelm://", u"kelm-udp://", u"kelm-multicast://"};
    // transport_ is the index into kForms: 0 TCP, 1 UDP, 2 multicast. Other values give an empty
    // URL.
    if (transport_ < 0 || transport_ >= static_cast<int>(kForms.size()))
        return {};
    QString url = kForms[static_cast<size_t>(transport_)].toString();
    url.append(address_).append(u':').append(port_).append(u"//video").append(channel_);
    if (audio_ > 0)
        url.append(u"+audio").append(channel_);
    return url;
}
