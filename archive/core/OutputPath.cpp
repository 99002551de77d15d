#include "archive/core/OutputPath.h"

#include "platform/HeldFolder.h"
#include "platform/UnnamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <unordered_set>

namespace qm {

using namespace platform;

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// The folders the thread's run has found to be folders, each reached without a link
// below the extract folder it was checked against.
struct CheckedFolders {
    std::string base;
    std::unordered_set<std::string, TextHash, std::equal_to<>> folders;
    // Those of them the run made: nothing but the run's own outputs is in them, and no
    // extraction makes links, so a name there needs no look before it is created.
    std::unordered_set<std::string, TextHash, std::equal_to<>> made;
    // The output name last looked at, when it was a regular file or a link then.
    std::string replaceable;
    // The folder of the latest outputs: their names are looked at, removed and created
    // from there.
    HeldFolder held;
};

CheckedFolders& Checked() {
    static thread_local CheckedFolders checked;
    return checked;
}

CheckedFolders& CheckedBelow(std::string_view base) {
    CheckedFolders& checked = Checked();
    // What was checked against another extract folder says nothing about this one.
    if (checked.base != base) {
        checked.folders.clear();
        checked.made.clear();
        checked.held.Release();
        checked.base = base;
    }
    return checked;
}

// The length of path's longest leading folder that the run has checked; 0 for none.
std::size_t CheckedPart(const CheckedFolders& checked, std::string_view path) {
    if (checked.folders.empty()) return 0;
    for (std::size_t end = path.size(); end > 0 && end != std::string_view::npos;
         end = path.rfind('/', end - 1)) {
        if (checked.folders.find(path.substr(0, end)) != checked.folders.end()) return end;
    }
    return 0;
}

// Whether folder is base or one of the folders above it.
bool AtOrAbove(std::string_view folder, std::string_view base) {
    return base.substr(0, folder.size()) == folder &&
           (base.size() == folder.size() || folder.back() == '/' || base[folder.size()] == '/');
}

// Calls visit with each leading part of path that ends after from (at a part's end),
// while visit says go on; false when visit stopped.
template <typename Visit> bool EachPartAfter(std::string_view path, std::size_t from, Visit visit) {
    for (std::size_t at = from; at < path.size();) {
        while (at < path.size() && path[at] == '/')
            ++at;
        if (at == path.size()) break;
        const std::size_t end = std::min(path.find('/', at), path.size());
        if (!visit(std::string(path.substr(0, end)), end == path.size())) return false;
        at = end;
    }
    return true;
}

constexpr int kStagedNameAttempts = 100;
// The part of a file's name its staged copy shows, short enough for the whole to stay
// within the length a name may have.
constexpr std::size_t kStagedNameShown = 200;

// A hidden name in name's folder: a dot, name's own (cut), a dot and a random tail.
std::string StagedName(std::string_view name) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    static thread_local std::minstd_rand random(std::random_device{}());
    const std::size_t slash = name.rfind('/') + 1;
    std::string staged(name.substr(0, slash));
    staged += '.';
    staged += name.substr(slash, kStagedNameShown);
    staged += '.';
    for (int i = 0; i < 8; ++i)
        staged += kDigits[random() % (sizeof kDigits - 1)];
    return staged;
}

} // namespace

void ForgetCheckedFolders() {
    Checked().folders.clear();
    Checked().made.clear();
    Checked().replaceable.clear();
    Checked().held.Release();
}

bool LinkOnOutputPath(std::string_view path, std::string_view base) {
    CheckedFolders& checked = CheckedBelow(base);
    const std::size_t folder = path.rfind('/');
    const std::size_t known =
        folder == std::string_view::npos ? 0 : CheckedPart(checked, path.substr(0, folder));
    // A name in a folder the run checked, or in the extract folder itself, may be looked
    // at from the held folder.
    const bool folderKnown =
        folder != std::string_view::npos && (known == folder || path.substr(0, folder) == base);
    checked.replaceable.clear();
    if (known == folder && checked.made.find(path.substr(0, folder)) != checked.made.end())
        return false;
    bool throughLink = false;
    EachPartAfter(path, std::max(base.size(), known), [&](std::string part, bool last) {
        struct stat st {};
        const HeldFolder::Place at = last ? checked.held.Reach(part, folderKnown)
                                          : HeldFolder::Place{AT_FDCWD, part.c_str()};
        // Below a missing part there is nothing to find.
        if (::fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // A link at the name itself is replaced by the output, never written through.
        if (last) {
            if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)) checked.replaceable = std::move(part);
            return false;
        }
        throughLink = S_ISLNK(st.st_mode);
        if (S_ISDIR(st.st_mode)) checked.folders.insert(std::move(part));
        return !throughLink;
    });
    return throughLink;
}

