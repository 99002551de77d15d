#pragma once
// TMyThread: one worker of a look-up run. It owns a TResolv and does blocking reverse
// look-ups in its own thread, at a priority one below normal. Each result goes to the
// run's main thread through the WorkerOutbox, and the worker waits until the main
// thread answers with its next address (or none).
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm {

struct WorkerPost {
    enum class Kind { Result, Finished };
    Kind kind = Kind::Result;
    std::size_t index = 0; // the worker's slot
    // A result: the address, the resolver's ErrorCode and ErrorText, and the host name
    // (empty unless the look-up succeeded).
    std::string ip;
    int errorCode = 0;
    std::string errorText;
    std::string hostName;
};

// What the workers hand to the main thread, in the order they hand it.
class WorkerOutbox {
public:
    // wake runs on a worker's thread when the box stops being empty; it must make the
    // main thread call Take.
    explicit WorkerOutbox(std::function<void()> wake) : wake_(std::move(wake)) {}
    void Post(WorkerPost post);
    std::vector<WorkerPost> Take();

private:
    std::function<void()> wake_;
    std::mutex lock_;
    std::vector<WorkerPost> posts_;
};

class TMyThread {
public:
    // Starts the thread suspended: it begins with ip (none: no work) on Resume.
    // Throws std::system_error when no thread can be made.
    TMyThread(std::size_t index, std::optional<std::string> ip, WorkerOutbox& outbox);
    // Terminate, then WaitFor.
    ~TMyThread();
    TMyThread(const TMyThread&) = delete;
    TMyThread& operator=(const TMyThread&) = delete;

    std::size_t Index() const { return index_; }
    void Resume();
    // The answer to the worker's last result: its next address, or none to finish.
    void SetNextIP(std::optional<std::string> ip);
    // The worker stops at its next step: a look-up under way is finished, its result
    // dropped. It still posts Finished.
    void Terminate();
    // Waits until the thread has ended.
    void WaitFor();

private:
    void Execute();
    // Waits for Resume or SetNextIP; the address to work on, none to stop.
    std::optional<std::string> NextWork();

    const std::size_t index_;
    WorkerOutbox& outbox_;
    std::mutex lock_;
    std::condition_variable signal_;
    bool ready_ = false; // resumed, or the last result answered
    bool terminated_ = false;
    std::optional<std::string> ip_;
    std::thread thread_; // last: runs on the fields above
};

} // namespace qm
