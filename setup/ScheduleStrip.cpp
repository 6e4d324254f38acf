/*
 * Draws the schedule cells and turns left-button gestures into painted ones. The constructor fixes
 * each cell's rectangle; a press sets the anchor and opens the band, moves stretch it and mark
 * cells as pending, and the release hands the marks to PaintMarkedCells and then tells the
 * listener. bandActive_ joins the handlers: without it a move or release does nothing. The
 * listener is asked at the press and again at the release, since its answer may change during the
 * drag.
 */
#include "setup/ScheduleStrip.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "common/ui/DialogUnits.h"
#include "setup/LegendDelegate.h"

namespace {

constexpr int kCellUnits = 11;  // a slot is 11 x 11 dialog units

}  // namespace

// Converts the whole distance from the strip's edge, so that rounding in the conversion does not
// add up from cell to cell.
int CScheduleStrip::HourLeft(int hour) { return DluX(kCellUnits * hour); }
int CScheduleStrip::DayTop(int day) { return DluY(kCellUnits * day); }

CScheduleStrip::CScheduleStrip(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    stripRect_ = QRect(0, 0, HourLeft(kScheduleHours), DayTop(kScheduleDays));
    for (int hour = 0; hour < kScheduleHours; ++hour)
        for (int day = 0; day < kScheduleDays; ++day) {
            // The size is the distance to the next slot's edge, so neighbours meet even where
            // rounded widths differ. A slot at 40 that is 20 wide covers 40 to 59, its cell 41 to
            // 58.
            const QRect slot(HourLeft(hour), DayTop(day), HourLeft(hour + 1) - HourLeft(hour),
                             DayTop(day + 1) - DayTop(day));
            cells_[ScheduleCellIndex(hour, day)].rect = slot.adjusted(1, 1, -1, -1);
        }
    // One pixel more, so that the strip's right and bottom edges are inside.
    setFixedSize(stripRect_.size() + QSize(1, 1));
}

void CScheduleStrip::CancelBand()
{
    if (!bandActive_)
        return;
    bandActive_ = false;
    // Marks left pending would otherwise still be there when the next band starts.
    for (ScheduleCell& cell : cells_)
        cell.pending = kNotMarked;
    update();
}

void CScheduleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const ScheduleCell& cell : cells_)
        painter.fillRect(cell.rect, LegendBrushColour(cell.colour));
    if (bandActive_) {
        QPen pen(palette().color(QPalette::WindowText));
        pen.setStyle(Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's width and height.
        painter.drawRect(band_.adjusted(0, 0, -1, -1));
    }
}

void CScheduleStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    const bool inside = p.x() >= stripRect_.left() && p.x() <= stripRect_.left() + stripRect_.width() &&
                        p.y() >= stripRect_.top() && p.y() <= stripRect_.top() + stripRect_.height();
    if (!inside || !listener_ || !listener_->CanPaintSchedule())
        return;
    anchor_ = p;
    // No cell is marked yet: a click without a move reaches PaintMarkedCells with only its release
    // point.
    band_ = QRect(p, QSize(0, 0));
    bandActive_ = true;
    update();
}

void CScheduleStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!bandActive_)
        return;
    QPoint p = event->position().toPoint();
    // Moves keep coming while the button is held outside the strip.
    p.setX(std::clamp(p.x(), stripRect_.left(), stripRect_.left() + stripRect_.width()));
    p.setY(std::clamp(p.y(), stripRect_.top(), stripRect_.top() + stripRect_.height()));
    const int left = std::min(anchor_.x(), p.x());
    const int top = std::min(anchor_.y(), p.y());
    // Works for a drag in any direction: anchor (50,30) and pointer (20,70) give left 20, top 30,
    // width 30, height 40.
    band_ = QRect(left, top, std::max(anchor_.x(), p.x()) - left, std::max(anchor_.y(), p.y()) - top);
    MarkSelectedCells(cells_, band_, brush_.eventSet);
    update();
}

void CScheduleStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (!bandActive_ || event->button() != Qt::LeftButton)
        return;
    bandActive_ = false;
    if (!listener_ || !listener_->CanPaintSchedule()) {
        for (ScheduleCell& cell : cells_)
            cell.pending = kNotMarked;
        update();
        return;
    }
    PaintMarkedCells(cells_, brush_, event->position().toPoint());
    update();
    listener_->OnSchedulePainted();
}
