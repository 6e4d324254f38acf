/*
 * Shows the drives as painted rows, each with a check box, a capacity bar, a handle for the
 * reserved size and a status, and lets the user change the check and the reserve. The records in
 * drives_ are what counts and are guarded by lock_; the list items hold only a copy of name and
 * check state. SetDrives replaces the records and SyncItems brings the items after them. Edits by
 * mouse or key are stored in the record before DriveChecked or AllocationChanged is emitted.
 * LayoutOf gives painting and mouse handling the same rectangles.
 */
#include "setup/DrivesListView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include "common/Language.h"
#include "setup/StorageRules.h"

namespace {

using storagerules::Mb;

constexpr int kCheckArea = 24;
constexpr int kCellGap = 10;
// The bar stops 150 pixels before the row's right edge and the status cell starts 140 before it,
// which leaves a gap of 10 pixels.
constexpr int kStatusRoom = 150;
constexpr int kStatusWidth = 140;
constexpr int kPatchEdge = 20;

// 0xFFAA7D becomes red 0x7D, green 0xAA and blue 0xFF: the lowest byte is red, the reverse of the
// usual RRGGBB reading.
QColor Ref(std::uint32_t colorref)  // 0x00BBGGRR
{
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

const QColor kLight = Ref(0xF0F0F0);
const QColor kSeparator = Ref(0xB4B4B4);
const QColor kRow = Ref(0xFFFFFF);
const QColor kSelected = Ref(0xFFAA7D);
const QColor kDisabled = Ref(0xF0F0F0);
const QColor kData = Ref(0xFFAA00);
const QColor kOtherUsed = Ref(0xBEBEBE);
const QColor kReserved = Ref(0xBEBE00);
const QColor kOverlap = Ref(0x4600FF);

// The disk picture: a drive body with a light top.
const QImage& DiskIcon()
{
    static const QImage icon = [] {
        QImage img(128, 128, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient body(0, 40, 0, 100);
        body.setColorAt(0, QColor(200, 204, 210));
        body.setColorAt(1, QColor(120, 124, 132));
        p.setPen(QPen(QColor(70, 72, 78), 3));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(8, 40, 112, 56), 10, 10);
        p.setBrush(QColor(90, 220, 90));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(100, 78), 5, 5);
        return img;
    }();
    return icon;
}

// The bar's gloss: white fading down.
void DrawGloss(QPainter& p, const QRect& r)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(255, 255, 255, 170));
    g.setColorAt(0.5, QColor(255, 255, 255, 40));
    g.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(r, g);
}

// A vertical leader from the label's top up to the tip, with a head when long.
void DrawLeaderArrow(QPainter& p, int x, int tipY, const QRect& label)
{
    // A label that starts above the tip gets no leader, since the line would run the wrong way.
    if (label.y() < tipY)
        return;
    p.setPen(Qt::black);
    p.drawLine(x, label.y(), x, tipY);
    if (label.y() - tipY > 2) {
        p.drawLine(x, tipY, x - 2, tipY + 4);
        p.drawLine(x, tipY, x + 3, tipY + 4);
    }
}

int CentreX(const QRect& r) { return r.x() + r.width() / 2; }

