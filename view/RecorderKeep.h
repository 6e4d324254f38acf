#pragma once
// RecorderKeep: what the client keeps for each recorder, and the one place
// its rules are written. The client keeps, per recorder, the event handlers
// of its cameras (the client settings file), the server file's entries of
// its cameras (client-side stream values, FTP folders, PTZ values), the
// presets of its cameras (the presets file), and the cameras known as its
// own. Each of them names the recorder by its tag (its UID as decimal text,
// from its address and port); a recorder is its registration's record, not
// its address: its values follow its record's lineage when NVR registration
// moves it, and go with it when the registration deletes it.
//
// The rules, written here once:
// - What a list proves. A camera list read from a recorder may prove what
//   that recorder no longer has only when it is that recorder's as the
//   client knows it: it holds at least one of the cameras known as the
//   recorder's, or nothing is known yet. An empty list proves nothing.
//   Another recorder's list (a port mistyped in Modify, an address another
//   recorder took over) proves nothing either, and never becomes the
//   recorder's: its cameras are not known as the recorder's, nothing kept
//   for the recorder is dropped or handed to it, and a save writes none of
//   its cameras as the recorder's. The cameras known as a recorder's are
//   kept in the server file with its record (nvr_cameras), so that this
//   holds in every later run; the operator is told in each run in which a
//   recorder with kept values answers with other cameras.
// - What a save writes and drops. An entry or handler kept for a camera goes
//   once a list of its own recorder, able to prove it, lacks its camera
//   (KeptEntryFate); a deleted recorder's go; every other stays as it is.
// - What registration's OK moves and forgets. A previous record counts as
//   deleted unless a record of its lineage remains or a new record (not one
//   of the previous ones) takes its address and port; a record of a
//   previous lineage at another address or port is a move. The deleted
//   recorders' values go first, then the moves are followed, all at once:
//   a moved record never inherits a deleted one's values, and two records
//   swapped keep their own. One recorder registered twice (a server file
//   may hold the same address and port under two names) shares its values
//   between its records: they stay while one of its records stays there,
//   follow the first that moves when none stays, and go only when every
//   one of its records went.
//
// The view holds one; it asks it and forwards what it decides to the lists,
// the controls and the files. Widget-free; GUI thread (the view calls what
// touches the camera list under the camera-list lock).

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/CameraList.h"
#include "common/EventHandlerRecord.h"
#include "common/RecorderTags.h"
#include "common/XmlHelpers.h"
#include "view/HandlerSettings.h"

// Cameras as the kept values name them: the server file by address, port
// and channel (ServerIdentityText), the handlers by camera key.
struct KnownCameras {
    std::set<QString> identities;
    std::set<std::int64_t> keys;

    bool Empty() const { return identities.empty() && keys.empty(); }
    void Add(const CCameraInfo& camera);
    // One camera of the list is known here.
    bool HoldsOneOf(const CameraList& list) const;
    // As the server file keeps them with a recorder's record: an
    // nvr_cameras element of camera (ip, port, channel) and camera_key
    // children. Read back, unknown children are passed over and at most
    // kMaxRead of each kind are taken.
    static constexpr std::size_t kMaxRead = 4096;
    void AppendTo(XmlNode& nvrServer) const;
    static std::optional<KnownCameras> ReadFrom(const XmlNode& nvrServer);

    friend bool operator==(const KnownCameras&, const KnownCameras&) = default;
};

// What becomes of an entry the client keeps for a camera (of `owner` as the
// rule counts it, "" none) once a list of `listRecorder` ("" none) is in
// place: `listed` says whether that list holds the entry's camera,
// `takenOff` whether that recorder had it in an earlier list of this run and
// no longer has it, `listProves` whether the list may prove that its
// recorder no longer has a camera (otherwise nothing is dropped on it).
enum class KeptEntry {
    Stays,        // kept as it stands
    TakenByList,  // the list's camera carries it from now on
    Dropped,      // the camera is gone from its recorder
};
KeptEntry KeptEntryFate(const QString& owner, const QString& listRecorder, bool listed, bool takenOff,
                        bool listProves = true);

// One OK of NVR registration as what is kept sees it: the tags of the
// recorders deleted, whose values go first, and the moves (old tag -> new
// tag) followed after.
struct RecorderChange {
    std::set<QString> forgotten;
    RecorderMoves moves;

    bool Empty() const { return forgotten.empty() && moves.empty(); }
    // The tag a value tagged `tag` carries after the change; none when it
    // goes with its deleted recorder.
    std::optional<QString> Tag(const QString& tag) const;
    // The same, "" for a tag whose recorder was deleted (an owner nobody is).
    QString Owner(const QString& tag) const { return Tag(tag).value_or(QString()); }
};

// Deep copies of the records, in order (null entries skipped). A copy keeps
// the lineage of its record: the registration edits its copies in place, so
// a record it gives back is the view's record of the same lineage (modified
// or not), and one of a lineage of its own was added in the registration.
CameraList CopyRecorderRecords(const CameraList& records);

class RecorderKeep {
public:
    // ---- The registered recorders ---------------------------------------------------
    // The records read from the server file (or given back by the
    // registration): from now on only their tags name a recorder.
    void Registered(const CameraList& recorders);
    bool RecordersKnown() const { return registered_.has_value(); }
    // The tag rule now: every tag counts until the records are known; then
    // those of registered recorders, the deleted ones as deleted.
    RecorderTags Tags() const;
    // What the server file holds of the recorders' known cameras (the
    // records' nvr_cameras, or for a record without them its entries):
    // read for the recorders not held yet. A file not written since a change
    // of the registration is read as changed: a deleted recorder's record is
    // nobody's, a moved one's is its recorder's at its new tag.
    void ReadServerFile(const XmlNode& document);

