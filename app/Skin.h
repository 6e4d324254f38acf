#pragma once
// The pictures of the application shell: the splash picture, the login skin
// with its close button, and the program icon. Each has a resource number;
// the pictures of our own are Qt resources. Skin files that an installation
// puts beside the program ("login.bmp" ...) take precedence where a window
// looks for them.
//
// Magenta (0xFF00FF) pixels of a picture are transparent.

#include <QIcon>
#include <QImage>
#include <QString>

namespace skin {

inline constexpr int kProgramIcon = 128;
inline constexpr int kCloseButtonNormal = 242;
inline constexpr int kSplashPicture = 243;
inline constexpr int kCloseButtonHover = 244;
inline constexpr int kCloseButtonPressed = 245;
inline constexpr int kLoginBackground = 278;

inline constexpr QRgb kColourKey = 0xFF00FF;

// The picture of a resource number; a null image for a number we have none for.
QImage LoadBitmapResource(int id);

// The folder where skin files are looked up: the program's folder, unless
// another one was set (an empty text restores the program's folder).
QString SkinFolder();
void SetSkinFolder(const QString& folder);

// The skin file of that name in the skin folder; a null image when it is
// missing or does not read as a picture.
QImage LoadSkinFile(const QString& fileName);

// A copy in 32-bit ARGB whose magenta pixels are fully transparent.
QImage KeyOutColour(const QImage& image);

QIcon ProgramIcon();

}  // namespace skin
