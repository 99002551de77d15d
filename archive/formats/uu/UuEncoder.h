#pragma once
// The encoding of one file as UU, XX or Base64 text: the method table, the banner,
// "table", "begin" and MIME header lines, the data lines, the volumes and the trailer.
// It reads and writes through functions, so TUUEncode binds it to files and tests bind
// it to memory.
#include "archive/core/EngineTypes.h"
#include "archive/formats/uu/UuAlphabet.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct UuMethodInfo {
    // The banner's name.
    const char* Banner;
    const UuAlphabet& Alphabet;
    // Bytes of a full line.
    int LineBytes;
    bool Mime;
};
// The row of cmUUEncode, cmXXEncode or cmBase64 (every other method reads as
// cmUUEncode).
const UuMethodInfo& UuMethodOf(TCompressMethod method);

// The MIME type of the Base64 header by the file name's extension.
std::string UuMimeType(std::string_view fileName);
// A file name as a header line carries it: control characters become '_'; in a
// quoted MIME value '"' and '\' are escaped.
std::string UuHeaderName(std::string_view name, bool quoted);

class UuEncoder {
public:
    struct Io {
        // Reads up to count bytes of the source; the number read, 0 at its end.
        std::function<std::int32_t(void* buffer, std::int32_t count)> Read;
        // Writes text to the current volume.
        std::function<void(const char* text, std::size_t count)> Write;
        // Closes the current volume and opens volume number (2, 3, ...).
        std::function<void(int number)> NextVolume;
        // Optional: after each block of the source.
        std::function<void(std::uint64_t bytesRead)> Progress;
        // Optional: whether the run is to stop.
        std::function<bool()> Cancelled;
    };

    UuEncoder(TCompressMethod method, Io io);

    // 0: one output file; else volumes of this many KiB (16 lines a KiB).
    int KBytesPerVolume = 0;
    bool WriteTableToFile = false;

    // Encodes the source, whose size is given, as fileName (without its folder), the
    // banner naming version ("4.8"). False when cancelled.
    bool EncodeText(std::string_view fileName, std::int64_t size, std::string_view version);

    std::uint64_t BytesEncoded() const { return encoded_; }
    // The output files written, the first included.
    int Volumes() const { return volume_; }

private:
    bool Cancelled() const { return io_.Cancelled && io_.Cancelled(); }
    // One volume's data lines; true at the end of the source.
    bool UuEncodeLines();
    bool UuReadBlock();
    // Up to count bytes of the source into out; fewer at its end.
    std::size_t UuReadBytes(std::uint8_t* out, std::size_t count);
    void UuBufferWrite(std::string_view text);
    void Flush();
    void AppendLine(const std::uint8_t* bytes, std::size_t count);

    const UuMethodInfo& info_;
    Io io_;
    std::vector<std::uint8_t> input_;
    std::size_t inputAt_ = 0, inputFill_ = 0;
    std::int64_t bytesLeft_ = 0;
    std::uint64_t read_ = 0, encoded_ = 0;
    std::string output_;
    std::size_t outputCapacity_ = 0;
    std::string beginName_;
    int volume_ = 1;
    int lineCounter_ = 0;
};

} // namespace qm
