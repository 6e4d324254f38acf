#include "view/HandlerSettings.h"

#include "platform/Format.h"
#include "platform/Log.h"

namespace handlersettings {

namespace {

constexpr QStringView kHandlerElement = u"event_handler";
constexpr QStringView kScheduleElement = u"handler_sheduler";
constexpr int kBuiltInSchedules = 2;
constexpr std::int64_t kClientServerId = -1;
constexpr QStringView kRecorderAttribute = u"nvr_chid";

void RemoveEarlierSections(XmlNode& xmldata)
{
    std::vector<XmlNode> old;
    for (XmlNode child = xmldata.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsElement() && (child.Name() == kHandlerElement || child.Name() == kScheduleElement))
            old.push_back(child);
    }
    RemoveNodes(old);
}

}  // namespace

int Write(XmlNode xmldata, const CameraList& cameras, const DetachedHandlerList& detached,
          const EventHandlerList& client, const HandlerScheduleList& schedules, QStringView recorder,
          const RecorderTags& tags)
{
    if (!xmldata.IsElement())
        return 1;
    RemoveEarlierSections(xmldata);
    const auto writeOne = [&](const EventHandlerRecord& handler, const QString& serverId, QStringView owner) {
        if (FAILED(handler.AppendXml(xmldata, serverId)))
            return false;
        if (!owner.isEmpty())
            xmldata.LastChild().SetAttribute(kRecorderAttribute, owner.toString());
        return true;
    };
    // What a recorder the operator deleted kept goes with its record.
    const bool listDeleted = tags.Deleted(recorder.toString());
    for (const auto& camera : cameras) {
        if (!camera || listDeleted)
            continue;
        for (const auto& handler : camera->GetEventHandlers())
            if (handler && !writeOne(*handler, camera->GetKeyText(), recorder))
                return 1;
    }
    for (const DetachedHandler& kept : detached) {
        if (kept.handler && !tags.Deleted(kept.recorder) &&
            !writeOne(*kept.handler, QString::number(kept.serverId), kept.recorder))
            return 1;
    }
    for (const auto& handler : client) {
        if (handler && !writeOne(*handler, QString::number(kClientServerId), {}))
            return 1;
    }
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
        out.handlers.push_back(
            {*serverId, std::move(handler), element.Attribute(kRecorderAttribute).value_or(QString()).trimmed()});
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

}  // namespace handlersettings
