// Windows on the work area of their screen: fitted when they show and again
// once a window manager that frames them late reports the frame; a window's
// controls on a scrolled page where the screen is too small for them; a page
// laid out by hand needs the room its controls take.
#include <gtest/gtest.h>

#include <QDialog>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "common/WindowPlacement.h"
#include "widgets/PropertyPage.h"
#include "widgets/WindowFit.h"

namespace {

constexpr QMargins kLateFrame(4, 24, 4, 4);

void Settle()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The frame of a window manager that frames `framed` windows only: before, the
// platform reports none.
class LateFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFrameMarginsSource([this](const QWidget& w) -> std::optional<QMargins> {
            if (&w == framed)
                return frame;
            return std::nullopt;
        });
    }
    void TearDown() override { SetFrameMarginsSource(nullptr); }

    // The window manager frames the window and tells it by an expose.
    void Frame(QWidget& window, const QMargins& margins = kLateFrame)
    {
        framed = &window;
        frame = margins;
        QExposeEvent expose(QRegion(window.rect()));
        QCoreApplication::sendEvent(window.windowHandle(), &expose);
        Settle();
    }

    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // A window as large as the work area, placed on it and kept there,
    // counting the calls after its framing; shown.
    static void ShowOnTheWholeArea(QWidget& window, int* calls)
    {
        window.setGeometry(QRect(Area().topLeft(), Area().size()));
        KeepOnWorkArea(window);
        WhenFramed(window, [calls] { ++*calls; });
        window.show();
        Settle();
    }

    const QWidget* framed = nullptr;
    QMargins frame = kLateFrame;
};

// A window as large as the work area, placed on it: fitted at the show with
// the title bar's allowance, again with the frame once it is reported;
// the calls after the framing come once per show that did not know the frame.
TEST_F(LateFrame, AWindowIsFittedAgainOnceItsFrameIsReported)
{
    QWidget window;
    int calls = 0;
    ShowOnTheWholeArea(window, &calls);
    // With the title bar's allowance above it.
    EXPECT_GE(window.geometry().y(), Area().top() + kTitleBarAllowance);
    EXPECT_LE(window.height(), Area().height() - kTitleBarAllowance);
    EXPECT_EQ(calls, 0);

    Frame(window);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(kLateFrame)))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << " x " << window.height();

    // Moved by the operator: not fitted again until the next show, which knows the frame.
    window.move(window.pos() + QPoint(0, 5));
    Settle();
    EXPECT_EQ(calls, 1);
    window.hide();
    window.show();
    Settle();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(kLateFrame)));
}

// Margins that no frame has are not a report: a frame of 1 x 1 pixels that
// the window manager has not sized yet (the platform reports it as sides
// below nothing), a side below nothing, sides that take the whole screen.
// The window keeps the place it had with the title bar's allowance, and is
// fitted once the real frame is reported; a frame that changes while it
// shows is reported again.
TEST_F(LateFrame, AFrameThatCannotBeOneIsNotReportedAndAChangedOneIsReportedAgain)
{
    QWidget window;
    int calls = 0;
    ShowOnTheWholeArea(window, &calls);
    const QRect guessed = window.geometry();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QMargins impossible[] = {
        QMargins(0, 0, 1 - window.width(), 1 - window.height()),
        QMargins(-1, 24, 4, 4),
        QMargins(4, 24, 4, -1),
        QMargins(screen.width() / 2, 24, screen.width() / 2, 4),
        QMargins(4, screen.height(), 4, 0),
    };
    for (const QMargins& m : impossible) {
        SCOPED_TRACE(testing::Message() << m.left() << "," << m.top() << "," << m.right() << "," << m.bottom());
        Frame(window, m);
        EXPECT_FALSE(ReportedFrameMargins(window).has_value());
        EXPECT_EQ(FrameMarginsOf(window), QMargins(0, kTitleBarAllowance, 0, 0));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(window.geometry(), guessed);
    }

    Frame(window);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(kLateFrame)));

    const QMargins thicker(10, 40, 10, 10);
    Frame(window, thicker);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(thicker)))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << " x " << window.height();
    Frame(window, thicker);
    EXPECT_EQ(calls, 2) << "the same frame again";
}

