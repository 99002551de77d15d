#pragma once
// The rows of the archive list: each row keeps its fields, so a delimiter inside a
// field never shifts the cells; the joined text is only a view of them.
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qm {

// How a column's texts compare when sorting.
enum TSortKind { skText = 0, skDateTime = 1, skTime = 2, skInteger = 3, skFloat = 4 };

class TZipRows {
public:
    QChar Delimiter() const { return delimiter_; }
    void SetDelimiter(QChar delimiter) { delimiter_ = delimiter; }

    int Count() const { return static_cast<int>(rows_.size()); }
    void Add(QStringList fields) { rows_.push_back(std::move(fields)); }
    // Adds a row given as one text, split at the delimiter.
    void AddText(const QString& text) { Add(text.split(delimiter_)); }
    void Remove(int row) { rows_.erase(rows_.begin() + row); }
    void Clear() { rows_.clear(); }

    const QStringList& Fields(int row) const { return rows_[static_cast<size_t>(row)]; }
    // Field col of row; empty when either lies outside the rows or the row's fields.
    QString Cell(int row, int col) const;
    // The row's fields joined by the delimiter.
    QString Text(int row) const { return Fields(row).join(delimiter_); }
    QStringList Items() const;

    // Rewrites a row's field before it is converted into a sort key.
    using TKeyHook = std::function<void(QString& field)>;
    // The rows' order sorted by column: stable, each row's key made once; a field
    // that does not convert for kind sorts before every one that does.
    std::vector<int> SortedOrder(int column, int kind, bool descending,
                                 const TKeyHook& hook = {}) const;
    void Reorder(const std::vector<int>& order);

private:
    QChar delimiter_ = QLatin1Char(';');
    std::vector<QStringList> rows_;
};

} // namespace qm
