#include "archive/codecs/ZipUnshrink.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

namespace qm {
namespace {

constexpr unsigned kTableSize = 8192;
constexpr unsigned kControl = 256;
constexpr unsigned kFirstFree = 257;
constexpr unsigned kMinBits = 9;
constexpr unsigned kMaxBits = 13;
constexpr std::uint16_t kRoot = 0xFFFE; // prefix of the 256 single-byte codes
constexpr std::uint16_t kFree = 0xFFFF; // prefix of a code not in use
constexpr std::uint32_t kOutputSize = 32768;
constexpr std::size_t kInputBlock = 32768;

class Unshrinker {
public:
    Unshrinker(ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : input_(source, kInputBlock), bits_(input_), output_(kOutputSize, target, hooks) {
        for (unsigned c = 0; c < kTableSize; ++c) {
            prefix_[c] = c < kControl ? kRoot : kFree;
            suffix_[c] = std::uint8_t(c);
        }
    }

    LegacyDecodeResult Run(std::uint64_t unpackedSize);

private:
    // Reads one code of the current width; false when the packed data ended first.
    bool ReadCode(unsigned& code) {
        code = bits_.Get(width_);
        return !bits_.Overrun();
    }
    // Puts the string of `code` on the stack (last byte at the top); false with the
    // fault in `fault` when it cannot be spelled.
    bool Spell(unsigned code, LegacyDecodeResult& fault);
    void PartialClear();
    unsigned NextFree();
    CodecStatus Emit(std::uint64_t room);

    InputBuffer input_;
    LsbBitReader bits_;
    RingWindow output_;
    unsigned width_ = kMinBits;
    std::array<std::uint16_t, kTableSize> prefix_{};
    std::array<std::uint8_t, kTableSize> suffix_{};
    std::array<bool, kTableSize> isPrefix_{}; // scratch of PartialClear
    // The last code assigned since the previous clear (kControl: none); new codes take
    // the lowest free code above it.
    unsigned last_ = kControl;
    bool full_ = false; // no free code above last_
    std::array<std::uint8_t, kTableSize> stack_{};
    unsigned top_ = kTableSize; // the string on the stack is stack_[top_ .. kTableSize)
};

bool Unshrinker::Spell(unsigned code, LegacyDecodeResult& fault) {
    while (code != kRoot) {
        if (prefix_[code] == kFree) {
            fault = {CodecStatus::BadData, LegacyFault::BadBlock};
            return false;
        }
        if (top_ == 0) {
            fault = {CodecStatus::BadData, LegacyFault::StackOverflow};
            return false;
        }
        stack_[--top_] = suffix_[code];
        code = prefix_[code];
    }
    return true;
}

// Frees the leaves among the codes assigned up to the last one since the previous
// clear; a prefix that only codes above that range use counts as a leaf. (Codes
// above the range stay as they are: that is how the streams in the wild are read.)
void Unshrinker::PartialClear() {
    isPrefix_.fill(false);
    for (unsigned c = kFirstFree; c <= last_; ++c)
        if (prefix_[c] != kFree && prefix_[c] != kRoot) isPrefix_[prefix_[c]] = true;
    for (unsigned c = kFirstFree; c <= last_; ++c)
        if (!isPrefix_[c]) prefix_[c] = kFree;
    last_ = kControl;
    full_ = false;
}

// The lowest free code above the last one assigned; kTableSize when there is none,
// and then until the next clear.
unsigned Unshrinker::NextFree() {
    if (full_) return kTableSize;
    unsigned code = last_ + 1;
    while (code < kTableSize && prefix_[code] != kFree)
        ++code;
    full_ = code == kTableSize;
    return code;
}

// Writes the stacked string, at most `room` bytes of it, and empties the stack.
CodecStatus Unshrinker::Emit(std::uint64_t room) {
    std::uint32_t left = std::uint32_t(std::min<std::uint64_t>(kTableSize - top_, room));
    const std::uint8_t* from = stack_.data() + top_;
    top_ = kTableSize;
    while (left > 0) {
        const std::uint32_t n = std::min(left, output_.Room());
        std::memcpy(output_.Tail(), from, n);
        from += n;
        left -= n;
        const CodecStatus status = output_.Commit(n);
        if (status != CodecStatus::Done) return status;
    }
    return CodecStatus::Done;
}

LegacyDecodeResult Unshrinker::Run(std::uint64_t unpackedSize) {
    unsigned previous = 0;
    if (!ReadCode(previous) || previous >= kControl)
        return {output_.Finish(CodecStatus::BadData), LegacyFault::BadBlock};
    std::uint8_t first = std::uint8_t(previous);
    LegacyDecodeResult result{output_.PutByte(first)};
    while (result.status == CodecStatus::Done && output_.Done() < unpackedSize) {
        unsigned code = 0;
        if (!ReadCode(code)) {
            result.status = CodecStatus::InputEnded;
            break;
        }
        if (code == kControl) {
            unsigned control = 0;
            if (!ReadCode(control)) {
                result.status = CodecStatus::InputEnded;
            } else if (control == 1 && width_ < kMaxBits) {
                ++width_;
            } else if (control == 2) {
                PartialClear();
            } else {
                result = {CodecStatus::BadData, LegacyFault::BadBlock};
            }
            continue;
        }
        // The new code (the previous string and the first byte of this one) is made
        // before this code is spelled, as the encoder may already have used it here,
        // alone or inside a longer string. Its last byte is then the previous
        // string's first one, which it is whenever the string goes through it. A code
        // not in use stands for the new one.
        const unsigned fresh = NextFree();
        if (fresh < kTableSize) {
            prefix_[fresh] = std::uint16_t(previous);
            suffix_[fresh] = first;
        }
        const unsigned spelled = prefix_[code] == kFree ? fresh : code;
        if (spelled == kTableSize) {
            result = {CodecStatus::BadData, LegacyFault::BadBlock};
            break;
        }
        if (!Spell(spelled, result)) {
            top_ = kTableSize;
            break;
        }
        first = stack_[top_];
        if (fresh < kTableSize) {
            suffix_[fresh] = first;
            last_ = fresh;
        }
        result.status = Emit(unpackedSize - output_.Done());
        previous = code;
    }
    const CodecStatus finished = output_.Finish(result.status);
    if (finished != result.status) result = {finished};
    return result;
}

} // namespace

LegacyDecodeResult Unshrink(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                            CodecHooks& hooks) {
    if (unpackedSize == 0) return {};
    try {
        auto decoder = std::make_unique<Unshrinker>(source, target, hooks);
        return decoder->Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return {CodecStatus::OutOfMemory};
    }
}

} // namespace qm
