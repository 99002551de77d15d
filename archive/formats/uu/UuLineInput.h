#pragma once
// Buffered input of a UU or XX text, read line by line. A line keeps at most kUuLineChars
// characters; the rest of it is read past.
#include "archive/formats/uu/UuAlphabet.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qm {

// Reads up to count bytes into buffer; the number read, 0 at the end of the input.
using UuReadFn = std::function<std::int32_t(void* buffer, std::int32_t count)>;

// A line lies either in the input's buffer (valid until the next read) or, where it
// had to be put together or cleaned, in text.
struct UuLine {
    std::array<char, kUuLineChars> text{};
    const char* inBuffer = nullptr;
    std::size_t length = 0;
    // The line ended with a line feed (not with the end of the input).
    bool terminated = false;
    // Straight from the buffer: carriage returns other than the last character may
    // still be in it, and it may run past kUuLineChars (see UuLineInput::Clean).
    bool raw = false;
    const char* Data() const { return inBuffer ? inBuffer : text.data(); }
    std::string_view View() const { return {Data(), length}; }
};

class UuLineInput {
public:
    void Reset(UuReadFn read, std::size_t bufferSize);
    // Reads one line up to its line feed with carriage returns dropped; false when the
    // input had ended.
    bool ReadLine(UuLine& line);
    // The same line without its cleaning where it lies whole in the buffer: only a
    // carriage return before the line feed is dropped. For the data lines, whose
    // decoding meets any other carriage return as a character outside the alphabet.
    bool ReadRawLine(UuLine& line);
    // Makes a raw line what ReadLine gives: carriage returns dropped, at most
    // kUuLineChars characters kept.
    static void Clean(UuLine& line);

private:
    // Reads the next block; false at the end of the input.
    bool Refill();
    // Puts a line that the buffer's end cuts together in line.text.
    bool ReadCopiedLine(UuLine& line);

    UuReadFn read_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, filled_ = 0;
};

} // namespace qm
