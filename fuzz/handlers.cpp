// Event-handler and handler-schedule elements as the settings file keeps
// them: every element of the document is read as both.

#include <memory>

#include "common/EventHandlerRecord.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Init();
    XmlDocument doc;
    if (LoadXmlString(fuzz::Text(data, size), &doc) != S_OK)
        return 0;
    std::vector<XmlNode> elements;
    SelectNodesToVector(doc, u"//*", &elements);
    XmlDocument out;
    CreateDomDocument(&out);
    for (std::size_t i = 0; i < elements.size() && i < 256; ++i) {
        std::shared_ptr<EventHandlerRecord> handler;
        QString serverId;
        if (EventHandlerRecord::ReadXml(elements[i], &handler, &serverId) == S_OK && handler)
            handler->AppendXml(out.AsNode(), serverId);
        HandlerSchedule schedule;
        if (HandlerSchedule::ReadXml(elements[i], &schedule) == S_OK)
            schedule.AppendXml(out.AsNode());
    }
    return 0;
}
