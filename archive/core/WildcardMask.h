#pragma once
// The engine's file masks: '*' any run of characters, '?' any one character (a '?'
// right after a '*' adds nothing), everything else literal, compared without regard
// to ASCII case, always against the whole name. A mask ending in '.' also matches a
// name without any '.', so "*." selects names without extension.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// A mask compiled into one token per character; a star is a flag on the token after
// it. Any number of stars is accepted: a failed match resumes from the last star,
// which finds a match whenever one exists.
class TInternalMask {
public:
    TInternalMask() = default;
    explicit TInternalMask(std::string_view mask) { Compile(mask); }

    void Compile(std::string_view mask);
    bool Matches(std::string_view name) const;
    // As Matches, but a mask without '*' or '?' takes only the name it spells, case
    // and all: the rule where names keep their case.
    bool MatchesKeepingCase(std::string_view name) const;
    const std::string& Text() const { return text_; }

private:
    enum class Kind : char { Literal, Any, End };
    struct Token {
        Kind kind;
        char upper; // Literal: the character in ASCII upper case
        bool star;  // a '*' stands before this token
    };
    bool MatchWhole(std::string_view name) const;

    std::string text_;
    bool literal_ = true; // no '*' or '?'
    std::vector<Token> tokens_{{Kind::End, 0, false}};
};

// One item of a mask list.
struct TMultiMask {
    TInternalMask fMultiMask;
};

// A list of masks over local names, which keep their case; a name matches when it
// matches any of them (MatchesKeepingCase).
class TMaskList {
public:
    void Add(std::string_view mask) {
        items_.push_back({TInternalMask(mask)});
        matched_.push_back(false);
    }
    void Clear() {
        items_.clear();
        matched_.clear();
    }
    bool Empty() const { return items_.empty(); }
    // Notes each mask that matches, for Matched.
    bool Matches(std::string_view name) const;
    // Whether the mask at index matched a name so far.
    bool Matched(std::size_t index) const { return matched_.at(index); }
    const std::vector<TMultiMask>& Items() const { return items_; }

private:
    std::vector<TMultiMask> items_;
    mutable std::vector<bool> matched_;
};

// Whether mask holds a '*' or '?', rather than spelling one name.
inline bool IsWildMask(std::string_view mask) {
    return mask.find_first_of("*?") != std::string_view::npos;
}

bool MatchesMask(std::string_view name, std::string_view mask);
bool MatchesMaskKeepingCase(std::string_view name, std::string_view mask);

} // namespace qm
