#pragma once
// Buffered packed input and the two bit readers the decoders use: most significant
// bit first (the LZH family) and least significant bit first (deflate). Both keep
// up to 64 bits in hand. When the packed data runs out they feed zero bits and
// remember how many; a decoder that has taken any of those has overrun its input.
#include "archive/formats/CodecIo.h"
#include "archive/formats/HuffmanTable.h"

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

// Shared by both readers: phantom-bit accounting and whole-byte reads.
class BitReaderBase {
public:
    explicit BitReaderBase(InputBuffer& in) : in_(in) {}

    // True when the decoder has taken bits beyond the end of the packed data.
    bool Overrun() const { return count_ < phantom_; }

protected:
    int NextByteOrZero() {
        const int b = in_.NextByte();
        if (b >= 0) return b;
        phantom_ += 8;
        return 0;
    }

    InputBuffer& in_;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    std::uint64_t phantom_ = 0;
};

class MsbBitReader : public BitReaderBase {
public:
    using BitReaderBase::BitReaderBase;

    void Refill() {
        if (in_.Available() >= 8) {
            std::uint64_t v;
            std::memcpy(&v, in_.Data(), 8);
            bits_ |= __builtin_bswap64(v) >> count_;
            in_.Advance((63 - count_) >> 3);
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            bits_ |= std::uint64_t(NextByteOrZero()) << (56 - count_);
            count_ += 8;
        }
    }
    void Ensure(unsigned n) {
        if (count_ < n) Refill();
    }
    // n in 1..32; the caller has ensured n bits.
    std::uint32_t Peek(unsigned n) const { return std::uint32_t(bits_ >> (64 - n)); }
    void Skip(unsigned n) {
        bits_ <<= n;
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
        const HuffmanTable::Entry* e = &table[Peek(table.PrimaryBits())];
        if (e->kind == HuffmanTable::kLink)
            e = &table[e->value + ((bits_ << table.PrimaryBits()) >> (64 - e->length))];
        if (e->kind != HuffmanTable::kSymbol) return -1;
        Skip(e->length);
        return e->value;
    }
};

class LsbBitReader : public BitReaderBase {
public:
    using BitReaderBase::BitReaderBase;

    void Refill() {
        if (in_.Available() >= 8) {
            std::uint64_t v;
            std::memcpy(&v, in_.Data(), 8);
            bits_ |= v << count_;
            in_.Advance((63 - count_) >> 3);
            count_ |= 56;
            return;
        }
        while (count_ <= 56) {
            bits_ |= std::uint64_t(NextByteOrZero()) << count_;
            count_ += 8;
        }
    }
    void Ensure(unsigned n) {
        if (count_ < n) Refill();
    }
    std::uint32_t Peek(unsigned n) const { return std::uint32_t(bits_ & ((1ull << n) - 1)); }
    void Skip(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    std::uint32_t Get(unsigned n) {
        Ensure(n);
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    int Decode(const HuffmanTable& table) {
        const HuffmanTable::Entry* e = &table[Peek(table.PrimaryBits())];
        if (e->kind == HuffmanTable::kLink)
            e = &table[e->value + ((bits_ >> table.PrimaryBits()) & ((1u << e->length) - 1))];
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
            dst[done++] = std::uint8_t(bits_);
            Skip(8);
        }
        if (done == n) return done;
        if (count_ > phantom_) return done; // only a partial byte left: cannot happen aligned
        // The bit buffer is empty of real bytes; anything left in it is a look-ahead
        // of the input that the direct reads below take again.
        bits_ = 0;
        count_ = 0;
        phantom_ = 0;
        while (done < n) {
            if (in_.Available() == 0 && !in_.Refill()) break;
            std::size_t take = in_.Available();
            if (take > n - done) take = n - done;
            std::memcpy(dst + done, in_.Data(), take);
            in_.Advance(take);
            done += take;
        }
        return done;
    }
};

} // namespace qm
