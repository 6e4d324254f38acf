// Stream address texts as an operator or a recorder gives them.

#include "common/CameraInfo.h"
#include "common/StreamAddress.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QString address = fuzz::Text(data, size);
    AddressKindOf(address);
    CCameraInfo record;
    ParseStreamAddress(address, &record);
    QString host, port, channel;
    SplitStreamAddress(address, &host, &port, &channel);
    return 0;
}
