#include "widgets/WindowFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <utility>
#include <vector>

#include "common/WindowPlacement.h"

namespace {

FrameMarginsSource& MarginsSource()
{
    static FrameMarginsSource source;
    return source;
}

const QString kWatchName = QStringLiteral("frame watch");

// What a window asked for about its frame: fitted when it shows (sized to
// its content's hint first, unless it was sized by hand), and the calls once
// the frame is reported after a show and again whenever the reported frame
// changes. A child of the window.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& window) : QObject(&window), window_(&window)
    {
        setObjectName(kWatchName);
        window.installEventFilter(this);
    }

    static FrameWatch& Of(QWidget& window)
    {
        for (QObject* child : window.children())
            if (child->objectName() == kWatchName)
                if (auto* watch = dynamic_cast<FrameWatch*>(child))
                    return *watch;
        return *new FrameWatch(window);
    }

    bool fitOnShow = false;
    std::vector<std::function<void()>> framed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show: Shown(); break;
            case QEvent::Move:
            case QEvent::Resize: Look(); break;
            default: break;
            }
        } else if (watched == handle_ && event->type() == QEvent::Expose) {
            Look();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Shown()
    {
        if (!window_->isWindow())
            return;
        // The expose of the native window tells of a frame too (a window
        // manager that frames a window without moving it).
        if (QWindow* handle = window_->windowHandle(); handle && handle != handle_) {
            if (handle_)
                handle_->removeEventFilter(this);
            handle_ = handle;
            handle_->installEventFilter(this);
        }
        if (fitOnShow) {
            // The size its content asks for (Qt bounds a window sized by
            // its content to two thirds of the screen), then fitted.
            if (!window_->testAttribute(Qt::WA_Resized)) {
                if (QLayout* layout = window_->layout())
                    layout->activate();
                window_->resize(window_->sizeHint().expandedTo(window_->minimumSize()));
                // Still sized by its content at the next show.
                window_->setAttribute(Qt::WA_Resized, false);
            }
            FitToWorkArea(*window_);
        }
        // What the show was fitted to; a frame reported later, or another one, is looked at again.
        frame_ = ReportedFrameMargins(*window_);
    }

    // Once a frame is reported after the show, or the reported frame changed:
    // the calls (from the event loop, not inside the platform's event).
    void Look()
    {
        if (!window_->isVisible() || !window_->isWindow())
            return;
        const std::optional<QMargins> reported = ReportedFrameMargins(*window_);
        if (!reported || reported == frame_)
            return;
        frame_ = reported;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!window_->isVisible())
                    return;
                if (fitOnShow)
                    FitToWorkArea(*window_);
                for (const auto& call : framed)
                    call();
            },
            Qt::QueuedConnection);
    }

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::optional<QMargins> frame_;
};

// The page's scroll area: its hint is the whole page (the plain scroll
// area's is bounded to a few dozen lines of text), so that the window
// around it takes the page's size where there is room.
class PageScrollArea : public QScrollArea {
public:
    PageScrollArea(QWidget& window, bool fixed) : QScrollArea(&window), window_(&window), fixed_(fixed)
    {
        setObjectName(QStringLiteral("page scroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(!fixed);
    }

    QSize sizeHint() const override
    {
        const QWidget* page = widget();
        if (!page)
            return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        const QSize content = fixed_ ? page->size() : page->sizeHint().expandedTo(page->minimumSizeHint());
        return content + QSize(f, f);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A page laid out anew (controls shown or hidden): the window grows
        // to show it where it has become larger, as far as the work area allows.
        if (!fixed_ && watched == widget() && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { Grow(); }, Qt::QueuedConnection);
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void Grow()
    {
        if (!window_->isVisible())
            return;
        updateGeometry();
        if (QLayout* layout = window_->layout())
            layout->activate();
        const QSize want = window_->sizeHint();
        if (want.width() <= window_->width() && want.height() <= window_->height())
            return;
        window_->resize(window_->size().expandedTo(want));
        FitToWorkArea(*window_);
    }

    QWidget* window_;
    bool fixed_;
};

}  // namespace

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

QRect FitFrame(const QRect& client, const QMargins& frame, QSize least, const QRect& workArea)
{
    if (workArea.isEmpty())
        return client;
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize size = client.size().boundedTo(workArea.size() - extra).expandedTo(least).expandedTo(QSize(1, 1));
    const QRect outer = KeepInside(QRect(client.topLeft() - QPoint(frame.left(), frame.top()), size.grownBy(frame)),
                                   workArea);
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
}

namespace {

bool IsPossibleFrame(const QMargins& frame, const QSize& screen)
{
    if (frame.isNull() || frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0)
        return false;
    return screen.isEmpty() ||
           (frame.left() + frame.right() < screen.width() && frame.top() + frame.bottom() < screen.height());
}

}  // namespace

std::optional<QMargins> ReportedFrameMargins(const QWidget& window)
{
    std::optional<QMargins> reported;
    if (const FrameMarginsSource& source = MarginsSource()) {
        reported = source(window);
    } else if (const QWindow* handle = window.windowHandle()) {
        reported = handle->frameMargins();
    }
    // A frame not sized yet (a window manager's frame of 1 x 1 pixels gives
    // sides below nothing) is no frame yet.
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!reported || !IsPossibleFrame(*reported, screen ? screen->geometry().size() : QSize()))
        return std::nullopt;
    return reported;
}

QMargins FrameMarginsOf(const QWidget& window)
{
    return ReportedFrameMargins(window).value_or(QMargins(0, kTitleBarAllowance, 0, 0));
}

void SetFrameMarginsSource(FrameMarginsSource source) { MarginsSource() = std::move(source); }

QRect WorkAreaOf(const QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void WhenFramed(QWidget& window, std::function<void()> framed)
{
    if (framed)
        FrameWatch::Of(window).framed.push_back(std::move(framed));
}

void FitToWorkArea(QWidget& window)
{
    if (!window.isWindow() ||
        (window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect area = WorkAreaOf(window);
    if (area.isEmpty())
        return;
    if (QLayout* layout = window.layout())
        layout->activate();
    const QRect fitted = FitFrame(window.geometry(), FrameMarginsOf(window), window.minimumSize(), area);
    if (fitted == window.geometry())
        return;
    // A window nobody placed yet stays free to be placed (a dialog centres
    // itself over its owner as it shows).
    const bool placed = window.testAttribute(Qt::WA_Moved);
    window.setGeometry(fitted);
    if (!placed)
        window.setAttribute(Qt::WA_Moved, false);
}

void KeepOnWorkArea(QWidget& window) { FrameWatch::Of(window).fitOnShow = true; }

QScrollArea* PageScrollAreaOf(QWidget& window) { return new PageScrollArea(window, false); }

QWidget* ScrolledPage(QWidget& window, QSize fixedSize)
{
    const bool fixed = fixedSize.isValid();
    auto* scroll = new PageScrollArea(window, fixed);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    if (fixed) {
        page->setFixedSize(fixedSize);
        scroll->setMaximumSize(fixedSize);
    }
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    if (fixed)
        layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    KeepOnWorkArea(window);
    return page;
}
