#pragma once
// A compressor for a folder's data, which a cabinet stores in data blocks of at most
// 32 KiB unpacked (the compressors' frames). Frame takes each frame's bytes in order
// (every one but the last exactly kFrameSize); finished data blocks are appended to out,
// possibly some frames later; Finish ends the folder and hands out the rest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm::platform::cabinet {

inline constexpr std::size_t kFrameSize = 32768;

struct DataBlock {
    std::vector<std::uint8_t> packed;
    std::uint32_t size = 0; // unpacked
};

class FolderCodec {
public:
    virtual ~FolderCodec() = default;
    virtual void Frame(const std::uint8_t* data, std::size_t size, std::vector<DataBlock>& out) = 0;
    virtual void Finish(std::vector<DataBlock>& out) = 0;
};

// LZX with a window of 2^windowBits bytes (15-21).
std::unique_ptr<FolderCodec> MakeLzxCodec(int windowBits);
// Quantum with a window of 2^windowBits bytes (10-21); level (1-7) sets the search effort.
std::unique_ptr<FolderCodec> MakeQuantumCodec(int level, int windowBits);

} // namespace qm::platform::cabinet
