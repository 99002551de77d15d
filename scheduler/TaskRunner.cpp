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

TaskRunner::TaskRunner(TDMSched& dm, TarnmodWindow& window, OutsideComponents& components,
                       std::function<DateTime()> now, std::uint32_t handle)
    : IsInternetConnected(&qm::IsInternetConnected), dm_(dm), window_(window),
      components_(components), now_(std::move(now)), handle_(handle) {}

void TaskRunner::Log(const std::string& line) {
    WriteSchedLog(dm_.ProgramFolder(), line);
}

std::string TaskRunner::FolderArgument() const {
    std::string folder = dm_.ProgramFolder().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void TaskRunner::RunTask(const std::string& site, const ScheduleTask& task) {
    try {
        CreateSiteFolders(dm_.ProgramFolder(), site);
        viewer_.reset();
        window_.ProcessEvents();
        RunSteps(site, task);
    } catch (...) {
        Log("An Error occured during execution");
    }
    viewer_.reset();
}

void TaskRunner::RunSteps(const std::string& site, const ScheduleTask& task) {
    RunBreakdown(site);
    const auto record = dm_.FindSite(site);
    if (!record) throw ComponentError("no site " + site);
    DateTime start = record->FirstDate, end = record->LastDate;
    ReportPeriodToDates(task.ReportPeriod, start, end, record->FirstDate, record->LastDate, now_());
    SetStatus(window_, "Ready");
    if (record->AutoDNS) ResolveDomainNames(*record);
    ApplyReportSpan(task, start, end, now_());
    window_.ProcessEvents();
    try {
        viewer_ = components_.CreateVornViewer();
    } catch (const std::exception&) {
    }
    window_.ProcessEvents();
    if (!viewer_) {
        Log("Error: Could not create IMyVornViewer");
        return;
    }
    CreateReport(site, task, start, end);
}

void TaskRunner::CreateReport(const std::string& site, const ScheduleTask& task, DateTime start,
                              DateTime end) {
    try {
        dm_.CopySiteRecord(site);
        if (task.Dummy < 0 || task.Dummy > std::numeric_limits<int>::max())
            throw ComponentError("The task key " + std::to_string(task.Dummy) +
                                 " does not fit the report viewer");
        viewer_->CreateReport(FolderArgument(), handle_, site, start, std::trunc(end), kReportKind,
                              static_cast<int>(task.Dummy));
    } catch (const std::exception& error) {
        const std::string message = OneLine(error.what());
        Log("Error: " + message);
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
        Log("Error: Could not open VornBrkdownServ.dll");
        return false;
    }
    try {
        server->Breakdown(FolderArgument(), handle_, site, -1, -1, kBreakdownArg6, false, 0.0, 0);
    } catch (const std::exception&) {
    }
    return false;
}

bool TaskRunner::CanResolveDNS(const SiteRecord& site) {
    if (site.AssumeConnected || (IsInternetConnected && IsInternetConnected())) return true;
    Log("Warning: Dns lookup skipped - Not connected to Internet");
    return false;
}

void TaskRunner::ResolveDomainNames(const SiteRecord& site) {
    if (!CanResolveDNS(site)) return;
    const GlobalOptions global = dm_.ReadGlobalOptions();
    window_.RunDNSLook(
        {global.ThreadsSimultaneous, global.IPSToDo, site.Description, site.SiteType});
    window_.ProcessEvents();
}

} // namespace qm
