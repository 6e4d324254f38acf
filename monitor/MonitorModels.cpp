/*
 * Backs two table views with rows of finished display texts. Replacing, updating or appending rows
 * changes the stored vector and tells the attached views through Qt's reset, insert or
 * data-changed signals, after which they read the cells back through data(). Column titles are
 * kept apart from the rows: SetTitles() copies them out of the texts by way of the TitleTexts()
 * tables, and headerData() serves the copies. Until SetTitles() has run, the titles are empty
 * strings.
 */
#include "monitor/MonitorModels.h"

namespace {

// Serves both models. A vertical header or a section outside 0..N-1 gets an empty QVariant, which
// Qt takes as no answer for the role.
template <std::size_t N>
QVariant Title(const std::array<QString, N>& titles, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(N))
        return {};
    if (role == Qt::DisplayRole)
        return titles[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

}  // namespace

// ---- Status grid ------------------------------------------------------------------

const std::array<MonText, kStatusColumnCount>& StatusModel::TitleTexts()
{
    // Indexed by StatusColumn, so the order must follow that enum and not MonText: entry 4 is
    // MonText::Status because kColStatus is 4.
    static const std::array<MonText, kStatusColumnCount> titles = {
        MonText::Number,       MonText::NvrName,   MonText::NvrAddress,  MonText::NvrPort,
        MonText::Status,       MonText::RecordStatus, MonText::StartTime, MonText::RecordTime,
        MonText::StorageSize,  MonText::UsedSize,  MonText::FreeSize,    MonText::Recycle};
    return titles;
}

int StatusModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StatusModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kStatusColumnCount; }

QVariant StatusModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) || index.column() >= kStatusColumnCount)
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return row.cells[static_cast<std::size_t>(index.column())];
    // StatusIcon::None goes out as -1, a valid QVariant, so a reader has to test the number as
    // well.
    if (role == kStatusIconRole && index.column() == kColStatus)
        return static_cast<int>(row.icon);
    return {};
}

QVariant StatusModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Title(titles_, section, orientation, role);
}

void StatusModel::SetRows(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// Rows are compared by position. With rows 1 and 4 changed out of 6, first is 1 and last is 4, and
// the signal covers the unchanged rows 2 and 3 too. A different row count cannot be reported as
// changed data, so it takes the full reset, which costs the views their selection.
void StatusModel::UpdateRows(std::vector<Row> rows)
{
    if (rows.size() != rows_.size()) {
        SetRows(std::move(rows));
        return;
    }
    // one signal over the rows that changed: the views redraw those only, and
    // nothing when the timer found nothing new
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].icon == rows_[i].icon && rows[i].cells == rows_[i].cells)
            continue;
        if (first < 0)
            first = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    // The new rows must be in place before the signal, because views may call data() while
    // handling it.
    rows_.swap(rows);
    rows.clear();  // the old rows
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, kStatusColumnCount - 1));
}

void StatusModel::SetTitles(const MonitorTexts& texts)
{
    for (int c = 0; c < kStatusColumnCount; ++c)
        titles_[static_cast<std::size_t>(c)] = texts[TitleTexts()[static_cast<std::size_t>(c)]];
    emit headerDataChanged(Qt::Horizontal, 0, kStatusColumnCount - 1);
}

// ---- Log grid ---------------------------------------------------------------------

const std::array<MonText, kLogColumnCount>& LogModel::TitleTexts()
{
    // Indexed by LogColumn, with the same rule about order.
    static const std::array<MonText, kLogColumnCount> titles = {MonText::Number,     MonText::LogName,
                                                                MonText::NvrName,    MonText::NvrAddress,
                                                                MonText::LogTime,    MonText::LogDesc};
    return titles;
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kLogColumnCount; }

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.column() >= kLogColumnCount)
        return {};
    return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return Title(titles_, section, orientation, role);
}

void LogModel::Append(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(rows_.size());
    // The range is inclusive and must be announced before rows_ grows: 2 rows added to 5 give 5 to
    // 6. An empty batch would put the last row before the first, hence the early return.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (Row& r : rows)
        rows_.push_back(std::move(r));
    endInsertRows();
}

void LogModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void LogModel::SetTitles(const MonitorTexts& texts)
{
    for (int c = 0; c < kLogColumnCount; ++c)
        titles_[static_cast<std::size_t>(c)] = texts[TitleTexts()[static_cast<std::size_t>(c)]];
    emit headerDataChanged(Qt::Horizontal, 0, kLogColumnCount - 1);
}
