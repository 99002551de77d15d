#include "archive/view/ZipRows.h"

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <optional>

namespace qm {

namespace {

struct TSortKey {
    bool valid = false;
    double number = 0;
    QString text;
};

// Dates as the archiver writes them, "mm-dd-yy hh:mm"; two-digit years from 1980.
std::optional<double> DateTimeValue(const QString& text) {
    QDateTime value = QDateTime::fromString(text.trimmed(), QStringLiteral("MM-dd-yy hh:mm"));
    if (!value.isValid())
        value = QDateTime::fromString(text.trimmed(), QStringLiteral("MM-dd-yyyy hh:mm"));
    if (!value.isValid()) return std::nullopt;
    if (value.date().year() < 1980) value = value.addYears(100);
    return static_cast<double>(value.toSecsSinceEpoch());
}

std::optional<double> TimeValue(const QString& text) {
    for (const char* format : {"hh:mm:ss", "hh:mm", "h:mm:ss", "h:mm"}) {
        const QTime time = QTime::fromString(text.trimmed(), QLatin1String(format));
        if (time.isValid()) return time.msecsSinceStartOfDay() / 1000.0;
    }
    return std::nullopt;
}

TSortKey MakeKey(const QString& field, int kind) {
    TSortKey key;
    std::optional<double> number;
    bool ok = false;
    switch (kind) {
    case skDateTime:
        number = DateTimeValue(field);
        break;
    case skTime:
        number = TimeValue(field);
        break;
    case skInteger:
        if (const qlonglong value = field.trimmed().toLongLong(&ok); ok)
            number = static_cast<double>(value);
        break;
    case skFloat:
        if (const double value = field.trimmed().toDouble(&ok); ok) number = value;
        break;
    default:
        key.valid = true;
        key.text = field.toCaseFolded();
        return key;
    }
    key.valid = number.has_value();
    key.number = number.value_or(0);
    return key;
}

int CompareKeys(const TSortKey& a, const TSortKey& b, bool text) {
    if (a.valid != b.valid) return a.valid ? 1 : -1;
    if (text) return a.text.localeAwareCompare(b.text);
    return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

} // namespace

QString TZipRows::Cell(int row, int col) const {
    if (row < 0 || row >= Count()) return {};
    const QStringList& fields = Fields(row);
    return col >= 0 && col < fields.size() ? fields[col] : QString();
}

QStringList TZipRows::Items() const {
    QStringList items;
    items.reserve(Count());
    for (int row = 0; row < Count(); ++row) items.append(Text(row));
    return items;
}

std::vector<int> TZipRows::SortedOrder(int column, int kind, bool descending,
                                       const TKeyHook& hook) const {
    const bool text = kind < skDateTime || kind > skFloat;
    std::vector<TSortKey> keys;
    keys.reserve(rows_.size());
    for (int row = 0; row < Count(); ++row) {
        QString field = Cell(row, column);
        if (hook) hook(field);
        keys.push_back(MakeKey(field, kind));
    }
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], text);
        return descending ? result > 0 : result < 0;
    });
    return order;
}

void TZipRows::Reorder(const std::vector<int>& order) {
    std::vector<QStringList> sorted;
    sorted.reserve(order.size());
    for (const int row : order) sorted.push_back(std::move(rows_[static_cast<size_t>(row)]));
    rows_ = std::move(sorted);
}

} // namespace qm
