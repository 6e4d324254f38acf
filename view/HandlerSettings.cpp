#include "view/HandlerSettings.h"

#include "platform/Format.h"
#include "platform/Log.h"

namespace handlersettings {

namespace {

constexpr QStringView kHandlerElement = u"event_handler";
constexpr QStringView kScheduleElement = u"handler_sheduler";
constexpr int kBuiltInSchedules = 2;
constexpr std::int64_t kClientServerId = -1;

void RemoveEarlierSections(XmlNode& xmldata)
{
    std::vector<XmlNode> old;
    for (XmlNode child = xmldata.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && (child.Name() == kHandlerElement || child.Name() == kScheduleElement))
            old.push_back(child);
    }
    RemoveNodes(old);
}

// The camera whose key has the value, or null. Records without a key text are
// passed over.
CCameraInfo* CameraOfServerId(const CameraList& cameras, std::int64_t serverId)
{
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        const QString keyText = camera->GetKeyText();
        if (keyText.isEmpty())
            continue;
        if (platform::ParseInt64(keyText) == serverId)
            return camera.get();
    }
    return nullptr;
}

}  // namespace

int Write(XmlNode xmldata, const CameraList& cameras, const DetachedHandlerList& detached,
          const EventHandlerList& client, const HandlerScheduleList& schedules)
{
    if (!xmldata.IsElement())
        return 1;
    RemoveEarlierSections(xmldata);
    const auto writeList = [&](const EventHandlerList& list, const QString& serverId) {
        for (const auto& handler : list) {
            if (handler && FAILED(handler->AppendXml(xmldata, serverId)))
                return false;
        }
        return true;
    };
    for (const auto& camera : cameras) {
        if (camera && !writeList(camera->GetEventHandlers(), camera->GetKeyText()))
            return 1;
    }
    for (const DetachedHandler& kept : detached) {
        if (kept.handler && FAILED(kept.handler->AppendXml(xmldata, QString::number(kept.serverId))))
            return 1;
    }
    if (!writeList(client, QString::number(kClientServerId)))
        return 1;
    for (std::size_t i = kBuiltInSchedules; i < schedules.size(); ++i) {
        HandlerSchedule schedule = schedules[i];
        for (auto& row : schedule.bits)
            row &= HandlerSchedule::kAllHours;
        if (FAILED(schedule.AppendXml(xmldata)))
            return 1;
    }
    return 0;
}

HandlerSections Read(const XmlNode& root, const HandlerScheduleList& builtIns)
{
    HandlerSections out;
    out.schedules = builtIns;
    if (!root)
        return out;

    std::vector<XmlNode> elements;
    SelectNodesToVector(root, u"//event_handler", &elements);
    for (const XmlNode& element : elements) {
        std::shared_ptr<EventHandlerRecord> handler;
        QString serverIdText;
        if (EventHandlerRecord::ReadXml(element, &handler, &serverIdText) != S_OK || !handler)
            continue;
        const std::optional<std::int64_t> serverId = platform::ParseInt64(serverIdText.trimmed());
        if (!serverId) {
            qCWarning(lcView).noquote() << QStringLiteral("Event handler \"%1\": server_id \"%2\" is not a number; "
                                                          "skipped")
                                               .arg(handler->name.left(80), serverIdText.left(40));
            continue;
        }
        out.handlers.push_back({*serverId, std::move(handler)});
    }

    elements.clear();
    SelectNodesToVector(root, u"//handler_sheduler", &elements);
    for (const XmlNode& element : elements) {
        HandlerSchedule schedule;
        if (HandlerSchedule::ReadXml(element, &schedule) != S_OK)
            continue;
        for (auto& row : schedule.bits)
            row &= HandlerSchedule::kAllHours;
        out.schedules.push_back(std::move(schedule));
    }
    return out;
}

void Install(HandlerSections sections, const HandlerLists& lists)
{
    if (lists.cameras) {
        for (auto& camera : *lists.cameras) {
            if (camera)
                camera->GetEventHandlers().clear();
        }
    }
    EventHandlerList client;
    DetachedHandlerList detached;
    for (auto& entry : sections.handlers) {
        if (entry.serverId == kClientServerId) {
            client.push_back(std::move(entry.handler));
        } else if (CCameraInfo* camera = lists.cameras ? CameraOfServerId(*lists.cameras, entry.serverId) : nullptr) {
            camera->GetEventHandlers().push_back(std::move(entry.handler));
        } else {
            qCDebug(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 kept until that camera is "
                                                        "known")
                                             .arg(entry.handler->name.left(80))
                                             .arg(entry.serverId);
            detached.push_back({entry.serverId, std::move(entry.handler)});
        }
    }
    if (lists.client)
        *lists.client = std::move(client);
    if (lists.detached)
        *lists.detached = std::move(detached);
    if (lists.schedules)
        *lists.schedules = std::move(sections.schedules);
}

}  // namespace handlersettings
