/*
 * Builds the srv_config document that describes the cameras for a recorder, and marks cameras with
 * a connection state from a document that lists servers by address. The apply mask decides which
 * parts are built: the MPEG-TS receivers with the network bit, the server list with its own bit.
 * Each camera then gets one server element, filled from its record and from the lists and
 * callbacks in Inputs. Building also changes the records, since it gives each camera's admin user
 * access. Exceptions are logged here and do not reach the caller.
 */
#include "view/ServersConfigXml.h"

#include "common/CameraInfo.h"
#include "common/Records.h"
#include "common/StreamAddress.h"
#include "platform/Log.h"
#include "view/DocumentXml.h"
#include "view/RecordSettingsXml.h"

namespace serversconfig {
namespace {

constexpr int kEncoderSet = 0;
constexpr int kNamedOutputs = 8;  // names are kept for the first eight alarms and sensors

// The name must match exactly, case included, and the first match wins. The relay still belongs to
// the list, so the pointer is good only as long as the list keeps it.
const CRelayInfo* FindRelay(const std::vector<std::unique_ptr<CRelayInfo>>* relays, const QString& name)
{
    if (!relays)
        return nullptr;
    for (const auto& relay : *relays)
        if (relay && relay->GetName() == name)
            return relay.get();
    return nullptr;
}

// The getter is passed as a member pointer, so that alarms and sensors share this code. A count of
// zero or less writes no list element at all.
void AppendNames(XmlNode& server, QStringView listName, QStringView itemName, int count,
                 QString (CCameraInfo::*name)(int) const, const CCameraInfo& camera)
{
    if (count <= 0)
        return;
    XmlNode list = server.AppendElement(listName);
    if (list.IsNull())
        return;
    // Every output gets an item, so an item's position gives its number: with a count of 10, the
    // last two items have empty text.
    for (int i = 0; i < count; ++i)
        AppendTextElement(list, itemName, i < kNamedOutputs ? (camera.*name)(i) : QString());
}

void AppendTours(XmlNode& server, const CCameraInfo& camera, const Inputs& inputs)
{
    if (!inputs.tours)
        return;
    const std::optional<QString> text = inputs.tours(camera.GetCameraKey());
    if (!text)
        return;
    XmlNode tours;
    // A text that does not parse or has no tour list gives no tours.
    if (CreateNodeFromXml(*text, u"//tour_list", &tours) != S_OK)
        return;
    // The flag is inverted on the way out: 0 writes enabled as 1, and any other value writes 0.
    tours.SetAttribute(u"enabled", inputs.tourFlag == 0 ? QStringLiteral("1") : QStringLiteral("0"));
    server.AppendChild(tours);
}

void AppendServer(XmlNode& list, int id, CCameraInfo& camera, const Inputs& inputs)
{
    XmlNode server = list.AppendElement(u"server");
    if (server.IsNull())
        return;
    server.SetAttribute(u"id", QString::number(id));
    server.SetAttribute(u"parmid", QString::number(static_cast<qint64>(camera.GetConfigId())));
    server.SetAttribute(u"bias", QString::number(camera.GetBias()));

    AppendTextElement(server, u"name", camera.GetName());
    AppendTextElement(server, u"connection_state", QString::number(camera.GetConnectState()));
    AppendTextElement(server, u"group", camera.GetGroup());
    AppendTextElement(server, u"address", ServerAddressText(camera));
    AppendTextElement(server, u"use_backward_audio", QString::number(camera.GetBackAudio()));
    AppendTextElement(server, u"ptz", QString::number(camera.GetPtz()));
    AppendTextElement(server, u"login", camera.GetLogin());
    AppendTextElement(server, u"pass", camera.GetPassword());
    // The ss_ elements appear together or not at all: a relay name that is not in the list leaves
    // out all four, the name included.
    if (const CRelayInfo* relay = FindRelay(inputs.relays, camera.GetRelayName())) {
        AppendTextElement(server, u"ss_name", camera.GetRelayName());
        AppendTextElement(server, u"ss_address", relay->GetAddress() + u':' + relay->GetPort());
        AppendTextElement(server, u"ss_login", relay->GetLogin());
        AppendTextElement(server, u"ss_pass", relay->GetPassword());
    }
    AppendTextElement(server, u"user_info1", camera.GetUserInfo1());
    AppendTextElement(server, u"user_info2", camera.GetUserInfo2());
    AppendTextElement(server, u"user_info3", camera.GetUserInfo3());
    AppendTextElement(server, u"rs_port", QString::number(camera.GetRsPort()));
    AppendNames(server, u"alarms_name", u"alarm", camera.GetAlarmCount(), &CCameraInfo::GetAlarmName, camera);
    AppendNames(server, u"sensors_name", u"sensor", camera.GetSensorCount(), &CCameraInfo::GetSensorName, camera);
    AppendTextElement(server, u"picture_type", QString::number(camera.GetPictureType()));

    // This has to come before the loop below, so that admin is among the users written. It changes
    // the camera record itself, which is why the camera is not passed as const.
    camera.SetUserAccess(QStringLiteral("admin"), 1);
    XmlNode users = server.AppendElement(u"users");
    if (!users.IsNull()) {
        for (const auto& [login, value] : camera.GetUserAccess()) {
            // A login with access 0 is known to the camera but is not listed; being listed is what
            // tells the reader that the user has access.
            if (value == 0)
                continue;
            XmlNode user = users.AppendElement(u"user");
            if (!user.IsNull())
                user.SetAttribute(u"name", login);
        }
    }
    AppendTours(server, camera, inputs);

    XmlNode mpegTs;
    // Only S_OK counts; another success code such as S_FALSE appends nothing. The virtual events
    // below follow the same rule.
    if (camera.GetMPEGTSSettingsXML(&mpegTs) == S_OK)
        server.AppendChild(mpegTs);
    // A callback given by the caller takes the place of the standard record settings and is not
    // added to them.
    if (inputs.recordSettings)
        inputs.recordSettings(server, camera);
    else
        recordsettings::AppendRecordSettings(server, camera);
    XmlNode virtualEvents;
    if (camera.GetVirtualEventsXML(&virtualEvents) == S_OK)
        server.AppendChild(virtualEvents);
}

}  // namespace

QString ServerAddressText(const CCameraInfo& camera)
{
    const QString& address = camera.GetAddress();
    const int kind = camera.GetAddressKind();
    // For these kinds the address is already a complete URL and goes out unchanged. The prefix is
    // compared with case, and an address without it gives an empty text.
    if (kind == kAddressRtsp || kind == kAddressOnvif) {
        if (address.startsWith(u"rtsp") || address.startsWith(u"onvif"))
            return address;
        return {};
    }
    QString channel = camera.GetChannel();
    // Stream 0 leaves the channel as it is, while stream 2 of channel 3 gives 3s2. The audio part
    // uses the plain channel, so with audio on the address ends in video3s2+audio3.
    const int stream = camera.GetCurrentStream(kEncoderSet);
    if (stream != 0)
        channel = QStringLiteral("%1s%2").arg(camera.GetChannel()).arg(stream);
    const QString audio = camera.GetAudio() > 0 ? QStringLiteral("+audio") + camera.GetChannel() : QString();
    QString scheme;
    switch (camera.GetTransport()) {
    case 0:
        scheme = QStringLiteral("kelm");
        break;
    case 1:
        scheme = QStringLiteral("kelm-udp");
        break;
    case 2:
        scheme = QStringLiteral("kelm-multicast");
        break;
    default:
        return {};  // no transport the recorder knows
    }
    // All five texts go into one arg call, so a percent sign in an address is not taken for a
    // placeholder by a later replacement.
    return QStringLiteral("%1://%2:%3//video%4%5").arg(scheme, address, camera.GetPort(), channel, audio);
}

// The output text is assigned only after the whole document is built, so on a false return it
// keeps its earlier value.
bool BuildServersConfig(CameraList& cameras, const Inputs& inputs, QString* out)
{
    if (!out)
        return false;
    try {
        XmlDocument doc = XmlDocument::Create();
        XmlNode root = doc.AsNode().AppendElement(u"srv_config");
        if (root.IsNull())
            return false;
        XmlNode mask = root.AppendElement(u"apply_mask");
        if (mask.IsNull() || FAILED(mask.SetText(QString::number(inputs.applyMask))))
            return false;
        if ((inputs.applyMask & kMaskNetwork) && inputs.mpegTsReceivers) {
            if (std::optional<XmlNode> receivers = inputs.mpegTsReceivers(); receivers && !receivers->IsNull())
                root.AppendChild(*receivers);
        }
        if (inputs.applyMask & kMaskServerList) {
            XmlNode list = root.AppendElement(u"server_list");
            if (list.IsNull())
                return false;
            int id = 1;
            for (auto& camera : cameras) {
                if (camera) {
                    // The inner try limits a failure to one camera: its server element stays in
                    // the document with what was written so far, and the loop goes on with the
                    // next camera.
                    try {
                        AppendServer(list, id, *camera, inputs);
                    } catch (const std::exception& e) {
                        qCWarning(lcView) << "A camera of the servers configuration was left incomplete:" << e.what();
                    }
                }
                // The id also counts null entries, so it is the camera's place in the list
                // starting from 1: a list of camera, null, camera gives the ids 1 and 3.
                ++id;
            }
        }
        *out = doc.Xml();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcView) << "The servers configuration could not be built:" << e.what();
        return false;
    }
}

