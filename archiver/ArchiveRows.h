#pragma once
// The archive list's rows: one row of 14 cells per entry the lister reports, the
// column headers and widths, and how each column sorts.
#include "archive/core/DateTime.h"
#include "archive/core/ZipCommon.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct TArchiveColumn {
    const char* Title;
    int Width;
};
inline constexpr int kArchiveColumnCount = 14;
extern const TArchiveColumn ArchiveColumns[kArchiveColumnCount];

// Column indexes used by the window's logic.
enum TArchiveColumnIndex {
    colName = 0,
    colPacked = 2,
    colUnpacked = 3,
    colRatio = 4,
    colFolder = 7
};

// "mm-dd-yy hh:mm".
QString RowDateText(TDateTime date);
// The row of the entry the sender currently exposes; offset is where its header lies.
QStringList ArchiveRow(TZipCommon& entry, std::int64_t offset);
// The full stored name of a row: its folder cell followed by its name cell.
QString StoredName(const QStringList& row);
// The file-name part of a stored name or path, after its last '/' or '\\'.
QString FileNamePart(const QString& path);
// The sort kind a click on a header section chooses; current for sections beyond the columns.
int SortKindForSection(int section, int current);

} // namespace qm
