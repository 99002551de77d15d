#pragma once
// The server listing parser: words of a line, the two listing layouts (UNIX long
// and DOS), folder names for the tree walk and rows for the remote list.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qm::marlgate {

// Splits `text` at any character of `delimiters`; a word enclosed whole in `quote`
// loses its quotes and keeps its delimiters ('\0': no quoting). Empty words are kept
// only with `keepEmpty`. `words` is cleared first; returns the number of words added.
// `starts`, when given, receives each word's offset in `text` (its opening quote).
int ExtractWords(std::string_view text, std::string_view delimiters, char quote, bool keepEmpty,
                 std::vector<std::string>& words, std::vector<std::size_t>* starts = nullptr);

// "01" to "12" for "jan" to "dec" (letter case and surrounding blanks ignored), else "".
std::string MonthNumber(std::string_view text);
// A one-character day gets a leading "0".
std::string PadDay(std::string_view text);

// Layout of the listing lines, kept for one connection.
inline constexpr int kLayoutUndecided = 0;
inline constexpr int kLayoutDos = 3;  // date, time, <DIR> or size, name
inline constexpr int kLayoutUnix = 8; // attributes, links, owner, group, size, month, day, time/year, name

// The Type text of a folder row.
inline constexpr std::string_view kFolderType = "File Folder";

// One row of the remote list.
struct ListingRow {
    std::string name;        // the whole name field, blanks kept ("name -> target" for a link)
    std::string commandName; // the name commands use: a link's name without " -> target"
    std::string size;
    std::string type; // "File Folder", "txt File", "File"; empty for a dotted link
    std::string modified;
    std::string attributes; // UNIX layout only
    bool folder = false;
    bool hasAttributes = false;
    bool operator==(const ListingRow&) const = default;
};

// Cuts a listing into lines as its bytes arrive: at each LF, without a CR before it.
class ListingLines {
public:
    using LineSink = std::function<void(std::string&& line)>;
    // Hands on each line that `block` ends; the rest waits for the next block.
    void Feed(std::string_view block, const LineSink& sink);
    // The last line, when the listing does not end with LF.
    void End(const LineSink& sink);

private:
    std::string pending_;
};

// The lines of a listing file (LF or CRLF); none when it cannot be read.
std::vector<std::string> ReadListingLines(const std::filesystem::path& file);

// A sub-folder of a listing: its node text and the name its path is made of (a
// link's target).
struct ListingFolder {
    std::string text;
    std::string pathName;
    bool operator==(const ListingFolder&) const = default;
};

struct LineWords;

// A listing parsed line by line, in one of the two modes: tree-walk mode collects the
// sub-folders ("." and ".." left out, each once), browse mode one row per usable line.
// `nameColumn` starts as given and is decided by the first lines when undecided.
class ListingParse {
public:
    ListingParse(bool treeWalk, int nameColumn);
    ~ListingParse();
    ListingParse(ListingParse&&) noexcept;
    ListingParse& operator=(ListingParse&&) noexcept;

    void Line(std::string_view text);
    bool TreeWalk() const { return treeWalk_; }

    int nameColumn;
    std::vector<ListingFolder> folders;
    std::vector<ListingRow> rows;

private:
    struct State;
    void AddFolder(const LineWords& line);
    void AddRow(const LineWords& line);

    bool treeWalk_;
    std::unique_ptr<State> state_;
};

// A whole listing parsed in one mode; decides `nameColumn` when it is still undecided.
ListingParse ParseListingLines(const std::vector<std::string>& lines, bool treeWalk, int& nameColumn);
// Tree-walk mode: the sub-folders of a listing, in order, "." and ".." left out.
// Decides `nameColumn` when it is still undecided.
std::vector<ListingFolder> ParseListingFolders(const std::vector<std::string>& lines, int& nameColumn);
// Browse mode: one row per usable line.
std::vector<ListingRow> ParseListingRows(const std::vector<std::string>& lines, int& nameColumn);

// The Type text of a file: its extension without the dot and " File", or "File".
std::string FileTypeText(const std::string& name);
// Ascending order of two Size cells read as decimal numbers of any length (anything
// else counts as 0): negative, zero or positive.
int CompareSizeText(const std::string& a, const std::string& b);

} // namespace qm::marlgate
