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
//     <nvr_server> nvr_name nvr_ip nvr_port nvr_login nvr_password nvr_chid </nvr_server> ...
//   </xmldata>
//
// The recorder's password stays in the file as given (the client must replay
// it to log in; the file is readable by its owner only) and never reaches a
// log. Numbers never depend on the locale.

#include <functional>
#include <optional>
#include <set>

#include "common/CameraList.h"
#include "common/RecorderTags.h"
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
// over), unless that is empty.
XmlDocument BuildServerFileDocument(const CameraList& cameras, const CameraList& recorders,
                                    const PtzValueSource& ptz, const std::vector<XmlNode>& keptServers = {},
                                    const std::vector<XmlNode>& keptRecorders = {},
                                    const QString& camerasRecorder = {});

// A camera as the server file tells cameras apart (address, port and channel,
// without regard to case), as one text.
QString ServerIdentityText(const CCameraInfo& camera);

// The server elements of an earlier file that a save writes back as they
// stand, in file order: every entry of another recorder than
// `camerasRecorder` (the recorder whose list `cameras` is; "" none, then
// every entry that names a recorder stays); none of that recorder (its list
// is written whole); and of the entries that name no recorder (files of
// earlier versions, or a tag that names no registered recorder under
// `tags`), each of a camera that the list does not hold, unless its identity
// is one of `takenOff` (cameras that the recorder of the list had in a list
// of this run, and has no longer). A camera's values are only ever replaced
// by those of a list built from its recorder's configuration
// (KeptEntryFate, common/RecorderTags.h). A list that cannot prove that its
// recorder no longer has a camera (`listProves` false) drops nothing: every
// entry it does not hold stays. An entry of a recorder deleted in this run
// goes.
std::vector<XmlNode> ServerEntriesToKeep(const XmlNode& document, const CameraList& cameras,
                                         const QString& camerasRecorder, const std::set<QString>& takenOff,
                                         const RecorderTags& tags = {}, bool listProves = true);

// The server elements of the document whose nvr_chid names a recorder the
// registration moved take its new tag. The number of entries changed.
int MoveServerEntries(const XmlNode& document, const RecorderMoves& moves);

// Appends one record to `recorders` per nvr_server element of the document
// (anywhere, in document order); children matched by name without regard to
// case, a later one winning, others ignored. 0 when every element was read;
// 1 for no document.
int ConfigureNVRByXML(const XmlNode& document, CameraList& recorders);

// The frame rate as the recorder documents carry it ("%2.1f").
QString FrameRateText(double rate);
