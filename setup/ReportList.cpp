#include "setup/ReportList.h"

#include <QEvent>
#include <QTreeWidget>
#include <algorithm>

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

namespace {

// The columns as FitFirstColumn sets them, for the viewport's width now.
void FitColumns(QTreeWidget& list)
{
    const int viewport = list.viewport()->width();
    const int least = list.columnWidth(0);
    list.resizeColumnToContents(0);
    const int most = std::max(viewport / 2, least);
    if (list.columnWidth(0) > most)
        list.setColumnWidth(0, most);
    // The second column takes what is left: the list needs no scrolling sideways.
    if (list.columnCount() == 2)
        list.setColumnWidth(1, std::max(1, viewport - list.columnWidth(0)));
}

const QString kColumnFitName = QStringLiteral("column fit");

// Fits the columns again whenever the list's viewport is resized (a list
// filled before its dialog is shown has its size only then).
class ColumnFit : public QObject {
public:
    ColumnFit(QTreeWidget& list, int least) : QObject(&list), list_(list), viewport_(list.viewport()), least_(least)
    {
        setObjectName(kColumnFitName);
        viewport_->installEventFilter(this);
    }

    void Fit()
    {
        list_.setColumnWidth(0, least_);
        FitColumns(list_);
    }

protected:
    // The list is not asked anything unless its viewport was resized: the
    // viewport also gets events while the list is being destroyed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == viewport_)
            Fit();
        return QObject::eventFilter(watched, event);
    }

private:
    QTreeWidget& list_;
    QObject* viewport_;
    int least_;  // the first column's width before it was fitted
};

}  // namespace

void FitFirstColumn(QTreeWidget* list)
{
    if (!list || list->columnCount() < 1)
        return;
    list->setTextElideMode(Qt::ElideMiddle);
    ColumnFit* fit = nullptr;
    for (QObject* child : list->children())
        if (child->objectName() == kColumnFitName)
            fit = dynamic_cast<ColumnFit*>(child);
    if (!fit)
        fit = new ColumnFit(*list, list->columnWidth(0));
    fit->Fit();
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
