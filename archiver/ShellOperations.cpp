/*
 * Carries out file commands on a folder's items and describes them for a properties view. Delete,
 * rename and paste report failure as a sentence for the user, and an empty string or list means
 * that all went well; NewShellFolder is the reverse, returning the new path or nothing. The list
 * commands treat each item separately, so one failure does not stop the rest. ShellClipboardData
 * and ShellClipboardFiles are counterparts, the second reading back the paths and cut mark the
 * first writes.
 */
#include "archiver/ShellOperations.h"

#include "archiver/Totals.h"
#include "platform/DesktopTrash.h"
#include "platform/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace qm {

namespace {

std::filesystem::path LocalPath(const QString& path) {
    return std::filesystem::path(path.toStdString());
}

QString Reason(const std::error_code& error) {
    return QString::fromStdString(error.message());
}

QString Quoted(const QString& path) {
    return '"' + QFileInfo(path).fileName() + '"';
}

// A failed move to the trash ends here with a message and never falls through to permanent
// deletion.
QString DeleteOne(const QString& path, bool forGood) {
    if (!forGood) {
        const QString failure = platform::MoveToDesktopTrash(path);
        if (failure.isEmpty()) return {};
        return "Could not move " + Quoted(path) + " to the trash (" + failure +
               "); nothing was deleted.";
    }
    std::error_code error;
    std::filesystem::remove_all(LocalPath(path), error);
    // A path that no longer exists is no error for remove_all, so it counts as deleted.
    if (!error) return {};
    return "Could not delete " + Quoted(path) + ": " + Reason(error) + ".";
}

QString PasteOne(const QString& path, const QString& folder, bool move) {
    const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
    // Moving an item into the folder it is already in succeeds with nothing to do. Only moves are
    // let off this way; a copy onto itself goes on to the copy call.
    if (move && QFileInfo(path).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return {};
    std::error_code error;
    if (move) {
        error = platform::RenameNoReplace(LocalPath(path), LocalPath(target));
        // Another file system: copy, and remove the original only once the copy is whole.
        if (error == std::errc::cross_device_link) {
            error = platform::CopyNoReplace(LocalPath(path), LocalPath(target));
            // An error from this removal is reported as the paste's failure, although the copy is
            // already in place.
            if (!error) std::filesystem::remove_all(LocalPath(path), error);
        }
    } else {
        error = platform::CopyNoReplace(LocalPath(path), LocalPath(target));
    }
    if (!error) return {};
    if (error == std::errc::file_exists)
        return "Could not paste " + Quoted(path) + ": " + QDir::toNativeSeparators(target) +
               " already exists.";
    return "Could not paste " + Quoted(path) + ": " + Reason(error) + ".";
}

QString PermissionText(QFile::Permissions permissions) {
    const QFile::Permission bits[9] = {QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner,
                                       QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup,
                                       QFile::ReadOther, QFile::WriteOther, QFile::ExeOther};
    QString text;
    // The bits stand in the order of the letters, so i % 3 picks the right one. With owner read
    // and write and group read set, positions 0, 1 and 3 give "rw-r-----".
    for (int i = 0; i < 9; ++i)
        text += (permissions & bits[i]) ? QLatin1Char("rwx"[i % 3]) : QLatin1Char('-');
    return text;
}

QString DateText(const QDateTime& date) {
    return date.isValid() ? date.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss"))
                          : QStringLiteral("unknown");
}

QString TypeText(const QFileInfo& file) {
    // Links are tested first because isDir follows them, and a link to a folder would otherwise be
    // shown as a folder.
    if (file.isSymLink()) return "Link to " + file.symLinkTarget();
    if (file.isDir()) return QStringLiteral("Folder");
    // Only the part after the last dot counts: a.tar.gz becomes "GZ file".
    if (file.suffix().isEmpty()) return QStringLiteral("File");
    return file.suffix().toUpper() + " file";
}

QString SizeText(std::int64_t bytes) {
    return GroupedNumber(bytes) + " bytes";
}

} // namespace

QStringList DeleteShellItems(const QStringList& paths, bool forGood) {
    QStringList failures;
    for (const QString& path : paths) {
        const QString failure = DeleteOne(path, forGood);
        if (!failure.isEmpty()) failures << failure;
    }
    return failures;
}

QString RenameShellItem(const QString& path, const QString& newName) {
    // A slash would turn the rename into a move to another folder, and the dot names stand for
    // existing folders.
    if (newName.isEmpty() || newName == "." || newName == ".." || newName.contains('/'))
        return "Could not rename " + Quoted(path) + ": \"" + newName + "\" is not a valid name.";
    const QFileInfo file(path);
    // An unchanged name is a success; going on would run into the item itself as an existing
    // target.
    if (file.fileName() == newName) return {};
    const QString target = file.dir().filePath(newName);
    const std::error_code error = platform::RenameNoReplace(LocalPath(path), LocalPath(target));
    if (!error) return {};
    if (error == std::errc::file_exists)
        return "Could not rename " + Quoted(path) + ": \"" + newName + "\" already exists.";
    return "Could not rename " + Quoted(path) + ": " + Reason(error) + ".";
}

QStringList PasteShellItems(const QStringList& paths, const QString& folder, bool move) {
    QStringList failures;
    for (const QString& path : paths) {
        const QString failure = PasteOne(path, folder, move);
        if (!failure.isEmpty()) failures << failure;
    }
    return failures;
}

QString NewShellFolder(const QString& parent) {
    const QDir dir(parent);
    // The first name has no number, so the series runs "New folder", "New folder (2)" and on to
    // "New folder (100)".
    for (int number = 1; number <= 100; ++number) {
        const QString name = number == 1 ? QStringLiteral("New folder")
                                         : QStringLiteral("New folder (%1)").arg(number);
        const QString path = dir.filePath(name);
        std::error_code error;
        // When a folder of that name exists, create_directory returns false without an error, and
        // the loop tries the next number. A real error, such as a missing permission, would repeat
        // for each name, so it ends the search.
        if (std::filesystem::create_directory(LocalPath(path), error) && !error) return path;
        if (error) return {};
    }
    return {};
}

// The returned object is allocated here without an owner; the caller has to pass it on or delete
// it.
QMimeData* ShellClipboardData(const TShellClipboard& files) {
    QList<QUrl> urls;
    QByteArray marked = files.Cut ? "cut" : "copy";
    for (const QString& path : files.Paths) {
        urls << QUrl::fromLocalFile(path);
        marked += '\n' + urls.last().toEncoded();
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), marked);
    data->setData(QStringLiteral("application/x-kde-cutselection"), files.Cut ? "1" : "0");
    return data;
}

