#pragma once
// The System page's time settings (kelm 2632), built when they go out: the
// recorder's time information is read then (2631) and the operator's changes
// of the time zone, summer time, NTP synchronisation and NTP server are put
// onto it by the one merge rule (common/EditMerge.h): a setting he did not
// change goes back as the recorder holds it then, one he changed that the
// recorder changed too refuses the write. The clock sent is the time the
// operator set, moved on by the time the settings waited for the link, else
// the recorder's clock as read then. Nothing is sent when the recorder holds
// his settings already and he set no time.
//
// Widget-free; built on the thread that sends it.

#include <QDateTime>
#include <QString>
#include <atomic>
#include <optional>

#include "common/EditMerge.h"
#include "link/RecorderWrite.h"
#include "setup/SystemRules.h"

namespace systemrules {

// The settings an operator edits, as keyed fields: the zone (entry
// "time_zone": GMT, Region; only when either is given), summer time (entry
// "DST"), the NTP synchronisation and server (entry "NTP": sync, server).
editmerge::Fields TimeFields(const TimeInformation& read);
editmerge::Fields TimeFields(const TimeSettings& settings);

class TimeSettingsWrite final : public RecorderWrite {
public:
    // `shown`: the recorder's settings as the page read them; `edited`: those
    // with the operator's changes; `time`: the clock he set, if he did.
    TimeSettingsWrite(QString name, editmerge::Fields shown, editmerge::Fields edited, std::optional<QDateTime> time);

    // The settings waited that long for the link before they go.
    void MoveOn(qint64 ms) { movedOnMs_ = ms; }
    WriteBuild Build(IRecorderReads& reads) override;

    // What the last build read and sent (empty before).
    QString LastBuilt() const { return lastBuilt_; }

private:
    const editmerge::Fields shown_;
    const editmerge::Fields edited_;
    const std::optional<QDateTime> time_;
    std::atomic<qint64> movedOnMs_{0};
    QString lastBuilt_;  // the building thread's
};

}  // namespace systemrules