// Leaders of a stacked pair: two arrows when the regions lie apart, else one
// elbow from the lower label to the bar passing the upper label.
void DrawLeaderPair(QPainter& p, QRect upperRegion, const QRect& upper, QRect lowerRegion, const QRect& lower,
                    int tipY)
{
    if (std::abs(CentreX(upperRegion) - CentreX(lowerRegion)) > 5) {
        const int lowerCentre = CentreX(lowerRegion);
        // The lower label's arrow must not cross the upper label, so its region is cut back to the
        // side its centre is on. With an upper label at x 40, 60 wide, and a lower region from 0
        // to 119, the centre 60 lies left of the label's centre 70; the region then ends at 39 and
        // the arrow moves to x 20.
        if (upper.x() - 1 <= lowerCentre && lowerCentre <= upper.x() + upper.width() + 1) {
            if (lowerCentre < CentreX(upper))
                lowerRegion.setRight(std::min(lowerRegion.right(), upper.x() - 1));
            else
                lowerRegion.setLeft(std::max(lowerRegion.left(), upper.x() + upper.width() + 1));
        }
        DrawLeaderArrow(p, CentreX(upperRegion), tipY, upper);
        DrawLeaderArrow(p, CentreX(lowerRegion), tipY, lower);
        return;
    }
    // The elbow climbs at the lower label's outer edge, on the side where its region lies, and a
    // level line joins it to the middle of the upper label's edge.
    const bool right = CentreX(lowerRegion) > CentreX(upperRegion);
    const int x = right ? lower.x() + lower.width() : lower.x();
    DrawLeaderArrow(p, x, tipY, lower);
    const int y = upper.y() + upper.height() / 2;
    p.drawLine(x, y, right ? upper.x() + upper.width() : upper.x(), y);
}

}  // namespace

// Paints each row through the list; the check box is the list's own click.
class CDrivesListView::RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(CDrivesListView* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        list_->DrawItem(*painter, option, index.row());
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(1, kRowHeight);
    }
    // Qt's own check toggle is turned off here, because the box is painted in a place of the
    // list's own; mousePressEvent toggles it from the check area instead.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&) override
    {
        return false;
    }

private:
    CDrivesListView* list_;
};

CDrivesListView::CDrivesListView(QWidget* parent) : QListWidget(parent)
{
    setObjectName(QString::number(kId));
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Starting the timer again while it runs pushes the hiding back, so a held arrow key keeps the
    // balloon up.
    balloonTimer_.setSingleShot(true);
    connect(&balloonTimer_, &QTimer::timeout, this, &CDrivesListView::HideWarning);
    connect(this, &QListWidget::itemChanged, this, &CDrivesListView::OnItemChanged);
}

CDrivesListView::~CDrivesListView()
{
    if (balloon_)
        delete balloon_.data();
}

void CDrivesListView::Initialize()
{
    // The texts are read once; later calls change nothing. Until the first call the labels are
    // painted with their English defaults and no balloon can show.
    if (initialised_)
        return;
    const QStringView section = u"STORAGE_SETUP_NOTEBOOK";
    // DrawItem picks these by position (0 duration, 1 used, 2 data, 3 free, 4 reserved), so the
    // order has to be kept.
    legends_ = {LangText(section, u"txt_duration", QStringLiteral("Duration")),
                LangText(section, u"txt_used", QStringLiteral("Used")),
                LangText(section, u"txt_data", QStringLiteral("Data")),
                LangText(section, u"txt_free", QStringLiteral("Free")),
                LangText(section, u"txt_reserved", QStringLiteral("Reserved"))};
    auto* balloon = new QLabel(this, Qt::ToolTip);
    balloon->setObjectName(QString::number(kBalloonId));
    balloon->setTextFormat(Qt::PlainText);
    balloon->setWordWrap(true);
    balloon->setMaximumWidth(300);
    balloon->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid #767676; padding: 4px; }"));
    balloon->setText(LangText(section, u"msg_warning_title", QStringLiteral("Warning!")) + u'\n' +
                     LangText(section, u"msg_warning_data_loss",
                              QStringLiteral("The appropriate amount of data will be lost as soon as the settings "
                                             "are applied.")));
    balloon->hide();
    balloon_ = balloon;
    initialised_ = true;
}

QWidget* CDrivesListView::Balloon() const { return balloon_; }