    // ---- Registration's OK ------------------------------------------------------------
    // The records the registration gives back, about to replace `previous`.
    // A record at the address and port of a previous one takes back that
    // record's recorder-id text; a record moved to another address or port,
    // or new, gets the UID text of its own. What is kept is changed (the
    // deleted recorders' go, then the moves are followed); the change is
    // returned for what the view holds, and kept for the server and presets
    // files until they are written with it.
    RecorderChange TakeRegistration(CameraList& edited, const CameraList& previous);
    // The server file's entries as read (from a file not yet written since
    // the changes), changed: a deleted recorder's gone, a moved one's
    // retagged. The number of entries changed.
    int ChangeServerFile(const XmlNode& document) const;
    void ServerFileWritten() { unwrittenServer_.clear(); }
    // The presets file's text as read, changed the same way.
    QString ChangePresets(const QString& text) const;
    void PresetsFileWritten() { unwrittenPresets_.clear(); }
    // Applies a change to presets held in memory (the file as the run knows it).
    static QString ChangedPresets(const QString& text, const RecorderChange& change);

    // ---- The list in place -------------------------------------------------------------
    struct Judgement {
        bool proves = false;  // the list may prove what its recorder no longer has
        bool tell = false;    // a recorder with kept values answers with other cameras: told once a spell
    };
    // The list of `recorder` about to go in place, against the cameras known
    // as that recorder's (the server file's, when not held yet). Every list
    // the view places is judged; one put in place without a judgement counts
    // as its recorder's.
    Judgement Judge(const QString& recorder, const CameraList& list, const XmlNode& serverFile = {});
    // The handlers of the list held go aside with its recorder as its
    // cameras leave (a disconnection, another list).
    void ListLeaves(CameraList& cameras, const QString& recorder);
    // The list of `recorder` is in place: the handlers kept for its cameras
    // come back to them (a proving list also takes those of no known
    // recorder, each to the first camera of its key without a handler of its
    // own), and a proving list's cameras are known as the recorder's.
    void ListPlaced(CameraList& cameras, const QString& recorder);
    // The list placed last may prove what its recorder no longer has.
    bool ListProves() const { return list_ == ListState::Proves; }
    // A save writes the list's cameras as its recorder's (not another
    // recorder's list, not a list whose recorder was deleted).
    bool ListWritten() const { return list_ == ListState::Proves || list_ == ListState::ProvesNothing; }
    // The cameras of the list in place, of a proving list, are known as its
    // recorder's (they may have changed since it was placed).
    void NoteList(const CameraList& cameras, const QString& recorder);

    // ---- What a save writes and drops -------------------------------------------------
    // The server elements of the file (as read, changed) that a save writes
    // back as they stand, in file order; the list's own are written from
    // the list when it is written (ListWritten).
    std::vector<XmlNode> ServerEntriesToKeep(const XmlNode& document, const CameraList& list,
                                             const QString& recorder) const;
    // What the file keeps with a registered recorder's record: the cameras
    // known as its own (none when nothing is known of it).
    void AddToRecord(XmlNode& nvrServer, const CCameraInfo& record) const;
    // The cameras known as that recorder's now.
    KnownCameras KnownOf(const QString& recorder) const;
    // The kept handlers the list in place decides are gone (as the server
    // file's entries are, at its save): a deleted recorder's, and the list's
    // recorder's whose camera it lacks, when it proves. How many went.
    int DropKeptHandlers(const CameraList& list, const QString& recorder);

    // ---- Handlers ------------------------------------------------------------------------------
    // Replaces the handlers by what the client settings file gave: the
    // client's, the schedules, every camera's (those of the list in place
    // given to its cameras as ListPlaced gives them, the others kept aside;
    // a deleted recorder's dropped).
    void InstallHandlers(HandlerSections sections, CameraList* cameras, EventHandlerList* client,
                         HandlerScheduleList* schedules, const QString& recorder);
    // The handler elements of the settings file (handlersettings::Write):
    // the list's (unless its recorder was deleted), the kept ones, the
    // client's and the schedules.
    int WriteHandlers(const XmlNode& xmldata, const CameraList& cameras, const QString& recorder,
                      const EventHandlerList& client, const HandlerScheduleList& schedules) const;
    const DetachedHandlerList& KeptHandlers() const { return kept_; }
    DetachedHandlerList& KeptHandlers() { return kept_; }

    // ---- Presets ---------------------------------------------------------------------------------
    // Presets of no known recorder whose key is one of the list's cameras'
    // become the list's recorder's, when the list proves.
    QString ClaimPresets(const QString& text, const QString& recorder, const std::set<std::uint32_t>& keys) const;
    // The presets without those of recorders deleted in this run.
    QString PresetsWithoutDeleted(const QString& text) const;

private:
    struct Kept {
        std::optional<KnownCameras> file;  // as the server file knows them
        bool persisted = false;            // the record kept them (else its entries told them)
        std::optional<KnownCameras> seen;  // the cameras of this run's proving lists
        std::optional<KnownCameras> foreign;  // while another list answers: what was known when it came
    };
    enum class ListState { Proves, ProvesNothing, Foreign, Forgotten };
    void Apply(const RecorderChange& change);
    bool Deleted(const QString& tag) const { return Tags().Deleted(tag); }

    std::optional<std::set<QString>> registered_;
    std::set<QString> deleted_;
    std::map<QString, Kept> recorders_;
    DetachedHandlerList kept_;
    ListState list_ = ListState::Proves;
    QString listRecorder_;
    std::vector<RecorderChange> unwrittenServer_;
    std::vector<RecorderChange> unwrittenPresets_;
};
