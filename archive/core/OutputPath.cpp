#include "archive/core/OutputPath.h"

#include "platform/FolderListing.h"
#include "platform/HeldFolder.h"
#include "platform/UnnamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <random>
#include <unordered_set>
#include <vector>

namespace qm {

using namespace platform;

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// What an output's name was found to be: a regular file or a link is replaced by the
// output, anything else refuses it.
enum class Found { Missing, Replaceable, Other };

Found FoundOf(const struct stat& st) {
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? Found::Replaceable : Found::Other;
}

// The names of the folder many outputs in a row go to, read in one listing once a
// second output goes there: a look at each name then costs no system call. Only a
// folder of a bounded size is listed. Names the run itself places there later are not
// in it, which does no harm: they are its own regular files.
class FolderTypes {
public:
    // What holds path's last part, by the listing of its folder; nothing when there is
    // no listing yet or it does not tell. The folder is listed from held when it holds it.
    std::optional<Found> Find(std::string_view path, HeldFolder& held) {
        const std::size_t slash = path.rfind('/');
        const std::string_view folder = path.substr(0, slash);
        if (folder != folder_) {
            Forget();
            folder_ = folder;
        }
        if (!listed_ && ++looks_ == kLooksBeforeListing) Read(held);
        if (!listed_) return std::nullopt;
        const std::string_view name = path.substr(slash + 1);
        const auto found = std::lower_bound(types_.begin(), types_.end(), name,
                                            [](const auto& listed, std::string_view wanted) {
                                                return listed.first < wanted;
                                            });
        if (found == types_.end() || found->first != name) return Found::Missing;
        switch (found->second) {
        case platform::ListedType::RegularFile:
        case platform::ListedType::Link: return Found::Replaceable;
        case platform::ListedType::NotGiven: return std::nullopt;
        default: return Found::Other;
        }
    }
    // Drops the listing when folder changes under the run's own hand.
    void Changed(std::string_view folder) {
        if (folder == folder_) Forget();
    }
    void Forget() {
        folder_.clear();
        looks_ = 0;
        listed_ = false;
        types_.clear();
    }

private:
    static constexpr int kLooksBeforeListing = 2;
    static constexpr std::size_t kListedAtMost = 1 << 16;

    void Read(HeldFolder& held) {
        const int handle = held.TakeListableHandle(folder_);
        auto names = handle >= 0 ? platform::ListOpenFolder(handle, kListedAtMost)
                                 : platform::ListFolder(folder_, kListedAtMost);
        if (!names) return;
        types_ = std::move(*names);
        std::sort(types_.begin(), types_.end());
        listed_ = true;
    }

