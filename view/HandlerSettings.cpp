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

// A handler of `owner` (or of no known recorder) may go to a camera of the list of `recorder`.
bool OfRecorder(const QString& owner, const QString& recorder)
{
    return owner.isEmpty() || owner == recorder;
}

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

// The kept handlers of cameras that their recorder's list, read in this run,
// no longer holds go, as the server file's entries of such cameras go: a
// camera put later at the same address (the same key) does not get them.
void DropHandlersOfGoneCameras(DetachedHandlerList& detached, const CameraList& cameras, const QString& recorder,
                               const RecorderTags& tags)
{
    std::erase_if(detached, [&](const DetachedHandler& kept) {
        const bool listed = CameraOfServerId(cameras, kept.serverId) != nullptr;
        // A handler naming no recorder whose camera is listed was given to it.
        if (KeptEntryFate(tags.Owner(kept.recorder), recorder, listed, false) != KeptEntry::Dropped)
            return false;
        qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: its recorder no longer "
                                                   "has that camera")
                                        .arg(kept.handler ? kept.handler->name.left(80) : QString())
                                        .arg(kept.serverId);
        return true;
    });
}

}  // namespace

int Write(XmlNode xmldata, const CameraList& cameras, const DetachedHandlerList& detached,
          const EventHandlerList& client, const HandlerScheduleList& schedules, QStringView recorder)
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
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        for (const auto& handler : camera->GetEventHandlers())
            if (handler && !writeOne(*handler, camera->GetKeyText(), recorder))
                return 1;
    }
    for (const DetachedHandler& kept : detached) {
        if (kept.handler && !writeOne(*kept.handler, QString::number(kept.serverId), kept.recorder))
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
        } else if (CCameraInfo* camera = lists.cameras && OfRecorder(lists.tags.Owner(entry.recorder), lists.recorder)
                                               ? CameraOfServerId(*lists.cameras, entry.serverId)
                                               : nullptr) {
            camera->GetEventHandlers().push_back(std::move(entry.handler));
        } else {
            qCDebug(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 kept until that camera is "
                                                        "known")
                                             .arg(entry.handler->name.left(80))
                                             .arg(entry.serverId);
            detached.push_back({entry.serverId, std::move(entry.handler), entry.recorder});
        }
    }
    if (lists.cameras)
        DropHandlersOfGoneCameras(detached, *lists.cameras, lists.recorder, lists.tags);
    if (lists.client)
        *lists.client = std::move(client);
    if (lists.detached)
        *lists.detached = std::move(detached);
    if (lists.schedules)
        *lists.schedules = std::move(sections.schedules);
}

void DetachAll(CameraList& cameras, const QString& recorder, DetachedHandlerList* detached)
{
    for (auto& camera : cameras) {
        if (!camera)
            continue;
        const std::optional<std::int64_t> key = platform::ParseInt64(camera->GetKeyText());
        for (auto& handler : camera->GetEventHandlers())
            if (handler && key && detached)
                detached->push_back({*key, std::move(handler), recorder});
        camera->GetEventHandlers().clear();
    }
}

void Reattach(DetachedHandlerList* detached, CameraList& cameras, const QString& recorder, const RecorderTags& tags)
{
    if (!detached)
        return;
    std::erase_if(*detached, [&](DetachedHandler& kept) {
        if (!kept.handler || !OfRecorder(tags.Owner(kept.recorder), recorder))
            return false;
        CCameraInfo* camera = CameraOfServerId(cameras, kept.serverId);
        if (!camera)
            return false;
        camera->GetEventHandlers().push_back(std::move(kept.handler));
        return true;
    });
    DropHandlersOfGoneCameras(*detached, cameras, recorder, tags);
}

void MoveRecorders(DetachedHandlerList* detached, const RecorderMoves& moves)
{
    if (!detached)
        return;
    for (DetachedHandler& kept : *detached)
        kept.recorder = MovedTag(kept.recorder, moves);
}

}  // namespace handlersettings
