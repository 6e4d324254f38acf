#pragma once
// CDrivesListView: the storage page's list of the recorder's disks, one row of
// 80 pixels each: a check box (the disk records), the disk with its size, a
// capacity bar whose reserve is dragged by its handle or stepped with the Left
// and Right keys, and the disk's status.
//
// The list works on its own copy of the page's disk records. SetDrives may be
// called from any thread: it only replaces the copy under the list's lock and
// queues the rows' update to the GUI thread. Everything else is GUI only.

#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <vector>

#include "view/ViewState.h"

class QLabel;
class QStyleOptionViewItem;

class CDrivesListView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kId = 1971;
    static constexpr int kBalloonId = 1972;
    static constexpr int kRowHeight = 80;
    static constexpr int kBalloonMs = 1000;  // the balloon stays after a change

    explicit CDrivesListView(QWidget* parent = nullptr);
    ~CDrivesListView() override;

    // The one-time set-up (legend texts, balloon); a second call does nothing.
    void Initialize();

    // Replaces the records (any thread). A drag keeps its row's reserve; a new
    // number of records ends the drag without a notification. With post the
    // rows are brought up to date on the GUI thread.
    void SetDrives(const std::vector<StorageDiskInfo>& drives, bool post);
    // A copy of the records.
    std::vector<StorageDiskInfo> GetDrives() const;
    // True while the rows are rebuilt (the page ignores their changes then).
    bool IsUpdating() const { return updating_; }
    // Brings the rows up to date with the records (rebuilt only when their
    // number changed).
    void SyncItems();

    // The current row: the dragged row during a drag, else the selected one.
    int CurrentDriveRow() const;
    bool IsDragging() const { return dragRow_ >= 0; }

    // Where a row's parts lie (viewport coordinates).
    struct RowLayout {
        QRect row, check, disk, barArea, status;
        QRect labelRegion;  // above the bar, over the reserve
        QRect handle;       // the drag handle
    };
    RowLayout LayoutOf(int row) const;

    // The balloon (for tests).
    QWidget* Balloon() const;

signals:
    // The user turned a disk on or off.
    void DriveChecked(int row, bool checked);
    // The user set a reserve (after a drag, after each key step).
    void AllocationChanged(int row, int reservedMb);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    class RowDelegate;
    friend class RowDelegate;

    void DrawItem(QPainter& painter, const QStyleOptionViewItem& option, int row) const;
    void StepAllocation(bool left, bool shift);
    void UpdateDragAllocation(const QPoint& pos, bool shift);
    // Shows the balloon at the row's overlap, or hides it.
    void ShowWarningFor(int row);
    void HideWarning();
    void OnItemChanged(QListWidgetItem* item);

    mutable std::recursive_mutex lock_;
    std::vector<StorageDiskInfo> drives_;  // under lock_

    bool initialised_ = false;
    bool updating_ = false;
    int dragRow_ = -1;
    QPoint pressPos_{-1, -1};
    double pressAmount_ = 0;
    double dragMbPerPixel_ = 0;
    bool cursorSet_ = false;

    QStringList legends_;  // duration, used, data, free, reserved
    QPointer<QLabel> balloon_;
    QTimer balloonTimer_;
};