// Replaces the records, but a row being dragged keeps the reserve the user has reached, so a
// refresh in the middle of a drag does not make it jump back. Without post, the items stay as they
// were until SyncItems runs.
void CDrivesListView::SetDrives(const std::vector<StorageDiskInfo>& drives, bool post)
{
    {
        std::lock_guard lock(lock_);
        // After a change in the number of drives the dragged index may point at another drive, so
        // its reserve is not carried over.
        if (drives.size() != drives_.size())
            dragRow_ = -1;  // the drag ends without a notification
        const bool keep = dragRow_ >= 0 && static_cast<std::size_t>(dragRow_) < drives_.size();
        const int saved = keep ? drives_[dragRow_].reservedSize : 0;
        drives_ = drives;
        if (keep)
            drives_[dragRow_].reservedSize = saved;
    }
    // Queued, so the items are touched in the list's own thread and after lock_ has been released,
    // whichever thread brought the records.
    if (post)
        QMetaObject::invokeMethod(this, &CDrivesListView::SyncItems, Qt::QueuedConnection);
}

std::vector<StorageDiskInfo> CDrivesListView::GetDrives() const
{
    std::lock_guard lock(lock_);
    return drives_;
}

void CDrivesListView::SyncItems()
{
    // Setting text, flags or check state raises itemChanged; updating_ keeps OnItemChanged from
    // taking these for the user's clicks and emitting DriveChecked.
    updating_ = true;
    const int selected = currentRow();
    setUpdatesEnabled(false);
    {
        std::lock_guard lock(lock_);
        // Only a different count rebuilds the items, and then the selected row and the scroll
        // position are put back by hand, since clear() loses them. With the same count the items
        // are updated in place and keep both.
        if (count() != static_cast<int>(drives_.size())) {
            const int top = verticalScrollBar()->value();
            clear();
            for (const StorageDiskInfo& d : drives_) {
                auto* item = new QListWidgetItem(d.name, this);
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(d.enable ? Qt::Checked : Qt::Unchecked);
                item->setSizeHint(QSize(1, kRowHeight));
            }
            if (selected >= 0 && selected < count())
                setCurrentRow(selected);
            verticalScrollBar()->setValue(top);
        } else {
            for (int i = 0; i < count(); ++i) {
                item(i)->setText(drives_[i].name);
                item(i)->setCheckState(drives_[i].enable ? Qt::Checked : Qt::Unchecked);
            }
        }
    }
    setUpdatesEnabled(true);
    viewport()->update();
    updating_ = false;
}

int CDrivesListView::CurrentDriveRow() const
{
    // Pressing a handle does not select its row, so during a drag the dragged row, not the
    // selection, is the current one. The result is -1 when there is neither.
    if (dragRow_ >= 0)
        return dragRow_;
    const QList<QListWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? -1 : row(sel.front());
}

// Splits a row, in viewport coordinates, from left to right. A row 60 high and 600 wide at x 0
// gets a check area 24 wide, the disk cell at 34, 30 wide, the bar area at 74, 376 wide, and the
// status cell at 460.
CDrivesListView::RowLayout CDrivesListView::LayoutOf(int r) const
{
    RowLayout l;
    const QListWidgetItem* it = item(r);
    if (!it)
        return l;
    l.row = visualItemRect(it);
    const int top = l.row.y();
    const int height = l.row.height();
    l.check = QRect(l.row.x(), top, kCheckArea, height);
    const int iconLeft = l.row.x() + kCheckArea;
    l.disk = QRect(iconLeft + kCellGap, top, height / 2, height);
    const int barLeft = l.disk.x() + l.disk.width() + kCellGap;
    const int rowRight = l.row.x() + l.row.width();
    l.barArea = QRect(barLeft, top, std::max(rowRight - kStatusRoom - barLeft, 0), height);
    l.status = QRect(rowRight - kStatusWidth, top, kStatusWidth, height);
    StorageDiskInfo disk;
    {
        std::lock_guard lock(lock_);
        // A row without a record, as can happen between SetDrives and SyncItems, keeps its outer
        // rectangles but has an empty handle, so it cannot be dragged.
        if (r < 0 || static_cast<std::size_t>(r) >= drives_.size())
            return l;
        disk = drives_[r];
    }
    const storagerules::BarGeometry bar = storagerules::LayoutBar(disk, l.barArea);
    l.labelRegion = QRect(QPoint(bar.reserved.x(), l.barArea.y()), QPoint(bar.reserved.x() + std::max(bar.reserved.width(), 0),
                                                                         bar.inner.y() - 2));
    // Without a scale, pixels cannot be turned into MB, so the row gets no handle.
    if (bar.mbPerPixel > 0)
        l.handle = storagerules::HandleRect(bar.reserved.x(), l.labelRegion.bottom());
    return l;
}

