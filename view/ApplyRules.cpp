/*
 * Holds the decisions of the apply handlers as functions without shared state. CollectConfigIds
 * reads the ids of the old camera list into a map, and ApplyConfigIds writes them to the matching
 * cameras of the new one; both rely on ConfigIdentityText giving the same text for the same
 * camera. The other two functions build the privileges XML and translate a request kind into a
 * route.
 */
#include "view/ApplyRules.h"

#include <map>

#include "common/XmlHelpers.h"
#include "link/CommandCodes.h"

QString ConfigIdentityText(const CCameraInfo& camera)
{
    return QStringLiteral("%1:%2:%3:%4:%5")
        .arg(camera.GetAddress(), camera.GetPort(), camera.GetTransportText(), camera.GetRelayName())
        .arg(camera.GetAddressKind());
}

ConfigIdMap CollectConfigIds(const CameraList& cameras)
{
    // Keyed on the identity text itself: two different cameras never share an id.
    ConfigIdMap ids;
    // Backwards, so that the first of several cameras with equal text is stored last and wins:
    // with id 5 at index 0 and id 9 at index 3, 9 is stored and then overwritten by 5.
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it)
        if (*it)
            ids[ConfigIdentityText(**it)] = (*it)->GetConfigId();
    return ids;
}

void ApplyConfigIds(const ConfigIdMap& ids, CameraList& fresh)
{
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) {
        if (!*it)
            continue;
        const auto found = ids.find(ConfigIdentityText(**it));
        // The setter takes the low half first, then the high half: 0x0000000200000005 is passed as
        // 5 and 2.
        if (found != ids.end())
            (*it)->SetConfigId(static_cast<DWORD>(found->second), static_cast<DWORD>(found->second >> 32));
    }
}

PrivilegesDocument BuildPrivilegesDocument()
{
    XmlDocument document;
    CreateDomDocument(&document);
    XmlNode root = document.AsNode().AppendElement(u"privileges");
    XmlNode user = root.AppendElement(u"user_privileges");
    user.SetAttribute(u"nvrs_id", QStringLiteral("10"));
    XmlNode cameras = user.AppendElement(u"cameras");
    cameras.SetAttribute(u"all", QStringLiteral("1"));
    XmlNode functional = user.AppendElement(u"functional");
    // The powers of two below 0x4000 that intersect 0x10FF.
    for (unsigned type = 1; type < 0x4000; type <<= 1) {
        // Lets through bits 0 to 7 and bit 12: the nine types 1 to 128 and 4096.
        if ((type & 0x10FFu) == 0)
            continue;
        XmlNode privilege = functional.AppendElement(u"privilege");
        privilege.SetAttribute(u"type", QString::number(type));
        privilege.SetText(QStringLiteral("1"));
    }
    PrivilegesDocument out;
    // Both texts come from the same tree, so the whole document must be written out before the
    // cameras element is removed.
    out.whole = root.Xml();
    XmlNode removed = cameras;
    RemoveNode(removed);
    out.forRecord = user.Xml();
    return out;
}

// A kind without a case, such as 6 or 7, returns the defaults: no command, no connect state and
// both flags off.
ControlCommandRoute RouteControlCommand(int kind)
{
    ControlCommandRoute route;
    switch (kind) {
    case 0:
        route.command = kelm::kCmdControlSettingsKind0;
        route.connectState = 0;
        break;
    case 1:
        route.command = kelm::kCmdControlSettingsKind1;
        route.connectState = 1;
        break;
    case 2:
        route.command = kelm::kCmdControlSettingsKind2;
        break;
    case 3:
        route.command = kelm::kCmdControlSettingsKind3;
        break;
    case 4:
        route.command = kelm::kCmdControlSettingsKind4;
        break;
    case 5:
        route.shareExclusive = true;
        break;
    case 8:
        route.command = kelm::kCmdControlSettingsKind8;
        break;
    case 9:
        route.mpegTs = true;
        break;
    default:
        break;
    }
    return route;
}
