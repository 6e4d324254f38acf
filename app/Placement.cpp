#include "app/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <map>

#include "common/XmlHelpers.h"
#include "platform/Format.h"

EdgeRect DefaultFrameRect(QSize screen)
{
    EdgeRect r;
    r.left = (screen.width() - kDefaultFrameWidth) / 2;
    r.top = (screen.height() - kDefaultFrameHeight) / 2;
    r.right = r.left + kDefaultFrameWidth;
    r.bottom = r.top + kDefaultFrameHeight;
    return r;
}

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

bool ReadSavedPlacement(const QString& settingsPath, EdgeRect* rect, int* showCmd)
{
    XmlDocument doc;
    if (settingsPath.isEmpty() || LoadXmlFile(settingsPath, &doc) != S_OK)
        return false;
    auto read = [&](QStringView xpath, int* value) {
        QString text;
        if (value && GetNodeTextByXPath(doc, xpath, &text) == S_OK && !text.isNull())
            *value = platform::LenientInt32(text);
    };
    if (rect) {
        read(u"//pos_left", &rect->left);
        read(u"//pos_top", &rect->top);
        read(u"//pos_right", &rect->right);
        read(u"//pos_bottom", &rect->bottom);
    }
    read(u"//pos_showcmd", showCmd);
    return true;
}

EdgeRect FramePlacement(const QString& settingsPath, QSize screen, int* showCmd)
{
    const EdgeRect fallback = DefaultFrameRect(screen);
    EdgeRect rect = fallback;
    int cmd = showCmd ? *showCmd : SW_SHOWNORMAL;
    ReadSavedPlacement(settingsPath, &rect, &cmd);
    if (rect.IsDegenerate()) {
        rect = fallback;
        cmd = SW_SHOWNORMAL;
    }
    if (showCmd)
        *showCmd = cmd;
    return rect;
}

std::optional<EdgeRect> ReadLoginPlacement(const QString& settingsPath)
{
    XmlNode settings;
    if (settingsPath.isEmpty() || LoadXmlFileNode(settingsPath, u"*/settings", &settings) != S_OK || !settings)
        return std::nullopt;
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

QPoint CentredTopLeft(QSize size, const QRect& around)
{
    return QPoint(around.x() + around.width() / 2 - size.width() / 2,
                  around.y() + around.height() / 2 - size.height() / 2);
}

QRect KeepInside(QRect r, const QRect& area)
{
    if (area.isEmpty())
        return r;
    if (r.x() + r.width() > area.x() + area.width())
        r.moveLeft(area.x() + area.width() - r.width());
    if (r.y() + r.height() > area.y() + area.height())
        r.moveTop(area.y() + area.height() - r.height());
    if (r.x() < area.x())
        r.moveLeft(area.x());
    if (r.y() < area.y())
        r.moveTop(area.y());
    return r;
}

QRect PrimaryWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}
