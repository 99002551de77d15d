#pragma once
// The site files in the program folder: the tree file "VornTree.$$$" (one line per
// node, its text indented by one tab per level) and the data file "VornData.$$$"
// (nine lines per node, in node order, the password scrambled). Lines end in CR LF
// when written; CR LF or LF are read.
#include "ftp/marlgate/IconIndex.h"
#include "ftp/marlgate/SiteRecord.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::marlgate {

inline constexpr std::string_view kTreeFileName = "VornTree.$$$";
inline constexpr std::string_view kDataFileName = "VornData.$$$";

// A site file that cannot be taken as it stands.
class SiteFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One node of the site tree in node order (a node, then its subtree).
struct SiteNode {
    int level = 0;
    std::string text;
    int imageIndex = IconIndex::kDrives;
    TMyData record;

    bool operator==(const SiteNode&) const = default;
};

// A record of the data file with the image index stored beside it.
struct StoredRecord {
    int imageIndex = IconIndex::kDrives;
    TMyData record;
};

// Nodes with level and text only. Throws SiteFileError for a NUL byte, a first node
// that is not at level 0, or a level more than one deeper than the node before.
std::vector<SiteNode> ParseTreeFile(std::string_view bytes);
std::string FormatTreeFile(const std::vector<SiteNode>& nodes);

// Throws SiteFileError for a NUL byte, a record cut short, or lines after the last
// record that are not a record.
std::vector<StoredRecord> ParseDataFile(std::string_view bytes);
std::string FormatDataFile(const std::vector<SiteNode>& nodes);

// Gives node k the k-th record and its icon; nodes past the last record get an empty
// record (the folder icon at level 0, else the site icon). Throws SiteFileError when
// there are more records than nodes.
void AttachRecords(std::vector<SiteNode>& nodes, const std::vector<StoredRecord>& records);

// Reads and writes the two files of one folder. A load that failed forbids every later
// save, so a file that could not be read is never replaced.
class SiteFiles {
public:
    enum class LoadStatus { Loaded, TreeMissing, Refused };
    struct LoadResult {
        LoadStatus status = LoadStatus::Refused;
        std::vector<SiteNode> nodes;
        std::string message; // why the load failed
    };

    explicit SiteFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path TreeFile() const { return folder_ / kTreeFileName; }
    std::filesystem::path DataFile() const { return folder_ / kDataFileName; }

    // The nodes of the tree file with the records of the data file (when it exists).
    LoadResult Load();
    bool SaveAllowed() const { return saveAllowed_; }

    enum class SaveStatus {
        Saved,
        Unchanged,        // the nodes are those last loaded or saved: nothing written
        NotLoaded,        // the last Load failed: nothing written
        ChangedElsewhere, // the files are no longer what was read: nothing written
    };
    // Replaces the data file (mode 0600), then the tree file, each atomically, when the
    // nodes changed and the files on disk are still those last read or written, so a
    // save never wipes what another copy of the program saved meanwhile. Throws FileError.
    SaveStatus Save(const std::vector<SiteNode>& nodes);

private:
    std::filesystem::path folder_;
    bool saveAllowed_ = false;
    std::vector<SiteNode> loadedNodes_;
    std::optional<std::string> treeBytes_;
    std::optional<std::string> dataBytes_;
};

} // namespace qm::marlgate
