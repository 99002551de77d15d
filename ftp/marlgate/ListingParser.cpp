/*
 * Turns the text of a directory listing into folders for a tree walk or rows for a file list.
 * ListingLines cuts incoming blocks into lines, ExtractWords splits a line into words, and
 * ListingParse decides from them between the UNIX and DOS layouts and builds the entries. The
 * decided layout stays in nameColumn and governs the lines that follow, so lines must arrive in
 * order. The Parse functions also write it back to the caller, whose next call then starts with
 * it.
 */
#include "ftp/marlgate/ListingParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace qm::marlgate {

namespace {

// Scanner states of ExtractWords. A delimiter ends a word in Plain and AfterQuote; in Quoted and
// QuoteInPlain it is part of the word.
enum class WordState { Between, Quoted, AfterQuote, Plain, QuoteInPlain };

std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

std::string Lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool StartsWith(std::string_view s, char c) { return !s.empty() && s.front() == c; }

constexpr std::string_view kLinkArrow = " -> ";

} // namespace

// The words of one listing line, with the offset where each starts.
struct LineWords {
    // A view of the text passed to Read, not a copy: NameField may be called only while that text
    // still exists.
    std::string_view line;
    std::vector<std::string> words;
    // Offsets into line; for a quoted word, that of its opening quote.
    std::vector<std::size_t> starts;

    // One object reads every line of a listing, so its vectors are allocated once.
    void Read(std::string_view text) {
        line = text;
        ExtractWords(text, " ", '"', false, words, &starts);
    }
    std::size_t Count() const { return words.size(); }
    // An index past the end gives an empty string, so callers can ask a short line for a fixed
    // column.
    std::string Word(std::size_t i) const { return i < words.size() ? Trim(words[i]) : std::string(); }
    // The name field, to the end of the line with every blank in it kept. In the UNIX
    // layout it begins one blank after the time or year, so leading blanks belong to
    // the name; in the DOS layout at the word at `column`. A quoted last word keeps
    // ExtractWords' unquoting.
    std::string NameField(std::size_t column) const {
        // Needs column < Count(), which UsableLine has checked.
        std::size_t from = starts[column];
        if (column == static_cast<std::size_t>(kLayoutUnix)) {
            // With two blanks between "12:30" and "a.txt", the name starts at the second blank and
            // reads " a.txt".
            from = std::min(starts[column - 1] + words[column - 1].size() + 1, from);
        }
        // Only a name that is a single word can use the unquoted form; with further words after
        // it, the raw rest of the line is returned.
        if (column + 1 == words.size() && from == starts[column] && line[from] == '"') {
            return words[column];
        }
        return std::string(line.substr(from));
    }
};

namespace {

// Recognises just the UNIX layout, from the first word, and leaves a decision already made alone.
// A heading such as "total 12" matches none of the tests and decides nothing.
void DecideLayout(const LineWords& line, int& nameColumn) {
    if (nameColumn != kLayoutUndecided || line.Count() == 0) return;
    const std::string& kind = line.words[0];
    if (kind.find_first_of("rwx") != std::string::npos || StartsWith(kind, '-') ||
        StartsWith(kind, 'd') || StartsWith(kind, 'l')) {
        nameColumn = kLayoutUnix;
    }
}

// Layout decisions shared by both modes; false when the line is of no use.
bool UsableLine(const LineWords& line, int& nameColumn) {
    DecideLayout(line, nameColumn);
    // Comes before the DOS choice, so a short heading cannot fix the layout for the lines after
    // it.
    if (line.Count() < 3) return false;
    if (line.Count() < 5 && nameColumn == kLayoutUndecided) nameColumn = kLayoutDos;
    // Guarantees that the name column exists, which NameField relies on when it indexes starts.
    return static_cast<std::size_t>(nameColumn) < line.Count();
}

bool IsLinkKind(std::string_view kind) { return StartsWith(kind, 'l'); }

// "docs -> /srv/docs" gives "docs"; without an arrow the whole field is the name.
std::string LinkName(const std::string& field) {
    const auto arrow = field.find(kLinkArrow);
    return arrow == std::string::npos ? field : field.substr(0, arrow);
}

// "docs -> /srv/docs" gives "/srv/docs"; without an arrow the field itself serves as the target.
std::string LinkTarget(const std::string& field) {
    const auto arrow = field.find(kLinkArrow);
    return arrow == std::string::npos ? field : Trim(field.substr(arrow + kLinkArrow.size()));
}

void FillUnixDate(const LineWords& line, ListingRow& row) {
    const std::string month = MonthNumber(line.Word(5));
    const std::string day = PadDay(line.Word(6));
    const std::string timeOrYear = line.Word(7);
    // A colon tells a time from a year: "Mar 7 14:05" becomes "03/07 14:05", and "Mar 7 2021"
    // becomes "2021/03/07".
    if (timeOrYear.find(':') != std::string::npos) {
        row.modified = month + "/" + day + " " + timeOrYear;
    } else {
        row.modified = timeOrYear + "/" + month + "/" + day;
    }
    // Keeps the type letter and the first six permission letters: "drwxr-xr-x" becomes "drwxr-x".
    row.attributes = line.Word(0).substr(0, 7);
    row.hasAttributes = true;
}

// Strips leading zeros so that length can stand for magnitude: "007" gives "7". Zero, empty text
// and anything with a non-digit all give an empty string.
std::string Digits(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return {};
    }
    const auto first = t.find_first_not_of('0');
    return first == std::string::npos ? std::string() : t.substr(first);
}

} // namespace

