#pragma once
// CameraAddress: the identity of a camera's stream source, as the MPEG-TS
// destinations and the time events name a camera: its address, port and
// channel (counted from 0) and whether the address is the recorder's own
// (native) kind.
//
// An address that begins with "rtsp", "onvif" or "mpegts" (case-sensitive)
// names its source alone; any other is native, and then the port and the
// channel take part in the identity too. Widget-free.

#include <QString>

class CCameraInfo;

struct CameraAddress {
    QString address;
    int port = 0;
    int channel = 0;  // counted from 0
    int native = 1;   // 1 unless the address is an RTSP, ONVIF or MPEG-TS one

    CameraAddress() = default;
    CameraAddress(QString address, int port, int channel);
    // From a camera record: its address, its port text and its channel text
    // minus one (both read as leading numbers).
    static CameraAddress FromCamera(const CCameraInfo& camera);

    // Equal addresses (exact); when this one is native, equal ports and
    // channels too. Not symmetric for a native and a non-native operand with
    // the same address, as the identity rule is the left operand's.
    bool operator==(const CameraAddress& other) const;
};
