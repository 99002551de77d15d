#include "archive/core/WildcardMask.h"

#include <string>

namespace qm {

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Greedy match with one resume point: on a mismatch the last star takes one more
// character, which finds a match whenever one exists.
bool MatchWhole(std::string_view name, std::string_view mask) {
    size_t n = 0, m = 0;
    size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            while (m < mask.size() && (mask[m] == '*' || mask[m] == '?'))
                ++m;
            starMask = m;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || Upper(mask[m]) == Upper(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    if (MatchWhole(name, mask)) return true;
    return !mask.empty() && mask.back() == '.' && name.find('.') == std::string_view::npos &&
           MatchWhole(std::string(name) + '.', mask);
}

} // namespace qm
