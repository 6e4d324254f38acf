#pragma once
// Camera records from the "server" elements of a document (the server file,
// for one): each element whose ip, port and channel equal those of records of
// a list (without regard to case) updates those records; elements that match
// no record are dropped, and no record is ever added.
//
// Elements read (names without regard to case, values as text, numbers as
// decimal; a missing element leaves the value of a new record): name, ip,
// port, channel, ptz_speed, ptz_special, on_screen, ftp_folder, stream (the
// encoder set's current stream, 0..3), and stream_settings (attribute
// "stream" 0..3, default 0) with algorithm, preference, resolution, quality,
// framerate, bitrate, iframe, usertsp and the twelve capability words.

#include <mutex>

#include "common/CameraList.h"
#include "common/RecorderTags.h"
#include "common/XmlHelpers.h"

// 0 when every server element was applied; 1 when the selection failed or an
// error ended the walk (elements applied before stay applied). The lock, when
// given, is held only while the list is walked for one element.
// With `recorder` (the recorder whose list it is, its UID as decimal text):
// an element whose nvr_chid child names another recorder is passed over; the
// elements that name no recorder (files of earlier versions, and with
// `tags` those whose tag names no registered recorder) are applied first,
// then those of that recorder, so that its own entry wins.
int ConfigureCamerasByXML(const XmlNode& document, CameraList& list, std::recursive_mutex* lock,
                          const QString* recorder = nullptr, const RecorderTags* tags = nullptr);

// The record one "server" element describes, read as above into a new record.
CCameraInfo ReadServerElement(const XmlNode& server);
// The recorder a "server" element belongs to: the text of its nvr_chid child
// (name without regard to case); "" when it has none.
QString ServerElementRecorder(const XmlNode& server);
