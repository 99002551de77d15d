/*
 * Compiles a mask into tokens and walks a name along them without recursion. Compile ends the
 * tokens with an End entry, on which a trailing star can sit, and MatchWhole returns to the latest
 * starred token after a mismatch. The public matching calls add the trailing '.' and case rules
 * around that walk.
 */
#include "archive/core/WildcardMask.h"

#include <algorithm>

namespace qm {

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

void TInternalMask::Compile(std::string_view mask) {
    text_ = mask;
    literal_ = !IsWildMask(mask);
    tokens_.clear();
    bool star = false;
    char previous = 0;
    for (const char c : mask) {
        if (c == '*') {
            star = true;
        } else if (c == '?') {
            // A '?' right after a '*' is dropped: "*?x" is "*x".
            if (previous != '*') {
                tokens_.push_back({Kind::Any, 0, star});
                star = false;
            }
        } else {
            tokens_.push_back({Kind::Literal, Upper(c), star});
            star = false;
        }
        previous = c;
    }
    tokens_.push_back({Kind::End, 0, star});
}

bool TInternalMask::MatchWhole(std::string_view name) const {
    size_t n = 0, t = 0;
    size_t starToken = tokens_.size(), starName = 0;
    bool fresh = true;
    for (;;) {
        const Token& token = tokens_[t];
        if (token.star && fresh) {
            starToken = t;
            starName = n;
        }
        fresh = true;
        if (token.kind == Kind::End) {
            if (n == name.size()) return true;
        } else if (n < name.size() && (token.kind == Kind::Any || Upper(name[n]) == token.upper)) {
            ++n;
            ++t;
            continue;
        }
        // Without a star to return to, or with the star already covering the whole name, no other
        // split is left. Otherwise the star takes one more character: "*ab" on "aab" fails at the
        // second 'a', restarts from index 1 and matches.
        if (starToken == tokens_.size() || starName >= name.size()) return false;
        t = starToken;
        n = ++starName;
        fresh = false;
    }
}

bool TInternalMask::Matches(std::string_view name) const {
    if (MatchWhole(name)) return true;
    return !text_.empty() && text_.back() == '.' && name.find('.') == std::string_view::npos &&
           MatchWhole(std::string(name) + '.');
}

bool TInternalMask::MatchesKeepingCase(std::string_view name) const {
    if (!literal_) return Matches(name);
    if (name == text_) return true;
    // "name." still stands for a name without any '.'.
    return !text_.empty() && text_.back() == '.' && name.find('.') == std::string_view::npos &&
           text_.compare(0, text_.size() - 1, name) == 0;
}

bool TMaskList::Matches(std::string_view name) const {
    bool any = false;
    // The loop goes on after a hit, because later masks matching the same name need their marks
    // too.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].fMultiMask.MatchesKeepingCase(name)) matched_[i] = any = true;
    return any;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    return TInternalMask(mask).Matches(name);
}

bool MatchesMaskKeepingCase(std::string_view name, std::string_view mask) {
    return TInternalMask(mask).MatchesKeepingCase(name);
}

} // namespace qm
