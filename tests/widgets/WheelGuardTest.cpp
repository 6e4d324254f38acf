// Combo boxes, spin boxes, date and time fields, sliders and dials take the
// mouse wheel only once they have the focus: over one that has not, the wheel
// scrolls the page it lies on and gives it no focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDial>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QWheelEvent>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "support/WheelTurns.h"
#include "widgets/WheelGuard.h"

namespace {

// One kind of control on the page, and its value.
struct Control {
    // Names the control in the failure trace, since one loop runs over all of them.
    const char* name;
    QWidget* widget;
    // Each kind reduces its value to an int, so that the same before and after comparison serves
    // all of them.
    std::function<int()> value;
};

class WheelGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        // A view of 200 over a page of 1800 leaves plenty to scroll. The controls start at 250 and
        // follow every 150, the last at 1300, so the page can move both ways around each of them.
        window->resize(320, 200);
        scroll = new QScrollArea(window.get());
        scroll->setGeometry(window->rect());
        auto* page = new QWidget;
        page->resize(300, 1800);
        scroll->setWidget(page);
        int y = 250;
        // Places the next control down the page and returns it as a plain QWidget, hence the casts
        // at the calls.
        auto place = [&](QWidget* w) {
            w->setGeometry(20, y, 200, 30);
            y += 150;
            return w;
        };
        // Holds the focus whenever no control under test should have it.
        elsewhere = new QLineEdit(page);
        elsewhere->setGeometry(20, 10, 200, 24);
        auto* combo = static_cast<QComboBox*>(place(new QComboBox(page)));
        for (int i = 0; i < 10; ++i)
            combo->addItem(QString::number(i));
        // The values start away from the ends of their ranges, so that a turn in either direction
        // could change them and an unchanged value means something.
        combo->setCurrentIndex(5);
        auto* editable = static_cast<QComboBox*>(place(new QComboBox(page)));
        editable->setEditable(true);
        editable->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        editable->setCurrentIndex(1);
        auto* spin = static_cast<QSpinBox*>(place(new QSpinBox(page)));
        spin->setValue(50);
        auto* date = static_cast<QDateTimeEdit*>(place(new QDateTimeEdit(QDateTime(QDate(2024, 5, 5), QTime(12, 0)), page)));
        auto* time = static_cast<QTimeEdit*>(place(new QTimeEdit(QTime(12, 30), page)));
        auto* slider = static_cast<QSlider*>(place(new QSlider(Qt::Horizontal, page)));
        slider->setRange(0, 100);
        slider->setValue(50);
        auto* dial = static_cast<QDial*>(place(new QDial(page)));
        dial->setRange(0, 100);
        dial->setValue(50);
        // The date is compared in seconds since 1970, which for 2024 still fits a 32-bit int.
        controls = {
            {"combo box", combo, [combo] { return combo->currentIndex(); }},
            {"editable combo box", editable, [editable] { return editable->currentIndex(); }},
            {"spin box", spin, [spin] { return spin->value(); }},
            {"date and time field", date, [date] { return static_cast<int>(date->dateTime().toSecsSinceEpoch()); }},
            {"time field", time, [time] { return time->time().msecsSinceStartOfDay(); }},
            {"slider", slider, [slider] { return slider->value(); }},
            {"dial", dial, [dial] { return dial->value(); }},
        };
        window->show();
        window->activateWindow();
        // A widget has the focus only while its window is active, so without this the hasFocus()
        // checks would fail.
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
        // Made once the controls are there: they are held too.
        guard = std::make_unique<WheelGuard>();
        // And one made after it.
        auto* late = static_cast<QComboBox*>(place(new QComboBox(page)));
        // Added after the guard, so this control can be held only if the guard also covers widgets
        // that appear later.
        late->addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        late->setCurrentIndex(1);
        late->show();
        controls.push_back({"combo box made later", late, [late] { return late->currentIndex(); }});
        // Comes last, after the controls are shown, so that each test starts with the focus off
        // them.
        elsewhere->setFocus();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // The guard goes while the widgets it watches still exist.
        guard.reset();
        window.reset();
    }

    // The page scrolled so that the control lies in the middle of the view.
    void Show(QWidget* control)
    {
        // Starting from the top makes the place the same whatever the last turn did, because
        // ensureWidgetVisible() scrolls no further than it must. A control of 30 with a margin of
        // 80 on both sides takes 190 of the 200 in view.
        scroll->verticalScrollBar()->setValue(0);
        scroll->ensureWidgetVisible(control, 0, 80);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    // This and the pointers below belong to the window's widget tree and dangle once the window is
    // reset.
    QScrollArea* scroll = nullptr;
    QLineEdit* elsewhere = nullptr;
    std::vector<Control> controls;
    std::unique_ptr<WheelGuard> guard;
};

TEST_F(WheelGuardTest, OverAControlWithoutFocusTheWheelScrollsThePage)
{
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        Show(c.widget);
        // Checked again for each control: had the one before taken the focus, the rest of the loop
        // would test something else.
        ASSERT_TRUE(elsewhere->hasFocus());
        const int value = c.value();
        const int top = scroll->verticalScrollBar()->value();
        testsupport::TurnWheel(*c.widget, -1);
        EXPECT_EQ(c.value(), value);
        EXPECT_GT(scroll->verticalScrollBar()->value(), top) << "the page scrolled down";
        EXPECT_TRUE(elsewhere->hasFocus()) << "the focus stayed where it was";
        // The first turn moved the page under the control, so it is brought back before the wheel
        // is turned the other way.
        Show(c.widget);
        testsupport::TurnWheel(*c.widget, 2);
        EXPECT_EQ(c.value(), value);
        EXPECT_LT(scroll->verticalScrollBar()->value(), scroll->verticalScrollBar()->maximum());
        EXPECT_TRUE(elsewhere->hasFocus());
    }
}

TEST_F(WheelGuardTest, AFocusedControlTakesTheWheel)
{
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        Show(c.widget);
        c.widget->setFocus();
        ASSERT_TRUE(c.widget->hasFocus());
        const int value = c.value();
        const int top = scroll->verticalScrollBar()->value();
        // Two turns in one direction cannot bring a value back to its start. A list of three at
        // index 1 reaches an end with the first turn and stays there with the second.
        testsupport::TurnWheel(*c.widget, 1);
        testsupport::TurnWheel(*c.widget, 1);
        EXPECT_NE(c.value(), value) << "the control's value changed";
        EXPECT_EQ(scroll->verticalScrollBar()->value(), top) << "the page stayed";
        // Takes the focus back, so that the next control starts without it.
        elsewhere->setFocus();
    }
}

// The page's own scroll bar is not held: it scrolls the page whatever has the focus.
TEST_F(WheelGuardTest, AScrollBarScrollsWithoutFocus)
{
    QScrollBar* bar = scroll->verticalScrollBar();
    EXPECT_FALSE(TakesWheelOnlyWhenFocused(*bar));
    // At the top the bar can only go up in value, so any scroll down shows as more than 0.
    bar->setValue(0);
    testsupport::TurnWheel(*bar, -1);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(elsewhere->hasFocus());
}

}  // namespace
