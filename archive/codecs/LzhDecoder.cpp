#include "archive/codecs/LzhDecoder.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/HuffmanTable.h"
#include "archive/codecs/RingWindow.h"

#include <array>
#include <new>

namespace qm {
namespace {

constexpr unsigned kNC = 510; // literal/length alphabet
constexpr unsigned kNT = 19;  // code-length alphabet
constexpr unsigned kTBit = 5; // width of its count field
constexpr unsigned kCBit = 9; // width of the literal/length count field
constexpr unsigned kThreshold = 3;
constexpr unsigned kMaxLength = 16;

class LzhDecoder {
public:
    LzhDecoder(const LzhParams& params, ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : np_(params.dicBit + 1), pBit_(params.pBit), input_(source, params.windowSize),
          bits_(input_), window_(params.windowSize, target, hooks) {}

    CodecStatus Run(std::uint64_t unpackedSize);

private:
    bool ReadBlockHeader();
    bool ReadLengthCount(unsigned count, unsigned nbit, HuffmanTable& table, unsigned& n);
    bool ReadPtLen(unsigned count, unsigned nbit, int special, HuffmanTable& table);
    bool ReadCLen();

    unsigned np_;
    unsigned pBit_;
    InputBuffer input_;
    MsbBitReader bits_;
    RingWindow window_;
    HuffmanTable tTable_; // code lengths of the literal/length code
    HuffmanTable cTable_; // literals and match lengths
    HuffmanTable pTable_; // position bit counts
    std::array<std::uint8_t, kNC> lengths_{};
};

// The count of code lengths that follow (at most `count`). A count of 0 sends the
// code's one value instead, which every lookup then yields without taking bits.
bool LzhDecoder::ReadLengthCount(unsigned count, unsigned nbit, HuffmanTable& table, unsigned& n) {
    n = bits_.Get(nbit);
    if (n != 0) return n <= count;
    const unsigned value = bits_.Get(nbit);
    if (value >= count) return false;
    table.SetSingle(std::uint16_t(value));
    return true;
}

// The lengths of a code-length or position code: 3-bit values, 7 and above written
// as a run of 1 bits ended by a 0; after the `special` index a 2-bit count of zeros.
bool LzhDecoder::ReadPtLen(unsigned count, unsigned nbit, int special, HuffmanTable& table) {
    unsigned n;
    if (!ReadLengthCount(count, nbit, table, n)) return false;
    if (n == 0) return true;
    unsigned i = 0;
    while (i < n) {
        bits_.Ensure(32);
        unsigned c = bits_.Peek(3);
        if (c == 7) {
            std::uint32_t rest = bits_.Peek(32) << 3;
            while (rest & 0x80000000u) {
                ++c;
                rest <<= 1;
                if (c > kMaxLength) return false;
            }
        }
        bits_.Skip(c < 7 ? 3 : c - 3);
        lengths_[i++] = std::uint8_t(c);
        if (int(i) == special) {
            unsigned zeros = bits_.Get(2);
            for (; zeros > 0 && i < n; --zeros)
                lengths_[i++] = 0;
        }
    }
    std::fill(lengths_.begin() + i, lengths_.begin() + count, 0);
    return table.Build(lengths_.data(), count, 8, BitOrder::MsbFirst) == HuffmanBuild::Complete;
}

bool LzhDecoder::ReadCLen() {
    unsigned n;
    if (!ReadLengthCount(kNC, kCBit, cTable_, n)) return false;
    if (n == 0) return true;
    unsigned i = 0;
    while (i < n) {
        bits_.Ensure(32);
        const int c = bits_.Decode(tTable_);
        if (c < 0) return false;
        if (c > 2) {
            lengths_[i++] = std::uint8_t(c - 2);
            continue;
        }
        const unsigned zeros = c == 0 ? 1 : c == 1 ? bits_.Get(4) + 3 : bits_.Get(kCBit) + 20;
        if (zeros > n - i) return false;
        std::fill_n(lengths_.begin() + i, zeros, 0);
        i += zeros;
    }
    std::fill(lengths_.begin() + i, lengths_.end(), 0);
    return cTable_.Build(lengths_.data(), kNC, 12, BitOrder::MsbFirst) == HuffmanBuild::Complete;
}

bool LzhDecoder::ReadBlockHeader() {
    return ReadPtLen(kNT, kTBit, 3, tTable_) && ReadCLen() && ReadPtLen(np_, pBit_, -1, pTable_);
}

CodecStatus LzhDecoder::Run(std::uint64_t unpackedSize) {
    if (unpackedSize == 0) return CodecStatus::Done;
    const std::uint32_t windowSize = window_.Size();
    unsigned blockLeft = 0;
    // Every check for bits taken past the end of the input comes before the output,
    // so what was written is always a prefix of the entry.
    auto failure = [this] {
        return window_.Finish(bits_.Overrun() ? CodecStatus::InputEnded : CodecStatus::BadData);
    };
    while (window_.Done() < unpackedSize) {
        if (blockLeft == 0) {
            blockLeft = bits_.Get(16);
            if (bits_.Overrun()) return failure();
            if (blockLeft == 0) break;
            if (!ReadBlockHeader()) return failure();
        }
        --blockLeft;
        bits_.Ensure(48);
        const int c = bits_.Decode(cTable_);
        if (c < 0) return failure();
        CodecStatus status;
        if (c < 256) {
            if (bits_.Overrun()) return failure();
            status = window_.PutByte(std::uint8_t(c));
        } else {
            const unsigned length = unsigned(c) - 256 + kThreshold;
            const int j = bits_.Decode(pTable_);
            if (j < 0) return failure();
            const std::uint32_t distance =
                j == 0 ? 0 : (1u << (j - 1)) + bits_.Get(unsigned(j) - 1);
            if (bits_.Overrun() || distance >= windowSize) return failure();
            const std::uint64_t room = unpackedSize - window_.Done();
            status = window_.CopyMatch(distance + 1, room < length ? unsigned(room) : length);
        }
        if (status != CodecStatus::Done) return window_.Finish(status);
    }
    return window_.Finish(CodecStatus::Done);
}

} // namespace

CodecStatus LzhDecode(const LzhParams& params, ByteSource& source, ByteSink& target,
                      std::uint64_t unpackedSize, CodecHooks& hooks) {
    if (params.dicBit + 1 > 17 || params.windowSize == 0) return CodecStatus::BadData;
    try {
        LzhDecoder decoder(params, source, target, hooks);
        return decoder.Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return CodecStatus::OutOfMemory;
    }
}

} // namespace qm
