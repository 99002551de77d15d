/*
 * Walks folders for the files that mask lines name and passes each find to AddFileProc, which by
 * default puts it into the ordered List. Activate resets the totals and the cancel flag, then
 * scans the root folder with "*" or, once SetFileSpec was called, works through the lines in
 * ScanGroups. Both ways lead through ScanRoot to ScanDir, which calls itself for subfolders.
 * ScanGroups removes the lines it handles, so they must be set again before another Activate.
 * Trouble with a path is reported through OnScanProblem, and the scan goes on.
 */
#include "archive/core/FileScan.h"

#include "archive/core/DosDate.h"
#include "archive/core/EngineError.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/LocalFiles.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>

namespace qm {

namespace fs = std::filesystem;

// The size is kept as two 32-bit halves: 5 GiB (0x140000000) gives SizeLow 0x40000000 and SizeHigh
// 1.
TFileObject::TFileObject(const std::string& folder, const TFindData& data)
    : FileName(data.Name), FilePath(AppendDirTail(folder)),
      SizeLow(static_cast<std::uint32_t>(data.Size)),
      SizeHigh(static_cast<std::uint32_t>(static_cast<std::uint64_t>(data.Size) >> 32)),
      Attr(data.Attr), DosDate(FileTimeToDosDateTime(data.ModifiedTime)) {}

// A folder's own entry: FileName stays empty and FilePath holds the path as given, with no '/'
// added.
TFileObject::TFileObject(const std::string& folderPath) : FilePath(folderPath), Attr(faDirectory) {}

namespace {

std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Reduces a 64-bit difference to -1, 0 or 1, since cutting it to int could lose or flip the sign.
int Sign(std::int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

} // namespace

// Returns a negative, zero or positive order. With soUnsort all items count as equal.
int TFilesList::Compare(const TFileObject& a, const TFileObject& b) const {
    switch (order_) {
    case soByName:
        return Sign(::strcasecmp(a.FileName.c_str(), b.FileName.c_str()));
    case soByType:
        return Sign(::strcasecmp(ExtensionOf(a.FileName).c_str(), ExtensionOf(b.FileName).c_str()));
    case soBySize:
        return Sign(a.Size() - b.Size());
    case soByTime:
        // Widened to 64 bits before subtracting, so the difference of two 32-bit values cannot
        // overflow.
        return Sign(std::int64_t{static_cast<std::int32_t>(a.DosDate)} -
                    static_cast<std::int32_t>(b.DosDate));
    case soUnsort:
        break;
    }
    return 0;
}

// Binary search that needs items_ sorted by the current order. On a hit it keeps searching to the
// left, so index ends at the first equal item; without one, index is the place to insert.
bool TFilesList::Find(const TFileObject& item, size_t& index) const {
    size_t low = 0, high = items_.size();
    bool found = false;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const int c = Compare(*items_[mid], item);
        if (c < 0) {
            low = mid + 1;
        } else {
            if (c == 0) found = true;
            high = mid;
        }
    }
    index = low;
    return found;
}

size_t TFilesList::Add(std::unique_ptr<TFileObject> item) {
    size_t index = items_.size();
    // In a sorted list the new item goes before those equal to it; an unsorted list just grows at
    // its end.
    if (order_ != soUnsort) Find(*item, index);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return index;
}

void TFilesList::Delete(size_t index) {
    if (index < items_.size()) items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TFilesList::Sort() {
    if (order_ == soUnsort) return;
    // A stable sort, so items that compare equal keep the sequence they have now.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const auto& a, const auto& b) { return Compare(*a, *b) < 0; });
}

void TFilesList::SetOrder(TarcSortOptions order) {
    if (order == order_) return;
    order_ = order;
    Sort();
}

// CancelPtr and the default AddFileProc both refer to this very object, so a memberwise copy would
// still act on the first one.
TarcFileScan::TarcFileScan() : CancelPtr(&cancel_) {
    AddFileProc = [this](const std::string& folder, const TFindData& data, void* extra) {
        AddFile(folder, data, extra);
    };
}

void TarcFileScan::SetFileSpec(const std::vector<std::string>& lines) {
    fileSpec_ = lines;
    // From here on Activate follows the lines, even when the list given is empty.
    builtInMask_ = false;
}

void TarcFileScan::SetRootDir(const std::string& dir) {
    rootDir_ = AppendDirTail(dir);
}

void TarcFileScan::SetAttribute(TarcFileAttr attr, bool include) {
    Attributes = include ? Attributes | AttrSet(attr) : Attributes & ~AttrSet(attr);
}

void TarcFileScan::SetSorted(TarcSortOptions order) {
    List.SetOrder(order);
    // The totals are unchanged, but the listeners are told again because the list has a new
    // sequence.
    if (List.Count() > 0 && OnFinished) OnFinished(*this, FilesCount, FilesSize);
}

void TarcFileScan::AddFile(const std::string& folder, const TFindData& data, void* /*extra*/) {
    // An empty Name marks a folder entry, in which case folder is the full path of that folder.
    List.Add(data.Name.empty() ? std::make_unique<TFileObject>(folder)
                               : std::make_unique<TFileObject>(folder, data));
}

// A file with no attribute bits, or just faNormal, is matched by fsZeroAttr. AttributesEx wins
// over Attributes: a read-only archive file (0x21) is taken by fsArchive but refused once
// AttributesEx holds fsReadOnly.
bool TarcFileScan::AttributesTaken(int attr) const {
    const auto has = [attr](TarcFileAttrs set) {
        if (HasAttr(set, fsZeroAttr) && (attr == 0 || attr == faNormal)) return true;
        return (attr & AttrSetToMask(set)) != 0;
    };
    return has(Attributes) && !has(AttributesEx);
}

// The flag is cleared first so that an earlier cancel does not stop this run. OnFinished is called
// after a cancelled scan too, with the totals reached so far.
void TarcFileScan::Activate() {
    List.Clear();
    FilesCount = 0;
    FilesSize = 0;
    *CancelPtr = false;
    if (builtInMask_) {
        if (DirExists(rootDir_)) {
            TMaskList masks;
            masks.Add("*");
            ScanRoot(rootDir_, masks);
        }
    } else {
        ScanGroups();
    }
    if (OnFinished) OnFinished(*this, FilesCount, FilesSize);
}

namespace {

// The folder part of a mask line with a trailing '/', and its name part.
void SplitLine(const std::string& line, std::string& folder, std::string& name) {
    // "/a/b.txt" gives "/a/" and "b.txt"; "/a/" gives an empty name, which later stands for the
    // whole folder.
    const size_t slash = line.rfind('/');
    folder = slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
    name = slash == std::string::npos ? line : line.substr(slash + 1);
}

} // namespace

void TarcFileScan::Problem(const std::string& path, int code) {
    if (OnScanProblem) OnScanProblem(*this, path, code);
}

namespace {

bool TakesWholeFolder(const std::string& mask) {
    return mask.empty() || mask == "*" || mask == "*.*";
}

} // namespace

void TarcFileScan::CheckLine(const std::string& folder, const std::string& name) {
    const bool wild = IsWildMask(name);
    // For a wildcard or an empty name only the folder can be checked; the problem is still
    // reported with the full line.
    const std::string checked = wild || name.empty() ? folder : folder + name;
    // A link that leads nowhere is reported where the folder's scan meets it.
    struct stat st {};
    if (::lstat(checked.c_str(), &st) != 0) Problem(folder + name, msgFileNotFound);
}

void TarcFileScan::AddRootFolder(const std::string& folder) {
    struct stat st {};
    // The trailing '/' is dropped to match the folder paths ScanDir reports, but "/" itself is
    // kept.
    const std::string path = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const int attr = FileAttributes(path, st);
    if (UpdateList && attr >= 0 && (attr & faDirectory) && AttributesTaken(attr))
        AddFileProc(path, TFindData{{}, attr, 0, st.st_mtime, {st.st_dev, st.st_ino}}, AddFileData);
}

void TarcFileScan::ScanGroups() {
    // An empty line would otherwise be read as the root folder taken whole.
    std::erase_if(fileSpec_, [](const std::string& line) { return platform::Trim(line).empty(); });
    std::error_code ec;
    const auto folderOf = [&](const std::string& line, std::string& name) {
        std::string folder;
        SplitLine(line, folder, name);
        // A line without a folder belongs to the root folder or, if none is set, to the current
        // directory.
        if (folder.empty()) folder = rootDir_;
        if (folder.empty()) folder = AppendDirTail(fs::current_path(ec).string());
        return folder;
    };
    while (!fileSpec_.empty() && !Cancelled()) {
        std::string first;
        const std::string folder = folderOf(fileSpec_.front(), first);
        std::vector<std::string> group{first};
        for (size_t i = 1; i < fileSpec_.size();) {
            std::string name;
            if (folderOf(fileSpec_[i], name) != folder) {
                ++i;
                continue;
            }
            // The index is not advanced after the erase, because the next line slides into this
            // place.
            fileSpec_.erase(fileSpec_.begin() + static_cast<std::ptrdiff_t>(i));
            const bool covered = std::any_of(group.begin(), group.end(), [&](const std::string& m) {
                return MatchesMaskKeepingCase(name, m);
            });
            // A mask already in the group takes this one as well, so the line adds nothing.
            if (covered) continue;
            const auto wider = std::find_if(group.begin(), group.end(), [&](const std::string& m) {
                return MatchesMaskKeepingCase(m, name);
            });
            if (wider != group.end())
                *wider = name;
            else
                group.push_back(name);
        }
        // The check comes after the merging, so a missing file whose line was absorbed by a wider
        // mask is not reported.
        for (const std::string& m : group)
            CheckLine(folder, m);
        // A folder taken whole is itself reported where folders are taken.
        if (std::any_of(group.begin(), group.end(), TakesWholeFolder)) AddRootFolder(folder);
        // Masks are added in the sequence of the group, because Matched(i) below must speak of
        // group[i].
        TMaskList masks;
        for (const std::string& m : group)
            masks.Add(m.empty() || m == "*.*" ? "*" : m);
        if (OnRootDirChange) OnRootDirChange(*this, folder);
        // The front line stayed in place while the others were compared with it; removing it now
        // is what lets the loop end.
        fileSpec_.erase(fileSpec_.begin());
        ScanRoot(folder, masks);
        // A wildcard that took no file is named as one that was not found (a missing
        // folder was named with its line); a folder taken whole may be empty.
        for (std::size_t i = 0; i < group.size() && !Cancelled() && DirExists(folder); ++i)
            if (IsWildMask(group[i]) && !TakesWholeFolder(group[i]) && !masks.Matched(i))
                Problem(folder + group[i], msgFileNotFound);
    }
}

void TarcFileScan::ScanRoot(const std::string& folder, const TMaskList& masks) {
    // The whole file tree hangs under one root here.
    ScanDir(ScanOptions == soScanDrvs ? std::string("/") : AppendDirTail(folder), masks);
}

namespace {

// Whether link leads to folder or to a folder above it.
bool LeadsAbove(const std::string& link, const std::string& folder) {
    // Both paths are resolved and end in '/', so a plain prefix test is enough: "/a/" begins
    // "/a/b/" but not "/ab/". A path that cannot be resolved counts as not leading above.
    char to[PATH_MAX], at[PATH_MAX];
    if (!::realpath(link.c_str(), to) || !::realpath(folder.c_str(), at)) return false;
    const std::string target = AppendDirTail(to);
    return AppendDirTail(at).compare(0, target.size(), target) == 0;
}

} // namespace

// Reports the files of one folder while reading it and only collects its subfolders. They are
// scanned after the directory is closed, so the depth of the tree does not add open directory
// handles. Meanwhile openFolders_ holds the identities of the folders from the scan's root down to
// this one.
void TarcFileScan::ScanDir(const std::string& folder, const TMaskList& masks) {
    if (OnRecurseDir) OnRecurseDir(*this, folder);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        // A missing root was reported with its line.
        if (errno != ENOENT) Problem(folder, msgNotAccessible);
        return;
    }
    struct stat self {};
    const bool known = ::fstat(::dirfd(dir), &self) == 0;
    if (known)
        openFolders_.push_back({static_cast<std::uint64_t>(self.st_dev),
                                static_cast<std::uint64_t>(self.st_ino)});
    std::vector<std::string> subFolders;
    // listed becomes true only when readdir has no more entries, so a cancelled reading does not
    // report a half-seen folder through OnFolderListed.
    bool holdsFile = false, listed = false;
    while (!Cancelled()) {
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            listed = true;
            break;
        }
        if (Pump) Pump->ProcessEvents();
        const std::string name = entry->d_name;
        // Stands before the skipping of dot names and the mask test, so holdsFile also counts
        // files that this scan leaves out.
        if (!holdsFile && name != "." && name != "..")
            holdsFile = !EntryLeadsToFolder(::dirfd(dir), name.c_str(), entry->d_type);
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        // An entry that can no longer be examined, for instance because it was just deleted, is
        // passed over silently.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        bool linkToFolder = false;
        struct stat target {};
        if (S_ISLNK(st.st_mode)) {
            if (::fstatat(::dirfd(dir), name.c_str(), &target, 0) != 0) {
                if (masks.Matches(name)) Problem(folder + name, msgFileNotFound);
                continue;
            }
            linkToFolder = S_ISDIR(target.st_mode);
            // From here the target stands for the link, so size, time and identity are those of
            // what it leads to.
            st = target;
        }
        // Only files and folders have contents to store: a pipe, socket or device is
        // left out by name.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            if (masks.Matches(name)) Problem(folder + name, msgUnknownFileType);
            continue;
        }
        const int attr = AttributesFromStatus(name, st, linkToFolder);
        const bool isFolder = (attr & faDirectory) != 0;
        // A folder's full path; a file is reported by its folder and name.
        const std::string full = isFolder ? folder + name : std::string();
        // The attributes decide only what is reported; a folder refused here may still be entered
        // below.
        if (AttributesTaken(attr)) {
            if (isFolder) {
                // The empty Name tells AddFile that this is a folder. Folders do not count in
                // FilesCount or FilesSize.
                if (UpdateList) AddFileProc(full, TFindData{{}, attr, 0, st.st_mtime, {st.st_dev, st.st_ino}}, AddFileData);
            } else if (masks.Matches(name)) {
                const TFindData data{name, attr, static_cast<std::int64_t>(st.st_size),
                                     st.st_mtime, {st.st_dev, st.st_ino}};
                // Counted whether or not UpdateList is set, so a scan can serve just to obtain the
                // totals.
                ++FilesCount;
                FilesSize += static_cast<double>(data.Size);
                if (OnScanFile) OnScanFile(*this, name, FilesCount, FilesSize);
                if (UpdateList) AddFileProc(folder, data, AddFileData);
            }
        }
        if (!isFolder || !RecurseDirs || (!IncludeHiddenDirs && (attr & faHidden) != 0)) continue;
        // A link to a folder is followed, as the peers that store the folder do, unless
        // it leads back into a folder being scanned or above the one it sits in.
        const TFileIdentity id{static_cast<std::uint64_t>(st.st_dev),
                               static_cast<std::uint64_t>(st.st_ino)};
        // openFolders_ catches a link back into the chain being scanned, but it knows nothing
        // above the scan's root. LeadsAbove covers that: while "/a/b/" is scanned from there, a
        // link to "/a" would otherwise bring the scan round to "/a/b/" again.
        if (linkToFolder && (std::find(openFolders_.begin(), openFolders_.end(), id) != openFolders_.end() ||
                             LeadsAbove(full, folder)))
            Problem(full, msgTooManyNestedDirs);
        else
            subFolders.push_back(full + '/');
    }
    ::closedir(dir);
    if (listed && OnFolderListed) OnFolderListed(*this, folder, holdsFile);
    for (const std::string& sub : subFolders) {
        if (Cancelled()) break;
        ScanDir(sub, masks);
    }
    // Removed only after the subfolders are done, since their links are checked against it, and
    // only if it was pushed above.
    if (known) openFolders_.pop_back();
}

} // namespace qm
