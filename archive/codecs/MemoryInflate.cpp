#include "archive/codecs/MemoryInflate.h"

#include "archive/codecs/DeflateFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace qm {
namespace {

using namespace deflate;

constexpr unsigned kMaxBits = 15;
// Table bits at most: longer codes are decoded bit by bit.
constexpr unsigned kLiteralRoot = 10, kDistanceRoot = 7, kCodeLengthRoot = 7;
constexpr unsigned kMaxSymbols = 288;

// The bits of the input, first bit lowest, from a buffer that tops itself up.
class BitInput {
public:
    BitInput(const std::uint8_t* data, std::size_t size) : next_(data), end_(data + size) {}

    // Holds at least n bits (n up to 48) if the input has them; false when it has not.
    bool Need(unsigned n) {
        if (count_ >= n) return true;
        if (end_ - next_ >= 8) {
            // Takes 7 or 8 bytes whole; the bits of the next byte that land above the
            // count are its true bits, added again by the next top-up.
            std::uint64_t v;
            std::memcpy(&v, next_, 8);
            bits_ |= v << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        while (count_ <= 56 && next_ < end_) {
            bits_ |= std::uint64_t{*next_++} << count_;
            count_ += 8;
        }
        return count_ >= n;
    }
    // The next n bits (0 to 32) into value; false when the input ends first.
    bool Get(unsigned n, std::uint32_t& value) {
        if (!Need(n)) return false;
        value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << n) - 1));
        Skip(n);
        return true;
    }
    std::uint64_t Peek() const { return bits_; }
    unsigned Count() const { return count_; }
    void Skip(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    // Drops the bits up to the next byte boundary and hands out the rest of the input
    // from there as bytes.
    const std::uint8_t* AlignedBytes() {
        Skip(count_ & 7);
        next_ -= count_ >> 3;
        bits_ = 0;
        count_ = 0;
        return next_;
    }
    std::size_t BytesLeft() const { return static_cast<std::size_t>(end_ - next_); }
    void SkipBytes(std::size_t n) { next_ += n; }

private:
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
};

enum class Alphabet { CodeLengths, Literals, Distances };

// A canonical Huffman code: a table of the codes up to root bits, indexed by the next
// root bits of the input (an entry holds the symbol above four bits of code length; 0:
// no code of up to root bits starts so), and the codes per length with the symbols in
// code order for the longer ones.
struct Code {
    unsigned root;
    std::array<std::uint16_t, kMaxBits + 1> perLength;
    std::array<std::uint16_t, kMaxSymbols> symbols;
    std::array<std::uint16_t, 1u << kLiteralRoot> table;
};

unsigned Reversed(unsigned code, unsigned length) {
    code = ((code & 0x5555) << 1) | ((code >> 1) & 0x5555);
    code = ((code & 0x3333) << 2) | ((code >> 2) & 0x3333);
    code = ((code & 0x0F0F) << 4) | ((code >> 4) & 0x0F0F);
    code = ((code & 0x00FF) << 8) | ((code >> 8) & 0x00FF);
    return code >> (16 - length);
}

