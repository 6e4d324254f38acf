#pragma once
// The contents of the monitor's two grids as Qt item models: the status grid
// (one row per recorder of the list) and the log grid (one row per change).
// They hold display texts only; the monitor core fills them on the GUI thread.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "monitor/MonitorTexts.h"

// Status grid columns.
enum StatusColumn {
    kColNumber, kColName, kColAddress, kColPort, kColStatus, kColRecordStatus, kColStartTime, kColRecordTime,
    kColTotal, kColUsed, kColFree, kColRecycle, kStatusColumnCount
};
// Log grid columns.
enum LogColumn { kLogNumber, kLogEvent, kLogName, kLogAddress, kLogTime, kLogDesc, kLogColumnCount };

// Which status image a row shows in the connection column.
enum class StatusIcon { None = -1, Connected = 0, NotConnected = 3 };

// The item data role that gives a status row's StatusIcon as an int.
inline constexpr int kStatusIconRole = Qt::UserRole + 1;

class StatusModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Row {
        std::array<QString, kStatusColumnCount> cells;
        StatusIcon icon = StatusIcon::None;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Replaces every row.
    void SetRows(std::vector<Row> rows);
    // Sets every row's contents (the count stays); the rows from the first to
    // the last one that changed are redrawn.
    void UpdateRows(std::vector<Row> rows);
    const Row& RowAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // Column titles from the texts.
    void SetTitles(const MonitorTexts& texts);

    static const std::array<MonText, kStatusColumnCount>& TitleTexts();

private:
    std::vector<Row> rows_;
    std::array<QString, kStatusColumnCount> titles_;
};

class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<QString, kLogColumnCount>;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Append(std::vector<Row> rows);
    void Clear();
    const Row& RowAt(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    void SetTitles(const MonitorTexts& texts);

    static const std::array<MonText, kLogColumnCount>& TitleTexts();

private:
    std::vector<Row> rows_;
    std::array<QString, kLogColumnCount> titles_;
};
