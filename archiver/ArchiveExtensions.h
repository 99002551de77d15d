#pragma once
// Which file names the window treats as archives, by the extensions of the format rows'
// types (archive/core/ArchiveFormats.h), so RegisterArchiveFormats() comes first.
#include <QString>
#include <QStringList>

namespace qm {

// The extension of the path's file name from its last dot on; empty without a dot.
QString FileExtension(const QString& path);

// From the folder tree (and for nested entries): an extension of a type the browser opens.
bool IsTreeArchiveName(const QString& path);
// From the file list: the same without the types it hands to the viewer (ACE).
bool IsListArchiveName(const QString& path);

// The extensions that name an archive type (".lha", ".lzh" for LHA), as its row lists them.
QStringList ArcTypeExtensions(int type);

// The open and new archive dialogs' filter, "ALL Archives |*.ace;*.arc;...", in the
// file dialog's form "Name (patterns)": every type's extensions and dialog extensions,
// sorted.
QString ArchivesFilter();
// A filter of "Name|pattern;pattern|Name|pattern" pairs in that form, one per pair.
QString DialogFilter(const QString& pairs);

} // namespace qm
