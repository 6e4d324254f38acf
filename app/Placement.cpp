/*
 * Works out where the main window opens and how far it may shrink. FramePlacement lays the edges
 * and show command that ReadSavedPlacement finds over the centred default, and drops both when the
 * rectangle is degenerate. Once the platform knows the frame, FitFrameWhenFramed sets the minimum
 * size the work area allows and fits the window into it.
 */
#include "app/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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
    // The result can be ignored: when the file does not load, rect and cmd still hold the default
    // and the caller's command.
    ReadSavedPlacement(settingsPath, &rect, &cmd);
    if (rect.IsDegenerate()) {
        rect = fallback;
        cmd = SW_SHOWNORMAL;
    }
    if (showCmd)
        *showCmd = cmd;
    return rect;
}

QPoint CentredTopLeft(QSize size, const QRect& around)
{
    return QPoint(around.x() + around.width() / 2 - size.width() / 2,
                  around.y() + around.height() / 2 - size.height() / 2);
}

QRect PrimaryWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize FrameMinimumSize(const QRect& workArea, const QMargins& frame)
{
    const QSize least(kDefaultFrameWidth, kDefaultFrameHeight);
    if (!workArea.isValid())
        return least;
    // A 1366 x 768 work area with a 30-pixel top margin gives 1024 x 738; the last step keeps both
    // sides at least 1 when the margins exceed the area.
    return least.boundedTo(workArea.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

void FitFrameWhenFramed(QWidget& frame)
{
    WhenFramed(frame, [&frame] {
        // The minimum is set first, since Qt does not size a widget below its minimum.
        frame.setMinimumSize(FrameMinimumSize(WorkAreaOf(frame), FrameMarginsOf(frame)));
        FitToWorkArea(frame);
    });
}
