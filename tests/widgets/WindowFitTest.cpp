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
                return kLateFrame;
            return std::nullopt;
        });
    }
    void TearDown() override { SetFrameMarginsSource(nullptr); }

    // The window manager frames the window and tells it by an expose.
    void Frame(QWidget& window)
    {
        framed = &window;
        QExposeEvent expose(QRegion(window.rect()));
        QCoreApplication::sendEvent(window.windowHandle(), &expose);
        Settle();
    }

    static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    const QWidget* framed = nullptr;
};

// A window as large as the work area, placed on it: fitted at the show with
// the title bar's allowance, again with the frame once it is reported;
// the calls after the framing come once per show that did not know the frame.
TEST_F(LateFrame, AWindowIsFittedAgainOnceItsFrameIsReported)
{
    QWidget window;
    window.setGeometry(QRect(Area().topLeft(), Area().size()));
    KeepOnWorkArea(window);
    int calls = 0;
    WhenFramed(window, [&] { ++calls; });
    window.show();
    Settle();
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
