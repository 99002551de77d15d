/*
 * Undoes the two layers of a reduced entry in one pass. The follower sets are read whole from the
 * front of the data; then one method turns bits into coded bytes, and the main loop turns those
 * bytes into literals and copies in the ring window, which feeds the target. The layers meet in
 * the last coded byte, which chooses the set for the next one, so coded bytes must be taken
 * strictly in order. After a fault or the end of the data the window is still finished.
 */
#include "archive/codecs/ZipUnreduce.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

namespace qm {
namespace {

constexpr unsigned kMaxFollowers = 32;
constexpr std::uint8_t kEscape = 144;
constexpr std::uint32_t kOutputSize = 32768; // also the window: copies reach 4096 back
constexpr std::size_t kInputBlock = 32768;

// Bits of the index into a follower set of n bytes (n >= 1).
constexpr unsigned IndexBits(unsigned n) {
    // Starts at 1, so a set of one byte still spends an index bit; 5 bytes take 3 bits and 32 take
    // 5.
    unsigned bits = 1;
    while ((1u << bits) < n)
        ++bits;
    return bits;
}

class Unreducer {
public:
    Unreducer(int factor, ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : input_(source, kInputBlock), bits_(input_), output_(kOutputSize, target, hooks),
          lengthMask_(0xFFu >> factor), distanceShift_(8 - unsigned(factor)) {}

    LegacyDecodeResult Run(std::uint64_t unpackedSize);

private:
    // Reads the 256 follower sets; a fault or the end of the data is returned.
    LegacyDecodeResult ReadFollowerSets();
    // The next byte of the coded stream; false with the fault or end in `result`.
    bool NextByte(std::uint8_t& byte, LegacyDecodeResult& result);

    InputBuffer input_;
    LsbBitReader bits_;
    RingWindow output_;
    unsigned lengthMask_;
    unsigned distanceShift_;
    std::array<std::array<std::uint8_t, kMaxFollowers>, 256> followers_{};
    std::array<std::uint8_t, 256> followerCount_{};
    std::uint8_t last_ = 0;
};

LegacyDecodeResult Unreducer::ReadFollowerSets() {
    for (int byte = 255; byte >= 0; --byte) {
        const unsigned count = bits_.Get(6);
        if (bits_.Overrun()) return {CodecStatus::InputEnded};
        if (count > kMaxFollowers) return {CodecStatus::BadData, LegacyFault::BadBlock};
        followerCount_[byte] = std::uint8_t(count);
        for (unsigned i = 0; i < count; ++i)
            followers_[byte][i] = std::uint8_t(bits_.Get(8));
    }
    if (bits_.Overrun()) return {CodecStatus::InputEnded};
    return {};
}

bool Unreducer::NextByte(std::uint8_t& byte, LegacyDecodeResult& result) {
    const unsigned count = followerCount_[last_];
    // An empty set has no flag bit: the byte follows at once as 8 bits.
    if (count == 0 || bits_.Get(1) == 1) {
        byte = std::uint8_t(bits_.Get(8));
    } else {
        const unsigned index = bits_.Get(IndexBits(count));
        // A set of 5 is indexed by 3 bits, so 5 to 7 are faults, unless the data ran out, which is
        // reported below.
        if (index >= count && !bits_.Overrun()) {
            result = {CodecStatus::BadData, LegacyFault::BadBlock};
            return false;
        }
        byte = followers_[last_][index & (kMaxFollowers - 1)];
    }
    if (bits_.Overrun()) {
        result = {CodecStatus::InputEnded};
        return false;
    }
    // Length and distance bytes count as preceding bytes too; bytes produced by a copy do not.
    last_ = byte;
    return true;
}

LegacyDecodeResult Unreducer::Run(std::uint64_t unpackedSize) {
    LegacyDecodeResult result = ReadFollowerSets();
    std::uint8_t byte = 0;
    while (result.status == CodecStatus::Done && output_.Done() < unpackedSize) {
        if (!NextByte(byte, result)) break;
        if (byte != kEscape) {
            result.status = output_.PutByte(byte);
            continue;
        }
        std::uint8_t code = 0;
        if (!NextByte(code, result)) break;
        if (code == 0) {
            result.status = output_.PutByte(kEscape);
            continue;
        }
        // With factor 2 the mask is 0x3F and the shift 6: code 0x7F holds length 63, so another
        // byte is added to it, and 1 as the upper part of the distance, which is then 256 + byte +
        // 1.
        unsigned length = code & lengthMask_;
        if (length == lengthMask_) {
            if (!NextByte(byte, result)) break;
            length += byte;
        }
        length += 3;
        if (!NextByte(byte, result)) break;
        const unsigned distance = ((unsigned(code) >> distanceShift_) << 8) + byte + 1;
        // A copy may reach past the end of the entry, so it is cut to the bytes still due.
        const std::uint64_t room = unpackedSize - output_.Done();
        result.status =
            output_.CopyMatch(distance, std::uint32_t(std::min<std::uint64_t>(length, room)));
    }
    const CodecStatus finished = output_.Finish(result.status);
    // Finishing can change the status; only then is the recorded fault replaced.
    if (finished != result.status) result = {finished};
    return result;
}

} // namespace

LegacyDecodeResult Unreduce(int factor, ByteSource& source, ByteSink& target,
                            std::uint64_t unpackedSize, CodecHooks& hooks) {
    if (unpackedSize == 0) return {};
    try {
        // The clamp keeps the distance shift within 4 to 7.
        auto decoder = std::make_unique<Unreducer>(std::clamp(factor, 1, 4), source, target, hooks);
        return decoder->Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return {CodecStatus::OutOfMemory};
    }
}

} // namespace qm
