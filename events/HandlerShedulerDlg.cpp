/*
 * Lets the user pick, add, delete and rename schedules in a list and paint the hours of one of
 * them in a grid. A selection only starts a short timer; when it fires, the hours of the schedule
 * shown so far go back into the list's data and the new ones are loaded, so the shown index can
 * lag behind the selected row. Mouse events on the grid change the page's cell model alone, until
 * that model is stored into the schedule. Renaming opens an edit field over the row and watches
 * the whole application's events until the name is taken or dropped. Schedules and edit right must
 * be set before the window is built.
 */
#include "events/HandlerShedulerDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"

using dlgitem::Make;

namespace {

constexpr QStringView kHandlerShedulerDlgSection = u"EVENT_SOURCE_NOTEBOOK";

// The same index d picks a row of the schedule's bits and its label, so both tables must have the
// same length.
static_assert(HandlerSchedule::kRows == kShortDayLabels.size());
constexpr const auto& kDayLabels = kShortDayLabels;
using DayLabel = ShortDayLabel;

// The gap between cells is part of this pitch: a cell's own rectangle is one pixel smaller on each
// side, so 16 by 16 pixels.
constexpr int kCellWidth = 18;
constexpr int kCellHeight = 18;

// A colour square of the legend.
class Swatch : public QWidget {
public:
    Swatch(QWidget* parent, QRgb colour) : QWidget(parent), colour_(colour) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(colour_));
        p.setPen(Qt::black);
        // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom edges, so
        // it is shrunk by one to stay inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QRgb colour_;
};

}  // namespace

// The label is created and laid out even when it is not shown. The caller gets it back because it
// has to enable it again after disabling the page's children.
QLabel* AddNoPrivilegeNotice(QWidget& page, QBoxLayout& layout, int id, const QString& login, bool shown)
{
    auto* notice = dlgitem::Label(&page, id, handlersheet::NoPrivilegeText(login));
    QPalette red = notice->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    notice->setPalette(red);
    notice->setVisible(shown);
    layout.addWidget(notice);
    return notice;
}

// ---- The grid ---------------------------------------------------------------------------

class CHandlerShedulerDlg::GridWidget : public QWidget {
public:
    // Gives the page's grid_ its cell rectangles, which painting and hit testing both use, so they
    // must match this widget's fixed size. Hour 2 of row 1 starts at (36, 18) and, one pixel in on
    // each side, covers 16 by 16 pixels from (37, 19).
    GridWidget(CHandlerShedulerDlg& page, QWidget* parent) : QWidget(parent), page_(page)
    {
        setObjectName(QStringLiteral("grid"));
        setFixedSize(kCellWidth * handlersheet::ScheduleGrid::kHours, kCellHeight * handlersheet::ScheduleGrid::kRows);
        for (int h = 0; h < handlersheet::ScheduleGrid::kHours; ++h)
            for (int d = 0; d < handlersheet::ScheduleGrid::kRows; ++d)
                page_.grid_.SetRect(h, d, QRect(h * kCellWidth, d * kCellHeight, kCellWidth, kCellHeight)
                                              .adjusted(1, 1, -1, -1));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // This background stays visible in the gaps between the cells and so forms the grid lines.
        p.fillRect(rect(), palette().color(QPalette::Mid));
        for (int h = 0; h < handlersheet::ScheduleGrid::kHours; ++h)
            for (int d = 0; d < handlersheet::ScheduleGrid::kRows; ++d)
                p.fillRect(page_.grid_.Rect(h, d), QColor::fromRgb(page_.grid_.Value(h, d) ? kOnColour : kOffColour));
        // The band is drawn last, over the cells. Their colours still show the old values during a
        // drag, since values change only on release.
        if (page_.dragging_) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = page_.band_;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            page_.GridPressed(e->position().toPoint());
    }
    // No button test is needed here: GridMoved ignores every move outside a drag that GridPressed
    // has started.
    void mouseMoveEvent(QMouseEvent* e) override { page_.GridMoved(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            page_.GridReleased(e->position().toPoint());
    }

private:
    CHandlerShedulerDlg& page_;
};

// ---- The grid with its labels ---------------------------------------------------------------

namespace {

// The hour labels over the grid's columns and the day labels beside its rows,
// placed with the cells: each day label is as tall as its row and level with
// it, whatever room the page has (the table keeps its size; the page scrolls).
class ScheduleTable : public QWidget {
public:
    explicit ScheduleTable(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("schedule table")); }

