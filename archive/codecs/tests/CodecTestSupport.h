#pragma once
// Helpers of the LZH codec tests: peers run over files, and just enough of the LHA and
// ARJ containers to cut packed streams out of peer archives and to wrap ours for the
// peers.
#include "archive/codecs/tests/CodecTestData.h"
#include "archive/codecs/LzhDecoder.h"
#include "archive/codecs/LzhEncoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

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