void CDrivesListView::DrawItem(QPainter& p, const QStyleOptionViewItem& option, int r) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect row = option.rect;
    p.save();
    p.fillRect(row, !isEnabled() ? kDisabled : selected ? kSelected : kRow);
    const int bottom = row.y() + row.height();
    p.setPen(kSeparator);
    p.drawLine(row.x(), bottom - 1, row.x() + row.width(), bottom - 1);
    if (!selected) {
        p.setPen(kLight);
        p.drawLine(row.x(), bottom - 2, row.x() + row.width(), bottom - 2);
    }

    // The records stay as they are while the row is painted.
    std::lock_guard lock(lock_);
    if (r < 0 || static_cast<std::size_t>(r) >= drives_.size()) {
        p.restore();
        return;
    }
    const StorageDiskInfo disk = drives_[r];
    // LayoutOf locks lock_ again on the same thread, so lock_ has to be a recursive mutex; with a
    // plain one, painting could hang here.
    const RowLayout l = LayoutOf(r);
    const QRect rowOffset = l.row;
    // The painter may have another origin than the viewport, so the rectangles are moved from the
    // row's place in the list to the one given in option.
    const QPoint shift = row.topLeft() - rowOffset.topLeft();
    const auto at = [&shift](QRect rect) { return rect.translated(shift); };

    // Check box.
    QStyleOptionButton check;
    check.rect = QRect(0, 0, 16, 16);
    check.rect.moveCenter(at(l.check).center());
    check.state = (disk.enable ? QStyle::State_On : QStyle::State_Off) |
                  (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &p, this);

    // Disk cell: icon, name above it, size below it.
    const QRect cell = at(l.disk);
    const QRect square(cell.x(), cell.y() + (cell.height() - cell.width()) / 2, cell.width(), cell.width());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(square, DiskIcon());
    p.setPen(Qt::black);
    const QFontMetrics fm = p.fontMetrics();
    const QString name = storagerules::DisplayName(disk.name);
    const int nameWidth = fm.horizontalAdvance(name);
    const int nameX = nameWidth > cell.width() ? cell.x() : cell.x() + (cell.width() - nameWidth) / 2;
    const int nameY = cell.y() + (square.y() - cell.y() - fm.height()) / 2 + 2;
    p.drawText(QRect(nameX, nameY, std::max(nameWidth, cell.width()), fm.height()), Qt::AlignLeft | Qt::AlignTop, name);
    const QRect sizeRect(cell.x() - kCellGap, square.y() + square.height() - 2, cell.width() + 2 * kCellGap,
                         cell.y() + cell.height() - (square.y() + square.height() - 2));
    p.drawText(sizeRect, Qt::AlignCenter, storagerules::DiskSizeText(Mb(disk.totalSize)));

    // Capacity bar.
    const QRect area = at(l.barArea);
    if (area.width() > 0) {
        const storagerules::BarGeometry g = storagerules::LayoutBar(disk, area);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(g.bar.adjusted(0, 0, -1, -1));
        p.setPen(Qt::NoPen);
        // The order matters: each fill covers the ones before it, so the overlap has to come last
        // to stay visible over data and reserve.
        p.fillRect(g.occupied, kOtherUsed);
        p.fillRect(g.data, kData);
        p.fillRect(g.reserved, kReserved);
        if (!g.overlap.isEmpty())
            p.fillRect(g.overlap, kOverlap);
        DrawGloss(p, g.occupied);
        QRect reserveGloss = g.reserved;
        if (!g.overlap.isEmpty())
            reserveGloss.setLeft(g.overlap.x() + g.overlap.width());
        DrawGloss(p, reserveGloss);

        // Labels below the bar.
        const QString used = storagerules::SizeLabel(
            legends_.value(1, QStringLiteral("Used")), Mb(disk.totalSize) - Mb(disk.usedSize) - Mb(disk.freeSize));
        const QString data = storagerules::SizeLabel(legends_.value(2, QStringLiteral("Data")), Mb(disk.usedSize));
        const QString free = storagerules::SizeLabel(legends_.value(3, QStringLiteral("Free")), Mb(disk.freeSize));
        const auto size = [&fm](const QString& t) { return QSize(fm.horizontalAdvance(t), fm.height()); };
        const storagerules::BarLabels labels =
            storagerules::LayoutBarLabels(g, area, size(used), size(data), size(free));
        const int tip = g.bar.y() + g.bar.height() + 2;
        p.setPen(Qt::black);
        const std::pair<const storagerules::BarLabel*, const QString*> all[] = {
            {&labels.used, &used}, {&labels.data, &data}, {&labels.free, &free}};
        for (const auto& [label, text] : all) {
            if (label->shown)
                p.drawText(label->text, Qt::AlignLeft | Qt::AlignTop, *text);
        }
        // Data is the upper label in either pair; a shown label that is not paired gets an arrow
        // of its own below.
        if (labels.used.paired && labels.data.paired)
            DrawLeaderPair(p, labels.data.region, labels.data.text, labels.used.region, labels.used.text, tip);
        else if (labels.data.paired && labels.free.paired)
            DrawLeaderPair(p, labels.data.region, labels.data.text, labels.free.region, labels.free.text, tip);
        for (const auto& [label, text] : all) {
            if (label->shown && !label->paired)
                DrawLeaderArrow(p, CentreX(label->region), tip, label->text);
        }

        // The reserve's label on a fading patch, and its handle.
        const QRect region = at(l.labelRegion);
        const QString reserved =
            storagerules::SizeLabel(legends_.value(4, QStringLiteral("Reserved")),
                                    disk.reservedSize < 0 ? 0u : Mb(disk.reservedSize));
        const QRect text = storagerules::ReservedLabelRect(region, g.inner, size(reserved));
        const QRect patch = text.adjusted(-kPatchEdge, -4, kPatchEdge, 4);
        QColor under = !isEnabled() ? kDisabled : selected ? kSelected : kRow;
        QLinearGradient fade(patch.topLeft(), patch.topRight());
        // The patch fades over 20 pixels at each end: a text 100 wide gives a patch of 140, solid
        // from about 0.14 to 0.86. The bounds at 0.5 keep the two inner stops from crossing.
        const double edge = patch.width() > 0 ? static_cast<double>(kPatchEdge) / patch.width() : 0.5;
        QColor clear = under;
        clear.setAlpha(0);
        fade.setColorAt(0, clear);
        fade.setColorAt(std::min(edge, 0.5), under);
        fade.setColorAt(std::max(1 - edge, 0.5), under);
        fade.setColorAt(1, clear);
        p.fillRect(patch, fade);
        p.setPen(Qt::black);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop, reserved);
        // The same test as in LayoutOf, so a handle is drawn just where one can be dragged.
        if (g.mbPerPixel > 0) {
            const int x = region.x();
            const int y = region.y() + region.height();
            QPainterPath handle;
            handle.moveTo(x - 3, y - 7);
            handle.lineTo(x, y);
            handle.lineTo(x + 3, y - 7);
            handle.lineTo(x, y - 4);
            handle.lineTo(x - 3, y - 7);
            p.drawPath(handle);
            p.drawLine(x, y, x, y - 4);
            p.drawLine(x - 2, y - 4, x + 2, y - 4);
        }
    }

    // Status cell.
    const QRect status = at(l.status);
    const QStringView section = u"RECORD_SETUP_NOTEBOOK";
    p.setPen(Qt::black);
    switch (storagerules::StatusOf(disk)) {
    case storagerules::StatusKind::InitFailed:
        p.drawText(status, Qt::AlignCenter | Qt::TextWordWrap,
                   LangText(section, u"string-e-initialization-failed", QStringLiteral("Drive initialization failed")));
        break;
    case storagerules::StatusKind::DriveError:
        p.drawText(status, Qt::AlignCenter | Qt::TextWordWrap,
                   LangText(section, u"string-e-error-on-drive", QStringLiteral("Error on drive")));
        break;
    case storagerules::StatusKind::Initializing:
    case storagerules::StatusKind::Duration: {
        const bool initializing = storagerules::StatusOf(disk) == storagerules::StatusKind::Initializing;
        const QString body = initializing ? QStringLiteral("Initialized...\n") : storagerules::SplitDuration(disk.duration);
        const QString legend = legends_.value(0, QStringLiteral("Duration"));
        const QRect bodyBox = fm.boundingRect(status, Qt::AlignHCenter | Qt::TextWordWrap, body);
        // Legend and body are centred as one block: with a line height of 16, a body of 32 and a
        // cell of 80, the block is 48 high and starts 16 down.
        const int blockHeight = fm.height() + bodyBox.height();
        const int y = status.y() + (status.height() - blockHeight) / 2;
        p.drawText(QRect(status.x(), y, status.width(), fm.height()), Qt::AlignLeft | Qt::AlignTop, legend);
        p.drawText(QRect(status.x(), y + fm.height(), status.width(), bodyBox.height()),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, body);
        break;
    }
    }
    p.restore();
}

