/*
 * Serves the region table to Qt views. Columns 0 to 2 are numbers from m_rows, and later columns
 * are texts from m_further, a separate list matched to the rows by index and replaced as a whole
 * by SetFurtherTexts. Insertions and deletions run between Qt's begin and end calls, which keep
 * the views in step with the data.
 */
#include "panels/result/region_row_model.h"

#include <algorithm>
#include <new>

RegionRowModel::RegionRowModel(QObject* parent) : QAbstractTableModel(parent) {}

int RegionRowModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RegionRowModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RegionRowModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    if (index.column() >= 3) {
        const auto row = static_cast<std::size_t>(index.row());
        // Column 4, for example, reads element 1 of the row's texts. A row without texts, or with
        // too few, gives an empty cell.
        const auto column = static_cast<std::size_t>(index.column() - 3);
        if (row < m_further.size() && column < m_further[row].size())
            return m_further[row][column];
        return QVariant();
    }
    return QString::number(m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())]);
}

QVariant RegionRowModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QVariant();
    // The tooltip gives the whole title where the column is too narrow for it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_columns[static_cast<std::size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return QVariant();
}

bool RegionRowModel::InsertRow(int index, const Row& row)
{
    // A position out of range is moved to the nearest end: with 5 rows, 9 appends at 5 and -1
    // inserts at 0.
    const int at = std::clamp(index, 0, rowCount());
    try {
        // Memory is obtained before beginInsertRows, so a failure returns with the model unchanged
        // and no announced insertion left open.
        m_rows.reserve(m_rows.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, row);
    endInsertRows();
    return true;
}

bool RegionRowModel::InsertRows(int index, const std::vector<Row>& rows)
{
    if (rows.empty())
        return true;
    // Qt counts the last row in: 3 rows inserted at 5 are announced as 5 to 7.
    const int at = std::clamp(index, 0, rowCount());
    try {
        m_rows.reserve(m_rows.size() + rows.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    // One notification for the whole block keeps a fill of 9999 rows fast.
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + at, rows.begin(), rows.end());
    endInsertRows();
    return true;
}

void RegionRowModel::DeleteRow(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.erase(m_rows.begin() + index);
    // The texts may cover fewer rows than there are. Removing both entries keeps the rows below
    // matched with their own texts.
    if (static_cast<std::size_t>(index) < m_further.size())
        m_further.erase(m_further.begin() + index);
    endRemoveRows();
}

void RegionRowModel::DeleteAllRows()
{
    if (m_rows.empty())
        return;
    beginResetModel();
    // The columns stay, so the emptied table keeps its headings.
    m_rows.clear();
    m_further.clear();
    endResetModel();
}

bool RegionRowModel::InsertColumn(int index, const Column& column)
{
    const int at = std::clamp(index, 0, columnCount());
    try {
        m_columns.reserve(m_columns.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    beginInsertColumns(QModelIndex(), at, at);
    // Only the heading is added; data() finds cell contents by column position, so headings must
    // stand in the order of the values.
    m_columns.insert(m_columns.begin() + at, column);
    endInsertColumns();
    return true;
}

void RegionRowModel::DeleteColumn(int index)
{
    if (index < 0 || index >= columnCount())
        return;
    beginRemoveColumns(QModelIndex(), index, index);
    m_columns.erase(m_columns.begin() + index);
    endRemoveColumns();
}

bool RegionRowModel::SetFurtherTexts(std::vector<std::vector<QString>> texts)
{
    // The number of rows does not change, so views only need to redraw the text columns, and only
    // if such cells exist.
    m_further = std::move(texts);
    if (rowCount() > 0 && columnCount() > 3)
        emit dataChanged(index(0, 3), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
    return true;
}
