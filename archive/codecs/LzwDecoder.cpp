#include "archive/codecs/LzwDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t kInputBlock = 32768;
constexpr std::size_t kOutputBlock = 1 << 20;
constexpr std::size_t kCopySlack = 16;
constexpr unsigned kCancelInterval = 1024; // codes between looks at the cancel flag
constexpr unsigned kClearCode = 256;
constexpr unsigned kInitialBits = 9;
constexpr unsigned kLargestBits = 16;

// Packed input, read in blocks, taken a code at a time from the least significant bit.
class LzwInput {
public:
    explicit LzwInput(ByteSource& source) : source_(source), buffer_(kInputBlock) {}

    // Whether another byte is held or could be read.
    bool FillLzwInput() {
        if (at_ < held_) return true;
        held_ = source_.Read(buffer_.data(), buffer_.size());
        at_ = 0;
        return held_ > 0;
    }
    bool ReadLzwByte(unsigned& byte) {
        if (!FillLzwInput()) return false;
        byte = buffer_[at_++];
        return true;
    }
    // The next code of width bits; false at the end of the input (a partial code at the
    // end is the writer's padding).
    bool ReadLzwCode(unsigned width, unsigned& code) {
        while (bitCount_ < width) {
            unsigned byte = 0;
            if (!ReadLzwByte(byte)) return false;
            bits_ |= static_cast<std::uint32_t>(byte) << bitCount_;
            bitCount_ += 8;
        }
        code = bits_ & ((1u << width) - 1);
        bits_ >>= width;
        bitCount_ -= width;
        return true;
    }

private:
    ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t held_ = 0, at_ = 0;
    std::uint32_t bits_ = 0;
    unsigned bitCount_ = 0;
};

// Decoded bytes gathered into large blocks; strings are written straight into the block.
// Two blocks take turns, so the bytes of the block written last are still there to copy
// from while the next one fills.
class LzwOutput {
public:
    LzwOutput(ByteSink& target, CodecHooks& hooks, std::size_t longestString)
        : target_(target), hooks_(hooks),
          blocks_{std::vector<std::uint8_t>(kOutputBlock + longestString + kCopySlack),
                  std::vector<std::uint8_t>(kOutputBlock + longestString + kCopySlack)} {}
    // Room for a string of up to longestString bytes, and kCopySlack more, at the end of
    // the block.
    std::uint8_t* End() { return blocks_[current_].data() + held_; }
    // The place of End() in the whole output.
    std::int64_t Position() const { return start_ + std::int64_t(held_); }
    std::int64_t BlockStart() const { return start_; }
    // The bytes at place `at` of the output while they are still held, else nullptr.
    const std::uint8_t* At(std::int64_t at) const {
        if (at >= start_) return blocks_[current_].data() + (at - start_);
        if (at >= previousStart_) return blocks_[current_ ^ 1].data() + (at - previousStart_);
        return nullptr;
    }
    // Takes the size bytes just written at End(); false when a full block was refused.
    bool Commit(std::size_t size) {
        held_ += size;
        return held_ < kOutputBlock || Flush();
    }
    bool Flush() {
        if (held_ == 0) return true;
        if (!target_.Write(blocks_[current_].data(), held_)) return false;
        previousStart_ = start_;
        start_ += std::int64_t(held_);
        held_ = 0;
        current_ ^= 1;
        hooks_.Progress(std::uint64_t(start_));
        return true;
    }

private:
    ByteSink& target_;
    CodecHooks& hooks_;
    std::vector<std::uint8_t> blocks_[2];
    unsigned current_ = 0;
    std::size_t held_ = 0;
    std::int64_t start_ = 0, previousStart_ = 0;
};

// Copies size bytes that lie wholly before dst (or in another block) in steps of
// kCopySlack bytes; up to kCopySlack - 1 bytes past either end are read or overwritten.
inline void CopyString(std::uint8_t* dst, const std::uint8_t* src, std::size_t size) {
    for (std::size_t i = 0; i < size; i += kCopySlack)
        std::memmove(dst + i, src + i, kCopySlack);
}

} // namespace

