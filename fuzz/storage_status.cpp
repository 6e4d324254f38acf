// The recorder's storage status reply (disks, log duration, the delete-old
// setting) and, from the same text, the connection states it reports by
// camera address, applied to cameras the text can name.

#include <memory>

#include "common/CameraInfo.h"
#include "fuzz/FuzzSupport.h"
#include "view/ServersConfigXml.h"
#include "view/StorageXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QString text = fuzz::Text(data, size);
    storagexml::ParseStorageStatus(text, QStringLiteral("No data"));
    static CameraList* cameras = [] {
        auto* list = new CameraList;
        list->push_back(std::make_unique<CCameraInfo>(u"G", u"Door", u"10.0.0.5", u"2220", u"3", 0, u"TCP", u"", u""));
        list->push_back(
            std::make_unique<CCameraInfo>(u"G", u"Gate", u"rtsp://10.0.0.7/live", u"554", u"1", 0, u"TCP", u"", u""));
        return list;
    }();
    serversconfig::ApplyConnectStates(text, *cameras, static_cast<int>(size & 3));
    return 0;
}
