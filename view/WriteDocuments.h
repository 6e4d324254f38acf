#pragma once
// The recorder's documents as the writes of the view see them: how each reads
// and writes as keyed fields (view/EditsWrite.h), and what the operator is
// told when an edit meets a change made on the recorder. Widget-free.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/EventTables.h"
#include "common/ScheduleStore.h"
#include "common/VirtualEventScheduleStore.h"
#include "view/ClientSettings.h"
#include "view/EditsWrite.h"
#include "view/ViewState.h"

namespace writedocs {

// The refusal's text of a document ("These <what> changed on the NVR while
// this window was open ..."), with %s for the entries; `key` its language key.
QString ChangedText(const char16_t* key, const QString& what);

// The time events (read 2665, written 2664). A camera's time event is one
// field. `cameraName` names a camera for a refusal (empty: its address).
// `schedules`: the general schedules the window was handed, which name them
// for a refusal; an edit that names one of them that the recorder no longer
// holds (read 2667 at the build: deleted meanwhile) refuses the write.
WriteDocument TimeEvents(std::function<QString(const VirtualEventEntry& camera)> cameraName,
                         std::optional<CScheduleStore> schedules);

// The general schedules (read 2667, written 2666). A schedule's name, days and
// times are its fields (common/ScheduleStore.h, ScheduleFields). The command
// lists the schedules in the recorder's order, then those it does not hold in
// `order` (the window's order: schedules the operator added). An edited
// schedule whose name another schedule of the result bears refuses the write.
WriteDocument Schedules(std::vector<std::int32_t> order);

// The holidays (read 2645, written 2646): one field per date, its description.
WriteDocument Holidays();

// The event-log filter (read 2652, written 2653): one field per bit of the
// camera events and the recorder events' mask (view/LogEventFilter.h). A
// refusal names a bit by its row of `cameraRows` (the Log page's names), the
// recorder events as `localEventsName`.
WriteDocument LogFilter(std::vector<EventTypeInfo> cameraRows, QString localEventsName);

// ---- The setup pages' documents -------------------------------------------------------

// The recorder's network settings (read 2627, written 2628): the port
// attributes (entry "port": control, relay, http, rtsp, enable_rtsp), DNS
// (entry "dns": automatic, prim_dns, sec_dns) and the address (entry
// "ip_address": ip_mode, local_ip, local_gat, local_sub). Ports read in their
// kept form, flags as "0" or "1". The write is the recorder's document as read
// with the merged values in it: what it holds besides stays as it is.
WriteDocument Network();
// The same fields of the network values a copy of the client settings holds.
editmerge::Fields NetworkFields(const CClientSettings& settings);

// The recorder's MPEG-TS destinations (read 2668): one entry per destination
// id, its fields name, address and port. The write is the
// `mpeg_ts_receiver_list` the servers configuration carries: the recorder's
// destinations with the merged values, one deleted gone, one added at the end.
WriteDocument MpegTsDestinations();
// The fields of a destination list's text; nothing when it is not one.
std::optional<editmerge::Fields> MpegTsFields(const QString& text);

// The recorder's storage values (read 2642 on the second session, written
// 2643): the delete-old days (entry "delete_old_files", field days; "0" when
// deleting is off) and, by disk name, each disk's enable, reserved,
// is_recycle, hash_size and force_change. The configuration is built from
// the recorder's disks as read, with the merged values; a disk the recorder
// added meanwhile goes back as it holds it. `forceCreate`: the recorder makes
// its files anew.
WriteDocument Storage(int forceCreate);
// The same fields of the disks and delete-old choice a window holds.
editmerge::Fields StorageFields(const std::vector<StorageDiskInfo>& disks, int deleteOldFlag, int deleteOldDays);
// The storage write: also refused when a disk of the recorder's cannot be
// sent whole (a name or duration a document cannot carry).
std::shared_ptr<EditsWrite> StorageWrite(QString name, int forceCreate, editmerge::Fields shown,
                                         editmerge::Fields edited);

// The recorder's send-only-modified setting (read 2624 on the second session,
// written 2617), one field. `shown`: the recorder's setting as the window was
// handed it (nothing: the recorder did not say); `edited`: the operator's.
// A recorder that answers the read with no text holds no setting to keep: the
// operator's goes.
std::shared_ptr<EditsWrite> SendOnlyModifiedWrite(QString name, std::optional<int> shown, int edited);

// A write whose window was handed none of the document's values: its edits
// (the fields the operator gave, with their values) count as made on the
// recorder's values read at the send.
class EditsOntoRecorders final : public RecorderWrite {
public:
    EditsOntoRecorders(int code, QString name, WriteDocument document, editmerge::Fields edits);
    WriteBuild Build(IRecorderReads& reads) override;
    bool Unedited() const { return edits_.empty(); }
    // The recorder's document as the last build read it.
    QString LastRead() const;

private:
    WriteDocument document_;
    const editmerge::Fields edits_;
    mutable std::mutex lock_;
    QString lastRead_;
};

}  // namespace writedocs
