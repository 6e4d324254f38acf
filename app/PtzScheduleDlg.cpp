/*
 * Lets an operator paint one account's weekly PTZ rights, a bit mask of hours per day, as a grid
 * of cells. DoModal calls InitDialog, which loads the store's masks into PtzScheduleCells, so the
 * store and account must be set before it. A drag only moves a band; its release paints the
 * covered cells with the current paint value, which a click on a swatch or its label selects.
 * accept turns the cells back into masks and hands them to the store. The cells are drawn by the
 * dialog itself, not by child widgets.
 */
#include "app/PtzScheduleDlg.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "app/DialogControls.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"

namespace {

constexpr QStringView kPtzScheduleDlgSection = u"PTZ_SCHEDULE_DLG";

// Layout in dialog units: the corner label, then one column per hour and one
// row per day of the cells.
constexpr int kGridLeft = 21;
constexpr int kGridTop = 28;
constexpr int kCellWidth = 11;
constexpr int kCellHeight = 12;

// Rows index the label list directly, so a list of another length must not compile.
static_assert(PtzScheduleCells::kDays == kShortDayLabels.size());
constexpr const auto& kDayLabels = kShortDayLabels;
using DayLabel = ShortDayLabel;

// A cell's placeholder in pixels; neighbours share their edges.
EdgeRect CellPixels(int hour, int day)
{
    // Each edge is converted from its own dialog unit, not from a cell size in pixels, so rounding
    // leaves no gap: hour 0 ends and hour 1 starts at unit 32.
    return {DluX(kGridLeft + hour * kCellWidth), DluY(kGridTop + day * kCellHeight),
            DluX(kGridLeft + (hour + 1) * kCellWidth), DluY(kGridTop + (day + 1) * kCellHeight)};
}

}  // namespace

// ---- PtzScheduleCells ---------------------------------------------------------------------

void PtzScheduleCells::Clear()
{
    // Only the states go; the rectangles stay as SetRect left them.
    for (Cell& c : cells_)
        c.state = 0;
}

void PtzScheduleCells::LoadMasks(const PtzScheduleMap& map)
{
    for (const auto& [day, mask] : map) {
        // At does no range check, so a day outside the grid has to be skipped here.
        if (day < kFirstPtzDay || day > kLastPtzDay)
            continue;
        // A mask of 5 allows hours 0 and 2. Days the map lacks keep their present states, so
        // callers wanting a fresh grid call Clear first.
        for (int h = 0; h < kHours; ++h)
            SetState(h, day - kFirstPtzDay, (mask >> h) & 1);
    }
}

PtzScheduleMap PtzScheduleCells::Masks() const
{
    PtzScheduleMap map;
    for (int day = 0; day < kDays; ++day) {
        int mask = 0;
        for (int h = 0; h < kHours; ++h)
            mask |= State(h, day) << h;
        // A day with nothing allowed is still entered, with mask 0, so the map holds all the days
        // of the grid.
        map[kFirstPtzDay + day] = mask;
    }
    return map;
}

bool PtzScheduleCells::Overlaps(const EdgeRect& cell, const EdgeRect& band)
{
    // For a cell from 100 to 120, a click counts at 102 to 118 on that axis; a click on an edge
    // shared by two cells changes neither.
    return cell.left < band.right - 1 && band.left < cell.right - 1 && cell.top < band.bottom - 1 &&
           band.top < cell.bottom - 1;
}

int PtzScheduleCells::PaintBand(const EdgeRect& band, int value)
{
    int changed = 0;
    for (Cell& c : cells_) {
        if (!Overlaps(c.rect, band))
            continue;
        // Compared before the assignment, so a cell that already has the value is not counted.
        changed += c.state != (value ? 1 : 0);
        c.state = value ? 1 : 0;
    }
    return changed;
}

EdgeRect PtzScheduleCells::Band(QPoint from, QPoint to)
{
    // A drag may run up or to the left; Overlaps needs the edges in ascending order.
    return {std::min(from.x(), to.x()), std::min(from.y(), to.y()), std::max(from.x(), to.x()),
            std::max(from.y(), to.y())};
}

// ---- CPTZSchedule -------------------------------------------------------------------------

