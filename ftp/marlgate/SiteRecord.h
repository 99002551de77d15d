#pragma once
// The record of one node of the site tree.
#include <string>

namespace qm::marlgate {

struct TMyData {
    std::string SiteName; // the node's text when the record was made; not stored
    std::string Description;
    std::string SiteAddress;
    std::string DefaultDir; // also the folder last browsed on the site
    bool Anonymous = false; // shown and stored only; the login uses UserName and Password
    std::string UserName;
    std::string Password; // clear in memory, scrambled in the data file
    bool PassiveMode = false;

    bool operator==(const TMyData&) const = default;
};

// The record of a site made by "New site".
TMyData NewSiteRecord(const std::string& siteName);
// The record of a folder made by "New Folder": its field names as placeholders.
TMyData NewFolderRecord(const std::string& siteName);

} // namespace qm::marlgate
