/*
 * Checks a progress bar that draws a text over its filled and empty parts, first through the pure
 * function that computes the picture and then on a bar shown in a parent window. The window tests
 * read single pixels from the bar's picture and compare them with its colour table, so they depend
 * on the bar's size and place set up by the fixture. They also cover when the picture is redrawn,
 * how texts are stored, the colour sets, and the mouse events that the parent receives.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "widgets/TextProgressBar.h"

TEST(TextProgress, PictureOfAPosition)
{
    // 45 of 0 to 100 on a width of 200 fills up to 90. A given text is used as it is; a null one
    // is replaced by the percentage.
    const ProgressPicture idle = ComputeProgressPicture(45, 0, 100, 0, 200, QStringLiteral("Idle"));
    EXPECT_TRUE(idle.drawn);
    EXPECT_EQ(idle.filledRight, 90);
    EXPECT_EQ(idle.text, QStringLiteral("Idle"));
    EXPECT_EQ(ComputeProgressPicture(45, 0, 100, 0, 200, QString()).text, QStringLiteral("45%"));
    // Starts at 10 and is 99 wide: 33 * 99 / 100 is 32.67, cut to 32, so the filled part ends at
    // 42.
    EXPECT_EQ(ComputeProgressPicture(33, 0, 100, 10, 99, QString()).filledRight, 10 + 32);
    // A range whose ends are equal has no percentage, so nothing is drawn.
    EXPECT_FALSE(ComputeProgressPicture(5, 100, 100, 0, 200, QString()).drawn);
    // The amount is added to each channel and capped: 250 + 20 stops at 255.
    EXPECT_EQ(LightenColor(QColor(250, 10, 128), 20), QColor(255, 30, 148));
}

namespace {

// Keeps each position as it arrives, so a test can see whether it is in the bar's or the parent's
// coordinates.
class EventRecorder : public QWidget {
public:
    std::vector<std::pair<QEvent::Type, QPoint>> events;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->position().toPoint()); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { events.emplace_back(e->type(), e->position().toPoint()); }
};

class TextProgressBarWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 100);
        // The offset of 50, 20 matters to the double click test, and the size of 200 x 24 to the
        // pixel tests.
        bar.Create(&parent, QRect(50, 20, 200, 24), QString(), 1875);
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QRgb At(int x) const { return bar.Picture().pixel(x, 12); }
    QRgb At(int x, int y) const { return bar.Picture().pixel(x, y); }
    QRgb Color(CTextProgressBar::ColorRole role) const { return bar.Colors()[role].rgb(); }

    // Declared before the bar and so destroyed after it. A Qt parent deletes the children it still
    // has, which must not happen to a member.
    EventRecorder parent;
    CTextProgressBar bar;
};

}  // namespace

TEST_F(TextProgressBarWindow, TextOverTheFilledAndTheEmptyPart)
{
    EXPECT_EQ(bar.GetText(), QStringLiteral("Idle"));
    EXPECT_EQ(bar.objectName(), QStringLiteral("1875"));
    bar.SetPos(45);
    bar.SetText(QStringLiteral("Backup"));
    EXPECT_EQ(At(5), Color(CTextProgressBar::kFilled));
    EXPECT_EQ(At(195), Color(CTextProgressBar::kEmpty));
    EXPECT_EQ(At(0, 0), Color(CTextProgressBar::kFrameTopLeft));
    EXPECT_EQ(At(199, 23), Color(CTextProgressBar::kFrameBottomRight));
    // The text straddles the edge of the filled part: both text colours appear.
    bool overFilled = false, overEmpty = false;
    // At position 45 the filled part ends at x = 90, inside the scanned range. The rows leave out
    // the frame, and only exact colours count, not blended glyph edges.
    for (int x = 60; x < 140; ++x) {
        for (int y = 2; y < 22; ++y) {
            const QRgb c = At(x, y);
            overFilled |= x < 90 && c == Color(CTextProgressBar::kTextOverFilled);
            overEmpty |= x >= 90 && c == Color(CTextProgressBar::kTextOverEmpty);
        }
    }
    EXPECT_TRUE(overFilled);
    EXPECT_TRUE(overEmpty);
}

TEST_F(TextProgressBarWindow, AnEqualTextRedrawsNothingAndAResizeDoes)
{
    bar.SetPos(10);
    bar.SetText(QStringLiteral("Copy"));
    // Moving the position does not redraw by itself, and the equal text that follows is skipped.
    // The picture still shows 10, filled up to 20, so x = 100 is empty.
    bar.SetPos(90);
    bar.SetText(QStringLiteral("Copy"));
    EXPECT_EQ(At(100), Color(CTextProgressBar::kEmpty));
    // The resize redraws with the stored position: 90 % of 300 is 270, so x = 200 is now filled.
    bar.resize(300, 24);
    EXPECT_EQ(bar.Picture().width(), 300);
    EXPECT_EQ(At(200), Color(CTextProgressBar::kFilled));
    bar.SetText(QString());  // null: ignored
    EXPECT_EQ(bar.GetText(), QStringLiteral("Copy"));
    bar.SetText(QStringLiteral(""));  // empty: the percentage
    EXPECT_EQ(bar.GetText(), QString(""));

    // Made hidden over an empty rectangle, as a status bar does, then placed.
    CTextProgressBar status;
    status.Create(&parent, QRect(), QString(), 0, false);
    EXPECT_FALSE(status.isVisible());
    EXPECT_EQ(status.GetText(), QStringLiteral("Idle"));
    status.SetPos(50);
    // Half of the new width is 50, so x = 25 lies in the filled part.
    status.setGeometry(0, 0, 100, 20);
    status.show();
    EXPECT_EQ(status.Picture().size(), QSize(100, 20));
    EXPECT_EQ(status.Picture().pixel(25, 10), status.Colors()[CTextProgressBar::kFilled].rgb());

    CTextProgressBar unborn;
    // A text set before Create() is not kept.
    unborn.SetText(QStringLiteral("early"));
    EXPECT_EQ(unborn.GetText(), QStringLiteral("0%"));
}

TEST_F(TextProgressBarWindow, ColourSetsChangeTheFrame)
{
    bar.SetColorSet(2);
    EXPECT_EQ(bar.GetColorSet(), 2);
    EXPECT_EQ(At(0, 0), bar.palette().color(QPalette::Active, QPalette::Highlight).rgb());
    bar.SetColorSet(1);
    EXPECT_EQ(bar.Colors()[CTextProgressBar::kFrameTopLeft], bar.Colors()[CTextProgressBar::kFrameBottomRight]);
    EXPECT_EQ(bar.Colors()[CTextProgressBar::kFilled],
              LightenColor(bar.palette().color(QPalette::Active, QPalette::Highlight), 40));
}

TEST_F(TextProgressBarWindow, ClicksReachTheParent)
{
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(7, 5));
    QTest::mouseClick(&bar, Qt::RightButton, {}, QPoint(8, 6));
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(9, 7));
    // A double click brings releases of its own, so the total is open and the double click is
    // searched for by type.
    ASSERT_GE(parent.events.size(), 3u);
    EXPECT_EQ(parent.events[0], std::make_pair(QEvent::MouseButtonRelease, QPoint(7, 5)));
    EXPECT_EQ(parent.events[1], std::make_pair(QEvent::MouseButtonRelease, QPoint(8, 6)));
    const auto dbl = std::find_if(parent.events.begin(), parent.events.end(),
                                  [](const auto& e) { return e.first == QEvent::MouseButtonDblClick; });
    ASSERT_NE(dbl, parent.events.end());
    // Releases arrive in the bar's coordinates, but a double click in the parent's: 9 + 50 and 7 +
    // 20.
    EXPECT_EQ(dbl->second, QPoint(59, 27));
}
