/*
 * Keeps three things in step: the destination id in each camera, the store's list of destinations,
 * and the store's assignment table, which maps an id to one camera's address. Opening the dialog
 * fills the table, the choice lists read it, and choosing a destination updates camera and table
 * together. The editor half turns typed text into a receiver plus error bits, which the message
 * function then spells out. Nothing here keeps state of its own; callers pass in the store and
 * cameras.
 */
#include "setup/MpegTsRules.h"

#include <map>

#include "common/CameraInfo.h"
#include "common/Language.h"
#include "common/NetInput.h"
#include "platform/Format.h"

namespace mpegts {

namespace {

constexpr QStringView kEditorSection = u"NETWORK_SETUP_ADD_TS_RECEIVER_DLG";
constexpr int kTextLimit = 255;

}  // namespace

void AssignCameras(CameraList& cameras, CMPEGTSStreamReceiverStore& store)
{
    auto& table = store.GetAssignments();
    for (const auto& camera : cameras) {
        if (!camera)
            continue;
        const LONG id = camera->GetTsReceiver();
        if (id == 0)
            continue;
        // Find answers 0 when the id is listed. For an unlisted id, emplace leaves an existing
        // entry alone, so the first camera in the list wins.
        if (store.Find(id, nullptr) == 0)
            table.insert_or_assign(id, CameraAddress::FromCamera(*camera));
        else
            table.emplace(id, CameraAddress::FromCamera(*camera));
    }
}

Choices DestinationChoices(const CMPEGTSStreamReceiverStore& store, LONG current, const QString& noneText)
{
    Choices choices{{0, noneText}};
    const auto& table = store.GetAssignments();
    // The current id is let through although the table holds it; otherwise the row could not show
    // its own selection.
    for (const CMPEGTSStreamReceiver& r : store.List())
        if (r.id == current || table.find(r.id) == table.end())
            choices.emplace_back(r.id, r.name);
    return choices;
}

Choices StreamChoices(const CCameraInfo& camera, const std::vector<QString>& names)
{
    Choices choices;
    const int secondary = camera.GetDualStream();
    const int current = camera.GetTsStream();
    // The current stream widens the range: with 1 secondary stream and current stream 2, choices
    // 0, 1 and 2 appear if three names exist. The size test comes first and keeps the index inside
    // names.
    for (int s = 0; s < static_cast<int>(names.size()) && (s <= secondary || s <= current); ++s) {
        QString text = names[static_cast<std::size_t>(s)];
        if (s == 1 && secondary == 1) {
            const qsizetype blank = text.indexOf(u' ');
            // Without a blank, or with one at the very start, the whole name stays, so the choice
            // is not cut to nothing.
            if (blank > 0)
                text = text.left(blank);
        }
        choices.emplace_back(s, text);
    }
    return choices;
}

void ChooseDestination(CCameraInfo& camera, LONG id, CMPEGTSStreamReceiverStore& store)
{
    auto& table = store.GetAssignments();
    // Must run before SetTsReceiver, while the camera still gives its old id.
    table.erase(camera.GetTsReceiver());
    camera.SetTsReceiver(id);
    if (id != 0)
        table.insert_or_assign(id, CameraAddress::FromCamera(camera));
}

bool DeleteDestination(int index, CameraList& cameras, CMPEGTSStreamReceiverStore& store)
{
    CMPEGTSStreamReceiver gone;
    // The copy supplies the id for the loop below, and a bad index returns before any camera is
    // touched.
    if (store.GetAt(index, &gone) != 0)
        return false;
    // Every camera that names it: a destination may be kept by several
    // cameras while the table remembers only the last of them.
    for (const auto& camera : cameras)
        if (camera && camera->GetTsReceiver() == gone.id)
            camera->SetTsReceiver(0);
    return store.RemoveAt(index) == 0;
}

QString FormatDestinationName(const QString& address, const QString& port)
{
    return address + u':' + port;
}

QString FormatDestinationName(const QString& address, int port)
{
    return FormatDestinationName(address, QString::number(port));
}

bool IsAutomaticName(const CMPEGTSStreamReceiver& receiver)
{
    return receiver.name.isEmpty() || receiver.name == FormatDestinationName(receiver.address, receiver.port);
}

EditorFields ReadEditorFields(const QString& name, const QString& address, const QString& port)
{
    EditorFields read;
    read.receiver.address = address;
    if (address.size() <= 2 || !netinput::IsHost(address))
        read.errors |= kErrorAddress;
    const std::optional<std::uint16_t> parsed = netinput::ParsePort(port);
    // The -1 never reaches a name: a failed parse sets an error bit, which rules out the automatic
    // name below.
    const int number = parsed ? int(*parsed) : -1;
    if (!parsed)
        read.errors |= kErrorPort;
    else
        read.receiver.port = number;
    // A two-character name with a bad port gives 2 | 4 = 6; a three-character name gives just 2.
    // The automatic name uses the parsed number, the same form IsAutomaticName compares with.
    if (name.size() > 2)
        read.receiver.name = name;
    else if (read.errors)
        read.errors |= kErrorName;
    else
        read.receiver.name = FormatDestinationName(address, number);
    return read;
}

QString EditorErrorMessage(int errors)
{
    const std::pair<int, std::pair<const char16_t*, const char*>> fields[] = {
        {kErrorAddress, {u"address", "Address"}},
        {kErrorPort, {u"port", "Port"}},
        {kErrorName, {u"name", "Name"}},
    };
    QString list;
    for (const auto& [bit, text] : fields)
        if (errors & bit)
            list += QStringLiteral(" -") + LangText(kEditorSection, text.first, QString::fromUtf8(text.second)) +
                    QStringLiteral(";\n");
    // Drops the last ";\n": errors 3 gives " -Address;\n -Port" with the built-in texts. An empty
    // list stays empty.
    list.chop(2);
    const QString format = LangText(kEditorSection, u"fill_check_failed",
                                    QStringLiteral("Following fields are empty or filled incorrectly: %s.\n"
                                                   "Please enter the correct data."));
    return platform::FormatText(format, {list}).left(kTextLimit);
}

QString EditorErrorCaption()
{
    return LangText(kEditorSection, u"caption_edit", QStringLiteral("Edit MPEG TS Destination")).left(kTextLimit);
}

LONG NewReceiverId(const CMPEGTSStreamReceiverStore& store, quint32 seed, qint64 secondsSince1970)
{
    auto id = static_cast<qint32>(static_cast<quint32>(secondsSince1970) ^ seed);
    // Counting up in unsigned arithmetic wraps without signed overflow: an id of -1 becomes 0,
    // which the loop skips to reach 1. Equal time and seed also start at 0.
    while (id == 0 || store.Find(id, nullptr) == 0)
        id = static_cast<qint32>(static_cast<quint32>(id) + 1);
    return id;
}

}  // namespace mpegts
