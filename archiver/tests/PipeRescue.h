#pragma once
// A guard for tests that hand a named pipe to code that must not wait on it: once the
// test's patience has run out, a helper thread keeps opening the pipe for writing and
// closing it again, which frees an open or a read blocked on its other end. The test
// then goes on and fails on Fired() instead of hanging.
#include "platform/testing/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace qm::testing {

class PipeRescue {
public:
    explicit PipeRescue(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PipeRescue() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeRescue(const PipeRescue&) = delete;
    PipeRescue& operator=(const PipeRescue&) = delete;

    // True once the patience ran out and the pipe had to be fed.
    bool Fired() const { return fired_; }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, kPatience, [this] { return done_; })) return;
        fired_ = true;
        // A reader waiting in its open already counts as one, so this open does not
        // wait; the close then ends that reader's reads.
        while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            const int handle = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0) ::close(handle);
        }
    }

    const std::filesystem::path pipe_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace qm::testing
