#pragma once
// The five status panels that sum up the archive list: type, count, packed and
// unpacked totals, ratio.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct TListTotals {
    int Count = 0;
    std::int64_t Packed = 0;
    std::int64_t Unpacked = 0;
};

// A whole number with ',' between groups of three digits.
QString GroupedNumber(std::int64_t value);
QStringList TotalsPanels(int arcType, const TListTotals& totals);

} // namespace qm
