/*
 * Holds the rows of an archive listing as a Qt table model and adds, removes, totals and sorts
 * them. Changes to rows_ stand between the model's begin and end calls, which keeps attached views
 * in step. Sorting uses the stored numbers where a column has them, not the text that data()
 * shows. It rearranges rows_ itself, so a row number kept from before a sort may name another row
 * afterwards.
 */
#include "archiver/ArchiveRowStore.h"

#include <algorithm>

namespace qm {

namespace {

// A row's sort key in one column: a number for values, a case-folded text otherwise.
struct TSortKey {
    double Number = 0;
    QString Text;
};

// Must agree with NumberOf: a column added here without a case there would be sorted by its
// offset.
bool IsNumberColumn(int column) {
    switch (column) {
    case colDate:
    case colPacked:
    case colUnpacked:
    case colRatio:
    case colCrc:
    case colOffset:
        return true;
    default:
        return false;
    }
}

double NumberOf(const TArchiveRow& row, int column) {
    switch (column) {
    case colDate:
        return row.Date;
    case colPacked:
        // A double holds whole numbers exactly up to 2^53; beyond that, two different sizes can
        // compare as equal.
        return static_cast<double>(row.PackedSize);
    case colUnpacked:
        return static_cast<double>(row.UnpackedSize);
    case colRatio:
        return row.Ratio;
    case colCrc:
        return row.Crc;
    default:
        return static_cast<double>(row.Offset);
    }
}

} // namespace

void TArchiveRows::Add(TArchiveRow row) {
    // First and last new row, both counted before the row is added: with 5 rows present, the new
    // one is row 5.
    beginInsertRows({}, Count(), Count());
    rows_.push_back(std::move(row));
    endInsertRows();
}

void TArchiveRows::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QString TArchiveRows::Cell(int row, int col) const {
    return row >= 0 && row < Count() ? CellText(Row(row), col) : QString();
}

TListTotals TArchiveRows::Totals(const std::function<bool(int row)>& chosen) const {
    TListTotals totals;
    for (int row = 0; row < Count(); ++row) {
        if (!chosen(row)) continue;
        ++totals.Count;
        totals.Packed += Row(row).PackedSize;
        totals.Unpacked += Row(row).UnpackedSize;
    }
    return totals;
}

int TArchiveRows::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : Count();
}

int TArchiveRows::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kArchiveColumnCount;
}

QVariant TArchiveRows::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Cell(index.row(), index.column());
}

Qt::ItemFlags TArchiveRows::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
}

bool TArchiveRows::removeRows(int row, int count, const QModelIndex& parent) {
    // A range that runs past the end is refused as a whole: with 5 rows, removing 3 from row 3
    // returns false and removes nothing.
    if (parent.isValid() || row < 0 || count < 1 || row + count > Count()) return false;
    // The last row is inclusive here, while the end given to erase is not: 3 rows from row 1 are
    // rows 1 to 3.
    beginRemoveRows({}, row, row + count - 1);
    rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
    endRemoveRows();
    return true;
}

void TArchiveRows::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kArchiveColumnCount) return;
    const bool number = IsNumberColumn(column);
    // The keys are made once per row, so that the many comparisons of a sort need not format and
    // fold the text again.
    std::vector<TSortKey> keys;
    keys.reserve(rows_.size());
    for (const TArchiveRow& row : rows_)
        keys.push_back(number ? TSortKey{NumberOf(row, column), {}}
                              : TSortKey{0, CellText(row, column).toCaseFolded()});
    const auto compare = [&](int a, int b) {
        const TSortKey& x = keys[static_cast<size_t>(a)];
        const TSortKey& y = keys[static_cast<size_t>(b)];
        if (number) return x.Number < y.Number ? -1 : (x.Number > y.Number ? 1 : 0);
        return x.Text.localeAwareCompare(y.Text);
    };
    std::vector<int> sorted(rows_.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = static_cast<int>(i);
    const bool descending = order == Qt::DescendingOrder;
    // Descending turns the comparison round instead of reversing the result, so equal rows keep
    // their order both ways. Keys 5, 7, 5 give rows 1, 0, 2; reversing the ascending order 0, 2, 1
    // would give 1, 2, 0.
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        const int result = compare(a, b);
        return descending ? result > 0 : result < 0;
    });
    // A reset makes attached views drop their selection and current row, so a caller that needs
    // these must restore them. It starts after the sorting, when just the rows are left to move.
    beginResetModel();
    // Each row number occurs once in sorted, so no row is moved from twice.
    std::vector<TArchiveRow> rows;
    rows.reserve(sorted.size());
    for (const int row : sorted)
        rows.push_back(std::move(rows_[static_cast<size_t>(row)]));
    rows_ = std::move(rows);
    endResetModel();
}

} // namespace qm
