/*
 * Turns an icon index into an icon and caches it, so each index is resolved once. The named
 * indices come from the icon provider, the others from their file extension's MIME type.
 */
#include "ftp/marlgate/ui/SystemImages.h"

#include <QMimeDatabase>

namespace qm::marlgate {

QIcon SystemImages::Icon(int index) {
    const auto cached = cache_.find(index);
    if (cached != cache_.end()) return cached->second;
    QIcon icon;
    switch (index) {
    case IconIndex::kFolder: icon = provider_.icon(QAbstractFileIconProvider::Folder); break;
    case IconIndex::kDrives: icon = provider_.icon(QAbstractFileIconProvider::Computer); break;
    case IconIndex::kNetwork: icon = provider_.icon(QAbstractFileIconProvider::Network); break;
    default: {
        const std::string extension = indices_.ExtensionOf(index);
        // Only the extension is matched, so a made-up name does and no file is opened.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(
            "x." + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName(), provider_.icon(QAbstractFileIconProvider::File));
    }
    }
    cache_.emplace(index, icon);
    return icon;
}

} // namespace qm::marlgate
