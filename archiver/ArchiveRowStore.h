#pragma once
// The rows of the archive list as a table: typed values per row, their texts made only
// for display, sorting by a column's values, and the totals of chosen rows.
#include "archiver/ArchiveRows.h"
#include "archiver/Totals.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

namespace qm {

class TArchiveRows : public QAbstractTableModel {
public:
    int Count() const { return static_cast<int>(rows_.size()); }
    const TArchiveRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    void Add(TArchiveRow row);
    void Clear();
    // The text of a cell; empty outside the rows or columns.
    QString Cell(int row, int col) const;
    // The count and size totals of the rows chosen by the predicate.
    TListTotals Totals(const std::function<bool(int row)>& chosen) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    // Stable: rows whose values are equal keep their order. Names and other texts
    // compare without case in the locale's order, the rest by their values.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<TArchiveRow> rows_;
};

} // namespace qm
