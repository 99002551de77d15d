/*
 * Turns an archive list's sums into status panel texts, with thousands grouped in the byte totals.
 */
#include "archiver/Totals.h"

#include "archive/core/EngineTypes.h"
#include "archive/core/EngineUtils.h"

namespace qm {

QString GroupedNumber(std::int64_t value) {
    QString digits = QString::number(value < 0 ? -value : value);
    // Commas go in from the right: "1234567" gets one at 4, then at 1. "999" starts at 0 and gets
    // none.
    for (auto at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ',');
    return value < 0 ? '-' + digits : digits;
}

QStringList TotalsPanels(int arcType, const TListTotals& totals) {
    // An empty list shows no type, whatever arcType says.
    const std::string_view name = totals.Count < 1 ? std::string_view() : ArcTypeName(arcType);
    return {QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
            QStringLiteral("Files: %1").arg(totals.Count),
            QStringLiteral("Packed: ") + GroupedNumber(totals.Packed),
            QStringLiteral("Unpacked: ") + GroupedNumber(totals.Unpacked),
            QStringLiteral("Ratio: %1%")
                .arg(RatioPercent(static_cast<double>(totals.Packed),
                                  static_cast<double>(totals.Unpacked)))};
}

} // namespace qm
