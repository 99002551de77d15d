#pragma once
// Which file names the window treats as archives, by extension.
#include <QString>

namespace qm {

// The extension of the path's file name from its last dot on; empty without a dot.
QString FileExtension(const QString& path);

// From the folder tree (and for nested entries): every archive extension.
bool IsTreeArchiveName(const QString& path);
// From the file list: the same without ".ace", which goes to the viewer there.
bool IsListArchiveName(const QString& path);

// The open and new archive dialogs' filter, "ALL Archives |*.ace;*.arc;...", in the
// file dialog's form "Name (patterns)".
QString ArchivesFilter();
// A filter of "Name|pattern;pattern|Name|pattern" pairs in that form, one per pair.
QString DialogFilter(const QString& pairs);

} // namespace qm