    std::string folder_;
    int looks_ = 0;
    bool listed_ = false;
    // Sorted by name.
    std::vector<std::pair<std::string, platform::ListedType>> types_;
};

// The folders a run has found to be folders, each reached without a link below the
// extract folder it was checked against, and those of them it made. The outputs of a
// folder come in a row: the folder last found whole is answered again without a lookup.
class RunFolders {
public:
    void Clear() {
        found_.clear();
        made_.clear();
        last_.reset();
    }
    void AddFound(std::string folder) { found_.insert(std::move(folder)); }
    void AddMade(std::string folder) {
        if (last_ && last_->folder == folder) last_.reset();
        found_.insert(folder);
        made_.insert(std::move(folder));
    }
    // The length of path's longest leading folder found; 0 for none.
    std::size_t CheckedPart(std::string_view path) {
        if (last_ && last_->folder == path) return path.size();
        if (found_.empty()) return 0;
        for (std::size_t end = path.size(); end > 0 && end != std::string_view::npos;
             end = path.rfind('/', end - 1)) {
            if (found_.find(path.substr(0, end)) == found_.end()) continue;
            if (end == path.size()) last_ = Last{std::string(path), made_.contains(path)};
            return end;
        }
        return 0;
    }
    // Whether the run made folder. Nothing but the run's own outputs is in such a folder,
    // and no extraction makes links, so a name there needs no look before it is created.
    bool Made(std::string_view folder) const {
        return last_ && last_->folder == folder ? last_->made : made_.contains(folder);
    }

private:
    struct Last {
        std::string folder;
        bool made;
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> found_;
    std::unordered_set<std::string, TextHash, std::equal_to<>> made_;
    std::optional<Last> last_;
};

struct CheckedFolders {
    std::string base;
    RunFolders folders;
    // The output name last looked at, and what held it then.
    std::string looked;
    Found found = Found::Missing;
    // The listing of the folder the latest output names fall in.
    FolderTypes listing;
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
        checked.folders.Clear();
        checked.held.Release();
        checked.base = base;
    }
    return checked;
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

// Tries hidden names beside name (put in staged) until take takes one or fails for
// another reason than the name being taken; whether one was taken.
template <typename Take> bool TakeStagedName(const std::string& name, std::string& staged, Take take) {
    for (int attempt = 0; attempt < kStagedNameAttempts; ++attempt) {
        staged = StagedName(name);
        const HeldFolder::Place hidden = Checked().held.Reach(staged);
        if (take(hidden)) return true;
        if (errno != EEXIST) break;
    }
    return false;
}

// What holds the name at; a name that cannot be looked at counts as held by something
// not to be replaced. folder: whether that is a folder.
Found LookAt(const HeldFolder::Place& at, bool* folder = nullptr) {
    struct stat st {};
    if (::fstatat(at.dir, at.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (folder) *folder = S_ISDIR(st.st_mode);
        return FoundOf(st);
    }
    return errno == ENOENT ? Found::Missing : Found::Other;
}

} // namespace

void ForgetCheckedFolders() {
    Checked().folders.Clear();
    Checked().looked.clear();
    Checked().listing.Forget();
    Checked().held.Release();
}

bool LinkOnOutputPath(std::string_view path, std::string_view base) {
    CheckedFolders& checked = CheckedBelow(base);
    const std::size_t folder = path.rfind('/');
    const std::size_t known =
        folder == std::string_view::npos ? 0 : checked.folders.CheckedPart(path.substr(0, folder));
    // A name in a folder the run checked, or in the extract folder itself, may be looked
    // at from the held folder.
    const bool folderKnown =
        folder != std::string_view::npos && (known == folder || path.substr(0, folder) == base);
    checked.looked.clear();
    if (known == folder && checked.folders.Made(path.substr(0, folder))) return false;
    bool throughLink = false;
    EachPartAfter(path, std::max(base.size(), known), [&](std::string part, bool last) {
        // A link at the name itself is replaced by the output, never written through.
        if (last) {
            const HeldFolder::Place at = checked.held.Reach(part, folderKnown);
            const std::optional<Found> listed =
                folderKnown ? checked.listing.Find(part, checked.held) : std::nullopt;
            bool folder = false;
            checked.found = listed ? *listed : LookAt(at, &folder);
            // The folders above were checked on the way: a folder entry's own folder
            // found here is not looked at again when the entry makes it.
            if (folder) checked.folders.AddFound(part);
            checked.looked = std::move(part);
            return false;
        }
        struct stat st {};
        // Below a missing part there is nothing to find.
        if (::lstat(part.c_str(), &st) != 0) return false;
        throughLink = S_ISLNK(st.st_mode);
        if (S_ISDIR(st.st_mode)) checked.folders.AddFound(std::move(part));
        return !throughLink;
    });
    return throughLink;
}

bool MakeFoldersNoFollow(std::string_view dir, std::string_view base) {
    CheckedFolders& checked = CheckedBelow(base);
    return EachPartAfter(dir, checked.folders.CheckedPart(dir), [&](std::string part, bool) {
        struct stat st {};
        if (AtOrAbove(part, base) ? ::stat(part.c_str(), &st) == 0
                                  : ::lstat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (::mkdir(part.c_str(), 0777) == 0) {
            checked.listing.Changed(std::string_view(part).substr(0, part.rfind('/')));
            checked.folders.AddMade(std::move(part));
            return true;
        } else if (errno != EEXIST) {
            return false;
        }
        checked.folders.AddFound(std::move(part));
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
    if (folder.size() < name.size() && checked.folders.Made(folder)) {
        const HeldFolder::Place at = checked.held.Reach(name);
        const FileHandle created = ::openat(at.dir, at.name, kCreate, 0666);
        if (created != kInvalidHandle) staged = name;
        if (created != kInvalidHandle || errno != EEXIST) return created;
    }
    // The output's folders were made or found just before; so was its name, mostly.
    const HeldFolder::Place at = checked.held.Reach(name);
    const Found found = checked.looked == name ? checked.found : LookAt(at);
    checked.looked.clear();
    if (found == Found::Other) return kInvalidHandle;
    // Unnamed, the file costs the folder no entry of its own until it is placed.
    const FileHandle unnamed = at.dir == AT_FDCWD
                                   ? CreateUnnamedFile(AT_FDCWD, std::string(folder).c_str())
                                   : CreateUnnamedFile(at.dir, ".");
    if (unnamed != kInvalidHandle) {
        staged.clear();
        return unnamed;
    }
    FileHandle created = kInvalidHandle;
    TakeStagedName(name, staged, [&created](const HeldFolder::Place& hidden) {
        created = ::openat(hidden.dir, hidden.name, kCreate, 0666);
        return created != kInvalidHandle;
    });
    return created;
}

bool NameStagedFile(FileHandle handle, const std::string& name, std::string& staged) {
    if (TakeStagedName(name, staged, [handle](const HeldFolder::Place& hidden) {
            return NameUnnamedFile(handle, hidden.dir, hidden.name);
        }))
        return true;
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
