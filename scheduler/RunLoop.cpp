/*
 * Runs scheduled tasks from a timer: a tick starts a pass over the task table, which runs each due
 * task under its site's lock and then records the run's end. Events keep running during a task, so
 * busy_ guards the loop; requests that arrive meanwhile gather in pending_, and RunPending queues
 * them afterwards. stopFlag_ joins the Stop button, the replies to progress texts and the end of a
 * pass. Run ends that a table refuses wait in unrecorded_ for a later try.
 */
#include "scheduler/RunLoop.h"

#include "revdns/protocol/ProgressText.h"
#include "scheduler/NextRun.h"
#include "scheduler/SchedLog.h"
#include "scheduler/StatusDisplay.h"

#include <algorithm>
#include <limits>
#include <set>

namespace qm {

namespace {
// Most tasks asked for in one read. With 600 tasks and none due, a pass reads 256, 256 and 88, and
// a fourth, empty read ends it.
constexpr int kPassBatch = 256;

// While true, a task is running.
class BusyScope {
public:
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    // Clears the flag on every way out, exceptions included. It sets false instead of restoring
    // the old value, so scopes must not be nested; callers check busy_ first.
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};
} // namespace

// The runner takes now_ and the sink's handle, so both members must stay declared before runner_.
// The timer only gets its interval here; it is not started.
TaskRunLoop::TaskRunLoop(TDMSched& dm, TarnmodWindow& window, OutsideComponents& components,
                         QDBusConnection bus, std::function<DateTime()> now, QObject* parent)
    : QObject(parent), dm_(dm), window_(window), components_(components), now_(std::move(now)),
      sink_(std::move(bus)), runner_(dm, window, components, now_, sink_.Handle()) {
    timer1_.setInterval(kScheduleInterval);
    connect(&timer1_, &QTimer::timeout, this, &TaskRunLoop::Timer1Timer);
    sink_.OnCopyData = [this](std::uint32_t, const std::string& text) { return WMCopyData(text); };
    runner_.Ending = [this] { return ending_; };
}

void TaskRunLoop::Timer1Timer() {
    // The interval itself marks a first tick: a timer set to 1000 ms goes over to 15000 ms here,
    // and later ticks pass this branch by.
    if (timer1_.interval() == kFirstTickInterval) {
        timer1_.stop();
        timer1_.setInterval(kScheduleInterval);
        timer1_.start();
    }
    // A pass that finishes after StopForExit starts the timer again, so late ticks have to be
    // turned away here.
    if (ending_) return;
    // Comes before the switch is checked, so leftover run ends are written even while the
    // scheduler is switched off.
    if (!busy_) WriteUnrecordedEnds(false);
    if (!window_.SchedStarted()) return;
    if (busy_) {
        RequestLater(Pending::Tick);
        return;
    }
    // Stopped for the length of the pass; the start below counts a full interval from the pass's
    // end, however long the tasks took.
    timer1_.stop();
    stopFlag_ = false;
    runFromTimer_ = true;
    RunPass();
    timer1_.start();
}

void TaskRunLoop::WMRunSchedule() {
    if (ending_) return;
    if (busy_) {
        RequestLater(Pending::Pass);
        return;
    }
    // The scheduler's switch is not looked at here, because RunPass checks it before each task.
    RunPass();
}

// A pass walks the table from its first task, so the position of the task that ran
// is not needed to go on after it.
void TaskRunLoop::WMNextTask() {
    if (busy_) {
        RequestLater(Pending::Pass);
        return;
    }
    // Queued, so the pass begins from the event loop after the sender of the message has returned.
    QTimer::singleShot(0, this, &TaskRunLoop::WMRunSchedule);
}

void TaskRunLoop::WindowMessage(unsigned message) {
    if (message == kWMNextTask)
        WMNextTask();
    else if (message == kWMRunSchedule)
        QTimer::singleShot(0, this, &TaskRunLoop::WMRunSchedule);
    else if (OnMessage)
        OnMessage(message);
}

void TaskRunLoop::RequestLater(Pending kind) {
    // Relies on the order None < Pass < Tick: the stronger request stays, whichever came first,
    // and repeated ones merge. Tick then Pass leaves Tick, which also resets the stop flag when it
    // runs.
    pending_ = std::max(pending_, kind);
}

void TaskRunLoop::StopForExit() {
    // ending_ keeps new passes from starting, while stopFlag_ reaches the task already running
    // through the reply of WMCopyData.
    ending_ = true;
    stopFlag_ = true;
    timer1_.stop();
    // Else once the running task's run has ended (RunPending).
    if (!busy_) WriteUnrecordedEnds(true);
}

void TaskRunLoop::RunPending() {
    // Emptied before anything is queued, so each request is served once. The calls below go
    // through the event loop, which lets the current pass return before the next begins.
    const Pending kind = std::exchange(pending_, Pending::None);
    if (ending_) {
        WriteUnrecordedEnds(true);
        return;
    }
    if (kind == Pending::Tick)
        QTimer::singleShot(0, this, &TaskRunLoop::Timer1Timer);
    else if (kind == Pending::Pass)
        QTimer::singleShot(0, this, &TaskRunLoop::WMRunSchedule);
}

void TaskRunLoop::RunPass() {
    window_.ClearDisplayMemo();
    dm_.ReopenReplacedTables();
    WriteUnrecordedEnds(false);
    try {
        // Tasks and site names are read a batch at a time; after a run, which lets
        // events run, the tables are read again from the next task on.
        std::int64_t last = std::numeric_limits<std::int64_t>::min();
        std::vector<ScheduleTask> batch;
        std::set<std::string> sites;
        std::size_t next = 0;
        while (true) {
            // True at the start, at a batch's end and after a run. With keys 5, 8 and 12 read and
            // 8 just run, last is 8, so 12 is read afresh with the changes made during that run.
            if (next == batch.size()) {
                batch = dm_.ReadTasksAfter(last, kPassBatch);
                const auto names = dm_.ReadSiteNames();
                sites = {names.begin(), names.end()};
                next = 0;
            }
            if (batch.empty()) {
                window_.SetTaskGridEnabled(true);
                break;
            }
            const ScheduleTask& task = batch[next++];
            last = task.Dummy;
            // Checked for each task, since events handled during the previous run may have
            // switched the scheduler off or begun the exit.
            if (!window_.SchedStarted() || ending_) break;
            const Outcome outcome = PassTask(task, sites.contains(task.Description));
            if (outcome == Outcome::EndPass) break;
            // Only the index moves, because task still refers into batch; the refill waits for the
            // next turn of the loop.
            if (outcome == Outcome::Ran) next = batch.size();
        }
    } catch (const std::exception& error) {
        AddStatusLine(" => Error: " + OneLine(error.what()));
    }
    // Outside the try block, so requests made during a run are still served when a table error
    // ended the pass.
    RunPending();
}

void TaskRunLoop::SkipTask(const std::string& line) {
    // Despite the name, a run's result line is written through here too.
    AddStatusLine(line + "\r");
    window_.AppendDisplayMemo("");
}

TaskRunLoop::Outcome TaskRunLoop::PassTask(const ScheduleTask& task, bool siteExists) {
    const std::string& site = task.Description;
    AddStatusLine("Started " + site + " - " + task.TaskDescription);
    if (!siteExists) {
        SkipTask(" => Error: Site " + site + " does not exist in Quillmark");
        return Outcome::Skipped;
    }
    if (!task.ScheduleActive) {
        SkipTask(" => Task is inactive");
        return Outcome::Skipped;
    }
    // One moment serves both the due check and the next run time, so the two cannot disagree.
    const DateTime now = now_();
    if (!IsDue(task, now)) {
        SkipTask(" => Time has not arrived yet");
        return Outcome::Skipped;
    }
    // The lock is taken last, so a skipped task holds none. From here on both returns go through
    // FinishRun, which releases it.
    if (!dm_.LockSite(site)) {
        SkipTask(" => Error: Could not lock site");
        return Outcome::Skipped;
    }
    BusyScope busy(busy_);
    // A copy, set before the calls below: RecordRun, SetTaskRunning and FinishRun do nothing
    // without it.
    current_ = task;
    // This run's end replaces an end of an earlier run that is still to be written.
    std::erase_if(unrecorded_, [&](const RunEnd& end) { return end.dummy == task.Dummy; });
    NotifyMainProgram();
    // Stored before the run, so the new time is already in the table if the run is cut short.
    TryTable([&] { dm_.WriteNextRunAt(task.Dummy, AdvanceNextRunAt(task, now)); });
    SetTaskRunning(true);
    window_.ReleaseStopButton();
    RecordRun();
    const bool ran = runner_.RunTask(site, task);
    SetStatus("Ready");
    // Tested before the result is reported, so a stopped run is never logged as completed. EndPass
    // leaves the remaining tasks to a later pass.
    if (stopFlag_) {
        FinishRun("Warning - Scheduled task interrupted by operator", site);
        return Outcome::EndPass;
    }
    FinishRun("Run completed", site);
    SkipTask(ran ? " => Run Completed" : " => Run failed: see the run log");
    // A failed run counts as Ran as well: events ran either way, so the batch is out of date.
    return Outcome::Ran;
}

// Runs the selected task at once, whether or not it is due or active. The timer rests meanwhile
// and is started again on each way out after it was stopped.
void TaskRunLoop::ActionStartNowExecute() {
    if (busy_) return;
    window_.ClearDisplayMemo();
    timer1_.stop();
    std::optional<ScheduleTask> task;
    try {
        if (HasSelectedTask()) task = dm_.ReadTask(*window_.SelectedTask());
    } catch (const std::exception& error) {
        window_.ShowMessage(error.what());
        AddStatusLine("Error: " + OneLine(error.what()));
    }
    if (!task) {
        timer1_.start();
        return;
    }
    window_.ReleaseStopButton();
    const std::string site = task->Description;
    if (!LockSelectedSite(site)) {
        AddStatusLine("Error: Could not lock the site");
        timer1_.start();
        return;
    }
    {
        // The block closes before RunPending, so busy_ is false again by then.
        BusyScope busy(busy_);
        current_ = task;
        stopFlag_ = false;
        AddStatusLine("Running task for site: " + site);
        SetTaskRunning(true);
        // Set before the run, as it keeps the progress texts of a manual run out of the log.
        runFromTimer_ = false;
        runner_.RunTask(site, *task);
        // No date is passed, so a manual run leaves LastDateRun as it was.
        EndRun(std::nullopt, site);
        AddStatusLine("Completed task for site: " + site);
        SetStatus("Ready");
    }
    timer1_.start();
    RunPending();
}

bool TaskRunLoop::TryTable(const std::function<void()>& use) {
    try {
        use();
        return true;
    } catch (const std::exception& error) {
        AddStatusLine(" => Error: " + OneLine(error.what()));
        return false;
    }
}

void TaskRunLoop::RecordRun() {
    if (!current_) return;
    const DateTime now = now_();
    // The start time stands in until FinishRun overwrites it with the end time.
    TryTable([&] { dm_.WriteLastDateRun(current_->Dummy, now); });
    WriteRunHeader(now);
}

void TaskRunLoop::WriteRunHeader(DateTime now) {
    // The previous line already ended in CR LF, so the leading one puts an empty line before each
    // header.
    WriteSchedLog(dm_.ProgramFolder(), "\r\n" + SchedLogTimestamp(now) + "Site: " +
                                           current_->Description + " " + current_->OutputTo +
                                           " " + current_->ResultsTo + " ");
}

void TaskRunLoop::FinishRun(const std::string& message, const std::string& site) {
    if (!current_) return;
    // The closing header and LastDateRun share this moment, so log and table agree.
    const DateTime now = now_();
    WriteRunHeader(now);
    WriteSchedLog(dm_.ProgramFolder(), message);
    EndRun(now, site);
    NotifyMainProgram();
}

std::string TaskRunLoop::WriteRunEnd(RunEnd& end) {
    std::string why;
    // The two parts fail separately. If the status is written but the unlock refused, taskDone
    // stays true and the next call only unlocks.
    if (!end.taskDone) {
        try {
            if (end.lastDateRun) dm_.WriteLastDateRun(end.dummy, *end.lastDateRun);
            dm_.WriteStatus(end.dummy, "");
            end.taskDone = true;
        } catch (const std::exception& error) {
            why = OneLine(error.what());
        }
    }
    if (!end.siteDone) {
        std::string siteWhy;
        // A site that is gone, or tables that are closed, have nothing left to unlock.
        end.siteDone = dm_.UnlockSite(end.site, &siteWhy) || siteWhy.empty();
        // The task table's failure, being the first, is the one reported.
        if (why.empty()) why = siteWhy;
    }
    return why;
}

void TaskRunLoop::EndRun(std::optional<DateTime> lastDateRun, const std::string& site) {
    if (!current_) return;
    RunEnd end{current_->Dummy, lastDateRun, site};
    const std::string why = WriteRunEnd(end);
    if (!why.empty()) {
        WriteSchedLog(dm_.ProgramFolder(), "Error: the end of this run could not be recorded: " +
                                               why + ". It is recorded once the table is free.");
        AddStatusLine(" => Error: " + why);
    }
    window_.SetTaskGridEnabled(true);
    // A task table that refused the end would only be waited for again.
    if (end.taskDone) TryTable([&] { window_.RefreshTaskGrid(); });
    // Moved from only now, because taskDone is still read above.
    if (!why.empty()) unrecorded_.push_back(std::move(end));
}

void TaskRunLoop::WriteUnrecordedEnds(bool atExit) {
    if (unrecorded_.empty()) return;
    std::size_t recorded = 0;
    {
        // Tried again at every pass, so a table still held is not waited for then; at
        // the program's end it is, once.
        std::optional<TDMSched::NoWaitScope> noWait;
        if (!atExit) noWait.emplace(dm_);
        recorded = std::erase_if(unrecorded_, [&](RunEnd& end) {
            const std::string why = WriteRunEnd(end);
            const std::string site = SchedLogTimestamp(now_()) + "Site: " + end.site;
            // A failure before the exit is not logged again: EndRun has told it once, and a table
            // held for an hour would otherwise add some 240 lines.
            if (why.empty())
                WriteSchedLog(dm_.ProgramFolder(),
                              site + " - the end of its last run is now recorded");
            else if (atExit)
                WriteSchedLog(dm_.ProgramFolder(),
                              site + " - the end of its last run could not be recorded before "
                                     "the scheduler ended: " + why);
            return why.empty();
        });
    }
    if (recorded > 0) TryTable([&] { window_.RefreshTaskGrid(); });
}

void TaskRunLoop::SetTaskRunning(bool running) {
    if (!current_) return;
    const bool written =
        TryTable([&] { dm_.WriteStatus(current_->Dummy, running ? "Running" : ""); });
    window_.SetTaskGridEnabled(!running);
    // Skipped after a refused write, as reading the grid would meet the same table.
    if (written) TryTable([&] { window_.RefreshTaskGrid(); });
}

void TaskRunLoop::NotifyMainProgram() {
    components_.NotifyMainProgram();
}

void TaskRunLoop::AddStatusLine(std::string_view text) {
    // The member hides the free function of the same name, hence the qualifier.
    qm::AddStatusLine(window_, now_(), text);
}

void TaskRunLoop::SetStatus(std::string_view text) {
    qm::SetStatus(window_, text);
}

bool TaskRunLoop::LockSelectedSite(const std::string& site) {
    // Unlocking first keeps a lock left on the site from refusing the operator's start.
    dm_.UnlockSite(site);
    std::string why;
    if (dm_.LockSite(site, &why)) return true;
    // A refusal without a reason means a locked or a missing site; looking the site up tells
    // which.
    if (why.empty()) {
        try {
            why = "Site " + site +
                  (dm_.FindSite(site) ? " is locked" : " does not exist in Quillmark");
        } catch (const std::exception& error) {
            why = error.what();
        }
    }
    window_.ShowMessage(why);
    return false;
}

bool TaskRunLoop::HasSelectedTask() {
    if (window_.SelectedTask()) return true;
    window_.ShowMessage("No task selected");
    return false;
}

int TaskRunLoop::WMCopyData(const std::string& text) {
    // Fixed before events run, so a stop flag set during ProcessEvents is answered with the next
    // progress text.
    const int reply = stopFlag_ ? ReplyInterrupt : 0;
    components_.NoteProgress();
    window_.ProcessEvents();
    std::function<void(const std::string&)> logLine;
    if (runFromTimer_)
        logLine = [this](const std::string& line) { WriteSchedLog(dm_.ProgramFolder(), line); };
    ShowProgressText(window_, text, logLine);
    return reply;
}

} // namespace qm
