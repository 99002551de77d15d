/*
 * Drives a look-up run as a chain of steps on the event loop. Prepare resets the state, Start
 * reads the addresses and the country table, and StartThreads makes the workers and sets them
 * going. From then on each post wakes Drain, which stores the result and answers with the next
 * address until GetNextIP has none left. When the last worker has finished, the closing texts go
 * out, the results are committed and onEnd_ is called. An interrupt makes GetNextIP return none,
 * so the run winds down along the same path, whereas Stop waits for the workers itself and drops
 * the remaining steps.
 */
#include "revdns/lookup/VornLook.h"

#include "platform/SiteName.h"
#include "platform/Text.h"
#include "revdns/protocol/ProgressText.h"
#include "revdns/protocol/WindowHandle.h"
#include "revdns/resolver/Resolv.h"
#include "revdns/resolver/WinSockErrors.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>

#include <stdexcept>
#include <system_error>
#include <utility>

namespace qm {

namespace {

// True for the resolver's failures that say nothing final about the address: try
// again, time-outs, network and system errors.
bool IsTemporaryLookupFailure(int errorCode) {
    switch (errorCode) {
    case 0:
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case kErrorNoInput:  // an empty address: never resolvable
    case kErrorBadInput: // too long, or holding a zero byte
        return false;
    default:
        // An unlisted code counts as temporary, so its address stays unresolved and is tried again
        // in a later run.
        return true;
    }
}

} // namespace

TfrmVornLook::TfrmVornLook(TMDM& mdm, std::filesystem::path programFolder, QDBusConnection bus)
    : mdm_(mdm), programFolder_(std::move(programFolder)), bus_(std::move(bus)),
      handle_(NewWindowHandle()), outbox_([this] {
          // The wake-up comes on a worker's thread; the queued call moves Drain to the thread of
          // context_.
          QMetaObject::invokeMethod(
              &context_, [this] { Drain(); }, Qt::QueuedConnection);
      }) {
    commitTimer_.setSingleShot(true);
    commitTimer_.setInterval(kCommitInterval);
    QObject::connect(&commitTimer_, &QTimer::timeout, &context_, [this] { CommitResults(); });
}

TfrmVornLook::~TfrmVornLook() {
    if (stopped_) return;
    btnInterruptClick();
    StopThreads();
}

void TfrmVornLook::Stop(std::function<void()> done) {
    // Set first, so steps already waiting for replies do nothing. done goes through AfterReplies
    // because NextStep would drop it.
    stopped_ = true;
    btnInterruptClick();
    StopThreads();
    AfterReplies(std::move(done));
}

void TfrmVornLook::SetTargetWindow(QString receiverBus, std::uint32_t handle) {
    sender_.emplace(bus_, std::move(receiverBus), handle, handle_);
    sender_->OnInterrupt = [this] {
        if (!interrupted_) btnInterruptClick();
    };
}

void TfrmVornLook::Prepare(int threadCount) {
    if (running_) throw std::logic_error("A look-up is already running for this object");
    if (threadCount < 0) throw std::out_of_range("Range check error: thread count below 0");
    const auto folder = platform::SiteDataFolder(programFolder_, Site);
    if (!folder) throw std::invalid_argument("Invalid site name: " + Site);
    // Clearing waits for workers that are left, so their last posts are in the box when Take
    // discards them. A stale post would index into the next run's workers_.
    workers_.clear();
    outbox_.Take();
    writer_.reset();
    dataFolder_ = *folder;
    threadCount_ = threadCount;
    totalCount_ = 0;
    doneCount_ = 0;
}

void TfrmVornLook::Start(std::function<void(std::exception_ptr)> onEnd) {
    if (running_) throw std::logic_error("A look-up is already running for this object");
    if (dataFolder_.empty()) throw std::logic_error("The look-up run is not prepared");
    onEnd_ = std::move(onEnd);
    try {
        btnStartClick();
    } catch (...) {
        onEnd_ = nullptr;
        throw;
    }
}

void TfrmVornLook::ShowModal() {
    QEventLoop loop;
    bool ended = false;
    std::exception_ptr error;
    Start([&](std::exception_ptr e) {
        error = std::move(e);
        ended = true;
        loop.quit();
    });
    if (!ended) loop.exec();
    if (!ended) {
        // The loop was quit from outside: onEnd_ refers to this function's locals and must not
        // outlive them.
        onEnd_ = nullptr;
        error = std::exchange(error_, nullptr);
    }
    if (error) std::rethrow_exception(error);
}

void TfrmVornLook::btnStartClick() {
    interrupted_ = false;
    ending_ = false;
    stopped_ = false;
    issuedCount_ = 0;
    error_ = nullptr;

    auto unresolved = ReadUnresolvedAddresses(dataFolder_, SiteType, ipsToDo_, BusyTimeout);
    totalCount_ = unresolved.total;
    addresses_ = std::move(unresolved.addresses);
    nextAddress_ = 0;
    mdm_.BasePath = programFolder_;
    mdm_.LoadCountryTable();
    writer_.emplace(dataFolder_, BusyTimeout);

    // Set after the reads and the opening of the writer, so a failure in those leaves no run
    // marked as running.
    running_ = true;
    idleConnection_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                       &QAbstractEventDispatcher::aboutToBlock, &context_,
                                       [this] { IdleNoop(); });
    SetStatus(kStatusStartingThreads);
    NextStep([this] { StartThreads(); });
}

