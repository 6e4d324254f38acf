// A camera list file for an import: read whole, then each camera element
// turned into a camera record.

#include <QByteArray>

#include "common/CameraInfo.h"
#include "fuzz/FuzzSupport.h"
#include "registration/CameraListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<camlist::FileContent> content = camlist::ParseContent(bytes);
    if (!content)
        return 0;
    for (const camlist::FileCamera& element : content->cameras) {
        const camlist::ImportedCamera imported = camlist::MakeCamera(element, content->program);
        if (imported.camera)
            (void)imported.camera->GetCameraKey();
    }
    return 0;
}
