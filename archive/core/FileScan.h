#pragma once
// The file scanner of the writers: walks folders, keeps the files whose attributes
// and names match, and hands each one to an add routine, by default into its own
// sorted file list.
#include "archive/core/EngineTypes.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/WildcardMask.h"
#include "platform/EventPump.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

// What the folder enumeration tells about one entry.
struct TFindData {
    std::string Name;
    int Attr = 0;
    std::int64_t Size = 0;
    std::time_t ModifiedTime = 0;
    // A file's (a link's target's).
    TFileIdentity Identity;
};

class TFileObject {
public:
    TFileObject(const std::string& folder, const TFindData& data);
    // A folder entry: its full path, no name.
    explicit TFileObject(const std::string& folderPath);

    std::int64_t Size() const { return (std::int64_t{SizeHigh} << 32) | SizeLow; }

    std::string FileName; // without folder; empty for a folder entry
    std::string FilePath; // a file's folder with a trailing '/'; a folder's full path
    std::uint32_t SizeLow = 0;
    std::uint32_t SizeHigh = 0;
    int Attr = 0;
    std::uint32_t DosDate = 0; // local time
};

// A list that owns its objects, appended to or kept in a sort order.
class TFilesList {
public:
    // The index of the new object.
    size_t Add(std::unique_ptr<TFileObject> item);
    void Delete(size_t index); // out-of-range indexes are ignored
    void Clear() { items_.clear(); }
    void Sort();
    int Compare(const TFileObject& a, const TFileObject& b) const;
    // True when an equal item exists; index is the insertion point.
    bool Find(const TFileObject& item, size_t& index) const;

    TarcSortOptions Order() const { return order_; }
    // Setting a different order sorts the list again.
    void SetOrder(TarcSortOptions order);

    size_t Count() const { return items_.size(); }
    const TFileObject& operator[](size_t i) const { return *items_[i]; }

private:
    std::vector<std::unique_ptr<TFileObject>> items_;
    TarcSortOptions order_ = soUnsort;
};

enum TfsScanOptions { soScanDir, soScanDrvs };

class TarcFileScan {
public:
    using TOnScanFileEvent = std::function<void(TarcFileScan& sender, const std::string& fileName,
                                                int filesCount, double filesSize)>;
    using TOnRecurseDir = std::function<void(TarcFileScan& sender, const std::string& directory)>;
    using TOnRootDirChange = std::function<void(TarcFileScan& sender, const std::string& dir)>;
    using TOnFinishedEvent =
        std::function<void(TarcFileScan& sender, int filesCount, double filesSize)>;
    // A file a mask names without wildcards that does not exist, a link that leads
    // nowhere, or a folder that cannot be read: its path and the message code.
    using TOnScanProblem =
        std::function<void(TarcFileScan& sender, const std::string& path, int code)>;
    // A folder ScanDir listed to its end (path with a trailing '/'), and whether it holds
    // a file (DirIsEmpty's answer, the other way round).
    using TOnFolderListed =
        std::function<void(TarcFileScan& sender, const std::string& folder, bool holdsFile)>;
    using TAddFileProc =
        std::function<void(const std::string& folder, const TFindData& data, void* extra)>;

    TarcFileScan();
    virtual ~TarcFileScan() = default;
    TarcFileScan(const TarcFileScan&) = delete;
    TarcFileScan& operator=(const TarcFileScan&) = delete;

    // Lines of a mask, each with or without a folder; the scan consumes them.
    const std::vector<std::string>& FileSpec() const { return fileSpec_; }
    void SetFileSpec(const std::vector<std::string>& lines);
    const std::string& RootDir() const { return rootDir_; }
    void SetRootDir(const std::string& dir); // kept with a trailing '/'
    void SetAttribute(TarcFileAttr attr, bool include);
    TarcSortOptions Sorted() const { return List.Order(); }
    // Sorts the list; OnFinished fires when it is not empty.
    void SetSorted(TarcSortOptions order);

    TarcFileAttrs Attributes = AttrSet(fsArchive);
    TarcFileAttrs AttributesEx = 0;
    bool RecurseDirs = true;
    bool IncludeHiddenDirs = false;
    TfsScanOptions ScanOptions = soScanDir;
    bool UpdateList = true;

    TOnScanFileEvent OnScanFile;
    TOnRecurseDir OnRecurseDir;
    TOnRootDirChange OnRootDirChange;
    TOnFinishedEvent OnFinished;
    TOnScanProblem OnScanProblem;
    TOnFolderListed OnFolderListed;

    virtual void Activate();
    virtual void Cancel() { *CancelPtr = true; }
    virtual void ScanRoot(const std::string& folder, const TMaskList& masks);
    virtual void AddFile(const std::string& folder, const TFindData& data, void* extra);

    int FilesCount = 0;
    // The sum of the matching files' sizes.
    double FilesSize = 0;
    TAddFileProc AddFileProc;
    void* AddFileData = nullptr;
    bool* CancelPtr;
    platform::EventPump* Pump = nullptr;
    TFilesList List;

protected:
    void ScanDir(const std::string& folder, const TMaskList& masks);
    // Taken: one of Attributes and none of AttributesEx.
    bool AttributesTaken(int attr) const;

private:
    void ScanGroups();
    bool Cancelled() const { return *CancelPtr; }
    void Problem(const std::string& path, int code);
    // Reports a line whose file, or whose folder, does not exist.
    void CheckLine(const std::string& folder, const std::string& name);
    void AddRootFolder(const std::string& folder);

    std::vector<std::string> fileSpec_;
    // The folders ScanDir is inside, by device and inode: a link back to one of them
    // would loop.
    std::vector<TFileIdentity> openFolders_;
    std::string rootDir_ = "/";
    bool builtInMask_ = true;
    bool cancel_ = false;
};

} // namespace qm
