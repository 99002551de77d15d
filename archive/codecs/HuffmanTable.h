#pragma once
// Canonical Huffman decoding table, built from code lengths and checked before use:
// a length above the limit, an over-full code set or a code set with holes is
// reported instead of producing a table that could index outside itself.
// Two levels: a primary table indexed by the next PrimaryBits bits of the stream and,
// for longer codes, sub-tables reached through link entries.
#include <cstdint>
#include <vector>

namespace qm {

enum class BitOrder { MsbFirst, LsbFirst };

enum class HuffmanBuild {
    Complete,       // the codes fill the code space exactly
    Incomplete,     // some bit patterns are no code (they decode as invalid)
    Empty,          // every length is 0 (every pattern is invalid)
    Oversubscribed, // more codes than the code space holds
    BadLength,      // a length above the limit
};

class HuffmanTable {
public:
    enum Kind : std::uint8_t { kSymbol, kLink, kInvalid };
    struct Entry {
        std::uint16_t value; // the symbol, or the sub-table's offset for a link
        std::uint8_t length; // bits the code takes, or the sub-table's index bits
        Kind kind;
    };

    // lengths[0..count) with each length in 0..maxLength (at most 16); primaryBits
    // in 1..12. Codes are assigned in canonical order (shorter first, then by symbol).
    HuffmanBuild Build(const std::uint8_t* lengths, unsigned count, unsigned primaryBits,
                       BitOrder order, unsigned maxLength = 16);

    // Builds the table from codes chosen by the caller: codes[s] holds the lengths[s]
    // bits of symbol s's code, first bit highest (length 0: no code). The caller makes
    // sure that no code is the prefix of another; the table stays within its bounds
    // either way. Patterns that are no code decode as invalid. False for a length
    // above 16 and for some sets that are not prefix codes.
    bool BuildFromCodes(const std::uint8_t* lengths, const std::uint16_t* codes, unsigned count,
                        unsigned primaryBits, BitOrder order);

    // Every lookup yields `symbol` and takes no bits.
    void SetSingle(std::uint16_t symbol);

    unsigned PrimaryBits() const { return primaryBits_; }
    const Entry& operator[](std::uint32_t index) const { return entries_[index]; }

private:
    // Fills the table of PrimaryBits() from codes given first bit highest.
    bool Fill(const std::uint8_t* lengths, const std::uint16_t* codes, unsigned count,
              BitOrder order);

    std::vector<Entry> entries_;
    unsigned primaryBits_ = 1;
};

} // namespace qm
