/*
 * Supplies the shell's pictures from two sources: Qt resources chosen by number, and loose files
 * in a skin folder. Both loaders answer a miss with a null image, so a caller can try the file
 * first and fall back to the resource. Neither loader makes magenta transparent; the caller passes
 * the picture through KeyOutColour for that.
 */
#include "app/Skin.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <mutex>

#include "platform/Files.h"

// The resources of a static library are registered by hand.
static void InitAppResources() { Q_INIT_RESOURCE(app); }

namespace skin {
namespace {

QString& SkinFolderOverride()
{
    static QString folder;
    return folder;
}

}  // namespace

QImage LoadBitmapResource(int id)
{
    static std::once_flag once;
    // Registration has to come before the first ":/app/" lookup, which would otherwise find
    // nothing; call_once keeps it to one run even when several threads load pictures.
    std::call_once(once, InitAppResources);
    const char* name = nullptr;
    switch (id) {
    case kProgramIcon: name = ":/app/program_icon.png"; break;
    case kCloseButtonNormal: name = ":/app/close_normal.png"; break;
    case kSplashPicture: name = ":/app/splash.png"; break;
    case kCloseButtonHover: name = ":/app/close_hover.png"; break;
    case kCloseButtonPressed: name = ":/app/close_pressed.png"; break;
    case kLoginBackground: name = ":/app/login_background.png"; break;
    default: return QImage();
    }
    return QImage(QString::fromLatin1(name));
}

QString SkinFolder()
{
    const QString& set = SkinFolderOverride();
    return set.isEmpty() ? platform::ProgramFolder() : set;
}

void SetSkinFolder(const QString& folder) { SkinFolderOverride() = folder; }

QImage LoadSkinFile(const QString& fileName)
{
    const QString path = QDir(SkinFolder()).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return QImage();
    return QImage(path);
}

QImage KeyOutColour(const QImage& image)
{
    if (image.isNull())
        return image;
    // The QRgb cast below relies on this conversion to four bytes per pixel.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The mask drops the alpha byte, so an opaque 0xFFFF00FF matches the key 0xFF00FF; writing
        // 0 clears alpha and colour together.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == kColourKey)
                line[x] = 0;
    }
    return out;
}

QIcon ProgramIcon() { return QIcon(QPixmap::fromImage(LoadBitmapResource(kProgramIcon))); }

}  // namespace skin
