/*
 * Turns the camera dialog's fields into the address kept in the record, and back.
 * ComposeStoredAddress puts the scheme from SchemeOf in front of the typed text and lets
 * ParseStreamAddress split the result; ShowStoredAddress undoes this for display. An ONVIF preview
 * starts from the stored text: the shown field becomes the device service address, ProfileSelector
 * supplies the profile, and the library's reply gets the scheme of the chosen protocol. The
 * functions share no changing state; what ties them together is the protocol index, which picks
 * the entry in every scheme table.
 */
#include "registration/CameraAddressForms.h"

#include <array>
#include <span>

#include "common/CameraInfo.h"
#include "common/StreamAddress.h"
#include "platform/Format.h"
#include "platform/Registry.h"
#include "registration/Strand10Library.h"

namespace {

// The position in these tables is the protocol index, so their order has to follow kProtocolTcp to
// kProtocolHttp. The native table stops at multicast and is one entry shorter.
constexpr std::array<QStringView, 4> kProtocols{u"TCP", u"UDP", u"Multicast", u"HTTP"};
constexpr std::array<QStringView, 4> kRtspSchemes{u"rtsp://", u"rtsp-udp://", u"rtsp-multicast://",
                                                  u"rtsp-http://"};
constexpr std::array<QStringView, 4> kOnvifSchemes{u"onvif://", u"onvif-udp://", u"onvif-multicast://",
                                                   u"onvif-http://"};
constexpr std::array<QStringView, 3> kNativeSchemes{u"kelm://", u"kelm-udp://", u"kelm-multicast://"};

// The text after the earliest of the schemes (any case); nothing when it
// holds none of them.
std::optional<QStringView> AfterScheme(QStringView text, std::span<const QStringView> schemes)
{
    qsizetype best = -1;
    qsizetype length = 0;
    for (QStringView scheme : schemes) {
        const qsizetype at = text.indexOf(scheme, 0, Qt::CaseInsensitive);
        if (at >= 0 && (best < 0 || at < best)) {
            best = at;
            length = scheme.size();
        }
    }
    if (best < 0)
        return std::nullopt;
    return text.mid(best + length);
}

constexpr std::array<QStringView, 1> kHttpScheme{u"http://"};

QStringView AfterFirst(QStringView text, QStringView separator)
{
    // Text without the separator comes back whole, so callers can pass addresses with or without a
    // scheme.
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.mid(at + separator.size());
}

// The number at the start of a piece ("1+a" -> 1); -1 when it does not start
// with one or the number does not fit.
int LeadingIndex(QStringView piece)
{
    qsizetype digits = 0;
    // Only plain digits count, so a sign ends the scan at once and "-3" gives -1, the same as no
    // number.
    while (digits < piece.size() && piece[digits] >= u'0' && piece[digits] <= u'9')
        ++digits;
    if (digits == 0)
        return -1;
    return platform::ParseInt32(piece.first(digits)).value_or(-1);
}

}  // namespace

QStringList CameraTypeNames()
{
    return {QStringLiteral("Ocula/Ostra"), QStringLiteral("Generic RTSP"), QStringLiteral("Onvif")};
}

QStringList ProtocolNames(int type)
{
    QStringList names;
    // HTTP is the last entry, so leaving it out only takes a shorter count and the other indexes
    // stay the same for each type.
    const size_t count = type == kCameraTypeOnvif ? kProtocols.size() : kProtocols.size() - 1;
    for (size_t i = 0; i < count; ++i)
        names << kProtocols[i].toString();
    return names;
}

int ProtocolIndex(QStringView transport)
{
    for (size_t i = 0; i < kProtocols.size(); ++i) {
        if (transport == kProtocols[i])
            return static_cast<int>(i);
    }
    return -1;
}

QString SchemeOf(int type, int protocol)
{
    // Checked before the cast, because a negative index would turn into a huge unsigned one.
    if (protocol < 0 || protocol >= static_cast<int>(kProtocols.size()))
        return {};
    const auto index = static_cast<size_t>(protocol);
    switch (type) {
    case kCameraTypeRtsp: return kRtspSchemes[index].toString();
    case kCameraTypeOnvif: return kOnvifSchemes[index].toString();
    case kCameraTypeNative: return index < kNativeSchemes.size() ? kNativeSchemes[index].toString() : QString();
    default: return {};
    }
}

std::optional<StoredCameraAddress> ComposeStoredAddress(const TypedCameraAddress& typed)
{
    // A type outside the list also takes this branch. Only the address is measured here; port and
    // channel pass through as typed.
    if (typed.type != kCameraTypeRtsp && typed.type != kCameraTypeOnvif) {
        if (typed.address.size() > kMaxStoredAddress)
            return std::nullopt;
        return StoredCameraAddress{typed.address, typed.port, typed.channel};
    }

    QString full = SchemeOf(typed.type, typed.protocol);
    if (typed.type == kCameraTypeRtsp) {
        full += AfterScheme(typed.address, kRtspSchemes).value_or(typed.address);
    } else {
        const QStringView device = AfterScheme(typed.address, kOnvifSchemes)
                                       .value_or(AfterScheme(typed.address, kHttpScheme).value_or(typed.address));
        full += device;
        // Any slash counts as a path, so "cam/" keeps its bare slash while "cam" gets the default
        // path.
        if (!device.contains(u'/'))
            full += kDefaultDevicePath;
        const bool primary = !typed.primaryName.isEmpty() && typed.primaryIndex >= 0;
        if (primary)
            full += u';' + QString::number(typed.primaryIndex);
        // A secondary index alone would read back as the primary one.
        if (primary && !typed.secondaryName.isEmpty() && typed.secondaryIndex >= 0)
            full += u';' + QString::number(typed.secondaryIndex);
        if (typed.useAudio)
            full += QStringLiteral("+a");
    }
    // Measured with the scheme, path and indexes added, so a typed text within the limit can still
    // be refused.
    if (full.size() > kMaxStoredAddress)
        return std::nullopt;

    CCameraInfo parsed;
    ParseStreamAddress(full, &parsed);
    return StoredCameraAddress{parsed.GetAddress(), parsed.GetPort(), QStringLiteral("1")};
}