// Controls placed by hand on a page larger than the work area: the window is
// no larger than the work area, the page scrolls, and its far corner is reached.
TEST_F(LateFrame, APageLargerThanTheWorkAreaScrolls)
{
    QDialog window;
    const QSize pageSize = Area().size() + QSize(200, 150);
    QWidget* page = ScrolledPage(window, pageSize);
    auto* far = new QPushButton(QStringLiteral("Close"), page);
    far->setGeometry(pageSize.width() - 90, pageSize.height() - 30, 80, 22);
    window.show();
    Frame(window);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(kLateFrame)))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << " x " << window.height();
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->ensureWidgetVisible(far, 0, 0);
    const QRect seen(far->mapTo(scroll->viewport(), QPoint(0, 0)), far->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(seen));

    // On a larger screen it would have the page's size, and no more.
    EXPECT_EQ(window.maximumSize(), pageSize);
}

// A laid out page: the window takes its size, and grows when the page shows
// more (as far as the work area allows).
TEST_F(LateFrame, AWindowFollowsItsLaidOutPage)
{
    QDialog window;
    QWidget* page = ScrolledPage(window);
    auto* layout = new QVBoxLayout(page);
    auto* small = new QLabel(QStringLiteral("small"));
    small->setFixedSize(200, 100);
    auto* more = new QLabel(QStringLiteral("more"));
    more->setFixedSize(400, 200);
    more->hide();
    layout->addWidget(small);
    layout->addWidget(more);
    window.show();
    Frame(window);
    const QSize before = window.size();
    EXPECT_GE(before.width(), 200);
    EXPECT_LT(before.width(), 400);

    more->show();
    Settle();
    EXPECT_GE(window.width(), 400);
    EXPECT_GE(window.height(), 300);
    EXPECT_TRUE(Area().contains(window.geometry().marginsAdded(kLateFrame)));
}

// A page laid out by hand needs the room of its shown controls; a laid out
// page what its layout needs.
class RoomPage : public PropertyPage {
public:
    explicit RoomPage(bool laidOut) : PropertyPage(1), laidOut_(laidOut) {}
    ~RoomPage() override { DestroyWindow(); }

protected:
    void OnInitDialog(QWidget& window) override
    {
        window.resize(100, 100);
        auto* shown = new QLabel(QStringLiteral("shown"), &window);
        shown->setGeometry(10, 20, 300, 400);
        auto* hidden = new QLabel(QStringLiteral("hidden"), &window);
        hidden->setGeometry(10, 20, 900, 900);
        hidden->hide();
        if (laidOut_) {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(shown);
        }
    }

private:
    bool laidOut_;
};

class NoSite : public PropertyPageSite {
public:
    void OnPageChanged(PropertyPage&) override {}
    void OnPageUnchanged(PropertyPage&) override {}
    void OnUserAdded(const QString&) override {}
    void OnUserRemoved(const QString&) override {}
    void SetPageBusy(PropertyPage&, bool) override {}
};

TEST(PageRoom, APageLaidOutByHandNeedsTheRoomOfItsShownControls)
{
    NoSite site;
    QWidget parent;
    RoomPage byHand(false);
    QWidget* window = byHand.Create(site, &parent);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimumSizeHint(), QSize(310, 420));
    EXPECT_EQ(window->sizeHint(), QSize(310, 420));

    RoomPage laidOut(true);
    QWidget* laidOutWindow = laidOut.Create(site, &parent);
    ASSERT_NE(laidOutWindow, nullptr);
    EXPECT_EQ(laidOutWindow->minimumSizeHint(), laidOutWindow->layout()->totalMinimumSize());
}

}  // namespace
