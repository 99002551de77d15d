#include "platform/DesktopTrash.h"

#include "platform/LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qm::platform {

namespace {

// The home trash with its two folders, made when missing.
bool HomeTrashReady() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return false;
    const QDir trash(data + "/Trash");
    return QDir().mkpath(trash.filePath("files")) && QDir().mkpath(trash.filePath("info"));
}

} // namespace

QString MoveToDesktopTrash(const QString& path) {
    if (!HomeTrashReady()) return QStringLiteral("there is no trash folder");
    QFile file(path);
    if (!file.moveToTrash()) return file.errorString();
    // A trash the library could not settle on shows as a relative name: the file was moved
    // beside the current folder instead, so it goes back.
    if (QFileInfo(file.fileName()).isAbsolute()) return {};
    if (const std::error_code back =
            RenameNoReplace(file.fileName().toStdString(), path.toStdString()))
        return QStringLiteral("the trash folder could not be used, and the file could not be moved "
                              "back from %1: %2")
            .arg(QFileInfo(file.fileName()).absoluteFilePath(),
                 QString::fromStdString(back.message()));
    return QStringLiteral("the trash folder could not be used");
}

} // namespace qm::platform
