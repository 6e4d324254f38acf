#pragma once
// The monitor's user-interface texts: 46 texts named by language section and
// key, each with its English default. They are process-wide (every control
// instance shows the same texts) and kept as an immutable snapshot: readers
// take the snapshot and keep using it, SetLocalization builds a new one and
// swaps it in, so a reader never sees a half-replaced text.

#include <QString>
#include <QStringView>
#include <array>
#include <memory>

// In the order in which a language document is read.
enum class MonText {
    Connected, Disconnected, NotConnected, NotRecording, Recording, VideoLoss, TryToConnect, Unreachable,
    PasswordMismatch, UnknownUser, DuplicateConnect, DiskFull, NoRecordData, NoSelectedDisc, InitStorageFailed,
    ReadError, WriteError, OtherDiskError, NoData, NoSelectedStorages, NoSelectedDrives, Unknown, ConnectionLog,
    RecordingLog,
    // MON_GRID
    Number, NvrName, Status, NvrAddress, NvrPort, RecordStatus, StartTime, RecordTime, StorageSize, UsedSize,
    FreeSize, Recycle, Stopped, LogName, LogDesc, LogTime, NvrTitle, LogTitle, Duration, Storage,
    // COMMON
    Connect, Disconnect,
    Count
};

inline constexpr int kMonTextCount = static_cast<int>(MonText::Count);

struct MonTextEntry {
    const char16_t* section;
    const char16_t* key;
    const char16_t* english;
};

// Section, key and default of every text, indexed by MonText.
const std::array<MonTextEntry, kMonTextCount>& MonTextTable();

class MonitorTexts {
public:
    MonitorTexts();  // the English defaults
    const QString& operator[](MonText id) const { return texts_[static_cast<int>(id)]; }
    void Set(MonText id, const QString& text) { texts_[static_cast<int>(id)] = text; }

private:
    std::array<QString, kMonTextCount> texts_;
};

// The current snapshot (never null).
std::shared_ptr<const MonitorTexts> CurrentMonitorTexts();

// Replaces the texts from a language document: each text whose section (the
// first element of that name anywhere) has a child named by its key, holding
// at most 255 characters, takes that child's text; every other text stays as
// it was. A document that does not parse changes nothing.
void LoadMonitorLocalization(QStringView xml);

// Back to the English defaults (for a fresh start of the texts).
void RestoreDefaultMonitorTexts();

// The next number of a log row, shared by every control of the process (the
// first is 1).
int NextMonitorLogNumber();
