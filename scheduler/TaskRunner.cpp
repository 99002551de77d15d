/*
 * Carries one task through its steps in a fixed order: site folders, breakdown, report dates,
 * optional DNS look-up, then the report. RunTask is the outer frame that resets the state, catches
 * what the steps throw and turns failed_ into the result. Steps that can fail without ending the
 * run note it in failed_ and go on, so a later success does not erase an earlier failure. GoOn
 * stands between the steps and leaves the run by an exception when the program ends. The window's
 * events are let run between steps, as the work happens on the caller's thread.
 */
#include "scheduler/TaskRunner.h"

#include "scheduler/ReportPeriod.h"
#include "scheduler/ReportSpan.h"
#include "scheduler/SchedLog.h"
#include "scheduler/SiteFolders.h"
#include "scheduler/StatusDisplay.h"
#include "scheduler/SystemQueries.h"

#include <cmath>
#include <limits>

namespace qm {

namespace {
// The sixth argument of Breakdown, whose meaning belongs to the breakdown server.
constexpr int kBreakdownArg6 = 0;
constexpr int kReportKind = 1;
} // namespace

// The qualified qm:: name is needed because the member of the same name hides the function here.
// The three references are kept, so their objects must outlive the runner.
TaskRunner::TaskRunner(TDMSched& dm, TarnmodWindow& window, OutsideComponents& components,
                       std::function<DateTime()> now, std::uint32_t handle)
    : IsInternetConnected(&qm::IsInternetConnected), dm_(dm), window_(window),
      components_(components), now_(std::move(now)), handle_(handle) {}

void TaskRunner::Log(const std::string& line) {
    WriteSchedLog(dm_.ProgramFolder(), line);
}

std::string TaskRunner::FolderArgument() const {
    std::string folder = dm_.ProgramFolder().string();
    // The components get the folder with a closing slash: "/opt/qm" becomes "/opt/qm/", and a
    // slash already there is not doubled.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void TaskRunner::GoOn() const {
    if (Ending && Ending()) throw CallAbandoned();
}

void TaskRunner::LogFailure(const std::string& line) {
    failed_ = true;
    Log(line);
}

bool TaskRunner::RunTask(const std::string& site, const ScheduleTask& task) {
    failed_ = false;
    try {
        CreateSiteFolders(dm_.ProgramFolder(), site);
        viewer_.reset();
        window_.ProcessEvents();
        // CallAbandoned ends the run without a log line and leaves failed_ as it stands, so a run
        // broken off before any failure still returns true.
        RunSteps(site, task);
    } catch (const CallAbandoned&) {
    } catch (...) {
        LogFailure("An Error occured during execution");
    }
    // The viewer is let go on every way out, so it does not outlive its run.
    viewer_.reset();
    return !failed_;
}

void TaskRunner::RunSteps(const std::string& site, const ScheduleTask& task) {
    GoOn();
    RunBreakdown(site);
    GoOn();
    // Read after the breakdown, so the first and last dates are those that step leaves behind.
    const auto record = dm_.FindSite(site);
    if (!record) throw ComponentError("no site " + site);
    DateTime start = record->FirstDate, end = record->LastDate;
    ReportPeriodToDates(task.ReportPeriod, start, end, record->FirstDate, record->LastDate, now_());
    SetStatus(window_, "Ready");
    if (record->AutoDNS) ResolveDomainNames(*record);
    GoOn();
    // Works on the start and end that ReportPeriodToDates was given, so the two calls must keep
    // this order.
    ApplyReportSpan(task, start, end, now_());
    window_.ProcessEvents();
    try {
        viewer_ = components_.CreateVornViewer();
    } catch (const std::exception&) {
    }
    window_.ProcessEvents();
    // Checked before the missing viewer is reported, so that an ending program does not log it as
    // a failure.
    GoOn();
    if (!viewer_) {
        LogFailure("Error: Could not create IMyVornViewer");
        return;
    }
    CreateReport(site, task, start, end);
}

void TaskRunner::CreateReport(const std::string& site, const ScheduleTask& task, DateTime start,
                              DateTime end) {
    try {
        dm_.CopySiteRecord(site);
        // The viewer takes the key as an int. A key of 2147483648, one above the largest 32-bit
        // int, is refused here instead of being narrowed to another task's number.
        if (task.Dummy < 0 || task.Dummy > std::numeric_limits<int>::max())
            throw ComponentError("The task key " + std::to_string(task.Dummy) +
                                 " does not fit the report viewer");
        // trunc drops the fraction of the end, so 45000.75 goes out as 45000; the start is passed
        // unchanged.
        viewer_->CreateReport(FolderArgument(), handle_, site, start, std::trunc(end), kReportKind,
                              static_cast<int>(task.Dummy));
    } catch (const CallAbandoned&) {
        // Passed on so that RunTask ends the run quietly, with no error line.
        throw;
    } catch (const std::exception& error) {
        const std::string message = OneLine(error.what());
        LogFailure("Error: " + message);
        AddStatusLine(window_, now_(), " => Error: " + message);
        AddStatusLine(window_, now_(), "");
    }
}

bool TaskRunner::RunBreakdown(const std::string& site) {
    window_.ProcessEvents();
    try {
        components_.CreateVornBrkServer();
    } catch (const std::exception&) {
    }
    window_.ProcessEvents();
    std::unique_ptr<IVornBrkServer> server;
    try {
        server = components_.CreateVornBrkServer();
    } catch (const std::exception&) {
        LogFailure("Error: Could not open VornBrkdownServ.dll");
        return false;
    }
    try {
        server->Breakdown(FolderArgument(), handle_, site, -1, -1, kBreakdownArg6, false, 0.0, 0);
    } catch (const std::exception&) {
    }
    return false;
}

bool TaskRunner::CanResolveDNS(const SiteRecord& site) {
    // AssumeConnected spares the connection test. A skipped look-up goes through Log, not
    // LogFailure, so the run does not count as failed.
    if (site.AssumeConnected || (IsInternetConnected && IsInternetConnected())) return true;
    Log("Warning: Dns lookup skipped - Not connected to Internet");
    return false;
}

void TaskRunner::ResolveDomainNames(const SiteRecord& site) {
    if (!CanResolveDNS(site)) return;
    const GlobalOptions global = dm_.ReadGlobalOptions();
    // The values are matched to DNSLookRequest by position; the first two are both int, so
    // swapping them there would still compile.
    const std::string failure = window_.RunDNSLook(
        {global.ThreadsSimultaneous, global.IPSToDo, site.Description, site.SiteType});
    // The look-up window has logged it.
    if (!failure.empty()) {
        failed_ = true;
        AddStatusLine(window_, now_(), " => Error: " + failure);
    }
    window_.ProcessEvents();
}

} // namespace qm
