#pragma once
// Widget-free rules of the view's apply handlers: the camera identity and the
// carry-over of the recorder's configuration ids across a replacement of the
// camera list, the privileges document, and the forwarding of the controls'
// configuration requests.

#include <QString>
#include <map>
#include <vector>

#include "common/CameraList.h"
#include "platform/WinTypes.h"

// "address:port:transport:relay:kind" of a camera: it names the camera across a
// replacement of the camera list.
QString ConfigIdentityText(const CCameraInfo& camera);

// Carry-over of the configuration ids across a replacement of the camera
// list: the ids of the old list by identity text (the first camera of equal
// texts wins), then every new camera whose identity text is there gets that
// id; a camera whose identity changed keeps the id its copy carries.
using ConfigIdMap = std::map<QString, ULONGLONG>;
ConfigIdMap CollectConfigIds(const CameraList& cameras);
void ApplyConfigIds(const ConfigIdMap& ids, CameraList& cameras);

// The privileges document the controls get, and its `user_privileges`
// element without `cameras` (for the record control).
struct PrivilegesDocument {
    QString whole;
    QString forRecord;
};
PrivilegesDocument BuildPrivilegesDocument();

// What a control's configuration request (kind) does.
struct ControlCommandRoute {
    int command = 0;         // kelm command queued with the text; 0 none
    int connectState = -1;   // then the connect state is read from the text with this kind; -1 no
    bool shareExclusive = false;  // kind 5: handed to the other controls
    bool mpegTs = false;     // kind 9: the MPEG-TS destination, cameras to the live controls, servers
};
ControlCommandRoute RouteControlCommand(int kind);
