/*
 * Decides by extension whether a file name is an archive, and builds the filter texts for file
 * dialogs. Both draw on the table of archive types, walked by type number from 0 to kArcTypeCount
 * - 1. The two name checks share Browsed and differ only in its flag, while ArchivesFilter gathers
 * the extensions and leaves the final form to DialogFilter.
 */
#include "archiver/ArchiveExtensions.h"

#include "archive/core/ArchiveFormats.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace qm {

namespace {

QStringList Texts(std::string_view list) {
    QStringList texts;
    for (std::string_view text : SplitExtensions(list))
        texts << QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    return texts;
}

// Whether the extension of path names a type the browser opens; for the file list, one it
// does not hand to the viewer.
bool Browsed(const QString& path, bool fromList) {
    const QString extension = FileExtension(path);
    // Leaves out names without a dot and names that end in one, such as "name.", whose extension
    // is a lone dot.
    if (extension.size() < 2) return false;
    for (int type = 0; type < kArcTypeCount; ++type) {
        if (!ArcTypeHas(type, fcBrowsed) || (fromList && ArcTypeHas(type, fcViewedFromList)))
            continue;
        if (ArcTypeExtensions(type).contains(extension, Qt::CaseInsensitive)) return true;
    }
    return false;
}

} // namespace

QString ArchivesFilter() {
    QStringList extensions;
    for (int type = 0; type < kArcTypeCount; ++type)
        if (const TArcTypeInfo* info = FindArcTypeInfo(type))
            extensions << Texts(info->Extensions) << Texts(info->DialogExtensions);
    // Lower case comes first, so that ".ZIP" and ".zip" count as duplicates in the next step.
    for (QString& extension : extensions)
        extension = extension.toLower();
    extensions.removeDuplicates();
    // A pattern that a shorter one already matches (".tar.gz" beside ".gz") is left out.
    const QStringList all = extensions;
    // The search runs over the copy because removeIf shifts the entries of extensions while it
    // works. Only a strictly shorter entry counts, or an extension would cover itself and the list
    // would end up empty.
    const auto covered = [&all](const QString& extension) {
        return std::any_of(all.begin(), all.end(), [&](const QString& other) {
            return other.size() < extension.size() && extension.endsWith(other);
        });
    };
    extensions.removeIf(covered);
    extensions.sort();
    return DialogFilter("ALL Archives |*" + extensions.join(";*"));
}

QStringList ArcTypeExtensions(int type) {
    const TArcTypeInfo* info = FindArcTypeInfo(type);
    return info ? Texts(info->Extensions) : QStringList();
}

QString DialogFilter(const QString& pairs) {
    const QStringList parts = pairs.split('|');
    QStringList filters;
    // Parts are taken in twos, and a last name without patterns is dropped:
    // "Zip|*.zip;*.jar|Other" gives "Zip (*.zip *.jar)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ')';
    }
    return filters.join(QStringLiteral(";;"));
}

QString FileExtension(const QString& path) {
    // The folders are cut off first, so a dot in one of them is not taken for an extension:
    // "v1.2/readme" gives an empty text, and "v1.2/a.tar.gz" gives ".gz".
    const QString name = QFileInfo(path).fileName();
    const auto dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsTreeArchiveName(const QString& path) {
    return Browsed(path, false);
}

bool IsListArchiveName(const QString& path) {
    return Browsed(path, true);
}

} // namespace qm
