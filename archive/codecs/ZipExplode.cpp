#include "archive/codecs/ZipExplode.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <algorithm>
#include <array>
#include <new>

namespace qm {
namespace {

constexpr unsigned kLiteralLeaves = 256;
constexpr unsigned kLengthLeaves = 64;
constexpr unsigned kDistanceLeaves = 64;
constexpr unsigned kMaxCodeLength = 16;
// A length code that is followed by 8 bits more of the length.
constexpr int kLongLength = 63;
// The window is also the output buffer: every 32768 bytes go to the sink at once.
// It is larger than the 8192 bytes a distance can reach back.
constexpr std::uint32_t kOutputBlock = 32768;
constexpr std::size_t kInputBlock = 32768;
// Bits that one literal or match takes at most: flag, low distance bits, distance
// and length codes, length extension.
constexpr unsigned kMaxTokenBits = 1 + 7 + 16 + 16 + 8;

// Reads one tree description (a byte count less one, then bytes of a code length
// less one in the low nibble and a repeat count less one in the high nibble) and
// builds its decoding table. False when the lengths do not number exactly `leaves`
// or their Shannon-Fano codes are ambiguous.
bool ReadTree(LsbBitReader& bits, unsigned leaves, unsigned primaryBits, HuffmanTable& table) {
    std::array<std::uint8_t, kLiteralLeaves> lengths{};
    const unsigned bytes = bits.Get(8) + 1;
    unsigned filled = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned b = bits.Get(8);
        const unsigned repeat = (b >> 4) + 1;
        if (filled + repeat > leaves) return false;
        std::fill_n(lengths.begin() + filled, repeat, std::uint8_t((b & 15) + 1));
        filled += repeat;
    }
    if (filled != leaves) return false;

    // The leaves in ascending order of length, keeping their order within a length.
    std::array<std::uint16_t, kLiteralLeaves> order{};
    unsigned n = 0;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length)
        for (unsigned s = 0; s < leaves; ++s)
            if (lengths[s] == length) order[n++] = std::uint16_t(s);

    // Codes are counted up in a 16-bit space from the last leaf of that order back
    // to the first, so the longest codes come first. A shorter code that does not
    // start on its own boundary would be a prefix of a longer one; a code that ends
    // beyond the space is one too many.
    std::array<std::uint16_t, kLiteralLeaves> codes{};
    std::uint32_t code = 0, step = 0;
    unsigned last = 0;
    for (unsigned i = leaves; i-- > 0;) {
        const unsigned s = order[i];
        code += step;
        if (lengths[s] != last) {
            last = lengths[s];
            step = 1u << (kMaxCodeLength - last);
            if (code & (step - 1)) return false;
        }
        if (code + step > (1u << kMaxCodeLength)) return false;
        codes[s] = std::uint16_t(code >> (kMaxCodeLength - last));
    }
    return table.BuildFromCodes(lengths.data(), codes.data(), leaves, primaryBits,
                                BitOrder::LsbFirst);
}

class Exploder {
public:
    Exploder(const ExplodeParams& params, ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : params_(params), input_(source, kInputBlock), bits_(input_),
          window_(kOutputBlock, target, hooks) {}

    ExplodeResult Run(std::uint64_t unpackedSize);

private:
    // The trees in their order: literals (when sent), lengths, distances.
    bool ReadTrees();
    // Decodes literals and matches until unpackedSize bytes are out.
    ExplodeResult Decode(std::uint64_t unpackedSize);

    ExplodeParams params_;
    InputBuffer input_;
    LsbBitReader bits_;
    RingWindow window_;
    HuffmanTable literals_, lengths_, distances_;
};

bool Exploder::ReadTrees() {
    return (!params_.LiteralTree || ReadTree(bits_, kLiteralLeaves, 10, literals_)) &&
           ReadTree(bits_, kLengthLeaves, 8, lengths_) &&
           ReadTree(bits_, kDistanceLeaves, 8, distances_);
}

ExplodeResult Exploder::Decode(std::uint64_t unpackedSize) {
    const unsigned lowBits = params_.LargeWindow ? 7 : 6;
    const std::uint32_t minMatch = params_.LiteralTree ? 3 : 2;
    const ExplodeResult badCode{CodecStatus::BadData, ExplodeFault::BadCode};
    CodecStatus status = CodecStatus::Done;
    while (status == CodecStatus::Done && window_.Done() < unpackedSize) {
        bits_.Ensure(kMaxTokenBits);
        const bool literal = bits_.Peek(1) != 0;
        bits_.Skip(1);
        if (literal) {
            int b;
            if (params_.LiteralTree) {
                if ((b = bits_.Decode(literals_)) < 0) return badCode;
            } else {
                b = int(bits_.Peek(8));
                bits_.Skip(8);
            }
            // Checked before the output, so what was written is a prefix of the entry.
            if (bits_.Overrun()) return {CodecStatus::InputEnded};
            status = window_.PutByte(std::uint8_t(b));
            continue;
        }
        const std::uint32_t low = bits_.Peek(lowBits);
        bits_.Skip(lowBits);
        const int high = bits_.Decode(distances_);
        if (high < 0) return badCode;
        int length = bits_.Decode(lengths_);
        if (length < 0) return badCode;
        if (length == kLongLength) {
            length += int(bits_.Peek(8));
            bits_.Skip(8);
        }
        if (bits_.Overrun()) return {CodecStatus::InputEnded};
        const std::uint32_t distance = (std::uint32_t(high) << lowBits | low) + 1;
        const std::uint64_t room = unpackedSize - window_.Done();
        const auto count = std::uint32_t(std::min<std::uint64_t>(length + minMatch, room));
        status = window_.CopyMatch(distance, count);
    }
    return {status};
}

ExplodeResult Exploder::Run(std::uint64_t unpackedSize) {
    if (!ReadTrees())
        return bits_.Overrun() ? ExplodeResult{CodecStatus::InputEnded}
                               : ExplodeResult{CodecStatus::BadData, ExplodeFault::BadTree};
    if (bits_.Overrun()) return {CodecStatus::InputEnded};
    ExplodeResult result = Decode(unpackedSize);
    result.status = window_.Finish(result.status);
    return result;
}

} // namespace

ExplodeParams ExplodeParamsOf(std::uint16_t flags) {
    return {(flags & 0x0002) != 0, (flags & 0x0004) != 0};
}

ExplodeResult Explode(const ExplodeParams& params, ByteSource& source, ByteSink& target,
                      std::uint64_t unpackedSize, CodecHooks& hooks) {
    if (unpackedSize == 0) return {};
    try {
        Exploder exploder(params, source, target, hooks);
        return exploder.Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return {CodecStatus::OutOfMemory};
    }
}

} // namespace qm
