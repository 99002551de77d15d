#pragma once
// Buffered packed input and the two bit readers the decoders use: most significant
// bit first (the LZH family) and least significant bit first (deflate). Both keep
// up to 64 bits in hand. When the packed data runs out they feed zero bits and
// remember how many; a decoder that has taken any of those has overrun its input.
#include "archive/codecs/CodecIo.h"
#include "archive/codecs/HuffmanTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm {

class InputBuffer {
public:
    InputBuffer(ByteSource& source, std::size_t blockSize) : source_(source), buffer_(blockSize) {}

    std::size_t Available() const { return end_ - pos_; }
    const std::uint8_t* Data() const { return buffer_.data() + pos_; }
    void Advance(std::size_t n) { pos_ += n; }

    // The next byte, or -1 when the packed data has ended.
    int NextByte() {
        if (pos_ < end_) return buffer_[pos_++];
        return Refill() ? buffer_[pos_++] : -1;
    }

    // Reads the next block; false when nothing more comes.
    bool Refill() {
        pos_ = end_ = 0;
        const std::uint64_t left = source_.PackedLeft();
        const std::size_t want = left < buffer_.size() ? std::size_t(left) : buffer_.size();
        if (want == 0) return false;
        end_ = source_.Read(buffer_.data(), want);
        return end_ > 0;
    }

private:
    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// The bit reader of both orders. MsbFirst keeps the next bit at the top of the
// 64-bit buffer, LsbFirst at bit 0.
template <BitOrder kOrder> class BitReader {
public:
    explicit BitReader(InputBuffer& in) : in_(in) {}

    // True when the decoder has taken bits beyond the end of the packed data.
    bool Overrun() const { return count_ < phantom_; }

    // Tops the buffer up to at least 57 bits.
    void Refill() {
        if (in_.Available() >= 8) {
            // Takes 7 or 8 bytes whole; any bits of the next byte that also land in
            // the buffer are its true bits, ORed in again by the next refill.
            std::uint64_t v;
            std::memcpy(&v, in_.Data(), 8);
            bits_ |= kOrder == BitOrder::MsbFirst ? __builtin_bswap64(v) >> count_ : v << count_;
            in_.Advance((63 - count_) >> 3);
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            const std::uint64_t b = NextByteOrZero();
            bits_ |= kOrder == BitOrder::MsbFirst ? b << (56 - count_) : b << count_;
            count_ += 8;
        }
    }
    void Ensure(unsigned n) {
        if (count_ < n) Refill();
    }
    // The next n bits (1..32), first bit highest for MsbFirst; the caller has
    // ensured them.
    std::uint32_t Peek(unsigned n) const {
        return std::uint32_t(kOrder == BitOrder::MsbFirst ? bits_ >> (64 - n)
                                                          : bits_ & ((1ull << n) - 1));
    }
    void Skip(unsigned n) {
        if constexpr (kOrder == BitOrder::MsbFirst)
            bits_ <<= n;
        else
            bits_ >>= n;
        count_ -= n;
    }
    std::uint32_t Get(unsigned n) {
        if (n == 0) return 0;
        Ensure(n);
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }

    // Decodes one symbol; the caller has ensured 16 bits. Returns -1 for a code that
    // the table does not hold.
    int Decode(const HuffmanTable& table) {
        const unsigned primary = table.PrimaryBits();
        const HuffmanTable::Entry* e = &table[Peek(primary)];
        if (e->kind == HuffmanTable::kLink) {
            const std::uint32_t sub =
                kOrder == BitOrder::MsbFirst
                    ? std::uint32_t((bits_ << primary) >> (64 - e->length))
                    : std::uint32_t(bits_ >> primary) & ((1u << e->length) - 1);
            e = &table[e->value + sub];
        }
        if (e->kind != HuffmanTable::kSymbol) return -1;
        Skip(e->length);
        return e->value;
    }

    void AlignToByte() { Skip(count_ & 7); }

    // After AlignToByte: copies up to n whole bytes, first those held as bits, then
    // straight from the input. Returns the bytes delivered (short at the data's end).
    std::size_t ReadBytes(std::uint8_t* dst, std::size_t n) {
        std::size_t done = 0;
        while (done < n && count_ >= phantom_ + 8) {
            dst[done++] = std::uint8_t(Peek(8));
            Skip(8);
        }
        if (done == n) return done;
        // No real byte is left in the buffer; what else it holds is look-ahead of
        // the input, which the direct reads below take again.
        bits_ = 0;
        count_ = 0;
        phantom_ = 0;
        while (done < n) {
            if (in_.Available() == 0 && !in_.Refill()) break;
            const std::size_t take = std::min(in_.Available(), n - done);
            std::memcpy(dst + done, in_.Data(), take);
            in_.Advance(take);
            done += take;
        }
        return done;
    }

private:
    std::uint64_t NextByteOrZero() {
        const int b = in_.NextByte();
        if (b >= 0) return std::uint64_t(b);
        phantom_ += 8;
        return 0;
    }

    InputBuffer& in_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::uint64_t phantom_ = 0; // zero bits fed after the end of the packed data
};

using MsbBitReader = BitReader<BitOrder::MsbFirst>;
using LsbBitReader = BitReader<BitOrder::LsbFirst>;

} // namespace qm