ShownCameraAddress ShowStoredAddress(int type, QStringView stored)
{
    ShownCameraAddress shown;
    if (type == kCameraTypeRtsp) {
        shown.field = AfterFirst(stored, u"://").toString();
    } else if (type == kCameraTypeOnvif) {
        const qsizetype semicolon = stored.indexOf(u';');
        QStringView device = AfterFirst(semicolon < 0 ? stored : stored.first(semicolon), u"://");
        // "+a" ends the device part only when there are no indexes. Otherwise it follows the last
        // index, where LeadingIndex stops before it: ";0;1+a" gives 0 and 1.
        if (semicolon < 0 && device.endsWith(u"+a"))
            device.chop(2);
        shown.field = device.toString();
        if (semicolon >= 0) {
            const QStringView indexes = stored.mid(semicolon + 1);
            const qsizetype next = indexes.indexOf(u';');
            shown.primaryIndex = LeadingIndex(next < 0 ? indexes : indexes.first(next));
            if (next >= 0)
                shown.secondaryIndex = LeadingIndex(indexes.mid(next + 1));
        }
    } else {
        shown.field = stored.toString();
    }
    return shown;
}

QString DeviceServiceAddress(QStringView addressField)
{
    const QStringView device = AfterFirst(addressField, u"://");
    QString address = QStringLiteral("http://") + device.toString();
    if (!device.contains(u'/'))
        address += kDefaultDevicePath;
    return address;
}

QString ProfileSelector(QStringView stored)
{
    const qsizetype semicolon = stored.indexOf(u';');
    if (semicolon < 0)
        return QStringLiteral("0");
    // Unlike the shown indexes, the selector stays text and keeps both parts: ";0;1+a" gives
    // "0;1", and ";+a" gives "0".
    QStringView selector = stored.mid(semicolon + 1);
    if (const qsizetype plus = selector.indexOf(u'+'); plus >= 0)
        selector = selector.first(plus);
    return selector.isEmpty() ? QStringLiteral("0") : selector.toString();
}

int StrandTransportCode(int protocol) { return protocol == kProtocolUdp || protocol == kProtocolMulticast ? 2 : 0; }

int StrandMulticastFlag(int protocol) { return protocol == kProtocolMulticast ? 1 : 0; }

QString PreviewRtspAddress(QStringView libraryAddress, int protocol)
{
    const qsizetype at = libraryAddress.indexOf(u"://");
    if (at < 0)
        return {};
    return SchemeOf(kCameraTypeRtsp, protocol) + libraryAddress.mid(at + 3).toString();
}

int ResolveOnvifPreviewAddress(const Strand10Library& library, QStringView stored, const QString& login,
                               const QString& password, int protocol, QString* url)
{
    // The shown field has already lost the indexes and "+a", so they cannot end up in the service
    // address; the selector is read from the stored text separately.
    const QString service = DeviceServiceAddress(ShowStoredAddress(kCameraTypeOnvif, stored).field);
    QString returned;
    int rc = library.GetRtspUrl(service, login, password, StrandTransportCode(protocol),
                                StrandMulticastFlag(protocol), ProfileSelector(stored), &returned);
    QString address;
    // A reply without "://" is turned into an error, so STRAND_OK always comes with an address
    // that is not empty.
    if (rc == STRAND_OK) {
        address = PreviewRtspAddress(returned, protocol);
        if (address.isEmpty())
            rc = STRAND_E_REPLY;
    }
    // Written on failure as well, so the caller's earlier text is replaced by an empty one. A null
    // url is accepted.
    if (url)
        *url = address;
    return rc;
}

QString NativeStreamAddress(int protocol, QStringView host, QStringView port, QStringView channel, bool useAudio)
{
    // Relies on HTTP being numbered after multicast; the range check shuts it out along with
    // unknown values.
    if (protocol < kProtocolTcp || protocol > kProtocolMulticast)
        return {};
    CCameraInfo camera;
    camera.SetAddress(host);
    camera.SetPort(port);
    camera.SetChannel(channel);
    camera.SetTransportCode(protocol);
    camera.SetAudio(useAudio ? 1 : 0);
    return camera.GetStreamURL();
}

NewCameraDefaults DefaultNewCamera()
{
    NewCameraDefaults defaults;
    // The other fields come from the struct's initialisers; the password is read anew on each
    // call, so a changed setting applies to the next new camera.
    defaults.password = DefaultCameraPassword();
    return defaults;
}

QString DefaultCameraPassword()
{
    return platform::ReadRegistryText(QStringLiteral("Software\\Halden\\Ravel"),
                                      QStringLiteral("DefaultCameraPassword"), QStringLiteral("6083"),
                                      CCameraInfo::kTextWidth);
}
