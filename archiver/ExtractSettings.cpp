/*
 * Hands the lister's archive and the extract dialog's choices to a reader before it runs, and
 * turns list rows into stored names and the path where the last one lands.
 */
#include "archiver/ExtractSettings.h"

#include "archiver/ArchiveRows.h"

#include <QDir>

namespace qm {

void PrepareReader(TArchiveComponents& c, TUnBase& reader, const TExtractOptions& options) {
    reader.SetArchiveFile(c.ZipLister1.ArchiveFile());
    if (&reader == &c.UnZIP1 || &reader == &c.UnJar1)
        reader.SetZipCmntBufSize(c.ZipLister1.ZipCmntBufSize());
    if (&reader == &c.UnZIP1) reader.ArchiveDetail = c.ZipLister1.ArchiveDetail;
    // A relative folder is resolved against the current directory here.
    reader.SetExtractDir(QDir(options.Folder).absolutePath().toStdString());
    reader.UseStoredDirs = options.UseStoredDirs;
    reader.DateAttribute = options.DateAttribute;
    reader.ConfirmOverwrites = options.ConfirmOverwrites;
    // With confirmation on, the reader keeps the overwrite mode it already has.
    if (!options.ConfirmOverwrites) reader.OverwriteMode = omOverwrite;
    reader.RestoreFileAttr = options.RestoreFileAttr;
}

std::vector<std::string> StoredNames(const std::vector<TArchiveRow>& rows) {
    std::vector<std::string> names;
    for (const TArchiveRow& row : rows)
        names.push_back(row.Path);
    return names;
}

QString LastRowPath(const QString& folder, const std::vector<TArchiveRow>& rows) {
    if (rows.empty()) return {};
    return QDir(folder).absolutePath() + '/' + CellText(rows.back(), colName);
}

} // namespace qm
