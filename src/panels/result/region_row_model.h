#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

// The rows of the list page as the report list holds them: three numbers per row, shown as
// decimal text, and the columns inserted so far (none after a clear). Rows keep their numbers
// until they are deleted, whatever happens to the results afterwards.
class RegionRowModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::array<int, 3>;
    struct Column {
        QString title;
        int width;
    };

    explicit RegionRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Every call returns false and changes nothing when memory runs out.
    bool InsertRow(int index, const Row& row); // an index past the end appends
    bool InsertRows(int index, const std::vector<Row>& rows); // as many single inserts
    void DeleteRow(int index);                 // an index out of range deletes nothing
    void DeleteAllRows();
    bool InsertColumn(int index, const Column& column);
    void DeleteColumn(int index);
    const Row& RowAt(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    // The texts of the columns after the first three, row by row (rows past the texts given
    // show none); false and nothing changed when memory runs out.
    bool SetFurtherTexts(std::vector<std::vector<QString>> texts);
    const std::vector<Column>& Columns() const { return m_columns; }

private:
    std::vector<Row> m_rows;
    std::vector<Column> m_columns;
    std::vector<std::vector<QString>> m_further;
};
