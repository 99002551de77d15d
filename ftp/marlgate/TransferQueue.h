#pragma once
// The queue of a download, upload or delete: full paths worked through one request
// at a time.
#include "ftp/marlgate/ListingParser.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::marlgate {

// A queue item: a full path (remote for downloads and deletes, local for uploads) and
// the file's own name; a remote item also says whether its row is a folder and, for a
// download, the size its listing row gives the file.
struct QueueItem {
    std::string path;
    std::string name;
    bool folder = false;
    std::optional<std::int64_t> listedSize;
};

struct TransferQueue {
    std::vector<QueueItem> Items;
    std::size_t QueueIndex = 0;

    void Clear() {
        Items.clear();
        QueueIndex = 0;
    }
    bool AtEnd() const { return QueueIndex >= Items.size(); }
    // The next item; the queue moves on.
    const QueueItem& Next() { return Items[QueueIndex++]; }
};

// The items of the listing rows `rows` of the remote `folder`, in order, by the names
// commands use; no listed size is set.
std::vector<QueueItem> RemoteItems(const std::string& folder, const std::vector<ListingRow>& rows);

// The items of dropped local files, in order (paths as given).
std::vector<QueueItem> LocalItems(const std::vector<std::string>& paths);

// The local path a download of the remote file `name` writes to inside `targetFolder`,
// or empty when the name could leave that folder (see IsSafeLocalName).
std::string DownloadTarget(const std::string& targetFolder, const std::string& name);

} // namespace qm::marlgate