    // The grid must already have its final size, because the labels are placed from its width and
    // height. The pointers are only kept here; the widgets belong to their Qt parents.
    void SetParts(QLabel* corner, std::vector<QLabel*> hours, std::vector<QLabel*> days, QWidget* grid)
    {
        corner_ = corner;
        hours_ = std::move(hours);
        days_ = std::move(days);
        grid_ = grid;
        Arrange();
    }

    // Again whenever a label's text or font changes its size.
    void Arrange()
    {
        // A layout request can arrive before SetParts has handed over the widgets.
        if (!grid_)
            return;
        int labelWidth = 0;
        for (QLabel* day : days_)
            labelWidth = std::max(labelWidth, day->sizeHint().width());
        labelWidth += kLabelGap;
        int headerHeight = 0;
        for (QLabel* hour : hours_)
            headerHeight = std::max(headerHeight, hour->sizeHint().height());
        // The cell size is worked out from the grid and the label counts: 432 pixels over 24 hour
        // labels give 18 pixels each. The lower bound of 1 prevents a division by zero when there
        // are no labels.
        const int cellWidth = grid_->width() / std::max<int>(1, static_cast<int>(hours_.size()));
        const int cellHeight = grid_->height() / std::max<int>(1, static_cast<int>(days_.size()));
        corner_->setGeometry(0, 0, labelWidth, headerHeight);
        for (std::size_t h = 0; h < hours_.size(); ++h)
            hours_[h]->setGeometry(labelWidth + static_cast<int>(h) * cellWidth, 0, cellWidth, headerHeight);
        for (std::size_t d = 0; d < days_.size(); ++d)
            days_[d]->setGeometry(0, headerHeight + static_cast<int>(d) * cellHeight, labelWidth, cellHeight);
        grid_->move(labelWidth, headerHeight);
        // The size follows the day labels' width, so longer texts widen the table and move the
        // grid to the right instead of squeezing the cells.
        setFixedSize(labelWidth + grid_->width(), headerHeight + grid_->height());
    }

protected:
    bool event(QEvent* e) override
    {
        // A label laid out anew (its text set) asks its parent for room.
        if (e->type() == QEvent::LayoutRequest)
            Arrange();
        return QWidget::event(e);
    }

private:
    static constexpr int kLabelGap = 4;
    QLabel* corner_ = nullptr;
    std::vector<QLabel*> hours_;
    std::vector<QLabel*> days_;
    QWidget* grid_ = nullptr;
};

}  // namespace

// ---- The rename editor's keys and clicks ------------------------------------------------

class CHandlerShedulerDlg::RenameFilter : public QObject {
public:
    explicit RenameFilter(CHandlerShedulerDlg& page) : page_(page) {}

protected:
    // Installed on the application, so it sees the events of every object in the program.
    // Returning true swallows an event, which is why everything passes untouched while no editor
    // is open.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QLineEdit* editor = page_.rename_.data();
        if (!editor)
            return false;
        const bool inEditor = watched == editor;
        switch (event->type()) {
        case QEvent::KeyPress: {
            if (!inEditor)
                return false;
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape) {
                // Swallowing the key keeps Escape from reaching the surrounding dialog, where it
                // would normally mean Cancel.
                page_.FinishRename(false);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The result is ignored on purpose: a refused name leaves the editor open, and
                // Enter must not reach the dialog's default button in either case.
                page_.FinishRename(true);
                return true;
            }
            if (key == Qt::Key_F4 && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier))
                return true;
            return false;
        }
        case QEvent::MouseButtonPress: {
            const auto button = static_cast<QMouseEvent*>(event)->button();
            // Qt offers a mouse event to the window object before the widget under the pointer.
            // That object is no widget and must be let through, or even a click inside the editor
            // would count as a click elsewhere.
            if (inEditor || !watched->isWidgetType() || (button != Qt::LeftButton && button != Qt::RightButton))
                return false;
            page_.FinishRename(true);
            return true;  // the click only ends the rename
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // Reached only while the editor is still open, for instance after a click elsewhere
            // with a refused name; the rest of that click is then swallowed too.
            return !inEditor && watched->isWidgetType();
        default:
            return false;
        }
    }

private:
    CHandlerShedulerDlg& page_;
};

// ---- The page ----------------------------------------------------------------------------

CHandlerShedulerDlg::CHandlerShedulerDlg() : PropertyPage(IDD)
{
    SetTitle(QStringLiteral("Schedule setup"));
}

