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

struct UuLine {
    std::array<char, kUuLineChars> text{};
    std::size_t length = 0;
    // The line ended with a line feed (not with the end of the input).
    bool terminated = false;
    std::string_view View() const { return {text.data(), length}; }
};

class UuLineInput {
public:
    void Reset(UuReadFn read, std::size_t bufferSize);
    // Reads one line up to its line feed with carriage returns dropped; false when the
    // input had ended.
    bool ReadLine(UuLine& line);

private:
    // Reads the next block; false at the end of the input.
    bool Refill();

    UuReadFn read_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, filled_ = 0;
};

} // namespace qm
