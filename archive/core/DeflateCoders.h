#pragma once
// Deflate and inflate coders over zlib. The engine passes window bits -15: raw
// deflate data without a zlib header or trailer.
#include "archive/core/CoderStreams.h"
#include "archive/core/EngineTypes.h"

#include <memory>
#include <zlib.h>

namespace qm {

inline constexpr int kRawDeflateWindowBits = -15;

// zlib level of a deflate type: 0, 1, the library default, 9.
int DeflateLevel(TDeflateType type);

// zlib's deflate state with its output block, made once and reset for each stream
// that uses it: a writer keeps one for all the entries of a run instead of building
// and freeing a quarter of a megabyte per entry.
class TDeflater {
public:
    TDeflater() = default;
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // The state, ready for a new stream at the type's level and the window bits, its
    // output pointed at Buffer(). Raises EngineError (25253 when memory is short) when
    // deflate cannot start.
    z_stream& Start(TDeflateType deflateType, int windowBits);
    Bytef* Buffer() { return buffer_.get(); }

private:
    z_stream zs_{};
    std::unique_ptr<Bytef[]> buffer_;
    bool ready_ = false;
    int level_ = 0;
    int windowBits_ = 0;
};

class TCompressStream : public TCustomStream {
public:
    // With a state of its own. Raises EngineError (25253 when memory is short) when
    // deflate cannot start.
    TCompressStream(TStream32& target, TDeflateType deflateType, int windowBits,
                    const TCoderInfo& info = {});
    // On deflater's state, started afresh; one stream at a time may use a deflater.
    TCompressStream(TStream32& target, TDeflater& deflater, TDeflateType deflateType,
                    int windowBits, const TCoderInfo& info = {});

    // Deflates the bytes, keeping the running CRC unless encrypted (an encrypted
    // entry's CRC was computed beforehand) and encrypting each output block when
    // encrypted. Stops early once the cancel flag is set; the result is count.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Ends the deflate data and writes what is pending. Call once after the last
    // Write: without it the target holds an unfinished stream. A cancel during the
    // finish leaves the data unfinished.
    void Finish();

    std::int32_t Read(void* buffer, std::int32_t count) override;
    // Answers only the position query (0, current), with the input consumed; -1 else.
    std::int64_t Seek64(std::int64_t offset, int origin) override;

private:
    TCompressStream(TStream32& target, std::unique_ptr<TDeflater> own, TDeflater* shared,
                    TDeflateType deflateType, int windowBits, const TCoderInfo& info);
    int Deflate(int flush);
    void FlushOutput(std::size_t length);

    std::unique_ptr<TDeflater> own_;
    z_stream& zs_;
    Bytef* buffer_;
    bool finished_ = false;
};

class TDecompressStream : public TCustomStream {
public:
    // Raises EngineError (25253 when memory is short) when inflate cannot start.
    TDecompressStream(TStream32& source, int windowBits, const TCoderInfo& info = {});
    // Gives back to the source the input it read but inflate did not use.
    ~TDecompressStream() override;

    // Inflates up to count bytes, decrypting the input when encrypted. The bytes
    // produced, fewer when the data ended (EndOfStream is then set); a negative zlib
    // code when the data are corrupt or the source ends before the data do.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // (0, beginning) starts over from where the source stood at creation; forward
    // moves decode and discard; anything else stays. The bytes produced so far.
    std::int64_t Seek64(std::int64_t offset, int origin) override;

private:
    z_stream zs_{};
    std::unique_ptr<Bytef[]> buffer_;
    std::int64_t start_;
};

// Deflates all of source into target with a TCompressStream and finishes it. Unless
// encrypted, crc receives the final CRC-32 (complemented). For an empty source the
// codec's CRC-32 accumulator becomes 0 when it still held its start value. False when
// cancelled; I/O failures raise. On deflater's state when one is given.
bool DeflateStream(TStream32& source, TStream32& target, const TCoderInfo& info,
                   TDeflateType deflateType, const TProgressCallback& progress, int windowBits,
                   std::uint32_t& crc, TDeflater* deflater = nullptr);

} // namespace qm