// Torn down here, while this class's members still exist: from the base class destructor a virtual
// call would no longer reach OnDestroyWindow of this class.
CHandlerShedulerDlg::~CHandlerShedulerDlg() { DestroyWindow(); }

// Does not touch the list widget, which OnInitDialog fills. Resetting current_ cuts the link
// between the old grid contents and the new schedules, whose indices may mean something else.
void CHandlerShedulerDlg::SetSchedules(HandlerScheduleList schedules)
{
    schedules_ = std::move(schedules);
    current_ = -1;
}

void CHandlerShedulerDlg::SetCanEdit(bool canEdit, const QString& login)
{
    canEdit_ = canEdit;
    login_ = login;
}

// Builds the controls, then sets their texts, then connects the signals, and only then fills the
// list and decides what is enabled. current_ starts at -1, so the grid stays empty until the first
// delayed show.
void CHandlerShedulerDlg::OnInitDialog(QWidget& window)
{
    current_ = -1;
    dragging_ = false;
    grid_.Clear();
    auto* layout = new QVBoxLayout(&window);

    QLabel* noRight = AddNoPrivilegeNotice(window, *layout, IDC_NO_RIGHT, login_, !canEdit_);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(dlgitem::Label(&window, IDC_TXT_LIST, QStringLiteral("Schedule list")));
    list_ = Make<QTreeWidget>(&window, IDC_LIST);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tree's own item editing is off because StartRename opens its own editor, which checks
    // the name before it is taken.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHeaderLabels({LangText(kHandlerShedulerDlgSection, u"grid_no", QStringLiteral("No")),
                            LangText(kHandlerShedulerDlgSection, u"grid_name", QStringLiteral("Name"))});
    list_->setColumnWidth(0, 40);
    list_->header()->setStretchLastSection(true);
    left->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = Make<QPushButton>(&window, IDC_ADD);
    add->setText(QStringLiteral("Add"));
    delete_ = Make<QPushButton>(&window, IDC_DELETE);
    delete_->setText(QStringLiteral("Delete"));
    buttons->addWidget(add);
    buttons->addWidget(delete_);
    left->addLayout(buttons);
    top->addLayout(left, 1);

    auto* legend = dlgitem::Box(&window, IDC_GROUP_LEGEND, QStringLiteral("Legend"));
    auto* legendLayout = new QGridLayout(legend);
    legendLayout->addWidget(new Swatch(legend, kOffColour), 0, 0);
    legendLayout->addWidget(dlgitem::Label(legend, IDC_LEGEND_OFF, QStringLiteral("Off")), 0, 1);
    legendLayout->addWidget(new Swatch(legend, kOnColour), 1, 0);
    legendLayout->addWidget(dlgitem::Label(legend, IDC_LEGEND_ON, QStringLiteral("On")), 1, 1);
    on_ = Make<QRadioButton>(legend, IDC_ON);
    on_->setText(QStringLiteral("On"));
    off_ = Make<QRadioButton>(legend, IDC_OFF);
    off_->setText(QStringLiteral("Off"));
    on_->setChecked(true);
    legendLayout->addWidget(on_, 2, 0, 1, 2);
    legendLayout->addWidget(off_, 3, 0, 1, 2);
    top->addWidget(legend);
    layout->addLayout(top, 1);

    auto* box = dlgitem::Box(&window, IDC_GROUP_SCHEDULE, QStringLiteral("Event handler schedule"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(dlgitem::Label(box, IDC_TXT_HANDLING, QStringLiteral("Handling events")));
    auto* table = new ScheduleTable(box);
    QLabel* corner = dlgitem::Label(table, IDC_CORNER, QString());
    std::vector<QLabel*> hours;
    for (int h = 0; h < handlersheet::ScheduleGrid::kHours; ++h) {
        // Hours are padded to two digits, so hour 7 reads 07. The ids run on from IDC_FIRST_HOUR
        // in the order of the grid's columns.
        auto* label = dlgitem::Label(table, IDC_FIRST_HOUR + h, QStringLiteral("%1").arg(h, 2, 10, QChar(u'0')));
        label->setAlignment(Qt::AlignCenter);
        hours.push_back(label);
    }
    std::vector<QLabel*> days;
    for (int d = 0; d < HandlerSchedule::kRows; ++d) {
        const DayLabel& day = kDayLabels[static_cast<std::size_t>(d)];
        auto* label = dlgitem::Label(table, IDC_FIRST_DAY + d, day.text.toString());
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        days.push_back(label);
    }
    gridWidget_ = new GridWidget(*this, table);
    // Comes after the grid's construction, since the table arranges its labels from the size the
    // grid sets there.
    table->SetParts(corner, std::move(hours), std::move(days), gridWidget_);
    boxLayout->addWidget(table, 0, Qt::AlignLeft);
    layout->addWidget(box);

    // Texts.
    SetDlgItemLangText(&window, IDC_TXT_LIST, kHandlerShedulerDlgSection, u"txt_shedule_list", QString());
    SetDlgItemLangText(&window, IDC_GROUP_SCHEDULE, kHandlerShedulerDlgSection, u"group_event_handler_schedule",
                       QString());
    SetDlgItemLangText(&window, IDC_GROUP_LEGEND, kHandlerShedulerDlgSection, u"group_legend", QString());
    SetDlgItemLangText(&window, IDC_TXT_HANDLING, kHandlerShedulerDlgSection, u"txt_handling_events", QString());
    SetDlgItemLangText(&window, IDC_ADD, u"COMMON", u"add", QString());
    SetDlgItemLangText(&window, IDC_DELETE, u"COMMON", u"delete", QString());
    for (int id : {int(IDC_ON), int(IDC_LEGEND_ON)})
        SetDlgItemLangText(&window, id, u"COMMON", u"on", QString());
    for (int id : {int(IDC_OFF), int(IDC_LEGEND_OFF)})
        SetDlgItemLangText(&window, id, u"COMMON", u"off", QString());
    for (int d = 0; d < HandlerSchedule::kRows; ++d)
        SetDlgItemLangText(&window, IDC_FIRST_DAY + d, u"RECORD_SETUP_NOTEBOOK",
                           kDayLabels[static_cast<std::size_t>(d)].key, QString());

    // Both timers are children of the window and end with it. Each is single-shot, and starting it
    // again restarts the delay, so running quickly through the list loads only the row where the
    // selection comes to rest.
    showTimer_ = new QTimer(&window);
    showTimer_->setSingleShot(true);
    QObject::connect(showTimer_, &QTimer::timeout, &window, [this] { ShowSelectedSchedule(); });
    renameTimer_ = new QTimer(&window);
    renameTimer_->setSingleShot(true);
    QObject::connect(renameTimer_, &QTimer::timeout, &window, [this] { StartRename(); });
    QObject::connect(list_, &QTreeWidget::itemSelectionChanged, &window,
                     [this] { showTimer_->start(kShowDelayMs); });
    // The rename delay (60 ms) is longer than the show delay (50 ms), so a schedule selected by
    // the same double click is normally in the grid before the editor opens.
    QObject::connect(list_, &QTreeWidget::itemDoubleClicked, &window, [this] {
        if (canEdit_)
            renameTimer_->start(kRenameDelayMs);
    });
    QObject::connect(add, &QPushButton::clicked, &window, [this] { OnAdd(); });
    QObject::connect(delete_, &QPushButton::clicked, &window, [this] { OnDelete(); });

    FillList();
    if (!schedules_.empty())
        SelectRow(0);
    // Everything follows the right; the list stays usable to look.
    EnableChildWindows(&window, canEdit_);
    noRight->setEnabled(true);
    list_->setEnabled(true);
    // Has to follow the blanket enabling, which would otherwise leave Delete, On and Off usable
    // for a built-in schedule.
    UpdateControls();
}

// The widgets and timers belong to the window, so their pointers are only cleared. schedules_,
// grid_ and current_ are kept, so StoreGrid and Schedules still work after the window has gone.
void CHandlerShedulerDlg::OnDestroyWindow()
{
    // The filter has no parent and hangs on the application object, which outlives the page; left
    // installed, it would go on using a page that no longer exists.
    if (renameFilter_) {
        qApp->removeEventFilter(renameFilter_);
        delete renameFilter_;
        renameFilter_ = nullptr;
    }
    dragging_ = false;
    list_ = nullptr;
    gridWidget_ = nullptr;
    delete_ = nullptr;
    on_ = off_ = nullptr;
    showTimer_ = renameTimer_ = nullptr;
}

// Rebuilds all rows in the order of schedules_, so a row number is also a schedule index, which
// SelectedRow and its callers rely on. No row is selected afterwards; callers follow with
// SelectRow.
void CHandlerShedulerDlg::FillList()
{
    if (!list_)
        return;
    // Clearing the list would otherwise report a changed selection and start the show timer in the
    // middle of the rebuild.
    const QSignalBlocker block(list_);
    list_->clear();
    for (std::size_t i = 0; i < schedules_.size(); ++i) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::number(i + 1));
        item->setText(1, schedules_[i].name);
    }
}

