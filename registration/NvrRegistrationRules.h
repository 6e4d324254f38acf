#pragma once
// The rules of the recorder registration page and its dialogs, without
// widgets: the default password, the limit of recorders, moving blocks of
// rows, where a new recorder goes, the duplicate tests, what Modify shows for
// several recorders, the rewriting of other records' references to a
// recorder, and the table of version texts that discovery replies fill.

#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/CameraList.h"
#include "common/Records.h"
#include "registration/CameraRegistrationRules.h"

namespace nvrreg {

inline constexpr char16_t kSection[] = u"CAMERA_REGISTRATION";

// A text of the page's language section, the English one where it has none.
QString Text(QStringView key, const QString& english);
inline constexpr int kMaxRecorders = 128;
inline constexpr int kVersionTimerMs = 500;
inline constexpr int kVersionWidth = 50;  // a version text keeps at most 49 characters

// The password a new recorder starts with: setting Software\Halden\Ravel
// DefaultRecorderPassword, default "6083".
QString DefaultRecorderPassword();

// The "None" of the relay lists (section common, key none).
QString NoRelayText();

// Moving the selected rows one place up ("<<") or down (">>"): the selected
// rows are taken from the top down (from the bottom up), each one that is not
// the first (last) row changes places with its neighbour.
struct RowMove {
    std::vector<int> order;  // old row index per new place
    bool moved = false;
};
RowMove MoveRowsUp(int rowCount, std::vector<int> selectedRows);
RowMove MoveRowsDown(int rowCount, std::vector<int> selectedRows);

// Where a new recorder goes: one place below the first selected row (-1: none
// selected), else, or past the end, at the end.
int InsertPosition(int rowCount, int firstSelected);

// The recorder of the same address (without regard to case) and the same port
// (by number: "2222" and "02222" are one port) as given; the record at skipIndex is not compared. -1 when none.
int FindDuplicateRecorder(const CameraList& records, int skipIndex, const QString& address, const QString& port);

// Whether giving `newPort` to every selected record (selected[i] for record
// i) would leave two records of the same address (without regard to case) and
// port, at least one of them selected.
bool PortChangeMakesDuplicate(const CameraList& records, const std::vector<bool>& selected, const QString& newPort);

// What the recorder dialogs start from and give back.
struct RecorderTexts {
    QString name;
    QString group;
    QString address;
    QString protocol = QStringLiteral("TCP");
    QString login = QStringLiteral("admin");
    QString password;
    QString relayName;
    QString relayAddress;
    QString relayPort;
    QString relayLogin;
    QString relayPassword;
    std::array<QString, 3> userInfo;
    QString port = QStringLiteral("2220");
    QString channel = QStringLiteral("1");
    int audio = 1;
    int ptz = 1;
};
// A new recorder's texts: the defaults with DefaultRecorderPassword().
RecorderTexts NewRecorderTexts();

// The texts of a record.
RecorderTexts TextsOf(const CCameraInfo& record);

// What Modify shows for the selected records (indexes in list order, at
// least one): the first one's texts; login, password, port, protocol and
// relay name emptied where another selected record differs, the audio flag 0
// where one differs.
RecorderTexts GatherModifyTexts(const CameraList& records, const std::vector<int>& selected);

// When a record's address, port or channel changes, the external events of
// every other record that name it follow (the camera page's rule).
using camreg::UpdateExternalEventReferences;

// The relays and groups no record names any more are dropped.
void PruneRelaysAndGroups(const CameraList& records, RelayList& relays, GroupList& groups);

// The version texts of the listed recorders: one entry per row, filled from
// discovery replies on the listener's thread, read by the GUI thread. The
// lock is held only to copy texts.
class RecorderVersionTable {
public:
    // One entry per row with the row's address. With keepVersions, an entry
    // keeps a version already received for its address; otherwise every
    // version is cleared.
    void Reset(const std::vector<QString>& addresses, bool keepVersions = false);
    // A recorder at `address` reports its version: every entry of exactly
    // that address takes it (cut to 49 characters).
    void SetVersion(const QString& address, const QString& version);
    // A datagram from the listener: a reply from one of the maker's
    // recorders sets the version of its dotted address; anything else is
    // dropped. Any thread.
    void OnDiscoveryReply(const std::uint8_t* data, std::size_t length);
    // The version of every entry, in row order.
    std::vector<QString> Versions() const;

private:
    struct Entry {
        QString address;
        QString version;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace nvrreg
