#pragma once
// CTextProgressBar: a horizontal bar whose filled part shows progress, with a
// text centred over the whole bar, drawn in one colour over the filled part and
// in another over the empty part so that it stays readable. Everything is drawn
// into an image that the window copies to the screen.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

// What the bar shows for a position: nothing when the range is empty;
// otherwise the right edge of the filled part and the text (the percentage
// when the text is empty).
struct ProgressPicture {
    bool drawn = false;
    int filledRight = 0;
    QString text;
};
ProgressPicture ComputeProgressPicture(int pos, int minimum, int maximum, int left, int width, const QString& text);

// Adds `amount` to each of red, green and blue, each clamped at 255.
QColor LightenColor(const QColor& color, int amount);

class CTextProgressBar : public QWidget {
public:
    // Colours, in the order of a colour set.
    enum ColorRole { kFilled, kEmpty, kTextOverEmpty, kTextOverFilled, kFrameTopLeft, kFrameBottomRight, kRoleCount };
    using ColorSet = std::array<QColor, kRoleCount>;

    explicit CTextProgressBar(QWidget* parent = nullptr);
    ~CTextProgressBar() override;

    // Makes the bar a child of `parent` at `rect` with its drawing surface and
    // the text "Idle"; shown when `visible`. The window name is the bar's
    // accessible name, the id its object name.
    void Create(QWidget* parent, const QRect& rect, const QString& windowName = QString(), int id = 0,
                bool visible = true);

    // The position (0 to 100). Setting it redraws nothing: the owner calls SetText after it.
    void SetPos(int pos) { m_pos = pos; }
    int GetPos() const { return m_pos; }

    // Shows another text; a null text, an equal text or a bar not yet created does nothing.
    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }

    // Switches to colour set 0, 1 or 2.
    void SetColorSet(int index);
    int GetColorSet() const { return m_set; }
    const ColorSet& Colors() const { return m_colors; }

    // The picture the window shows.
    const QImage& Picture() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void Redraw();

    QImage m_image;
    QSize m_client;
    int m_pos = 0;
    int m_min = 0;
    int m_max = 100;
    QString m_text = QStringLiteral("0%");
    bool m_showText = true;
    ColorSet m_colors;
    int m_set = 0;
    std::array<ColorSet, 3> m_sets;
};