void TfrmVornLook::StartThreads() {
    threadsRunning_ = 0;
    for (int i = 0; i < threadCount_; ++i) {
        // With five threads and three addresses, two workers get none and finish as soon as they
        // are resumed.
        auto ip = GetNextIP();
        try {
            workers_.push_back(
                std::make_unique<TMyThread>(workers_.size(), std::move(ip), outbox_));
        } catch (const std::system_error&) {
            RecordError(std::current_exception());
            break;
        }
        ++threadsRunning_;
        UpdateThreadCount();
    }
    // Workers made before an error are resumed too: each must run to post Finished and bring
    // threadsRunning_ down to 0.
    for (const auto& worker : workers_)
        worker->Resume();
    SetStatus(kStatusReverseLookup);
    NextStep([this] {
        // Without workers no Finish comes, so the ending starts here. If the workers have already
        // finished, ending_ stops a second one.
        if (threadsRunning_ == 0) UpdateThreadCount();
    });
}

std::optional<std::string> TfrmVornLook::GetNextIP() {
    if (interrupted_ || nextAddress_ >= static_cast<std::uint64_t>(totalCount_)) return {};
    // totalCount_ can exceed the size of addresses_, and this check keeps the index in range. With
    // 5 unresolved and a cap of 2, the third call makes issuedCount_ 3 and returns none.
    if (++issuedCount_ > ipsToDo_) return {};
    return addresses_[nextAddress_++];
}

// Runs on the event loop: nothing may escape, and every worker that posted a result
// must get its answer, or it would wait for ever.
void TfrmVornLook::Drain() {
    for (const auto& post : outbox_.Take()) {
        try {
            if (post.kind == WorkerPost::Kind::Result)
                HandleResult(post);
            else
                Finish(post.index);
        } catch (...) {
            RecordError(std::current_exception());
            if (post.kind == WorkerPost::Kind::Result) workers_[post.index]->SetNextIP({});
        }
    }
}

void TfrmVornLook::HandleResult(const WorkerPost& result) {
    if (platform::TrimView(result.errorText).empty())
        StoreResult(result.ip, result.hostName);
    else if (!IsTemporaryLookupFailure(result.errorCode))
        StoreResult(result.ip, " " + result.ip);
    workers_[result.index]->SetNextIP(GetNextIP());
}

void TfrmVornLook::StoreResult(const std::string& ip, const std::string& name) {
    if (error_) return; // storing has failed: the run only drains its workers
    const std::string code = CountryCodeOf(name);
    try {
        writer_->Store(ip, name, code, LookupRegion(mdm_, code));
    } catch (...) {
        RecordError(std::current_exception());
        return;
    }
    ++doneCount_;
    SendStatus(pcDnsDone, DnsDoneRest(Site, doneCount_, totalCount_));
    // The timer is not restarted while active, so a steady stream of results cannot keep putting
    // off the commit.
    if (writer_->Pending() >= kCommitEvery)
        CommitResults();
    else if (!commitTimer_.isActive())
        commitTimer_.start();
}

