/*
 * Maps numeric show commands to one of three window states, and reads a saved window rectangle
 * from a settings file through the XML helpers, giving nothing when the file or an edge is
 * missing.
 */
#include "common/WindowPlacement.h"

#include <map>

#include "common/XmlHelpers.h"
#include "platform/Format.h"

ShowState ShowStateOf(int showCmd)
{
    switch (showCmd) {
    case SW_SHOWMAXIMIZED: return ShowState::Maximized;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: return ShowState::Minimized;
    default: return ShowState::Normal;
    }
}

std::optional<EdgeRect> ReadLoginPlacement(const QString& settingsPath)
{
    XmlNode settings;
    if (settingsPath.isEmpty() || LoadXmlFileNode(settingsPath, u"*/settings", &settings) != S_OK || !settings)
        return std::nullopt;
    // The map is keyed by element name, so a repeated pos_left overwrites the earlier one and four
    // entries mean four different edges.
    std::map<QString, QString> values;
    SelectNodeTextsToMap(settings, u"pos_left|pos_top|pos_right|pos_bottom", &values);
    if (values.size() != 4)
        return std::nullopt;
    EdgeRect r;
    r.left = platform::LenientInt32(values[QStringLiteral("pos_left")]);
    r.top = platform::LenientInt32(values[QStringLiteral("pos_top")]);
    r.right = platform::LenientInt32(values[QStringLiteral("pos_right")]);
    r.bottom = platform::LenientInt32(values[QStringLiteral("pos_bottom")]);
    return r;
}
