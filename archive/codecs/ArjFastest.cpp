/*
 * Decodes an ARJ "fastest" entry by reading a length value, where 0 announces a literal byte and
 * anything else a match whose distance follows. Output goes through a ring window that also serves
 * as the match history, and its byte count decides when the entry is complete. Each item is
 * checked for input overrun before it is written, so padding bits never become output.
 */
#include "archive/codecs/ArjFastest.h"

#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <new>

namespace qm {
namespace {

class ArjFastestDecoder {
public:
    ArjFastestDecoder(ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : input_(source, kArjFastestWindow), bits_(input_),
          window_(kArjFastestWindow, target, hooks) {}

    CodecStatus Run(std::uint64_t unpackedSize);

private:
    bool ArjGetBit() { return bits_.Get(1) != 0; }
    std::uint32_t ArjGetBits(unsigned n) { return bits_.Get(n); }
    // A run of up to `most` 1 bits (ended by a 0 bit unless it reaches `most`) picks
    // the width of the value; plus collects the values the shorter widths cover.
    std::uint32_t ReadPrefixed(unsigned firstWidth, unsigned most);
    std::uint32_t ArjDecodeLen() { return ReadPrefixed(0, 7); }
    std::uint32_t ArjDecodePtr() { return ReadPrefixed(9, 4); }

    InputBuffer input_;
    // Holds a reference to input_, so a copied decoder would still read from the original's
    // buffer.
    MsbBitReader bits_;
    RingWindow window_;
};

std::uint32_t ArjFastestDecoder::ReadPrefixed(unsigned firstWidth, unsigned most) {
    unsigned width = firstWidth;
    std::uint32_t plus = 0;
    // Two 1 bits and a 0 with firstWidth 0 give plus = 1 + 2 = 3 and width 2, so the values are 3
    // to 6.
    for (unsigned ones = 0; ones < most && ArjGetBit(); ++ones) {
        plus += 1u << width;
        ++width;
    }
    return plus + ArjGetBits(width);
}

CodecStatus ArjFastestDecoder::Run(std::uint64_t unpackedSize) {
    CodecStatus status = CodecStatus::Done;
    while (status == CodecStatus::Done && window_.Done() < unpackedSize) {
        // Covers the longest item: 14 bits of length and 17 of distance.
        bits_.Ensure(32);
        const std::uint32_t c = ArjDecodeLen();
        if (c == 0) {
            const std::uint32_t literal = ArjGetBits(8);
            if (bits_.Overrun()) break;
            status = window_.PutByte(static_cast<std::uint8_t>(literal));
            continue;
        }
        const std::uint32_t distance = ArjDecodePtr();
        if (bits_.Overrun()) break;
        const std::uint64_t room = unpackedSize - window_.Done();
        // Lengths run from 3 to 256, as c is at most 254.
        const std::uint32_t length = c + 2;
        // The last match is cut to the room left: with 2 bytes to go, a length of 5 copies 2.
        status = window_.CopyMatch(distance + 1,
                                   room < length ? static_cast<std::uint32_t>(room) : length);
    }
    if (status == CodecStatus::Done && bits_.Overrun()) status = CodecStatus::InputEnded;
    return window_.Finish(status);
}

} // namespace

CodecStatus ArjDecodeFastest(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                             CodecHooks& hooks) {
    try {
        ArjFastestDecoder decoder(source, target, hooks);
        return decoder.Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return CodecStatus::OutOfMemory;
    }
}

} // namespace qm