// Both a click on the box and the space bar arrive here through the item, so the record is changed
// in one place. The signal goes out after this function's lock is released, so a slow slot does
// not hold up another thread that wants the records.
void CDrivesListView::OnItemChanged(QListWidgetItem* it)
{
    if (updating_ || !it)
        return;
    const int r = row(it);
    const bool checked = it->checkState() == Qt::Checked;
    {
        std::lock_guard lock(lock_);
        if (r < 0 || static_cast<std::size_t>(r) >= drives_.size())
            return;
        drives_[r].enable = checked ? 1 : 0;
    }
    emit DriveChecked(r, checked);
}

// Shows the balloon only while the bar has an overlap, with its bottom edge at the middle of that
// overlap. It starts no timer itself: the callers do, a key step at once and a drag on release.
void CDrivesListView::ShowWarningFor(int r)
{
    if (!balloon_)
        return;
    StorageDiskInfo disk;
    {
        std::lock_guard lock(lock_);
        if (r < 0 || static_cast<std::size_t>(r) >= drives_.size()) {
            HideWarning();
            return;
        }
        disk = drives_[r];
    }
    const storagerules::BarGeometry g = storagerules::LayoutBar(disk, LayoutOf(r).barArea);
    if (g.overlap.isEmpty()) {
        HideWarning();
        return;
    }
    balloon_->adjustSize();
    const QPoint centre = viewport()->mapToGlobal(g.overlap.center());
    balloon_->move(centre - QPoint(balloon_->width() / 2, balloon_->height()));
    balloon_->show();
}

