/*
 * Shows holiday rows in a two-column tree widget and reads them back from it, so the widget's
 * items are the only store. Fill parses and sorts a document and passes the rows to SetRows; Add
 * takes the rows out through Rows, lets AddHoliday change that copy and refills the list;
 * DeleteSelected removes an item in place. Create has to come first, as the others reach the list
 * through editor_.
 */
#include "widgets/HolidayList.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace {

constexpr int kKeyRole = Qt::UserRole;

}  // namespace

QTreeWidget* CHolidayList::Create(QWidget* parent, const QString& dateTitle, const QString& descriptionTitle)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(IDC_LIST));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setHeaderLabels({dateTitle, descriptionTitle});
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(kDateColumn, kDateWidth);
    list->setColumnWidth(kDescriptionColumn, kDescriptionWidth);
    editor_.SubclassWindow(list);
    editor_.CreateEditor();
    // The list as context object ends the connection with it; the lambda holds `this`, so this
    // object must outlive the list's double clicks.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                     [this](QTreeWidgetItem* item, int column) { OnDoubleClick(item, column); });
    return list;
}

void CHolidayList::SetRows(const std::vector<holidays::HolidayRow>& rows)
{
    QTreeWidget* list = List();
    if (!list)
        return;
    // The open edit belongs to a row that clear() is about to delete. Add loses nothing by this,
    // since Rows has already committed it.
    editor_.CancelEdit();
    list->clear();
    for (const holidays::HolidayRow& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(kDateColumn, row.date);
        item->setText(kDescriptionColumn, row.description);
        // The key has no column, so it travels as item data for Rows.
        item->setData(kDateColumn, kKeyRole, static_cast<int>(row.key));
    }
}

void CHolidayList::Fill(const QString& xml)
{
    std::vector<holidays::HolidayRow> rows = holidays::ReadRows(xml);
    holidays::SortRows(rows);
    SetRows(rows);
}

std::vector<holidays::HolidayRow> CHolidayList::Rows()
{
    std::vector<holidays::HolidayRow> rows;
    QTreeWidget* list = List();
    if (!list)
        return rows;
    editor_.CommitEdit();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list->topLevelItem(i);
        rows.push_back({item->text(kDateColumn), item->text(kDescriptionColumn),
                        static_cast<std::int32_t>(item->data(kDateColumn, kKeyRole).toInt())});
    }
    return rows;
}

bool CHolidayList::Add(const QDate& date, bool annual)
{
    std::vector<holidays::HolidayRow> rows = Rows();
    // On false the list keeps its items, though Rows has already written an open edit into them.
    if (!holidays::AddHoliday(rows, date, annual))
        return false;
    SetRows(rows);
    return true;
}

bool CHolidayList::DeleteSelected()
{
    QTreeWidget* list = List();
    if (!list)
        return false;
    editor_.CommitEdit();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected()) {
            // takeTopLevelItem hands the item over, so it must be deleted here. Later indexes have
            // shifted by now, but the loop ends at once.
            delete list->takeTopLevelItem(i);
            return true;
        }
    }
    return false;
}

void CHolidayList::OnDoubleClick(QTreeWidgetItem* item, int column)
{
    QTreeWidget* list = List();
    if (!list || !item || column != kDescriptionColumn)
        return;
    editor_.EditSubItem(kDescriptionColumn, list->indexOfTopLevelItem(item));
    if (editStarted_)
        editStarted_();
}
