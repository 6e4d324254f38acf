#pragma once
// The camera page's rules, without widgets: the texts of a list row, which
// rows have a check box, where a new camera goes, how Up and Down move the
// selected rows, the pruning of unused groups and relays, the rewriting of
// other cameras' external events when a camera's identity changes, the
// values several selected cameras share and what the modify-several dialog
// changes in each of them, the registering of a camera from the add dialog,
// and the port an ONVIF service address gives.

#include <QString>
#include <QStringView>
#include <array>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/CameraList.h"
#include "common/Records.h"

struct CameraDialogRecord;

namespace camreg {

inline constexpr int kColumnCount = 13;
inline constexpr int kDefaultMaxCameras = 9;
inline constexpr int kMaxAddressLength = 255;

// The yes, no and none texts of the rows (common/y, common/n, common/none).
struct RowWords {
    QString yes = QStringLiteral("Y");
    QString no = QStringLiteral("N");
    QString none = QStringLiteral("None");
};
RowWords LoadRowWords();

// Column headers: language key, default text and width.
struct ColumnSpec {
    const char16_t* key;
    const char* header;
    int width;
};
extern const std::array<ColumnSpec, kColumnCount> kColumns;

// The texts of a camera's row. Audio and PTZ show "-" for an ONVIF camera;
// the relay column the none text when the camera has no relay.
std::array<QString, kColumnCount> RowTexts(const CCameraInfo& camera, const RowWords& words);

// The row's check box: 0 none, 1 unchecked, 2 checked. With exclusive group
// connection only the cameras of the selected group (exact comparison) have one.
inline constexpr int kNoBox = 0;
inline constexpr int kUnchecked = 1;
inline constexpr int kChecked = 2;
int CheckBoxOf(const CCameraInfo& camera, bool exclusive, const QString& selectedGroup);

// The connection state of a camera that was added or modified.
int ConnectStateFor(const QString& group, bool exclusive, const QString& selectedGroup);

// Where a new camera goes: after the first selected row, else at the end.
int InsertPosition(const std::vector<int>& selectedRows, int rowCount);

// Up and Down. Each selected row moves one place unless it is at the edge or
// the row it would pass is a selected row that stays, so a block of selected
// rows at the edge keeps its order. The result is the new order (old indexes)
// and the new positions of the selected rows; moved is false when nothing moved.
struct RowMove {
    std::vector<int> order;
    std::vector<int> selected;
    bool moved = false;
};
RowMove MoveRowsUp(int rowCount, const std::vector<int>& selectedRows);
RowMove MoveRowsDown(int rowCount, const std::vector<int>& selectedRows);

// Drop the relays that no camera names and the groups no camera belongs to
// (exact comparisons).
void PruneRelays(RelayList& relays, const CameraList& cameras);
void PruneGroups(GroupList& groups, const CameraList& cameras);

// The exact-name look-ups of the page's lists; null when none.
CGroupInfo* FindGroup(const GroupList& groups, QStringView name);
CRelayInfo* FindRelay(const RelayList& relays, QStringView name);

// Whether an address is a URL kept whole (begins with "rtsp" or "onvif").
bool IsUrlAddress(QStringView address);

// Rewrites the external events of every other camera of the list that name
// `camera` by its current identity, for its new name, address, port and channel.
void UpdateExternalEventReferences(CameraList& cameras, const CCameraInfo& camera, const QString& newName,
                                   const QString& newAddress, const QString& newPort, const QString& newChannel);

// ---- Several cameras --------------------------------------------------------------

// What the modify-several dialog shows and gives back.
struct ModifyCamerasValues {
    QString login;
    QString password;
    QString relayName;  // empty: no relay
    QString port;
    QString transport;
    int useAudio = 0;
    int usePtz = 0;
    int applyLogin = 0;
    int applyPassword = 0;
    int applyRelay = 0;
    int applyAudio = 0;
    int applyPtz = 0;
    int applyPort = 0;
    int applyProtocol = 0;
};

// The values the cameras share: a text where every camera has the same, else
// empty; use audio the common value or 0; use PTZ the first camera's.
ModifyCamerasValues SharedValues(const std::vector<const CCameraInfo*>& cameras);

// The port number a port text gives (0 when it is none).
int PortNumber(QStringView port);

// Whether giving the selected cameras the new port would make two cameras of
// the list equal in address, channel and port.
bool WouldDuplicatePort(const CameraList& cameras, const std::vector<int>& selected, const QString& newPort);

// The scheme a transport text gives an RTSP (kind 1) or ONVIF (kind 2)
// address; none for another kind or an unknown transport.
std::optional<QString> SchemeForTransport(int addressKind, QStringView transport);
// The address with its scheme replaced.
QString ReplaceScheme(const QString& address, const QString& scheme);

// Applies the dialog's checked values to one camera of the list.
void ApplyToCamera(CameraList& cameras, CCameraInfo& camera, const ModifyCamerasValues& values);

// ---- Registering a camera -----------------------------------------------------------

// Adds the dialog's relay (when it names one the list does not have) and
// group (when new). True when a group was added.
void AddRelayOf(RelayList& relays, const CameraDialogRecord& record);
// The dialog's relay address, port, login and password (an empty text keeps
// the old value).
void StoreRelayValues(CRelayInfo& relay, const CameraDialogRecord& record);
bool AddGroupOf(GroupList& groups, const QString& group);

// The record of a camera registered from the add dialog.
std::unique_ptr<CCameraInfo> RegisteredCamera(const CameraDialogRecord& record, bool exclusive,
                                              const QString& selectedGroup);

// Stores the modify dialog's values into the camera. True when its address,
// port or channel changed (its configuration id is then reset and its
// identity-changed mark set).
bool StoreModifiedCamera(CCameraInfo& camera, const CameraDialogRecord& record, bool exclusive,
                         const QString& selectedGroup);

// The dialog record of an existing camera, for Modify.
CameraDialogRecord DialogRecordOf(const CCameraInfo& camera, const RelayList& relays);

// The port an ONVIF service address gives: the text between the ":" of its
// host part and the next "/", "80" when the host has no port, none when the
// dialog's default port must stay (no "://", or a port not ended by "/").
std::optional<QString> OnvifServicePort(QStringView serviceAddress);

}  // namespace camreg
