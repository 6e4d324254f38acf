/*
 * Decides what the add/modify camera dialog accepts, stores and shows, working only on plain
 * values and never on widgets. Field values pass CanAccept as a quick gate, then ReadFields turns
 * them into a record with a mask of missing data, and CheckAddressFields tests that record's host
 * and ports. MissingDataName supplies the field names for both the missing-data message and the
 * address problems, so the two agree. LayoutOfType is the one table of what each address type
 * shows, and ProtocolAfterLayout derives its answer from it. Nothing is kept between calls: the
 * file-level lists are constant.
 */
#include "registration/AddCameraRules.h"

#include "common/Language.h"
#include "common/NetInput.h"
#include "platform/Format.h"
#include "registration/CameraAddressForms.h"

namespace {

const QString kAddCameraRulesSection = QStringLiteral("CAMERA_REGISTRATION");
constexpr int kMaxMessage = 1024;

// Rows of the channel, port, audio and PTZ settings, and of the ONVIF profile
// and device information.
using namespace AddCameraId;
const std::vector<int> kNativeRows{ChannelLabel, Channel, PortLabel, Port, PtzLabel, UsePtz, AudioLabel, UseAudio};
const std::vector<int> kProfileRows{PrimaryLabel, PrimaryProfile, SelectPrimary,
                                    SecondaryLabel, SecondaryProfile, SelectSecondary};
const std::vector<int> kDeviceRows{DeviceInfoBox, CompanyLabel, Manufacturer, ModelLabel, Model, FirmwareLabel, Firmware};

// Concatenates the row lists in the order given, then the single ids. The parts are passed by
// pointer because an initializer_list of vectors would copy each one first.
std::vector<int> Joined(std::initializer_list<const std::vector<int>*> parts, std::initializer_list<int> more = {})
{
    std::vector<int> all;
    for (const auto* part : parts)
        all.insert(all.end(), part->begin(), part->end());
    all.insert(all.end(), more);
    return all;
}

bool HasProfileName(const QString& field, const QString& selectText)
{
    // A profile field also displays status texts, so being non-empty does not prove that a profile
    // was chosen. The select text is compared as the caller passes it, since it is a language text
    // and not a constant.
    return !field.isEmpty() && field != kProfileUnreachable && field != kProfileFetching && field != selectText;
}

}  // namespace

CameraDialogRecord NewCameraRecord()
{
    // Only these six fields come from the defaults; the rest keep the initial values of the
    // struct, such as audio and PTZ switched on and an empty relay name.
    const NewCameraDefaults defaults = DefaultNewCamera();
    CameraDialogRecord record;
    record.type = defaults.type;
    record.transport = defaults.transport;
    record.port = defaults.port;
    record.channel = defaults.channel;
    record.login = defaults.login;
    record.password = defaults.password;
    return record;
}

bool CanAccept(const CameraDialogFields& fields, bool acceptedWithoutProfile, const QString& selectProfileText)
{
    if (fields.type == kCameraTypeOnvif && !acceptedWithoutProfile &&
        !HasProfileName(fields.primaryName, selectProfileText))
        return false;
    if (!fields.getFromCamera && fields.name.isEmpty())
        return false;
    // Channel and port are required for every type, including RTSP and ONVIF, whose layouts hide
    // those rows. The hidden fields must therefore keep some text, or OK stays disabled with
    // nothing visible to correct.
    if (fields.group.isEmpty() || fields.address.isEmpty() || fields.channel.isEmpty() || fields.port.isEmpty())
        return false;
    // A relay of a new name needs its address and port.
    if (!fields.relayName.isEmpty() && (fields.relayAddress.isEmpty() || fields.relayPort.isEmpty()))
        return false;
    return true;
}

