#pragma once
// Camera records for the encoder tests: a camera whose stream 0 is known
// (VBR, 1920x1080 at 30 fps, quality 5, bitrate 4096, I-frame 30) and can
// show 720x480, 1280x720 and 1920x1080, with bitrate limits 64..8192 and
// I-frame limits 1..255.

#include <QString>
#include <memory>

#include "common/CameraInfo.h"

namespace encodingtest {

inline constexpr DWORD kThreeSizes = (1u << 17) | (1u << 16) | 1u;  // codes 0, 16, 17

inline void SetKnownStream(CCameraInfo& c, int stream, int preference = 0)
{
    c.SetCapResolution(0, stream, kThreeSizes);
    c.SetCapFrameRateMin(0, stream, 1);
    c.SetCapFrameRateMax(0, stream, 30);
    c.SetCapBitrateMin(0, stream, 64);
    c.SetCapBitrateMax(0, stream, 8192);
    c.SetCapIFrameMin(0, stream, 1);
    c.SetCapIFrameMax(0, stream, 255);
    c.SetAlgorithm(0, stream, 0);
    c.SetPreference(0, stream, preference);
    c.SetResolution(0, stream, 17);
    c.SetFrameRate(0, stream, 30);
    c.SetQuality(0, stream, 5);
    c.SetBitrate(0, stream, 4096);
    c.SetIFrame(0, stream, 30);
}

inline std::unique_ptr<CCameraInfo> KnownCamera(const QString& name, const QString& address, int preference = 0)
{
    auto c = std::make_unique<CCameraInfo>(u"group", name, address, u"2220", u"1", 0, u"TCP", u"", u"");
    SetKnownStream(*c, 0, preference);
    c->SetConnectState(1);
    return c;
}

}  // namespace encodingtest
