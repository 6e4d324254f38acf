#pragma once
// Critical-event pop-ups: small modeless windows that show a recorder's or
// the local recording service's warning with the local date and time, and
// stay until the operator closes them.
//
// NotifyCriticalEvent may be called from any thread and never blocks: the
// request is handed to the GUI thread, where the pop-up is made. Limits:
//  - "Disk full" (mask 0x20000000): one pop-up per parameter while it is open;
//  - "Recording: frame discarded" (mask 0x800 in the high word): one at a
//    time; its "Don't ask" box mutes further ones for the rest of the run;
//  - at most kMaxOpen pop-ups at once; requests past that are dropped and
//    counted.
//
// Dialog 256: button "1" OK, button "2" Cancel (hidden), icon "1768", text
// "1767", check box "1876" "Don't ask" (shown for discarded frames only).

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <utility>

#include "view/ViewHost.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace criticalevent {
inline constexpr std::uint64_t kDiskFull = 0x20000000ULL;
inline constexpr std::uint64_t kFrameDiscarded = 0x800ULL << 32;
inline constexpr int kWrapWidth = 300;  // pixels
}  // namespace criticalevent

// Splits the message at line feeds and wraps each piece to maxWidth: at the
// last blank before the first character that does not fit (that blank
// dropped), or where the characters stop fitting when the piece has no blank
// there. An empty piece stays an empty line.
QStringList WrapCriticalText(const QString& message, const std::function<int(const QString&)>& width,
                             int maxWidth = criticalevent::kWrapWidth);

class CDialogCriticalEvent : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 256;

    CDialogCriticalEvent(const QString& message, const QString& caption, std::uint64_t mask, QWidget* owner);

    std::uint64_t Mask() const { return mask_; }
    bool DontAsk() const;
    QLabel* TextLabel() const { return text_; }
    QSize TextSize() const { return textSize_; }

signals:
    void Closing(CDialogCriticalEvent* popup);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Layout(const QString& message, QWidget* owner);

    std::uint64_t mask_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QCheckBox* dontAsk_ = nullptr;
    QSize textSize_;
    bool closed_ = false;
};

class CriticalEventPopups : public QObject, public ICriticalEvents {
    Q_OBJECT
public:
    static constexpr int kMaxOpen = 64;

    // owner: the window the pop-ups are centred over (may be null or go away).
    explicit CriticalEventPopups(QWidget* owner = nullptr);
    ~CriticalEventPopups() override;

    void NotifyCriticalEvent(const QString& message, const QString& caption,
                             std::optional<CriticalEventRecord> record) override;

    // GUI thread.
    std::vector<CDialogCriticalEvent*> OpenPopups() const;
    std::uint64_t Dropped() const { return dropped_.load(); }
    bool FrameDiscardedMuted() const { return frameDiscardedMark_.load(); }

private:
    void Show(const QString& message, const QString& caption, CriticalEventRecord record);
    void OnClosing(CDialogCriticalEvent* popup);

    QPointer<QWidget> owner_;
    std::set<CDialogCriticalEvent*> open_;
    std::map<CDialogCriticalEvent*, std::int32_t> diskFullParam_;
    std::set<std::int32_t> diskFullOpen_;
    CDialogCriticalEvent* frameDiscarded_ = nullptr;
    std::atomic<bool> frameDiscardedMark_{false};
    std::atomic<std::uint64_t> dropped_{0};
};
