#include "view/RecorderKeep.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/CameraInfo.h"
#include "common/CameraXml.h"
#include "common/RecorderUid.h"
#include "platform/Format.h"
#include "platform/Log.h"
#include "view/PresetsFile.h"
#include "view/ServerFile.h"

namespace {

constexpr QStringView kKnownElement = u"nvr_cameras";

QString TagOf(const CCameraInfo& record) { return NvrUidText(ComputeRecorderUid(record)); }

std::optional<std::int64_t> KeyOf(const CCameraInfo& camera) { return platform::ParseInt64(camera.GetKeyText()); }

// The camera of the list whose key has the value, or null (records without
// a key text are passed over).
CCameraInfo* CameraOfKey(const CameraList& cameras, std::int64_t key)
{
    for (const auto& camera : cameras) {
        if (camera && !camera->GetKeyText().isEmpty() && KeyOf(*camera) == key)
            return camera.get();
    }
    return nullptr;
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

bool HoldsACamera(const CameraList& list)
{
    return std::any_of(list.begin(), list.end(), [](const auto& camera) { return camera != nullptr; });
}

// The child elements of `parent` with that name (without regard to case).
std::vector<XmlNode> ChildrenNamed(const XmlNode& parent, QStringView name)
{
    std::vector<XmlNode> found;
    for (XmlNode child = parent.FirstChild(); child; child = child.NextSibling())
        if (child.IsElement() && child.Name().compare(name, Qt::CaseInsensitive) == 0)
            found.push_back(child);
    return found;
}

QString KeptChildText(const XmlNode& parent, QStringView name)
{
    const std::vector<XmlNode> children = ChildrenNamed(parent, name);
    return children.empty() ? QString() : children.back().Text().trimmed();
}

}  // namespace

// ---- KnownCameras -----------------------------------------------------------------------

void KnownCameras::Add(const CCameraInfo& camera)
{
    identities.insert(ServerIdentityText(camera));
    if (const std::optional<std::int64_t> key = KeyOf(camera))
        keys.insert(*key);
}

bool KnownCameras::HoldsOneOf(const CameraList& list) const
{
    for (const auto& camera : list) {
        if (!camera)
            continue;
        if (identities.count(ServerIdentityText(*camera)))
            return true;
        const std::optional<std::int64_t> key = KeyOf(*camera);
        if (key && keys.count(*key))
            return true;
    }
    return false;
}

void KnownCameras::AppendTo(XmlNode& nvrServer) const
{
    XmlNode known = nvrServer.AppendElement(kKnownElement);
    for (const QString& identity : identities) {
        const QStringList parts = identity.split(QChar(u'\n'));
        if (parts.size() != 3)
            continue;
        XmlNode camera = known.AppendElement(u"camera");
        const char16_t* names[] = {u"ip", u"port", u"channel"};
        for (int i = 0; i < 3; ++i) {
            XmlNode part = camera.AppendElement(names[i]);
            if (!parts[i].isEmpty())
                part.AppendText(parts[i]);
        }
    }
    for (const std::int64_t key : keys)
        known.AppendElement(u"camera_key").AppendText(QString::number(key));
}

std::optional<KnownCameras> KnownCameras::ReadFrom(const XmlNode& nvrServer)
{
    const std::vector<XmlNode> elements = ChildrenNamed(nvrServer, kKnownElement);
    if (elements.empty())
        return std::nullopt;
    KnownCameras known;
    for (const XmlNode& element : elements) {
        for (const XmlNode& camera : ChildrenNamed(element, u"camera")) {
            if (known.identities.size() >= kMaxRead)
                break;
            CCameraInfo entry;
            entry.SetAddress(KeptChildText(camera, u"ip"));
            entry.SetPort(KeptChildText(camera, u"port"));
            entry.SetChannel(KeptChildText(camera, u"channel"));
            known.identities.insert(ServerIdentityText(entry));
        }
        for (const XmlNode& key : ChildrenNamed(element, u"camera_key")) {
            if (known.keys.size() >= kMaxRead)
                break;
            if (const std::optional<std::int64_t> value = platform::ParseInt64(key.Text().trimmed()))
                known.keys.insert(*value);
        }
    }
    return known;
}

// ---- The rule of an entry kept for a camera ------------------------------------------------

KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff,
                        bool listProves)
{
    if (!owner.isEmpty()) {
        // Another recorder's entry stays; the list's recorder's goes with
        // its camera, once the list can prove that the camera is gone.
        if (listRecorder.isEmpty() || owner != listRecorder)
            return KeptEntry::Stays;
        if (listed)
            return KeptEntry::TakenByList;
        return listProves ? KeptEntry::Dropped : KeptEntry::Stays;
    }
    // An entry naming no recorder becomes the camera's of the first list
    // that holds it.
    if (listed)
        return KeptEntry::TakenByList;
    return takenOff && listProves ? KeptEntry::Dropped : KeptEntry::Stays;
}

