#pragma once
// The recorder's time settings (read 2631, written 2632) as a write sees
// them: the time information's reader, its fields and the write, built when
// it goes out: the recorder's time information is read then and the
// operator's changes of the time zone, summer time, NTP synchronisation and
// NTP server are put onto it by the one merge rule (common/EditMerge.h). The
// clock sent is the time the operator set, moved on by the time the settings
// waited for the link, else the recorder's clock as read then. Nothing is
// sent when the recorder holds his settings already and he set no time.
//
// Widget-free; built on the thread that sends it.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/EditMerge.h"
#include "view/writes/EditsWrite.h"

namespace writedocs {

inline constexpr int kZoneTextChars = 259;  // longer offset and name texts are cut

struct TimeZoneEntry {
    QString offset;
    QString name;
    int dst = 0;
};

// The recorder's time information (2631) as read.
struct TimeInformation {
    std::optional<int> dst;
    std::optional<int> ntpSync;
    std::optional<QString> ntpServer;
    // The recorder's clock; fields not given stay 0.
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    QString gmt;
    QString region;
    std::vector<TimeZoneEntry> zones;  // in document order; empty zones skipped
};

// Reads the time information reply (root element of any name): the first of
// each element. False when the text is not XML.
bool ParseTimeInformation(const QString& reply, TimeInformation* out);

// The settings as a page shows them.
struct TimeSettings {
    QString offset;  // the zone's texts; empty without a zone
    QString name;
    bool dst = false;
    bool ntpSync = false;
    QString server;
    QDate date;
    QTime time;
    bool zoneChanged = false;
};

// The settings with their date and time moved on by that many milliseconds
// (a running clock went on while they waited); an invalid time is kept.
TimeSettings MovedOn(const TimeSettings& settings, qint64 ms);

// The settings an operator edits, as keyed fields: the zone (entry
// "time_zone": GMT, Region; only when either is given), summer time (entry
// "DST"), the NTP synchronisation and server (entry "NTP": sync, server).
editmerge::Fields TimeFields(const TimeInformation& read);
editmerge::Fields TimeFields(const TimeSettings& settings);
// The reader: the fields of a time information reply; nothing when it is not XML.
std::optional<editmerge::Fields> TimeSettingsFields(const QString& reply);

// The time settings' document (read 2631, written 2632). The write
// (`time_settings`) is the time information as read mapped across: its
// elements in their order with the settings the merge changed written in
// place (into the element the reader takes), the recorder's list of zones
// left out (the zones it offers, not a setting), the clock the write's own,
// and `tz_change` 1 when the zone changed. `clock` gives the clock to send
// (none: the recorder's as read).
WriteDocument TimeSettingsDocument(std::function<std::optional<QDateTime>()> clock);

class TimeSettingsWrite final : public EditsWrite {
public:
    // `shown`: the recorder's settings as the page read them (TimeSettingsFields
    // of its reply); `edited`: what the operator made of them
    // (editmerge::Onto); `time`: the clock he set, if he did.
    TimeSettingsWrite(QString name, editmerge::Fields shown, editmerge::Fields edited, std::optional<QDateTime> time);

    // The settings waited that long for the link before they go.
    void MoveOn(qint64 ms) { clock_->movedOnMs = ms; }
    // A time set by hand goes even where the recorder holds the settings.
    WriteBuild Build(IRecorderReads& reads) override;

private:
    struct Clock {
        std::optional<QDateTime> time;
        std::atomic<qint64> movedOnMs{0};
    };
    TimeSettingsWrite(QString name, editmerge::Fields shown, editmerge::Fields edited, std::shared_ptr<Clock> clock);
    // The clock to send: the time set, moved on by the wait; none when none was set.
    static std::optional<QDateTime> ClockTime(const Clock& clock);
    std::shared_ptr<Clock> clock_;
};

}  // namespace writedocs
