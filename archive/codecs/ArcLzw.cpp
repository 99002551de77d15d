// Crunched (method 8) and squashed (method 9) entries: LZW with codes of 9 bits
// growing to 12 or 13, read in groups of as many bytes as the code width, and a
// clear code that starts the table again.
#include "archive/codecs/ArcCodecParts.h"

#include <array>
#include <vector>

namespace qm::arc {
namespace {

constexpr unsigned kInitBits = 9;
constexpr int kClear = 256;
constexpr int kFirstFree = 257;
constexpr int kEnd = -1;

// ArcGetCodeDynamic.
class DynamicCodeReader {
public:
    DynamicCodeReader(InputBuffer& in, unsigned maxBits) : in_(in), maxBits_(maxBits) {}

    // Returns the next code, or kEnd. The caller passes its current freeEntry because the width
    // follows the table's growth: once freeEntry passes maxCode_, the rest of the group is dropped
    // and a new one is read at the new width.
    int Next(int freeEntry) {
        if (clear_ || offset_ >= size_ || freeEntry > maxCode_) {
            if (freeEntry > maxCode_) {
                ++bits_;
                // At full width the bound is one higher, 4096 for 12 bits. freeEntry stops at that
                // value, so the width cannot grow again.
                maxCode_ = bits_ == maxBits_ ? 1 << maxBits_ : (1 << bits_) - 1;
            }
            // A clear also drops the rest of the group, since the codes after it start in a fresh
            // group of 9 bytes.
            if (clear_) {
                bits_ = kInitBits;
                maxCode_ = (1 << kInitBits) - 1;
                clear_ = false;
            }
            unsigned got = 0;
            for (int b; got < bits_ && (b = in_.NextByte()) >= 0; ++got)
                group_[got] = static_cast<std::uint8_t>(b);
            if (got == 0) return kEnd;
            offset_ = 0;
            // One past the last bit offset where a whole code can start. Nine bytes of 9-bit codes
            // give 72 - 8 = 64, so the eighth code, at offset 63, is the last.
            size_ = got * 8 - (bits_ - 1);
        }
        std::uint32_t window = 0;
        const unsigned first = offset_ >> 3;
        // Three bytes are enough: a shift of up to 7 plus 13 bits needs 20 of the 24.
        for (unsigned i = 0; i < 3 && first + i < group_.size(); ++i)
            window |= std::uint32_t(group_[first + i]) << (8 * i);
        const int code = static_cast<int>((window >> (offset_ & 7)) & ((1u << bits_) - 1));
        offset_ += bits_;
        return code;
    }
    void Clear() { clear_ = true; }

private:
    InputBuffer& in_;
    unsigned maxBits_;
    unsigned bits_ = kInitBits;
    int maxCode_ = (1 << kInitBits) - 1;
    bool clear_ = false;
    std::array<std::uint8_t, 16> group_{};
    unsigned offset_ = 0;
    unsigned size_ = 0;
};

} // namespace

CodecStatus ArcDecodeDynamic(InputBuffer& in, ArcOutput& out, unsigned maxBits, ArcFault& fault) {
    const int tableSize = 1 << maxBits;
    std::vector<std::uint16_t> prefix(static_cast<std::size_t>(tableSize), 0);
    std::vector<std::uint8_t> suffix(static_cast<std::size_t>(tableSize), 0);
    for (int c = 0; c < 256; ++c)
        suffix[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c);
    // The longest string the table can hold, plus the byte of a code not yet entered.
    std::vector<std::uint8_t> stack(static_cast<std::size_t>(tableSize));
    DynamicCodeReader codes(in, maxBits);
    int freeEntry = kFirstFree;
    int old = codes.Next(freeEntry);
    if (old == kEnd) return CodecStatus::Done;
    // Nothing is in the table yet, so the first code must be a plain byte.
    if (old > 255) {
        fault = ArcFault::BadCode;
        return CodecStatus::BadData;
    }
    std::uint8_t first = static_cast<std::uint8_t>(old);
    CodecStatus status = out.Put(first);
    for (int code; status == CodecStatus::Done && (code = codes.Next(freeEntry)) != kEnd;) {
        if (code == kClear) {
            std::fill(prefix.begin(), prefix.begin() + 256, 0);
            codes.Clear();
            // The code after a clear completes an entry too. It fills slot 256, the clear code's
            // own number, so later strings start at 257 again.
            freeEntry = kClear;
            if ((code = codes.Next(freeEntry)) == kEnd) break;
        }
        if (code > freeEntry) {
            fault = ArcFault::BadCode;
            return CodecStatus::BadData;
        }
        const int incoming = code;
        std::size_t depth = 0;
        // The code names the entry this very step will add: the old string followed by its own
        // first byte. With old = 65 and code = 257 = freeEntry, the output is 65, 65 and entry 257
        // becomes (65, 65).
        if (code == freeEntry) {
            stack[depth++] = first;
            code = old;
        }
        while (code >= 256) {
            // Bounds a prefix chain that does not come down to a plain byte.
            if (depth == stack.size()) {
                fault = ArcFault::StackOverflow;
                return CodecStatus::BadData;
            }
            stack[depth++] = suffix[static_cast<std::size_t>(code)];
            code = prefix[static_cast<std::size_t>(code)];
        }
        if (depth == stack.size()) {
            fault = ArcFault::StackOverflow;
            return CodecStatus::BadData;
        }
        first = suffix[static_cast<std::size_t>(code)];
        stack[depth++] = first;
        // The walk collected the string from its last byte to its first, so it is popped in
        // reverse.
        while (depth > 0 && status == CodecStatus::Done)
            status = out.Put(stack[--depth]);
        // A full table stays as it is, and decoding goes on with its entries until a clear.
        if (freeEntry < tableSize) {
            prefix[static_cast<std::size_t>(freeEntry)] = static_cast<std::uint16_t>(old);
            suffix[static_cast<std::size_t>(freeEntry)] = first;
            ++freeEntry;
        }
        old = incoming;
    }
    return status;
}

} // namespace qm::arc
