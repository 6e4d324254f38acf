/*
 * Turns raw readings into status texts and draws them in a bar of three parts. The free functions
 * at the top map a progress number, a connection message, a login status or byte counters to plain
 * results and touch no widget, so a result becomes visible only once its text and red flag are
 * handed to SetText(). The widget stores these per part and derives its geometry from the right
 * edges through PartRect(), which painting, hit testing and partial repaints share.
 */
#include "view/StatusBar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "common/Language.h"
#include "platform/Format.h"

void BackupTexts::Load()
{
    constexpr QStringView kProgressSection = u"search/dialog-backup/dialog-backup-tasks/window-progressbar";
    *this = BackupTexts();
    // Each lookup passes the member's current value as its last argument. The reset above makes
    // that the built-in word, so a second Load() does not pass on the word of an earlier language.
    backup = LangText(u"search/common", u"backup", backup);
    error = LangText(kProgressSection, u"string-error", error);
    finished = LangText(kProgressSection, u"string-finished", finished);
    noData = LangText(kProgressSection, u"string-nodata", noData);
}

BackupProgressView BackupProgressFor(int value, bool acknowledged, const BackupTexts& texts)
{
    BackupProgressView view;
    const QString prefix = texts.backup + QStringLiteral(": ");
    auto show = [&](const QString& text) {
        view.shown = true;
        view.text = text;
    };
    auto progress = [&](int p) {
        view.progress = p;
        view.progressChanged = true;
    };
    if (value >= 0 && value <= 100) {
        progress(value);
        show(prefix + platform::FormatText(u"%d%%", {value}));
        // Progress under way ends an earlier acknowledgement, so the next -3 shows its text again.
        // The flag itself lives with the caller; this only asks for the reset.
        view.clearAcknowledged = true;
    } else if (value == -4) {
        show(prefix + texts.error);
        progress(0);
    } else if (value == -3) {
        // An acknowledged finish leaves shown false, yet the progress still goes to 100.
        if (!acknowledged)
            show(prefix + texts.finished);
        progress(100);
    } else if (value == -2) {
        show(prefix + texts.noData);
        progress(0);
    } else if (value == -1) {
        progress(0);
    } else {
        // progressChanged stays false here, for 101 or -5 say, so the view's progress of 0 is not
        // a new value.
        show(prefix);
    }
    return view;
}

ConnectionStatusView ConnectionStatusFor(WPARAM wParam, int loginStatus)
{
    ConnectionStatusView view;
    view.up = (wParam & 1) == 0;
    if (view.up) {
        view.text = QStringLiteral("Clients: 0");
        view.state = 2;
        return view;
    }
    view.state = 1;
    switch (loginStatus) {
    case 12:
        view.text = QStringLiteral("Trying connection :ID/PW mismatch");
        view.ownerDrawn = true;
        break;
    case 15: view.text = QStringLiteral("Trying connection : ID is invalid"); break;
    default:
        view.text = QStringLiteral("Trying connection : NVR unreachable");
        view.ownerDrawn = true;
        break;
    }
    return view;
}

int LoginStatusToTell(int shown, int loginStatus, CNetworkMngr::SessionState control)
{
    using State = CNetworkMngr::SessionState;
    switch (control) {
    case State::Up: return 0;
    case State::Connecting:
    case State::LoggingIn: return shown;
    // With 12 told before, a refusal with status 0 keeps 12, while one with status 15 changes it
    // to 15.
    case State::Refused: return loginStatus > 0 ? loginStatus : shown;
    case State::Down:
    case State::Lost: break;
    }
    return loginStatus;
}

QString SerialCountersText(const QString& prefix, double transmitted, double received)
{
    // Counters of a long-running relay pass 2^31 bits: 64-bit, saturating.
    auto bits = [](double bytes) -> long long {
        const double v = std::trunc(bytes * 8);
        // Only NaN differs from itself. It would pass both range checks below and reach a cast
        // that is undefined for it.
        if (!(v == v))
            return 0;
        // The limit lies just under 2^63, about 9.22e18, so the cast below always fits; infinity
        // ends here too.
        if (v >= 9.2e18)
            return 9200000000000000000LL;
        if (v <= -9.2e18)
            return -9200000000000000000LL;
        return static_cast<long long>(v);
    };
    return prefix + platform::FormatText(u"=%I64d RX=%I64d", {bits(transmitted), bits(received)});
}

CViewStatusBar::CViewStatusBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(kId));
    // The background has to be filled before each paint, because paintEvent() draws only frames
    // and text and would otherwise leave old text standing.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
}

void CViewStatusBar::SetParts(const std::array<int, kParts>& rightEdges)
{
    edges_ = rightEdges;
    update();
}

QRect CViewStatusBar::PartRect(int part) const
{
    if (part < 0 || part >= kParts)
        return {};
    // A part starts where the one before ends. With edges 200, 500, -1 and a width of 800, part 1
    // covers 200 to 500 and part 2 the remaining 300 pixels.
    const int left = part == 0 ? 0 : (edges_[part - 1] < 0 ? width() : edges_[part - 1]);
    const int right = edges_[part] < 0 ? width() : edges_[part];
    // Edges out of order, or a bar narrower than an edge, give a part of no width, which is
    // neither painted nor hit.
    if (right <= left)
        return QRect(left, 0, 0, height());
    return QRect(left, 0, right - left, height());
}

int CViewStatusBar::PartAt(const QPoint& point) const
{
    // Edges out of order can make parts overlap; the lowest index then wins.
    for (int i = 0; i < kParts; ++i) {
        if (PartRect(i).contains(point))
            return i;
    }
    return -1;
}

void CViewStatusBar::SetText(int part, const QString& text, bool ownerDrawn)
{
    if (part < 0 || part >= kParts)
        return;
    parts_[part] = {text, ownerDrawn};
    update(PartRect(part));
}

QString CViewStatusBar::Text(int part) const
{
    return part >= 0 && part < kParts ? parts_[part].text : QString();
}

bool CViewStatusBar::IsOwnerDrawn(int part) const
{
    return part >= 0 && part < kParts && parts_[part].ownerDrawn;
}

int CViewStatusBar::BarHeight() const
{
    return fontMetrics().height() + 8;
}

void CViewStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor line = palette().color(QPalette::Mid);
    for (int i = 0; i < kParts; ++i) {
        const QRect r = PartRect(i);
        if (r.isEmpty())
            continue;
        painter.setPen(line);
        // drawRect() covers one pixel more than the rectangle's size, so -2 leaves the same
        // one-pixel margin on the right and bottom as on the left and top.
        painter.drawRect(r.adjusted(1, 1, -2, -2));
        const QRect textRect = r.adjusted(5, 2, -5, -2);
        if (parts_[i].ownerDrawn) {
            // Red bold, on the bar's own background, one line, centred vertically.
            QFont bold = font();
            bold.setBold(true);
            painter.setFont(bold);
            painter.setPen(QColor(255, 0, 0));
        } else {
            // The painter keeps its font and pen between parts, so both are set again after a red
            // one.
            painter.setFont(font());
            painter.setPen(palette().color(QPalette::WindowText));
        }
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts_[i].text);
    }
}

void CViewStatusBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int part = PartAt(event->position().toPoint());
        if (part >= 0) {
            emit PartDoubleClicked(part);
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}
