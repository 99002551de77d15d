#pragma once
// TfrmVornLook: one look-up run at a time for one site. It reads the site's unresolved
// visitor addresses, hands them out to a pool of TMyThread workers, stores each host
// name with its country code and region in IPMain, and reports progress to the
// caller's window. Ostwind shows no window: this is the look-up window without its
// face, driven on the thread that runs the Qt event loop.
//
// Only that thread writes the tables and sends progress; the workers only resolve.
// Nothing waits for the receiver: texts go out without blocking and a stop asked for
// in a reply takes effect when that reply arrives. The steps at the start of the run
// and its last texts follow when the texts before them have been answered, so a
// receiver that does not answer holds up only this run.
// Results are committed in batches (kCommitEvery results or kCommitInterval, and when
// the run is interrupted or ends). A temporary name-service failure leaves its address
// unresolved for a later run; a failed look-up that is final is stored as data.
#include "revdns/lookup/CountryTable.h"
#include "revdns/lookup/MyThread.h"
#include "revdns/lookup/SiteTables.h"
#include "revdns/protocol/ProgressSender.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::size_t kCommitEvery = 1000;
inline constexpr std::chrono::milliseconds kCommitInterval{250};

class TfrmVornLook {
public:
    // mdm: the program's country table; programFolder holds "Sites" and "DataMain".
    TfrmVornLook(TMDM& mdm, std::filesystem::path programFolder,
                 QDBusConnection bus = QDBusConnection::sessionBus());
    // Interrupts, stops and waits for the workers, and commits what they stored.
    ~TfrmVornLook();
    TfrmVornLook(const TfrmVornLook&) = delete;
    TfrmVornLook& operator=(const TfrmVornLook&) = delete;

    // The site whose Data folder is read; field 1 of every progress text.
    std::string Site;
    // "Interactive" reads the traffic table complete, anything else ip.
    std::string SiteType;
    // How long a write waits for another program's lock on IPMain.
    std::chrono::milliseconds BusyTimeout = platform::Database::kDefaultBusyTimeout;

    // The receiver of the progress texts: a window handle in the program on receiverBus.
    void SetTargetWindow(QString receiverBus, std::uint32_t handle);
    // The handle the progress texts carry as their sender.
    std::uint32_t Handle() const { return handle_; }

    // Sets up a run with ThreadCount workers (Site set first). Throws std::out_of_range
    // for a negative count, std::invalid_argument for a site name that would leave its
    // folder, and std::logic_error while a run is under way.
    void Prepare(int threadCount);
    // The cap on addresses handed out in the run (none for 0 or less).
    void SetIPsToDo(int ipsToDo) { ipsToDo_ = ipsToDo; }

    // Starts the prepared run and returns at once; onEnd is called from the event loop
    // when the last worker has ended and every progress text has been answered, with
    // the first error in storing results (null when there was none). Throws what made
    // the start fail (nothing written, no worker started; onEnd is then not called).
    void Start(std::function<void(std::exception_ptr)> onEnd);
    // Start, then runs the event loop until the run ends, and throws its error. When the
    // application quits its event loops, it returns with the run still going; destroying
    // the run then stops it.
    void ShowModal();

    // Stops handing out addresses; every look-up under way is still stored.
    void btnInterruptClick();
    // Interrupts, stops and waits for the workers, commits, and tells the receiver;
    // done() runs when the receiver has answered. Destroying the run afterwards sends
    // nothing more.
    void Stop(std::function<void()> done);

    bool Running() const { return running_; }
    bool Interrupted() const { return interrupted_; }
    std::int64_t TotalCount() const { return totalCount_; }
    std::int64_t DoneCount() const { return doneCount_; }
    std::int64_t ThreadsRunning() const { return threadsRunning_; }

private:
    void btnStartClick();
    void StartThreads();
    std::optional<std::string> GetNextIP();
    void Drain();
    void HandleResult(const WorkerPost& result);
    void StoreResult(const std::string& ip, const std::string& name);
    void Finish(std::size_t index);
    void UpdateThreadCount();
    void CommitResults();
    void RecordError(std::exception_ptr error);
    void SetStatus(std::string_view text);
    // Sends a progress text without waiting for its reply; a reply of ReplyInterrupt
    // interrupts the run when it arrives.
    void SendStatus(int code, std::string_view rest);
    // Runs then() when every text sent so far has been answered.
    void AfterReplies(std::function<void()> then);
    // The same for a step of the run, which a Stop in between drops.
    void NextStep(std::function<void()> step);
    void IdleNoop();
    void Close();
    void End();
    void StopThreads();

    TMDM& mdm_;
    const std::filesystem::path programFolder_;
    QDBusConnection bus_;
    const std::uint32_t handle_;
    std::optional<ProgressSender> sender_;
    std::filesystem::path dataFolder_;
    std::int64_t ipsToDo_ = 0;

    // Run state.
    int threadCount_ = 0;
    bool running_ = false;
    bool interrupted_ = false;
    bool ending_ = false;  // the run's last texts are under way
    bool stopped_ = false; // Stop has been called: the run takes no more steps
    std::int64_t issuedCount_ = 0;
    std::int64_t totalCount_ = 0;
    std::int64_t doneCount_ = 0;
    std::int64_t threadsRunning_ = 0;
    std::vector<std::string> addresses_; // the first IPSToDo addresses
    std::size_t nextAddress_ = 0;
    std::optional<IPMainWriter> writer_;
    std::exception_ptr error_;
    std::chrono::steady_clock::time_point lastNoop_{};
    std::function<void(std::exception_ptr)> onEnd_;

    // Receives the workers' wake-ups and the timers on the event loop's thread.
    QObject context_;
    QTimer commitTimer_;
    QMetaObject::Connection idleConnection_;
    WorkerOutbox outbox_;
    // Last: destroyed (terminated and waited for) before everything they post to.
    std::vector<std::unique_ptr<TMyThread>> workers_;
};

} // namespace qm
