// Camera elements of a recorder's document or the server file, applied to a
// list of cameras that the elements can match.

#include <memory>
#include <mutex>

#include "common/CameraXml.h"
#include "fuzz/FuzzSupport.h"

namespace {

CameraList MakeList()
{
    CameraList list;
    const char16_t* addresses[] = {u"10.0.0.1", u"cam.example"};
    for (const char16_t* address : addresses) {
        for (int channel = 0; channel < 2; ++channel) {
            auto camera = std::make_unique<CCameraInfo>();
            camera->SetAddress(address);
            camera->SetPort(u"2220");
            camera->SetChannel(QString::number(channel));
            list.push_back(std::move(camera));
        }
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    XmlDocument doc;
    if (LoadXmlString(fuzz::Text(data, size), &doc) != S_OK)
        return 0;
    CameraList list = MakeList();
    std::recursive_mutex lock;
    ConfigureCamerasByXML(doc, list, &lock);
    return 0;
}
