/*
 * Decodes one ARC entry by running the decoder its method calls for and passing the output through
 * a single ArcOutput, which undoes the run-length form where the method uses it. The size limit is
 * enforced at that output: refusing a byte ends whichever decoder is running, and ArcDecode turns
 * the refusal into Done. A failed allocation also ends here, as a status.
 */
#include "archive/codecs/ArcDecoders.h"

#include "archive/codecs/ArcCodecParts.h"

#include <new>

namespace qm {
namespace arc {

CodecStatus ArcOutput::ArcWriteByte(std::uint8_t b) {
    // The first byte past the limit sets full_, not the one that reaches it.
    if (window_.Done() >= limit_) {
        full_ = true;
        return CodecStatus::BadData; // stops the decoder; ArcDecode reports Done
    }
    return window_.PutByte(b);
}

CodecStatus ArcOutput::Put(std::uint8_t b) {
    if (!rle_) return ArcWriteByte(b);
    if (!repeat_) {
        if (b == kRunMarker) {
            repeat_ = true;
            return CodecStatus::Done;
        }
        last_ = b;
        return ArcWriteByte(b);
    }
    // The count came in a later call than its marker, so repeat_ carries the state between them.
    repeat_ = false;
    // A count of 0 stands for a literal 0x90, and last_ keeps the byte before it.
    if (b == 0) return ArcWriteByte(kRunMarker);
    CodecStatus status = CodecStatus::Done;
    // The count includes the copy already written: 'A', 0x90, 4 adds three more, and a count of 1
    // adds none.
    for (unsigned n = b; n > 1 && status == CodecStatus::Done; --n)
        status = ArcWriteByte(last_);
    return status;
}

namespace {

// Methods 1 to 3: every packed byte goes out, through the run-length expansion for 3.
CodecStatus CopyBytes(InputBuffer& in, ArcOutput& out) {
    CodecStatus status = CodecStatus::Done;
    for (int b = in.NextByte(); b >= 0 && status == CodecStatus::Done; b = in.NextByte())
        status = out.Put(static_cast<std::uint8_t>(b));
    return status;
}

constexpr std::uint8_t kMethod8Bits = 12;

CodecStatus DecodeMethod(int method, InputBuffer& in, ArcOutput& out, ArcFault& fault) {
    switch (method) {
    case 1:
    case 2:
    case 3:
        return CopyBytes(in, out);
    case 4:
        return ArcDecodeSqueezed(in, out, fault);
    // Methods 5 and 6 differ only in UsesRle.
    case 5:
    case 6:
        return ArcDecodeCrunched(in, out, false, fault);
    case 7:
        return ArcDecodeCrunched(in, out, true, fault);
    case 8: {
        // The width byte has to be consumed before the first code is read.
        const int bits = in.NextByte();
        if (bits < 0) return CodecStatus::InputEnded;
        if (bits != kMethod8Bits) {
            fault = ArcFault::BadBitCount;
            return CodecStatus::BadData;
        }
        return ArcDecodeDynamic(in, out, kMethod8Bits, fault);
    }
    case 9:
        return ArcDecodeDynamic(in, out, 13, fault);
    default:
        return CodecStatus::BadData;
    }
}

// The methods whose output is run-length coded.
bool UsesRle(int method) {
    return method == 3 || method == 4 || method == 6 || method == 7 || method == 8;
}

} // namespace
} // namespace arc

ArcDecodeResult ArcDecode(int method, ByteSource& source, ByteSink& target,
                          std::uint64_t outputLimit, CodecHooks& hooks) {
    ArcDecodeResult result;
    try {
        InputBuffer in(source, 32767);
        arc::ArcOutput out(target, hooks, outputLimit, arc::UsesRle(method));
        const CodecStatus status = arc::DecodeMethod(method, in, out, result.fault);
        result.status = out.Finish(out.Full() ? CodecStatus::Done : status);
    } catch (const std::bad_alloc&) {
        result.status = CodecStatus::OutOfMemory;
    }
    return result;
}

} // namespace qm
