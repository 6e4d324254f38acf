#pragma once
// The splash window: a borderless picture with one line of text, shown while
// the client starts and while it closes. The picture is "login.bmp" from the
// skin folder when there is one, else the bitmap resource given; magenta
// pixels are transparent. Without either picture no window is shown.
//
// Create it with new: it is shown at once and deletes itself when it is
// closed (close(), or a WM_CLOSE posted by its holder).

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxText = 254;
    static constexpr int kTextTop = 180;
    static constexpr int kFontPixelHeight = 22;
    static inline const QColor kFileTextColour{0x31, 0x50, 0x7E};

    // rect: the rectangle to centre on (window coordinates of the screen); an
    // empty one centres the window over the owner, or over the work area
    // when there is no owner or it is hidden or minimised.
    CSplashWnd(int bitmapId, const QString& text, QWidget* owner, const QRect& rect);

    bool HasWindow() const { return hasWindow_; }
    bool PictureFromFile() const { return fromFile_; }
    QString Text() const { return text_; }
    // "SimSun" when the current language's name contains "Chinese", else "Arial".
    QString FontFamily() const;
    // Dark blue on a picture from the file, white on the resource picture.
    QColor TextColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();

    QImage picture_;
    bool fromFile_ = false;
    bool hasWindow_ = false;
    QWidget* owner_ = nullptr;
    QString text_;
    QRect rect_;
};
