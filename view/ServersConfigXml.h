#pragma once
// The servers configuration the client sends the recorder after a change
// (command 2609): `srv_config` with the apply mask, the MPEG-TS destination
// list when the network settings changed, and one `server` element per camera
// when cameras, recording or network settings changed. Also the connection
// states a hosted control reports by camera address. Widget-free.

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/XmlHelpers.h"

namespace serversconfig {

// Bits of the apply mask (one per setup page that changed).
inline constexpr int kMaskCameras = 0x1;
inline constexpr int kMaskRecording = 0x2;
inline constexpr int kMaskSerial = 0x4;
inline constexpr int kMaskStorage = 0x10;
inline constexpr int kMaskNetwork = 0x100;
inline constexpr int kMaskGeneral = 0x200;
inline constexpr int kMaskServerList = 0x107;  // the masks that carry the camera list

struct Inputs {
    int applyMask = 0;
    // Only sets the tours' `enabled`: 0 gives "1", anything else "0".
    int tourFlag = 0;
    // The relays the cameras may name (exact, case-sensitive names).
    const std::vector<std::unique_ptr<CRelayInfo>>* relays = nullptr;
    // The network page's MPEG-TS destination list; nothing when the page
    // cannot give it (the element is then left out).
    std::function<std::optional<XmlNode>()> mpegTsReceivers;
    // The live control's PTZ tour document of a camera; nothing when there is
    // no live control or it gave no text.
    std::function<std::optional<QString>(DWORD cameraKey)> tours;
    // Writes a camera's `rec_cfg` into its `server` element (the view's
    // BuildRecordSettingsXML); empty: the record settings writer itself.
    std::function<void(XmlNode& server, const CCameraInfo& camera)> recordSettings;
};

// The `address` text of a camera: its own address for RTSP and ONVIF cameras
// whose address begins with "rtsp" or "onvif" (else empty), the kelm URL with
// the encoder's current stream and the audio channel for the others.
QString ServerAddressText(const CCameraInfo& camera);

// Builds the document. Every camera gets "admin" access 1 first (the records
// are changed). A camera whose elements cannot all be made keeps the ones
// made; the next one still gets the next `id`. False (and *out untouched) when
// the document itself cannot be made.
bool BuildServersConfig(CameraList& cameras, const Inputs& inputs, QString* out);

// Sets `connect_state` of the camera each `server` element of the document
// names ("host:port:channel", or an rtsp or onvif address). The number of
// elements that matched a camera; -1 when the text does not parse.
int ApplyConnectStates(const QString& xml, CameraList& cameras, int state);

}  // namespace serversconfig
