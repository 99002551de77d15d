/*
 * Turns listing rows or dropped paths into queue items, in order, and works out the local path a
 * download is written to.
 */
#include "ftp/marlgate/TransferQueue.h"

#include "ftp/marlgate/RemotePaths.h"

namespace qm::marlgate {

std::vector<QueueItem> RemoteItems(const std::string& folder, const std::vector<ListingRow>& rows) {
    std::vector<QueueItem> items;
    items.reserve(rows.size());
    for (const ListingRow& row : rows) {
        items.push_back({JoinRemotePath(folder, row.commandName), row.commandName, row.folder, std::nullopt});
    }
    return items;
}

std::vector<QueueItem> LocalItems(const std::vector<std::string>& paths) {
    std::vector<QueueItem> items;
    items.reserve(paths.size());
    for (const std::string& path : paths) items.push_back({path, FileNameOfPath(path), false, std::nullopt});
    return items;
}

std::string DownloadTarget(const std::string& targetFolder, const std::string& name) {
    // This must come first: back() below needs a non-empty folder. The empty result means the
    // download is refused.
    if (!IsSafeLocalName(name) || targetFolder.empty()) return {};
    // Both "/tmp" and "/tmp/" give "/tmp/f" for the name "f".
    return targetFolder.back() == '/' ? targetFolder + name : targetFolder + "/" + name;
}

} // namespace qm::marlgate
