/*
 * Builds the value that names a camera's stream source and decides when two of them name the same
 * one.
 */
#include "common/CameraAddress.h"

#include <utility>

#include "common/CameraInfo.h"
#include "common/VirtualEventScheduleStore.h"
#include "platform/Format.h"

// native reads the member address, so address must stay declared before it; address_ has been
// moved from by then.
CameraAddress::CameraAddress(QString address_, int port_, int channel_)
    : address(std::move(address_)),
      port(port_),
      channel(channel_),
      native(VirtualEventEntry::IsNativeAddress(address) ? 1 : 0)
{
}

CameraAddress CameraAddress::FromCamera(const CCameraInfo& camera)
{
    // Channel text "1" becomes channel 0.
    return CameraAddress(camera.GetAddress(), platform::LenientInt32(camera.GetPort()),
                         platform::LenientInt32(camera.GetChannel()) - 1);
}

bool CameraAddress::operator==(const CameraAddress& other) const
{
    if (address != other.address)
        return false;
    return native != 1 || (port == other.port && channel == other.channel);
}
