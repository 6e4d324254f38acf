#pragma once
// Report-style lists with check boxes, as the dialogs of this folder use them:
// one row per item, the whole row selected, one row at a time; each row
// carries the list position of what it shows.

#include <QRect>
#include <QStringList>
#include <QStringView>
#include <initializer_list>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

struct ReportColumn {
    QStringView key;       // language key of the title
    QStringView fallback;  // the title without a language text
    int width;             // pixels
};

// A list control of the dialog, named by its id, placed in dialog units.
QTreeWidget* CreateReportList(QWidget* dialog, int id, const QRect& dlu);
// Titles (from the language section) and widths of the columns.
void SetReportColumns(QTreeWidget* list, QStringView section, std::initializer_list<ReportColumn> columns);
// The first column as wide as its title and its widest row, at most half
// the list's width; a text wider than its column is cut in the middle, so
// that rows that differ only at their ends stay apart. Call it after the rows
// are filled.
void FitFirstColumn(QTreeWidget* list);
// Appends an unchecked or checked row carrying `position`.
QTreeWidgetItem* AddCheckRow(QTreeWidget* list, const QStringList& texts, int position, bool checked);
// The position a row carries; -1 for no row.
int RowPosition(const QTreeWidgetItem* row);
