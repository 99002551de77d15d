/*
 * Copies the entry a component currently exposes into a row of typed values, and turns those
 * values into text one cell at a time. ArchiveRow runs once per entry, CellText whenever a cell's
 * text is asked for. The column table, the column enum and the switch in CellText must agree on
 * the numbering.
 */
#include "archiver/ArchiveRows.h"

#include "archive/core/EngineUtils.h"

#include <cmath>

namespace qm {

// Indexed by TArchiveColumnIndex, so the order must follow the enum: element 9 is "Crc" and colCrc
// is 9.
const TArchiveColumn ArchiveColumns[kArchiveColumnCount] = {
    {"Filename", 120},  {"Date / Time", 100}, {"Packed", 75},      {"Unpacked", 75},
    {"Ratio", 70},      {"Method", 90},       {"Attr", 60},        {"Folder", 150},
    {"File Type", 120}, {"Crc", 90},          {"File Offset", 80}, {"Encrypted", 70},
    {"Volume ID", 120}, {"File Comment", 120}};

namespace {

// Where the name part of a stored name starts: after its last '/' or '\\'.
size_t NameStart(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The time of day is rounded to whole seconds before the minutes are taken, because a day fraction
// is inexact: 00:10:00 held as 599.9999 seconds becomes 600 and shows minute 10, not 9.
QString RowDateText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // Seconds are dropped, not rounded: 00:09:58 shows as 00:09.
    const long minutes = std::lround((date - std::floor(date)) * 86400.0) % 86400 / 60;
    return QString::asprintf("%02d-%02d-%02d %02ld:%02ld", month, day, year % 100, minutes / 60,
                             minutes % 60);
}

TArchiveRow ArchiveRow(TZipCommon& entry, std::int64_t offset) {
    // The row takes copies, so it stays valid when the lister moves to its next entry. The comment
    // is cut at its first NUL; without one, find gives npos and substr keeps it whole.
    const TArchiveEntry& e = entry.Entry;
    // The ratio of the sizes the row shows, as the totals take them: an encrypted
    // entry's packed size there leaves out its encryption header.
    return {.Path = e.FileName,
            .Date = e.Date,
            .PackedSize = e.PackedSize,
            .UnpackedSize = e.UnpackedSize,
            .Ratio = CompressionRatio(e.PackedSize, e.UnpackedSize),
            .MethodName = e.MethodName,
            .Attr = e.Attr,
            .AttrLetters = entry.GetAttrString(e.Attr, '_'),
            .FileType = TZipCommon::GetFileTypeName(e.FileName),
            .Crc = static_cast<std::uint32_t>(e.Crc),
            .Offset = offset,
            .Encrypted = e.Encrypted,
            .VolumeID = e.VolumeID,
            .Comment = e.Comment.substr(0, e.Comment.find('\0'))};
}

QString CellText(const TArchiveRow& row, int col) {
    switch (col) {
    case colName:
        // For "docs/a.txt" NameStart is 5: this cell shows "a.txt" and colFolder "docs/", so the
        // two joined give the stored name.
        return Text(row.Path.substr(NameStart(row.Path)));
    case colDate:
        return RowDateText(row.Date);
    case colPacked:
        return QString::number(row.PackedSize);
    case colUnpacked:
        return QString::number(row.UnpackedSize);
    case colRatio:
        return QString::number(row.Ratio) + '%';
    case colMethod:
        return Text(row.MethodName);
    case colAttr:
        return Text(row.AttrLetters) + QStringLiteral(" (%1)").arg(row.Attr);
    case colFolder:
        return Text(row.Path.substr(0, NameStart(row.Path)));
    case colFileType:
        return Text(row.FileType);
    case colCrc:
        return QString::asprintf("%08X", static_cast<unsigned>(row.Crc));
    case colOffset:
        return QString::number(row.Offset);
    case colEncrypted:
        return row.Encrypted ? QStringLiteral("Yes") : QStringLiteral("No");
    case colVolumeID:
        return Text(row.VolumeID);
    case colComment:
        return Text(row.Comment);
    default:
        return {};
    }
}

QString StoredName(const TArchiveRow& row) {
    return Text(row.Path);
}

QString FileNamePart(const QString& path) {
    // A missing separator gives -1, so with neither present mid(0) returns the whole path.
    return path.mid(std::max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

} // namespace qm
