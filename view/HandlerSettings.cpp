#include "view/HandlerSettings.h"

#include <set>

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

// The handler's camera in the list, when it may go there now: a handler of
// the list's recorder to its camera; one naming no known recorder only to a
// camera with no handler of its own (`owned`: the cameras that have some).
CCameraInfo* CameraToAttach(const CameraList& cameras, std::int64_t serverId, const QString& owner,
                            const QString& recorder, const std::set<const CCameraInfo*>* owned)
{
    if ((!owner.isEmpty() && owner != recorder) || (owner.isEmpty() && !owned))
        return nullptr;
    CCameraInfo* camera = CameraOfServerId(cameras, serverId);
    if (camera && owner.isEmpty() && owned->count(camera))
        return nullptr;
    return camera;
}

// The cameras of the list that carry handlers now.
std::set<const CCameraInfo*> CamerasWithHandlers(const CameraList& cameras)
{
    std::set<const CCameraInfo*> owned;
    for (const auto& camera : cameras)
        if (camera && !camera->GetEventHandlers().empty())
            owned.insert(camera.get());
    return owned;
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

void Install(HandlerSections sections, const HandlerLists& lists)
{
    if (lists.cameras) {
        for (auto& camera : *lists.cameras) {
            if (camera)
                camera->GetEventHandlers().clear();
        }
    }
    const CameraList none;
    const CameraList& cameras = lists.cameras ? *lists.cameras : none;
    EventHandlerList client;
    // The list's recorder's own handlers first; then those naming none, each
    // to a camera that got none of its own. What is left is kept aside, in
    // file order.
    std::vector<bool> placed(sections.handlers.size(), false);
    for (std::size_t i = 0; i < sections.handlers.size(); ++i) {
        HandlerSections::Entry& entry = sections.handlers[i];
        if (entry.serverId == kClientServerId) {
            client.push_back(std::move(entry.handler));
            placed[i] = true;
        } else if (const QString owner = lists.tags.Owner(entry.recorder); !owner.isEmpty()) {
            if (CCameraInfo* camera = CameraToAttach(cameras, entry.serverId, owner, lists.recorder, nullptr)) {
                camera->GetEventHandlers().push_back(std::move(entry.handler));
                placed[i] = true;
            }
        }
    }
    const std::set<const CCameraInfo*> owned = CamerasWithHandlers(cameras);
    for (std::size_t i = 0; i < sections.handlers.size(); ++i) {
        HandlerSections::Entry& entry = sections.handlers[i];
        if (placed[i] || !lists.tags.Owner(entry.recorder).isEmpty())
            continue;
        if (CCameraInfo* camera = CameraToAttach(cameras, entry.serverId, {}, lists.recorder, &owned)) {
            camera->GetEventHandlers().push_back(std::move(entry.handler));
            placed[i] = true;
        }
    }
    DetachedHandlerList detached;
    for (std::size_t i = 0; i < sections.handlers.size(); ++i) {
        HandlerSections::Entry& entry = sections.handlers[i];
        if (placed[i])
            continue;
        // What a recorder the operator deleted kept went with its record.
        if (lists.tags.Deleted(entry.recorder)) {
            qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: its recorder was "
                                                       "deleted")
                                            .arg(entry.handler->name.left(80))
                                            .arg(entry.serverId);
            continue;
        }
        qCDebug(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 kept until that camera is "
                                                    "known")
                                         .arg(entry.handler->name.left(80))
                                         .arg(entry.serverId);
        detached.push_back({entry.serverId, std::move(entry.handler), entry.recorder});
    }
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
    // The recorder's own first, then those naming none.
    std::erase_if(*detached, [&](DetachedHandler& kept) {
        const QString owner = tags.Owner(kept.recorder);
        if (!kept.handler || owner.isEmpty())
            return false;
        CCameraInfo* camera = CameraToAttach(cameras, kept.serverId, owner, recorder, nullptr);
        if (!camera)
            return false;
        camera->GetEventHandlers().push_back(std::move(kept.handler));
        return true;
    });
    const std::set<const CCameraInfo*> owned = CamerasWithHandlers(cameras);
    std::erase_if(*detached, [&](DetachedHandler& kept) {
        if (!kept.handler || !tags.Owner(kept.recorder).isEmpty())
            return false;
        CCameraInfo* camera = CameraToAttach(cameras, kept.serverId, {}, recorder, &owned);
        if (!camera)
            return false;
        camera->GetEventHandlers().push_back(std::move(kept.handler));
        return true;
    });
}

int DropKept(DetachedHandlerList* detached, const CameraList& cameras, const QString& recorder,
             const RecorderTags& tags, bool listProves)
{
    if (!detached)
        return 0;
    const auto before = detached->size();
    std::erase_if(*detached, [&](const DetachedHandler& kept) {
        const bool listed = CameraOfServerId(cameras, kept.serverId) != nullptr;
        if (KeptEntryFate(tags, kept.recorder, {recorder, listProves}, listed, false) != KeptEntry::Dropped)
            return false;
        qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: %3")
                                        .arg(kept.handler ? kept.handler->name.left(80) : QString())
                                        .arg(kept.serverId)
                                        .arg(tags.Deleted(kept.recorder)
                                                 ? QStringLiteral("its recorder was deleted")
                                                 : QStringLiteral("its recorder no longer has that camera"));
        return true;
    });
    return static_cast<int>(before - detached->size());
}

void MoveRecorders(DetachedHandlerList* detached, const RecorderMoves& moves)
{
    if (!detached)
        return;
    for (DetachedHandler& kept : *detached)
        kept.recorder = MovedTag(kept.recorder, moves);
}

}  // namespace handlersettings
