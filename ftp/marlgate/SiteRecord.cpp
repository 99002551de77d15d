/*
 * Fills the two starting records field by field; what is not assigned keeps the defaults of
 * TMyData, so both start with passive mode off and only a new site is marked anonymous.
 */
#include "ftp/marlgate/SiteRecord.h"

namespace qm::marlgate {

TMyData NewSiteRecord(const std::string& siteName) {
    TMyData record;
    record.SiteName = siteName;
    record.DefaultDir = "/";
    record.Anonymous = true;
    record.UserName = "anonymous";
    record.Password = "guest@example.com";
    return record;
}

TMyData NewFolderRecord(const std::string& siteName) {
    TMyData record;
    record.SiteName = siteName;
    record.Description = "Description";
    record.SiteAddress = "SiteAddress";
    record.DefaultDir = "DefaultDir";
    record.UserName = "UserName";
    record.Password = "Password";
    return record;
}

} // namespace qm::marlgate