// Returns -1 when the text does not load, which differs from 0, a document that loaded but matched
// no camera.
int ApplyConnectStates(const QString& xml, CameraList& cameras, int state)
{
    XmlDocument doc;
    if (LoadXmlString(xml, &doc) != S_OK)
        return -1;
    std::vector<XmlNode> servers;
    SelectNodesToVector(doc, u"//server", &servers);
    int matched = 0;
    for (const XmlNode& server : servers) {
        QString host, port, channel;
        SplitStreamAddress(server.Text(), &host, &port, &channel);
        // A URL is compared with the camera's address alone; for other addresses the port and
        // channel must match too, so that channels of one device are told apart.
        const bool byUrl = host.startsWith(u"rtsp") || host.startsWith(u"onvif");
        for (auto& camera : cameras) {
            if (!camera)
                continue;
            const bool same = byUrl ? camera->GetAddress().compare(host, Qt::CaseInsensitive) == 0
                                    : camera->GetAddress().compare(host, Qt::CaseInsensitive) == 0 &&
                                          camera->GetPort().compare(port, Qt::CaseInsensitive) == 0 &&
                                          camera->GetChannel().compare(channel, Qt::CaseInsensitive) == 0;
            if (same) {
                camera->SetConnectState(state);
                ++matched;
                // Each server element marks at most one camera, the first that matches. Two
                // elements that name the same camera count as two matches.
                break;
            }
        }
    }
    return matched;
}

}  // namespace serversconfig
