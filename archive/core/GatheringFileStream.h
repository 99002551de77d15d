#pragma once
// A file stream that can gather its writes in memory and hand them to the file a
// block at a time. Writers put down a header, a few hundred bytes of data and go back
// to complete the header: gathered, a run of small entries costs one system call per
// block instead of several per entry.
#include "archive/core/Stream32.h"

#include <memory>

namespace qm {

class TGatheringFileStream : public TFileStream32 {
public:
    // Gathered bytes not yet written are dropped: FlushGathered (or the owner's commit)
    // writes them.
    ~TGatheringFileStream() override = default;

    std::int32_t Read(void* buffer, std::int32_t count) override;
    // A gathered write answers count at once; a failure shows at the flush.
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    // Room in the gathered block, while gathering, for less than a block, at the end of
    // what is gathered.
    std::uint8_t* WriteRoom(std::size_t count) override;
    void TakeRoom(std::size_t count) override;
    // Moves within the gathered block without writing it.
    std::int64_t Seek64(std::int64_t offset, int origin) override;
    std::int64_t GetSize() override;
    void SetSize64(std::int64_t newSize) override;
    // The handle, with everything gathered written through it first.
    platform::FileHandle Handle() override;

    // Writes what is gathered; raises EWriteError (msgDiskFull when the disk is full)
    // when the file does not take all of it.
    void FlushGathered();

protected:
    TGatheringFileStream() = default;
    // From now on writes are gathered; only for a file that nothing else writes.
    void StartGathering() { gathering_ = true; }
    // Forgets what is gathered, for a file about to be thrown away.
    void DropGathered() { used_ = cursor_ = 0; }

private:
    // The gathered block's room for size bytes at the position, the block written first
    // when they would not fit; nullptr when the position is not known.
    std::uint8_t* Room(std::size_t size);

    bool gathering_ = false;
    std::unique_ptr<std::uint8_t[]> block_;
    // The file offset of block_[0], the bytes gathered and the stream's position in them.
    std::int64_t blockAt_ = 0;
    std::size_t used_ = 0;
    std::size_t cursor_ = 0;
};

} // namespace qm
