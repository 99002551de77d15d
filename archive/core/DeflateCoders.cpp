/*
 * Compresses and expands deflate data between streams with zlib, ciphering the packed bytes on the
 * way when the entry is encrypted. DeflateStream drives a whole run: a TCompressStream takes the
 * source's bytes through Write, collects output in a 64 KiB block and sends each full block to the
 * target, and Finish ends the data. The zlib state and block belong to a TDeflater, either the
 * stream's own or one shared by successive streams. TDecompressStream works the other way,
 * refilling its block from the source as Read needs input.
 */
#include "archive/core/DeflateCoders.h"

#include "archive/core/EngineError.h"

#include <algorithm>

namespace qm {

namespace {
// Start allocates a block of this size and FlushOutput offers zlib the same size again, so both
// must use this constant.
constexpr std::size_t kBufferSize = 65536;

[[noreturn]] void FailToStart(int zlibCode) {
    throw EngineError(zlibCode == Z_MEM_ERROR ? msgOutOfMemory : msgUnknownError);
}
} // namespace

int DeflateLevel(TDeflateType type) {
    switch (type) {
    case dtDeflateS:
        return 0;
    case dtDeflateF:
        return 1;
    case dtDeflateX:
        return 9;
    case dtDeflateN:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

TDeflater::~TDeflater() {
    // Only a state that deflateInit2 set up may be ended.
    if (ready_) deflateEnd(&zs_);
}

z_stream& TDeflater::Start(TDeflateType deflateType, int windowBits) {
    const int level = DeflateLevel(deflateType);
    // deflateReset keeps the level and window bits, so a change of either needs a new state.
    // Clearing ready_ at once keeps the destructor from ending the old state again if the new one
    // fails to start.
    if (ready_ && (level != level_ || windowBits != windowBits_)) {
        deflateEnd(&zs_);
        ready_ = false;
    }
    if (!buffer_) buffer_ = std::make_unique<Bytef[]>(kBufferSize);
    if (ready_) {
        deflateReset(&zs_);
    } else {
        zs_ = z_stream{};
        const int rc = deflateInit2(&zs_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
        if (rc != Z_OK) FailToStart(rc);
        ready_ = true;
        level_ = level;
        windowBits_ = windowBits;
    }
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    zs_.next_out = buffer_.get();
    zs_.avail_out = kBufferSize;
    return zs_;
}

TCompressStream::TCompressStream(TStream32& target, TDeflateType deflateType, int windowBits,
                                 const TCoderInfo& info)
    : TCompressStream(target, std::make_unique<TDeflater>(), nullptr, deflateType, windowBits,
                      info) {}

TCompressStream::TCompressStream(TStream32& target, TDeflater& deflater, TDeflateType deflateType,
                                 int windowBits, const TCoderInfo& info)
    : TCompressStream(target, nullptr, &deflater, deflateType, windowBits, info) {}

// Both public constructors end here, with exactly one of own and shared set. The members are
// initialised in the order own_, zs_, buffer_, and that order matters: own has been moved from, so
// own_ must be ready first, and Start must run before Buffer because it allocates the block.
TCompressStream::TCompressStream(TStream32& target, std::unique_ptr<TDeflater> own,
                                 TDeflater* shared, TDeflateType deflateType, int windowBits,
                                 const TCoderInfo& info)
    : TCustomStream(target, ckCrc32, info), own_(std::move(own)),
      zs_((shared ? *shared : *own_).Start(deflateType, windowBits)),
      buffer_((shared ? *shared : *own_).Buffer()) {
    info_.Crc = kCrc32Start;
}

std::int32_t TCompressStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    zs_.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(buffer));
    zs_.avail_in = static_cast<uInt>(count);
    while (zs_.avail_in > 0 && !Cancelled()) {
        const Bytef* in = zs_.next_in;
        const uInt before = zs_.avail_in;
        Deflate(Z_NO_FLUSH);
        // Deflate may stop short of the whole input when the output block is full, so the CRC and
        // the count cover just the bytes taken in this pass.
        const uInt consumed = before - zs_.avail_in;
        if (!info_.Encrypted) UpdateCrc32(in, consumed, info_.Crc);
        CountDown(consumed);
        if (zs_.avail_out == 0) FlushOutput(kBufferSize);
        DoProgress();
    }
    // What a cancel left unconsumed is dropped: the run ends, it did not fail.
    zs_.avail_in = 0;
    // The caller's buffer need not outlive this call, so no pointer to it is kept.
    zs_.next_in = nullptr;
    return count;
}

// Deflate runs with Z_FINISH until the stream ends, and a full block means more may be waiting.
// With an empty block, 70000 bytes still to come go out as 65536 and then 4464. The flag is set
// first, so a second call does nothing even when the first one raised.
void TCompressStream::Finish() {
    if (finished_) return;
    finished_ = true;
    zs_.avail_in = 0;
    while (Deflate(Z_FINISH) != Z_STREAM_END && zs_.avail_out == 0 && !Cancelled())
        FlushOutput(kBufferSize);
    FlushOutput(kBufferSize - zs_.avail_out);
}

int TCompressStream::Deflate(int flush) {
    const int rc = deflate(&zs_, flush);
    // Z_BUF_ERROR only says that no progress was possible with the present input and room; the
    // stream stays usable.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw EngineError(msgUnknownError);
    return rc;
}

void TCompressStream::FlushOutput(std::size_t length) {
    if (length > 0) {
        // Encrypts in place, which is harmless because the block is refilled from its start
        // afterwards.
        if (info_.Encrypted) Keys().EncryptBuffer(buffer_, length);
        RestorePosition();
        stream_.WriteBuffer(buffer_, static_cast<std::int32_t>(length));
        RememberPosition();
    }
    zs_.next_out = buffer_;
    zs_.avail_out = kBufferSize;
}

std::int32_t TCompressStream::Read(void*, std::int32_t) {
    return -1;
}

std::int64_t TCompressStream::Seek64(std::int64_t offset, int origin) {
    return offset == 0 && origin == soFromCurrent ? static_cast<std::int64_t>(zs_.total_in) : -1;
}

TDecompressStream::TDecompressStream(TStream32& source, int windowBits, const TCoderInfo& info)
    : TCustomStream(source, ckCrc32, info), buffer_(new Bytef[kBufferSize]),
      start_(source.GetPosition()) {
    // The coder info comes from the caller, and a flag left set in it would make Read return 0 at
    // once.
    info_.EndOfStream = false;
    const int rc = inflateInit2(&zs_, windowBits);
    if (rc != Z_OK) FailToStart(rc);
}

// Input is read in blocks, so some may lie beyond the deflate data. If 65536 bytes were read and
// 60000 used, the source moves back 5536 and the next reader starts right behind the data. The
// exception is caught because one that leaves a destructor ends the program.
TDecompressStream::~TDecompressStream() {
    try {
        if (zs_.avail_in > 0) {
            RestorePosition();
            stream_.Seek64(-static_cast<std::int64_t>(zs_.avail_in), soFromCurrent);
        }
    } catch (const std::exception&) {
        // A source that cannot seek keeps its position.
    }
    inflateEnd(&zs_);
}

std::int32_t TDecompressStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0 || info_.EndOfStream) return 0;
    zs_.next_out = static_cast<Bytef*>(buffer);
    zs_.avail_out = static_cast<uInt>(count);
    while (zs_.avail_out > 0) {
        if (zs_.avail_in == 0) {
            RestorePosition();
            const std::int32_t n =
                stream_.Read(buffer_.get(), static_cast<std::int32_t>(kBufferSize));
            RememberPosition();
            zs_.next_in = buffer_.get();
            zs_.avail_in = n > 0 ? static_cast<uInt>(n) : 0;
            if (n > 0) {
                if (info_.Encrypted) Keys().DecryptBuffer(buffer_.get(), zs_.avail_in);
                DoProgress();
            }
        }
        // This runs even when the source gave nothing, since inflate may still hold output. When
        // it can make no progress it returns Z_BUF_ERROR, which is negative and leaves the loop
        // below.
        const int rc = inflate(&zs_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            info_.EndOfStream = true;
            break;
        }
        if (rc < 0) return rc;
    }
    return count - static_cast<std::int32_t>(zs_.avail_out);
}

