// The server file as the view loads it: its cameras applied to a list the
// entries can match, its recorders read into a list, and what it keeps of
// each recorder's cameras judged against that list. The recorders are then
// written into a new server file (with the read document's server elements
// kept, and the cameras known as each recorder's) and read back, which must
// give the same entries.

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/CameraInfo.h"
#include "common/CameraXml.h"
#include "fuzz/FuzzSupport.h"
#include "view/RecorderKeep.h"
#include "view/ServerFile.h"

namespace {

CameraList MakeCameras()
{
    CameraList list;
    for (const char16_t* address : {u"10.0.0.1", u"rtsp://cam.example/live"}) {
        for (int channel = 1; channel <= 2; ++channel) {
            auto camera = std::make_unique<CCameraInfo>();
            camera->SetAddress(address);
            camera->SetPort(u"2220");
            camera->SetChannel(QString::number(channel));
            list.push_back(std::move(camera));
        }
    }
    return list;
}

bool SameRecorders(const CameraList& a, const CameraList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const CCameraInfo& x = *a[i];
        const CCameraInfo& y = *b[i];
        if (x.GetName() != y.GetName() || x.GetAddress() != y.GetAddress() || x.GetPort() != y.GetPort() ||
            x.GetLogin() != y.GetLogin() || x.GetPassword() != y.GetPassword() ||
            x.GetRecorderUidText() != y.GetRecorderUidText())
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    XmlDocument document;
    if (LoadXmlString(fuzz::Text(data, size), &document) != S_OK)
        return 0;
    CameraList cameras = MakeCameras();
    std::recursive_mutex lock;
    ConfigureCamerasByXML(document, cameras, &lock);
    // Entries of one recorder, as a connection's list takes them.
    const QString recorder = QStringLiteral("-8069375146332351388");
    ConfigureCamerasByXML(document, cameras, &lock, &recorder);
    CameraList recorders;
    ConfigureNVRByXML(document, recorders);
    RecorderKeep keep;
    keep.Registered(recorders);
    keep.ReadServerFile(document);
    (void)keep.Judge(recorder, cameras, document);
    (void)keep.ServerEntriesToKeep(document, cameras, recorder);

    // Server elements are kept as they are; one that holds a recorder entry
    // would add that entry to the new file.
    std::vector<XmlNode> servers, kept;
    SelectNodesToVector(document, u"/xmldata/server", &servers);
    for (const XmlNode& server : servers) {
        XmlNode inner;
        if (SelectSingleNode(server, u".//nvr_server", &inner) != S_OK)
            kept.push_back(server);
    }
    const PtzValueSource ptz = [](const CCameraInfo&) { return PtzValues{3, -1}; };
    XmlDocument written = BuildServerFileDocument(
        cameras, recorders, ptz, kept, {}, recorder,
        [&keep](XmlNode& node, const CCameraInfo& record) { keep.AddToRecord(node, record); });
    XmlDocument reread;
    if (LoadXmlString(written.Xml(), &reread) != S_OK)
        std::abort();
    CameraList again;
    ConfigureNVRByXML(reread, again);
    if (!SameRecorders(again, recorders))
        std::abort();
    return 0;
}
