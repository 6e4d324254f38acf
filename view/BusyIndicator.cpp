/*
 * Keeps the GUI thread serving in a nested event loop while an answer is awaited, and puts up a
 * modal window only when the wait grows long. The wait ends through two flags, the caller's done
 * and a local cancelled, and quitting the loop merely wakes the thread so that it looks at them.
 * The window never closes itself: Cancel, Escape and the close box at most run the stored
 * callback, and the owner takes the window down.
 */
#include "view/BusyIndicator.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CBusyIndicator::CBusyIndicator(QWidget* owner, const QString& caption, const QString& text) : QDialog(owner)
{
    setObjectName(QString::fromLatin1(kObjectName));
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("busyText"));
    layout->addWidget(label_);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("busyBar"));
    bar->setRange(0, 0);  // no end known: the bar only moves
    bar->setTextVisible(false);
    layout->addWidget(bar);
    setCursor(Qt::WaitCursor);
}

QString CBusyIndicator::Text() const
{
    return label_->text();
}

// The first callback given stays: a later call, or one with an empty callback, changes nothing, so
// there is never a second button.
void CBusyIndicator::AllowCancel(const QString& cancelText, std::function<void()> onCancel)
{
    if (onCancel_ || !onCancel)
        return;
    onCancel_ = std::move(onCancel);
    // Qt hides a visible window when its flags are set, so this belongs before show().
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(cancelText, this);
    cancel->setObjectName(QString::fromLatin1(kCancelName));
    cancel->setCursor(Qt::ArrowCursor);
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// QDialog::reject is deliberately not called, as it would hide the window while the wait still
// runs.
void CBusyIndicator::reject()
{
    if (onCancel_)
        onCancel_();
}

void CBusyIndicator::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (onCancel_)
        onCancel_();
}

bool WaitBehindBusyWindow(QEventLoop& loop, const std::atomic<bool>& done, CBusyIndicator& busy, int delayMs,
                          const QString* cancelText)
{
    if (!cancelText) {
        // The busy window is the timer's context object, so destroying it drops a show that is
        // still pending.
        QTimer::singleShot(delayMs, &busy, [&busy] { busy.show(); });
        if (!done)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        return false;
    }
    bool cancelled = false;
    busy.AllowCancel(*cancelText, [&cancelled, &loop] {
        cancelled = true;
        loop.quit();
    });
    // A quick answer: no window, and no input taken meanwhile.
    QTimer delay;
    // The first loop ends at the answer or after delayMs, whichever comes first.
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
    delay.start(delayMs);
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A timer still running would otherwise quit the second loop.
    delay.stop();
    if (done)
        return false;
    // The window takes the input now (it is modal: nothing else does).
    busy.show();
    // A quit that set neither flag only leads to another round.
    while (!done && !cancelled)
        loop.exec();
    // An answer that arrives together with the cancel wins: the result is then false.
    return cancelled && !done;
}
