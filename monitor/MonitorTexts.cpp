/*
 * Holds the process-wide monitor texts as a shared snapshot that is replaced whole and not edited
 * in place. Readers take a reference through CurrentMonitorTexts(); loading a language copies the
 * current texts, overwrites those the document supplies and publishes the copy. The table ties
 * each MonText to its section, key and English default, and serves both the defaults and the
 * lookup. A separate atomic counter numbers the log rows.
 */
#include "monitor/MonitorTexts.h"

#include <atomic>
#include <mutex>

#include "common/Language.h"

namespace {

constexpr const char16_t* kStates = u"MONSTATES";
constexpr const char16_t* kGrid = u"MON_GRID";
constexpr const char16_t* kCommon = u"COMMON";

// A text fits when it has at most this many characters.
constexpr int kTextSize = 255;

// Indexed by MonText, so the rows must stay in the order of that enum. A swapped pair would still
// compile and show the wrong texts.
const std::array<MonTextEntry, kMonTextCount> kTable = {{
    {kStates, u"connected", u"Connected"},
    {kStates, u"disconnected", u"Disconnected"},
    {kStates, u"not_connected", u"Not connected (%s)"},
    {kStates, u"not_recording", u"Not recording"},
    {kStates, u"recording", u"Recording"},
    {kStates, u"videoloss", u"Video loss"},
    {kStates, u"nc_try_to_connect", u"Trying to connect"},
    {kStates, u"nc_cam_unreach", u"NVR unreachable"},
    {kStates, u"nc_pwd_missm", u"Password missmatch"},
    {kStates, u"nc_unk_user", u"Unknown user ID"},
    {kStates, u"nc_duplicate_connect", u"Duplicated connection"},
    {kStates, u"nr_disk_full", u"Disk full"},
    {kStates, u"nr_no_rec_data", u"No record data"},
    {kStates, u"nr_no_selected_disc", u"No selected disc"},
    {kStates, u"nr_init_storage_failed", u"Init storage failed"},
    {kStates, u"nr_read_err", u"Disk read error"},
    {kStates, u"nr_write_err", u"Disk write error"},
    {kStates, u"nr_disk_etc_err", u"Disk etc error"},
    {kStates, u"no_data", u"No data"},
    {kStates, u"no_selected_storages", u"No selected storages"},
    {kStates, u"no_selected_drives", u"No selected drives"},
    {kStates, u"unknown", u"Unknown"},
    {kStates, u"conn_log", u"Connection status is changed. "},
    {kStates, u"rec_log", u"Recording status is changed. "},
    {kGrid, u"number", u"No"},
    {kGrid, u"nvr_name", u"NVR name"},
    {kGrid, u"status", u"Connect status"},
    {kGrid, u"nvr_address", u"Address"},
    {kGrid, u"nvr_port", u"Port"},
    {kGrid, u"record_status", u"Record status"},
    {kGrid, u"start_time", u"Start time"},
    {kGrid, u"record_time", u"Duration"},
    {kGrid, u"storage_size", u"Total"},
    {kGrid, u"used_size", u"Used"},
    {kGrid, u"free_size", u"Free"},
    {kGrid, u"recyle", u"Recycle"},
    {kGrid, u"stopped", u"Stopped"},
    {kGrid, u"log_name", u"Event"},
    {kGrid, u"log_desc", u"Description"},
    {kGrid, u"log_time", u"Time"},
    {kGrid, u"nvr_title", u"NVR status "},
    {kGrid, u"log_title", u"NVR log"},
    {kGrid, u"duration", u"Duration"},
    {kGrid, u"storage", u"Storage"},
    {kCommon, u"connect", u"Connect"},
    {kCommon, u"disconnect", u"Disconnect"},
}};

std::mutex& SnapshotLock()
{
    static std::mutex lock;
    return lock;
}

// Call this with SnapshotLock() held and keep no reference past it: the shared_ptr itself is
// replaced under that lock. Being a local static, it is built from the English defaults on first
// use.
std::shared_ptr<const MonitorTexts>& Snapshot()
{
    static std::shared_ptr<const MonitorTexts> texts = std::make_shared<const MonitorTexts>();
    return texts;
}

std::atomic<int> logNumber{0};

}  // namespace

const std::array<MonTextEntry, kMonTextCount>& MonTextTable() { return kTable; }

MonitorTexts::MonitorTexts()
{
    for (int i = 0; i < kMonTextCount; ++i)
        texts_[i] = QString::fromUtf16(kTable[i].english);
}

// The returned copy is made before the lock is released and keeps its texts alive even when a
// newer snapshot replaces them.
std::shared_ptr<const MonitorTexts> CurrentMonitorTexts()
{
    std::lock_guard lock(SnapshotLock());
    return Snapshot();
}

void LoadMonitorLocalization(QStringView xml)
{
    CLanguage language;
    language.InitXML(xml);
    // Starting from the current texts, not the defaults, lets a partial document change just the
    // texts it has. The lock cannot be taken before this line, since CurrentMonitorTexts() takes
    // the same non-recursive mutex.
    auto texts = std::make_shared<MonitorTexts>(*CurrentMonitorTexts());
    for (int i = 0; i < kMonTextCount; ++i) {
        QString text;
        if (language.GetText(QStringView(kTable[i].section), QStringView(kTable[i].key), &text, kTextSize) == 0)
            texts->Set(static_cast<MonText>(i), text);
    }
    std::lock_guard lock(SnapshotLock());
    // The former snapshot is freed when its last reader lets go of it.
    Snapshot() = std::move(texts);
}

// The log numbering runs on; only the texts go back.
void RestoreDefaultMonitorTexts()
{
    auto texts = std::make_shared<const MonitorTexts>();
    std::lock_guard lock(SnapshotLock());
    Snapshot() = std::move(texts);
}

// fetch_add() returns the value before the addition, so the first call gets 0 + 1 = 1. Concurrent
// callers get different numbers.
int NextMonitorLogNumber() { return logNumber.fetch_add(1) + 1; }
