/*
 * Gives access to table cells by row and column and sorts rows by one column. Sorting first turns
 * each cell into a key, a number for dates, times and numeric kinds or folded text for the rest,
 * and then orders row indexes by these keys. SortedOrder leaves the rows as they are, and Reorder
 * applies such an order to them.
 */
#include "archive/view/ZipRows.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <optional>

namespace qm {

namespace {

// valid is false when the field could not be read as its kind. number then stays 0, so valid must
// be compared first.
struct TSortKey {
    bool valid = false;
    double number = 0;
    QString text;
};

// Reads count decimal digits at text[at]; nullopt when one is not a digit.
std::optional<int> Digits(const QString& text, qsizetype at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (at + i >= text.size() || !text[at + i].isDigit()) return std::nullopt;
        value = value * 10 + text[at + i].digitValue();
    }
    return value;
}

// Dates as the archiver writes them, "mm-dd-yy hh:mm" (two-digit years from 1980) or
// with a four-digit year.
std::optional<double> DateTimeValue(const QString& field) {
    const QString text = field.trimmed();
    // The length check also makes the fixed indexes below valid: "mm-dd-yy hh:mm" has 14
    // characters, and a four-digit year makes it 16.
    const qsizetype yearDigits = text.size() == 14 ? 2 : (text.size() == 16 ? 4 : 0);
    if (yearDigits == 0 || text[2] != '-' || text[5] != '-' || text[6 + yearDigits] != ' ' ||
        text[9 + yearDigits] != ':')
        return std::nullopt;
    const auto month = Digits(text, 0, 2), day = Digits(text, 3, 2);
    auto year = Digits(text, 6, static_cast<int>(yearDigits));
    const auto hour = Digits(text, 7 + yearDigits, 2), minute = Digits(text, 10 + yearDigits, 2);
    if (!month || !day || !year || !hour || !minute) return std::nullopt;
    // 79 becomes 2079 and 80 becomes 1980.
    if (yearDigits == 2) *year += *year < 80 ? 2000 : 1900;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || *hour > 23 || *minute > 59) return std::nullopt;
    // Counts minutes, 1440 to a day, so 01:30 is 90 more than midnight of the same date.
    return static_cast<double>(date.toJulianDay()) * 1440.0 + *hour * 60 + *minute;
}

std::optional<double> TimeValue(const QString& text) {
    // The first format that fits wins: "1:05" fails the two-digit hours and matches "h:mm", giving
    // 3900 seconds.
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
    // Unreadable fields come first in ascending order and last in descending, and are equal among
    // themselves.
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
    // Must agree with the switch in MakeKey: the four numeric kinds have to lie between skDateTime
    // and skFloat.
    const bool text = kind < skDateTime || kind > skFloat;
    std::vector<TSortKey> keys;
    keys.reserve(rows_.size());
    for (int row = 0; row < Count(); ++row) {
        QString field = Cell(row, column);
        // The hook changes a copy of the cell, once per row, so the stored row keeps its text.
        if (hook) hook(field);
        keys.push_back(MakeKey(field, kind));
    }
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareKeys(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], text);
        // The comparison is turned round, not the finished order, so equal rows keep their
        // sequence: keys 5, 7, 5 descending give 1, 0, 2.
        return descending ? result > 0 : result < 0;
    });
    return order;
}

void TZipRows::Reorder(const std::vector<int>& order) {
    std::vector<QStringList> sorted;
    sorted.reserve(order.size());
    // order[i] names the old row that moves to place i. Each index must be in range and occur
    // once, since a row is moved from and one not named is lost.
    for (const int row : order) sorted.push_back(std::move(rows_[static_cast<size_t>(row)]));
    rows_ = std::move(sorted);
}

} // namespace qm
