/*
 * These functions hold the decisions behind the camera list page and touch no widgets: they work
 * on the camera, group and relay lists, on row numbers and on dialog records passed in, and keep
 * no state between calls. Row functions turn cameras into cell texts, boxes and new orders. A
 * dialog record is filled from a camera by DialogRecordOf and flows back through RegisteredCamera
 * for a new one or StoreModifiedCamera for an existing one. Edits of several cameras start with
 * SharedValues and end in ApplyToCamera for one camera at a time. Code that compares old with new
 * values must run before the setters overwrite the camera.
 */
#include "registration/CameraRegistrationRules.h"

#include <algorithm>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/NetInput.h"
#include "common/StreamAddress.h"
#include "platform/Format.h"
#include "registration/AddCameraRules.h"

namespace camreg {

// The position of an entry is the column index, and RowTexts returns its cells in this same order,
// so a column added or moved here needs the same change there. Too few entries still compile and
// leave empty ones at the end.
const std::array<ColumnSpec, kColumnCount> kColumns = {{
    {u"txt_name", "Name", 120},
    {u"txt_group", "Group", 80},
    {u"txt_address", "Address", 205},
    {u"txt_channel", "Channel", 70},
    {u"txt_port", "Port", 60},
    {u"txt_protocol", "Protocol", 60},
    {u"txt_audio", "Audio", 55},
    {u"txt_ptz", "PTZ", 55},
    {u"txt_login", "Login", 70},
    {u"txt_relay", "Relay", 80},
    {u"txt_user_info1", "User info1", 80},
    {u"txt_user_info2", "User info2", 80},
    {u"txt_user_info3", "User info3", 80},
}};

// Collects the language-dependent cell words in one struct, so that RowTexts needs no language
// lookup of its own and can be given fixed words.
RowWords LoadRowWords()
{
    RowWords words;
    words.yes = LangText(u"common", u"y", QStringLiteral("Y"));
    words.no = LangText(u"common", u"n", QStringLiteral("N"));
    words.none = LangText(u"common", u"none", QStringLiteral("None"));
    return words;
}

// Builds the cells of one row, index for index with kColumns. An empty relay name shows as the
// word for none; other empty texts stay blank.
std::array<QString, kColumnCount> RowTexts(const CCameraInfo& camera, const RowWords& words)
{
    // An ONVIF camera shows a dash for audio and PTZ whatever its stored flags say.
    const bool onvif = camera.GetAddressKind() == kAddressOnvif;
    const QString dash = QStringLiteral("-");
    return {
        camera.GetName(),
        camera.GetGroup(),
        camera.GetAddress(),
        camera.GetChannel(),
        camera.GetPort(),
        camera.GetTransportText(),
        onvif ? dash : (camera.GetAudio() ? words.yes : words.no),
        onvif ? dash : (camera.GetPtz() ? words.yes : words.no),
        camera.GetLogin(),
        camera.GetRelayName().isEmpty() ? words.none : camera.GetRelayName(),
        camera.GetUserInfo1(),
        camera.GetUserInfo2(),
        camera.GetUserInfo3(),
    };
}

// In an exclusive view a camera outside the selected group gets no box, even when its connect
// state is set. Without exclusivity the group is ignored and the box mirrors the connect state.
int CheckBoxOf(const CCameraInfo& camera, bool exclusive, const QString& selectedGroup)
{
    if (exclusive && camera.GetGroup() != selectedGroup)
        return kNoBox;
    return camera.GetConnectState() ? kChecked : kUnchecked;
}

// Uses the same group test as CheckBoxOf, so a camera stored with this state shows a checked box
// in the selected group and no box elsewhere.
int ConnectStateFor(const QString& group, bool exclusive, const QString& selectedGroup)
{
    return !exclusive || group == selectedGroup ? 1 : 0;
}

// A new row goes directly below the topmost selected row, or at the end when nothing is selected.
// With rows 4 and 2 selected out of 6, the result is 3.
int InsertPosition(const std::vector<int>& selectedRows, int rowCount)
{
    if (selectedRows.empty())
        return rowCount;
    const int first = *std::min_element(selectedRows.begin(), selectedRows.end());
    // A selected row beyond the list ends up at its end: row 9 in a list of 5 gives 5. The clamp
    // requires rowCount to be zero or more.
    return std::clamp(first + 1, 0, rowCount);
}

namespace {

// Duplicate rows collapse into one flag and rows outside the list are dropped, so the move loops
// can index without further checks. A negative count gives an empty mask.
std::vector<bool> SelectionMask(int rowCount, const std::vector<int>& selectedRows)
{
    std::vector<bool> mask(static_cast<std::size_t>(std::max(rowCount, 0)), false);
    for (int row : selectedRows)
        if (row >= 0 && row < rowCount)
            mask[static_cast<std::size_t>(row)] = true;
    return mask;
}

// Expects the mask as it stands after the moves, so the selected rows it lists, in ascending
// order, are new positions. In the order, entry i names the old row that now stands at position i.
RowMove Finish(std::vector<int> order, const std::vector<bool>& mask, bool moved)
{
    RowMove result;
    result.order = std::move(order);
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            result.selected.push_back(static_cast<int>(i));
    result.moved = moved;
    return result;
}

std::vector<int> Identity(int rowCount)
{
    std::vector<int> order(static_cast<std::size_t>(std::max(rowCount, 0)));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    return order;
}

}  // namespace

// Moves each selected row up by one where there is room, keeping neighbouring selected rows
// together. With 5 rows and 1, 2 and 4 selected, the order becomes 1, 2, 0, 4, 3 and the selection
// 0, 1, 3.
RowMove MoveRowsUp(int rowCount, const std::vector<int>& selectedRows)
{
    std::vector<bool> mask = SelectionMask(rowCount, selectedRows);
    std::vector<int> order = Identity(rowCount);
    bool moved = false;
    for (std::size_t i = 1; i < mask.size(); ++i) {
        // A selected row moves only past an unselected one. A selected block already at the top
        // therefore stays as it is instead of swapping its own rows, and moved remains false if
        // nothing else can move.
        if (mask[i] && !mask[i - 1]) {
            std::swap(order[i], order[i - 1]);
            // The mask follows the swap at once, because the next step asks whether the row above
            // is still selected. This is what lets a whole block shift in one pass.
            mask[i - 1] = true;
            mask[i] = false;
            moved = true;
        }
    }
    return Finish(std::move(order), mask, moved);
}

RowMove MoveRowsDown(int rowCount, const std::vector<int>& selectedRows)
{
    std::vector<bool> mask = SelectionMask(rowCount, selectedRows);
    std::vector<int> order = Identity(rowCount);
    bool moved = false;
    // Runs from the bottom so that the lowest row of a block makes room first; from the top, one
    // row would be carried down to the end. With 4 rows and 1 and 2 selected, the order becomes 0,
    // 3, 1, 2. The test happens before the decrement, so an empty mask is never indexed.
    for (std::size_t i = mask.size(); i-- > 1;) {
        if (mask[i - 1] && !mask[i]) {
            std::swap(order[i], order[i - 1]);
            mask[i] = true;
            mask[i - 1] = false;
            moved = true;
        }
    }
    return Finish(std::move(order), mask, moved);
}

// Drops relays that no camera names, along with null entries; with no cameras the list becomes
// empty. The list owns the relays, so pointers obtained from FindRelay to dropped ones become
// invalid.
void PruneRelays(RelayList& relays, const CameraList& cameras)
{
    std::erase_if(relays, [&](const std::unique_ptr<CRelayInfo>& relay) {
        return !relay || std::none_of(cameras.begin(), cameras.end(), [&](const auto& camera) {
                   return camera && camera->GetRelayName() == relay->GetName();
               });
    });
}

// Works like PruneRelays, by the group names of the cameras. Run it after cameras were removed or
// regrouped, since it looks at their current groups.
void PruneGroups(GroupList& groups, const CameraList& cameras)
{
    std::erase_if(groups, [&](const std::unique_ptr<CGroupInfo>& group) {
        return !group || std::none_of(cameras.begin(), cameras.end(), [&](const auto& camera) {
                   return camera && camera->GetGroup() == group->GetName();
               });
    });
}

// Returns the first exact, case-sensitive match or null. The list keeps ownership, so the pointer
// lasts only as long as the entry.
CGroupInfo* FindGroup(const GroupList& groups, QStringView name)
{
    for (const auto& group : groups)
        if (group && group->GetName() == name)
            return group.get();
    return nullptr;
}

CRelayInfo* FindRelay(const RelayList& relays, QStringView name)
{
    for (const auto& relay : relays)
        if (relay && relay->GetName() == name)
            return relay.get();
    return nullptr;
}

bool IsUrlAddress(QStringView address)
{
    return address.startsWith(u"rtsp") || address.startsWith(u"onvif");
}

// Redirects the events of other cameras that refer to this one. Call it while the camera still
// holds its old address, port and channel: the old identity is built from them, and after the
// setters no reference would match.
void UpdateExternalEventReferences(CameraList& cameras, const CCameraInfo& camera, const QString& newName,
                                   const QString& newAddress, const QString& newPort, const QString& newChannel)
{
    const QString& address = camera.GetAddress();
    // A URL address identifies the camera alone; otherwise port and channel belong to the
    // identity, as in "cam:80:1".
    const QString oldIdentity = IsUrlAddress(address)
                                    ? address
                                    : platform::FormatText(u"%s:%s:%s", {address, camera.GetPort(), camera.GetChannel()});
    for (const auto& other : cameras) {
        if (!other || other.get() == &camera)
            continue;
        auto& events = other->GetRecordEvents();
        // The first kOwnEventCount events are left alone; those after them are checked for a
        // reference.
        for (std::size_t i = kOwnEventCount; i < events.size(); ++i) {
            RecordEventInfo& event = events[i];
            const QString& context = event.Context();
            // The last colon separates the identity from the tail, since the identity may contain
            // colons itself. "cam:80:1:3" splits into "cam:80:1" and "3", and with new port 81
            // becomes "cam:81:1:3".
            const qsizetype colon = context.lastIndexOf(u':');
            const QString head = colon < 0 ? context : context.left(colon);
            const QString tail = colon < 0 ? QString() : context.mid(colon + 1);
            if (head != oldIdentity)
                continue;
            const qsizetype nameColon = event.Name().lastIndexOf(u':');
            // The tail keeps its colon, so "Door:Motion" becomes "Gate:Motion" for the new name
            // "Gate", while a name without a colon is replaced whole.
            const QString nameTail = nameColon < 0 ? QString() : event.Name().mid(nameColon);
            event.SetName(newName + nameTail);
            event.SetContext(IsUrlAddress(newAddress)
                                 ? platform::FormatText(u"%s:%s", {newAddress, tail})
                                 : platform::FormatText(u"%s:%s:%s:%s", {newAddress, newPort, newChannel, tail}));
        }
    }
}

// ---- Several cameras --------------------------------------------------------------

ModifyCamerasValues SharedValues(const std::vector<const CCameraInfo*>& cameras)
{
    // The first non-null camera supplies the values, and each later one clears the texts it
    // disagrees with. A cleared text stays blank: a later camera either has it blank too or clears
    // it again.
    ModifyCamerasValues values;
    bool first = true;
    for (const CCameraInfo* camera : cameras) {
        if (!camera)
            continue;
        if (first) {
            values.login = camera->GetLogin();
            values.password = camera->GetPassword();
            values.port = camera->GetPort();
            values.transport = camera->GetTransportText();
            values.relayName = camera->GetRelayName();
            values.useAudio = camera->GetAudio();
            values.usePtz = camera->GetPtz();
            first = false;
            continue;
        }
        if (values.login != camera->GetLogin())
            values.login.clear();
        if (values.password != camera->GetPassword())
            values.password.clear();
        if (values.port != camera->GetPort())
            values.port.clear();
        if (values.transport != camera->GetTransportText())
            values.transport.clear();
        if (values.relayName != camera->GetRelayName())
            values.relayName.clear();
        if (values.useAudio != camera->GetAudio())
            values.useAudio = 0;
    }
    return values;
}

// Text that ParsePort rejects becomes 0, so two unreadable ports compare as equal.
int PortNumber(QStringView port)
{
    return netinput::ParsePort(port.trimmed()).value_or(0);
}

// Tells whether giving the selected cameras this port would leave one of them with the same
// address, port and channel as another camera. It changes nothing, so it can be asked before
// ApplyToCamera.
bool WouldDuplicatePort(const CameraList& cameras, const std::vector<int>& selected, const QString& newPort)
{
    const int port = PortNumber(newPort);
    const auto isSelected = [&](int row) { return std::find(selected.begin(), selected.end(), row) != selected.end(); };
    const int count = static_cast<int>(cameras.size());
    for (int s : selected) {
        if (s < 0 || s >= count || !cameras[static_cast<std::size_t>(s)])
            continue;
        const CCameraInfo& mine = *cameras[static_cast<std::size_t>(s)];
        for (int r = 0; r < count; ++r) {
            const CCameraInfo* other = cameras[static_cast<std::size_t>(r)].get();
            if (r == s || !other)
                continue;
            // Other selected cameras are compared with the port they are about to get. Two
            // selected cameras at the same address and channel on ports 80 and 81 are thus
            // reported, whatever the new port is.
            const int otherPort = isSelected(r) ? port : PortNumber(other->GetPort());
            if (otherPort == port && other->GetAddress() == mine.GetAddress() &&
                other->GetChannel() == mine.GetChannel())
                return true;
        }
    }
    return false;
}

std::optional<QString> SchemeForTransport(int addressKind, QStringView transport)
{
    if (addressKind != kAddressRtsp && addressKind != kAddressOnvif)
        return std::nullopt;
    const QString base = addressKind == kAddressRtsp ? QStringLiteral("rtsp") : QStringLiteral("onvif");
    const QString lower = transport.toString().toLower();
    if (lower == u"tcp")
        return base + QStringLiteral("://");
    if (lower == u"udp" || lower == u"multicast" || lower == u"http")
        return base + u'-' + lower + QStringLiteral("://");
    return std::nullopt;
}

QString ReplaceScheme(const QString& address, const QString& scheme)
{
    const qsizetype at = address.indexOf(u"://");
    return scheme + (at < 0 ? address : address.mid(at + 3));
}

// Writes only the values whose apply flag is set. The whole list is needed because a new port also
// changes how other cameras' events refer to this one.
void ApplyToCamera(CameraList& cameras, CCameraInfo& camera, const ModifyCamerasValues& values)
{
    // Compared before SetPort below, since afterwards the ports would always be equal and the ids
    // would never be reset. Applying the same port keeps them.
    if (values.applyPort && camera.GetPort() != values.port)
        camera.SetConfigId(0, 0);
    if (values.applyAudio)
        camera.SetAudio(values.useAudio);
    if (values.applyPtz)
        camera.SetPtz(values.usePtz);
    if (values.applyLogin)
        camera.SetLogin(values.login);
    if (values.applyPassword)
        camera.SetPassword(values.password);
    if (values.applyPort) {
        // Comes before SetPort, as the old port is part of the identity being searched for.
        UpdateExternalEventReferences(cameras, camera, camera.GetName(), camera.GetAddress(), values.port,
                                      camera.GetChannel());
        camera.SetPort(values.port);
    }
    if (values.applyProtocol) {
        // Only a transport the scheme can name rebuilds the address: an
        // unknown one would leave the address without its scheme.
        if (const auto scheme = SchemeForTransport(camera.GetAddressKind(), values.transport)) {
            const QString rebuilt = ReplaceScheme(camera.GetAddress(), *scheme);
            if (rebuilt.size() <= kMaxAddressLength)
                camera.SetAddress(rebuilt);
        }
        camera.SetTransport(values.transport);
    }
    if (values.applyRelay)
        camera.SetRelayName(values.relayName);
    camera.SetModified(1);
}

// ---- Registering a camera -----------------------------------------------------------

void StoreRelayValues(CRelayInfo& relay, const CameraDialogRecord& record)
{
    // The name is not copied, because relays are looked up by it; the caller must pass the relay
    // that belongs to the record.
    relay.SetAddress(record.relayAddress);
    relay.SetPort(record.relayPort);
    relay.SetLogin(record.relayLogin);
    relay.SetPassword(record.relayPassword);
}

// An existing relay of that name keeps its values; a caller that wants them replaced uses
// StoreRelayValues on it.
void AddRelayOf(RelayList& relays, const CameraDialogRecord& record)
{
    if (record.relayName.isEmpty() || FindRelay(relays, record.relayName))
        return;
    auto relay = std::make_unique<CRelayInfo>(record.relayName);
    StoreRelayValues(*relay, record);
    relays.push_back(std::move(relay));
}

// Returns true only when the group is new, which lets the caller react to an added group.
bool AddGroupOf(GroupList& groups, const QString& group)
{
    if (FindGroup(groups, group))
        return false;
    groups.push_back(std::make_unique<CGroupInfo>(group));
    return true;
}

// Builds a camera from an accepted record and hands ownership to the caller. It adds nothing to
// the camera, group or relay lists.
std::unique_ptr<CCameraInfo> RegisteredCamera(const CameraDialogRecord& record, bool exclusive,
                                              const QString& selectedGroup)
{
    auto camera = std::make_unique<CCameraInfo>(record.group, record.name, record.address, record.port,
                                                record.channel, record.useAudio, record.transport, record.login,
                                                record.password);
    camera->SetRelayName(record.relayName);
    camera->SetUserInfo1(record.userInfo[0]);
    camera->SetUserInfo2(record.userInfo[1]);
    camera->SetUserInfo3(record.userInfo[2]);
    camera->SetPtz(record.usePtz);
    camera->SetBackAudio(record.useBackAudio);
    camera->SetPictureType(record.pictureType);
    camera->SetConnectState(ConnectStateFor(record.group, exclusive, selectedGroup));
    camera->SetTransport(record.transport);
    // The kind is derived from the address here, while StoreModifiedCamera takes it from the
    // record's type.
    camera->SetAddressKind(AddressKindOf(record.address));
    camera->SetModified(1);
    return camera;
}

// Overwrites an existing camera in place, so pointers to it stay valid. The result tells the
// caller whether port, address or channel changed.
bool StoreModifiedCamera(CCameraInfo& camera, const CameraDialogRecord& record, bool exclusive,
                         const QString& selectedGroup)
{
    // Must be worked out before the setters below, which make camera and record equal. The port is
    // compared as text, so "80" and "080" count as different.
    const bool identityChanged = camera.GetPort() != record.port || camera.GetAddress() != record.address ||
                                 camera.GetChannel() != record.channel;
    if (identityChanged) {
        camera.SetConfigId(0, 0);
        camera.SetIdentityChanged(1);
    }
    camera.SetModified(1);
    camera.SetUserInfo1(record.userInfo[0]);
    camera.SetUserInfo2(record.userInfo[1]);
    camera.SetUserInfo3(record.userInfo[2]);
    camera.SetAudio(record.useAudio);
    camera.SetChannel(record.channel);
    camera.SetLogin(record.login);
    camera.SetPort(record.port);
    camera.SetTransport(record.transport);
    camera.SetRelayName(record.relayName);
    camera.SetPassword(record.password);
    camera.SetName(record.name);
    camera.SetAddress(record.address);
    camera.SetPtz(record.usePtz);
    camera.SetBackAudio(record.useBackAudio);
    camera.SetPictureType(record.pictureType);
    // Storing the kind resets the stream settings the recorder reported:
    // only a camera whose kind changed loses them.
    if (camera.GetAddressKind() != record.type)
        camera.SetAddressKind(record.type);
    camera.SetGroup(record.group);
    // Reads the group back from the camera, so it has to follow SetGroup; earlier it would judge
    // the old group.
    camera.SetConnectState(ConnectStateFor(camera.GetGroup(), exclusive, selectedGroup));
    return identityChanged;
}

// Fills the record that the modify dialog starts from; StoreModifiedCamera takes the accepted one
// back.
CameraDialogRecord DialogRecordOf(const CCameraInfo& camera, const RelayList& relays)
{
    CameraDialogRecord record;
    record.name = camera.GetName();
    record.group = camera.GetGroup();
    record.address = camera.GetAddress();
    record.port = camera.GetPort();
    record.channel = camera.GetChannel();
    record.transport = camera.GetTransportText();
    record.login = camera.GetLogin();
    record.password = camera.GetPassword();
    record.relayName = camera.GetRelayName();
    // The camera stores only the relay's name, so the rest comes from the relay list. If the relay
    // is not listed, the name stays and its other fields keep their defaults.
    if (const CRelayInfo* relay = FindRelay(relays, record.relayName)) {
        record.relayAddress = relay->GetAddress();
        record.relayPort = relay->GetPort();
        record.relayLogin = relay->GetLogin();
        record.relayPassword = relay->GetPassword();
    }
    record.userInfo = {camera.GetUserInfo1(), camera.GetUserInfo2(), camera.GetUserInfo3()};
    record.type = camera.GetAddressKind();
    record.useAudio = camera.GetAudio();
    record.useBackAudio = camera.GetBackAudio();
    record.usePtz = camera.GetPtz();
    record.pictureType = camera.GetPictureType();
    return record;
}

// Extracts the port from a service address as text, without checking that it is a number. No
// scheme or an empty port gives no value, and a host without a port gives "80".
std::optional<QString> OnvifServicePort(QStringView serviceAddress)
{
    const qsizetype scheme = serviceAddress.indexOf(u"://");
    if (scheme < 0)
        return std::nullopt;
    const QStringView rest = serviceAddress.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    QStringView host = slash < 0 ? rest : rest.left(slash);
    // Login data before the host may contain a colon of its own, so it is cut off first:
    // "user:pw@cam:8080" leaves "cam:8080".
    if (const qsizetype at = host.lastIndexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    qsizetype colon = host.lastIndexOf(u':');
    // Only a colon after the closing bracket starts a port: "[::1]:8080" gives 8080, while "[::1]"
    // counts as having none.
    if (const qsizetype bracket = host.lastIndexOf(u']'); bracket >= 0 && colon < bracket)
        colon = -1;  // the colons of an IPv6 address
    if (colon < 0)
        return QStringLiteral("80");
    if (slash < 0)
        return std::nullopt;
    const QString port = host.mid(colon + 1).toString();
    if (port.isEmpty())
        return std::nullopt;
    return port;
}

}  // namespace camreg
