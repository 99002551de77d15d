#pragma once
// Writes blocks to an open file on a thread of its own, so that the caller can go on
// producing the next ones meanwhile. Each block is copied into one of a few buffers
// that take turns; Write waits while all of them are queued. Only the writes run on
// the other thread: no event, counter or engine state is touched there.
#include "platform/PosixFile.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class QueuedFileWriter {
public:
    explicit QueuedFileWriter(platform::FileHandle handle);
    ~QueuedFileWriter(); // waits for the queued blocks
    QueuedFileWriter(const QueuedFileWriter&) = delete;
    QueuedFileWriter& operator=(const QueuedFileWriter&) = delete;

    // Queues a copy of the block. False once a write has failed; nothing more is then
    // written.
    bool Write(const void* data, std::size_t size);
    // Waits until every queued block is written; false when a write failed.
    bool Finish();
    // Whether the failed write found the disk full.
    bool DiskFull() const { return diskFull_; }

private:
    void Run();

    static constexpr std::size_t kBuffers = 4;

    platform::FileHandle handle_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> buffers_[kBuffers];
    std::size_t first_ = 0;  // the oldest queued buffer
    std::size_t queued_ = 0; // buffers waiting or being written
    bool failed_ = false;
    bool diskFull_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace qm
