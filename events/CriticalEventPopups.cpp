/*
 * Shows critical events as modeless windows and limits how many can pile up. A request from any
 * thread is queued to the service's own thread, where Show applies the limits, creates the window
 * and records it. Each window reports its first close through the Closing signal, and OnClosing
 * then undoes the records and schedules deletion. Apart from the atomic mark and counter, the
 * bookkeeping has no lock and must be touched on the service's thread only.
 */
#include "events/CriticalEventPopups.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include "common/Language.h"
#include "platform/Log.h"

namespace {

constexpr int kTextLeft = 52;
constexpr int kTextTop = 12;
constexpr int kPopupMargin = 5;

}  // namespace

QStringList WrapCriticalText(const QString& message, const std::function<int(const QString&)>& width, int maxWidth)
{
    QStringList lines;
    for (QString piece : message.split(u'\n')) {
        // Text with CR LF line ends leaves a carriage return on each piece, which is removed
        // before measuring.
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        if (piece.isEmpty()) {
            lines << QString();
            continue;
        }
        while (!piece.isEmpty()) {
            // How many characters fit.
            qsizetype fit = 0;
            // Measures ever longer prefixes as a whole instead of adding up single characters, and
            // stops at the first one wider than maxWidth.
            while (fit < piece.size() && width(piece.left(fit + 1)) <= maxWidth)
                ++fit;
            if (fit == piece.size()) {
                lines << piece;
                break;
            }
            // The search starts at the first character that does not fit, so a blank right after a
            // full line counts. With one unit per character and maxWidth 5, "hello world" gives
            // fit 5 and blank 5, hence "hello" and "world". A blank at position 0 is not used,
            // since it would give an empty line.
            const qsizetype blank = piece.lastIndexOf(u' ', fit);
            if (blank > 0) {
                lines << piece.left(blank);
                piece = piece.mid(blank + 1);
            } else {
                // At least one character is taken even if none fits; otherwise the piece would
                // never get shorter and the loop would not end.
                const qsizetype cut = std::max<qsizetype>(fit, 1);
                lines << piece.left(cut);
                piece = piece.mid(cut);
            }
        }
    }
    return lines;
}

// ---- The pop-up ---------------------------------------------------------------------

