/*
 * Shows a frameless, translucent picture window with one line of text over it. The constructor
 * does all the work in order: it picks the picture, keys out its magenta, takes its size, places
 * the window and paints it. The flag for a picture read from the file is kept, because the text
 * colour depends on it.
 */
#include "app/SplashWnd.h"

#include <QFont>
#include <QPainter>

#include "app/Placement.h"
#include "app/Skin.h"
#include "common/Language.h"


CSplashWnd::CSplashWnd(int bitmapId, const QString& text, QWidget* owner, const QRect& rect)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      owner_(owner),
      text_(text.left(kMaxText)),
      rect_(rect)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("SplashWnd"));

    QImage picture = skin::LoadSkinFile(QStringLiteral("login.bmp"));
    fromFile_ = !picture.isNull();
    if (!fromFile_)
        picture = skin::LoadBitmapResource(bitmapId);
    // Leaves hasWindow_ false and the widget hidden; the object itself still exists, so its holder
    // can ask HasWindow().
    if (picture.isNull())
        return;  // nothing to show
    picture_ = skin::KeyOutColour(picture);
    hasWindow_ = true;
    setFixedSize(picture_.size());
    Place();
    show();
    // Paints at once instead of waiting for the event loop, which may not be running yet or may be
    // busy during startup.
    repaint();
}

QString CSplashWnd::FontFamily() const
{
    QString name;
    if (CLanguage* language = GetLanguage())
        language->GetCurLanguage(&name);
    return name.contains(QStringLiteral("Chinese")) ? QStringLiteral("SimSun") : QStringLiteral("Arial");
}

QColor CSplashWnd::TextColour() const { return fromFile_ ? kFileTextColour : QColor(Qt::white); }

void CSplashWnd::Place()
{
    // One zero side is enough to count as no rectangle: 300 x 0 centres on the owner or the work
    // area.
    if (rect_.width() == 0 || rect_.height() == 0) {
        const QRect area = PrimaryWorkArea();
        const bool ownerShown = owner_ && owner_->isVisible() && !owner_->isMinimized();
        const QRect around = ownerShown ? owner_->frameGeometry() : area;
        // An owner near the screen edge could push the centred window out, so the result is fitted
        // to the work area.
        move(KeepInside(QRect(CentredTopLeft(size(), around), size()), area).topLeft());
    } else {
        move(CentredTopLeft(size(), rect_));
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Source mode replaces the window's pixels, alpha included, so keyed pixels stay see-through.
    // The text needs SourceOver again, or its glyph edges would not blend with the picture.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, picture_);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QFont font(FontFamily());
    font.setPixelSize(kFontPixelHeight);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(TextColour());
    const QRect textRect(0, kTextTop, picture_.width(), picture_.height() - kTextTop);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text_);
}
