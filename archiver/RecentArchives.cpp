/*
 * Keeps the list of opened archives ordered, each change working directly on items_.
 */
#include "archiver/RecentArchives.h"

#include <algorithm>

namespace qm {

void TRecentArchives::Update(const QString& name) {
    const auto found = std::find_if(items_.begin(), items_.end(), [&name](const QString& item) {
        return item.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (found == items_.end())
        items_.prepend(name.toLower());
    else
        items_.move(found - items_.begin(), 0);
}

void TRecentArchives::PutFirst(const QString& name) {
    // This match is exact, unlike the one in Update, so an item differing only in letter case
    // stays.
    items_.removeAll(name);
    items_.prepend(name);
}

void TRecentArchives::Remove(const QString& name) {
    items_.removeAll(name);
}

} // namespace qm
