#pragma once
// An operator who does not wait: while it lives, every busy window of the
// view that shows has its Cancel clicked (looked at every 20 ms).

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "view/BusyIndicator.h"

namespace viewtest {

class BusyWindowCanceller {
public:
    BusyWindowCanceller()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* busy = qobject_cast<CBusyIndicator*>(w);
                if (!busy || !busy->isVisible())
                    continue;
                if (auto* cancel = busy->findChild<QPushButton*>(QString::fromLatin1(CBusyIndicator::kCancelName))) {
                    ++cancels_;
                    cancel->click();
                }
            }
        });
        timer_.start(20);
    }
    void Stop() { timer_.stop(); }
    // How many times Cancel was clicked.
    int Cancels() const { return cancels_; }

private:
    QTimer timer_;
    int cancels_ = 0;
};

}  // namespace viewtest
