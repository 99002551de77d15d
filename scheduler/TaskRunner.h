#pragma once
// TaskRunner: the work of one task for one site, started by the run loop or by "Start
// now": the site's folders, the breakdown server, the report period, the reverse-DNS
// look-up and the report viewer. It writes its failures to the run log and never
// throws.
#include "scheduler/DMSched.h"
#include "scheduler/OutsideComponents.h"
#include "scheduler/TarnmodWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qm {

class TaskRunner {
public:
    // handle: the main window's progress sink, which the components report to.
    TaskRunner(TDMSched& dm, TarnmodWindow& window, OutsideComponents& components,
               std::function<DateTime()> now, std::uint32_t handle);

    // The machine's connection test (IsInternetConnected by default).
    std::function<bool()> IsInternetConnected;
    // True once the program ends: the run stops at the next step without a word, as
    // its end is logged by the run loop. Unset, never.
    std::function<bool()> Ending;

    // True when the run went without a failure (each one is in the run log).
    bool RunTask(const std::string& site, const ScheduleTask& task);
    // Always false: the run goes on whatever the breakdown did.
    bool RunBreakdown(const std::string& site);
    bool CanResolveDNS(const SiteRecord& site);
    void ResolveDomainNames(const SiteRecord& site);

private:
    void Log(const std::string& line);
    // A failure of the run: in the log, and the run counts as failed.
    void LogFailure(const std::string& line);
    // Throws CallAbandoned once the program ends.
    void GoOn() const;
    // Steps 3 to 11 of a run; throws for the failures the run catches as a whole.
    void RunSteps(const std::string& site, const ScheduleTask& task);
    void CreateReport(const std::string& site, const ScheduleTask& task, DateTime start,
                      DateTime end);
    std::string FolderArgument() const;

    TDMSched& dm_;
    TarnmodWindow& window_;
    OutsideComponents& components_;
    std::function<DateTime()> now_;
    std::uint32_t handle_;
    std::unique_ptr<IVornViewer> viewer_;
    bool failed_ = false;
};

} // namespace qm
