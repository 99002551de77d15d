/*
 * Builds a site's folder tree and fills its data folder with the seed files. Failures on single
 * folders or files are passed over, so one bad entry does not hold up the rest.
 */
#include "scheduler/SiteFolders.h"

#include "platform/FileUtil.h"
#include "platform/SiteName.h"
#include "scheduler/ProductFiles.h"

namespace qm {

bool EnsureDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Asks the disk, because create_directories also returns false for a folder that already
    // exists.
    return std::filesystem::is_directory(path, ec);
}

void CopyFolderFiles(const std::filesystem::path& source, const std::filesystem::path& dest,
                     bool keepExisting) {
    std::error_code ec;
    // A missing source sets ec at once and the loop never starts; an error while advancing ends
    // it.
    for (std::filesystem::directory_iterator it(source, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const auto target = dest / it->path().filename();
        // symlink_status does not follow links, so even a dangling link counts as existing and is
        // kept.
        if (keepExisting && std::filesystem::exists(std::filesystem::symlink_status(target)))
            continue;
        try {
            if (const auto data = platform::ReadFileIfExists(it->path()))
                platform::WriteFileAtomically(target, *data);
        } catch (const platform::FileError&) {
            // Skipped, as the other files still deserve their copy.
        }
    }
}

bool CreateSiteFolders(const std::filesystem::path& folder, std::string_view site) {
    const auto siteFolder = platform::SiteFolder(folder, site);
    // Checked before the first folder is made, so a refused name leaves nothing on disk.
    if (!siteFolder) return false;
    const auto data = *siteFolder / platform::kSiteDataFolder;
    for (const auto& path : {
             folder / platform::kSitesFolder,
             *siteFolder,
             data,
             *siteFolder / kSiteHtmlFolder,
             *siteFolder / kSiteLogFilesFolder,
             folder / kNewsFolder,
             folder / kNewsFolder / kNewsProductFolder,
             *siteFolder / kSiteUnProcessedFolder,
             *siteFolder / kSiteExtractFolder,
         })
        EnsureDirectory(path);
    // Keeping existing files makes a repeated call harmless to data the site has changed since.
    CopyFolderFiles(folder / kSeedDataFolder, data, true);
    return true;
}

} // namespace qm
