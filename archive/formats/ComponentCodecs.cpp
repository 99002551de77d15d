#include "archive/formats/ComponentCodecs.h"

#include "archive/codecs/GzipInflater.h"
#include "archive/codecs/Lh1Decoder.h"
#include "archive/codecs/LzwDecoder.h"

#include <algorithm>
#include <exception>

namespace qm {
namespace {

constexpr int msgBadHuffmanCode = 25120;
void RaiseOutOfMemory(TZipCommon& component) {
    component.RaiseError(TExceptClass::Raise, component.OutputName, {}, "0", msgOutOfMemory);
}

// A write that came back short because the user cancelled is the cancel.
CodecStatus Settled(TZipCommon& component, CodecStatus status) {
    return status == CodecStatus::WriteFailed && component.GetCancel() ? CodecStatus::Cancelled
                                                                       : status;
}

// Runs a codec whose caller goes on after any failure: exceptions of the component's
// routines (reported through OnError before they were raised) end the codec here.
template <class Run> CodecStatus RunContained(TZipCommon& component, Run run) {
    CodecStatus status = CodecStatus::WriteFailed; // what an exception out of the codec means
    try {
        status = run();
        if (status == CodecStatus::OutOfMemory) RaiseOutOfMemory(component);
    } catch (const std::exception&) {
    }
    return Settled(component, status);
}

// The gzip inflater and the .Z decoder report progress by the packed bytes taken, and
// lower the archive's bytes left by them.
class InflateHooks : public ComponentHooks {
public:
    InflateHooks(TZipCommon& component, const ComponentSource& source, double packedSize)
        : ComponentHooks(component, packedSize), source_(source) {}
    void Progress(std::uint64_t /*bytesDone*/) override {
        ComponentHooks::Progress(source_.Consumed());
    }

private:
    const ComponentSource& source_;
};

} // namespace

CodecStatus LzhDecodeEntry(TZipCommon& component, const LzhDecodeParams& params,
                           CodecEntry& entry) {
    ComponentSource source(component, entry.Source, entry.PackedSize, params.Decrypt, 0);
    ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, params.CrcKind,
                       false);
    ComponentHooks hooks(component, double(entry.UnpackedSize));
    const CodecStatus status = LzhDecode(params.Codec, source, sink, entry.UnpackedSize, hooks);
    if (status == CodecStatus::BadData)
        component.ReportError(component.OutputName, {}, "0", msgBadHuffmanCode);
    else if (status == CodecStatus::OutOfMemory)
        RaiseOutOfMemory(component);
    return Settled(component, status);
}

CodecStatus Lh1DecodeEntry(TZipCommon& component, CodecEntry& entry) {
    return RunContained(component, [&] {
        ComponentSource source(component, entry.Source, entry.PackedSize, false, 0);
        ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, ckCrc16, false);
        ComponentHooks hooks(component, double(entry.UnpackedSize));
        return Lh1Decode(source, sink, entry.UnpackedSize, hooks);
    });
}

CodecStatus LzhEncodeEntry(TZipCommon& component, const LzhEncodeParams& params, int crcKind,
                           bool encrypt, CodecEntry& entry) {
    return RunContained(component, [&] {
        ComponentSource source(component, entry.Source, entry.PackedSize, false, crcKind);
        ComponentSink sink(component, component.EncryptAndWriteProc, entry.Target, 0, encrypt);
        ComponentHooks hooks(component, double(entry.PackedSize));
        return LzhEncode(params, source, sink, hooks);
    });
}

CodecStatus GzipInflateEntry(TZipCommon& component, CodecEntry& entry) {
    component.Codec.Crc32 = kCrc32Start;
    return RunContained(component, [&] {
        ComponentSource source(component, entry.Source, entry.PackedSize, false, 0);
        // The inflater sums every member for its trailer check; the output is not summed
        // a second time: a finished run leaves the last member's sum in the accumulator.
        ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, 0, false);
        InflateHooks hooks(component, source, double(entry.PackedSize));
        const InflateResult result = InflateEntry(source, sink, hooks);
        if (result.status == CodecStatus::Done) component.Codec.Crc32 = ~result.crc;
        return result.status;
    });
}

CodecStatus LzwDecodeEntry(TZipCommon& component, CodecEntry& entry) {
    // A .Z file stores no check value, so the output is not summed: the register stays
    // at its start and the verdict is the decoder's.
    component.Codec.Crc32 = kCrc32Start;
    return RunContained(component, [&] {
        ComponentSource source(component, entry.Source, entry.PackedSize, false, 0);
        ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, 0, false);
        InflateHooks hooks(component, source, double(entry.PackedSize));
        return UnLzw(source, sink, hooks);
    });
}

} // namespace qm
