// A camera's recording settings as the recorder sends them: every rec_cfg
// element of the document read into a camera. What a camera holds is then
// written and read back into a new camera, whose settings must write the same
// text. The input's bytes also go through the schedule text's encoding and
// back.

#include <cstdlib>

#include "common/CameraInfo.h"
#include "fuzz/FuzzSupport.h"
#include "view/RecordSettingsXml.h"

namespace {

// The rec_cfg text the camera's settings write.
QString Written(const CCameraInfo& camera)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode server = document.AsNode().AppendElement(u"server");
    if (recordsettings::AppendRecordSettings(server, camera) != S_OK)
        std::abort();
    return document.Xml();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    const QByteArray bytes = fuzz::Bytes(data, size);
    const std::optional<QByteArray> block =
        recordsettings::DecodeSchedule(recordsettings::EncodeSchedule(bytes), static_cast<int>(bytes.size()));
    if (!block || *block != bytes)
        std::abort();

    XmlDocument document;
    if (LoadXmlString(fuzz::Text(data, size), &document) != S_OK)
        return 0;
    std::vector<XmlNode> elements;
    SelectNodesToVector(document, u"//rec_cfg", &elements);
    for (std::size_t i = 0; i < elements.size() && i < 16; ++i) {
        CCameraInfo camera;
        recordsettings::ReadRecordSettings(elements[i], camera);
        const QString first = Written(camera);
        XmlDocument reread;
        XmlNode recCfg;
        if (LoadXmlString(first, &reread) != S_OK || SelectSingleNode(reread, u"/server/rec_cfg", &recCfg) != S_OK)
            std::abort();
        CCameraInfo again;
        recordsettings::ReadRecordSettings(recCfg, again);
        if (Written(again) != first)
            std::abort();
    }
    return 0;
}
