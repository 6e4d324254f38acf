// A recorder's notification texts as the view's event workers parse them:
// the same text as a camera event, a recorder event and a system warning,
// with cameras the text can name (a kelm camera and an RTSP camera).

#include <vector>

#include "common/CameraInfo.h"
#include "fuzz/FuzzSupport.h"
#include "view/NotificationEvents.h"

namespace {

struct Context {
    ViewTexts texts;
    WarningTexts warnings = WarningTexts::Defaults();
    std::vector<EventTypeInfo> cameraEvents = DefaultCameraEventTable();
    std::vector<EventCamera> cameras;
    std::vector<QString> addresses;
    NotificationContext context;

    Context()
    {
        for (const CCameraInfo& camera :
             {CCameraInfo(u"G", u"Door", u"192.168.0.10", u"2220", u"3", 0, u"TCP", u"", u""),
              CCameraInfo(u"G", u"Gate", u"rtsp://10.0.0.2/live", u"554", u"1", 0, u"TCP", u"", u"")}) {
            cameras.push_back(EventCamera{camera.GetName(), camera.GetUniqueId(), 7, camera.ChannelNumber(),
                                          camera.GetEventHandlers()});
            addresses.push_back(CameraEventAddress(camera));
        }
        context.texts = &texts;
        context.warnings = &warnings;
        context.cameraEvents = cameraEvents;
        context.now = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2));
        context.lookup = [this](const QString& address) -> std::optional<EventCamera> {
            for (std::size_t i = 0; i < addresses.size(); ++i) {
                if (addresses[i] == address)
                    return cameras[i];
            }
            return std::nullopt;
        };
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    static Context* context = new Context;
    pugi::xml_document document;
    const pugi::xml_node root = NotificationRoot(document, fuzz::Text(data, size));
    ProcessServerEvent(root, context->context);
    ProcessLocalEvent(root, context->context);
    ProcessSystemEvent(root, context->context);
    return 0;
}
