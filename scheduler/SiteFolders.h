#pragma once
#include <filesystem>
#include <string_view>

namespace qm {

// Creates Path with all missing parent folders; true when it exists as a folder.
bool EnsureDirectory(const std::filesystem::path& path);

// Copies every file lying directly in Source (no sub-folders) into Dest. With
// KeepExisting a file already in Dest is left alone. Each copy replaces its target
// atomically. Nothing happens when Source does not exist; a file that cannot be
// copied is skipped.
void CopyFolderFiles(const std::filesystem::path& source, const std::filesystem::path& dest,
                     bool keepExisting);

// Creates the site's folder tree under the program folder Folder (Sites/<site> with
// Data, HTML, LogFiles, UnProcessed and Extract; news and news/Quillmark) and seeds
// its Data folder from Folder/Data without overwriting files already there. Folders
// that cannot be created are skipped. False, with nothing created, for a site name
// that would leave the Sites folder.
bool CreateSiteFolders(const std::filesystem::path& folder, std::string_view site);

} // namespace qm
