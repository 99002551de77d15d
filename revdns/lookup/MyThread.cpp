/*
 * Runs blocking look-ups on worker threads that trade one result for one address: a worker posts
 * its result, then sleeps in NextWork until SetNextIP answers. Both sides share ready_,
 * terminated_ and ip_ under lock_, and signal_ wakes the sleeper. The WorkerOutbox collects the
 * posts of the workers, and Finished is the last one from each.
 */
#include "revdns/lookup/MyThread.h"

#include "revdns/resolver/Resolv.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace qm {

namespace {

// One step below the priority of the thread that runs this.
void LowerThisThreadsPriority() {
    const auto self = static_cast<id_t>(::gettid());
    // -1 is also a valid nice value, so only errno tells a failure.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0) ::setpriority(PRIO_PROCESS, self, nice + 1);
}

} // namespace

void WorkerOutbox::Post(WorkerPost post) {
    bool wasEmpty;
    {
        std::lock_guard guard(lock_);
        wasEmpty = posts_.empty();
        posts_.push_back(std::move(post));
    }
    // Take empties the whole box, so three posts before it need one wake. Calling outside the lock
    // lets wake_ use the box.
    if (wasEmpty) wake_();
}

std::vector<WorkerPost> WorkerOutbox::Take() {
    std::lock_guard guard(lock_);
    return std::exchange(posts_, {});
}

TMyThread::TMyThread(std::size_t index, std::optional<std::string> ip, WorkerOutbox& outbox)
    : index_(index), outbox_(outbox), ip_(std::move(ip)), thread_([this] { Execute(); }) {}

TMyThread::~TMyThread() {
    Terminate();
    WaitFor();
}

void TMyThread::Resume() {
    {
        std::lock_guard guard(lock_);
        ready_ = true;
    }
    signal_.notify_one();
}

void TMyThread::SetNextIP(std::optional<std::string> ip) {
    {
        std::lock_guard guard(lock_);
        ip_ = std::move(ip);
        ready_ = true;
    }
    signal_.notify_one();
}

void TMyThread::Terminate() {
    {
        std::lock_guard guard(lock_);
        terminated_ = true;
    }
    signal_.notify_one();
}

void TMyThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

std::optional<std::string> TMyThread::NextWork() {
    std::unique_lock guard(lock_);
    signal_.wait(guard, [this] { return ready_ || terminated_; });
    ready_ = false;
    if (terminated_) return std::nullopt;
    // Emptying ip_ means that a Resume without a new address ends the worker.
    return std::exchange(ip_, std::nullopt);
}

void TMyThread::Execute() {
    LowerThisThreadsPriority();
    {
        TResolv resolver;
        resolver.SetAsync(false);
        for (auto ip = NextWork(); ip; ip = NextWork()) {
            resolver.Resolve(*ip);
            {
                std::lock_guard guard(lock_);
                if (terminated_) break;
            }
            const bool found = resolver.ErrorText().empty();
            outbox_.Post({WorkerPost::Kind::Result, index_, std::move(*ip), resolver.ErrorCode(),
                          resolver.ErrorText(), found ? resolver.HostName() : std::string()});
        }
    }
    outbox_.Post({WorkerPost::Kind::Finished, index_, {}, 0, {}, {}});
}

} // namespace qm