void CDrivesListView::HideWarning()
{
    if (balloon_)
        balloon_->hide();
}

void CDrivesListView::StepAllocation(bool left, bool shift)
{
    // A step during a drag would be lost, because the next move works out the reserve from the
    // press again.
    if (dragRow_ >= 0)
        return;
    const int r = CurrentDriveRow();
    int amount = 0;
    {
        std::lock_guard lock(lock_);
        if (r < 0 || static_cast<std::size_t>(r) >= drives_.size())
            return;
        amount = storagerules::StepReserve(drives_[r], left, shift);
        drives_[r].reservedSize = amount;
    }
    emit AllocationChanged(r, amount);
    // Painted at once and not on a later pass of the event loop, so each step shows while a key is
    // held down.
    viewport()->repaint(LayoutOf(r).row);
    ShowWarningFor(r);
    balloonTimer_.start(kBalloonMs);
}

void CDrivesListView::UpdateDragAllocation(const QPoint& pos, bool shift)
{
    if (!cursorSet_) {
        viewport()->setCursor(Qt::SizeHorCursor);
        cursorSet_ = true;
    }
    {
        std::lock_guard lock(lock_);
        if (static_cast<std::size_t>(dragRow_) >= drives_.size())
            return;
        StorageDiskInfo& d = drives_[dragRow_];
        // Worked out from the amount, position and scale at the press, not from the last move, so
        // rounding does not add up over many small moves.
        d.reservedSize = storagerules::DragReserve(d, pressAmount_, pressPos_.x(), pos.x(), dragMbPerPixel_, shift);
    }
    viewport()->update(LayoutOf(dragRow_).row);
    ShowWarningFor(dragRow_);
}

