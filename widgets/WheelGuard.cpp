#include "widgets/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTabBar>
#include <QWidget>

namespace {

// The wheel bit of a focus policy (Qt::WheelFocus is Qt::StrongFocus with it).
constexpr int kWheelFocusBit = Qt::WheelFocus & ~Qt::StrongFocus;

// The held control that the widget is or lies in, within its window.
QWidget* HeldControlOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (TakesWheelOnlyWhenFocused(*w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// A held control, and each part of one (a calendar's table of days), takes
// the focus from the wheel no more.
void TakeWheelOutOfFocusPolicy(QWidget& widget)
{
    if ((widget.focusPolicy() & kWheelFocusBit) && HeldControlOf(&widget))
        widget.setFocusPolicy(static_cast<Qt::FocusPolicy>(widget.focusPolicy() & ~kWheelFocusBit));
}

bool HasFocusWithin(const QWidget& control)
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == &control || control.isAncestorOf(focus));
}

class WheelFilter : public QObject {
public:
    explicit WheelFilter(QObject* application) : QObject(application) {}

    int guards = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            if (watched->isWidgetType())
                TakeWheelOutOfFocusPolicy(*static_cast<QWidget*>(watched));
            break;
        case QEvent::Wheel:
            if (!watched->isWidgetType())
                break;
            if (const QWidget* control = HeldControlOf(static_cast<QWidget*>(watched));
                control && !HasFocusWithin(*control)) {
                // Not the control's: a wheel of the window system goes on to
                // the control's parent, as to a widget that takes no wheel.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<WheelFilter>& SharedFilter()
{
    static QPointer<WheelFilter> filter;
    return filter;
}

}  // namespace

bool TakesWheelOnlyWhenFocused(const QWidget& widget)
{
    if (qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget) ||
        qobject_cast<const QCalendarWidget*>(&widget) || qobject_cast<const QTabBar*>(&widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(&widget) && !qobject_cast<const QScrollBar*>(&widget);
}

WheelGuard::WheelGuard()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QPointer<WheelFilter>& filter = SharedFilter();
    if (!filter) {
        filter = new WheelFilter(application);
        application->installEventFilter(filter);
        if (qobject_cast<QApplication*>(application))
            for (QWidget* widget : QApplication::allWidgets())
                TakeWheelOutOfFocusPolicy(*widget);
    }
    ++filter->guards;
    counted_ = true;
}

WheelGuard::~WheelGuard()
{
    QPointer<WheelFilter>& filter = SharedFilter();
    if (counted_ && filter && --filter->guards <= 0)
        delete filter.data();
}
