// Draws the pictures of the application shell into the folder given as the
// first argument: the splash picture, the login skin, the three close-button
// states and the program icon. Magenta (0xFF00FF) marks transparent pixels.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

const QColor kMagenta(0xFF, 0x00, 0xFF);
const QColor kDeepBlue(0x14, 0x2A, 0x4A);
const QColor kBlue(0x31, 0x50, 0x7E);
const QColor kLightBlue(0x7F, 0xB2, 0xE5);

QImage Canvas(int w, int h)
{
    // RGB32 carries no alpha, so the magenta fill is what stays visible wherever nothing is
    // painted.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kMagenta);
    return img;
}

// A lens: rings around a dark pupil with a highlight.
void DrawLens(QPainter& p, QPointF centre, qreal radius)
{
    // The pen and brush set below are undone by restore, so callers keep their own.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xEE, 0xF6));
    p.drawEllipse(centre, radius, radius);
    p.setBrush(kBlue);
    p.drawEllipse(centre, radius * 0.78, radius * 0.78);
    // The focal point lies up and to the left of the centre, on the side of the highlight drawn
    // below. For radius 46 the shift is 6.9 pixels each way.
    QRadialGradient pupil(centre, radius * 0.55, centre - QPointF(radius * 0.15, radius * 0.15));
    pupil.setColorAt(0, QColor(0x3C, 0x6E, 0xA8));
    pupil.setColorAt(1, QColor(0x06, 0x10, 0x1E));
    p.setBrush(pupil);
    p.drawEllipse(centre, radius * 0.55, radius * 0.55);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(centre - QPointF(radius * 0.2, radius * 0.22), radius * 0.12, radius * 0.12);
    p.restore();
}

// The program's name and what it is.
void DrawName(QPainter& p, const QRectF& titleRect, int titlePixels, const QRectF& lineRect, int linePixels)
{
    QFont title(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text the same height whatever resolution the image reports.
    title.setPixelSize(titlePixels);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Wardwell"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(linePixels);
    p.setFont(line);
    p.setPen(kLightBlue);
    p.drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Network video recorder client"));
}

// Everything outside a rounded rectangle stays magenta.
QPainterPath Rounded(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QImage Splash()
{
    const int w = 424, h = 252;
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);  // hard edges keep the colour key clean
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0x23, 0x40, 0x6B));
    g.setColorAt(1, QColor(0x0B, 0x16, 0x27));
    p.fillPath(Rounded(QRectF(0, 0, w, h), 14), g);
    // From here on the drawing stays inside the filled shape, so smoothed edges blend with the
    // gradient and not with the magenta.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0x7F, 0xB2, 0xE5, 90), 1));
    // Six half-transparent lines lie on one another at the same height, each 8 pixels shorter at
    // both ends: the first runs from 24 to 400, the last from 64 to 360. Their colour adds up, so
    // the rule is strongest in the middle and fades out in steps.
    for (int i = 0; i < 6; ++i)
        p.drawLine(QPointF(24 + i * 8, 150), QPointF(w - 24 - i * 8, 150));
    DrawLens(p, QPointF(92, 84), 46);
    DrawName(p, QRectF(154, 48, w - 170, 50), 40, QRectF(156, 98, w - 170, 24), 15);
    return img;
}

QImage LoginBackground()
{
    const int w = 424, h = 252;
    QImage img = Canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPainterPath outline = Rounded(QRectF(0, 0, w, h), 12);
    QLinearGradient body(0, 0, 0, h);
    body.setColorAt(0, QColor(0xF5, 0xF7, 0xFB));
    body.setColorAt(1, QColor(0xD9, 0xE1, 0xEC));
    p.fillPath(outline, body);
    // The title band; the close button sits on its right end.
    QPainterPath band;
    band.addRect(QRectF(0, 0, w, 104));
    QLinearGradient bandFill(0, 0, 0, 104);
    bandFill.setColorAt(0, kBlue);
    bandFill.setColorAt(1, kDeepBlue);
    // Cutting the band with the outline gives it the rounded top corners; a plain rectangle would
    // paint over the magenta there.
    p.fillPath(outline.intersected(band), bandFill);
    p.setRenderHint(QPainter::Antialiasing, true);
    DrawLens(p, QPointF(54, 52), 32);
    DrawName(p, QRectF(100, 22, 260, 40), 30, QRectF(102, 60, 280, 22), 13);
    // A frame around the fields.
    p.setPen(QPen(QColor(0xA9, 0xB8, 0xCC), 1));
    p.setBrush(QColor(255, 255, 255, 110));
    // Half-pixel coordinates put the one-pixel pen on pixel centres, so the smoothed lines stay
    // sharp. The frame runs from 12.5 to 411.5, the same margin on both sides.
    p.drawRoundedRect(QRectF(12.5, 114.5, w - 25, 96), 6, 6);
    p.setPen(QPen(QColor(0x9A, 0xA9, 0xBE), 1));
    p.drawLine(QPointF(18, h - 20.5), QPointF(w - 18, h - 20.5));
    return img;
}

QImage CloseButton(const QColor& fill, const QColor& cross)
{
    const int w = 32, h = 22;
    QImage img(w, h, QImage::Format_RGB32);
    // The whole button is opaque, so smoothing the cross cannot mix the transparent colour into
    // its edges.
    img.fill(fill);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(cross, 2, Qt::SolidLine, Qt::RoundCap));
    // The strokes cross at (16, 11), the middle of the 32 by 22 button.
    p.drawLine(QPointF(11, 6), QPointF(21, 16));
    p.drawLine(QPointF(21, 6), QPointF(11, 16));
    return img;
}

QImage ProgramIcon()
{
    const int s = 64;
    // The icon has real alpha instead of the colour key, which is why its rounded edge may be
    // smoothed.
    QImage img(s, s, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kDeepBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, s - 4, s - 4), 12, 12);
    DrawLens(p, QPointF(s / 2.0, s / 2.0), 22);
    return img;
}

bool Save(const QImage& img, const QString& folder, const char* name)
{
    const QString path = folder + QChar('/') + QString::fromLatin1(name);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts and text drawing need a QGuiApplication, so it exists before the first picture is
    // drawn.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // The top-right corner of the band, where the close button is drawn.
    const QColor band(0x2C, 0x4A, 0x76);
    // The chain stops at the first picture that cannot be written; the later ones are then not
    // even drawn. The normal button's fill lies about a sixth of the way from kBlue to kDeepBlue,
    // which is the band's gradient some 17 pixels down, so the button blends into it.
    bool ok = Save(Splash(), folder, "splash.png") && Save(LoginBackground(), folder, "login_background.png") &&
              Save(CloseButton(band, QColor(0xE6, 0xEE, 0xF8)), folder, "close_normal.png") &&
              Save(CloseButton(QColor(0xC8, 0x4B, 0x4B), Qt::white), folder, "close_hover.png") &&
              Save(CloseButton(QColor(0x8E, 0x2A, 0x2A), QColor(0xF0, 0xD0, 0xD0)), folder, "close_pressed.png") &&
              Save(ProgramIcon(), folder, "program_icon.png");
    return ok ? 0 : 1;
}
