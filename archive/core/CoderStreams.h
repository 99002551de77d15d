#pragma once
// The coder streams that every stored, packed, unpacked or only checksummed byte
// passes through. Each works on an underlying stream (its target or its source)
// whose position it remembers between blocks, so other code may move that stream in
// between.
#include "archive/core/CoderInfo.h"
#include "archive/core/Stream32.h"

#include <vector>

namespace qm {

class TCustomStream : public TStream32 {
public:
    // Copies in blocks of at most 100000 bytes; see TStream32::CopyFrom.
    std::int64_t CopyFrom(TStream32& source, const bool* cancel, const TProgressCallback& progress,
                          std::int64_t count) override;

    // The coder's copy of the info record: running CRC, end of stream.
    const TCoderInfo& Info() const { return info_; }

protected:
    TCustomStream(TStream32& underlying, int crcKind, const TCoderInfo& info);

    bool Cancelled() const { return info_.Cancel && *info_.Cancel; }
    void CountDown(double bytes) {
        if (info_.BytesLeft) *info_.BytesLeft -= bytes;
    }
    TZipKeys& Keys();
    // Moves the underlying stream back to where this coder left it.
    void RestorePosition();
    void RememberPosition();

    TStream32& stream_;
    int crcKind_;
    TCoderInfo info_;

private:
    std::int64_t remembered_;
};

// Computes the CRC of a whole source at construction.
class TCalcStreamCRC : public TCustomStream {
public:
    // Gives progress to source and reads it from its beginning to its end.
    TCalcStreamCRC(TStream32& source, int crcKind, const TCoderInfo& info, const bool* cancel,
                   const TProgressCallback& progress);

    // The register after the last byte, not complemented.
    std::uint32_t Crc() const { return crc_; }

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek64(std::int64_t offset, int origin) override;

private:
    std::uint32_t crc_;
};

// The CRC-32 register (not complemented) of the whole source, which is left at 0.
std::uint32_t GetStreamCrc(TStream32& source, const TCoderInfo& info, const bool* cancel,
                           const TProgressCallback& progress);

// Copies data unchanged into its target, keeping the running CRC, or encrypting
// when the entry is encrypted.
class TStoreStream : public TCustomStream {
public:
    // The running CRC starts from the codec's accumulator of crcKind when encrypted
    // (the caller computed it beforehand), else from the kind's start value.
    TStoreStream(TStream32& target, int crcKind, const TCoderInfo& info, const bool* cancel,
                 const TProgressCallback& progress);

    // Copies all of source; the bytes stored.
    std::int64_t Store(TStream32& source);
    // Blocks of at most 102400 bytes; progress is reported with the source.
    std::int64_t CopyFrom(TStream32& source, const bool* cancel, const TProgressCallback& progress,
                          std::int64_t count) override;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Answers only the position query (0, current) with 0; -1 otherwise.
    std::int64_t Seek64(std::int64_t offset, int origin) override;

private:
    TStream32* source_ = nullptr;
    const bool* cancel_;
    std::vector<std::uint8_t> scratch_;
};

} // namespace qm
