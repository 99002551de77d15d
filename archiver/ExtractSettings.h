#pragma once
// What an extraction of the open archive needs besides the reader: the target folder
// and the extract dialog's choices, and the names of the chosen rows.
#include "archiver/ArchiveComponents.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace qm {

struct TExtractOptions {
    QString Folder;
    bool UseStoredDirs = true;
    TDateAttribute DateAttribute = daFileDate;
    bool ConfirmOverwrites = true;
    bool RestoreFileAttr = false;
};

// Points reader at the lister's archive (a zip reader also takes the lister's comment
// buffer size and end record) and gives it options; extraction goes into
// options.Folder only.
void PrepareReader(TArchiveComponents& components, TUnBase& reader, const TExtractOptions& options);

// The stored names of rows (folder cell + name cell), in their order.
std::vector<std::string> StoredNames(const QList<QStringList>& rows);

// Where the last of rows lands in folder by the list's reckoning: its name cell
// without its folder cell. Empty without rows.
QString LastRowPath(const QString& folder, const QList<QStringList>& rows);

} // namespace qm