void CHandlerShedulerDlg::SelectRow(int row)
{
    if (!list_ || row < 0 || row >= list_->topLevelItemCount())
        return;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    list_->setCurrentItem(item);
    item->setSelected(true);
    list_->scrollToItem(item);
    // Started here as well, because no selection signal comes when the row was already the
    // selected one.
    if (showTimer_)
        showTimer_->start(kShowDelayMs);
}

// Gives the list's selection, which can be ahead of current_ while the show timer runs; -1 means
// no list or no selected row.
int CHandlerShedulerDlg::SelectedRow() const
{
    if (!list_)
        return -1;
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

// Follows the schedule shown in the grid, not the selected row, so On and Off always speak of the
// hours on screen. The null tests allow calls when the controls do not exist.
void CHandlerShedulerDlg::UpdateControls()
{
    const bool own = canEdit_ && handlersheet::IsOwnSchedule(schedules_, current_);
    for (QWidget* w : {static_cast<QWidget*>(delete_), static_cast<QWidget*>(on_), static_cast<QWidget*>(off_)})
        if (w)
            w->setEnabled(own);
}

// Needs no window: it works on the data members alone. Painted hours reach schedules_ only through
// this call, so it has to run before the schedules are read for saving.
void CHandlerShedulerDlg::StoreGrid()
{
    if (handlersheet::IsOwnSchedule(schedules_, current_))
        grid_.Store(&schedules_[static_cast<std::size_t>(current_)]);
}

void CHandlerShedulerDlg::ShowSelectedSchedule()
{
    // The method can also be called directly; a pending timer would then only repeat the work.
    if (showTimer_)
        showTimer_->stop();
    const int row = SelectedRow();
    if (row < 0 || row >= static_cast<int>(schedules_.size()) || row == current_)
        return;
    // Must run before Load and while current_ still names the old schedule. Going from 2 to 3, the
    // grid is stored into schedule 2, then filled from 3, and only then does current_ become 3; in
    // another order the hours of one schedule would end up in the other.
    StoreGrid();
    grid_.Load(schedules_[static_cast<std::size_t>(row)]);
    current_ = row;
    if (gridWidget_) {
        gridWidget_->setProperty("schedule", current_);  // which schedule the grid shows
        gridWidget_->update();
    }
    UpdateControls();
}

// Appending leaves the existing indices as they are, so current_ stays valid and hours painted so
// far are stored when the new row is shown. The rename starts after 110 ms, later than the 50 ms
// of the show.
void CHandlerShedulerDlg::OnAdd()
{
    if (!canEdit_)
        return;
    schedules_.emplace_back(handlersheet::NewScheduleName(schedules_), HandlerSchedule::kAllHours);
    FillList();
    SelectRow(static_cast<int>(schedules_.size()) - 1);
    if (renameTimer_)
        renameTimer_->start(kRenameAfterAddMs);
    SetModified();
}

void CHandlerShedulerDlg::OnDelete()
{
    const int row = SelectedRow();
    if (!canEdit_ || !handlersheet::IsOwnSchedule(schedules_, row))
        return;
    // The grid being edited goes with its schedule.
    schedules_.erase(schedules_.begin() + row);
    // Later schedules have moved up by one. If 3 was shown and deleted, the former 4 is now 3, and
    // the next show would store the deleted schedule's hours into it if current_ still said 3.
    current_ = -1;
    FillList();
    SetModified();
    if (!schedules_.empty()) {
        SelectRow(0);
    } else {
        // With no schedule left no show will follow, so the old hours have to be wiped here.
        grid_.Clear();
        if (gridWidget_)
            gridWidget_->update();
    }
    // Takes effect at once, before the delayed show of row 0, which calls it again for the
    // schedule it loads.
    UpdateControls();
}

// ---- Painting hours ------------------------------------------------------------------------

void CHandlerShedulerDlg::GridPressed(QPoint at)
{
    // A drag can start only on a schedule of the user's own and inside the grid. The later steps
    // test only dragging_, so this is the one place that guards the built-in schedules against
    // painting.
    if (!canEdit_ || !handlersheet::IsOwnSchedule(schedules_, current_) || !gridWidget_ ||
        !gridWidget_->rect().contains(at))
        return;
    dragging_ = true;
    anchor_ = at;
    // The first band is a single pixel and marks no cell, as MarkBand asks for more than three
    // pixels. A plain click still works, because the release sets the cell under the pointer.
    band_ = handlersheet::ScheduleGrid::Band(at, at);
    grid_.MarkBand(band_);
    gridWidget_->update();
}

void CHandlerShedulerDlg::GridMoved(QPoint at)
{
    if (!dragging_ || !gridWidget_)
        return;
    const QRect area = gridWidget_->rect();
    // A drag that leaves the widget goes on along its edge: on a grid of 432 by 144 pixels the
    // point (500, -7) becomes (431, 0), so the outermost cells can be reached without precise aim.
    const QPoint clamped(std::clamp(at.x(), area.left(), area.right()), std::clamp(at.y(), area.top(), area.bottom()));
    band_ = handlersheet::ScheduleGrid::Band(anchor_, clamped);
    grid_.MarkBand(band_);
    gridWidget_->update();
}

// Marks the cells for the final position first, which works only while dragging_ is still true,
// and then gives them the value of the On or Off radio. EndBand gets the point unclamped, so a
// release outside the grid adds no cell beyond the marked ones.
void CHandlerShedulerDlg::GridReleased(QPoint at)
{
    if (!dragging_)
        return;
    GridMoved(at);
    dragging_ = false;
    grid_.EndBand(at, on_ && on_->isChecked() ? 1 : 0);
    if (gridWidget_)
        gridWidget_->update();
    SetModified();
}

// ---- Renaming in place -------------------------------------------------------------------

void CHandlerShedulerDlg::StartRename()
{
    if (renameTimer_)
        renameTimer_->stop();
    const int row = SelectedRow();
    // The editor works on the selected row. The last test keeps a second editor from opening over
    // the first.
    if (!canEdit_ || !list_ || !handlersheet::IsOwnSchedule(schedules_, row) || rename_)
        return;
    QTreeWidgetItem* item = list_->topLevelItem(row);
    const QRect cell = list_->visualItemRect(item);
    // Item rectangles are given in viewport coordinates, so the editor has to be a child of the
    // viewport to lie exactly over the name cell.
    auto* editor = new QLineEdit(list_->viewport());
    editor->setObjectName(QStringLiteral("rename"));
    editor->setMaxLength(kNameLimit);
    editor->setFont(list_->font());
    editor->setText(schedules_[static_cast<std::size_t>(row)].name);
    const int x = list_->columnViewportPosition(1);
    editor->setGeometry(x, cell.top(), std::max(list_->columnWidth(1), 40), cell.height());
    editor->show();
    editor->setFocus();
    editor->setCursorPosition(static_cast<int>(editor->text().size()));
    rename_ = editor;
    // Created at the first rename and then kept until the window goes; between renames it lets
    // every event through.
    if (!renameFilter_) {
        renameFilter_ = new RenameFilter(*this);
        qApp->installEventFilter(renameFilter_);
    }
}

// Returns false when no editor is open or the name was refused, and true once the editor is
// closed. With take false, or a row that is not the user's own, it closes without changing
// anything.
bool CHandlerShedulerDlg::FinishRename(bool take)
{
    QLineEdit* editor = rename_.data();
    if (!editor)
        return false;
    const int row = SelectedRow();
    if (take && handlersheet::IsOwnSchedule(schedules_, row)) {
        const std::optional<QString> name = handlersheet::AcceptedScheduleName(schedules_, row, editor->text());
        if (!name)
            return false;  // the editor stays open
        // Confirming the same name does not mark the page as modified. The comparison uses the
        // trimmed text, so added outer spaces alone change nothing.
        if (*name != schedules_[static_cast<std::size_t>(row)].name) {
            schedules_[static_cast<std::size_t>(row)].name = *name;
            const QSignalBlocker block(list_);
            list_->topLevelItem(row)->setText(1, *name);
            SetModified();
        }
    }
    // Cleared by hand because the widget lives until the event loop deletes it, and IsRenaming
    // must be false from now on. Deletion is deferred because this can run while an event for that
    // very editor is being filtered.
    rename_ = nullptr;
    editor->hide();
    editor->deleteLater();
    return true;
}