ReadCameraFields ReadFields(const CameraDialogFields& fields, const CameraDialogRecord& record)
{
    ReadCameraFields read;
    CameraDialogRecord& out = read.record;
    // Starting from a copy lets a value that is not read below survive, which the backward audio
    // setting relies on.
    out = record;
    // The name taken here is the address as typed, not the stored form composed further down.
    out.name = fields.getFromCamera ? fields.address : fields.name;
    out.group = fields.group;
    out.transport = fields.protocolText;
    out.login = fields.login;
    out.password = fields.password;
    out.relayName = fields.relayName;
    out.relayAddress = fields.relayAddress;
    out.relayPort = fields.relayPort;
    out.relayLogin = fields.relayLogin;
    out.relayPassword = fields.relayPassword;
    out.userInfo = fields.userInfo;
    out.manufacturer = fields.manufacturer;
    out.model = fields.model;
    out.firmware = fields.firmware;
    out.port = fields.port;
    out.channel = fields.channel;
    out.type = fields.type;
    out.pictureType = fields.pictureType;

    TypedCameraAddress typed;
    typed.type = fields.type;
    typed.protocol = fields.protocol;
    typed.address = fields.address;
    typed.port = fields.port;
    typed.channel = fields.channel;
    typed.primaryName = fields.primaryName;
    typed.primaryIndex = fields.primaryIndex;
    typed.secondaryName = fields.secondaryName;
    typed.secondaryIndex = fields.secondaryIndex;
    typed.useAudio = fields.useAudio;
    // Composing comes after the plain copies because on success it replaces the port and channel
    // set above as well as the address. On failure those two stay as typed.
    if (const auto stored = ComposeStoredAddress(typed)) {
        out.address = stored->address;
        out.port = stored->port;
        out.channel = stored->channel;
    } else {
        // Clearing the address also raises the CameraAddress bit below, so an overlong address
        // gives both that bit and addressTooLong; the flag tells the caller which of the two cases
        // it is.
        out.address.clear();
        read.addressTooLong = true;
    }

    out.useAudio = fields.useAudio ? 1 : 0;
    // The box shows for ONVIF cameras only: a hidden box keeps the record's value.
    if (fields.type == kCameraTypeOnvif)
        out.useBackAudio = fields.useBackAudio ? 1 : 0;
    out.usePtz = fields.usePtz ? 1 : 0;

    if (out.address.isEmpty())
        read.missing |= MissingData::CameraAddress;
    if (fields.type == kCameraTypeNative) {
        if (out.port.isEmpty())
            read.missing |= MissingData::CameraPort;
        if (out.channel.isEmpty())
            read.missing |= MissingData::CameraChannel;
    }
    // Relay fields count as missing only when a relay is named; without a name, leftover relay
    // text is copied but not judged.
    if (!out.relayName.isEmpty()) {
        if (out.relayAddress.isEmpty())
            read.missing |= MissingData::RelayAddress;
        if (out.relayPort.isEmpty())
            read.missing |= MissingData::RelayPort;
    }
    return read;
}

std::optional<AddressFieldProblem> CheckAddressFields(CameraDialogRecord* record)
{
    // Checks one port and writes the accepted form back into the record. The control says where
    // the problem belongs and the bit says which name the message uses; they differ for RTSP and
    // ONVIF.
    const auto port = [](QString* text, int control, int bit) -> std::optional<AddressFieldProblem> {
        const std::optional<QString> kept = netinput::CanonicalPort(*text);
        if (!kept)
            return AddressFieldProblem{control, netinput::PortMessage(MissingDataName(bit), *text)};
        *text = *kept;
        return std::nullopt;
    };
    const auto host = [](const QString& text, int control, int bit) -> std::optional<AddressFieldProblem> {
        if (netinput::IsHost(text))
            return std::nullopt;
        return AddressFieldProblem{control, netinput::HostMessage(MissingDataName(bit), text)};
    };
    // Only a native record holds a bare host in its address, so only there is it tested as one.
    // For the other types the port was taken out of the address, and the Port row is hidden, so a
    // bad port is reported against the Address control.
    if (record->type == kCameraTypeNative) {
        if (auto problem = host(record->address, AddCameraId::Address, MissingData::CameraAddress))
            return problem;
        if (auto problem = port(&record->port, AddCameraId::Port, MissingData::CameraPort))
            return problem;
    } else if (auto problem = port(&record->port, AddCameraId::Address, MissingData::CameraPort)) {
        return problem;
    }
    // A relay failure can come after the camera port was already rewritten, so the record may be
    // changed even when a problem is returned.
    if (!record->relayName.isEmpty()) {
        if (auto problem = host(record->relayAddress, AddCameraId::RelayAddress, MissingData::RelayAddress))
            return problem;
        if (auto problem = port(&record->relayPort, AddCameraId::RelayPort, MissingData::RelayPort))
            return problem;
    }
    return std::nullopt;
}

QString MissingDataName(int bit)
{
    switch (bit) {
    case MissingData::CameraAddress:
        return LangText(kAddCameraRulesSection, u"txt_missing_camera_address", QStringLiteral("Camera address"));
    case MissingData::CameraPort:
        return LangText(kAddCameraRulesSection, u"txt_missing_camera_port", QStringLiteral("Camera port"));
    case MissingData::CameraChannel:
        return LangText(kAddCameraRulesSection, u"txt_missing_camera_channel", QStringLiteral("Camera channel"));
    case MissingData::RelayAddress:
        return LangText(kAddCameraRulesSection, u"txt_missing_relay_address", QStringLiteral("Relay address"));
    case MissingData::RelayPort:
        return LangText(kAddCameraRulesSection, u"txt_missing_relay_port", QStringLiteral("Relay port"));
    default: return {};
    }
}

