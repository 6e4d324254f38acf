#pragma once
// While it lives, looks every 10 ms for a message box shown modally (the
// widget prompt service's real boxes): the text of the last one seen, and a
// step run once, when the first one is seen.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>

namespace testsupport {

class MessageBoxWatch {
public:
    explicit MessageBoxWatch(std::function<void(QMessageBox&)> onFirst = {}) : onFirst_(std::move(onFirst))
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            const bool first = text_.isNull();
            text_ = box->text();
            if (first && onFirst_)
                onFirst_(*box);
        });
        timer_.start();
    }
    MessageBoxWatch(const MessageBoxWatch&) = delete;
    MessageBoxWatch& operator=(const MessageBoxWatch&) = delete;

    // Null until a box was seen.
    const QString& Text() const { return text_; }

private:
    std::function<void(QMessageBox&)> onFirst_;
    QTimer timer_;
    QString text_;
};

}  // namespace testsupport