// Splits text in one pass and returns the number of words. Both outputs are cleared first, even
// when the arguments are unusable and the result is 0. A quote of '\0' turns quoting off.
int ExtractWords(std::string_view text, std::string_view delimiters, char quote, bool keepEmpty,
                 std::vector<std::string>& words, std::vector<std::size_t>* starts) {
    words.clear();
    if (starts) starts->clear();
    if (text.empty() || delimiters.empty() || delimiters.find(quote) != std::string_view::npos) return 0;
    // Listings split at blanks only: one delimiter is compared directly.
    const auto isDelimiter = [&](char c) {
        return delimiters.size() == 1 ? c == delimiters.front() : delimiters.find(c) != std::string_view::npos;
    };
    const auto add = [&](std::size_t from, std::size_t end, std::size_t at) {
        words.emplace_back(text.substr(from, end - from));
        if (starts) starts->push_back(at);
    };
    WordState state = WordState::Between;
    // Start of the current word, including its opening quote; moved past each delimiter that ends
    // a word or stands between words.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (state) {
        case WordState::Between:
            if (quote != '\0' && c == quote) {
                state = WordState::Quoted;
            } else if (isDelimiter(c)) {
                if (keepEmpty) add(i, i, i);
                start = i + 1;
            } else {
                state = WordState::Plain;
            }
            break;
        case WordState::Quoted:
            if (c == quote) state = WordState::AfterQuote;
            break;
        case WordState::AfterQuote:
            // A doubled quote does not close the word. It goes on as a plain one and keeps its
            // quotes as written.
            if (c == quote) {
                state = WordState::QuoteInPlain;
            } else if (isDelimiter(c)) {
                // Two characters since start means the word is just a pair of quotes, so it is
                // empty.
                if (i - start == 2) {
                    if (keepEmpty) add(i, i, start);
                } else {
                    // For "a b" in quotes from offset 0, i is 5: characters 1 to 3 are added, with
                    // 0 as the start.
                    add(start + 1, i - 1, start);
                }
                start = i + 1;
                state = WordState::Between;
            } else {
                // Text straight after the closing quote makes the whole word plain, quotes
                // included.
                state = WordState::Plain;
            }
            break;
        case WordState::Plain:
            if (quote != '\0' && c == quote) {
                state = WordState::QuoteInPlain;
            } else if (isDelimiter(c)) {
                add(start, i, start);
                start = i + 1;
                state = WordState::Between;
            }
            break;
        case WordState::QuoteInPlain:
            if (c == quote) state = WordState::Plain;
            break;
        }
    }
    // Saved because start may move past the opening quote below, while the recorded offset must
    // still point at it.
    const std::size_t wordStart = start;
    std::size_t end = text.size();
    // The text ended inside quotes: the opening quote is dropped and the rest is the word.
    if (state == WordState::Quoted) {
        ++start;
    } else if (state == WordState::AfterQuote) {
        ++start;
        --end;
    }
    if (end > start) {
        add(start, end, wordStart);
    } else if (keepEmpty) {
        add(end, end, wordStart);
    }
    return static_cast<int>(words.size());
}

std::string MonthNumber(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string month = Lower(Trim(text));
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        // Index 2 ("mar") gives "03", index 9 ("oct") gives "10". Unknown names end in an empty
        // string.
        if (month == kMonths[i]) return (i < 9 ? "0" : "") + std::to_string(i + 1);
    }
    return {};
}

std::string PadDay(std::string_view text) {
    return text.size() == 1 ? "0" + std::string(text) : std::string(text);
}

// Blocks may break anywhere, even inside a line: the unfinished tail waits in pending_ for the
// next block.
void ListingLines::Feed(std::string_view block, const LineSink& sink) {
    for (auto end = block.find('\n'); end != std::string_view::npos; end = block.find('\n')) {
        pending_.append(block.substr(0, end));
        block.remove_prefix(end + 1);
        // Tested on the joined text, so a carriage return that ended the previous block is removed
        // too.
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        sink(std::exchange(pending_, {}));
    }
    pending_.append(block);
}