void TfrmVornLook::Finish(std::size_t index) {
    workers_[index]->WaitFor();
    // The slot is emptied, not erased, because the other workers' posts carry their index into
    // workers_.
    workers_[index].reset();
    --threadsRunning_;
    UpdateThreadCount();
}

// The run's last texts go out one by one, each when the texts before it have been
// answered, as its start does, so the caller has seen them all when the run ends.
void TfrmVornLook::UpdateThreadCount() {
    if (threadsRunning_ > 0) {
        SendStatus(pcDnsThreads, DnsThreadsRest(Site, threadsRunning_));
        return;
    }
    if (ending_) return;
    ending_ = true;
    NextStep([this] {
        SendStatus(pcDnsThreads, DnsThreadsRest(Site, 0));
        NextStep([this] {
            CommitResults();
            SetStatus(kStatusReady);
            NextStep([this] { Close(); });
        });
    });
}

void TfrmVornLook::CommitResults() {
    commitTimer_.stop();
    // There is no writer before the first start or after StopThreads, yet an interrupt can arrive
    // then.
    if (!writer_) return;
    try {
        writer_->Commit();
    } catch (...) {
        RecordError(std::current_exception());
    }
}

// Keeps the first error and interrupts the run. The interrupt commits, and a failure there leads
// back here, but interrupted_ is set by then, so it goes no deeper.
void TfrmVornLook::RecordError(std::exception_ptr error) {
    if (!error_) error_ = std::move(error);
    if (!interrupted_) btnInterruptClick();
}

void TfrmVornLook::btnInterruptClick() {
    interrupted_ = true;
    SetStatus(kStatusClosing);
    // Look-ups still under way are stored after this, and the timer or the closing step commits
    // them.
    CommitResults();
}

void TfrmVornLook::SetStatus(std::string_view text) {
    SendStatus(pcDnsStatus, DnsStatusRest(Site, text));
}

void TfrmVornLook::SendStatus(int code, std::string_view rest) {
    if (sender_) sender_->Post(code, rest);
}

void TfrmVornLook::AfterReplies(std::function<void()> then) {
    if (sender_)
        sender_->WhenAnswered(std::move(then));
    else
        then();
}

void TfrmVornLook::NextStep(std::function<void()> step) {
    AfterReplies([this, step = std::move(step)] {
        // Tested when the step runs, not when it is queued, so a Stop in between counts.
        if (!stopped_) step();
    });
}

void TfrmVornLook::IdleNoop() {
    if (!running_) return;
    // The loop may go idle many times in quick succession; this limits the texts to about one per
    // millisecond.
    if (std::chrono::steady_clock::now() - lastNoop_ < std::chrono::milliseconds(1)) return;
    SendStatus(pcDnsNoop, DnsNoopRest(Site));
    lastNoop_ = std::chrono::steady_clock::now();
}

void TfrmVornLook::Close() {
    running_ = false;
    commitTimer_.stop();
    QObject::disconnect(idleConnection_);
    // Queued, so End runs in a later pass of the event loop than the step that closed the run.
    QMetaObject::invokeMethod(
        &context_, [this] { End(); }, Qt::QueuedConnection);
}

void TfrmVornLook::End() {
    NextStep([this] {
        if (!onEnd_) return;
        // Emptied before the call, so onEnd can start another run without its new callback being
        // wiped.
        const auto onEnd = std::exchange(onEnd_, nullptr);
        onEnd(std::exchange(error_, nullptr));
    });
}

void TfrmVornLook::StopThreads() {
    SetStatus(kStatusStoppingThreads);
    // All are told to stop before the first wait, so look-ups under way finish side by side.
    for (const auto& worker : workers_)
        if (worker) worker->Terminate();
    workers_.clear(); // waits for each
    // Results not yet drained are dropped and their addresses stay unresolved; a Drain still
    // queued then finds nothing to match against the emptied workers_.
    outbox_.Take();
    CommitResults();
    writer_.reset();
    running_ = false;
    SetStatus(kStatusReady);
}

} // namespace qm
