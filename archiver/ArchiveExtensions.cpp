#include "archiver/ArchiveExtensions.h"

#include <QFileInfo>
#include <QStringList>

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

QString ArchivesFilter() {
    return DialogFilter(QStringLiteral(
        "ALL Archives |*.ace;*.arc;*.arj;*.bh;*.cab;*.enc;*.exe;*.gz;*.ha;*.jar;*.lha;*.lzh;"
        "*.mbf;*.mim;*.pak;*.pk3;*.pk_;*.rar;*.tar;*.tgz;*.uue;*.xxe;*.z;*.zip;*.zoo"));
}

QString DialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ')';
    }
    return filters.join(QStringLiteral(";;"));
}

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
