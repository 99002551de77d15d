/*
 * Cleans up after a scheduler that ended during a run: each task still marked running has its site
 * unlocked, its status emptied and a warning logged.
 */
#include "scheduler/RunMarks.h"

#include "scheduler/SchedLog.h"

namespace qm {

int ClearLeftRunMarks(TDMSched& dm, DateTime now) {
    int cleared = 0;
    for (const ScheduleTask& task : dm.ReadRunningTasks()) {
        std::string why;
        // False without a reason means nothing was left to unlock. Unlocking precedes the status
        // write, so after a throw the task is still marked and the next call finds it again.
        if (!dm.UnlockSite(task.Description, &why) && !why.empty()) throw std::runtime_error(why);
        dm.WriteStatus(task.Dummy, "");
        WriteSchedLog(dm.ProgramFolder(),
                      SchedLogTimestamp(now) + "Site: " + task.Description +
                          " - Warning - Scheduled task interrupted: the scheduler ended during "
                          "its run");
        ++cleared;
    }
    return cleared;
}

} // namespace qm
