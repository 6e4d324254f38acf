#pragma once
// The weekly PTZ schedule of one account: 24 hours across, Sunday to Saturday
// and the holiday down. The operator picks "Allowed" or "Not allowed" (the
// value on opening) and drags a band over the cells; a click without moving
// sets the cell under the pointer. OK writes the schedule into the opener's
// store (the opener saves); Cancel writes nothing.
//
// Controls by id (objectName): hour labels 1222-1245, corner 1246, day labels
// 1247-1254, cell placeholders 1255 + 8 x hour + day (hidden), swatches 1858
// (allowed) and 1859 (not allowed) with their labels 1860 and 1861, OK 1,
// Cancel 2.

#include <QColor>
#include <QDialog>
#include <array>

#include "app/Placement.h"
#include "common/AccountStore.h"

// The cells of the schedule without windows: their rectangles (right and
// bottom just outside) and states, the masks they stand for and the rule by
// which a band paints them.
class PtzScheduleCells {
public:
    static constexpr int kHours = 24;
    static constexpr int kDays = kLastPtzDay - kFirstPtzDay + 1;

    void SetRect(int hour, int day, const EdgeRect& rect) { At(hour, day).rect = rect; }
    const EdgeRect& Rect(int hour, int day) const { return At(hour, day).rect; }
    int State(int hour, int day) const { return At(hour, day).state; }
    void SetState(int hour, int day, int state) { At(hour, day).state = state ? 1 : 0; }
    void Clear();

    // Cell (h, day) takes bit h of that day's mask; days outside 0-7 are not shown.
    void LoadMasks(const PtzScheduleMap& map);
    // Days 0 to 7: bit h is the state of cell (h, day).
    PtzScheduleMap Masks() const;

    // True when the band overlaps the cell by more than one pixel on each axis
    // (a band of no size: the point lies more than one pixel inside the cell).
    static bool Overlaps(const EdgeRect& cell, const EdgeRect& band);
    // Every cell the band overlaps takes the value; the number of cells that
    // changed.
    int PaintBand(const EdgeRect& band, int value);
    // The band of a drag from one point to another.
    static EdgeRect Band(QPoint from, QPoint to);

private:
    struct Cell {
        EdgeRect rect;
        int state = 0;
    };
    Cell& At(int hour, int day) { return cells_[static_cast<std::size_t>(hour * kDays + day)]; }
    const Cell& At(int hour, int day) const { return cells_[static_cast<std::size_t>(hour * kDays + day)]; }

    std::array<Cell, kHours * kDays> cells_{};
};

class CPTZSchedule : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 262;
    enum ControlId : int {
        IDC_FIRST_HOUR = 1222,
        IDC_CORNER = 1246,
        IDC_FIRST_DAY = 1247,
        IDC_FIRST_CELL = 1255,
        IDC_LAST_CELL = 1446,
        IDC_SWATCH_ALLOWED = 1858,
        IDC_SWATCH_NOT_ALLOWED = 1859,
        IDC_TXT_ALLOWED = 1860,
        IDC_TXT_NOT_ALLOWED = 1861,
    };
    static constexpr QRgb kNotAllowedColour = 0xFFFFF5F5;  // RGB(255, 245, 245)
    static constexpr QRgb kAllowedColour = 0xFF190F5F;     // RGB(25, 15, 95)

    explicit CPTZSchedule(QWidget* parent = nullptr);
    ~CPTZSchedule() override;

    void SetStore(CSecureXML* store) { store_ = store; }
    void SetAccount(AccountId id, const QString& login);

    // Runs modally over the owner (the active window when none): IDOK when the
    // schedule was written to the store, else IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    // The paint value: 1 "Allowed", 0 "Not allowed".
    int PaintValue() const { return paintValue_; }
    void SetPaintValue(int value);
    const PtzScheduleCells& Cells() const { return cells_; }
    // From the corner label's bottom-right to the last cell's bottom-right.
    const EdgeRect& GridArea() const { return area_; }
    // After IDOK: the schedule written.
    const PtzScheduleMap& Schedule() const { return written_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Swatch;

    void InitDialog();
    QPoint ClampToArea(QPoint p) const;

    CSecureXML* store_ = nullptr;
    AccountId id_ = 0;
    QString login_;
    PtzScheduleCells cells_;
    EdgeRect area_;
    int paintValue_ = 0;
    bool dragging_ = false;
    QPoint dragFrom_;
    QPoint dragTo_;
    PtzScheduleMap written_;
    Swatch* allowed_ = nullptr;
    Swatch* notAllowed_ = nullptr;
};
