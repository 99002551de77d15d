#include "archive/formats/uu/UuDecoder.h"

#include <cctype>
#include <limits>

namespace qm {
namespace {

bool StartsWith(std::string_view line, std::string_view tag) {
    return line.substr(0, tag.size()) == tag;
}

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The decimal number at the start of text (blanks before it skipped); the largest
// value when it does not fit.
std::uint64_t ReadNumber(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = text.find_first_not_of(' ');
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::numeric_limits<std::uint64_t>::max();
        value = value * 10 + digit;
    }
    return value;
}

// Whether a line of length characters starting with the character of value count
// is a whole data line of that count.
bool LengthFits(int count, std::size_t length) {
    return count >= 0 && static_cast<std::size_t>(UuLineLength(count)) == length;
}

} // namespace

void UuDecoder::SetAlphabet(const UuAlphabet& alphabet) {
    alphabet_ = alphabet;
    table_ = UuDecodeTable(alphabet);
}

bool UuDecoder::NextLine(UuLineInput& in, UuLine& line) {
    if (holding_) {
        holding_ = false;
        line = held_;
        return true;
    }
    return in.ReadRawLine(line);
}

UuHeaderResult UuDecoder::UuParseHeader(UuLineInput& in) {
    UuLine line;
    for (int n = 0; n < MaxHeaderLines && in.ReadLine(line); ++n) {
        const std::string_view text = line.View();
        if (IsUuBeginLine(text)) {
            FileName = UuBeginName(text);
            return UuSetAlphabet(in);
        }
        if (StartsWith(text, "size"))
            Size = ReadNumber(text.substr(4));
        else if (StartsWith(text, "table") && !ReadTable(in))
            return UuHeaderResult::BadTable;
    }
    return UuHeaderResult::NoBegin;
}

bool UuDecoder::ReadTable(UuLineInput& in) {
    std::string chars;
    UuLine line;
    for (int half = 0; half < 2; ++half) {
        if (!in.ReadLine(line) || line.length < 32) return false;
        chars.append(line.Data(), 32);
    }
    SetAlphabet(MakeAlphabet(chars));
    tableGiven_ = true;
    return true;
}

// A full first line picks UU by 'M' and XX by 'h'; a shorter one the alphabet in which
// its count character gives the line's length.
UuHeaderResult UuDecoder::UuSetAlphabet(UuLineInput& in) {
    do {
        if (!in.ReadLine(held_)) return UuHeaderResult::Ok;
    } while (IsBlank(held_.View()));
    holding_ = true;
    if (tableGiven_ || IsUuEndLine(held_.View())) return UuHeaderResult::Ok;
    const char first = held_.Data()[0];
    const bool uuFits = LengthFits(UuDecodeTable(UuStandardAlphabet()).Value(first), held_.length);
    const bool xxFits = LengthFits(UuDecodeTable(XxAlphabet()).Value(first), held_.length);
    if (uuFits != xxFits) {
        if (uuFits) SetAlphabet(UuStandardAlphabet());
        return UuHeaderResult::Ok;
    }
    if (first == UuStandardAlphabet()[kUuLineBytes]) {
        SetAlphabet(UuStandardAlphabet());
        return UuHeaderResult::Ok;
    }
    return first == XxAlphabet()[kUuLineBytes] ? UuHeaderResult::Ok
                                               : UuHeaderResult::UnknownAlphabet;
}

int UuDecoder::UuDecodeLines(UuLineInput& in, const UuWriteFn& write) {
    UuLine line;
    while (NextLine(in, line)) {
        if (line.raw && DecodeWholeLine(line.View(), write)) continue;
        UuLineInput::Clean(line);
        if (IsUuEndLine(line.View())) return 0;
        if (line.length == 0) continue;
        const int count = table_.Value(line.Data()[0]);
        if (count <= 0) continue;
        UuDecodeGroups(line, count, write);
        if (!line.terminated && line.length < static_cast<std::size_t>(UuLineLength(count)))
            LineCutAtEnd = true;
    }
    return 1;
}

// A well-formed data line straight from the buffer: its length is the one its count
// character gives and every character is in the alphabet, so it holds no carriage
// return and is not the "end" line. False leaves the line to the general path.
bool UuDecoder::DecodeWholeLine(std::string_view text, const UuWriteFn& write) {
    if (text.empty() || text.size() > kUuLineChars) return false;
    const int count = table_.Value(text[0]);
    if (count <= 0 || text.size() != static_cast<std::size_t>(UuLineLength(count)) ||
        IsUuEndLine(text)) {
        return false;
    }
    std::uint8_t bytes[66];
    for (std::size_t at = 1, produced = 0; at < text.size(); at += 4, produced += 3) {
        const int values[4] = {table_.Value(text[at]), table_.Value(text[at + 1]),
                               table_.Value(text[at + 2]), table_.Value(text[at + 3])};
        if ((values[0] | values[1] | values[2] | values[3]) < 0) return false;
        UuDecodeGroup(values, bytes + produced);
    }
    write(bytes, static_cast<std::size_t>(count));
    return true;
}

// Characters missing at the end of the line read as 0, as the blanks that a transport
// may strip would.
void UuDecoder::UuDecodeGroups(const UuLine& line, int count, const UuWriteFn& write) {
    // A count character's value is at most 63.
    std::uint8_t bytes[66];
    const char* text = line.Data();
    int produced = 0;
    std::size_t at = 1;
    for (; produced < count && at + 4 <= line.length; at += 4, produced += 3) {
        const int values[4] = {table_.Value(text[at]), table_.Value(text[at + 1]),
                               table_.Value(text[at + 2]), table_.Value(text[at + 3])};
        if ((values[0] | values[1] | values[2] | values[3]) < 0)
            DecodeDamagedGroup(line, at, bytes + produced);
        else
            UuDecodeGroup(values, bytes + produced);
    }
    for (; produced < count; at += 4, produced += 3)
        DecodeDamagedGroup(line, at, bytes + produced);
    write(bytes, static_cast<std::size_t>(count));
}

void UuDecoder::DecodeDamagedGroup(const UuLine& line, std::size_t at, std::uint8_t* out) {
    int values[4];
    for (std::size_t k = 0; k < 4; ++k) {
        values[k] = at + k < line.length ? table_.Value(line.Data()[at + k]) : 0;
        if (values[k] == UuDecodeTable::kInvalid) {
            ++IllegalChars;
            values[k] = 0;
        }
    }
    UuDecodeGroup(values, out);
}

int UuDecoder::UuSkipToBegin(UuLineInput& in) {
    holding_ = false;
    UuLine line;
    bool headerSeen = false;
    while (in.ReadLine(line)) {
        if (IsUuBeginLine(line.View())) return -1;
        if (line.length > 0 && line.Data()[0] == FullLineChar()) {
            held_ = line;
            holding_ = true;
            return headerSeen ? static_cast<unsigned char>(line.Data()[0]) : -1;
        }
        headerSeen = true;
    }
    return -1;
}

} // namespace qm