// ---- Registration's OK -----------------------------------------------------------------------

std::optional<QString> RecorderChange::Tag(const QString& tag) const
{
    if (!tag.isEmpty() && forgotten.count(tag))
        return std::nullopt;
    return MovedTag(tag, moves);
}

CameraList CopyRecorderRecords(const CameraList& records)
{
    CameraList copies;
    copies.reserve(records.size());
    for (const auto& record : records) {
        if (record)
            copies.push_back(std::make_unique<CCameraInfo>(record.get()));
    }
    return copies;
}

void RecorderKeep::Registered(const CameraList& recorders)
{
    std::set<QString> tags;
    for (const auto& recorder : recorders)
        if (recorder)
            tags.insert(TagOf(*recorder));
    registered_ = std::move(tags);
}

RecorderTags RecorderKeep::Tags() const
{
    if (!registered_)
        return {};
    return RecorderTags(*registered_, deleted_);
}

RecorderChange RecorderKeep::TakeRegistration(CameraList& edited, const CameraList& previous)
{
    RestoreDroppedOnCopy(edited, previous);
    RecorderChange change;
    std::set<std::uint64_t> lineages;
    // The tags new records (of no previous lineage) take.
    std::set<QString> takenByNew;
    // The previous tags a record of its lineage still has. A server file may
    // register one recorder twice (the same address and port under two
    // names): what is kept under such a tag is that recorder's, and stays
    // there while one of its records does, whatever the other one does.
    std::set<QString> stays;
    std::vector<std::pair<QString, QString>> moved;  // before -> after, in list order
    for (auto& record : edited) {
        if (!record)
            continue;
        lineages.insert(record->GetLineage());
        const QString tag = TagOf(*record);
        const auto was = std::find_if(previous.begin(), previous.end(), [&](const auto& p) {
            return p && p->GetLineage() == record->GetLineage();
        });
        if (was != previous.end()) {
            const QString before = TagOf(**was);
            if (before != tag) {
                moved.emplace_back(before, tag);
                record->SetRecorderUidText(tag);
            } else {
                stays.insert(tag);
            }
        } else {
            takenByNew.insert(tag);
        }
        if (record->GetRecorderUidText().isEmpty())
            record->SetRecorderUidText(tag);
    }
    // A tag moves with the first of its records that moved, unless one of
    // its records stayed.
    for (const auto& [before, after] : moved)
        if (!stays.count(before))
            change.moves.emplace(before, after);
    // A record of no lineage left is deleted, unless a new record took its
    // address and port (a recorder deleted and added back in one OK is that
    // recorder); a record moved there is another recorder. Its tag goes
    // only when no record of it stayed or moved on (one recorder registered
    // twice, one of its records deleted, is still registered).
    for (const auto& record : previous) {
        if (!record || lineages.count(record->GetLineage()))
            continue;
        const QString tag = TagOf(*record);
        if (!takenByNew.count(tag) && !stays.count(tag) && !change.moves.count(tag))
            change.forgotten.insert(tag);
    }
    Apply(change);
    Registered(edited);
    return change;
}

