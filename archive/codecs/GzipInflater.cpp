/*
 * Turns gzip members into plain bytes and reports how far that got. Run decodes a member block by
 * block, checks its trailer, then looks for another header; it stops at the first status other
 * than Done or when no member follows. The block methods put literals and matches into window_,
 * which writes to crcSink_, and that updates the checksum before handing the bytes to the caller's
 * sink. Blocks, trailers and headers are read through one bit reader, so each step must leave it
 * exactly where the next begins.
 */
#include "archive/codecs/GzipInflater.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/Crc32Block.h"
#include "archive/codecs/DeflateFormat.h"
#include "archive/codecs/HuffmanTable.h"
#include "archive/codecs/RingWindow.h"

#include <array>
#include <new>
#include <utility>

namespace qm {
namespace {

// The ring is the output buffer as well as the 32 KiB dictionary: a larger one writes
// in larger blocks.
constexpr std::uint32_t kWindowSize = 1u << 18;
// The largest distance the format can express: base 24577 plus 13 extra bits, 24577 + 8191 =
// 32768.
constexpr std::uint32_t kFarthestMatch = 32768;
constexpr std::size_t kInputBlock = 32768;

using deflate::kCodeLengthOrder;
using deflate::kDistanceBase;
using deflate::kDistanceExtra;
using deflate::kLengthBase;
using deflate::kLengthExtra;

// Passes decoded bytes on and keeps the member's CRC-32.
class CrcSink : public ByteSink {
public:
    explicit CrcSink(ByteSink& target) : target_(target) {}
    bool Write(const std::uint8_t* data, std::size_t size) override {
        reg_ = Crc32Block(reg_, data, size);
        return target_.Write(data, size);
    }
    // The stored form of the member's CRC-32; the next member starts afresh.
    std::uint32_t TakeCrc() { return ~std::exchange(reg_, kStart); }

private:
    static constexpr std::uint32_t kStart = 0xFFFFFFFFu;
    ByteSink& target_;
    std::uint32_t reg_ = kStart;
};

// deflate allows a code with holes only when it is a single code of length 1.
bool Usable(HuffmanBuild build, const std::uint8_t* lengths, unsigned count) {
    if (build == HuffmanBuild::Complete) return true;
    // Empty, oversubscribed and bad-length codes are refused here; the caller that accepts an
    // empty distance code tests for it first.
    if (build != HuffmanBuild::Incomplete) return false;
    unsigned used = 0, longest = 0;
    for (unsigned i = 0; i < count; ++i) {
        used += lengths[i] != 0 ? 1 : 0;
        longest = std::max<unsigned>(longest, lengths[i]);
    }
    return used == 1 && longest == 1;
}

class Inflater {
public:
    Inflater(ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : input_(source, kInputBlock), bits_(input_), crcSink_(target),
          window_(kWindowSize, crcSink_, hooks, kFarthestMatch), hooks_(hooks) {}

    InflateResult Run();

private:
    CodecStatus InflateMember();
    CodecStatus InflateBlock(bool& last);
    CodecStatus InflateStored();
    CodecStatus InflateFixed();
    CodecStatus InflateDynamic();
    CodecStatus InflateCodes(const HuffmanTable& lit, const HuffmanTable& dist);
    CodecStatus CheckTrailer();
    // Reads the header of a following member; false when the data holds none.
    bool NextMemberHeader(CodecStatus& status);
    bool ReadBytes(std::uint8_t* dst, std::size_t n) { return bits_.ReadBytes(dst, n) == n; }
    // Bad data, unless the bits that made it bad lie past the end of the input.
    CodecStatus Failure() const {
        return bits_.Overrun() ? CodecStatus::InputEnded : CodecStatus::BadData;
    }

    // The order of these members matters: bits_ is constructed from input_ and window_ from
    // crcSink_, so each must be declared after the one it uses.
    InputBuffer input_;
    LsbBitReader bits_;
    CrcSink crcSink_;
    RingWindow window_;
    CodecHooks& hooks_;
    HuffmanTable lit_;
    HuffmanTable dist_;
    HuffmanTable fixedLit_;
    HuffmanTable fixedDist_;
    bool haveFixed_ = false;
    // The value of window_.Done() when the current member began; subtracting it gives the member's
    // own size so far.
    std::uint64_t previousMembers_ = 0;
    std::uint32_t checkedCrc_ = 0;
};

CodecStatus Inflater::InflateCodes(const HuffmanTable& lit, const HuffmanTable& dist) {
    for (;;) {
        // One refill covers the longest length and distance pair: 15 code bits + 5 extra + 15 code
        // bits + 13 extra = 48.
        bits_.Ensure(48);
        const int sym = bits_.Decode(lit);
        CodecStatus status;
        if (sym < 256) {
            if (sym < 0) return Failure();
            // Tested before the byte is put, so bits from past the end of the input never become
            // output.
            if (bits_.Overrun()) return CodecStatus::InputEnded;
            status = window_.PutByte(std::uint8_t(sym));
        } else if (sym == 256) {
            return bits_.Overrun() ? CodecStatus::InputEnded : CodecStatus::Done;
        } else {
            const unsigned l = unsigned(sym) - 257;
            // The fixed code also assigns patterns to symbols 286 and 287, which have no length:
            // 286 - 257 = 29 is already past the table.
            if (l >= kLengthBase.size()) return Failure();
            // Symbol 266 gives l = 9, base 13 and one extra bit, so a length of 13 or 14.
            const unsigned length = kLengthBase[l] + bits_.Get(kLengthExtra[l]);
            const int d = bits_.Decode(dist);
            if (d < 0 || d >= int(kDistanceBase.size())) return Failure();
            const std::uint32_t distance = kDistanceBase[d] + bits_.Get(kDistanceExtra[d]);
            if (bits_.Overrun()) return CodecStatus::InputEnded;
            // A match may reach back only over bytes of this member. After 5 bytes the largest
            // valid distance is 5, and a member cannot begin with a match.
            if (distance > window_.Done() - previousMembers_) return CodecStatus::BadData;
            status = window_.CopyMatch(distance, length);
        }
        if (status != CodecStatus::Done) return status;
    }
}

CodecStatus Inflater::InflateStored() {
    // The length fields start on a byte boundary, so the bits left over after the block header are
    // dropped.
    bits_.AlignToByte();
    std::uint8_t head[4];
    if (!ReadBytes(head, 4)) return CodecStatus::InputEnded;
    const unsigned len = head[0] | head[1] << 8;
    const unsigned nlen = head[2] | head[3] << 8;
    // The second field must be the complement of the first: length 5 is stored as 0x0005 and
    // 0xFFFA. The mask removes the high bits that ~ sets in the wider integer.
    if (len != (~nlen & 0xFFFF)) {
        window_.Discard();
        return CodecStatus::BadData;
    }
    for (unsigned left = len; left > 0;) {
        // The bytes are read straight into the window, so each piece is limited to the room it
        // reports; Commit then takes over only pieces that were read in full.
        const std::uint32_t n = std::min<std::uint32_t>(left, window_.Room());
        if (!ReadBytes(window_.Tail(), n)) return CodecStatus::InputEnded;
        left -= n;
        const CodecStatus status = window_.Commit(n);
        if (status != CodecStatus::Done) return status;
    }
    return CodecStatus::Done;
}

CodecStatus Inflater::InflateFixed() {
    if (!haveFixed_) {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        fixedLit_.Build(lengths.data(), 288, 9, BitOrder::LsbFirst, 15);
        // The first 30 lengths are reused for the distance code. Thirty codes of 5 bits leave two
        // of the 32 patterns unused, so this table is incomplete by design; those two decode as
        // invalid and InflateCodes rejects them.
        std::fill(lengths.begin(), lengths.begin() + 30, 5);
        fixedDist_.Build(lengths.data(), 30, 5, BitOrder::LsbFirst, 15);
        haveFixed_ = true;
    }
    return InflateCodes(fixedLit_, fixedDist_);
}

CodecStatus Inflater::InflateDynamic() {
    const unsigned nlit = bits_.Get(5) + 257;
    const unsigned ndist = bits_.Get(5) + 1;
    const unsigned ncode = bits_.Get(4) + 4;
    if (nlit > 286 || ndist > 30) return Failure();
    std::array<std::uint8_t, 320> lengths{};
    // Lengths that are not sent stay 0, meaning the symbol is unused. With ncode = 4 only symbols
    // 16, 17, 18 and 0 can have a code.
    for (unsigned i = 0; i < ncode; ++i)
        lengths[kCodeLengthOrder[i]] = std::uint8_t(bits_.Get(3));
    // Borrows lit_ for the short-lived code-length table. It is needed until the loop below has
    // read every length, and only then is lit_ rebuilt as the literal table.
    HuffmanTable& codeLengths = lit_;
    if (codeLengths.Build(lengths.data(), 19, 7, BitOrder::LsbFirst, 7) != HuffmanBuild::Complete)
        return Failure();
    const unsigned total = nlit + ndist;
    std::array<std::uint8_t, 320> codeLens{};
    // Both codes' lengths form one sequence, so a repeat may run from the literal lengths into the
    // distance lengths.
    for (unsigned i = 0; i < total;) {
        bits_.Ensure(16);
        const int sym = bits_.Decode(codeLengths);
        if (sym < 0) return Failure();
        if (sym < 16) {
            codeLens[i++] = std::uint8_t(sym);
            continue;
        }
        std::uint8_t value = 0;
        unsigned repeat;
        if (sym == 16) {
            // Symbol 16 repeats the previous length, and at the start there is none.
            if (i == 0) return Failure();
            value = codeLens[i - 1];
            repeat = 3 + bits_.Get(2);
        } else {
            // Symbol 17 stands for 3 to 10 zeros, symbol 18 for 11 to 138.
            repeat = sym == 17 ? 3 + bits_.Get(3) : 11 + bits_.Get(7);
        }
        if (repeat > total - i) return Failure();
        std::fill_n(codeLens.begin() + i, repeat, value);
        i += repeat;
    }
    if (codeLens[256] == 0) return Failure(); // no end-of-block code
    if (!Usable(lit_.Build(codeLens.data(), nlit, 10, BitOrder::LsbFirst, 15), codeLens.data(),
                nlit))
        return Failure();
    const HuffmanBuild d = dist_.Build(codeLens.data() + nlit, ndist, 8, BitOrder::LsbFirst, 15);
    // An empty distance code is accepted because a block may hold literals only; a length symbol
    // in such a block then fails when its distance is decoded.
    if (d != HuffmanBuild::Empty && !Usable(d, codeLens.data() + nlit, ndist)) return Failure();
    return InflateCodes(lit_, dist_);
}

CodecStatus Inflater::InflateBlock(bool& last) {
    last = bits_.Get(1) != 0;
    switch (bits_.Get(2)) {
    case 0:
        return InflateStored();
    case 1:
        return InflateFixed();
    case 2:
        return InflateDynamic();
    default:
        return CodecStatus::BadData;
    }
}

CodecStatus Inflater::InflateMember() {
    bool last = false;
    while (!last) {
        const CodecStatus status = InflateBlock(last);
        if (status != CodecStatus::Done) return status;
        if (hooks_.Cancelled()) return CodecStatus::Cancelled;
    }
    // Must come before CheckTrailer: the checksum covers only bytes that have left the window.
    return window_.Flush();
}

CodecStatus Inflater::CheckTrailer() {
    bits_.AlignToByte();
    std::uint8_t t[8];
    if (!ReadBytes(t, 8)) return CodecStatus::InputEnded;
    auto le32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    const std::uint64_t size = window_.Done() - previousMembers_;
    // The trailer keeps the size modulo 2^32, hence the cast: a member of 5 GiB stores 1 GiB.
    // TakeCrc is in the first operand, so it runs, and resets the register, whatever the outcome.
    if (le32(t) != crcSink_.TakeCrc() || le32(t + 4) != std::uint32_t(size))
        return CodecStatus::ChecksumMismatch;
    checkedCrc_ = le32(t);
    return CodecStatus::Done;
}

bool Inflater::NextMemberHeader(CodecStatus& status) {
    std::uint8_t h[10];
    const std::size_t got = bits_.ReadBytes(h, 10);
    if (got == 0) return false;
    // Anything but a gzip member after a member (zero padding, say) ends the file.
    if (got < 2 || h[0] != 0x1F || h[1] != 0x8B) return false;
    // The two magic bytes matched, so from here on false means a damaged or cut header. The
    // earlier returns leave the status at Done, which Run takes as the normal end.
    status = CodecStatus::BadData;
    if (got < 10) {
        status = CodecStatus::InputEnded;
        return false;
    }
    const std::uint8_t flags = h[3];
    // Method 8 is deflate, and the top three flag bits are reserved.
    if (h[2] != 8 || (flags & 0xE0) != 0) return false;
    auto skip = [&](std::size_t n) {
        std::uint8_t scratch[256];
        while (n > 0) {
            const std::size_t part = std::min(n, sizeof scratch);
            if (!ReadBytes(scratch, part)) return false;
            n -= part;
        }
        return true;
    };
    auto skipZeroTerminated = [&] {
        std::uint8_t c = 1;
        while (c != 0)
            if (!ReadBytes(&c, 1)) return false;
        return true;
    };
    std::uint8_t xlen[2];
    // The optional fields follow in this fixed order: extra data with its length, name, comment,
    // two-byte header checksum. The && chain consumes each one only if its flag is set and stops
    // at the first short read.
    const bool ok = (!(flags & 0x04) || (ReadBytes(xlen, 2) && skip(xlen[0] | xlen[1] << 8))) &&
                    (!(flags & 0x08) || skipZeroTerminated()) &&
                    (!(flags & 0x10) || skipZeroTerminated()) && (!(flags & 0x02) || skip(2));
    if (!ok) {
        status = CodecStatus::InputEnded;
        return false;
    }
    status = CodecStatus::Done;
    return true;
}

InflateResult Inflater::Run() {
    InflateResult result;
    for (;;) {
        result.status = InflateMember();
        if (result.status == CodecStatus::Done) result.status = CheckTrailer();
        if (result.status != CodecStatus::Done) break;
        ++result.members;
        if (!NextMemberHeader(result.status)) break;
        // Matches of the next member reach back no further than its own start.
        previousMembers_ = window_.Done();
        haveFixed_ = false;
    }
    // Finish receives the status reached and may replace it, so the output count is taken after
    // it.
    result.status = window_.Finish(result.status);
    result.unpacked = window_.Done();
    result.crc = checkedCrc_;
    return result;
}

} // namespace

InflateResult InflateEntry(ByteSource& source, ByteSink& target, CodecHooks& hooks) {
    try {
        Inflater inflater(source, target, hooks);
        return inflater.Run();
    } catch (const std::bad_alloc&) {
        // The tables are rebuilt while decoding, so memory can run out midway; the counts are then
        // 0 even if bytes have already reached the target.
        return {CodecStatus::OutOfMemory, 0, 0};
    }
}

} // namespace qm
