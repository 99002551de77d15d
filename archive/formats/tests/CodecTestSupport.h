#pragma once
// Helpers of the codec tests: sinks and hooks that record or misbehave on purpose,
// test data, and just enough of the LHA and ARJ containers to cut packed streams out
// of peer archives and to wrap ours for the peers.
#include "archive/core/CodecIo.h"
#include "archive/formats/LzhDecoder.h"
#include "archive/formats/LzhEncoder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

using Bytes = std::vector<std::uint8_t>;

class VectorSink : public ByteSink {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override;
    Bytes data;
    std::size_t writes = 0;
    std::size_t failAtWrite = SIZE_MAX; // this write (0-based) and later ones fail
};

class ScriptedHooks : public CodecHooks {
public:
    bool Cancelled() override { return progressCalls >= cancelAfterProgress; }
    void Progress(std::uint64_t done) override {
        ++progressCalls;
        lastDone = done;
    }
    std::size_t cancelAfterProgress = SIZE_MAX;
    std::size_t progressCalls = 0;
    std::uint64_t lastDone = 0;
};

// Text-like words, binary noise and runs, deterministic for a seed.
Bytes MixedData(std::size_t size, std::uint32_t seed);
Bytes RandomData(std::size_t size, std::uint32_t seed);
Bytes ToBytes(const std::string& s);
Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& data);

// Writes `input` to a file, runs a peer with "{in}" and "{out}" in argv standing
// for that file and for `outName`, and returns what the peer wrote there (nothing
// when it failed).
std::optional<Bytes> PeerOutput(const Bytes& input, std::vector<std::string> argv,
                                const std::string& outName);

// The CRC-16 that LHA headers carry (reflected polynomial 0xA001, start 0).
std::uint16_t LhaCrc16(const Bytes& data);

struct PackedEntry {
    std::string method;
    std::size_t dataOffset = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
};
// The first entry of an LHA archive (header levels 0, 1 and 2).
std::optional<PackedEntry> FirstLhaEntry(const Bytes& archive);
// The first file entry of an ARJ archive; method is "1".."4" or "0".
std::optional<PackedEntry> FirstArjEntry(const Bytes& archive);
// A one-entry level-0 LHA archive holding `packed` under `method` ("-lh5-" ...).
Bytes MakeLhaArchive(const std::string& method, const std::string& name, const Bytes& packed,
                     const Bytes& original);

// Writes bits most significant first (the LZH family) or least significant first
// (deflate), to craft streams by hand.
class BitWriter {
public:
    explicit BitWriter(bool msbFirst) : msbFirst_(msbFirst) {}
    BitWriter& Put(unsigned count, std::uint32_t value);
    // Appends whole bytes, after padding to a byte boundary.
    BitWriter& Align();
    Bytes Finish() { return Align(), bytes_; }

private:
    bool msbFirst_;
    Bytes bytes_;
    unsigned used_ = 8; // bits used in the last byte
};

// The codecs over memory, with the status and everything the sink received.
struct Coded {
    CodecStatus status;
    Bytes data;
};
Coded DecodeLzh(const LzhParams& params, const Bytes& packed, std::uint64_t size);
Coded DecodeLh1(const Bytes& packed, std::uint64_t size);
Coded EncodeLzh(const LzhEncodeParams& params, const Bytes& data, CodecHooks& hooks,
                VectorSink sink = {});

// Offset of the deflate data in a gzip file (after the first member's header).
std::size_t GzipDataOffset(const Bytes& gz);

} // namespace qm::testing
