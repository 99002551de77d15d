#pragma once
// The decoding of a UU or XX text from any input: the header lines up to "begin", the
// choice of the alphabet, and the data lines up to "end". It writes the decoded bytes
// to a sink and records what it met; TUUDecode runs it over the volumes of a set and
// reports.
#include "archive/formats/uu/UuAlphabet.h"
#include "archive/formats/uu/UuLineInput.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

using UuWriteFn = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

enum class UuHeaderResult { Ok, NoBegin, BadTable, UnknownAlphabet };

class UuDecoder {
public:
    // Header lines examined for "begin".
    int MaxHeaderLines = 100;

    // Reads the header from the start of the input and picks the alphabet.
    UuHeaderResult UuParseHeader(UuLineInput& in);
    // Decodes data lines to write; 0 at "end", 1 when the input ended without it.
    int UuDecodeLines(UuLineInput& in, const UuWriteFn& write);
    // At the start of a further volume: passes header lines up to "begin" or to the
    // first data line. The code of the first character of a data line met before
    // "begin", else -1.
    int UuSkipToBegin(UuLineInput& in);

    // What the header said.
    std::string FileName;
    std::optional<std::uint64_t> Size;
    // The full-line character of the alphabet in use.
    char FullLineChar() const { return alphabet_[kUuLineBytes]; }
    // Data characters outside the alphabet (read as 0), and data lines cut short by
    // the end of the input.
    std::uint64_t IllegalChars = 0;
    bool LineCutAtEnd = false;

private:
    bool ReadTable(UuLineInput& in);
    UuHeaderResult UuSetAlphabet(UuLineInput& in);
    void SetAlphabet(const UuAlphabet& alphabet);
    // The next line: the one held back by UuSetAlphabet or UuSkipToBegin, else read.
    bool NextLine(UuLineInput& in, UuLine& line);
    bool DecodeWholeLine(std::string_view text, const UuWriteFn& write);
    void UuDecodeGroups(const UuLine& line, int count, const UuWriteFn& write);
    // A group cut by the line's end or holding characters outside the alphabet.
    void DecodeDamagedGroup(const UuLine& line, std::size_t at, std::uint8_t* out);

    UuAlphabet alphabet_ = XxAlphabet();
    UuDecodeTable table_{XxAlphabet()};
    bool tableGiven_ = false;
    UuLine held_;
    bool holding_ = false;
};

} // namespace qm