// Builds code from count lengths; false where zlib refuses the set: one that
// oversubscribes the code space, or one with holes, allowed only for a single code of
// length 1 of the literal and distance alphabets (a set of no codes at all is built:
// every code read from it is bad).
bool Build(Code& code, const std::uint8_t* lengths, unsigned count, unsigned rootBits,
           Alphabet alphabet) {
    // The symbols that have a code, found eight lengths at a time: most have none.
    std::array<std::uint16_t, kMaxSymbols> used;
    unsigned usedCount = 0;
    for (unsigned s = 0; s < count; s += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, lengths + s, std::min(8u, count - s));
        while (eight != 0) {
            const unsigned bit = static_cast<unsigned>(std::countr_zero(eight)) & ~7u;
            used[usedCount++] = static_cast<std::uint16_t>(s + bit / 8);
            eight &= ~(std::uint64_t{0xFF} << bit);
        }
    }
    code.perLength.fill(0);
    unsigned longest = 0;
    for (unsigned i = 0; i < usedCount; ++i) {
        const unsigned len = lengths[used[i]];
        ++code.perLength[len];
        longest = std::max(longest, len);
    }
    code.root = std::max(1u, std::min(longest, rootBits));
    int left = 1;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        left = 2 * left - code.perLength[len];
        if (left < 0) return false;
    }
    if (longest != 0 && left > 0 && (alphabet == Alphabet::CodeLengths || longest != 1))
        return false;

    std::array<std::uint16_t, kMaxBits + 2> at{};
    for (unsigned len = 1; len <= kMaxBits; ++len)
        at[len + 1] = static_cast<std::uint16_t>(at[len] + code.perLength[len]);
    for (unsigned i = 0; i < usedCount; ++i)
        code.symbols[at[lengths[used[i]]]++] = used[i];

    // The table grows a bit at a time: a copy of itself repeats the shorter codes, and
    // each code of the new length takes the one entry its bits lead to.
    code.table[0] = 0;
    unsigned next = 0, index = 0;
    for (unsigned len = 1; len <= code.root; ++len, next <<= 1) {
        const std::size_t half = std::size_t{1} << (len - 1);
        std::memcpy(&code.table[half], &code.table[0], half * sizeof code.table[0]);
        for (unsigned k = 0; k < code.perLength[len]; ++k, ++next)
            code.table[Reversed(next, len)] =
                static_cast<std::uint16_t>(code.symbols[index++] << 4 | len);
    }
    return true;
}

// The entry of a code longer than the table, from its bits one by one against the
// first code and the number of codes of each length; 0 for a bad code.
[[gnu::noinline]] unsigned LongEntry(std::uint64_t bits, const Code& code) {
    int value = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits; ++len) {
        value |= static_cast<int>((bits >> (len - 1)) & 1);
        const int count = code.perLength[len];
        if (value - count < first) return code.symbols[index + (value - first)] << 4 | len;
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return 0;
}

// The next symbol of code, or -1 for a bad code or one that the input does not hold
// whole. The caller has asked the input for 15 bits.
[[gnu::always_inline]] inline int Decode(BitInput& in, const Code& code) {
    unsigned entry = code.table[in.Peek() & ((1u << code.root) - 1)];
    if (entry == 0) entry = LongEntry(in.Peek(), code);
    const unsigned len = entry & 15;
    if (entry == 0 || len > in.Count()) return -1;
    in.Skip(len);
    return static_cast<int>(entry >> 4);
}

class Inflater {
public:
    Inflater(const std::uint8_t* input, std::size_t size, std::uint8_t* output,
             std::size_t capacity)
        : in_(input, size), start_(output), out_(output), end_(output + capacity) {}

    std::int64_t Run() {
        for (std::uint32_t last = 0; !last;) {
            std::uint32_t type = 0;
            if (!in_.Get(1, last) || !in_.Get(2, type)) return -1;
            const bool done = type == 0   ? Stored()
                              : type == 1 ? Codes(Fixed().literals, Fixed().distances)
                              : type == 2 ? Dynamic()
                                          : false;
            if (!done) return -1;
        }
        return out_ - start_;
    }

private:
    struct FixedCodes {
        Code literals, distances;
    };
    static const FixedCodes& Fixed() {
        static const FixedCodes fixed = [] {
            FixedCodes f;
            std::array<std::uint8_t, 288> lengths{};
            std::fill(lengths.begin(), lengths.begin() + 144, 8);
            std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
            std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
            std::fill(lengths.begin() + 280, lengths.end(), 8);
            Build(f.literals, lengths.data(), 288, kLiteralRoot, Alphabet::Literals);
            std::fill_n(lengths.begin(), 32, 5);
            Build(f.distances, lengths.data(), 32, kDistanceRoot, Alphabet::Distances);
            return f;
        }();
        return fixed;
    }

