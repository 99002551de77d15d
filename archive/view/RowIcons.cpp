/*
 * Looks the type up by extension alone, so the file need not exist, and falls back from the type's
 * theme icon to its generic one, then to a plain file icon.
 */
#include "archive/view/RowIcons.h"

namespace qm {

QIcon TRowIcons::IconFor(const QString& fileName) {
    const QMimeType type = mimeTypes_.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    auto cached = cache_.constFind(type.name());
    if (cached != cache_.constEnd()) return *cached;
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull()) icon = provider_.icon(QFileIconProvider::File);
    cache_.insert(type.name(), icon);
    return icon;
}

} // namespace qm
