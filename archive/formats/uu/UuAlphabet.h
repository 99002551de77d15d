#pragma once
// The alphabets of the text encodings (UU, XX, Base64) and the rules that the decoder,
// the encoder and the lister share: the decode table, the group of three bytes in four
// characters, the length of a data line, and the "begin" and "end" lines.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// 64 characters; a character's value is its position.
using UuAlphabet = std::array<char, 64>;

// '`' for 0, then the characters 0x21 to 0x5F.
const UuAlphabet& UuStandardAlphabet();
const UuAlphabet& XxAlphabet();
const UuAlphabet& Base64Alphabet();
// An alphabet from its 64 characters (text holds at least 64).
UuAlphabet MakeAlphabet(std::string_view text);

// Bytes of a full UU or XX line, and of a Base64 line.
inline constexpr int kUuLineBytes = 45;
inline constexpr int kBase64LineBytes = 57;
// The characters of a line that the decoder keeps; the rest is read past.
inline constexpr std::size_t kUuLineChars = 80;
// The characters of a UU or XX data line that carries count bytes.
constexpr int UuLineLength(int count) {
    return 1 + 4 * ((count + 2) / 3);
}

// The value of each character of an alphabet; the space also reads as 0.
class UuDecodeTable {
public:
    static constexpr int kInvalid = -1;
    UuDecodeTable() { values_.fill(kInvalid); }
    // The first occurrence of a character wins.
    explicit UuDecodeTable(const UuAlphabet& alphabet);
    int Value(unsigned char c) const { return values_[c]; }
    int Value(char c) const { return values_[static_cast<unsigned char>(c)]; }

private:
    std::array<std::int8_t, 256> values_{};
};

// Three bytes as four characters of alphabet.
inline void UuEncodeGroup(const std::uint8_t* b, const UuAlphabet& alphabet, char* out) {
    out[0] = alphabet[b[0] >> 2];
    out[1] = alphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
    out[2] = alphabet[((b[1] & 15) << 2) | (b[2] >> 6)];
    out[3] = alphabet[b[2] & 63];
}

// Four six-bit values as three bytes.
inline void UuDecodeGroup(const int* v, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(v[0] << 2 | v[1] >> 4);
    out[1] = static_cast<std::uint8_t>(v[1] << 4 | v[2] >> 2);
    out[2] = static_cast<std::uint8_t>(v[2] << 6 | v[3]);
}

inline constexpr std::string_view kUuBeginTag = "begin ";
// Whether line starts with "begin ".
bool IsUuBeginLine(std::string_view line);
// The file name of a "begin" line: after the blank that ends the mode, up to the line
// end (or a zero byte) or the next blank. Empty when there is none.
std::string UuBeginName(std::string_view line);
// Whether line (without its line feed) is the "end" line: "end" and nothing after it
// but blanks and carriage returns.
bool IsUuEndLine(std::string_view line);

} // namespace qm