CDialogCriticalEvent::CDialogCriticalEvent(const QString& message, const QString& caption, std::uint64_t mask,
                                           QWidget* owner)
    : QDialog(nullptr), mask_(mask)
{
    setObjectName(QString::number(IDD));
    // The service deletes the window from OnClosing, so Qt must not delete it on close as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("1768"));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("1767"));
    text_->setTextFormat(Qt::PlainText);
    ok_ = new QPushButton(LangText(u"COMMON", u"ok", QStringLiteral("OK")), this);
    ok_->setObjectName(QStringLiteral("1"));
    ok_->setDefault(true);
    cancel_ = new QPushButton(LangText(u"COMMON", u"cancel", QStringLiteral("Cancel")), this);
    cancel_->setObjectName(QStringLiteral("2"));
    cancel_->hide();
    dontAsk_ = new QCheckBox(LangText(u"COMMON", u"donot_ask", QStringLiteral("Don't ask")), this);
    dontAsk_->setObjectName(QStringLiteral("1876"));
    dontAsk_->hide();
    connect(ok_, &QPushButton::clicked, this, [this] { close(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { close(); });

    setWindowTitle(caption.isEmpty()
                       ? LangText(u"SERVSTATES", u"caption-e-critical", QStringLiteral("Critical error"), 1023)
                       : caption);
    Layout(message, owner);
}

bool CDialogCriticalEvent::DontAsk() const
{
    return dontAsk_->isChecked();
}

void CDialogCriticalEvent::Layout(const QString& message, QWidget* owner)
{
    const QFontMetrics metrics(font());
    const QStringList lines =
        WrapCriticalText(message, [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // A single character wider than the limit still gets its own line, so the measured width can
    // exceed the limit and is capped here.
    textWidth = std::min(textWidth, criticalevent::kWrapWidth);
    const int textHeight = metrics.lineSpacing() * static_cast<int>(lines.size());
    textSize_ = QSize(textWidth, textHeight);
    text_->setText(lines.join(u'\n'));
    text_->setGeometry(kTextLeft, kTextTop, textWidth, textHeight);

    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    icon_->setPixmap(warning.pixmap(32, 32));
    icon_->setGeometry(10, kTextTop, 32, 32);

    const QSize okSize = ok_->sizeHint();
    const QSize cancelSize(6, 6);
    // Wide enough for the text or the buttons, whichever needs more. With text 200 wide and an OK
    // button of 75, this is max(52 + 200 + 10, 75 + 6 + 20) = 262.
    const int width = std::max(kTextLeft + textWidth + 10, okSize.width() + cancelSize.width() + 20);
    const int height = kTextTop + textHeight + std::max(okSize.height(), cancelSize.height()) + 40;
    setFixedSize(width, height);

    // The buttons are placed from the right edge inwards. The hidden Cancel button keeps its 6
    // pixel slot, so at width 262 it sits at x 251 and a 75 wide OK button at 251 - 5 - 75 = 171.
    cancel_->setGeometry(width - kPopupMargin - cancelSize.width(), height - kPopupMargin - cancelSize.height(),
                         cancelSize.width(), cancelSize.height());
    ok_->setGeometry(cancel_->x() - kPopupMargin - okSize.width(), height - kPopupMargin - okSize.height(),
                     okSize.width(), okSize.height());
    if (mask_ == criticalevent::kFrameDiscarded) {
        dontAsk_->adjustSize();
        dontAsk_->move(kTextLeft, ok_->y());
        dontAsk_->show();
    }
    // The owner is used only for centring and is not the parent. Without a visible owner no
    // position is set here.
    if (owner && owner->isVisible()) {
        const QRect o = owner->frameGeometry();
        move(std::max(0, o.x() + (o.width() - width) / 2), std::max(0, o.y() + (o.height() - height) / 2));
    }
}

void CDialogCriticalEvent::reject()
{
    // QDialog's own reject would only hide the window on Escape; going through close() reaches
    // closeEvent, so the service hears of it.
    close();
}

void CDialogCriticalEvent::closeEvent(QCloseEvent* event)
{
    // Closing is emitted once even if the window gets several close events. The base handler is
    // not called, as it would call reject() and come back here.
    if (!closed_) {
        closed_ = true;
        emit Closing(this);
    }
    event->accept();
}

// ---- The service ------------------------------------------------------------------------

CriticalEventPopups::CriticalEventPopups(QWidget* owner) : owner_(owner) {}

CriticalEventPopups::~CriticalEventPopups()
{
    // The windows have no parent, so the service deletes those still open. They are disconnected
    // first so that OnClosing cannot change open_ during the loop.
    for (CDialogCriticalEvent* popup : open_) {
        popup->disconnect(this);
        delete popup;
    }
}

void CriticalEventPopups::NotifyCriticalEvent(const QString& message, const QString& caption,
                                              std::optional<CriticalEventRecord> record)
{
    const CriticalEventRecord r = record.value_or(CriticalEventRecord{});
    // A muted (or showing) "frame discarded" pop-up: nothing more to show.
    if (r.mask == criticalevent::kFrameDiscarded && frameDiscardedMark_.load())
        return;
    // Queued even when the caller is already on the service's thread, so the window is never built
    // inside the caller's stack.
    QMetaObject::invokeMethod(
        this, [this, message, caption, r] { Show(message, caption, r); }, Qt::QueuedConnection);
}

void CriticalEventPopups::Show(const QString& message, const QString& caption, CriticalEventRecord record)
{
    // Checked again because several requests can pass the first test and be queued before the
    // first window sets the mark.
    if (record.mask == criticalevent::kFrameDiscarded && (frameDiscarded_ || frameDiscardedMark_.load()))
        return;
    if (record.mask == criticalevent::kDiskFull && diskFullOpen_.count(record.param))
        return;
    // Comes after the duplicate tests, so repeated events are not counted as dropped. The log gets
    // the 1st, 100th, 200th and so on, which keeps a flood of events from flooding it too.
    if (static_cast<int>(open_.size()) >= kMaxOpen) {
        const std::uint64_t n = ++dropped_;
        if (n == 1 || n % 100 == 0)
            qCWarning(lcEvents) << "Critical-event pop-ups dropped, too many open:" << n;
        return;
    }
    auto* popup = new CDialogCriticalEvent(message, caption, record.mask, owner_.data());
    connect(popup, &CDialogCriticalEvent::Closing, this, &CriticalEventPopups::OnClosing);
    open_.insert(popup);
    if (record.mask == criticalevent::kDiskFull) {
        diskFullOpen_.insert(record.param);
        // The window itself keeps only the mask, so the parameter is stored here for OnClosing to
        // release.
        diskFullParam_[popup] = record.param;
    }
    if (record.mask == criticalevent::kFrameDiscarded) {
        frameDiscarded_ = popup;
        frameDiscardedMark_ = true;
    }
    popup->show();
}

void CriticalEventPopups::OnClosing(CDialogCriticalEvent* popup)
{
    // A window no longer in the set has already been handled.
    if (!open_.erase(popup))
        return;
    if (auto it = diskFullParam_.find(popup); it != diskFullParam_.end()) {
        diskFullOpen_.erase(it->second);
        diskFullParam_.erase(it);
    }
    if (popup == frameDiscarded_) {
        frameDiscarded_ = nullptr;
        // "Don't ask" keeps the mark for the rest of the run.
        if (!popup->DontAsk())
            frameDiscardedMark_ = false;
    }
    // The signal comes from inside the window's closeEvent, so deletion has to wait until control
    // is back in the event loop.
    popup->deleteLater();
}

std::vector<CDialogCriticalEvent*> CriticalEventPopups::OpenPopups() const
{
    // A snapshot ordered by pointer value, not by time of opening; an entry is valid only until
    // its window is closed and deleted.
    return {open_.begin(), open_.end()};
}
