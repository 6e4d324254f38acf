#pragma once
// The storage page's rules without widgets: the disk records' sizes read as
// unsigned 32-bit numbers, the reserve's clamps and steps, the capacity bar's
// regions and labels, the texts of a row, the recommended file size, the
// checks of a disk name sent for formatting and of a camera's upload folder,
// and how a refresh meets the user's unapplied edits.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "view/ViewState.h"

namespace storagerules {

// ---- Sizes and the reserve ------------------------------------------------------

// A size field as the recorder means it: unsigned 32-bit megabytes.
inline std::uint32_t Mb(int field) { return static_cast<std::uint32_t>(field); }

// The reserve a user asks for, kept within the disk: not above used + free,
// then not below 1 % of the disk (that bound wins). Negative asks read 0.
int ClampReserve(const StorageDiskInfo& disk, std::int64_t amount);

// A drag's new reserve: the start amount plus the pixels moved left times the
// bar's megabytes per pixel, truncated; with Shift cut down to whole GB.
int DragReserve(const StorageDiskInfo& disk, double startAmount, int pressX, int x, double mbPerPixel, bool shift);

// A key step: Left raises by 1 GB (5 GB with Shift), Right lowers as much;
// the result is a whole multiple of the step (toward zero), then clamped.
int StepReserve(const StorageDiskInfo& disk, bool left, bool shift);

// ---- The capacity bar ---------------------------------------------------------------

struct BarRatios {
    double occupied = 0;  // (total - free) / total
    double reserved = 0;
    double data = 0;      // used / total
    bool consistent = false;  // false: a ratio above 1, or no size at all
};
BarRatios Ratios(const StorageDiskInfo& disk);

struct BarGeometry {
    QRect bar;       // 13 pixels high, the whole area wide
    QRect inner;     // the bar less one pixel on every side
    QRect occupied;  // other data and recorded data, from the left
    QRect data;      // recorded data, ending where occupied ends
    QRect reserved;  // from the right end
    QRect overlap;   // reserved over occupied (the warning)
    double mbPerPixel = 0;  // 0: no drag on this bar
};
// The bar in an area of a row; regions are clipped to the inner bar and
// empty when the record is inconsistent or the bar has no width.
BarGeometry LayoutBar(const StorageDiskInfo& disk, const QRect& area);

// The three labels below the bar, given the sizes their texts need.
struct BarLabel {
    bool shown = false;
    QRect region;  // what the label names (its leader points there)
    QRect text;    // where the text is drawn
    bool paired = false;  // stacked with another: leaders drawn as a pair
};
struct BarLabels {
    BarLabel used, data, free;
};
BarLabels LayoutBarLabels(const BarGeometry& bar, const QRect& area, QSize usedText, QSize dataText, QSize freeText);

// The reserved label: centred on the reserve's boundary, its bottom 10 pixels
// above the region's bottom, kept within the inner bar.
QRect ReservedLabelRect(const QRect& region, const QRect& inner, QSize text);
// The drag handle's rectangle at the boundary x and the region's bottom y.
inline QRect HandleRect(int x, int y) { return QRect(QPoint(x - 3, y - 7), QPoint(x + 3, y)); }

// The caption of the storage windows' message boxes (the program's name).
QString MessageCaption();

// ---- Texts of a row ---------------------------------------------------------------

// "d:\" -> "D:": upper case without the last character ("" stays "").
QString DisplayName(const QString& name);
// "%s: %.1f GB" of megabytes, in any locale.
QString SizeLabel(const QString& legend, std::uint32_t megabytes);
// "%d GB" of the whole gigabytes.
QString DiskSizeText(std::uint32_t totalMb);
// A duration "a ~ b" on two lines (blanks and tildes around the split gone).
QString SplitDuration(const QString& duration);

// The status cell's text: the error texts, "Initialized...\n" for an
// inconsistent record, else the split duration.
enum class StatusKind { InitFailed, DriveError, Initializing, Duration };
StatusKind StatusOf(const StorageDiskInfo& disk);
inline constexpr std::uint32_t kInitFailed = 0x80070002u;

// ---- Page values -------------------------------------------------------------------

// The decimal number at the start of a text (after blanks), or 0; at most
// maxChars characters are read.
std::int64_t LeadingNumber(const QString& text, int maxChars = 127);
// The days an edit gives: below 1 reads 1.
int DaysFromText(const QString& text);

// What the Advanced dialog starts from.
struct AdvancedSeed {
    int bitratePerChannel = 1000;
    int channels = 50;
    int fileSize = 10240;
    int interval = 60;  // minutes
};
AdvancedSeed SeedAdvanced(const std::vector<StorageDiskInfo>& disks, const CameraList* cameras);

// Megabytes of a recording of total kbps for a number of minutes, truncated
// (computed in 64 bits; 0 for nothing to record).
std::int64_t RecordingSize(std::int64_t kbps, std::int64_t minutes);

// A refresh while the page holds unapplied edits: disks matched by name take
// the recorder's sizes, duration, error and no-data flag and keep the user's
// enable, reserve, file size, interval and overwrite choice. A different set
// of disks replaces the records.
std::vector<StorageDiskInfo> MergeRefresh(const std::vector<StorageDiskInfo>& mine,
                                          const std::vector<StorageDiskInfo>& fresh);

// ---- Disk format ---------------------------------------------------------------------

enum class FormatNameCheck { Ok, Empty, Cut, NotEncodable };
FormatNameCheck CheckFormatName(const StorageDiskInfo& disk);
// The bytes of the format command: the name in the legacy code page and its NUL.
QByteArray FormatCommandBytes(const QString& name);

// ---- Upload folders ------------------------------------------------------------------

inline constexpr int kFtpFolderMax = 254;
// The folder as kept (QDir::cleanPath), or nothing when it is not empty or
// absolute, is longer than 254 characters or holds control characters.
std::optional<QString> CheckFtpFolder(const QString& folder);

}  // namespace storagerules
