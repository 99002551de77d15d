#include "platform/DesktopTrash.h"

#include "platform/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace qm::platform {

namespace {

// The home trash with its two folders, made when missing.
bool HomeTrashReady() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return false;
    const QDir trash(data + "/Trash");
    return QDir().mkpath(trash.filePath("files")) && QDir().mkpath(trash.filePath("info"));
}

// The information file the trash keeps beside trashed (a path in its "files" folder).
QString InfoFileOf(const QString& trashed) {
    const QFileInfo file(trashed);
    return file.dir().filePath(QStringLiteral("../info/") + file.fileName() +
                               QStringLiteral(".trashinfo"));
}

// Makes the trash's record of trashed give it back as original (an absolute path),
// written percent-encoded as such records are meant to be. A record relative to the top
// of another file system keeps the folder part it has.
bool RecordPath(const QString& trashed, const QString& original) {
    QFile info(InfoFileOf(trashed));
    if (!info.open(QIODevice::ReadOnly)) return false;
    QList<QByteArray> lines = info.readAll().split('\n');
    info.close();
    bool recorded = false;
    for (QByteArray& line : lines) {
        if (!line.startsWith("Path=")) continue;
        if (line.startsWith("Path=/")) {
            line = "Path=" + QUrl::toPercentEncoding(original, "/");
        } else {
            line.truncate(std::max<qsizetype>(line.lastIndexOf('/') + 1, 5));
            line += QUrl::toPercentEncoding(QFileInfo(original).fileName());
        }
        recorded = true;
        break;
    }
    QSaveFile rewritten(info.fileName());
    return recorded && rewritten.open(QIODevice::WriteOnly) &&
           rewritten.write(lines.join('\n')) >= 0 && rewritten.commit();
}

// Moves moved, which did not end up in the trash as it should, back to path; why says
// what went wrong.
QString MoveBack(const QString& moved, const QString& path, const QString& why) {
    if (const std::error_code back = RenameNoReplace(moved.toStdString(), path.toStdString()))
        return why + QStringLiteral(", and the file could not be moved back from %1: %2")
                         .arg(QFileInfo(moved).absoluteFilePath(),
                              QString::fromStdString(back.message()));
    return why;
}

} // namespace

QString MoveToDesktopTrash(const QString& path, const QString& recordedName) {
    if (!HomeTrashReady()) return QStringLiteral("there is no trash folder");
    QFile file(path);
    if (!file.moveToTrash()) return file.errorString();
    const QString trashed = file.fileName();
    // A trash the library could not settle on shows as a relative name: the file was moved
    // beside the current folder instead, so it goes back.
    if (!QFileInfo(trashed).isAbsolute())
        return MoveBack(trashed, path, QStringLiteral("the trash folder could not be used"));
    const QFileInfo was(path);
    if (recordedName.isEmpty() || recordedName == was.fileName() ||
        RecordPath(trashed, was.absoluteDir().filePath(recordedName)))
        return {};
    // Given back under the name of the moment, the file would be lost to its owner.
    const QString why = MoveBack(
        trashed, path, QStringLiteral("the trash could not record the name %1").arg(recordedName));
    if (!QFileInfo::exists(trashed)) QFile::remove(InfoFileOf(trashed));
    return why;
}

} // namespace qm::platform
