#pragma once
// The weekly schedule strip of the recording page: 8 rows (Sunday to
// Saturday, then holidays) of 24 hour cells, each filled with the legend
// colour of its mode. The user paints the brush's mode onto it by clicking a
// cell or dragging a band over cells; the owner decides whether painting is
// allowed and stores the result.
//
// Coordinates are the strip's own; the strip rectangle is the area of the
// cells, edges included.

#include <QWidget>

#include "setup/RecordSchedule.h"

class CScheduleStrip : public QWidget {
public:
    class Listener {
    public:
        // Whether a band may start or paint (a camera is selected).
        virtual bool CanPaintSchedule() = 0;
        // The cells were painted by a band or a click.
        virtual void OnSchedulePainted() = 0;

    protected:
        ~Listener() = default;
    };

    explicit CScheduleStrip(QWidget* parent = nullptr);

    void SetListener(Listener* listener) { listener_ = listener; }

    ScheduleCells& Cells() { return cells_; }
    const ScheduleCells& Cells() const { return cells_; }
    ScheduleBrush& Brush() { return brush_; }
    const ScheduleBrush& Brush() const { return brush_; }

    // The cell area, and where cell (hour, day) is drawn (its slot's area
    // less one pixel each side).
    QRect StripRect() const { return stripRect_; }
    QRect CellRect(int hour, int day) const { return cells_[ScheduleCellIndex(hour, day)].rect; }
    // The slot area of an hour column or a day row, for the heads.
    static int HourLeft(int hour);
    static int DayTop(int day);

    bool IsBandActive() const { return bandActive_; }
    QRect BandRect() const { return band_; }
    // Ends a band without painting (the page lost its camera, the window goes).
    void CancelBand();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Listener* listener_ = nullptr;
    ScheduleCells cells_;
    ScheduleBrush brush_;
    QRect stripRect_;
    bool bandActive_ = false;
    QPoint anchor_;
    QRect band_;
};