// A colour swatch; the one of the paint value has a sunken frame.
class CPTZSchedule::Swatch : public QFrame {
public:
    Swatch(QWidget* parent, QColor colour) : QFrame(parent), colour_(colour) {}
    void SetSelected(bool selected)
    {
        setFrameStyle(selected ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
        setLineWidth(selected ? 2 : 0);
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.fillRect(contentsRect(), colour_);
        // The painter has to end here, because QFrame opens its own on the same widget and Qt
        // allows only one at a time.
        p.end();
        QFrame::paintEvent(e);
    }

private:
    QColor colour_;
};

CPTZSchedule::CPTZSchedule(QWidget* parent) : QDialog(parent)
{
    setObjectName(IdName(IDD));
    setWindowTitle(QStringLiteral("PTZ privilege schedule"));
    setFixedSize(DluToPixels(QSize(296, 165)));

    auto* caption = CreateDlgItem<QLabel>(this, -1, QRect(7, 5, 200, 8));
    caption->setObjectName(QStringLiteral("caption"));
    caption->setText(QStringLiteral("PTZ privilege schedule"));
    auto* corner = CreateDlgItem<QLabel>(this, IDC_CORNER, QRect());
    // Built from edges like CellPixels, so that its bottom-right meets the first cell exactly;
    // InitDialog takes the grid's origin from it.
    corner->setGeometry(EdgeRect{DluX(7), DluY(kGridTop - 10), DluX(kGridLeft), DluY(kGridTop)}.ToQRect());
    for (int h = 0; h < PtzScheduleCells::kHours; ++h) {
        auto* label = CreateDlgItem<QLabel>(this, IDC_FIRST_HOUR + h,
                                          QRect(kGridLeft + h * kCellWidth, kGridTop - 10, kCellWidth, 10));
        label->setText(QStringLiteral("%1").arg(h, 2, 10, QChar('0')));
        label->setAlignment(Qt::AlignCenter);
    }
    for (int d = 0; d < PtzScheduleCells::kDays; ++d) {
        auto* label = CreateDlgItem<QLabel>(this, IDC_FIRST_DAY + d,
                                          QRect(7, kGridTop + d * kCellHeight, kGridLeft - 7, kCellHeight));
        label->setText(kDayLabels[static_cast<std::size_t>(d)].text.toString());
        label->setAlignment(Qt::AlignCenter);
    }
    for (int h = 0; h < PtzScheduleCells::kHours; ++h) {
        for (int d = 0; d < PtzScheduleCells::kDays; ++d) {
            auto* cell = new QWidget(this);
            // Ids run through the days of one hour before the next hour, as in At. The last one is
            // 1255 + 8 x 23 + 7 = 1446, which is IDC_LAST_CELL; the factor 8 has to equal kDays.
            cell->setObjectName(IdName(IDC_FIRST_CELL + 8 * h + d));
            cell->setGeometry(CellPixels(h, d).ToQRect());
            // Hidden widgets get no mouse events, so presses on the grid reach the dialog.
            cell->hide();
        }
    }
    // Eight rows give 28 + 8 x 12 + 8 = 132 dialog units.
    const int legendTop = kGridTop + PtzScheduleCells::kDays * kCellHeight + 8;
    allowed_ = new Swatch(this, QColor::fromRgb(kAllowedColour));
    allowed_->setObjectName(IdName(IDC_SWATCH_ALLOWED));
    allowed_->setGeometry(DluToPixels(QRect(7, legendTop, 14, 10)));
    CreateDlgItem<QLabel>(this, IDC_TXT_ALLOWED, QRect(24, legendTop + 1, 60, 8))->setText(QStringLiteral("Allowed"));
    notAllowed_ = new Swatch(this, QColor::fromRgb(kNotAllowedColour));
    notAllowed_->setObjectName(IdName(IDC_SWATCH_NOT_ALLOWED));
    notAllowed_->setGeometry(DluToPixels(QRect(90, legendTop, 14, 10)));
    CreateDlgItem<QLabel>(this, IDC_TXT_NOT_ALLOWED, QRect(107, legendTop + 1, 70, 8))
        ->setText(QStringLiteral("Not allowed"));
    // The lookup goes by object name, so this has to follow the naming of all four controls.
    for (int id : {IDC_SWATCH_ALLOWED, IDC_TXT_ALLOWED, IDC_SWATCH_NOT_ALLOWED, IDC_TXT_NOT_ALLOWED})
        findChild<QWidget*>(IdName(id))->installEventFilter(this);

    auto* ok = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(185, 145, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(239, 145, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    // Without this, focus on Cancel would take the default role from OK.
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CPTZSchedule::accept);
    connect(cancel, &QPushButton::clicked, this, &CPTZSchedule::reject);
}

CPTZSchedule::~CPTZSchedule() = default;

void CPTZSchedule::SetAccount(AccountId id, const QString& login)
{
    id_ = id;
    login_ = login;
}

int CPTZSchedule::DoModal(QWidget* owner)
{
    if (!owner)
        owner = QApplication::activeWindow();
    // Checked after the fallback, since the active window may be this dialog, which cannot own
    // itself.
    if (owner == this)
        owner = nullptr;
    // Runs on each opening, so a reused dialog keeps no cells, paint value or drag from the last
    // time.
    InitDialog();
    return RunModalOver(*this, owner) == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CPTZSchedule::InitDialog()
{
    SetDefaultGuiFont(this);
    const QString caption = LangText(kPtzScheduleDlgSection, u"caption", QStringLiteral("PTZ privilege schedule"));
    setWindowTitle(platform::FormatText(u"%s - %s", {caption, login_}));
    if (auto* label = findChild<QLabel*>(QStringLiteral("caption")))
        label->setText(caption);
    for (int d = 0; d < PtzScheduleCells::kDays; ++d) {
        const DayLabel& day = kDayLabels[static_cast<std::size_t>(d)];
        SetDlgItemLangText(this, IDC_FIRST_DAY + d, kPtzScheduleDlgSection, day.key, day.text.toString());
    }
    SetDlgItemLangText(this, IDC_TXT_ALLOWED, kPtzScheduleDlgSection, u"allowed", QString());
    SetDlgItemLangText(this, IDC_TXT_NOT_ALLOWED, kPtzScheduleDlgSection, u"not_allowed", QString());
    SetDlgItemLangText(this, platform::IDOK, u"COMMON", u"ok", QStringLiteral("OK"));
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QStringLiteral("Cancel"));

    for (int h = 0; h < PtzScheduleCells::kHours; ++h)
        for (int d = 0; d < PtzScheduleCells::kDays; ++d)
            cells_.SetRect(h, d, CellPixels(h, d));
    const QWidget* corner = findChild<QWidget*>(IdName(IDC_CORNER));
    const QRect cornerRect = corner->geometry();
    const EdgeRect last = CellPixels(PtzScheduleCells::kHours - 1, PtzScheduleCells::kDays - 1);
    // x + width is the edge just outside, as EdgeRect counts it; QRect::right() would be one pixel
    // less.
    area_ = {cornerRect.x() + cornerRect.width(), cornerRect.y() + cornerRect.height(), last.right, last.bottom};
    // Has to come before LoadMasks, which does not touch days missing from the schedule.
    cells_.Clear();
    SetPaintValue(0);
    written_.clear();
    dragging_ = false;

    PtzScheduleMap schedule;
    // Without a store the schedule stays empty and the whole grid shows as not allowed.
    if (store_)
        store_->GetPtzSchedule(id_, &schedule);
    cells_.LoadMasks(schedule);
    update();
}

void CPTZSchedule::SetPaintValue(int value)
{
    paintValue_ = value ? 1 : 0;
    allowed_->SetSelected(paintValue_ == 1);
    notAllowed_->SetSelected(paintValue_ == 0);
}

void CPTZSchedule::accept()
{
    const PtzScheduleMap map = cells_.Masks();
    // Ending as a reject makes DoModal return IDCANCEL, and written_ stays empty as InitDialog
    // left it.
    if (!store_ || store_->SetPtzSchedule(id_, map) != 1) {
        // The account is no longer there: nothing was written.
        QDialog::reject();
        return;
    }
    written_ = map;
    QDialog::accept();
}

bool CPTZSchedule::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // A name that is not a number reads as 0, which matches none of the four ids.
        const int id = watched->objectName().toInt();
        if (id == IDC_SWATCH_ALLOWED || id == IDC_TXT_ALLOWED)
            SetPaintValue(1);
        else if (id == IDC_SWATCH_NOT_ALLOWED || id == IDC_TXT_NOT_ALLOWED)
            SetPaintValue(0);
    }
    // The press is not swallowed here; the base class decides whether it goes on to the control.
    return QDialog::eventFilter(watched, event);
}

