#include "ftp/marlgate/TransferQueue.h"

#include "ftp/marlgate/RemotePaths.h"

namespace qm::marlgate {

std::vector<QueueItem> RemoteItems(const std::string& folder, const std::vector<std::string>& names) {
    std::vector<QueueItem> items;
    items.reserve(names.size());
    for (const std::string& name : names) items.push_back({JoinRemotePath(folder, name), name});
    return items;
}

std::vector<QueueItem> LocalItems(const std::vector<std::string>& paths) {
    std::vector<QueueItem> items;
    items.reserve(paths.size());
    for (const std::string& path : paths) items.push_back({path, FileNameOfPath(path)});
    return items;
}

std::string DownloadTarget(const std::string& targetFolder, const std::string& name) {
    if (!IsSafeLocalName(name) || targetFolder.empty()) return {};
    return targetFolder.back() == '/' ? targetFolder + name : targetFolder + "/" + name;
}

} // namespace qm::marlgate
