#pragma once
// Removal of old AVI files from the cameras' FTP folders: a file named
// "YYMMDD_hhmmss.avi" whose name time is earlier than the oldest recording
// time the recorder's disks report is deleted. Widget-free; the view's thread
// runs one pass an hour.
//
// Safety: only absolute folders are searched; each is opened once as a
// directory and every entry is looked at and deleted relative to it, without
// following symbolic links, so nothing outside the folder is ever touched.
// Only regular files directly inside it are candidates. A file changed in the
// last ten minutes, or locked by another process, waits for a later pass.
// Times compare as local date and time fields, without conversion.

#include <QString>
#include <QStringList>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "view/ViewState.h"

namespace avicleanup {

// A local date and time as its fields.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Nothing when the fields are not a valid date and time of day.
    static std::optional<LocalTime> Make(int year, int month, int day, int hour, int minute, int second);
    friend auto operator<=>(const LocalTime&, const LocalTime&) = default;
};

// The date and time a disk's duration text begins with
// ("YYYY/MM/DD hh:mm:ss ..."); nothing when it does not begin with one.
std::optional<LocalTime> ParseDurationStart(QStringView text);
// The time an AVI file name carries; nothing unless the name is exactly
// "YYMMDD_hhmmss.avi" with a valid date and time (years 2000 to 2099).
std::optional<LocalTime> ParseAviName(QStringView name);

struct Oldest {
    bool cancel = false;            // a disk's text is not a time: delete nothing
    std::optional<LocalTime> time;  // the earliest time the disks report
};
// Disks that report no data are skipped.
Oldest OldestRecordingTime(const std::vector<StorageDiskInfo>& disks);

inline constexpr std::int64_t kSettleSeconds = 10 * 60;  // a file changed more recently waits

// Deletes the AVI files of one folder named earlier than `oldest`. nowUtc (in
// seconds since 1970) tells which files changed recently. The names deleted
// are added to `deleted` when given. False when the folder is not absolute or
// cannot be opened as a directory.
bool CleanFolder(const QString& folder, const LocalTime& oldest, std::int64_t nowUtc, QStringList* deleted = nullptr);

// One pass: the oldest recording time of the disks, then every folder (empty
// ones skipped). Nothing happens when no disk gives a time, when one gives no
// time, or when the oldest time lies after `now`. The number of files deleted.
int RunPass(const std::vector<StorageDiskInfo>& disks, const QStringList& folders, const LocalTime& now,
            std::int64_t nowUtc, QStringList* deleted = nullptr);

}  // namespace avicleanup
