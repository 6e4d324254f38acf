#pragma once
// The recorder's servers configuration (read 2608, written 2609) as a write
// sees it: the recorder's own list of cameras, each camera keyed as the
// recorder lists it, and the camera edits of a window as differences onto
// it. Widget-free.
//
// Fields. One entry per `server` element of `server_list`, keyed by the
// camera's identity in the recorder's list: "host:port:channel" from its
// `address` for the recorder's own URLs, an RTSP or ONVIF address as it
// stands, with "#2", "#3" ... for a second and third camera of one identity
// (in list order). The fields of an entry:
//   "@<attribute>"             each attribute of `server` but `id` (the
//                              recorder's place of the camera, kept as read)
//   "<element>"                each child element's content as canonical XML
//                              text (text escaped; the layout between
//                              elements, comments and processing
//                              instructions left out); "<element>#2" for a
//                              second child of that name
//   "<element>@<attribute>"    each attribute of such a child
//   "rec_cfg/<element>"        each child of the (first) `rec_cfg`, so that
//                              a recording mode edit is one field, with
//                              "rec_cfg@<attribute>" and
//                              "rec_cfg/<element>@<attribute>" likewise
// Nothing else of the document is a field: the root's other children, the
// list's children that are not cameras, and the layout go back as read.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/CameraList.h"
#include "common/EditMerge.h"
#include "view/ServersConfigXml.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

// The identity of a camera by its `address` text, as the recorder lists it.
QString ServerIdentity(const QString& address);

// The fields of a servers configuration's text (the 2608 reply, a 2609
// command, or a list as the client keeps it); nothing when the text does not
// parse. (Its root is `srv_config`; the cameras of a recorder that names it
// otherwise, or lists them outside a `server_list`, are read all the same.)
std::optional<editmerge::Fields> ServersConfigFields(const QString& text);

// The entries of a servers configuration's list, in the list's order.
std::optional<QStringList> ServerEntries(const QString& text);

// How a window laid the list out: its entries in its order (the cameras it
// added follow the recorder's own in this order), and whether it moved
// cameras it kept (then those cameras take the places the list held them in,
// in the window's order; each place keeps its `id`).
struct ServerListLayout {
    QStringList order;
    bool moved = false;
    friend bool operator==(const ServerListLayout&, const ServerListLayout&) = default;
};

// The document `present` (a servers configuration as read) with the list
// made what `merged` holds: the fields where it differs from the read's
// replaced, cameras it lacks removed, cameras it adds appended after the
// read's (in the layout's order; each with the next free `id`); the rest
// as read. Empty when `present` is not a servers configuration.
// `keys`, when given: the key each camera of the result had in `present`
// (or in `merged`, for one it added), and has in the result (a camera whose
// address changed is listed under its new identity).
QString EditServerList(const QString& present, const editmerge::Fields& merged, const ServerListLayout& layout = {},
                       std::map<QString, QString>* keys = nullptr);

// Fields with their entries renamed as `keys` says (an entry it does not
// name keeps its key).
editmerge::Fields Rekeyed(const editmerge::Fields& fields, const std::map<QString, QString>& keys);

// Puts the cameras in the order of the list's entries (a camera the list
// does not hold after them, in its order).
void OrderAsListed(CameraList& cameras, const QStringList& entries);

// The servers configuration command (2609): `srv_config` with the apply
// mask, the MPEG-TS destination list (`receivers`, when the mask carries the
// network page's bit and there is one) and, when the mask carries the camera
// list, the `server_list` of `list` (a servers configuration as read, with
// its edits) as it stands. Empty when `list` is needed and is not one.
QString ServersConfigCommand(int mask, const std::optional<QString>& receivers, const QString& list);

// The document as a write sees it: the read, its fields, the command built
// from the read with the merged fields (with the apply mask `mask`).
WriteDocument ServersConfig(int mask = serversconfig::kMaskCameras, ServerListLayout layout = {});

// "These settings changed while this window was open ..." with the cameras
// one per line (%s), as the operator is told of camera edits refused.
QString CameraEditsChangedText();

// ---- A window's cameras as the document's fields --------------------------------------

// Cameras rendered as the fields their servers configuration would give
// (serversconfig::BuildServersConfig with `inputs`), each under a key:
// the key `keys` holds for its lineage, else its identity ("#n" where that
// key is taken: by `taken`, or by a camera before it).
struct RenderedCameras {
    editmerge::Fields fields;
    QStringList order;                          // the entries in the list's order
    std::map<std::uint64_t, QString> keys;      // by lineage
};
RenderedCameras RenderCameras(const CameraList& cameras, const serversconfig::Inputs& inputs,
                              const std::map<std::uint64_t, QString>& keys = {}, const QStringList& taken = {});

// A window's edit onto the document it was shown (editmerge::Onto), but for
// the cameras the window showed that the document does not list (a camera
// of the view's list the recorder's document lacks): what the window changed
// of those is no camera of the recorder's to change, and is left out. A
// camera the window added goes whole.
editmerge::Fields EditOnto(const editmerge::Fields& shown, const editmerge::Fields& before,
                           const editmerge::Fields& after);

// Whether `after` holds the entries it shares with `before` in another order.
bool MovedBetween(const QStringList& before, const QStringList& after);

// A value the window holds as the cameras reported it (`report`: the
// fields a fetch from the cameras changed, as it left them) is no edit:
// `after` takes `before`'s value there (or lacks the field, as `before`
// does). A value the operator changed since is his.
void KeepReported(editmerge::Fields& after, const editmerge::Fields& before, const editmerge::Fields& report);

// One window's camera edit onto the document: what it was shown, what it made
// of it, and how it laid the list out.
struct ServerListEdit {
    editmerge::Fields shown;
    editmerge::Fields edited;
    ServerListLayout layout;
};

// The edit as it goes onto `present`: the operator's edit of a list whose
// entries carry keys of their own (a camera's recording modes, keyed by their
// event sets, and its events, by their masks) goes onto the recorder's list
// entry by entry by the one rule (modes he added follow the recorder's, each
// with the next free `id`; an entry he left stays as the recorder spells it
// and where it stands, also where nobody else changed the list), and the
// edit is the merged list onto the recorder's. Where a change made on the
// recorder touches an entry he edited, the edit stays as it is, and the merge
// refuses it.
ServerListEdit RebasedLists(const ServerListEdit& edit, const editmerge::Fields& present);

// Edits one after another onto the document `present`: each merged by the
// one rule onto what the ones before it made (RebasedLists). The document they make, or
// the entries of the first edit that met a change made on the recorder
// (`conflicts`, named as the operator knows them).
struct ServerListBuild {
    QString document;
    QStringList conflicts;
    bool Refused() const { return !conflicts.isEmpty(); }
};
ServerListBuild BuildServerList(const QString& present, const std::vector<ServerListEdit>& edits);

// A camera as the operator knows it, from the fields that name its entry.
QString ServerEntryName(const QString& entry, const editmerge::Fields& named);

// The text a field's canonical XML holds (its escapes undone).
QString ServerEntryText(const QString& canonical);

// The fields of the `tour_list` of a live control's PTZ document (with
// `enabled` "1") for the camera `entry`; none when it holds no tour list.
editmerge::Fields TourFields(const QString& entry, const QString& ptzDocument);

}  // namespace writedocs
