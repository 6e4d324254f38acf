#pragma once
// The mouse wheel turned as the window system turns it: each notch a wheel
// event of the window system to the native window under the pointer, which
// hands it to the widget under the pointer there (and, where that widget
// does not take it, to its parents), giving the focus as Qt gives it for a
// wheel.

#include <QApplication>
#include <QPoint>
#include <QPointF>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// `notches` notches away from the operator (up, > 0) or towards them (down,
// < 0), with the pointer at `at` in `over` (its middle by default). False
// when `over` has no native window.
inline bool TurnWheel(QWidget& over, int notches, QPoint at = QPoint(-1, -1))
{
    QWidget* window = over.window();
    QWindow* native = window ? window->windowHandle() : nullptr;
    if (!native)
        return false;
    if (at == QPoint(-1, -1))
        at = over.rect().center();
    const QPoint global = over.mapToGlobal(at);
    const QPointF local = window->mapFromGlobal(global);
    const int step = notches > 0 ? 120 : -120;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        QWheelEvent wheel(local, global, QPoint(), QPoint(0, step), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(native, &wheel);
        QCoreApplication::processEvents();
    }
    return true;
}

}  // namespace testsupport
