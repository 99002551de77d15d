/*
 * Rebuilds the bytes of an LZW stream from a table of prefix codes and last bytes. Each string is
 * spelled backwards onto a stack, by following prefixes down to a single byte, and popped into the
 * window in the right order; the previous code plus the first byte of the new string then becomes
 * the next table entry. Adding an entry can widen the codes, so it must happen before the next
 * code is read.
 */
#include "archive/codecs/ZooLzw.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <new>
#include <vector>

namespace qm {
namespace {

constexpr unsigned kMaxBits = 13;
constexpr unsigned kTableSize = 1u << kMaxBits;
constexpr std::uint32_t kClear = 256;
constexpr std::uint32_t kEnd = 257;
constexpr std::uint32_t kFirstFree = 258;

class ZooLzwDecoder {
public:
    ZooLzwDecoder(ByteSource& source, ByteSink& target, CodecHooks& hooks, std::uint64_t limit)
        : input_(source, 4096), bits_(input_), window_(4096, target, hooks), limit_(limit),
          prefix_(kTableSize), suffix_(kTableSize), stack_(kTableSize) {}

    CodecStatus Run();

private:
    // Old entries stay in the arrays; lowering free_ is enough, since Run refuses codes above it.
    void ZooInitTable() {
        width_ = 9;
        maxCode_ = 512;
        free_ = kFirstFree;
    }
    // The next code; false when the packed data has ended.
    bool ZooReadCode(std::uint32_t& code) {
        code = bits_.Get(width_);
        return !bits_.Overrun();
    }
    CodecStatus ZooWriteByte(std::uint8_t b) {
        // Output of exactly limit_ bytes is fine; the byte after it is the error.
        if (window_.Done() >= limit_) return CodecStatus::BadData;
        return window_.PutByte(b);
    }
    bool ZooPush(std::uint8_t b) {
        if (depth_ == stack_.size()) return false;
        stack_[depth_++] = b;
        return true;
    }
    CodecStatus ZooPopAll() {
        CodecStatus status = CodecStatus::Done;
        while (depth_ > 0 && status == CodecStatus::Done)
            status = ZooWriteByte(stack_[--depth_]);
        return status;
    }
    void ZooAddCode(std::uint32_t old, std::uint8_t last) {
        if (free_ >= kTableSize) return;
        prefix_[free_] = static_cast<std::uint16_t>(old);
        suffix_[free_] = last;
        // Filling entry 511 makes free_ 512, so the next code is read with 10 bits. At 13 bits the
        // width stays, and a full table takes no more entries.
        if (++free_ >= maxCode_ && width_ < kMaxBits) {
            ++width_;
            maxCode_ <<= 1;
        }
    }

    InputBuffer input_;
    LsbBitReader bits_;
    RingWindow window_;
    std::uint64_t limit_;
    std::vector<std::uint16_t> prefix_;
    std::vector<std::uint8_t> suffix_;
    std::vector<std::uint8_t> stack_;
    std::size_t depth_ = 0;
    unsigned width_ = 9;
    std::uint32_t maxCode_ = 512;
    std::uint32_t free_ = kFirstFree;
};

CodecStatus ZooLzwDecoder::Run() {
    ZooInitTable();
    std::uint32_t old = 0;
    std::uint8_t last = 0;
    std::uint32_t code = 0;
    CodecStatus status = CodecStatus::Done;
    while (status == CodecStatus::Done && ZooReadCode(code) && code != kEnd) {
        if (code == kClear) {
            ZooInitTable();
            if (!ZooReadCode(code) || code == kEnd) break;
            if (code > 255) return window_.Finish(CodecStatus::BadData);
            old = code;
            last = static_cast<std::uint8_t>(code);
            status = ZooWriteByte(last);
            continue;
        }
        if (code > free_) return window_.Finish(CodecStatus::BadData);
        const std::uint32_t incoming = code;
        bool fits = true;
        // The code may name the entry about to be made: the previous string plus its own first
        // byte. After 'a', 'b', 258, the code 260 pushes 'a' and then spells 258, giving "aba".
        if (code == free_) {
            fits = ZooPush(last);
            code = old;
        }
        // Ends because the prefix of an entry is a lower code than the entry itself.
        while (fits && code > 255) {
            fits = ZooPush(suffix_[code]);
            code = prefix_[code];
        }
        last = static_cast<std::uint8_t>(code);
        if (!fits || !ZooPush(last)) return window_.Finish(CodecStatus::BadData);
        status = ZooPopAll();
        ZooAddCode(old, last);
        // The walk has reduced code to a single byte by now, hence the saved copy.
        old = incoming;
    }
    return window_.Finish(status);
}

} // namespace

CodecStatus ZooDecodeLzw(ByteSource& source, ByteSink& target, std::uint64_t outputLimit,
                         CodecHooks& hooks) {
    try {
        ZooLzwDecoder decoder(source, target, hooks, outputLimit);
        return decoder.Run();
    } catch (const std::bad_alloc&) {
        return CodecStatus::OutOfMemory;
    }
}

} // namespace qm