void RecorderKeep::Apply(const RecorderChange& change)
{
    if (change.Empty())
        return;
    for (const QString& tag : change.forgotten)
        qCInfo(lcView).noquote() << QStringLiteral("The recorder %1 was deleted: what the client kept for it goes")
                                        .arg(tag);
    for (const auto& [from, to] : change.moves)
        qCInfo(lcView).noquote() << QStringLiteral("The recorder %1 is now %2: what the client keeps for it follows")
                                        .arg(from, to);
    // All at once: a recorder moved where another was (deleted, or moved on)
    // is not the other.
    std::map<QString, Kept> recorders;
    for (auto& [tag, kept] : recorders_) {
        if (const std::optional<QString> now = change.Tag(tag))
            recorders[*now] = std::move(kept);
    }
    recorders_ = std::move(recorders);
    std::erase_if(kept_, [&](DetachedHandler& kept) {
        const std::optional<QString> now = change.Tag(kept.recorder);
        if (now) {
            kept.recorder = *now;
            return false;
        }
        qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: its recorder was deleted")
                                        .arg(kept.handler ? kept.handler->name.left(80) : QString())
                                        .arg(kept.serverId);
        return true;
    });
    if (const std::optional<QString> list = change.Tag(listRecorder_)) {
        listRecorder_ = *list;
    } else {
        // The list in place carries nothing of its deleted recorder, and is
        // nobody's: nothing is written or dropped on it.
        listRecorder_.clear();
        list_ = ListState::Forgotten;
    }
    deleted_.insert(change.forgotten.begin(), change.forgotten.end());
    unwrittenServer_.push_back(change);
    unwrittenPresets_.push_back(change);
}

int RecorderKeep::ChangeServerFile(const XmlNode& document) const
{
    std::vector<XmlNode> servers;
    if (!document || unwrittenServer_.empty() || FAILED(SelectNodesToVector(document, u"//server", &servers)))
        return 0;
    int changed = 0;
    std::vector<XmlNode> gone;
    for (const XmlNode& server : servers) {
        for (XmlNode child : ChildrenNamed(server, u"nvr_chid")) {
            const QString tag = child.Text().trimmed();
            std::optional<QString> now = tag;
            for (const RecorderChange& change : unwrittenServer_)
                if (now)
                    now = change.Tag(*now);
            if (!now) {
                gone.push_back(server);
                ++changed;
                break;
            }
            if (*now != tag) {
                child.SetText(*now);
                ++changed;
            }
        }
    }
    RemoveNodes(gone);
    return changed;
}

QString RecorderKeep::ChangedPresets(const QString& text, const RecorderChange& change)
{
    if (change.Empty())
        return text;
    return presetsfile::Retag(text, [&change](const QString& tag) { return change.Tag(tag); });
}

QString RecorderKeep::ChangePresets(const QString& text) const
{
    QString changed = text;
    for (const RecorderChange& change : unwrittenPresets_)
        changed = ChangedPresets(changed, change);
    return changed;
}

// ---- The known cameras ----------------------------------------------------------------------

void RecorderKeep::ReadServerFile(const XmlNode& document)
{
    if (!document)
        return;
    // Each nvr_server element is the record ConfigureNVRByXML reads from it
    // (the same elements, in the same order): its tag is that record's.
    std::vector<XmlNode> records;
    SelectNodesToVector(document, u"//nvr_server", &records);
    CameraList read;
    ConfigureNVRByXML(document, read);
    if (read.size() != records.size())
        records.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const XmlNode& record = records[i];
        // A file not written since a change of the registration holds the
        // records as they were: a deleted recorder's record is nobody's (not
        // the one registered at its address since), a moved one's is its
        // recorder's at its new tag.
        std::optional<QString> tag = TagOf(*read[i]);
        for (const RecorderChange& change : unwrittenServer_)
            if (tag)
                tag = change.Tag(*tag);
        if (!tag)
            continue;
        Kept& kept = recorders_[*tag];
        if (kept.file)
            continue;
        if (std::optional<KnownCameras> known = KnownCameras::ReadFrom(record)) {
            kept.file = std::move(*known);
            kept.persisted = true;
        }
    }
    // A record without them (a file of an earlier version), and any other
    // tag: the cameras of its entries.
    std::map<QString, KnownCameras> ofEntries;
    std::vector<XmlNode> servers;
    SelectNodesToVector(document, u"//server", &servers);
    for (const XmlNode& server : servers) {
        const QString tag = ServerElementRecorder(server);
        if (!tag.isEmpty())
            ofEntries[tag].Add(ReadServerElement(server));
    }
    for (auto& [tag, kept] : recorders_) {
        if (kept.file)
            continue;
        const auto entries = ofEntries.find(tag);
        kept.file = entries != ofEntries.end() ? entries->second : KnownCameras{};
    }
    for (auto& [tag, known] : ofEntries) {
        Kept& kept = recorders_[tag];
        if (!kept.file)
            kept.file = std::move(known);
    }
}

