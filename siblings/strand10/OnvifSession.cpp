/*
 * Turns each ONVIF operation into one SOAP exchange and picks the wanted values out of the answer.
 * An operation hands Call a callback that fills the request body; Call posts the envelope,
 * ReadReply finds the element named after the operation plus "Response", and a free Read function
 * takes the values from it. Two members carry state between operations: SyncClock sets the clock
 * offset that later envelopes are stamped with, and FindMediaService sets the path that
 * GetProfiles and GetStreamUri post to. So the clock comes first, then the media service, then the
 * profile calls.
 */
#include "siblings/strand10/OnvifSession.h"

#include <QLoggingCategory>
#include <cstring>
#include <memory>

#include "platform/libraries/Strand10.h"

Q_LOGGING_CATEGORY(lcStrand, "wardwell.strand10", QtInfoMsg)

namespace strand {
namespace {

// Call puts these into the action parameter. BuildEnvelope binds the tds and trt prefixes to the
// same two names, so a change here must be made there too.
constexpr char kDeviceNs[] = "http://www.onvif.org/ver10/device/wsdl";
constexpr char kMediaNs[] = "http://www.onvif.org/ver10/media/wsdl";

bool Unreachable(int rc) { return rc == STRAND_E_CONNECT || rc == STRAND_E_TIMEOUT; }

}  // namespace

std::optional<QDateTime> ReadDeviceClock(const pugi::xml_node& content)
{
    const pugi::xml_node utc = Child(Child(content, "SystemDateAndTime"), "UTCDateTime");
    const pugi::xml_node date = Child(utc, "Date");
    const pugi::xml_node time = Child(utc, "Time");
    // Number gives 0 for a missing element, and QDate has no year, month or day 0, so an answer
    // without a full date ends as nothing. Zero is a legal hour, minute or second.
    const QDate d(Number(Child(date, "Year")), Number(Child(date, "Month")), Number(Child(date, "Day")));
    // QTime takes seconds 0 to 59, so a leap second reported as 60 yields no clock.
    const QTime t(Number(Child(time, "Hour")), Number(Child(time, "Minute")), Number(Child(time, "Second")));
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    // A year far outside what a clock can hold makes no moment either.
    QDateTime clock(d, t, Qt::UTC);
    if (!clock.isValid())
        return std::nullopt;
    return clock;
}

DeviceInformation ReadDeviceInformation(const pugi::xml_node& content)
{
    DeviceInformation info;
    info.manufacturer = Text(Child(content, "Manufacturer"));
    info.model = Text(Child(content, "Model"));
    info.firmware = Text(Child(content, "FirmwareVersion"));
    return info;
}

// Child of an empty node is again empty, so a step missing anywhere in this chain ends as an empty
// text for PathOfAddress.
std::optional<QByteArray> ReadMediaServicePath(const pugi::xml_node& content)
{
    return PathOfAddress(Text(Child(Child(Child(content, "Capabilities"), "Media"), "XAddr")));
}

std::vector<MediaProfile> ReadProfiles(const pugi::xml_node& content)
{
    std::vector<MediaProfile> profiles;
    // Profiles repeats among siblings, so Child, which stops at the first match, would not do. The
    // limit counts the profiles kept, not the other nodes passed over.
    for (pugi::xml_node p = content.first_child(); p && profiles.size() < STRAND_MAX_PROFILES; p = p.next_sibling()) {
        if (p.type() != pugi::node_element || std::strcmp(LocalName(p), "Profiles") != 0)
            continue;
        MediaProfile profile;
        profile.token = QString::fromUtf8(p.attribute("token").value());
        // A profile without a video encoder stays in the list with an empty encoding and size 0 by
        // 0, so the positions still match the device's order.
        const pugi::xml_node video = Child(p, "VideoEncoderConfiguration");
        profile.videoEncoding = Text(Child(video, "Encoding"));
        const pugi::xml_node resolution = Child(video, "Resolution");
        profile.width = Number(Child(resolution, "Width"));
        profile.height = Number(Child(resolution, "Height"));
        const pugi::xml_node audio = Child(p, "AudioEncoderConfiguration");
        profile.audioEncoding = Text(Child(audio, "Encoding"));
        profile.sampleRate = Number(Child(audio, "SampleRate"));
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

QString ReadStreamUri(const pugi::xml_node& content) { return Text(Child(Child(content, "MediaUri"), "Uri")); }

// mediaPath_ copies from endpoint_, not from the parameter, which has been moved from by then.
// This relies on endpoint_ being declared before mediaPath_ in the class.
OnvifSession::OnvifSession(Endpoint endpoint, Credentials credentials)
    : endpoint_(std::move(endpoint)), credentials_(std::move(credentials)), mediaPath_(endpoint_.path)
{
}

int OnvifSession::Call(const QByteArray& path, const char* service, const char* operation, bool secure,
                       const std::function<void(pugi::xml_node)>& fill, SoapReply* reply)
{
    const QByteArray contentType =
        QByteArray(kSoapContentType) + "; action=\"" + service + '/' + operation + '"';
    // An empty user makes BuildEnvelope leave out the security header.
    const Credentials none;
    const Credentials& credentials = secure ? credentials_ : none;
    // Post calls this for every attempt, so the body that follows a Digest challenge gets its own
    // nonce and creation time.
    auto makeBody = [&]() {
        const QDateTime deviceTime = QDateTime::currentDateTimeUtc().addMSecs(clockOffsetMs_);
        return BuildEnvelope(credentials, deviceTime, fill);
    };
    HttpReply http;
    // The login goes along even when secure is false: that flag governs the SOAP token alone, and
    // HTTP Digest may still be asked for.
    int rc = Post(endpoint_, path, contentType, makeBody, credentials_.user, credentials_.password, &http);
    const QByteArray expected = QByteArray(operation) + "Response";
    if (rc == STRAND_OK)
        rc = ReadReply(http, expected.constData(), reply);
    qCDebug(lcStrand).nospace() << operation << " at " << endpoint_.host << ':' << endpoint_.port << " -> " << rc
                                << " (HTTP " << http.status << ')';
    return rc;
}

int OnvifSession::SyncClock()
{
    SoapReply reply;
    // Sent without a token, because the token's time depends on the very clock being asked for.
    const int rc = Call(endpoint_.path, kDeviceNs, "GetSystemDateAndTime", false,
                        [](pugi::xml_node body) { body.append_child("tds:GetSystemDateAndTime"); }, &reply);
    if (Unreachable(rc))
        return rc;
    // A fault or an unreadable answer leaves the offset as it was, 0 in a new session, and the
    // caller carries on.
    if (rc != STRAND_OK)
        return STRAND_OK;
    // Device time minus local time: 12:05:00 there and 12:00:00 here gives +300000 ms, which Call
    // adds to the local time of each envelope. It is taken after the reply has arrived, so the
    // travel time makes it slightly low.
    if (const auto device = ReadDeviceClock(reply.content))
        clockOffsetMs_ = QDateTime::currentDateTimeUtc().msecsTo(*device);
    return STRAND_OK;
}

int OnvifSession::GetDeviceInformation(DeviceInformation* info)
{
    SoapReply reply;
    const int rc = Call(endpoint_.path, kDeviceNs, "GetDeviceInformation", true,
                        [](pugi::xml_node body) { body.append_child("tds:GetDeviceInformation"); }, &reply);
    if (rc != STRAND_OK)
        return rc;
    *info = ReadDeviceInformation(reply.content);
    return STRAND_OK;
}

// Without a usable address in the answer this still succeeds and mediaPath_ keeps its value, which
// starts as the device service path.
int OnvifSession::FindMediaService()
{
    SoapReply reply;
    const int rc = Call(endpoint_.path, kDeviceNs, "GetCapabilities", true,
                        [](pugi::xml_node body) {
                            body.append_child("tds:GetCapabilities").append_child("tds:Category").text().set("Media");
                        },
                        &reply);
    if (rc != STRAND_OK)
        return rc;
    // Only the path of the reported address is used: the requests stay with
    // the host and port the user gave.
    if (const auto path = ReadMediaServicePath(reply.content))
        mediaPath_ = *path;
    return STRAND_OK;
}

int OnvifSession::GetProfiles(std::vector<MediaProfile>* profiles)
{
    SoapReply reply;
    const int rc = Call(mediaPath_, kMediaNs, "GetProfiles", true,
                        [](pugi::xml_node body) { body.append_child("trt:GetProfiles"); }, &reply);
    if (rc != STRAND_OK)
        return rc;
    *profiles = ReadProfiles(reply.content);
    return STRAND_OK;
}

int OnvifSession::GetStreamUri(const QString& token, int transport, int multicast, QString* uri)
{
    // Kept in a local because the callback holds it by reference and may run twice while Call is
    // working.
    const QByteArray tokenText = token.toUtf8();
    SoapReply reply;
    const int rc = Call(mediaPath_, kMediaNs, "GetStreamUri", true,
                        [&](pugi::xml_node body) {
                            pugi::xml_node request = body.append_child("trt:GetStreamUri");
                            pugi::xml_node setup = request.append_child("trt:StreamSetup");
                            setup.append_child("tt:Stream").text().set(multicast ? "RTP-Multicast" : "RTP-Unicast");
                            // 2 selects UDP and every other value RTSP. Stream, Transport and then
                            // ProfileToken follow the order of the ONVIF schema, so keep the
                            // appends in sequence.
                            setup.append_child("tt:Transport").append_child("tt:Protocol").text().set(
                                transport == 2 ? "UDP" : "RTSP");
                            request.append_child("trt:ProfileToken").text().set(tokenText.constData());
                        },
                        &reply);
    if (rc != STRAND_OK)
        return rc;
    *uri = ReadStreamUri(reply.content);
    // A bare path such as "/live" is refused with STRAND_E_REPLY, though *uri already holds it by
    // then; callers must go by the return code.
    return uri->contains(u"://") ? STRAND_OK : STRAND_E_REPLY;
}

// Only parses the address and touches no network. When the address is refused, *out is left as it
// was.
int OpenSession(QStringView address, QStringView login, QStringView password, std::unique_ptr<OnvifSession>* out)
{
    const auto endpoint = ParseServiceAddress(address);
    if (!endpoint)
        return STRAND_E_ARGUMENT;
    *out = std::make_unique<OnvifSession>(*endpoint, Credentials{login.toUtf8(), password.toUtf8()});
    return STRAND_OK;
}

}  // namespace strand
