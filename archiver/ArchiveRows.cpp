#include "archiver/ArchiveRows.h"

#include "archive/view/ZipRows.h"

#include <cmath>

namespace qm {

const TArchiveColumn ArchiveColumns[kArchiveColumnCount] = {
    {"Filename", 120},  {"Date / Time", 100}, {"Packed", 75},      {"Unpacked", 75},
    {"Ratio", 70},      {"Method", 90},       {"Attr", 60},        {"Folder", 150},
    {"File Type", 120}, {"Crc", 90},          {"File Offset", 80}, {"Encrypted", 70},
    {"Volume ID", 120}, {"File Comment", 120}};

QString RowDateText(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    // Seconds are dropped, not rounded: 00:09:58 shows as 00:09.
    const long minutes = std::lround((date - std::floor(date)) * 86400.0) % 86400 / 60;
    return QString::asprintf("%02d-%02d-%02d %02ld:%02ld", month, day, year % 100, minutes / 60,
                             minutes % 60);
}

QStringList ArchiveRow(TZipCommon& entry, std::int64_t offset) {
    const QString path = QString::fromStdString(entry.Entry.FileName);
    const int slash = static_cast<int>(std::max(path.lastIndexOf('\\'), path.lastIndexOf('/')));
    return {path.mid(slash + 1),
            RowDateText(entry.Entry.Date),
            QString::number(entry.Entry.PackedSize),
            QString::number(entry.Entry.UnpackedSize),
            QString::number(entry.Entry.Ratio) + '%',
            QString::fromStdString(entry.Entry.MethodName),
            QString::fromStdString(entry.GetAttrString(entry.Entry.Attr, '_')) +
                QStringLiteral(" (%1)").arg(entry.Entry.Attr),
            path.left(slash + 1),
            QString::fromStdString(TZipCommon::GetFileTypeName(entry.Entry.FileName)),
            QString::asprintf("%08X", static_cast<unsigned>(entry.Entry.Crc)),
            QString::number(offset),
            entry.Entry.Encrypted ? QStringLiteral("Yes") : QStringLiteral("No"),
            QString::fromStdString(entry.Entry.VolumeID),
            QString::fromStdString(entry.Entry.Comment).section(QChar(0), 0, 0)};
}

QString FileNamePart(const QString& path) {
    return path.mid(std::max(path.lastIndexOf('\\'), path.lastIndexOf('/')) + 1);
}

QString StoredName(const QStringList& row) {
    return row.value(colFolder) + row.value(colName);
}

int SortKindForSection(int section, int current) {
    switch (section) {
    case 1:
        return skDateTime;
    case 2:
    case 3:
    case 4:
    case 10:
        return skInteger;
    default:
        return section >= 0 && section < kArchiveColumnCount ? skText : current;
    }
}

} // namespace qm
