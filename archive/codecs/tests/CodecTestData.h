#pragma once
// Helpers of the codec tests: sinks and hooks that record or misbehave on purpose,
// test data, and a bit writer to craft packed streams by hand.
#include "archive/codecs/CodecIo.h"

#include <cstdint>
#include <filesystem>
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
// data deflated by zlib in one call (windowBits -15: raw; 31: a gzip file).
Bytes Deflated(const Bytes& data, int level, int windowBits, int strategy);
Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& data);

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

} // namespace qm::testing
