#pragma once
// The server file (ravelmserver.ncf): for every camera the encoder stream
// settings last applied (current stream only) with their capability words,
// the FTP folder and the PTZ values; then every registered recorder with its
// address and login. Widget-free: the view hands in its lists and the live
// control's PTZ answers.
//
//   <xmldata>
//     <server> name ip port channel ftp_folder [ptz_speed ptz_special] stream
//              <stream_settings stream="n"> algorithm preference resolution
//                framerate ("25.0", unset "-1.0") quality bitrate iframe usertsp
//                capresolution capframeratemin ... capresolutionext3 ("%u") </stream_settings>
//              nvr_chid (the recorder whose camera it is)
//     </server> ...
//     <nvr_server> nvr_name nvr_ip nvr_port nvr_login nvr_password nvr_chid
//                  [nvr_cameras (the cameras known as that recorder's, RecorderKeep)] </nvr_server> ...
//   </xmldata>
//
// The recorder's password stays in the file as given (the client must replay
// it to log in; the file is readable by its owner only) and never reaches a
// log. Numbers never depend on the locale.

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "common/CameraList.h"
#include "common/XmlHelpers.h"

// The PTZ speed and special value the live control gives for a camera.
struct PtzValues {
    int speed = 0;
    int special = 0;
};
// No function (no live control): the PTZ elements are left out.
using PtzValueSource = std::function<PtzValues(const CCameraInfo& camera)>;

// The whole document, reformatted with a line break between elements.
// `keptServers` and `keptRecorders` (elements of an earlier file) are
// written as they are, before the entries of the lists. Each camera's entry
// names `camerasRecorder`, the recorder whose list `cameras` is (its UID as
// decimal text, in a child nvr_chid that readers of earlier versions pass
// over), unless that is empty. `recorderExtras`, when given, adds what the
// client keeps for a registered recorder to its nvr_server element (after
// nvr_chid: RecorderKeep's known cameras).
using RecorderExtras = std::function<void(XmlNode& nvrServer, const CCameraInfo& recorder)>;
XmlDocument BuildServerFileDocument(const CameraList& cameras, const CameraList& recorders,
                                    const PtzValueSource& ptz, const std::vector<XmlNode>& keptServers = {},
                                    const std::vector<XmlNode>& keptRecorders = {},
                                    const QString& camerasRecorder = {}, const RecorderExtras& recorderExtras = {});

// A camera as the server file tells cameras apart (address, port and channel,
// without regard to case), as one text.
QString ServerIdentityText(const CCameraInfo& camera);

// Appends one record to `recorders` per nvr_server element of the document
// (anywhere, in document order); children matched by name without regard to
// case, a later one winning, others ignored. 0 when every element was read;
// 1 for no document.
int ConfigureNVRByXML(const XmlNode& document, CameraList& recorders);

// The frame rate as the recorder documents carry it ("%2.1f").
QString FrameRateText(double rate);
