/*
 * Turns the recorder's replies into values, records and cameras, and checks or builds some of what
 * goes back to it. Replies are read by fixed position, by tag search or as XML, and one that
 * cannot be read yields an empty result or a failure value, so callers can tell it from a real
 * answer. The functions keep no state between calls: they work on their arguments and on the
 * settings or camera list handed to them. The network values pass through three steps: parsed from
 * the reply, laid over the settings, and later checked against what the setup page was shown.
 * Stream settings find their camera by its place in the list, so they rely on that list keeping
 * the recorder's server order.
 */
#include "view/ConnectionRules.h"

#include <QSet>
#include <cstdlib>
#include <initializer_list>

#include "common/Language.h"
#include "common/NetInput.h"
#include "common/StreamAddress.h"
#include "platform/Format.h"
#include "view/ClientSettings.h"

namespace connection {
namespace {

// The decimal digits that begin at pos, as a number; none when there is no
// digit there or the number does not fit.
std::optional<int> DigitsAt(QStringView text, qsizetype pos)
{
    // A reply shorter than expected ends here as "none", so callers may ask for fixed positions
    // without measuring the text first.
    if (pos < 0 || pos >= text.size())
        return std::nullopt;
    qsizetype end = pos;
    // isDigit also accepts the digits of other scripts; the limit of 128 keeps the run to 0-9. A
    // sign is no digit either, so the result is never negative.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    if (end == pos)
        return std::nullopt;
    return platform::ParseInt32(text.mid(pos, end - pos));
}

// The number that follows the first occurrence of the tag.
std::optional<int> NumberAfter(QStringView text, QStringView tag)
{
    // The digits must follow the tag directly: in "<day>07</day>" the tag is found at 0 and is 5
    // long, so reading starts at 5 and gives 7. A blank after the tag gives none.
    const qsizetype at = text.indexOf(tag);
    if (at < 0)
        return std::nullopt;
    return DigitsAt(text, at + tag.size());
}

// One missing part makes the whole time none; no part is filled in with a default. Parts that are
// numbers but no calendar time, such as 31 February or hour 24, are refused by the validity
// checks. The result is in the PC's local time.
std::optional<QDateTime> CalendarTime(std::optional<int> day, std::optional<int> month, std::optional<int> year,
                                      std::optional<int> hour, std::optional<int> minute, std::optional<int> second)
{
    if (!day || !month || !year || !hour || !minute || !second)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

std::optional<int> Decimal(const QString& text)
{
    return platform::ParseInt32(text);
}

// A lookup that fails gives a null text, so callers treat a missing element much like an empty
// one.
QString ChildText(const XmlNode& node, QStringView xpath)
{
    QString text;
    if (GetNodeTextByXPath(node, xpath, &text) != S_OK)
        return {};
    return text;
}

bool IsPort(const QString& text) { return netinput::ParsePort(text).has_value(); }

bool IsFlag(int value)
{
    return value == 0 || value == 1;
}

bool IsDottedIPv4(const QString& text) { return netinput::IsIpv4(text); }

// The label of a network page field as the operator sees it.
QString NetworkFieldLabel(const char16_t* key, const char* english)
{
    return LangText(u"NETWORK_SETUP", key, QString::fromLatin1(english));
}

QString FlagMessage(const char16_t* key, const char* english)
{
    return platform::FormatText(LangText(u"COMMON", u"msg_invalid_choice", QStringLiteral("%s: not a valid choice.")),
                                {NetworkFieldLabel(key, english)});
}

}  // namespace

// ---- Version and clock ----------------------------------------------------------------

std::optional<int> ChannelCountFromVersion(QStringView reply)
{
    // The count is expected to begin at the 18th character of the reply; what stands before it is
    // not checked.
    const auto count = DigitsAt(reply, 17);
    if (!count)
        return std::nullopt;
    // 100 is the one value that is translated: it means 9 channels here, while 16, for example,
    // stays 16.
    return *count == 100 ? 9 : *count;
}

std::optional<QDateTime> RecorderTimeFromReply(QStringView reply)
{
    // The reply is searched as plain text and not parsed, so the order of the tags does not
    // matter, but the first occurrence of each tag counts.
    return CalendarTime(NumberAfter(reply, u"<day>"), NumberAfter(reply, u"<month>"), NumberAfter(reply, u"<year>"),
                        NumberAfter(reply, u"<hour>"), NumberAfter(reply, u"<min>"), NumberAfter(reply, u"<sec>"));
}

qint64 WholeMinutesApart(const QDateTime& a, const QDateTime& b)
{
    // The sign is dropped, so it does not matter which clock is ahead. The division cuts off the
    // rest: 659 seconds are 10 minutes, 660 are 11.
    return std::llabs(a.secsTo(b)) / 60;
}

bool ShouldShowTimeDifference(const QDateTime& recorder, const QDateTime& pc, int noDisplayTimeDiff)
{
    // Because whole minutes are compared, a difference of 10 min 59 s is still not reported; the
    // notice starts at 11 full minutes.
    return noDisplayTimeDiff == 0 && WholeMinutesApart(recorder, pc) > 10;
}

std::optional<QDateTime> StartTimeFromText(QStringView text)
{
    // Fixed columns, as in "05/03/2024  14:07:09": day at 0, month at 3, year at 6, hour at 12,
    // minute at 15, second at 18. The separators are not looked at, but the fields must be padded
    // to keep their columns.
    return CalendarTime(DigitsAt(text, 0), DigitsAt(text, 3), DigitsAt(text, 6), DigitsAt(text, 12),
                        DigitsAt(text, 15), DigitsAt(text, 18));
}

std::optional<QDateTime> StartTimeFromConfiguration(const XmlDocument& document)
{
    const XmlNode root = document.DocumentElement();
    if (!root)
        return std::nullopt;
    XmlNode node;
    if (SelectSingleNode(root, u"./start_time", &node) != S_OK || !node)
        return std::nullopt;
    return StartTimeFromText(node.Text());
}

// ---- Servers configuration --------------------------------------------------------------

QString ConfigurationText(const QString& reply)
{
    // Only this exact text is replaced; every other reply, an empty one included, goes through
    // unchanged.
    return reply == QStringLiteral("<holidays/>") ? QStringLiteral("Unknown") : reply;
}

// Each server element taken gives exactly one camera, in document order, even when parts of it are
// missing or unreadable. The relays and groups are collected beside the cameras and do not line up
// with them by index.
CameraBuild BuildCameras(const XmlDocument& document, int channelCount, const RecordSettingsReader& readRecordSettings)
{
    CameraBuild build;
    std::vector<XmlNode> servers;
    if (!document || SelectNodesToVector(document, u"//server", &servers) != S_OK)
        return build;
    // A negative count is raised to 0 before the cast, since as an unsigned number it would be
    // huge and let every server through. With 20 servers and 16 channels the first 16 are taken.
    const std::size_t count = std::min<std::size_t>(servers.size(), static_cast<std::size_t>(std::max(channelCount, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const XmlNode& server = servers[i];
        auto camera = std::make_unique<CCameraInfo>();
        std::optional<RelayUpdate> relay;
        // The relay name is read before the loop over the children, so the other relay elements
        // find their record wherever they stand in the document. With no name, or "None", there is
        // no relay and those elements are ignored.
        const QString relayName = ChildText(server, u"./ss_name");
        if (!relayName.isEmpty() && relayName != QStringLiteral("None")) {
            relay = RelayUpdate{relayName, {}, {}, {}, {}};
            camera->SetRelayName(relayName);
        }
        const auto configId = platform::ParseInt64(server.Attribute(u"parmid").value_or(QStringLiteral("0")));
        for (const XmlNode& child : server.ChildNodes()) {
            if (!child.IsElement())
                continue;
            const QString name = child.Name();
            const QString text = child.Text();
            // Tried on every child, whatever its type. Where the numeric elements below find no
            // number, the camera keeps the value it was constructed with.
            const auto number = Decimal(text);
            if (name == u"name") {
                camera->SetName(text);
            } else if (name == u"group") {
                // The list keeps each group once, in the order of first appearance.
                if (std::find(build.groups.begin(), build.groups.end(), text) == build.groups.end())
                    build.groups.push_back(text);
                camera->SetGroup(text);
            } else if (name == u"connection_state") {
                if (number)
                    camera->SetConnectState(*number);
            } else if (name == u"address") {
                ParseStreamAddress(text, camera.get());
            } else if (name == u"ptz") {
                if (number)
                    camera->SetPtz(*number);
            } else if (name == u"use_backward_audio") {
                // written back as the recorder holds it unless the operator changes it
                if (number)
                    camera->SetBackAudio(*number);
            } else if (name == u"login") {
                camera->SetLogin(text);
            } else if (name == u"pass") {
                camera->SetPassword(text);
            } else if (name == u"user_info1") {
                camera->SetUserInfo1(text);
            } else if (name == u"user_info2") {
                camera->SetUserInfo2(text);
            } else if (name == u"user_info3") {
                camera->SetUserInfo3(text);
            } else if (name == u"rec_cfg") {
                // The reader is optional; without one the camera keeps its initial recording
                // settings.
                if (readRecordSettings)
                    readRecordSettings(child, camera.get());
            } else if (name == u"ss_address") {
                // Split at the first colon: "host:2323" gives "host" and "2323". Without a colon
                // both stay empty, but the relay is still listed.
                const qsizetype colon = text.indexOf(QChar(':'));
                if (relay && colon >= 0) {
                    relay->address = text.left(colon);
                    relay->port = text.mid(colon + 1);
                }
            } else if (name == u"ss_login") {
                if (relay)
                    relay->login = text;
            } else if (name == u"ss_pass") {
                if (relay)
                    relay->password = text;
            } else if (name == u"rs_port") {
                if (number)
                    camera->SetRsPort(*number);
            } else if (name == u"dual") {
                if (number)
                    camera->SetDualStream(*number);
            } else if (name == u"mpeg_ts_streaming") {
                camera->SetMPEGTSSettingsXML(child);
            } else if (name == u"picture_type") {
                if (number)
                    camera->SetPictureType(*number);
            } else if (name == u"alarms_name") {
                std::vector<XmlNode> alarms;
                SelectNodesToVector(child, u"./alarm", &alarms);
                // An alarm's index is its position among the alarm elements, so an empty name
                // still has to take its place.
                for (std::size_t k = 0; k < alarms.size(); ++k)
                    camera->SetAlarmName(static_cast<int>(k), alarms[k].Text());
            } else if (name == u"sensors_name") {
                std::vector<XmlNode> sensors;
                SelectNodesToVector(child, u"./sensor", &sensors);
                for (std::size_t k = 0; k < sensors.size(); ++k)
                    camera->SetSensorName(static_cast<int>(k), sensors[k].Text());
            } else if (name.compare(u"users", Qt::CaseInsensitive) == 0) {
                std::vector<XmlNode> users;
                SelectNodesToVector(child, u"./user", &users);
                for (const XmlNode& user : users) {
                    const QString login = user.Attribute(u"name").value_or(QString());
                    if (!login.isEmpty())
                        camera->SetUserAccess(login, 1);
                }
                // A users element that does not give admin access has it added here, and the flag
                // tells the caller that the cameras now differ from the recorder's configuration.
                // A server with no users element at all does not get this addition.
                if (camera->GetUserAccess(QStringLiteral("admin")) <= 0) {
                    camera->SetUserAccess(QStringLiteral("admin"), 1);
                    build.adminAdded = true;
                }
            } else if (name.compare(u"virtual_event_scheduler", Qt::CaseInsensitive) == 0) {
                camera->SetVirtualEventsXML(child);
            }
        }
        // The 64-bit id is split in two: the upper half of the low word, and the whole high word.
        // 0x0000000100020003 gives 0x00020000 and 1; the lowest 16 bits are dropped. An id that is
        // missing, zero or unreadable is not set.
        if (configId && *configId != 0) {
            const auto id = static_cast<std::uint64_t>(*configId);
            camera->SetConfigId(static_cast<DWORD>(id) & 0xFFFF0000u, static_cast<DWORD>(id >> 32));
        }
        if (relay)
            build.relays.push_back(*relay);
        build.cameras.push_back(std::move(camera));
    }
    return build;
}

// ---- Relay clients --------------------------------------------------------------------------

std::optional<int> RelayClientCount(QStringView reply)
{
    // None means the reply could not be read; 0 means it was read and no outside client was found.
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK || !document.DocumentElement())
        return std::nullopt;
    std::vector<XmlNode> relays;
    SelectNodesToVector(document, u"//relay", &relays);
    int most = 0;
    for (const XmlNode& relay : relays) {
        const auto id = relay.Attribute(u"id");
        // A relay without a numeric id does not count, however many clients it lists.
        if (!id || !Decimal(*id))
            continue;
        std::vector<QString> addresses;
        SelectNodeTextsToVector(relay, u"./client/addr", &addresses);
        // Clients are counted by address, so several connections from one PC are one client, and
        // the recorder's own loopback connections are left out.
        QSet<QString> distinct;
        for (const QString& address : addresses) {
            if (address != QStringLiteral("127.0.0.1"))
                distinct.insert(address);
        }
        // The busiest relay decides, not the sum: relays with 2 and 1 distinct clients give 2.
        most = std::max(most, static_cast<int>(distinct.size()));
    }
    return most;
}

// ---- Recorder network settings ----------------------------------------------------------------

RecorderNetwork ParseRecorderNetwork(QStringView reply)
{
    RecorderNetwork network;
    XmlDocument document;
    if (LoadXmlString(reply, &document) != S_OK)
        return network;
    const XmlNode root = document.DocumentElement();
    if (!root)
        return network;
    // From here on the DNS and address values count as the recorder's answer, even where they turn
    // out empty.
    network.hasRoot = true;
    XmlNode port;
    if (SelectSingleNode(root, u"./port", &port) == S_OK && port) {
        auto take = [&port](QStringView name, std::optional<QString>& member) {
            const auto value = port.Attribute(name);
            // A port that is absent or invalid stays unset, which later leaves the port in the
            // settings as it was.
            if (value && IsPort(*value))
                member = netinput::KeptPort(*value);
        };
        take(u"control", network.portControl);
        take(u"relay", network.portRelay);
        take(u"http", network.portHttp);
        take(u"rtsp", network.portRtsp);
        // An absent attribute leaves the option unset; one that is present is on only for the
        // exact text "1", and off for anything else.
        if (const auto rtsp = port.Attribute(u"enable_rtsp"))
            network.enableRtsp = *rtsp == QStringLiteral("1") ? 1 : 0;
    }
    // Unlike the ports, these fields have no "not given" state: a missing element becomes 0 or an
    // empty text and will replace what the settings hold.
    network.dnsAutomatic = Decimal(ChildText(root, u"./dns/automatic")).value_or(0);
    network.primDns = ChildText(root, u"./dns/prim_dns");
    network.secDns = ChildText(root, u"./dns/sec_dns");
    network.ipMode = Decimal(ChildText(root, u"./ip_address/ip_mode")).value_or(0);
    network.localIp = ChildText(root, u"./ip_address/local_ip");
    network.localGat = ChildText(root, u"./ip_address/local_gat");
    network.localSub = ChildText(root, u"./ip_address/local_sub");
    return network;
}

void ApplyRecorderNetwork(const RecorderNetwork& network, CClientSettings* settings)
{
    if (!settings)
        return;
    settings->m_bstrPortControl = network.portControl.value_or(settings->m_bstrPortControl);
    settings->m_bstrPortRelay = network.portRelay.value_or(settings->m_bstrPortRelay);
    settings->m_bstrPortHttp = network.portHttp.value_or(settings->m_bstrPortHttp);
    settings->m_bEnableRtsp = network.enableRtsp.value_or(settings->m_bEnableRtsp);
    settings->m_bstrPortRtsp = network.portRtsp.value_or(settings->m_bstrPortRtsp);
    // Without this return, a reply that could not be parsed would blank the DNS and address
    // settings with the empty defaults of the network record.
    if (!network.hasRoot)
        return;
    settings->m_bDnsAutomatic = network.dnsAutomatic;
    settings->m_bstrPrimDns = network.primDns;
    settings->m_bstrSecDns = network.secDns;
    settings->m_nIpMode = network.ipMode;
    settings->m_bstrLocalIp = network.localIp;
    settings->m_bstrLocalGat = network.localGat;
    settings->m_bstrLocalSub = network.localSub;
}

// Returns the message for the first problem found, or an empty text when the values can be sent.
// The checks run in a fixed order: ports, RTSP, DNS, address, and last the document itself.
QString CheckNetworkValues(const CClientSettings& s, QStringView networkXml, const CClientSettings* shown)
{
    // A value as the page was handed it is the recorder's: it goes back as
    // the recorder holds it (none, or its own spelling). Only what the
    // operator changed is checked, and what a mode he changed now uses.
    const auto changed = [&](QString CClientSettings::*member) { return !shown || s.*member != shown->*member; };
    // With no record to compare against, everything counts as changed and is checked. For texts,
    // QString compares null and empty as equal, so going from one to the other is no change.
    const auto flagChanged = [&](int CClientSettings::*member) { return !shown || s.*member != shown->*member; };
    const auto port = [&](QString CClientSettings::*member, const char16_t* key, const char* english,
                          bool modeChanged = false) {
        // An unchanged value is still checked when its mode was changed, because the new mode may
        // put a value into use that was idle before.
        if (!changed(member) && !modeChanged)
            return QString();
        return IsPort(s.*member) ? QString() : netinput::PortMessage(NetworkFieldLabel(key, english), s.*member);
    };
    const auto address = [&](QString CClientSettings::*member, const char16_t* key, const char* english,
                             bool modeChanged) {
        if (!changed(member) && !modeChanged)
            return QString();
        return IsDottedIPv4(s.*member) ? QString()
                                       : netinput::Ipv4Message(NetworkFieldLabel(key, english), s.*member);
    };
    // All the checks in the list have already run when this is called; their order only decides
    // which message the operator sees.
    const auto first = [](std::initializer_list<QString> problems) {
        for (const QString& problem : problems)
            if (!problem.isEmpty())
                return problem;
        return QString();
    };
    QString problem = first({port(&CClientSettings::m_bstrPortControl, u"control_port", "Base Port"),
                             port(&CClientSettings::m_bstrPortRelay, u"relay_port", "Relay Port"),
                             port(&CClientSettings::m_bstrPortHttp, u"http_port", "HTTP Port")});
    if (!problem.isEmpty())
        return problem;
    const bool rtspChanged = flagChanged(&CClientSettings::m_bEnableRtsp);
    // A flag the recorder sent with some other value passes as long as it is untouched. Such a
    // value matches neither mode tested below, so the fields that depend on it are not checked.
    if (rtspChanged && !IsFlag(s.m_bEnableRtsp))
        return FlagMessage(u"enable_rtsp", "Enable RTSP streaming to clients");
    // The port matters only while RTSP is on. Switching RTSP on checks the port even if the
    // operator did not touch it.
    if (s.m_bEnableRtsp == 1 &&
        !(problem = port(&CClientSettings::m_bstrPortRtsp, u"rtsp_port", "RTSP port", rtspChanged)).isEmpty())
        return problem;
    const bool dnsChanged = flagChanged(&CClientSettings::m_bDnsAutomatic);
    if (dnsChanged && !IsFlag(s.m_bDnsAutomatic))
        return FlagMessage(u"dns_opt1", "Obtain DNS server address automatically");
    if (s.m_bDnsAutomatic == 0) {
        if (!(problem = address(&CClientSettings::m_bstrPrimDns, u"primary_dns", "Primary DNS server", dnsChanged))
                 .isEmpty())
            return problem;
        // The secondary server is optional, so an empty one passes. It is checked only when it was
        // itself edited, not because the DNS mode changed.
        if (!s.m_bstrSecDns.isEmpty() &&
            !(problem = address(&CClientSettings::m_bstrSecDns, u"secondary_dns", "Secondary DNS server", false))
                 .isEmpty())
            return problem;
    }
    const bool ipChanged = flagChanged(&CClientSettings::m_nIpMode);
    if (ipChanged && !IsFlag(s.m_nIpMode))
        return FlagMessage(u"nvr_ip_mode", "IP mode");
    if (s.m_nIpMode == 0) {  // fixed address
        problem = first({address(&CClientSettings::m_bstrLocalIp, u"nvr_ip", "IP address", ipChanged),
                         address(&CClientSettings::m_bstrLocalGat, u"nvr_gateway", "Gateway", ipChanged),
                         address(&CClientSettings::m_bstrLocalSub, u"nvr_subnet", "Subnet mask", ipChanged)});
        if (!problem.isEmpty())
            return problem;
    }
    // The document only has to parse and have the root "network"; its content is not compared with
    // the values checked above.
    XmlDocument document;
    if (LoadXmlString(networkXml, &document) != S_OK || !document.DocumentElement() ||
        document.DocumentElement().Name() != QStringLiteral("network"))
        return LangText(u"COMMON", u"msg_invalid_network_document",
                        QStringLiteral("The network settings could not be put into a document."));
    return {};
}

// ---- Time -------------------------------------------------------------------------------------

QString TimeSettingsDocument(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    // Only the year is padded: 5 March 2024, 09:07:03 becomes day 5, month 3, year 2024, hour 9,
    // min 7, sec 3. The date and time are taken as they stand, with no time zone conversion.
    return QStringLiteral("<time_settings><date><day>%1</day><month>%2</month><year>%3</year></date>"
                          "<time><hour>%4</hour><min>%5</min><sec>%6</sec></time></time_settings>")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year(), 4, 10, QChar('0'))
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

// ---- MPEG-TS destinations ----------------------------------------------------------------------

int ApplyMpegTsDestinations(QStringView text, CameraList& cameras)
{
    XmlNode root;
    if (CreateNodeFromXmlText(text, &root) != S_OK || !root)
        return -1;
    std::vector<XmlNode> servers;
    // FAILED rather than a comparison with S_OK: a selection that succeeds without a match is no
    // error and leads to a result of 0, while -1 is kept for text that cannot be used.
    if (FAILED(SelectNodesToVector(root, u"server", &servers)))
        return -1;
    int changed = 0;
    for (const XmlNode& server : servers) {
        const auto addr = server.Attribute(u"addr");
        const auto dest = server.Attribute(u"dest");
        if (!addr || !dest)
            continue;
        // A destination that is not a number is stored as 0 and still counts as applied; only a
        // missing attribute skips the entry.
        const LONG number = platform::ParseInt32(*dest).value_or(0);
        QString host;
        QString port;
        QString channel;
        // Host, port and channel must all match, since several cameras can share a host and differ
        // only in the channel.
        SplitStreamAddress(*addr, &host, &port, &channel);
        for (const auto& camera : cameras) {
            if (camera && camera->GetAddress().compare(host, Qt::CaseInsensitive) == 0 &&
                camera->GetPort().compare(port, Qt::CaseInsensitive) == 0 &&
                camera->GetChannel().compare(channel, Qt::CaseInsensitive) == 0) {
                camera->SetTsReceiver(number);
                ++changed;
                // Only the first matching camera takes the value. The result therefore counts the
                // entries that found a camera, not the cameras whose value differs from before.
                break;
            }
        }
    }
    return changed;
}

// ---- Stream settings ---------------------------------------------------------------------------

void FillVideoSettings(const XmlNode& root, CameraList& cameras)
{
    std::vector<XmlNode> servers;
    if (SelectNodesToVector(root, u"//server", &servers) != S_OK)
        return;
    using Getter = int (CCameraInfo::*)(int, int) const;
    using Setter = void (CCameraInfo::*)(int, int, int);
    using CapSetter = void (CCameraInfo::*)(int, int, DWORD);
    // A setting that is filled in only where the camera has none yet, which a negative current
    // value shows; hence the getter beside the setter.
    struct Gap {
        const char16_t* name;
        Getter get;
        Setter set;
        bool clampNegative;  // a negative value is stored as 0 (else it is not stored)
    };
    static const Gap kGaps[] = {
        {u"algorithm", &CCameraInfo::GetAlgorithm, &CCameraInfo::SetAlgorithm, true},
        {u"preference", &CCameraInfo::GetPreference, &CCameraInfo::SetPreference, true},
        {u"bitrate", &CCameraInfo::GetBitrate, &CCameraInfo::SetBitrate, false},
        {u"quality", &CCameraInfo::GetQuality, &CCameraInfo::SetQuality, false},
        {u"iframe", &CCameraInfo::GetIFrame, &CCameraInfo::SetIFrame, false},
        {u"resolution", &CCameraInfo::GetResolution, &CCameraInfo::SetResolution, false},
    };
    // Capabilities have no getter here because they are written over whatever the camera holds.
    static const std::pair<const char16_t*, CapSetter> kCaps[] = {
        {u"capresolution", &CCameraInfo::SetCapResolution},
        {u"capframeratemin", &CCameraInfo::SetCapFrameRateMin},
        {u"capframeratemax", &CCameraInfo::SetCapFrameRateMax},
        {u"capqualitymin", &CCameraInfo::SetCapQualityMin},
        {u"capqualitymax", &CCameraInfo::SetCapQualityMax},
        {u"capbitratemin", &CCameraInfo::SetCapBitrateMin},
        {u"capbitratemax", &CCameraInfo::SetCapBitrateMax},
        {u"capiframemin", &CCameraInfo::SetCapIFrameMin},
        {u"capiframemax", &CCameraInfo::SetCapIFrameMax},
        {u"capresolutionext1", &CCameraInfo::SetCapResolutionExt1},
        {u"capresolutionext2", &CCameraInfo::SetCapResolutionExt2},
        {u"capresolutionext3", &CCameraInfo::SetCapResolutionExt3},
    };
    constexpr int kSets[] = {1, 0};  // the recording set first, then the encoder's
    for (const XmlNode& server : servers) {
        const auto n = platform::ParseInt32(server.Attribute(u"id").value_or(QString()));
        // The id is a position counted from 1, so id 1 is cameras[0]. The range is tested before
        // the index is used, and ids past the end of the list or at an empty place are skipped.
        if (!n || *n < 1 || static_cast<std::size_t>(*n) > cameras.size() || !cameras[*n - 1])
            continue;
        CCameraInfo& camera = *cameras[*n - 1];
        std::vector<XmlNode> streams;
        SelectNodesToVector(server, u"./stream", &streams);
        for (const XmlNode& stream : streams) {
            const auto v = platform::ParseInt32(stream.Attribute(u"id").value_or(QString()));
            // Stream ids run from 0 to 3; others are ignored.
            if (!v || *v < 0 || *v > 3)
                continue;
            for (const XmlNode& child : stream.ChildNodes()) {
                if (!child.IsElement())
                    continue;
                const QString name = child.Name();
                const QString text = child.Text();
                if (name == u"framerate") {
                    const auto rate = platform::ParseDouble(text);
                    if (!rate || *rate < 0)
                        continue;
                    // Rounded to single precision before it is stored: 29.97 becomes about
                    // 29.9699993. Code that compares rates has to allow for this.
                    const double single = static_cast<float>(*rate);
                    for (int set : kSets) {
                        // Each set is judged on its own: if the recording set holds 25 and the
                        // encoder's is negative, a rate of 30 goes into the encoder's only.
                        if (camera.GetFrameRate(set, *v) < 0)
                            camera.SetFrameRate(set, *v, single);
                    }
                    continue;
                }
                if (name == u"usertsp") {
                    // This one replaces the present value in both sets; there is no test for a
                    // gap.
                    if (const auto value = platform::ParseInt32(text)) {
                        for (int set : kSets)
                            camera.SetUseRtsp(set, *v, static_cast<BYTE>(*value));
                    }
                    continue;
                }
                // Set as soon as the name is known, even if its value is then dropped, so that the
                // capability table is not searched for it.
                bool handled = false;
                for (const Gap& gap : kGaps) {
                    if (name != gap.name)
                        continue;
                    handled = true;
                    auto value = platform::ParseInt32(text);
                    if (!value)
                        break;
                    // A value of -5 is stored as 0 for algorithm and preference, and dropped for
                    // the other settings, whose gap then stays open.
                    if (*value < 0) {
                        if (!gap.clampNegative)
                            break;
                        *value = 0;
                    }
                    for (int set : kSets) {
                        if ((camera.*gap.get)(set, *v) < 0)
                            (camera.*gap.set)(set, *v, *value);
                    }
                    break;
                }
                if (handled)
                    continue;
                for (const auto& [capName, setter] : kCaps) {
                    if (name != capName)
                        continue;
                    // Read as 64 bits because a capability may use all 32 bits of a DWORD:
                    // 4294967295 is accepted, though it does not fit a signed 32-bit number.
                    // Values outside the range are dropped, not clamped.
                    if (const auto value = platform::ParseInt64(text); value && *value >= 0 && *value <= 0xFFFFFFFFLL) {
                        for (int set : kSets)
                            (camera.*setter)(set, *v, static_cast<DWORD>(*value));
                    }
                    break;
                }
            }
        }
    }
}

}  // namespace connection