CodecStatus UnLzw(ByteSource& source, ByteSink& target, CodecHooks& hooks) {
    LzwInput input(source);
    unsigned magic0 = 0, magic1 = 0, flags = 0;
    if (!input.ReadLzwByte(magic0) || !input.ReadLzwByte(magic1) || !input.ReadLzwByte(flags) ||
        magic0 != 0x1F || magic1 != 0x9D)
        return CodecStatus::BadData;
    const unsigned maxBits = flags & 0x1F;
    const bool blockMode = (flags & 0x80) != 0;
    if ((flags & 0x60) != 0 || maxBits < kInitialBits || maxBits > kLargestBits)
        return CodecStatus::BadData;
    const unsigned maxMaxCode = 1u << maxBits;

    // The longest string a code can stand for; a longer one means a corrupt table.
    const std::size_t longestString = maxMaxCode + 1;
    // Prefix and last byte side by side: a string is decoded by walking its chain.
    struct Entry {
        std::uint16_t prefix = 0;
        std::uint8_t suffix = 0;
    };
    std::vector<Entry> table(maxMaxCode);
    // The length of each entry's string when its prefix chain is intact, capped at
    // longestString; a string whose chain disagrees is decoded by the slow walk.
    std::vector<std::uint32_t> length(maxMaxCode, 1);
    // Where each entry's string was last written whole in the output (kNowhere: not
    // known); while that place is still held the string is copied from there.
    constexpr std::int64_t kNowhere = -1;
    std::vector<std::int64_t> place(maxMaxCode, kNowhere);
    for (unsigned i = 0; i < 256; ++i)
        table[i].suffix = static_cast<std::uint8_t>(i);
    LzwOutput output(target, hooks, longestString);
    const auto badData = [&] { return output.Flush() ? CodecStatus::BadData : CodecStatus::WriteFailed; };

    unsigned width = kInitialBits;
    unsigned maxCode = (1u << width) - 1;
    unsigned freeEntry = blockMode ? kClearCode + 1 : kClearCode;
    unsigned codesInGroup = 0; // codes read since the width last changed
    unsigned sinceCancelCheck = 0;
    int oldCode = -1;
    std::uint8_t finChar = 0;
    // Where the previous code's string was written, if it came out as its entry says.
    std::int64_t oldPlace = kNowhere;
    // Skips the padding codes that end the current group of eight.
    const auto skipToGroupEnd = [&] {
        unsigned pad = 0;
        for (; codesInGroup % 8 != 0; ++codesInGroup)
            if (!input.ReadLzwCode(width, pad)) return;
        codesInGroup = 0;
    };
    for (unsigned code = 0;;) {
        if (sinceCancelCheck++ % kCancelInterval == 0 && hooks.Cancelled()) return CodecStatus::Cancelled;
        // As compress reads: the width grows whenever the table passes the mask, which
        // becomes 2^MaxBits only when a growth reaches MaxBits; a stream of MaxBits 9
        // therefore goes on at 10 bits after 512 codes and reads as corrupt there too.
        if (freeEntry > maxCode) {
            skipToGroupEnd();
            ++width;
            maxCode = width == maxBits ? maxMaxCode : (1u << width) - 1;
        }
        if (!input.ReadLzwCode(width, code)) break;
        ++codesInGroup;
        std::uint8_t* const out = output.End();
        const std::int64_t here = output.Position();
        const std::int64_t blockStart = output.BlockStart();
        if (oldCode == -1) {
            if (code >= 256) return badData();
            finChar = static_cast<std::uint8_t>(code);
            oldCode = static_cast<int>(code);
            oldPlace = here;
            *out = finChar;
            if (!output.Commit(1)) return CodecStatus::WriteFailed;
            continue;
        }
        if (code == kClearCode && blockMode) {
            freeEntry = kClearCode;
            skipToGroupEnd();
            width = kInitialBits;
            maxCode = (1u << width) - 1;
            continue;
        }
        const unsigned inCode = code;
        // A code one past the table is the previous string followed by its own first byte.
        std::size_t tail = 0;
        if (code >= freeEntry) {
            if (code > freeEntry) return badData();
            code = static_cast<unsigned>(oldCode);
            tail = 1;
        }
        const std::size_t chain = length[code];
        std::size_t size = chain + tail;
        bool intact = size <= longestString;
        const std::uint8_t* const earlier = intact ? output.At(place[code]) : nullptr;
        if (earlier != nullptr) {
            CopyString(out, earlier, chain);
            if (tail != 0) out[chain] = finChar;
            finChar = *out;
        } else if (intact) {
            std::uint8_t* at = out + chain - 1;
            unsigned walk = code;
            for (; walk >= 256 && at > out; walk = table[walk].prefix)
                *at-- = table[walk].suffix;
            intact = walk < 256 && at == out;
            if (intact) {
                if (tail != 0) out[chain] = finChar;
                finChar = static_cast<std::uint8_t>(walk);
                *out = finChar;
            }
        }
        if (!intact) {
            // The chain runs back from the end of the output room, as long as it fits.
            std::size_t top = longestString;
            if (tail != 0) out[--top] = finChar;
            while (code >= 256) {
                if (top == 0) return badData();
                out[--top] = table[code].suffix;
                code = table[code].prefix;
            }
            if (top == 0) return badData();
            finChar = table[code].suffix;
            out[--top] = finChar;
            size = longestString - top;
            std::memmove(out, out + top, size);
        }
        if (!output.Commit(size)) return CodecStatus::WriteFailed;
        if (freeEntry < maxMaxCode) {
            table[freeEntry] = {static_cast<std::uint16_t>(oldCode), finChar};
            length[freeEntry] = std::min<std::uint32_t>(length[oldCode] + 1, longestString);
            // The previous string and this one's first byte, when both lie in one block.
            place[freeEntry] =
                oldPlace >= blockStart && length[oldCode] < longestString ? oldPlace : kNowhere;
            ++freeEntry;
        }
        oldPlace = intact ? here : kNowhere;
        if (intact) place[inCode] = here;
        oldCode = static_cast<int>(inCode);
    }
    return output.Flush() ? CodecStatus::Done : CodecStatus::WriteFailed;
}

} // namespace qm
