/*
 * Hands blocks from a caller to a writing thread through a ring of buffers. Write fills the slot
 * behind the queued ones, and Run writes the oldest and then frees its slot. One mutex guards the
 * ring's counters and flags, and one condition variable wakes both sides. A failed write shows
 * only in a later Write or in Finish.
 */
#include "archive/core/QueuedFileWriter.h"

#include <cstring>

namespace qm {

QueuedFileWriter::QueuedFileWriter(platform::FileHandle handle)
    : handle_(handle), thread_([this] { Run(); }) {}

QueuedFileWriter::~QueuedFileWriter() {
    Finish();
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool QueuedFileWriter::Write(const void* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || queued_ < kBuffers; });
    if (failed_) return false;
    // With first_ 3 and queued_ 2 this is slot 1. Run moves first_ up and queued_ down together,
    // so the slot stays right while unlocked, provided only one thread calls Write.
    std::vector<std::uint8_t>& buffer = buffers_[(first_ + queued_) % kBuffers];
    lock.unlock();
    // The buffer is no longer queued, so the writing thread leaves it alone.
    buffer.resize(size);
    std::memcpy(buffer.data(), data, size);
    lock.lock();
    ++queued_;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool QueuedFileWriter::Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queued_ == 0; });
    return !failed_;
}

void QueuedFileWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || queued_ > 0; });
        if (queued_ == 0) return; // stopped with nothing left
        const std::vector<std::uint8_t>& buffer = buffers_[first_];
        const bool write = !failed_; // after a failure the rest is dropped
        lock.unlock();
        bool ok = true;
        bool full = false;
        if (write) {
            const auto size = static_cast<std::int64_t>(buffer.size());
            ok = platform::WriteFileHandle(handle_, buffer.data(), size) == size;
            // Asked right after the write, before another call can change the last error.
            full = !ok && platform::LastErrorIsDiskFull();
        }
        lock.lock();
        if (!ok) {
            failed_ = true;
            diskFull_ = full;
        }
        // Dropped blocks are counted off too; otherwise Finish would wait forever after a failure.
        first_ = (first_ + 1) % kBuffers;
        --queued_;
        changed_.notify_all();
    }
}

} // namespace qm
