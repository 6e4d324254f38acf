#pragma once
// The forms of a camera's address in the add/modify camera dialog, without
// widgets: the type and protocol lists, the scheme of each, the stored
// address composed from what the user typed and shown again from a stored
// one, the ONVIF device service address, the preview's stream addresses and
// the defaults of a new camera.
//
// Address types (the record's address kind, StreamAddress.h): 0 native (host
// only; port and channel apart), 1 RTSP (a whole "rtsp..." address), 2 ONVIF
// (a whole "onvif..." address: device part, then ";<primary index>",
// ";<secondary index>" and "+a" when the audio channel is used), e.g.
// "onvif://192.168.1.5/onvif/device_service;0;1+a".

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

class Strand10Library;

// Entries of the dialog's type list (the index is the type).
inline constexpr int kCameraTypeNative = 0;
inline constexpr int kCameraTypeRtsp = 1;
inline constexpr int kCameraTypeOnvif = 2;

// Entries of the protocol list; HTTP is offered for ONVIF cameras only.
inline constexpr int kProtocolTcp = 0;
inline constexpr int kProtocolUdp = 1;
inline constexpr int kProtocolMulticast = 2;
inline constexpr int kProtocolHttp = 3;

// The longest stored address (the record keeps 255 characters).
inline constexpr int kMaxStoredAddress = 255;
inline constexpr QStringView kDefaultDevicePath = u"/onvif/device_service";

// "Ocula/Ostra", "Generic RTSP", "Onvif".
QStringList CameraTypeNames();
// "TCP", "UDP", "Multicast", and "HTTP" for the ONVIF type.
QStringList ProtocolNames(int type);
// The list index of a transport text (exact, as the list holds it); -1 when
// it is none of them.
int ProtocolIndex(QStringView transport);

// The scheme of a type and protocol index: "rtsp-udp://", "onvif-http://",
// "kelm-multicast://" ...; empty for the native type's HTTP and for indexes
// outside the lists.
QString SchemeOf(int type, int protocol);

// What the user typed in the dialog.
struct TypedCameraAddress {
    int type = kCameraTypeNative;
    int protocol = kProtocolTcp;
    QString address;        // the address field
    QString port;           // native type only
    QString channel;        // native type only
    QString primaryName;    // the primary profile field (ONVIF)
    int primaryIndex = -1;  // -1: none chosen
    QString secondaryName;
    int secondaryIndex = -1;
    bool useAudio = false;  // "Use audio channel"
};

// The record's address, port and channel texts.
struct StoredCameraAddress {
    QString address;
    QString port;
    QString channel;
};

// The stored address of what was typed. Native: the texts as typed. RTSP:
// the protocol's rtsp scheme and the typed address, whose own rtsp scheme (of
// any form and case) is dropped. ONVIF: the protocol's onvif scheme, the
// device part (the typed text after its own onvif or http scheme) with
// "/onvif/device_service" when it names no path, the profile indexes (the
// secondary one only after a primary one) and "+a". RTSP and ONVIF addresses
// then go through ParseStreamAddress for their address and port; their
// channel is "1". Nothing when the address would be longer than 255
// characters: it is refused, never cut.
std::optional<StoredCameraAddress> ComposeStoredAddress(const TypedCameraAddress& typed);

// A stored address as the dialog shows it.
struct ShownCameraAddress {
    QString field;           // the address field's text
    int primaryIndex = -1;   // ONVIF: -1 when the address names none
    int secondaryIndex = -1;
};

// Native: the stored text. RTSP: the text after "://". ONVIF: the device part
// from after "://" (without a trailing "+a"), and the profile indexes, each
// the number at the start of its piece; a piece that does not start with a
// number is none.
ShownCameraAddress ShowStoredAddress(int type, QStringView stored);

// The device service address that the ONVIF library is given for an address
// field: "http://" + the field after its "://" (or all of it) +
// "/onvif/device_service" when that names no path.
QString DeviceServiceAddress(QStringView addressField);

// The profile selector of a stored ONVIF address: the text between its first
// ";" and the first "+" after it ("0;1"), or "0" when it names none.
QString ProfileSelector(QStringView stored);

// What the ONVIF library is asked for a protocol: transport 0 for TCP and
// HTTP, 2 for UDP and Multicast; multicast 1 for Multicast only.
int StrandTransportCode(int protocol);
int StrandMulticastFlag(int protocol);

// The preview's address of an ONVIF camera: the protocol's rtsp scheme in
// front of the library's address after its "://"; empty when the library's
// address holds no "://".
QString PreviewRtspAddress(QStringView libraryAddress, int protocol);

// The preview's address of a stored ONVIF address without relay: asks the
// ONVIF library (strand_getRTSPURL) at the address's device service address
// for the stream of its profile selector, with the protocol's transport code
// and multicast flag, and puts the protocol's rtsp scheme in front. Returns
// the library's result (0 with *url set); blocks for as long as the camera
// takes: call it on a worker (OnvifCall.h).
int ResolveOnvifPreviewAddress(const Strand10Library& library, QStringView stored, const QString& login,
                               const QString& password, int protocol, QString* url);

// The native stream address for the preview: "kelm://host:port//video<channel>"
// (kelm-udp, kelm-multicast by protocol) with "+audio<channel>" when the
// audio channel is used; empty for the HTTP entry.
QString NativeStreamAddress(int protocol, QStringView host, QStringView port, QStringView channel, bool useAudio);

// The fields of a new camera in the dialog.
struct NewCameraDefaults {
    int type = kCameraTypeNative;
    QString transport = QStringLiteral("TCP");
    QString port = QStringLiteral("2222");
    QString channel = QStringLiteral("1");
    QString login = QStringLiteral("admin");
    QString password;
};
NewCameraDefaults DefaultNewCamera();

// The password a new camera starts with: setting "Software\Halden\Ravel"
// value "DefaultCameraPassword", "6083" when it is not set (or empty, or
// longer than 255 characters).
QString DefaultCameraPassword();
