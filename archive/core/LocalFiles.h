#pragma once
// Folders, temporary files, file attributes and the file search of the engine.
// Linux files get the DOS attribute bits the engine works with: directory for
// folders, archive for regular files, hidden for names starting with '.', read-only
// when the owner may not write, and system for anything that is neither a regular
// file nor a folder (devices, sockets, pipes) and for links that lead to folders.
#include <cstdint>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace qm {

// A file's device and inode, which tell whether two names name one file; both 0 for
// none.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool Known() const { return Inode != 0; }
    bool operator==(const TFileIdentity&) const = default;
};
// The identity of the file fileName names (a link's target's); none when it does not
// exist.
TFileIdentity FileIdentity(const std::string& fileName);

bool DirExists(const std::string& dir);
// True when dir holds no file; sub-folders do not count, hidden files do.
bool DirIsEmpty(const std::string& dir);
// Whether the entry of that name and listing type (a dirent's d_type) in the folder open
// as dirFd is a folder or a link to one: what DirIsEmpty passes over.
bool EntryLeadsToFolder(int dirFd, const char* name, unsigned char type);
// Creates dir with its missing parents; whether it exists afterwards.
bool ForceDirectories(const std::string& dir);
// $TMPDIR or /tmp, with a trailing '/'; empty when neither exists.
std::string GetSystemTempDir();
// A new, unique, empty file "arc*" in dir, or in the system temporary folder when dir
// is empty or missing; its full name, empty on failure.
std::string CreateTempFileName(const std::string& dir);

// The attribute bits of a file; -1 when it does not exist.
int FileAttributes(const std::string& fileName);
// The same, filling st with the file's status (a link's target; a dangling link is
// the link itself).
int FileAttributes(const std::string& fileName, struct stat& st);
// The attribute bits of a file of the given name (without folder) and status.
int AttributesFromStatus(std::string_view name, const struct stat& st, bool linkToFolder);
// True when the file has none of the directory, read-only, hidden and system bits.
bool IsFileWriteable(const std::string& fileName);

// One found file. Time and Date are the DOS form of the last-write time in local time.
struct TSearchRec32 {
    std::uint16_t Time = 0;
    std::uint16_t Date = 0;
    std::uint32_t Size = 0; // the low 32 bits
    int Attr = 0;
    std::string Name;
    int ExcludeAttr = 0;
    DIR* Handle = nullptr;
    // The search itself: the folder and the mask of its names.
    std::string Folder;
    std::string Mask;
    std::int64_t FullSize = 0;
    std::int64_t ModifiedTime = 0; // seconds since 1970
};

// Searches path ("folder/mask") for entries that have none of the hidden, system and
// directory bits missing from attr; 0 with the first entry in rec, else an errno code
// (ENOENT when nothing matches). "." and ".." are never returned.
int FindFirst32(const std::string& path, int attr, TSearchRec32& rec);
int FindNext32(TSearchRec32& rec);
void FindClose32(TSearchRec32& rec);

} // namespace qm