void CPTZSchedule::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    for (int h = 0; h < PtzScheduleCells::kHours; ++h) {
        for (int d = 0; d < PtzScheduleCells::kDays; ++d) {
            // One pixel less on each side leaves the background visible as grid lines between
            // neighbours.
            const QRect r = cells_.Rect(h, d).ToQRect().adjusted(1, 1, -1, -1);
            p.fillRect(r, QColor::fromRgb(cells_.State(h, d) ? kAllowedColour : kNotAllowedColour));
        }
    }
    // Drawn after the cells so that the band lies on top; the cells under it keep their old
    // colours until the release.
    if (dragging_) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = PtzScheduleCells::Band(dragFrom_, dragTo_).ToQRect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

QPoint CPTZSchedule::ClampToArea(QPoint p) const
{
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, so a drag past the
    // border still reaches the last row or column. std::clamp needs the lower bound not above the
    // upper, which the corner and last cell give.
    return {std::clamp(p.x(), area_.left, area_.right), std::clamp(p.y(), area_.top, area_.bottom)};
}

void CPTZSchedule::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // A drag can start only inside the grid, though it may end outside.
    if (event->button() != Qt::LeftButton || !area_.ToQRect().contains(at)) {
        QDialog::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Equal ends make a band of no size, so a click without moving paints the single cell it lies
    // well inside.
    dragFrom_ = dragTo_ = at;
    update();
}

void CPTZSchedule::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    dragTo_ = ClampToArea(event->position().toPoint());
    update();
}

void CPTZSchedule::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button during a drag does not end it.
    if (!dragging_ || event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    dragTo_ = ClampToArea(event->position().toPoint());
    // Cleared before the repaint, or the focus frame would stay on the grid.
    dragging_ = false;
    // The paint value is the one in force at the release. This changes the cells only; the store
    // sees nothing until accept.
    cells_.PaintBand(PtzScheduleCells::Band(dragFrom_, dragTo_), paintValue_);
    update();
}
