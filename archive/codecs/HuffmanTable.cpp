/*
 * Turns code lengths, or ready-made codes, into a lookup table that resolves a symbol in one or
 * two steps. Build checks the lengths and assigns the codes, BuildFromCodes takes them from its
 * caller, and both hand over to Fill. Fill first sizes and links the sub-tables, then writes each
 * symbol into every slot whose index begins with its code. Both set primaryBits_ and reset
 * entries_ before calling Fill, which relies on that.
 */
#include "archive/codecs/HuffmanTable.h"

#include <algorithm>
#include <array>

namespace qm {
namespace {

constexpr unsigned kMaxLength = 16;
constexpr unsigned kMaxSymbols = 1024;

// Only the low `length` bits count: 110 with length 3 becomes 011.
std::uint32_t Reverse(std::uint32_t code, unsigned length) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i)
        r = (r << 1) | ((code >> i) & 1);
    return r;
}

} // namespace

void HuffmanTable::SetSingle(std::uint16_t symbol) {
    primaryBits_ = 1;
    entries_.assign(2, Entry{symbol, 0, kSymbol});
}

HuffmanBuild HuffmanTable::Build(const std::uint8_t* lengths, unsigned count, unsigned primaryBits,
                                 BitOrder order, unsigned maxLength) {
    primaryBits_ = primaryBits;
    const Entry invalid{0, 0, kInvalid};
    // Done before any check, so after a failed build a primary index still lands on an entry.
    entries_.assign(std::size_t(1) << primaryBits, invalid);
    if (count > kMaxSymbols || maxLength > kMaxLength) return HuffmanBuild::BadLength;

    std::array<unsigned, kMaxLength + 2> perLength{};
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] > maxLength) return HuffmanBuild::BadLength;
        ++perLength[lengths[s]];
    }
    perLength[0] = 0;
    // Counts the codes still free at each length. Lengths 1, 2, 2 give 2 - 1 = 1, then 2 - 2 = 0,
    // a complete code; a single length 1 ends at 32768, an incomplete one.
    std::int32_t left = 1;
    for (unsigned len = 1; len <= kMaxLength; ++len) {
        left = (left << 1) - std::int32_t(perLength[len]);
        if (left < 0) return HuffmanBuild::Oversubscribed;
    }
    // With no codes at all, the 1 has simply doubled 16 times.
    if (left == (1 << kMaxLength)) return HuffmanBuild::Empty;

    std::array<std::uint32_t, kMaxLength + 2> next{};
    // The first code of each length. For lengths 1, 2, 2: next[2] = (0 + 1) << 1 = 2, so the codes
    // are 0, 10 and 11. The loop writes next[17], hence the array's extra room.
    for (unsigned len = 1; len <= kMaxLength; ++len)
        next[len + 1] = (next[len] + perLength[len]) << 1;
    std::array<std::uint16_t, kMaxSymbols> code{};
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] != 0) code[s] = std::uint16_t(next[lengths[s]]++);
    if (!Fill(lengths, code.data(), count, order)) return HuffmanBuild::BadLength;
    return left == 0 ? HuffmanBuild::Complete : HuffmanBuild::Incomplete;
}

bool HuffmanTable::BuildFromCodes(const std::uint8_t* lengths, const std::uint16_t* codes,
                                  unsigned count, unsigned primaryBits, BitOrder order) {
    primaryBits_ = primaryBits;
    entries_.assign(std::size_t(1) << primaryBits, Entry{0, 0, kInvalid});
    if (count > kMaxSymbols) return false;
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] > kMaxLength) return false;
    return Fill(lengths, codes, count, order);
}

bool HuffmanTable::Fill(const std::uint8_t* lengths, const std::uint16_t* codes, unsigned count,
                        BitOrder order) {
    const Entry invalid{0, 0, kInvalid};
    const unsigned primaryBits = primaryBits_;
    // Codes as they appear in the stream: the first bit at the top of `code` for
    // MSB-first streams, at bit 0 for LSB-first streams.
    std::array<std::uint16_t, kMaxSymbols> code{};
    for (unsigned s = 0; s < count; ++s)
        code[s] = std::uint16_t(order == BitOrder::MsbFirst ? codes[s] & ((1u << lengths[s]) - 1)
                                                            : Reverse(codes[s], lengths[s]));
    // Valid only for codes longer than primaryBits; the shift count would wrap for shorter ones.
    auto primaryIndex = [&](unsigned s) -> std::uint32_t {
        const unsigned len = lengths[s];
        return order == BitOrder::MsbFirst ? code[s] >> (len - primaryBits)
                                           : code[s] & ((1u << primaryBits) - 1);
    };
    // Sub-table sizes: each primary slot with long codes gets room for its longest.
    std::vector<std::uint8_t> subBits(std::size_t(1) << primaryBits, 0);
    for (unsigned s = 0; s < count; ++s) {
        if (lengths[s] <= primaryBits) continue;
        std::uint8_t& b = subBits[primaryIndex(s)];
        b = std::max<std::uint8_t>(b, std::uint8_t(lengths[s] - primaryBits));
    }
    for (std::uint32_t i = 0; i < subBits.size(); ++i) {
        if (subBits[i] == 0) continue;
        const std::size_t offset = entries_.size();
        // A link stores the offset in 16 bits.
        if (offset > 0xFFFF) return false;
        entries_[i] = Entry{std::uint16_t(offset), subBits[i], kLink};
        entries_.resize(offset + (std::size_t(1) << subBits[i]), invalid);
    }

    for (unsigned s = 0; s < count; ++s) {
        const unsigned len = lengths[s];
        if (len == 0) continue;
        // The length is that of the whole code, also for entries inside a sub-table.
        const Entry e{std::uint16_t(s), std::uint8_t(len), kSymbol};
        if (len <= primaryBits) {
            // A short code fills every slot that differs only in the bits after it: 7 bits in a
            // 9-bit table take 4 slots. Those free bits are the low ones for MSB-first and the
            // high ones for LSB-first.
            const unsigned fill = primaryBits - len;
            for (std::uint32_t k = 0; k < (1u << fill); ++k)
                entries_[order == BitOrder::MsbFirst ? (code[s] << fill) | k
                                                     : code[s] | (k << len)] = e;
            continue;
        }
        // The reference stays valid because entries_ no longer grows in this loop.
        const Entry& link = entries_[primaryIndex(s)];
        if (link.kind != kLink) return false;    // a shorter code is a prefix of this one
        const unsigned rest = len - primaryBits; // bits of the code inside the sub-table
        // A sub-table is sized for its longest code, so shorter ones repeat: with 9 primary bits,
        // an 11-bit code beside a 13-bit one fills 4 of 16 slots.
        const unsigned fill = link.length - rest;
        const std::uint32_t tail = order == BitOrder::MsbFirst
                                       ? code[s] & ((1u << rest) - 1)
                                       : std::uint32_t(code[s]) >> primaryBits;
        for (std::uint32_t k = 0; k < (1u << fill); ++k)
            entries_[link.value +
                     (order == BitOrder::MsbFirst ? (tail << fill) | k : tail | (k << rest))] = e;
    }
    return true;
}

} // namespace qm