KnownCameras RecorderKeep::KnownOf(const QString& recorder) const
{
    KnownCameras known;
    if (recorder.isEmpty())
        return known;
    const auto it = recorders_.find(recorder);
    if (it != recorders_.end()) {
        if (it->second.seen)
            return *it->second.seen;
        if (it->second.file)
            known = *it->second.file;
        if (it->second.persisted)
            return known;
    }
    // Not kept with the record: the handlers kept for its cameras tell them too.
    for (const DetachedHandler& kept : kept_)
        if (kept.recorder == recorder)
            known.keys.insert(kept.serverId);
    return known;
}

void RecorderKeep::AddToRecord(XmlNode& nvrServer, const CCameraInfo& record) const
{
    const QString tag = TagOf(record);
    const auto it = recorders_.find(tag);
    const KnownCameras known = KnownOf(tag);
    if (known.Empty() && (it == recorders_.end() || (!it->second.seen && !it->second.file)))
        return;
    known.AppendTo(nvrServer);
}

// ---- The list in place ----------------------------------------------------------------------

RecorderKeep::Judgement RecorderKeep::Judge(const QString& recorder, const CameraList& list,
                                           const XmlNode& serverFile)
{
    Judgement judged;
    if (recorder.isEmpty() || !HoldsACamera(list)) {
        // Nothing is proved by a list without cameras, or of no recorder.
        list_ = ListState::ProvesNothing;
        return judged;
    }
    ReadServerFile(serverFile);
    Kept& kept = recorders_[recorder];
    const KnownCameras against = kept.foreign ? *kept.foreign : KnownOf(recorder);
    if (against.Empty() || against.HoldsOneOf(list)) {
        kept.foreign.reset();
        list_ = ListState::Proves;
        judged.proves = true;
        return judged;
    }
    list_ = ListState::Foreign;
    qCInfo(lcView).noquote() << QStringLiteral("The camera list of %1 holds none of the cameras known as its own: it "
                                               "is another recorder's, and nothing kept for %1 is dropped on it")
                                    .arg(recorder);
    if (!kept.foreign) {
        kept.foreign = against;
        judged.tell = true;
    }
    return judged;
}

void RecorderKeep::ListLeaves(CameraList& cameras, const QString& recorder)
{
    for (auto& camera : cameras) {
        if (!camera)
            continue;
        const std::optional<std::int64_t> key = KeyOf(*camera);
        for (auto& handler : camera->GetEventHandlers())
            if (handler && key)
                kept_.push_back({*key, std::move(handler), recorder});
        camera->GetEventHandlers().clear();
    }
}

void RecorderKeep::ListPlaced(CameraList& cameras, const QString& recorder)
{
    listRecorder_ = recorder;
    const RecorderTags tags = Tags();
    // The recorder's own first, in the order they were kept.
    std::erase_if(kept_, [&](DetachedHandler& kept) {
        const QString owner = tags.Owner(kept.recorder);
        if (!kept.handler || owner.isEmpty() || owner != recorder)
            return false;
        CCameraInfo* camera = CameraOfKey(cameras, kept.serverId);
        if (!camera)
            return false;
        camera->GetEventHandlers().push_back(std::move(kept.handler));
        return true;
    });
    // Then those of no known recorder, only to a list that is its
    // recorder's, each to a camera with no handler of its own.
    if (ListWritten()) {
        const std::set<const CCameraInfo*> owned = CamerasWithHandlers(cameras);
        std::erase_if(kept_, [&](DetachedHandler& kept) {
            if (!kept.handler || !tags.Owner(kept.recorder).isEmpty())
                return false;
            CCameraInfo* camera = CameraOfKey(cameras, kept.serverId);
            if (!camera || owned.count(camera))
                return false;
            camera->GetEventHandlers().push_back(std::move(kept.handler));
            return true;
        });
    }
    if (ListProves())
        NoteList(cameras, recorder);
}

void RecorderKeep::NoteList(const CameraList& cameras, const QString& recorder)
{
    if (recorder.isEmpty() || !ListProves())
        return;
    std::optional<KnownCameras>& seen = recorders_[recorder].seen;
    if (!seen)
        seen.emplace();
    for (const auto& camera : cameras)
        if (camera)
            seen->Add(*camera);
}

// ---- What a save writes and drops -------------------------------------------------------------