TShellClipboard ShellClipboardFiles(const QMimeData& data) {
    TShellClipboard files;
    for (const QUrl& url : data.urls()) {
        // Addresses that are not local files are dropped, so Paths can be shorter than the list on
        // the clipboard.
        if (url.isLocalFile()) files.Paths << url.toLocalFile();
    }
    const QByteArray marked = data.data(QStringLiteral("x-special/gnome-copied-files"));
    // The first format decides whenever it is present; the other is consulted only when it is
    // missing or empty.
    files.Cut = marked.isEmpty()
                    ? data.data(QStringLiteral("application/x-kde-cutselection")).startsWith('1')
                    : marked.startsWith("cut\n");
    return files;
}

TShellProperties ShellProperties(const QStringList& paths) {
    TShellProperties properties;
    if (paths.isEmpty()) return properties;
    const QFileInfo first(paths.first());
    properties.Location = QDir::toNativeSeparators(first.absolutePath());
    if (paths.size() > 1) {
        std::int64_t bytes = 0;
        // Folders add 0 and are not searched, which is why the text says "in the files".
        for (const QString& path : paths)
            bytes += QFileInfo(path).isFile() ? QFileInfo(path).size() : 0;
        properties.Name = QStringLiteral("%1 items").arg(paths.size());
        properties.Type = QStringLiteral("Several");
        properties.Size = SizeText(bytes) + " in the files";
        return properties;
    }
    properties.Name = first.fileName();
    properties.Type = TypeText(first);
    // Only direct entries are counted, hidden ones included, without going into subfolders.
    properties.Size = first.isDir() ? QStringLiteral("%1 item(s)")
                                          .arg(QDir(first.filePath())
                                                   .entryList(QDir::AllEntries | QDir::Hidden |
                                                              QDir::System | QDir::NoDotAndDotDot)
                                                   .size())
                                    : SizeText(first.size());
    properties.Modified = DateText(first.lastModified());
    properties.Accessed = DateText(first.lastRead());
    // Not every file system records a creation time; an invalid date is shown as "unknown".
    properties.Created = DateText(first.birthTime());
    properties.Permissions = PermissionText(first.permissions());
    properties.Owner = first.owner() + ":" + first.group();
    return properties;
}

// QDir matches name filters without regard to letter case unless told otherwise, so these patterns
// also find a.zip.
QStringList ArchiveOnlyMask() {
    return QStringLiteral("*.UUE;*.XXE;*.ENC;*.TAR;*.Z;*.GZ;*.ZIP;*.ZOO;*.LHA;*.LZH;*.ARC;*.ARJ;"
                          "*.BH;*.PAK;*.CAB;*.RAR;*.JAR;*.ACE;*.log")
        .split(';');
}

int HiddenEntryCount(const QString& folder, const QStringList& mask) {
    const QDir dir(folder);
    // AllDirs exempts folders from the mask, so hidden folders are counted whatever their names,
    // while files have to match.
    const QDir::Filters shown = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
    // The same listing is made with and without hidden entries: 12 against 9 means that 3 are
    // hidden.
    return static_cast<int>(dir.entryList(mask, shown | QDir::Hidden).size() -
                            dir.entryList(mask, shown).size());
}

} // namespace qm
