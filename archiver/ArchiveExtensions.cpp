#include "archiver/ArchiveExtensions.h"

#include <QFileInfo>

namespace qm {

namespace {

const QString kTreeExtensions =
    QStringLiteral(".UUE.XXE.ENC.TAR.GZ.ZIP.ZOO.LHA.LZH.ARC.ARJ.BH.PAK.CAB.RAR.JAR.ACE.");

// The upper-case extension followed by "."; empty for a name without one.
QString ExtensionKey(const QString& path) {
    const QString extension = FileExtension(path);
    return extension.isEmpty() ? QString() : extension.toUpper() + '.';
}

bool Listed(const QString& path, const QString& extensions) {
    const QString key = ExtensionKey(path);
    return key.size() > 2 && extensions.contains(key);
}

} // namespace

QString FileExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const auto dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsTreeArchiveName(const QString& path) {
    return Listed(path, kTreeExtensions);
}

bool IsListArchiveName(const QString& path) {
    return Listed(path, kTreeExtensions.chopped(1));
}

} // namespace qm