std::vector<XmlNode> RecorderKeep::ServerEntriesToKeep(const XmlNode& document, const CameraList& list,
                                                       const QString& recorder) const
{
    std::vector<XmlNode> servers;
    std::vector<XmlNode> kept;
    if (!document || FAILED(SelectNodesToVector(document, u"//server", &servers)))
        return kept;
    const RecorderTags tags = Tags();
    const bool written = ListWritten();
    const auto it = recorders_.find(recorder);
    const std::set<QString> none;
    const std::set<QString>& takenOff =
        it != recorders_.end() && it->second.seen ? it->second.seen->identities : none;
    for (const XmlNode& server : servers) {
        const QString tag = ServerElementRecorder(server);
        // What a recorder deleted in this run kept goes with its record.
        if (tags.Deleted(tag))
            continue;
        const CCameraInfo entry = ReadServerElement(server);
        // A list that is not written takes nothing: what it does not
        // replace stays.
        const bool listed = written && std::any_of(list.begin(), list.end(), [&](const auto& camera) {
                                return camera && camera->IsSameCamera(entry);
                            });
        if (KeptEntryFate(tags.Owner(tag), recorder, listed, takenOff.count(ServerIdentityText(entry)) != 0,
                          ListProves()) == KeptEntry::Stays)
            kept.push_back(server);
    }
    return kept;
}

int RecorderKeep::DropKeptHandlers(const CameraList& list, const QString& recorder)
{
    const RecorderTags tags = Tags();
    const auto before = kept_.size();
    std::erase_if(kept_, [&](const DetachedHandler& kept) {
        const bool deleted = tags.Deleted(kept.recorder);
        const bool listed = CameraOfKey(list, kept.serverId) != nullptr;
        if (!deleted && KeptEntryFate(tags.Owner(kept.recorder), recorder, listed, false, ListProves()) !=
                            KeptEntry::Dropped)
            return false;
        qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: %3")
                                        .arg(kept.handler ? kept.handler->name.left(80) : QString())
                                        .arg(kept.serverId)
                                        .arg(deleted ? QStringLiteral("its recorder was deleted")
                                                     : QStringLiteral("its recorder no longer has that camera"));
        return true;
    });
    return static_cast<int>(before - kept_.size());
}

// ---- Handlers ------------------------------------------------------------------------------------

void RecorderKeep::InstallHandlers(HandlerSections sections, CameraList* cameras, EventHandlerList* client,
                                   HandlerScheduleList* schedules, const QString& recorder)
{
    if (cameras) {
        for (auto& camera : *cameras)
            if (camera)
                camera->GetEventHandlers().clear();
    }
    const RecorderTags tags = Tags();
    EventHandlerList clients;
    DetachedHandlerList kept;
    for (HandlerSections::Entry& entry : sections.handlers) {
        if (!entry.handler)
            continue;
        if (entry.serverId == -1) {
            clients.push_back(std::move(entry.handler));
            continue;
        }
        if (tags.Deleted(entry.recorder)) {
            qCInfo(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 dropped: its recorder was "
                                                       "deleted")
                                            .arg(entry.handler->name.left(80))
                                            .arg(entry.serverId);
            continue;
        }
        kept.push_back({entry.serverId, std::move(entry.handler), entry.recorder});
    }
    kept_ = std::move(kept);
    if (cameras) {
        const ListState list = list_;
        ListPlaced(*cameras, recorder);
        list_ = list;
    }
    for (const DetachedHandler& aside : kept_)
        qCDebug(lcView).noquote() << QStringLiteral("Event handler \"%1\" of camera %2 kept until that camera is known")
                                         .arg(aside.handler ? aside.handler->name.left(80) : QString())
                                         .arg(aside.serverId);
    if (client)
        *client = std::move(clients);
    if (schedules)
        *schedules = std::move(sections.schedules);
}

int RecorderKeep::WriteHandlers(const XmlNode& xmldata, const CameraList& cameras, const QString& recorder,
                                const EventHandlerList& client, const HandlerScheduleList& schedules) const
{
    return handlersettings::Write(xmldata, cameras, kept_, client, schedules, recorder, Tags());
}

// ---- Presets -----------------------------------------------------------------------------------------

QString RecorderKeep::ClaimPresets(const QString& text, const QString& recorder,
                                   const std::set<std::uint32_t>& keys) const
{
    if (!ListProves())
        return text;
    return presetsfile::Claim(text, recorder, keys, Tags());
}

QString RecorderKeep::PresetsWithoutDeleted(const QString& text) const
{
    const RecorderTags tags = Tags();
    return presetsfile::Retag(text, [&tags](const QString& tag) -> std::optional<QString> {
        if (tags.Deleted(tag))
            return std::nullopt;
        return tag;
    });
}