// Call once after the last block to deliver a final line that has no newline. If the text ended in
// a newline, nothing is left and no extra empty line appears.
void ListingLines::End(const LineSink& sink) {
    if (pending_.empty()) return;
    if (pending_.back() == '\r') pending_.pop_back();
    sink(std::exchange(pending_, {}));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::string> ReadListingLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    const auto keep = [&lines](std::string&& line) { lines.push_back(std::move(line)); };
    ListingLines splitter;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and fails the stream, but gcount still reports its
        // bytes, so they are fed before the loop ends.
        splitter.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())), keep);
    }
    splitter.End(keep);
    return lines;
}

// The words buffer read for every line, and the folders already taken.
struct ListingParse::State {
    LineWords line;
    // Keyed by shown text and path together, so two links to one target both stay.
    std::set<std::pair<std::string, std::string>> seen;
};

ListingParse::ListingParse(bool treeWalk, int column)
    : nameColumn(column), treeWalk_(treeWalk), state_(std::make_unique<State>()) {}

// Defaulted here, where State is complete; unique_ptr needs that to delete it.
ListingParse::~ListingParse() = default;
ListingParse::ListingParse(ListingParse&&) noexcept = default;
// A moved-from object has lost its state_, so Line must not be called on it.
ListingParse& ListingParse::operator=(ListingParse&&) noexcept = default;

void ListingParse::Line(std::string_view text) {
    LineWords& line = state_->line;
    line.Read(text);
    if (!UsableLine(line, nameColumn)) return;
    if (treeWalk_) {
        AddFolder(line);
    } else {
        AddRow(line);
    }
}

void ListingParse::AddFolder(const LineWords& line) {
    const std::string kind = line.Word(0);
    const bool link = IsLinkKind(kind);
    // Folders are marked by a leading 'd' or by "<DIR>" as third word. Links are taken as well,
    // since the line does not tell what they point to.
    if (!StartsWith(kind, 'd') && line.Word(2) != "<DIR>" && !link) return;
    const std::string name = line.NameField(static_cast<std::size_t>(nameColumn));
    const std::string own = link ? LinkName(name) : name;
    if (own.empty() || own == "." || own == "..") return;
    // For a link the text keeps the arrow and the path is the target: "docs -> /srv/docs" leads to
    // "/srv/docs".
    ListingFolder folder{name, link ? LinkTarget(name) : name};
    // emplace copies both strings and reports whether the pair is new, so moving folder afterwards
    // is fine and repeats are dropped.
    if (state_->seen.emplace(folder.text, folder.pathName).second) folders.push_back(std::move(folder));
}

void ListingParse::AddRow(const LineWords& line) {
    ListingRow row;
    row.name = line.NameField(static_cast<std::size_t>(nameColumn));
    // In the DOS layout the third word is either "<DIR>" or the size.
    const std::string kind = nameColumn == kLayoutDos ? line.Word(2) : line.Word(0);
    const bool link = nameColumn == kLayoutUnix && IsLinkKind(kind);
    row.commandName = link ? LinkName(row.name) : row.name;
    if (row.commandName == "." || row.commandName == "..") return;
    // A link counts as a folder when its own name has no dot: "docs -> /srv/docs" does, "notes.txt
    // -> x" does not.
    if (StartsWith(kind, 'd') || kind == "<DIR>" || (link && row.commandName.find('.') == std::string::npos)) {
        row.folder = true;
        row.type = kFolderType;
    } else {
        row.size = nameColumn == kLayoutUnix ? line.Word(4) : line.Word(2);
        row.type = FileTypeText(row.commandName);
    }
    if (nameColumn == kLayoutUnix) {
        FillUnixDate(line, row);
    } else {
        row.modified = line.Word(0) + " " + line.Word(1);
    }
    rows.push_back(std::move(row));
}

// nameColumn goes in as the layout known so far and comes out as the one in force after the last
// line.
ListingParse ParseListingLines(const std::vector<std::string>& lines, bool treeWalk, int& nameColumn) {
    ListingParse parse(treeWalk, nameColumn);
    for (const std::string& text : lines) parse.Line(text);
    nameColumn = parse.nameColumn;
    return parse;
}

std::vector<ListingFolder> ParseListingFolders(const std::vector<std::string>& lines, int& nameColumn) {
    return std::move(ParseListingLines(lines, true, nameColumn).folders);
}

std::vector<ListingRow> ParseListingRows(const std::vector<std::string>& lines, int& nameColumn) {
    return std::move(ParseListingLines(lines, false, nameColumn).rows);
}

// "a.txt" gives "txt File"; a name without a dot, or ending in one, gives "File".
std::string FileTypeText(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size()) return "File";
    return name.substr(dot + 1) + " File";
}

// Compares sizes as digit strings, so no length can overflow. "900" is below "1000" because it is
// shorter; at equal length, text order is numeric order.
int CompareSizeText(const std::string& a, const std::string& b) {
    const std::string x = Digits(a);
    const std::string y = Digits(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

} // namespace qm::marlgate