std::int32_t TDecompressStream::Write(const void*, std::int32_t) {
    return -1;
}

std::int64_t TDecompressStream::Seek64(std::int64_t offset, int origin) {
    const auto produced = static_cast<std::int64_t>(zs_.total_out);
    if (offset == 0 && origin == soFromBeginning) {
        inflateReset(&zs_);
        // Buffered input belongs to the old place and must go, or it would be decoded ahead of the
        // bytes at start_.
        zs_.avail_in = 0;
        info_.EndOfStream = false;
        stream_.SetPosition(start_);
        RememberPosition();
        return 0;
    }
    // With 10000 bytes produced, a seek to 15000 from the beginning leaves a distance of 5000,
    // read away as 4096 and 904. A target already passed gives 0.
    std::int64_t distance = origin == soFromCurrent && offset >= 0           ? offset
                            : origin == soFromBeginning && offset > produced ? offset - produced
                                                                             : 0;
    Bytef discard[4096];
    while (distance > 0) {
        const std::int32_t n = Read(
            discard, static_cast<std::int32_t>(std::min<std::int64_t>(distance, sizeof discard)));
        if (n <= 0) break;
        distance -= n;
    }
    return static_cast<std::int64_t>(zs_.total_out);
}

bool DeflateStream(TStream32& source, TStream32& target, const TCoderInfo& info,
                   TDeflateType deflateType, const TProgressCallback& progress, int windowBits,
                   std::uint32_t& crc, TDeflater* deflater) {
    TCompressStream coder = deflater
                                ? TCompressStream(target, *deflater, deflateType, windowBits, info)
                                : TCompressStream(target, deflateType, windowBits, info);
    coder.Progress = progress;
    coder.CopyFrom(source, info.Cancel, progress, 0);
    // Finish takes in no more input, so the CRC is already complete here.
    if (!info.Encrypted) crc = ~coder.Info().Crc;
    if (info.Codec && source.GetSize() == 0 && info.Codec->Crc32 == kCrc32Start)
        info.Codec->Crc32 = 0;
    coder.Finish();
    // Read after Finish, so a cancel during the finish also gives false.
    return !(info.Cancel && *info.Cancel);
}

} // namespace qm