QString MissingDataMessage(const QString& message, int mask)
{
    QString list;
    // Walks the bits 1, 2, 4, 8, 16 by doubling, so the bits must stay consecutive powers of two
    // with the address first and the relay port last. Mask 9 (1 + 8) lists the camera address,
    // then the relay address.
    for (int bit = MissingData::CameraAddress; bit <= MissingData::RelayPort; bit <<= 1) {
        if (mask & bit)
            list += QStringLiteral(" -") + MissingDataName(bit) + QStringLiteral(";\n");
    }
    // Removes the final semicolon and line break. With mask 0 the list is empty and this does
    // nothing.
    list.chop(2);
    return platform::FormatText(message, {list}).left(kMaxMessage);
}

int FindDuplicateCamera(const CameraList& cameras, int skipIndex, const QString& address, const QString& channel,
                        const QString& port)
{
    for (int i = 0; i < static_cast<int>(cameras.size()); ++i) {
        const auto& camera = cameras[static_cast<size_t>(i)];
        // Passing -1 as skipIndex compares every camera, since i starts at 0. Empty list entries
        // are passed over but still count as positions, so the result indexes the original list.
        if (i == skipIndex || !camera)
            continue;
        if (camera->GetAddress() == address && camera->GetChannel() == channel &&
            netinput::SamePort(camera->GetPort(), port))
            return i;
    }
    return -1;
}

QString BuildPreviewURL(const CameraDialogRecord& record, int protocol)
{
    if (record.type != kCameraTypeNative)
        return record.address;
    return NativeStreamAddress(protocol, record.address, record.port, record.channel, record.useAudio != 0);
}

const CRelayInfo* FindRelayByName(const RelayList& relays, const QString& name)
{
    for (const auto& relay : relays) {
        // The returned pointer is owned by the list, so it must not be deleted or kept after the
        // relay leaves the list.
        if (relay && relay->GetName() == name)
            return relay.get();
    }
    return nullptr;
}

CameraTypeLayout LayoutOfType(int type)
{
    CameraTypeLayout layout;
    switch (type) {
    case kCameraTypeOnvif:
        layout.shown = Joined({&kProfileRows, &kDeviceRows}, {PtzLabel, UsePtz, AudioLabel, UseBackAudio});
        // Written out instead of using kNativeRows, because ONVIF keeps the PTZ rows and the audio
        // label visible and swaps only the audio box for the backward audio one.
        layout.hidden = {ChannelLabel, Channel, PortLabel, Port, UseAudio};
        layout.getFromCameraEnabled = false;
        layout.offersHttp = true;
        layout.selectProtocol = kProtocolUdp;
        layout.backAudioOnChange = false;
        layout.previewWidth = 170;
        layout.previewHeight = 97;
        break;
    case kCameraTypeRtsp:
        // Hides all optional rows and leaves backAudioOnChange unset, so a change to RTSP does not
        // touch that box.
        layout.hidden = Joined({&kNativeRows, &kProfileRows, &kDeviceRows}, {UseBackAudio});
        layout.getFromCameraEnabled = false;
        layout.selectProtocol = kProtocolUdp;
        layout.previewWidth = 342;
        layout.previewHeight = 215;
        break;
    // Native, and also any type value that is not known, so an unexpected number still gets a
    // usable layout.
    default:
        layout.shown = kNativeRows;
        layout.hidden = Joined({&kProfileRows, &kDeviceRows}, {UseBackAudio});
        layout.backAudioOnChange = true;
        layout.previewWidth = 342;
        layout.previewHeight = 215;
        break;
    }
    return layout;
}

int ProtocolAfterLayout(int type, int selectedBefore)
{
    const CameraTypeLayout layout = LayoutOfType(type);
    // Tests whether the layout names a protocol, not its value, so an index of 0 would count too.
    // ONVIF and RTSP leave here with UDP.
    if (layout.selectProtocol)
        return *layout.selectProtocol;
    // Reached by the native layout only: no selection (-1) or HTTP, which its list lacks, becomes
    // TCP, while a previous UDP choice is kept.
    if (selectedBefore < 0 || (!layout.offersHttp && selectedBefore == kProtocolHttp))
        return kProtocolTcp;
    return selectedBefore;
}

QStringList CameraPictureTypes()
{
    const QString section = QStringLiteral("CAMERA_REGISTRATION/picture_types");
    // The position in this list is the number stored as pictureType, for example 2 for the dome
    // camera. Reordering would change the meaning of existing records, and the length must match
    // kPictureTypeCount.
    return {LangText(section, u"txt_box_camera", QStringLiteral("Box camera")),
            LangText(section, u"txt_bullet_camera", QStringLiteral("Bullet camera")),
            LangText(section, u"txt_dome_camera", QStringLiteral("Dome camera")),
            LangText(section, u"txt_ptz_dome", QStringLiteral("PTZ dome")),
            LangText(section, u"txt_ptz_camera", QStringLiteral("PTZ camera")),
            LangText(section, u"txt_video_server", QStringLiteral("Video server"))};
}
