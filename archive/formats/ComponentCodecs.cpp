#include "archive/formats/ComponentCodecs.h"

#include "archive/formats/GzipInflater.h"
#include "archive/formats/Lh1Decoder.h"

#include <algorithm>
#include <exception>

namespace qm {
namespace {

constexpr int msgBadHuffmanCode = 25120;
// The block routines take 32-bit counts.
constexpr std::uint64_t kMaxBlock = 1u << 30;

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

// The gzip inflater reports progress by the packed bytes taken, and the CRC-32 of
// the output restarts with each member.
class InflateHooks : public ComponentHooks {
public:
    InflateHooks(TZipCommon& component, const ComponentSource& source, double packedSize)
        : ComponentHooks(component, packedSize), source_(source) {}
    void Progress(std::uint64_t /*bytesDone*/) override {
        component_.DoProgress(double(source_.Consumed()), fileSize_, fileSize_);
    }
    void MemberStart() override { component_.Codec.Crc32 = kCrc32Start; }

private:
    const ComponentSource& source_;
};

} // namespace

std::size_t ComponentSource::Read(std::uint8_t* buffer, std::size_t max) {
    const auto want = std::int32_t(std::min<std::uint64_t>({max, PackedLeft(), kMaxBlock}));
    if (want == 0) return 0;
    const std::int32_t got = component_.ReadBlockProc(handle_, buffer, want, decrypt_, crcKind_);
    if (got <= 0) {
        ended_ = true;
        return 0;
    }
    const std::int32_t n = std::min(got, want);
    left_ -= std::uint64_t(n);
    return std::size_t(n);
}

bool ComponentSink::Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const auto n = std::int32_t(std::min<std::uint64_t>(size, kMaxBlock));
        scratch_.assign(data, data + n);
        // Called through a copy: a routine may install another in its place while
        // it runs (the gzip reader's first-block output does).
        const TWriteBlockProc proc = proc_;
        // More than n is a translated text block with its inserted carriage returns.
        if (proc(handle_, 1, n, crcKind_, crypt_, scratch_.data()) < n) {
            if (!component_.GetCancel()) component_.RaiseWriteError();
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

void ComponentHooks::Progress(std::uint64_t bytesDone) {
    component_.Counters.BytesLeft -= double(bytesDone - reported_);
    reported_ = bytesDone;
    component_.DoProgress(double(bytesDone), component_.Counters.ArchiveTotal, fileSize_);
}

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
        ComponentSink sink(component, component.DecryptAndWriteProc, entry.Target, ckCrc32, false);
        InflateHooks hooks(component, source, double(entry.PackedSize));
        return InflateEntry(source, sink, hooks).status;
    });
}

} // namespace qm
