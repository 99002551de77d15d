#pragma once
// The pieces the ARC decoders share: the byte input, the output with its optional
// run-length expansion, and the decoders of each method family.
#include "archive/codecs/ArcDecoders.h"
#include "archive/codecs/BitInput.h"
#include "archive/codecs/RingWindow.h"

#include <cstdint>

namespace qm::arc {

// Output of an entry, expanded from the run-length form (0x90 n) when rle is set.
class ArcOutput {
public:
    ArcOutput(ByteSink& sink, CodecHooks& hooks, std::uint64_t limit, bool rle)
        : window_(kBlock, sink, hooks), limit_(limit), rle_(rle) {}

    // ArcWriteRle, or a plain write without run-length expansion.
    CodecStatus Put(std::uint8_t b);
    CodecStatus Finish(CodecStatus status) { return window_.Finish(status); }
    // The output reached its limit: the decoder stopped there.
    bool Full() const { return full_; }

private:
    static constexpr std::uint32_t kBlock = 32767;
    static constexpr std::uint8_t kRunMarker = 0x90;
    CodecStatus ArcWriteByte(std::uint8_t b);

    RingWindow window_;
    std::uint64_t limit_;
    bool rle_;
    bool repeat_ = false;
    bool full_ = false;
    std::uint8_t last_ = 0;
};

// Each returns Done at the end of the packed data, or BadData with fault set.
CodecStatus ArcDecodeSqueezed(InputBuffer& in, ArcOutput& out, ArcFault& fault);
CodecStatus ArcDecodeCrunched(InputBuffer& in, ArcOutput& out, bool hashB, ArcFault& fault);
CodecStatus ArcDecodeDynamic(InputBuffer& in, ArcOutput& out, unsigned maxBits, ArcFault& fault);

} // namespace qm::arc
