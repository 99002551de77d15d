/*
 * Answers questions about folders and files through POSIX calls and std::filesystem, and turns a
 * file's status into DOS attribute bits. The search builds on the same attribute code: FindFirst32
 * splits the path and opens the folder, FindNext32 moves to the next match, and FindClose32
 * releases the handle kept in the record.
 */
#include "archive/core/LocalFiles.h"

#include "archive/core/DosDate.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineTypes.h"
#include "archive/core/WildcardMask.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

TFileIdentity FileIdentity(const std::string& fileName) {
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino};
}

bool DirExists(const std::string& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_directory(dir, ec);
}

// The listing type settles most entries without a status call. Links, and file systems that report
// no type, need fstatat, whose zero flags follow the link; a dangling link therefore counts as no
// folder.
bool EntryLeadsToFolder(int dirFd, const char* name, unsigned char type) {
    if (type == DT_DIR) return true;
    if (type != DT_LNK && type != DT_UNKNOWN) return false;
    struct stat st {};
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Stops at the first entry that does not lead to a folder. A folder that cannot be opened is
// reported as empty.
bool DirIsEmpty(const std::string& dir) {
    // Read by raw listing calls: this is asked of every folder a writer's scan meets.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true;
    alignas(dirent64) char buffer[8192];
    bool empty = true;
    for (ssize_t got; empty && (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; empty && at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so d_reclen leads to the next one; advancing here keeps the
            // continue below from looping on the same entry.
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            empty = EntryLeadsToFolder(fd, name, entry->d_type);
        }
    }
    ::close(fd);
    return empty;
}

bool ForceDirectories(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The outcome is judged by the folder's presence, so one that already existed counts as
    // success.
    return DirExists(dir);
}

std::string GetSystemTempDir() {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ec ? std::string() : AppendDirTail(temp.string());
}

std::string CreateTempFileName(const std::string& dir) {
    std::string folder = dir;
    if (!DirExists(folder)) {
        folder = GetSystemTempDir();
        if (!DirExists(folder)) ForceDirectories(folder);
    }
    return platform::CreateUniqueFile(folder, "arc").string();
}

// The status is the link target's, so a link to a writable folder gets both the directory and
// system bits. "." and ".." are not hidden, ".x" is.
int AttributesFromStatus(std::string_view name, const struct stat& st, bool linkToFolder) {
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if (linkToFolder) attr |= faSysFile;
    if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
    if (name.size() > 1 && name[0] == '.' && name != "..") attr |= faHidden;
    return attr;
}

namespace {

// lstat comes first because stat fails on a dangling link, which still exists as an entry.
bool StatFile(const std::string& fileName, struct stat& st, bool& linkToFolder) {
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) != 0) return false;
    if (::stat(fileName.c_str(), &st) != 0) st = link; // a dangling link is itself
    linkToFolder = S_ISLNK(link.st_mode) && S_ISDIR(st.st_mode);
    return true;
}

} // namespace

int FileAttributes(const std::string& fileName, struct stat& st) {
    bool linkToFolder = false;
    return StatFile(fileName, st, linkToFolder)
               ? AttributesFromStatus(fs::path(fileName).filename().string(), st, linkToFolder)
               : -1;
}

int FileAttributes(const std::string& fileName) {
    struct stat st {};
    return FileAttributes(fileName, st);
}

bool IsFileWriteable(const std::string& fileName) {
    const int attr = FileAttributes(fileName);
    return attr >= 0 && (attr & (faDirectory | faReadOnly | faHidden | faSysFile)) == 0;
}

int FindNext32(TSearchRec32& rec) {
    if (!rec.Handle) return EBADF;
    while (const dirent* entry = ::readdir(rec.Handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !MatchesMask(name, rec.Mask)) continue;
        const std::string full = JoinPath(rec.Folder, name);
        struct stat st {};
        const int attr = FileAttributes(full, st);
        // An entry deleted between the listing and the status call gives -1 and is passed over.
        if (attr < 0 || (attr & rec.ExcludeAttr)) continue;
        const std::uint32_t dos = FileTimeToDosDateTime(st.st_mtime);
        // The packed DOS value holds the time in its low 16 bits and the date in its high 16.
        rec.Time = static_cast<std::uint16_t>(dos & 0xFFFF);
        rec.Date = static_cast<std::uint16_t>(dos >> 16);
        rec.FullSize = st.st_size;
        rec.Size = static_cast<std::uint32_t>(st.st_size);
        rec.ModifiedTime = st.st_mtime;
        rec.Attr = attr;
        rec.Name = name;
        return 0;
    }
    return ENOENT;
}

// Closes any search still open in rec, so rec must be initialized before its first use. After a
// success the caller ends the search with FindClose32, as FindNext32 leaves the handle open when
// entries run out.
int FindFirst32(const std::string& path, int attr, TSearchRec32& rec) {
    FindClose32(rec);
    const size_t slash = path.rfind('/');
    rec.Folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    rec.Mask = slash == std::string::npos ? path : path.substr(slash + 1);
    // With attr of faHidden alone, system entries and folders are left out; read-only and archive
    // bits never exclude anything.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faDirectory);
    rec.Handle = ::opendir(rec.Folder.c_str());
    if (!rec.Handle) return errno;
    const int result = FindNext32(rec);
    if (result != 0) FindClose32(rec);
    return result;
}

void FindClose32(TSearchRec32& rec) {
    if (rec.Handle) ::closedir(rec.Handle);
    rec.Handle = nullptr;
}

} // namespace qm
