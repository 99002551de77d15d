#pragma once
// What the shell browser does to local files: trash or delete, rename, paste, new
// folders, the file clipboard's format, properties and the archive-only mask.
#include <QStringList>

class QMimeData;

namespace qm {

// Deletes each path (folders with everything in them): to the desktop's trash, or for
// good. One message per path that stayed; a path the trash does not take stays where it
// is, it is never deleted for good instead.
QStringList DeleteShellItems(const QStringList& paths, bool forGood);

// Renames path to newName in the same folder, never over an existing name. Empty when
// done (or nothing to do), else why not.
QString RenameShellItem(const QString& path, const QString& newName);

// Copies or moves each path into folder under its own name, never over an existing name.
// One message per path that failed.
QStringList PasteShellItems(const QStringList& paths, const QString& folder, bool move);

// Makes "New folder" in parent, or "New folder (2)" and so on when taken; its path, empty
// when none could be made.
QString NewShellFolder(const QString& parent);

// Local files on the clipboard, and whether they were cut (moved by the paste).
struct TShellClipboard {
    QStringList Paths;
    bool Cut = false;
};
// As a uri-list with the cut-or-copy marks the desktop's file managers read.
QMimeData* ShellClipboardData(const TShellClipboard& files);
TShellClipboard ShellClipboardFiles(const QMimeData& data);

// What the properties dialog shows of a selection.
struct TShellProperties {
    QString Name, Location, Type, Size, Modified, Accessed, Created, Permissions, Owner;
};
TShellProperties ShellProperties(const QStringList& paths);

// The file list's mask while "Archive only" is on.
QStringList ArchiveOnlyMask();
// The hidden entries of folder that the mask lets through (folders always pass; an empty
// mask passes everything).
int HiddenEntryCount(const QString& folder, const QStringList& mask);

} // namespace qm
