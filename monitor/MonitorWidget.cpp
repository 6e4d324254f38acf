/*
 * Shows the status grid above the log grid on a coloured panel. The two models come from outside;
 * the widget attaches a view and a cell delegate to each and paints the panel and the two titles
 * itself. Row changes reach the views through the models' signals, and new log rows also run
 * FollowNewLogRows(), which scrolls to the latest. In the other direction, a double-click in the
 * status grid is caught by the event filter and leaves as RecorderChosen with the selected row.
 */
#include "monitor/MonitorWidget.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "monitor/MonitorModels.h"
#include "monitor/MonitorTexts.h"
#include "monitor/StatusImages.h"

namespace {

const QColor kPanelColor(41, 63, 118);
const QColor kGridColor(218, 222, 231);

constexpr int kTitleTop = 5;
// These offsets depend on each other: the status grid ends at 30 + 400 = 430, the log title
// follows at 435 and the log grid at 460.
constexpr int kStatusTop = 30;
constexpr int kStatusHeight = 400;
constexpr int kLogTitleTop = 435;
constexpr int kLogTop = 460;

constexpr int kIconX = 3;
constexpr int kIconTextX = 25;
constexpr int kTextX = 5;

// Every cell drawn as one line of text on the grid colour; the connection
// column of the status grid with its status image first.
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(bool statusGrid, QObject* parent) : QStyledItemDelegate(parent), statusGrid_(statusGrid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        const QPalette& pal = option.palette;
        p->save();
        p->fillRect(option.rect, selected ? pal.color(QPalette::Highlight) : kGridColor);
        QColor text = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText);
        // Being disabled overrides the text colour chosen above, while a selected row keeps its
        // highlighted background.
        if (!enabled)
            text = pal.color(QPalette::Disabled, QPalette::Text);
        p->setPen(text);
        int x = kTextX;
        if (statusGrid_ && index.column() == kColStatus) {
            const QVariant icon = index.data(kStatusIconRole);
            // StatusIcon::None arrives as a valid -1, so both tests are needed. Without an image
            // the text starts at 5 pixels. With one, a cell whose left edge is at 100 has the
            // image at 103 and the text from 125.
            if (icon.isValid() && icon.toInt() >= 0) {
                const QImage image = StatusImage(icon.toInt());
                p->drawImage(QPoint(option.rect.left() + kIconX, option.rect.top()), image);
                x = kIconTextX;
            }
        }
        const QRect area = option.rect.adjusted(x, 0, -1, 0);
        // Long texts are cut at the cell's edge; save() and restore() keep the clip from reaching
        // the next cell.
        p->setClipRect(area);
        p->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
        p->restore();
    }

private:
    bool statusGrid_;
};

}  // namespace

MonitorWidget::MonitorWidget(StatusModel* status, LogModel* log, QWidget* parent)
    : QWidget(parent), status_(status), log_(log)
{
    setObjectName(QStringLiteral("104"));
    setAutoFillBackground(false);
    statusGrid_ = MakeGrid(kStatusGridId);
    statusGrid_->setModel(status_);
    statusGrid_->setItemDelegate(new CellDelegate(true, statusGrid_));
    logGrid_ = MakeGrid(kLogGridId);
    logGrid_->setModel(log_);
    logGrid_->setItemDelegate(new CellDelegate(false, logGrid_));
    // One width per column in the order of StatusColumn, and below of LogColumn. The loops run to
    // the column counts, so a new column needs a width here. The widths are set after setModel()
    // because a header ignores sizes for sections it does not have yet.
    const int statusWidths[] = {30, 100, 100, 50, 255, 100, 120, 250, 60, 60, 60, 70};
    for (int c = 0; c < kStatusColumnCount; ++c)
        statusGrid_->setColumnWidth(c, statusWidths[c]);
    const int logWidths[] = {30, 550, 100, 100, 120, 200};
    for (int c = 0; c < kLogColumnCount; ++c)
        logGrid_->setColumnWidth(c, logWidths[c]);

    // The filter goes on the viewport, as that is the widget of a table view that receives the
    // mouse events.
    statusGrid_->viewport()->installEventFilter(this);
    // Connected after setModel(), so the view has handled the insertion before FollowNewLogRows()
    // scrolls to the new row.
    connect(log_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FollowNewLogRows(first, last); });
    resize(568, 343);  // the dialog's 284 x 171 units
    // Qt delays the resize event of a hidden widget until it is shown, so the grids are placed
    // here directly.
    LayOut();
}

QTableView* MonitorWidget::MakeGrid(int id)
{
    auto* grid = new QTableView(this);
    grid->setObjectName(QString::number(id));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // Leaves the status image 2 pixels of room in the row height.
    grid->verticalHeader()->setDefaultSectionSize(kStatusImageSize + 2);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grid->horizontalHeader()->setStretchLastSection(false);
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Base, kGridColor);
    pal.setColor(QPalette::AlternateBase, kGridColor);
    grid->setPalette(pal);
    return grid;
}

void MonitorWidget::LayOut()
{
    const QRect r = rect();
    statusGrid_->setGeometry(r.left(), r.top() + kStatusTop, r.width(), kStatusHeight);
    // Below a height of 460 the log grid gets no height: at the initial 343 the difference is -117
    // and becomes 0.
    logGrid_->setGeometry(r.left(), r.top() + kLogTop, r.width(), std::max(0, r.height() - kLogTop));
    statusGrid_->viewport()->update();
    logGrid_->viewport()->update();
}

void MonitorWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void MonitorWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanelColor);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(20);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kGridColor);
    // Holding one snapshot for both titles keeps them in the same language even when the texts are
    // replaced meanwhile. A new language appears with the next repaint.
    const auto texts = CurrentMonitorTexts();
    const QFontMetrics metrics(title);
    for (const auto& [text, top] : {std::pair{(*texts)[MonText::NvrTitle], kTitleTop},
                                    std::pair{(*texts)[MonText::LogTitle], kLogTitleTop}}) {
        const QRect box(3, top, metrics.horizontalAdvance(text) + 1, metrics.height());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

bool MonitorWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == statusGrid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // the selected row counts, wherever the double-click was
        const QModelIndexList rows = statusGrid_->selectionModel()->selectedRows();
        if (!rows.isEmpty()) {
            // Stays true while directly connected slots run, since emit returns after they have
            // finished.
            handling_ = true;
            emit RecorderChosen(rows.first().row());
            handling_ = false;
        }
        // The double-click ends here, with or without a selected row, and the table view does not
        // see it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The first inserted row does not matter: for a batch of rows 5 to 6, row 6 becomes current.
// NoUpdate leaves a row the user has selected as it is.
void MonitorWidget::FollowNewLogRows(int, int last)
{
    const QModelIndex newest = log_->index(last, 0);
    // the newest row gets the focus, not the selection
    logGrid_->selectionModel()->setCurrentIndex(newest, QItemSelectionModel::NoUpdate);
    logGrid_->scrollTo(newest);
}
