/*
 * Builds each alphabet once, on first use, and inverts an alphabet into a 256-entry table, so that
 * encoding indexes by value and decoding by character. The line tests compare views and copy only
 * the name they return.
 */
#include "archive/formats/uu/UuAlphabet.h"

#include <algorithm>

namespace qm {
namespace {

UuAlphabet MakeStandard() {
    UuAlphabet a{};
    a[0] = '`';
    for (int i = 1; i < 64; ++i)
        a[i] = static_cast<char>(0x20 + i);
    return a;
}

} // namespace

UuAlphabet MakeAlphabet(std::string_view text) {
    UuAlphabet a{};
    std::copy_n(text.begin(), a.size(), a.begin());
    return a;
}

const UuAlphabet& UuStandardAlphabet() {
    static const UuAlphabet a = MakeStandard();
    return a;
}

const UuAlphabet& XxAlphabet() {
    static const UuAlphabet a =
        MakeAlphabet("+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return a;
}

const UuAlphabet& Base64Alphabet() {
    static const UuAlphabet a =
        MakeAlphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    return a;
}

UuDecodeTable::UuDecodeTable(const UuAlphabet& alphabet) {
    values_.fill(kInvalid);
    // Running from the highest value down lets the lowest position overwrite a repeated
    // character's later ones.
    for (int i = static_cast<int>(alphabet.size()) - 1; i >= 0; --i)
        values_[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    // Set last, so a space reads as 0 even in an alphabet that gives it another position.
    values_[' '] = 0;
}

bool IsUuBeginLine(std::string_view line) {
    return line.substr(0, kUuBeginTag.size()) == kUuBeginTag;
}

std::string UuBeginName(std::string_view line) {
    // The explicit length 3 keeps the zero byte in the set; a plain literal would end before it.
    const auto lineEnd = line.find_first_of(std::string_view("\r\n\0", 3));
    line = line.substr(0, lineEnd);
    // In "begin 644 a.txt" the search from 6 finds the blank at 9, and the name starts at 10.
    const auto modeEnd = line.find(' ', kUuBeginTag.size());
    if (!IsUuBeginLine(line) || modeEnd == std::string_view::npos) return {};
    const std::string_view rest = line.substr(modeEnd + 1);
    return std::string(rest.substr(0, rest.find(' ')));
}

bool IsUuEndLine(std::string_view line) {
    return line.substr(0, 3) == "end" &&
           line.find_first_not_of(" \t\r", 3) == std::string_view::npos;
}

} // namespace qm
