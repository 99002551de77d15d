/*
 * Turns the site tree into two text files and back, and guards the copies on disk. Loading parses
 * the tree file into bare nodes and the data file into records, then joins them by position, so
 * node order is what links the two files. Saving formats both texts from one node list. Load must
 * succeed before Save writes anything, because it keeps the nodes and raw bytes that Save compares
 * with. Parse errors are thrown as SiteFileError and become a refused result inside Load.
 */
#include "ftp/marlgate/SiteFiles.h"

#include "ftp/marlgate/SitePassword.h"
#include "platform/FileUtil.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>

namespace qm::marlgate {

namespace {

constexpr std::string_view kRecordMark = "**********";
// Counts the mark line itself, so eight value lines follow a mark.
constexpr int kRecordLines = 9;
constexpr unsigned kDataFileMode = 0600;

// The decoded lines of a site file; the empty piece after the last line end is no line.
std::vector<std::string> SplitLines(std::string_view bytes, const char* fileName) {
    if (bytes.find('\0') != std::string_view::npos) {
        throw SiteFileError(std::string(fileName) + " holds a NUL byte");
    }
    const std::string text = platform::Decode8BitText(bytes);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // An empty line in the middle is kept and a last line without a line end still counts:
    // "A\r\n\r\nB" gives three lines, the second empty.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A value on one line of its own: line breaks (and tabs, in a node's text) become blanks.
std::string OneLine(std::string_view value, bool tabsToo) {
    // Each such character becomes one blank, so a CR LF pair leaves two. A break kept inside a
    // value would shift the later lines of its record, and a NUL would make SplitLines refuse the
    // whole file at the next load.
    std::string line(value);
    for (char& c : line) {
        if (c == '\r' || c == '\n' || c == '\0' || (tabsToo && c == '\t')) c = ' ';
    }
    return line;
}

// ParseDataFile takes any text other than FALSE as true, so the exact spelling of FALSE matters.
const char* Flag(bool value) { return value ? "TRUE" : "FALSE"; }

// The image index: the second blank-separated word of a record's second line.
int ImageIndexOf(std::string_view line) {
    // For "1 4 Name" the rest after the first blank is "4 Name", and the part before its next
    // blank gives 4. A missing or unreadable number goes to StoredIconIndex as -1.
    const auto first = line.find(' ');
    if (first == std::string_view::npos) return IconIndex::StoredIconIndex(-1);
    const std::string_view rest = line.substr(first + 1);
    const auto number = platform::ParseInt(rest.substr(0, rest.find(' ')));
    return IconIndex::StoredIconIndex(number.value_or(-1));
}

} // namespace

std::vector<SiteNode> ParseTreeFile(std::string_view bytes) {
    std::vector<SiteNode> nodes;
    // Starting at -1 lets the one level check cover the first line too. After levels 0 and 1, a
    // level of 3 throws because 3 > 1 + 1, while a step back up by several levels is accepted.
    int previous = -1;
    for (const std::string& line : SplitLines(bytes, "the tree file")) {
        const auto tabs = line.find_first_not_of('\t');
        // A line of nothing but tabs has its whole length as level and an empty text; an empty
        // line is a node at level 0.
        const int level = static_cast<int>(tabs == std::string::npos ? line.size() : tabs);
        if (level > previous + 1) {
            throw SiteFileError("the tree file has a node at level " + std::to_string(level) +
                                " on line " + std::to_string(nodes.size() + 1) +
                                " that has no parent");
        }
        SiteNode node;
        node.level = level;
        node.text = line.substr(static_cast<std::size_t>(level));
        nodes.push_back(std::move(node));
        previous = level;
    }
    return nodes;
}

std::string FormatTreeFile(const std::vector<SiteNode>& nodes) {
    std::string text;
    for (const SiteNode& node : nodes) {
        text.append(static_cast<std::size_t>(node.level), '\t');
        // A tab left at the start of the text would be read back as one more level.
        text += OneLine(node.text, true);
        text += "\r\n";
    }
    return text;
}

std::vector<StoredRecord> ParseDataFile(std::string_view bytes) {
    const std::vector<std::string> lines = SplitLines(bytes, "the data file");
    std::vector<StoredRecord> records;
    std::size_t at = 0;
    // Just the start of the line is compared, so text after the mark does not matter. The loop
    // stops at the first line where a mark is due but absent.
    while (at < lines.size() && lines[at].compare(0, kRecordMark.size(), kRecordMark) == 0) {
        if (lines.size() - at < kRecordLines) {
            throw SiteFileError("the data file ends inside record " +
                                std::to_string(records.size() + 1));
        }
        // line[0] is the line after the mark. Only its image index is used here; the level and
        // text that FormatDataFile also puts there come from the tree file on loading.
        const std::string* line = &lines[at + 1];
        StoredRecord stored;
        stored.imageIndex = ImageIndexOf(line[0]);
        TMyData& r = stored.record;
        r.Description = line[1];
        r.SiteAddress = line[2];
        r.DefaultDir = line[3];
        r.Anonymous = line[4] != "FALSE";
        r.UserName = line[5];
        const std::optional<std::string> password = ReadSitePassword(line[6]);
        // An empty password line is valid and gives an empty password; a group that is not a
        // number refuses the whole file.
        if (!password) {
            throw SiteFileError("the password of record " + std::to_string(records.size() + 1) +
                                " in the data file is garbled");
        }
        r.Password = platform::Decode8BitText(*password);
        r.PassiveMode = line[7] != "FALSE";
        records.push_back(std::move(stored));
        at += kRecordLines;
    }
    // Blank lines after the last record are accepted. Anything else stops the load, since a save
    // would otherwise drop those lines.
    for (; at < lines.size(); ++at) {
        if (!platform::TrimView(lines[at]).empty()) {
            throw SiteFileError("line " + std::to_string(at + 1) +
                                " of the data file is not part of a record");
        }
    }
    return records;
}

std::string FormatDataFile(const std::vector<SiteNode>& nodes) {
    std::string text;
    const auto put = [&text](std::string_view line) {
        text += line;
        text += "\r\n";
    };
    for (const SiteNode& node : nodes) {
        const TMyData& r = node.record;
        put(kRecordMark);
        put(std::to_string(node.level) + " " + std::to_string(node.imageIndex) + " " +
            OneLine(node.text, true));
        put(OneLine(r.Description, false));
        put(OneLine(r.SiteAddress, false));
        put(OneLine(r.DefaultDir, false));
        put(Flag(r.Anonymous));
        put(OneLine(r.UserName, false));
        put(ScrambleSitePassword(r.Password));
        put(Flag(r.PassiveMode));
    }
    return text;
}

void AttachRecords(std::vector<SiteNode>& nodes, const std::vector<StoredRecord>& records) {
    if (records.size() > nodes.size()) {
        throw SiteFileError("the data file holds " + std::to_string(records.size()) +
                            " records for " + std::to_string(nodes.size()) + " nodes");
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        SiteNode& node = nodes[k];
        if (k < records.size()) {
            node.imageIndex = records[k].imageIndex;
            node.record = records[k].record;
        } else {
            node.imageIndex = node.level == 0 ? IconIndex::kFolder : IconIndex::kDrives;
            node.record = TMyData();
        }
    }
}

SiteFiles::LoadResult SiteFiles::Load() {
    // Cleared first, so every early return leaves saving forbidden, even when an earlier Load
    // succeeded.
    saveAllowed_ = false;
    LoadResult result;
    try {
        const auto tree = platform::ReadFileIfExists(TreeFile());
        if (!tree) {
            result.status = LoadStatus::TreeMissing;
            result.message = "The file named \r" + TreeFile().string() + "\r" +
                             "is missing from your computer";
            return result;
        }
        result.nodes = ParseTreeFile(*tree);
        const auto data = platform::ReadFileIfExists(DataFile());
        // A missing data file counts as no records, which is accepted as long as all nodes are at
        // level 0.
        const std::vector<StoredRecord> records = data ? ParseDataFile(*data) : std::vector<StoredRecord>();
        // Sites sit below the roots: without a single record their data would be lost.
        const bool hasSites = std::any_of(result.nodes.begin(), result.nodes.end(),
                                          [](const SiteNode& node) { return node.level > 0; });
        if (records.empty() && hasSites) {
            throw SiteFileError(data ? "the data file holds no record" : "the data file is missing");
        }
        AttachRecords(result.nodes, records);
        // Kept only after both files parsed and joined. dataBytes_ stays empty for a missing data
        // file, so Save can tell it from a file of zero length.
        treeBytes_ = *tree;
        dataBytes_ = data;
    } catch (const std::runtime_error& e) {
        result.status = LoadStatus::Refused;
        result.nodes.clear();
        result.message = e.what();
        return result;
    }
    result.status = LoadStatus::Loaded;
    saveAllowed_ = true;
    loadedNodes_ = result.nodes;
    return result;
}

SiteFiles::SaveStatus SiteFiles::Save(const std::vector<SiteNode>& nodes) {
    if (!saveAllowed_) return SaveStatus::NotLoaded;
    // Nodes are compared rather than formatted text, because an empty password is padded with
    // clock digits and its text can differ from one call to the next.
    if (nodes == loadedNodes_) return SaveStatus::Unchanged;
    // Both sides are optionals, so a file that has appeared or vanished since the load counts as a
    // change, just like different bytes.
    if (platform::ReadFileIfExists(TreeFile()) != treeBytes_ ||
        platform::ReadFileIfExists(DataFile()) != dataBytes_) {
        return SaveStatus::ChangedElsewhere;
    }
    std::string data = FormatDataFile(nodes);
    std::string tree = FormatTreeFile(nodes);
    platform::WriteFileAtomically(DataFile(), data, kDataFileMode);
    platform::WriteFileAtomically(TreeFile(), tree);
    // Reached only when both writes returned. If one throws, the remembered nodes and bytes keep
    // their old values.
    loadedNodes_ = nodes;
    treeBytes_ = std::move(tree);
    dataBytes_ = std::move(data);
    return SaveStatus::Saved;
}

} // namespace qm::marlgate
