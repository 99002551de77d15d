#pragma once
// What an extraction of the open archive needs besides the reader: the target folder
// and the extract dialog's choices, and the names of the chosen rows.
#include "archiver/ArchiveComponents.h"
#include "archiver/ArchiveRows.h"

#include <QString>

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

// The stored names of rows, in their order.
std::vector<std::string> StoredNames(const std::vector<TArchiveRow>& rows);

// Where the last of rows lands in folder by the list's reckoning: its name cell
// without its folder cell. Empty without rows.
QString LastRowPath(const QString& folder, const std::vector<TArchiveRow>& rows);

} // namespace qm
