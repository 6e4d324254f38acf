#pragma once
// The relay status window without widgets: the recorder's two replies read
// into records (relays, kelm 2693; client sessions, kelm 2610), the relay
// order, and the rows, totals and texts the two lists show.
//
// Replies come from the recorder: a reply that does not parse, or has no
// root, gives nothing (the window keeps what it shows); texts longer than
// their field are cut to the field's room; numbers are read leniently (digits
// up to the first other character, 0 without any).

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

namespace relaystatus {

inline constexpr int kRefreshMs = 3000;       // between two passes of the refresh thread
inline constexpr int kRequestTimeoutS = 20;   // each of the two requests
inline constexpr int kRelayColumns = 11;
inline constexpr int kClientColumns = 10;

// Room of the text fields, the terminator included (at most room - 1 kept).
inline constexpr int kLongText = 260;
inline constexpr int kNumberText = 11;
inline constexpr int kProtocolText = 20;

struct RelayRecord {
    std::int32_t relayId = 0;
    QString cameraName;
    QString cameraAddress;
    QString relayAddress;
    QString channel;
    QString status;
    QString videoBitrate;
    QString audioBitrate;
    QString frameRate;
    QString clientCount;
    QString protocol;
    int rowNumber = 0;  // its row after sorting
};

struct ClientSessionRecord {
    std::int32_t relayId = 0;
    QString relayCameraAddress;
    std::int32_t clientId = 0;
    QString clientAddress;
    QString sessionDuration;
    QString status;
    QString videoTx;
    QString audioTx;
    QString videoTxFps;
    QString videoTxDrops;
    QString audioTxDrops;
    QString protocol;
    QString channel;
};

// One record per relay element with a relay_id child ("//relay").
std::optional<std::vector<RelayRecord>> ParseRelays(QStringView reply);
// One record per client element of every relay element ("//relay"), with its
// relay's id attribute and vs_addr.
std::optional<std::vector<ClientSessionRecord>> ParseClientSessions(QStringView reply);

// The relay list's order: column 0 (or any column outside 1..5) is the order
// of the reply; columns 1 to 5 sort by camera name, camera address, relay
// address, channel or status, locale-aware and case-sensitive; direction 1
// descending, any other ascending. Stable: equal texts keep their order.
struct SortOrder {
    int column = 0;
    int direction = 1;
    friend bool operator==(const SortOrder&, const SortOrder&) = default;
};
void SortRelays(std::vector<RelayRecord>& relays, SortOrder order);
// A click on a column header: 0 or above 5 goes back to the reply's order;
// the sorted column again flips the direction; another column keeps it.
SortOrder ClickColumn(SortOrder order, int column);

// The row that stays selected when the list had `selected` selected and now
// has `rows` rows: the same row when it is still there, else none (-1).
int KeptSelection(int selected, int rows);

// What the two lists show for one pass.
struct ListsInput {
    std::vector<RelayRecord> relays;             // in the order of the reply
    std::vector<ClientSessionRecord> clients;
    SortOrder order;
    int selectedRelayRow = -1;                   // before this pass
    bool showAllClients = true;
};

struct ClientRow {
    QStringList texts;  // kClientColumns
    std::int32_t relayId = 0;
};

struct ListsView {
    std::vector<RelayRecord> relays;   // sorted, row numbers set
    std::vector<QStringList> relayRows;
    int selectedRelayRow = -1;         // after this pass
    std::vector<ClientRow> clientRows;
    std::int64_t rxTotal = 0;          // kbps
    std::int64_t txTotal = 0;
    QString selectedCameraName;        // of the selected relay row (empty: none)
};

ListsView BuildLists(ListsInput input);

// The texts of the relay row of a record (column 0 the 1-based row number).
QStringList RelayRowTexts(const RelayRecord& relay);

// "%d Kbps" up to 1000, else "%0.2f Mbps" of the total / 1000.
QString RateText(std::int64_t kbps);
// Static 1027: prefix " : " then "*" with all clients shown, else the selected camera's name.
QString SelectedCameraText(const QString& prefix, bool showAll, const QString& selectedName);
// Static 1029: prefix " RX : " rx " TX : " tx.
QString TotalsText(const QString& prefix, std::int64_t rx, std::int64_t tx);

}  // namespace relaystatus