bool MakeFoldersNoFollow(std::string_view dir, std::string_view base) {
    CheckedFolders& checked = CheckedBelow(base);
    return EachPartAfter(dir, CheckedPart(checked, dir), [&](std::string part, bool) {
        struct stat st {};
        if (AtOrAbove(part, base) ? ::stat(part.c_str(), &st) == 0
                                  : ::lstat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (::mkdir(part.c_str(), 0777) == 0) {
            checked.made.insert(part);
        } else if (errno != EEXIST) {
            return false;
        }
        checked.folders.insert(std::move(part));
        return true;
    });
}

FileHandle CreateStagedFile(const std::string& name, std::string& staged) {
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    CheckedFolders& checked = Checked();
    // In a folder the run made, a name nothing holds yet has nothing to keep until the
    // entry passes: the file is made under the name itself, and removed by it if the
    // entry fails. A name an earlier entry took is replaced only once this one passes.
    const std::string_view folder = std::string_view(name).substr(0, name.rfind('/'));
    if (folder.size() < name.size() && checked.made.contains(folder)) {
        const HeldFolder::Place at = checked.held.Reach(name);
        const FileHandle created = ::openat(at.dir, at.name, kCreate, 0666);
        if (created != kInvalidHandle) staged = name;
        if (created != kInvalidHandle || errno != EEXIST) return created;
    }
    // The output's folders were made or found just before.
    if (checked.replaceable == name) {
        checked.replaceable.clear();
    } else {
        const HeldFolder::Place at = checked.held.Reach(name);
        struct stat st {};
        if (::fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0
                ? !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
                : errno != ENOENT)
            return kInvalidHandle;
    }
    // Unnamed, the file costs the folder no entry of its own until it is placed.
    const HeldFolder::Place at = checked.held.Reach(name);
    const FileHandle unnamed = at.dir == AT_FDCWD
                                   ? CreateUnnamedFile(AT_FDCWD, std::string(folder).c_str())
                                   : CreateUnnamedFile(at.dir, ".");
    if (unnamed != kInvalidHandle) {
        staged.clear();
        return unnamed;
    }
    for (int attempt = 0; attempt < kStagedNameAttempts; ++attempt) {
        staged = StagedName(name);
        const HeldFolder::Place hidden = checked.held.Reach(staged);
        const FileHandle created = ::openat(hidden.dir, hidden.name, kCreate, 0666);
        if (created != kInvalidHandle || errno != EEXIST) return created;
    }
    return kInvalidHandle;
}

bool NameStagedFile(FileHandle handle, const std::string& name, std::string& staged) {
    for (int attempt = 0; attempt < kStagedNameAttempts; ++attempt) {
        staged = StagedName(name);
        const HeldFolder::Place hidden = Checked().held.Reach(staged);
        if (NameUnnamedFile(handle, hidden.dir, hidden.name)) return true;
        if (errno != EEXIST) break;
    }
    staged.clear();
    return false;
}

bool PlaceStagedFile(const std::string& staged, FileHandle handle, const std::string& name) {
    if (staged == name) return true;
    HeldFolder& held = Checked().held;
    const HeldFolder::Place to = held.Reach(name);
    // A file renamed over an existing name has its data written out at once on some
    // file systems (ext4 guards the write-then-rename pattern so): the old name goes
    // first, now that the new file is complete. The old file's other names keep it; a
    // link goes itself. Whatever else holds the name is left to the rename or the
    // naming to refuse.
    ::unlinkat(to.dir, to.name, 0);
    if (staged.empty()) return NameUnnamedFile(handle, to.dir, to.name);
    const HeldFolder::Place from = held.Reach(staged);
    return ::renameat(from.dir, from.name, to.dir, to.name) == 0;
}

void DropStagedFile(const std::string& staged) {
    if (staged.empty()) return;
    const HeldFolder::Place at = Checked().held.Reach(staged);
    ::unlinkat(at.dir, at.name, 0);
}

} // namespace qm
