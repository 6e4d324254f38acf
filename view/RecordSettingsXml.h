#pragma once
// A camera's recording settings as the recorder exchanges them: the `rec_cfg`
// element inside a camera's `server` element (recording events, legends, the
// recording mode, the recording set's values at its current stream with their
// limits, the weekly schedule), and the one-value `send_only_modified`
// document. Widget-free; the caller holds the camera-list lock.

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/XmlHelpers.h"

class CCameraInfo;

namespace recordsettings {

// The schedule block as the `shedul` text: two upper-case hexadecimal digits
// per byte, and each pair of digits one UTF-16 code unit (first digit in the
// low byte), so the text's UTF-16LE bytes are the digits themselves.
QString EncodeSchedule(const QByteArray& block);
// The reverse: the text's UTF-16LE bytes up to the first zero byte, read as
// digits ("1".."9", "A".."F"; every other character counts as 0). The block
// only when it has exactly `size` bytes.
std::optional<QByteArray> DecodeSchedule(const QString& text, int size);

// Appends `rec_cfg` for the camera to its `server` element. E_INVALIDARG
// without an element; an element that cannot be made is left out.
HRESULT AppendRecordSettings(XmlNode& server, const CCameraInfo& camera);

// Reads a `rec_cfg` element into the camera. A `stream` outside 0..3 is
// refused: the current stream stays and the stream's values are not read.
// Events and legends are matched by mask and event set; known English legend
// names take the language's texts. E_INVALIDARG without an element.
HRESULT ReadRecordSettings(const XmlNode& recCfg, CCameraInfo& camera);

// "<send_only_modified><record_value>1</record_value></send_only_modified>"
// (or 0), exactly.
QString SendOnlyModifiedXml(bool onlyModified);
// The recorder's send-only-modified setting from its reply (2624): 1 when the
// text of the root's first child (layout between elements passed over) is
// "1", else 0; none when the root has no child (or the reply does not parse).
std::optional<int> SendOnlyModifiedFromReply(QStringView reply);

}  // namespace recordsettings