void CDrivesListView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QListWidgetItem* it = itemAt(pos);
    const int r = it ? row(it) : -1;
    if (event->button() == Qt::LeftButton && r >= 0) {
        const RowLayout l = LayoutOf(r);
        // The handle is tested first and the base class is not called for it, so grabbing a handle
        // leaves the selection as it is.
        if (!l.handle.isEmpty() && l.handle.contains(pos)) {
            std::lock_guard lock(lock_);
            if (static_cast<std::size_t>(r) < drives_.size()) {
                dragRow_ = r;
                pressPos_ = pos;
                pressAmount_ = drives_[r].reservedSize < 0 ? 0 : drives_[r].reservedSize;
                dragMbPerPixel_ = storagerules::LayoutBar(drives_[r], l.barArea).mbPerPixel;
                event->accept();
                return;
            }
        }
        if (l.check.contains(pos) && isEnabled()) {
            // The base class runs first to select the row; the toggle then reaches the record
            // through OnItemChanged.
            QListWidget::mousePressEvent(event);
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return;
        }
    }
    dragRow_ = -1;
    QListWidget::mousePressEvent(event);
}

void CDrivesListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dragRow_ >= 0) {
        UpdateDragAllocation(pos, event->modifiers() & Qt::ShiftModifier);
        return;
    }
    bool overHandle = false;
    for (int r = 0; r < count() && !overHandle; ++r)
        overHandle = LayoutOf(r).handle.contains(pos);
    // cursorSet_ remembers which cursor is on, so it is changed only when the mouse enters or
    // leaves a handle and not on each move.
    if (overHandle && !cursorSet_) {
        viewport()->setCursor(Qt::SizeHorCursor);
        cursorSet_ = true;
    } else if (!overHandle && cursorSet_) {
        viewport()->unsetCursor();
        cursorSet_ = false;
    }
}

void CDrivesListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragRow_ >= 0) {
        const int r = dragRow_;
        int amount = 0;
        {
            std::lock_guard lock(lock_);
            amount = static_cast<std::size_t>(r) < drives_.size() ? drives_[r].reservedSize : 0;
        }
        // The drag ends before the signal goes out, so a slot that calls SetDrives has its values
        // taken as they are, not replaced by the dragged amount.
        dragRow_ = -1;
        pressPos_ = QPoint(-1, -1);
        if (!LayoutOf(r).handle.contains(event->position().toPoint()) && cursorSet_) {
            viewport()->unsetCursor();
            cursorSet_ = false;
        }
        balloonTimer_.start(kBalloonMs);
        emit AllocationChanged(r, amount);
    }
    QListWidget::mouseReleaseEvent(event);
}

void CDrivesListView::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and right stop here and do not reach the base class: they change the reserve, not
        // the view.
        StepAllocation(event->key() == Qt::Key_Left, shift);
        return;
    case Qt::Key_Space:
        if (QListWidgetItem* it = currentItem(); it && isEnabled())
            it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    // These keys can move the selection or the view, so the old row's balloon is hidden before the
    // base class handles them.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: HideWarning(); break;
    default: break;
    }
    QListWidget::keyPressEvent(event);
}

void CDrivesListView::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // The bar's width follows the row's width, so the rows have to be drawn again in full.
    viewport()->update();
}

void CDrivesListView::scrollContentsBy(int dx, int dy)
{
    // The balloon is placed in screen coordinates and would not move along with its row.
    HideWarning();
    QListWidget::scrollContentsBy(dx, dy);
}
