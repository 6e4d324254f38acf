#include "setup/ReportList.h"

#include <QTreeWidget>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"

namespace {
constexpr int kReportPositionRole = Qt::UserRole;
}

QTreeWidget* CreateReportList(QWidget* dialog, int id, const QRect& dlu)
{
    auto* list = CreateDlgItem<QTreeWidget>(dialog, id, dlu);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    return list;
}

void SetReportColumns(QTreeWidget* list, QStringView section, std::initializer_list<ReportColumn> columns)
{
    QStringList titles;
    for (const ReportColumn& c : columns)
        titles << LangText(section, c.key, c.fallback.toString());
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    int i = 0;
    for (const ReportColumn& c : columns)
        list->setColumnWidth(i++, c.width);
}

QTreeWidgetItem* AddCheckRow(QTreeWidget* list, const QStringList& texts, int position, bool checked)
{
    auto* row = new QTreeWidgetItem(texts);
    row->setData(0, kReportPositionRole, position);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    list->addTopLevelItem(row);
    return row;
}

int RowPosition(const QTreeWidgetItem* row)
{
    if (!row)
        return -1;
    bool ok = false;
    const int position = row->data(0, kReportPositionRole).toInt(&ok);
    return ok ? position : -1;
}
