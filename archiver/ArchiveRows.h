#pragma once
// The archive list's rows: one row of typed values per entry the lister reports, the
// column headers and widths, and the text each column shows.
#include "archive/core/DateTime.h"
#include "archive/core/ZipCommon.h"

#include <QString>

#include <cstdint>
#include <string>

namespace qm {

struct TArchiveColumn {
    const char* Title;
    int Width;
};
inline constexpr int kArchiveColumnCount = 14;
extern const TArchiveColumn ArchiveColumns[kArchiveColumnCount];

enum TArchiveColumnIndex {
    colName = 0,
    colDate = 1,
    colPacked = 2,
    colUnpacked = 3,
    colRatio = 4,
    colMethod = 5,
    colAttr = 6,
    colFolder = 7,
    colFileType = 8,
    colCrc = 9,
    colOffset = 10,
    colEncrypted = 11,
    colVolumeID = 12,
    colComment = 13
};

// One entry as the list holds it. Path is the stored name exactly as the lister
// reported it; the name and folder cells are its two parts.
struct TArchiveRow {
    std::string Path;
    TDateTime Date = 0;
    std::int64_t PackedSize = 0;
    std::int64_t UnpackedSize = 0;
    int Ratio = 0;
    std::string MethodName;
    int Attr = 0;
    std::string AttrLetters;
    std::string FileType;
    std::uint32_t Crc = 0;
    std::int64_t Offset = 0;
    bool Encrypted = false;
    std::string VolumeID;
    std::string Comment;
};

// "mm-dd-yy hh:mm".
QString RowDateText(TDateTime date);
// The row of the entry the sender currently exposes; offset is where its header lies.
TArchiveRow ArchiveRow(TZipCommon& entry, std::int64_t offset);
// The text column col shows for row; empty beyond the columns.
QString CellText(const TArchiveRow& row, int col);
// The full stored name of a row: its folder cell followed by its name cell.
QString StoredName(const TArchiveRow& row);
// The file-name part of a stored name or path, after its last '/' or '\\'.
QString FileNamePart(const QString& path);

} // namespace qm
