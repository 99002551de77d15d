/*
 * Implements the coder streams that take data block by block through Write: one only checksums it,
 * the other stores it, enciphered if asked. A copy drives the work by pulling blocks from the
 * source, and each block lowers the component's byte count and reports progress. Neither stream
 * can be read.
 */
#include "archive/core/CoderStreams.h"

#include "archive/core/EngineError.h"

#include <stdexcept>

namespace qm {

// info is copied, so the running CRC is the coder's own, but its pointers still reach the
// component's byte count, cancel flag and keys.
TCustomStream::TCustomStream(TStream32& underlying, int crcKind, const TCoderInfo& info)
    : stream_(underlying), crcKind_(crcKind), info_(info), remembered_(underlying.GetPosition()) {
    Pump = info.Pump;
}

TZipKeys& TCustomStream::Keys() {
    if (!info_.Codec) throw std::logic_error("an encrypted entry needs the codec state");
    return info_.Codec->Keys;
}

void TCustomStream::RestorePosition() {
    if (stream_.GetPosition() != remembered_) stream_.SetPosition(remembered_);
}

void TCustomStream::RememberPosition() {
    remembered_ = stream_.GetPosition();
}

std::int64_t TCustomStream::CopyFrom(TStream32& source, const bool* cancel,
                                     const TProgressCallback& progress, std::int64_t count) {
    return CopyInBlocks(source, cancel, progress, count, 100000);
}

TCalcStreamCRC::TCalcStreamCRC(TStream32& source, int crcKind, const TCoderInfo& info,
                               const bool* cancel, const TProgressCallback& progress)
    : TCustomStream(source, crcKind, info), crc_(CrcStart(crcKind)) {
    source.Progress = progress;
    // The whole calculation runs inside the constructor, so crc_ must be initialised before this
    // call, and the Write it reaches is this class's own even if a class derives from it.
    CopyFrom(source, cancel, progress, 0);
}

std::int32_t TCalcStreamCRC::Read(void*, std::int32_t) {
    return -1;
}

std::int64_t TCalcStreamCRC::Seek64(std::int64_t, int) {
    return -1;
}

std::int32_t TCalcStreamCRC::Write(const void* buffer, std::int32_t count) {
    UpdateCrcOfKind(crcKind_, buffer, static_cast<std::size_t>(count), crc_);
    // Without a progress callback on the source, the byte count is left alone as well.
    if (stream_.Progress) {
        CountDown(count);
        stream_.DoProgress();
    }
    return count;
}

std::uint32_t GetStreamCrc(TStream32& source, const TCoderInfo& info, const bool* cancel,
                           const TProgressCallback& progress) {
    const TCalcStreamCRC calc(source, ckCrc32, info, cancel, progress);
    source.SetPosition(0);
    return calc.Crc();
}

TStoreStream::TStoreStream(TStream32& target, int crcKind, const TCoderInfo& info,
                           const bool* cancel, const TProgressCallback& progress)
    : TCustomStream(target, crcKind, info), cancel_(cancel) {
    info_.Crc = info.Encrypted && info.Codec ? info.Codec->Accumulator(crcKind) : CrcStart(crcKind);
    Progress = progress;
}

std::int64_t TStoreStream::Store(TStream32& source) {
    return CopyFrom(source, cancel_, Progress, 0);
}

// The cancel argument is ignored; the flag given to the constructor applies.
std::int64_t TStoreStream::CopyFrom(TStream32& source, const bool*,
                                    const TProgressCallback& progress, std::int64_t count) {
    source_ = &source;
    source.Progress = progress;
    return CopyInBlocks(source, cancel_, progress, count, 102400);
}

std::int32_t TStoreStream::Read(void*, std::int32_t) {
    return -1;
}

std::int64_t TStoreStream::Seek64(std::int64_t offset, int origin) {
    return offset == 0 && origin == soFromCurrent ? 0 : -1;
}

std::int32_t TStoreStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const void* out = buffer;
    if (info_.Encrypted) {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        // Enciphering works in place, so it is done on a copy to leave the caller's const buffer
        // intact. The keys carry over from block to block, so blocks must arrive in order. The CRC
        // is not updated here and keeps its starting value.
        scratch_.assign(bytes, bytes + count);
        Keys().EncryptBuffer(scratch_.data(), scratch_.size());
        out = scratch_.data();
    } else {
        UpdateCrcOfKind(crcKind_, buffer, static_cast<std::size_t>(count), info_.Crc);
    }
    CountDown(count);
    // Restore, write, remember, in this order: otherwise a block would land wherever other code
    // had moved the target.
    RestorePosition();
    stream_.WriteBuffer(out, count);
    RememberPosition();
    // A direct Write with no copy begun has no source, so progress goes through this stream.
    if (source_)
        source_->DoProgress();
    else
        DoProgress();
    return count;
}

} // namespace qm
