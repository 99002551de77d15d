#pragma once
// TaskRunLoop: the scheduler's timer-driven run loop, owned by the main window. Every
// 15 s while the scheduler is switched on it walks Schedule.DB in key order and runs
// each due task (site lock, next run time, running mark, run header, task runner,
// result line). Also the operator's "Start now" and Stop, WM_NEXTTASK, and the
// receiver of the components' progress texts.
//
// One task runs at a time: a tick, WM_NEXTTASK or pass request that arrives while a
// task runs (the runner lets events run) becomes one pass after it, and "Start now"
// is refused then. Every table write touches only its one field of the running task.
#include "revdns/protocol/ProgressSink.h"
#include "scheduler/DMSched.h"
#include "scheduler/OutsideComponents.h"
#include "scheduler/TarnmodWindow.h"
#include "scheduler/TaskRunner.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm {

inline constexpr unsigned kWMNextTask = 0x463;
inline constexpr unsigned kWMRunSchedule = 0x464;
inline constexpr int kScheduleInterval = 15000;
inline constexpr int kFirstTickInterval = 1000;

class TaskRunLoop : public QObject {
    Q_OBJECT

public:
    // The progress sink is exported on bus (when connected) as the main window's handle.
    TaskRunLoop(TDMSched& dm, TarnmodWindow& window, OutsideComponents& components,
                QDBusConnection bus, std::function<DateTime()> now = &Now,
                QObject* parent = nullptr);

    QTimer& Timer1() { return timer1_; }
    TaskRunner& Runner() { return runner_; }
    ProgressSink& Sink() { return sink_; }

    void Timer1Timer();
    // WM_RUNSCHEDULE: one pass now, or one after the task that runs.
    void WMRunSchedule();
    void WMNextTask();
    void ActionStartNowExecute();
    void btnStopClick() { stopFlag_ = true; }
    // A progress text of a component; the reply (1 while the stop flag is set).
    int WMCopyData(const std::string& text);
    // Window messages arriving on the bus: 0x463 and 0x464 here, others to OnMessage.
    void WindowMessage(unsigned message);
    std::function<void(unsigned)> OnMessage;

    // For the program's end: the running task is asked to stop, its run ends as a
    // Stop ends it, no further pass begins, and the ends of earlier runs that a table
    // did not take yet are written, when it takes them now.
    void StopForExit();
    // Ends of runs that a table did not take yet; written again before every pass.
    std::size_t UnrecordedEnds() const { return unrecorded_.size(); }

    bool StopFlag() const { return stopFlag_; }
    bool RunFromTimer() const { return runFromTimer_; }
    bool TaskRunning() const { return busy_; }

    // These act on the running task; nothing when none runs.
    void RecordRun();
    // The run header and `message` to the log, then the end of the run: LastDateRun
    // stamped, the running mark cleared, the site unlocked.
    void FinishRun(const std::string& message, const std::string& site);
    void SetTaskRunning(bool running);
    void NotifyMainProgram();
    void AddStatusLine(std::string_view text);
    void SetStatus(std::string_view text);
    bool LockSelectedSite(const std::string& site);
    bool HasSelectedTask();

private:
    enum class Pending { None, Pass, Tick };
    enum class Outcome { Skipped, Ran, EndPass };
    void RunPass();
    Outcome PassTask(const ScheduleTask& task, bool siteExists);
    void SkipTask(const std::string& line);
    // A use of a table during a run (a write of the running task, the grid read
    // again); a failure is a line in the memo, never a box, and the run goes on, so that
    // every run that began ends with its lock released. False after a failure.
    bool TryTable(const std::function<void()>& use);
    void RequestLater(Pending kind);
    // After a run: the pass or tick asked for meanwhile; when the program ends, the
    // ends still to be written instead.
    void RunPending();

    // What the end of a run writes: LastDateRun (timer runs only), Status cleared and
    // the site unlocked; each part is done once.
    struct RunEnd {
        std::int64_t dummy = 0;
        std::optional<DateTime> lastDateRun;
        std::string site;
        bool taskDone = false;
        bool siteDone = false;
    };
    // Writes what is left of `end`; returns the failure in words, empty when all is
    // written.
    std::string WriteRunEnd(RunEnd& end);
    // Writes the end of the current run; what a table refuses is said in the memo and
    // the log and kept for the next pass.
    void EndRun(std::optional<DateTime> lastDateRun, const std::string& site);
    // Before a pass, and at the program's end (when no task runs any more).
    void WriteUnrecordedEnds(bool atExit);
    void WriteRunHeader(DateTime now);

    TDMSched& dm_;
    TarnmodWindow& window_;
    OutsideComponents& components_;
    std::function<DateTime()> now_;
    ProgressSink sink_;
    TaskRunner runner_;
    QTimer timer1_;
    bool stopFlag_ = false;
    bool runFromTimer_ = false;
    bool busy_ = false;
    bool ending_ = false;
    std::vector<RunEnd> unrecorded_;
    Pending pending_ = Pending::None;
    // The running task as it was read when its run began.
    std::optional<ScheduleTask> current_;
};

} // namespace qm
