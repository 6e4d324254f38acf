#pragma once
// CHolidayList: the list of the recorder's holidays that the holiday editors
// share (control 1070): a report list with the columns Date and Description,
// one row per holiday in ascending date order, the description edited in
// place on a double click. The rows' rules live in common/HolidayRows.h.
//
// GUI thread only.

#include <QDate>
#include <QPointer>
#include <functional>
#include <vector>

#include "common/HolidayRows.h"
#include "widgets/CustomDrawListView.h"

class QTreeWidget;
class QTreeWidgetItem;

class CHolidayList {
public:
    static constexpr int IDC_LIST = 1070;
    static constexpr int kDateColumn = 0;
    static constexpr int kDescriptionColumn = 1;
    static constexpr int kDateWidth = 90;
    static constexpr int kDescriptionWidth = 209;

    // Makes the list (objectName "1070") as a child of parent, with its two
    // columns and its in-place editor.
    QTreeWidget* Create(QWidget* parent, const QString& dateTitle, const QString& descriptionTitle);
    QTreeWidget* List() const { return editor_.GetList(); }
    CCustomDrawListView& Editor() { return editor_; }

    // Called after a double click started editing a description.
    void SetEditStarted(std::function<void()> started) { editStarted_ = std::move(started); }

    // Replaces the rows.
    void SetRows(const std::vector<holidays::HolidayRow>& rows);
    // The rows as listed, with a description being typed written first.
    std::vector<holidays::HolidayRow> Rows();
    // The holidays document read into the list in date order, and the list
    // as a document.
    void Fill(const QString& xml);
    QString ToXml() { return holidays::WriteRows(Rows()); }

    // Adds the calendar date (holidays::AddHoliday); true when a row was added.
    bool Add(const QDate& date, bool annual);
    // Deletes the first selected row; true when there was one.
    bool DeleteSelected();

private:
    void OnDoubleClick(QTreeWidgetItem* item, int column);

    CCustomDrawListView editor_;
    std::function<void()> editStarted_;
};
