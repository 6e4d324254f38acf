#pragma once
// CBusyIndicator: the small window that shows, modal over the application,
// while the view waits for the recorder. Waiting for a setting to be taken,
// it asks nothing and cannot be closed by the user: its owner closes it when
// the wait ends. Waiting for something only read (AllowCancel), its Cancel
// button (objectName "2"), Escape and its close box end the wait.
//
// WaitBehindBusyWindow runs such a wait: the GUI thread keeps serving while
// user input waits; a quick answer shows no window.

#include <QDialog>
#include <atomic>
#include <functional>

class QEventLoop;
class QLabel;

class CBusyIndicator : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "busyIndicator";

    static constexpr const char* kCancelName = "2";

    CBusyIndicator(QWidget* owner, const QString& caption, const QString& text);
    QString Text() const;

    // A Cancel button with this text; it, Escape and the close box call onCancel.
    void AllowCancel(const QString& cancelText, std::function<void()> onCancel);
    bool IsCancellable() const { return static_cast<bool>(onCancel_); }

    // Escape and the window's close button: nothing, unless it may be cancelled.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label_ = nullptr;
    std::function<void()> onCancel_;
};

// How long a wait runs before the busy window shows: a quick answer shows none.
inline constexpr int kBusyWindowDelayMs = 300;

// Runs `loop` until `done` is set (whoever sets it quits the loop too), the
// GUI thread serving meanwhile. User input waits for the first delayMs; then
// the busy window shows. With a cancel text the window gets its Cancel button
// and takes the input (it is modal: nothing else does) until the wait ends;
// true when it ended because the operator cancelled.
bool WaitBehindBusyWindow(QEventLoop& loop, const std::atomic<bool>& done, CBusyIndicator& busy, int delayMs,
                          const QString* cancelText = nullptr);
