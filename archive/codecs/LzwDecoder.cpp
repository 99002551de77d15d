#include "archive/codecs/LzwDecoder.h"

#include <cstdint>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t kInputBlock = 32768;
constexpr std::size_t kOutputBlock = 16384;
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

class LzwOutput {
public:
    LzwOutput(ByteSink& target, CodecHooks& hooks) : target_(target), hooks_(hooks) {
        buffer_.reserve(kOutputBlock * 2);
    }
    bool Put(const std::uint8_t* data, std::size_t size) {
        buffer_.insert(buffer_.end(), data, data + size);
        return buffer_.size() < kOutputBlock || Flush();
    }
    bool Flush() {
        if (buffer_.empty()) return true;
        if (!target_.Write(buffer_.data(), buffer_.size())) return false;
        done_ += buffer_.size();
        buffer_.clear();
        hooks_.Progress(done_);
        return true;
    }

private:
    ByteSink& target_;
    CodecHooks& hooks_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t done_ = 0;
};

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

    std::vector<std::uint16_t> prefix(maxMaxCode, 0);
    std::vector<std::uint8_t> suffix(maxMaxCode, 0);
    std::vector<std::uint8_t> stack(maxMaxCode + 1);
    for (unsigned i = 0; i < 256; ++i)
        suffix[i] = static_cast<std::uint8_t>(i);
    LzwOutput output(target, hooks);

    unsigned width = kInitialBits;
    unsigned maxCode = (1u << width) - 1;
    unsigned freeEntry = blockMode ? kClearCode + 1 : kClearCode;
    unsigned codesInGroup = 0; // codes read since the width last changed
    int oldCode = -1;
    std::uint8_t finChar = 0;
    // Skips the padding codes that end the current group of eight.
    const auto skipToGroupEnd = [&] {
        unsigned pad = 0;
        for (; codesInGroup % 8 != 0; ++codesInGroup)
            if (!input.ReadLzwCode(width, pad)) return;
        codesInGroup = 0;
    };
    for (unsigned code = 0;;) {
        if (hooks.Cancelled()) return CodecStatus::Cancelled;
        if (freeEntry > maxCode && width < maxBits) {
            skipToGroupEnd();
            ++width;
            maxCode = width == maxBits ? maxMaxCode : (1u << width) - 1;
        }
        if (!input.ReadLzwCode(width, code)) break;
        ++codesInGroup;
        if (oldCode == -1) {
            if (code >= 256) return output.Flush() ? CodecStatus::BadData : CodecStatus::WriteFailed;
            finChar = static_cast<std::uint8_t>(code);
            oldCode = static_cast<int>(code);
            if (!output.Put(&finChar, 1)) return CodecStatus::WriteFailed;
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
        std::size_t top = stack.size();
        if (code >= freeEntry) {
            if (code > freeEntry)
                return output.Flush() ? CodecStatus::BadData : CodecStatus::WriteFailed;
            stack[--top] = finChar;
            code = static_cast<unsigned>(oldCode);
        }
        while (code >= 256) {
            if (top == 0) return CodecStatus::BadData;
            stack[--top] = suffix[code];
            code = prefix[code];
        }
        if (top == 0) return CodecStatus::BadData;
        finChar = suffix[code];
        stack[--top] = finChar;
        if (!output.Put(stack.data() + top, stack.size() - top)) return CodecStatus::WriteFailed;
        if (freeEntry < maxMaxCode) {
            prefix[freeEntry] = static_cast<std::uint16_t>(oldCode);
            suffix[freeEntry] = finChar;
            ++freeEntry;
        }
        oldCode = static_cast<int>(inCode);
    }
    return output.Flush() ? CodecStatus::Done : CodecStatus::WriteFailed;
}

} // namespace qm
