#pragma once
// The face of the monitor control: a dark blue panel with two titled grids,
// the status grid (objectName "202": one row per recorder, the connection
// column with its status image) and the log grid ("203": one row per change,
// the newest row scrolled into view). A double-click on the status grid
// reports its selected row.

#include <QWidget>

class QTableView;
class StatusModel;
class LogModel;

class MonitorWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusGridId = 202;
    static constexpr int kLogGridId = 203;

    MonitorWidget(StatusModel* status, LogModel* log, QWidget* parent = nullptr);

    QTableView* StatusGrid() const { return statusGrid_; }
    QTableView* LogGrid() const { return logGrid_; }
    // True while the widget reports a double-click (its owner must not delete it then).
    bool HandlingEvent() const { return handling_; }

signals:
    // The user double-clicked the status grid while this row was selected.
    void RecorderChosen(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableView* MakeGrid(int id);
    void LayOut();
    void FollowNewLogRows(int first, int last);

    StatusModel* status_;
    LogModel* log_;
    QTableView* statusGrid_;
    QTableView* logGrid_;
    bool handling_ = false;
};
