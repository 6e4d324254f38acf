/*
 * Draws a progress bar with centred text into an image and copies that image to the widget when Qt
 * asks for a paint. Create makes the image; before that, text, colour and resize calls draw
 * nothing. A new position is only stored, and the next Redraw, caused by a changed text, colour
 * set or size, turns it into a picture through ComputeProgressPicture. Mouse releases and double
 * clicks are passed on to the parent widget.
 */
#include "widgets/TextProgressBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

ProgressPicture ComputeProgressPicture(int pos, int minimum, int maximum, int left, int width, const QString& text)
{
    // An empty or reversed range returns the undrawn default, which also keeps the division below
    // from a zero divisor. Position 25 in 0 to 100 with left 0 and width 200 gives a fraction of
    // 0.25, a right edge of 50 and the text "25%". The position is not bounded here: 150 gives an
    // edge of 300 and "150%".
    ProgressPicture picture;
    if (minimum >= maximum)
        return picture;
    const double fraction = static_cast<double>(pos - minimum) / static_cast<double>(maximum - minimum);
    picture.drawn = true;
    picture.filledRight = left + static_cast<int>(fraction * width);
    picture.text = text.isEmpty() ? QString::number(static_cast<int>(fraction * 100)) + QLatin1Char('%') : text;
    return picture;
}

QColor LightenColor(const QColor& color, int amount)
{
    // The result is opaque, as the alpha of the given colour is not carried over.
    return QColor(std::min(255, color.red() + amount), std::min(255, color.green() + amount),
                  std::min(255, color.blue() + amount));
}

CTextProgressBar::CTextProgressBar(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background before a paint, so the image has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The palette is read once, here; later palette changes do not reach the colour sets.
    const QPalette pal = QApplication::palette();
    ColorSet base;
    base[kFilled] = LightenColor(pal.color(QPalette::Active, QPalette::Highlight), 40);
    base[kEmpty] = LightenColor(pal.color(QPalette::Active, QPalette::Button), 20);
    base[kTextOverEmpty] = pal.color(QPalette::Active, QPalette::ButtonText);
    base[kTextOverFilled] = pal.color(QPalette::Active, QPalette::HighlightedText);
    base[kFrameTopLeft] = pal.color(QPalette::Active, QPalette::Dark);
    base[kFrameBottomRight] = pal.color(QPalette::Active, QPalette::Light);
    // The three sets differ only in their frame: set 0 has a dark and a light edge, sets 1 and 2 a
    // single colour all round.
    m_sets = {base, base, base};
    m_sets[1][kFrameTopLeft] = m_sets[1][kFrameBottomRight] = pal.color(QPalette::Active, QPalette::Base);
    m_sets[2][kFrameTopLeft] = m_sets[2][kFrameBottomRight] = pal.color(QPalette::Active, QPalette::Highlight);
    m_colors = m_sets[0];
}

CTextProgressBar::~CTextProgressBar() = default;

void CTextProgressBar::Create(QWidget* parent, const QRect& rect, const QString& windowName, int id, bool visible)
{
    // Stored before the geometry changes, so that a resize event for this same size finds nothing
    // to do.
    m_client = rect.size();
    setParent(parent);
    setGeometry(rect);
    setAccessibleName(windowName);
    setObjectName(QString::number(id));
    // At least 1 x 1 pixel, because an image of size zero is null and would count as a bar not yet
    // created.
    m_image = QImage(m_client.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_image.fill(m_colors[kEmpty]);
    // Needed after setParent, which hides the widget.
    setVisible(visible);
    SetText(QStringLiteral("Idle"));
}

void CTextProgressBar::SetText(const QString& text)
{
    // An empty text that is not null passes and switches the bar to the computed percentage. An
    // equal text returns before Redraw, so a position set just before it is not drawn by this
    // call.
    if (text.isNull() || m_image.isNull() || text == m_text)
        return;
    m_text = text;
    Redraw();
}

void CTextProgressBar::SetColorSet(int index)
{
    if (index == m_set || index < 0 || index >= static_cast<int>(m_sets.size()))
        return;
    // Before Create the choice is still kept: Redraw returns at once, and Create fills its image
    // from m_colors.
    m_set = index;
    m_colors = m_sets[static_cast<size_t>(index)];
    Redraw();
}

void CTextProgressBar::Redraw()
{
    if (m_image.isNull())
        return;
    const int width = m_client.width();
    const int height = m_client.height();
    const ProgressPicture picture = ComputeProgressPicture(m_pos, m_min, m_max, 0, width, m_text);
    if (!picture.drawn)
        return;
    QPainter p(&m_image);
    p.setFont(font());
    // Bounds an edge from a position outside the range: at width 200, position 150 gives 300 and
    // is cut to 200, and -10 gives -20 and becomes 0.
    const int filled = std::clamp(picture.filledRight, 0, width);
    const QRect filledRect(0, 0, filled, height);
    const QRect emptyRect(filled, 0, width - filled, height);
    p.fillRect(filledRect, m_colors[kFilled]);
    p.fillRect(emptyRect, m_colors[kEmpty]);
    if (m_showText) {
        const QRect all(0, 0, width, height);
        // The same text is drawn twice at the same place, each time clipped to one part, so a
        // letter lying across the edge changes colour in the middle.
        p.setClipRect(filledRect);
        p.setPen(m_colors[kTextOverFilled]);
        p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, picture.text);
        p.setClipRect(emptyRect);
        p.setPen(m_colors[kTextOverEmpty]);
        p.drawText(all, Qt::AlignCenter | Qt::TextSingleLine, picture.text);
    }
    // Otherwise the frame would be cut to the empty part, the last clip set.
    p.setClipping(false);
    if (width > 0 && height > 0) {
        p.setPen(m_colors[kFrameTopLeft]);
        p.drawLine(0, 0, width - 1, 0);
        p.drawLine(0, 0, 0, height - 1);
        // Drawn second, so the top right and bottom left corners take this colour.
        p.setPen(m_colors[kFrameBottomRight]);
        p.drawLine(0, height - 1, width - 1, height - 1);
        p.drawLine(width - 1, 0, width - 1, height - 1);
    }
    p.end();
    update();
}

void CTextProgressBar::paintEvent(QPaintEvent*)
{
    // An empty bar still holds a 1 x 1 image, which must not be shown.
    if (m_client.isEmpty() || m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}

void CTextProgressBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (m_image.isNull() || e->size() == m_client)
        return;
    m_client = e->size();
    m_image = QImage(m_client.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    m_image.fill(m_colors[kEmpty]);
    Redraw();
}

// The bar keeps its presses, so that their releases come to it.
void CTextProgressBar::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CTextProgressBar::mouseReleaseEvent(QMouseEvent* e)
{
    QWidget* parent = parentWidget();
    if (!parent || (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // The parent receives the release in the bar's own coordinates.
    QMouseEvent copy(QEvent::MouseButtonRelease, e->position(), e->scenePosition(), e->globalPosition(), e->button(),
                     e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(parent, &copy);
    // Accepting stops Qt from passing the ignored event up to the parent, which would then get the
    // release twice.
    e->accept();
}

void CTextProgressBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    QWidget* parent = parentWidget();
    if (!parent || e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    // Unlike the release, the double click arrives in the parent's coordinates: at (5, 5) in a bar
    // placed at (10, 20), the parent sees (15, 25).
    QMouseEvent copy(QEvent::MouseButtonDblClick, mapToParent(e->position()), e->scenePosition(), e->globalPosition(),
                     e->button(), e->buttons(), e->modifiers());
    QCoreApplication::sendEvent(parent, &copy);
    e->accept();
}