    bool Stored() {
        std::uint32_t lengths = 0;
        in_.Skip(in_.Count() & 7);
        if (!in_.Get(32, lengths)) return false;
        const std::size_t length = lengths & 0xFFFF;
        if (length != (~lengths >> 16)) return false;
        const std::uint8_t* from = in_.AlignedBytes();
        if (in_.BytesLeft() < length || static_cast<std::size_t>(end_ - out_) < length) return false;
        std::copy_n(from, length, out_);
        out_ += length;
        in_.SkipBytes(length);
        return true;
    }

    bool Dynamic() {
        std::uint32_t literals = 0, distances = 0, codeLengths = 0;
        if (!in_.Get(5, literals) || !in_.Get(5, distances) || !in_.Get(4, codeLengths))
            return false;
        literals += 257;
        distances += 1;
        codeLengths += 4;
        if (literals > 286 || distances > 30) return false;
        std::array<std::uint8_t, 19> lengthsOfLengths{};
        for (unsigned i = 0; i < codeLengths; ++i) {
            std::uint32_t length = 0;
            if (!in_.Get(3, length)) return false;
            lengthsOfLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
        }
        Code& lengthCode = literals_;
        if (!Build(lengthCode, lengthsOfLengths.data(), 19, kCodeLengthRoot,
                   Alphabet::CodeLengths))
            return false;
        std::array<std::uint8_t, 286 + 30> lengths{};
        const unsigned total = literals + distances;
        for (unsigned i = 0; i < total;) {
            in_.Need(kMaxBits + 7);
            const int symbol = Decode(in_, lengthCode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint32_t repeat = 0;
            std::uint8_t value = 0;
            if (symbol == 16) {
                if (i == 0 || !in_.Get(2, repeat)) return false;
                value = lengths[i - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!in_.Get(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!in_.Get(7, repeat)) return false;
                repeat += 11;
            }
            if (repeat > total - i) return false;
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        if (lengths[256] == 0) return false; // no end-of-block code
        return Build(literals_, lengths.data(), literals, kLiteralRoot, Alphabet::Literals) &&
               Build(distances_, lengths.data() + literals, distances, kDistanceRoot,
                     Alphabet::Distances) &&
               Codes(literals_, distances_);
    }

    bool Codes(const Code& literals, const Code& distances) {
        // The input and the output position held apart from the output's bytes, which
        // the compiler would otherwise have to think they might share.
        BitInput in = in_;
        std::uint8_t* out = out_;
        const bool done = Codes(in, out, literals, distances);
        in_ = in;
        out_ = out;
        return done;
    }
    [[gnu::always_inline]] bool Codes(BitInput& in, std::uint8_t*& out, const Code& literals,
                                      const Code& distances) const {
        for (;;) {
            // A length with its extra bits and a distance with its own take 48 bits.
            in.Need(48);
            const int symbol = Decode(in, literals);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (out == end_) return false;
                *out++ = static_cast<std::uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) return true;
            const unsigned l = static_cast<unsigned>(symbol) - 257;
            std::uint32_t extra = 0;
            if (l >= kLengthBase.size() || !in.Get(kLengthExtra[l], extra)) return false;
            const std::size_t length = kLengthBase[l] + extra;
            const int d = Decode(in, distances);
            if (d < 0 || d >= static_cast<int>(kDistanceBase.size()) ||
                !in.Get(kDistanceExtra[d], extra))
                return false;
            const std::size_t distance = kDistanceBase[d] + extra;
            if (distance > static_cast<std::size_t>(out - start_) ||
                length > static_cast<std::size_t>(end_ - out))
                return false;
            // Byte by byte: a match may repeat bytes it is writing.
            const std::uint8_t* from = out - distance;
            for (std::size_t k = 0; k < length; ++k)
                out[k] = from[k];
            out += length;
        }
    }

    BitInput in_;
    std::uint8_t* const start_;
    std::uint8_t* out_;
    std::uint8_t* const end_;
    Code literals_, distances_;
};

} // namespace

std::int64_t InflateInMemory(const std::uint8_t* input, std::size_t size, std::uint8_t* output,
                             std::size_t capacity) {
    Inflater inflater(input, size, output, capacity);
    return inflater.Run();
}

} // namespace qm
