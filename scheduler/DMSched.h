#pragma once
// The scheduler's data module: the product's option, task and site tables in
// DataMain under the program folder, each its own SQLite file. Rows are addressed by
// key (a task by Dummy, a site by Description), never by a shared cursor, and every
// change is on disk when its call returns.
#include "platform/Database.h"
#include "scheduler/DateTime.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// NextRunAt of a task that never comes due again.
inline constexpr DateTime NoMoreRuns = 999999.0;
// Status of a task while it runs.
inline constexpr std::string_view kRunningStatus = "Running";

// The options of Global.DB the scheduler uses.
struct GlobalOptions {
    int ThreadsSimultaneous = 0;
    int IPSToDo = 0;
    bool SchedRunning = false;
    bool TermServicesAware = false;
};

// One record of Schedule.DB.
struct ScheduleTask {
    std::string Description; // the site
    std::string TaskDescription;
    std::int64_t Dummy = 0; // the key, given by the table
    DateTime TheDate = 0;
    std::string OutputTo;
    std::string ResultsTo;
    int RepeatEvery = 0;
    std::string Period;
    double RepeatPeriod = 0;
    DateTime LastDateRun = 0;
    DateTime NextRunAt = 0;
    std::string OutputSite;
    std::string OutputLogin;
    std::string OutputPassWord; // scrambled
    std::string ChangesToData;
    bool ScheduleActive = false;
    std::string ReportPeriod;
    std::string ReportSpanTime;
    std::string ReportSpanInd;
    std::string ReportSpanDay;
    DateTime ReportEndDate = 0;
    std::string Status;
    std::string ReportFormat;
    bool operator==(const ScheduleTask&) const = default;
};

// The fields of sSite.DB the scheduler uses.
struct SiteRecord {
    std::string Description;
    bool RecordLocked = false;
    DateTime FirstDate = 0;
    DateTime LastDate = 0;
    bool AutoDNS = false;
    bool AssumeConnected = false;
    std::string SiteType;
    std::string Method;
    bool operator==(const SiteRecord&) const = default;
};

// A table of DataMain that could not be read or written, said in words: which table
// and what happened, without the statement that failed.
class TableError : public std::runtime_error {
public:
    TableError(std::string_view tableFile, const platform::DatabaseError& cause);
};

// The table files of DataMain that do not exist, in the order Global, Schedule, sSite.
std::vector<std::filesystem::path> MissingTables(const std::filesystem::path& programFolder);
// What a start without those tables says: the files, and the command that makes them
// empty for trying the scheduler.
std::string MissingTablesText(const std::filesystem::path& programFolder,
                              const std::vector<std::filesystem::path>& missing);

// A new task: the table's declared defaults, then TheDate := now, ResultsTo "c:\temp",
// RepeatEvery 1 and Period "Day(s)".
ScheduleTask TableScheduleNewRecord(DateTime now = Now());

class TDMSched {
public:
    // Opens the tables; throws TableError when one is missing or unreadable. A table
    // another program holds is waited for up to busyTimeout on each use.
    explicit TDMSched(
        std::filesystem::path programFolder,
        std::chrono::milliseconds busyTimeout = platform::Database::kDefaultBusyTimeout);

    const std::filesystem::path& ProgramFolder() const { return programFolder_; }
    std::filesystem::path TableFile(std::string_view fileName) const;

    // Opens the three tables (closing them first); a non-empty Site becomes the
    // current site. Throws TableError.
    void OpenTables(std::string_view site = {});
    void CloseTables();
    // Opens again each open table whose file was replaced since it was opened (a new
    // file moved into place); the old connection would go on reading the old file.
    // A table that cannot be opened stays as it was. Call it only while no statement
    // of the tables is alive.
    void ReopenReplacedTables();
    bool TablesOpen() const { return site_.has_value(); }
    // The site the site table was last positioned on: by OpenTables, LockSite or
    // UnlockSite (so during a run, the running task's site).
    const std::string& CurrentSite() const { return currentSite_; }

    // Sets the site's RecordLocked flag, whether or not another program left it set.
    // False when the site does not exist or the record cannot be written; then `why`,
    // when given, holds the table's failure in words (empty for a missing site).
    bool LockSite(std::string_view site, std::string* why = nullptr);
    // Clears the flag; False when the tables are closed, the site does not exist or
    // the record cannot be written; then `why`, when given, holds the table's failure
    // in words (empty otherwise). Never throws.
    bool UnlockSite(std::string_view site, std::string* why = nullptr);
    // Replaces Sites/<site>/Data/sSite.db with a table of sSite.DB's structure holding
    // the site's one record. False, leaving any old copy, when the site does not exist,
    // its name is refused or the copy fails. Never throws.
    bool CopySiteRecord(std::string_view site);

    // The calls below throw TableError (and std::logic_error when the tables are
    // closed).
    GlobalOptions ReadGlobalOptions();
    void WriteSchedRunning(bool running);

    std::optional<SiteRecord> FindSite(std::string_view site);

    // In key order.
    std::vector<ScheduleTask> ReadTasks();
    // The tasks whose Status is "Running", in key order.
    std::vector<ScheduleTask> ReadRunningTasks();
    std::optional<ScheduleTask> ReadTask(std::int64_t dummy);
    // Up to `limit` tasks with keys above afterDummy, in key order.
    std::vector<ScheduleTask> ReadTasksAfter(std::int64_t afterDummy, int limit);
    // The Description of every site.
    std::vector<std::string> ReadSiteNames();
    // Each changes only its one field of that task; false when no task has that key
    // (a deleted task is not made again).
    bool WriteNextRunAt(std::int64_t dummy, DateTime value);
    bool WriteLastDateRun(std::int64_t dummy, DateTime value);
    bool WriteStatus(std::int64_t dummy, std::string_view value);
    // Returns the new task's key; the task's own Dummy is ignored.
    std::int64_t InsertTask(const ScheduleTask& task);
    // False when no task has that key.
    bool UpdateTask(const ScheduleTask& task);
    bool DeleteTask(std::int64_t dummy);

    // While it lives, a table another program holds fails at once with a busy
    // TableError instead of being waited for: for reads that are tried again later.
    class NoWaitScope {
    public:
        explicit NoWaitScope(TDMSched& dm);
        ~NoWaitScope();
        NoWaitScope(const NoWaitScope&) = delete;
        NoWaitScope& operator=(const NoWaitScope&) = delete;

    private:
        TDMSched& dm_;
    };

    // The open tables, for queries of their own.
    platform::Database& TableGlobal() { return Open(global_); }
    platform::Database& TableSchedule() { return Open(schedule_); }
    platform::Database& TableSite() { return Open(site_); }

private:
    static platform::Database& Open(std::optional<platform::Database>& table);
    // Opens the table of that place in Global, Schedule, sSite, noting its file.
    platform::Database OpenTable(std::size_t index);
    // The first record of that site in sSite.DB.
    std::optional<std::int64_t> SiteRowId(std::string_view site);
    // Throws TableError.
    bool SetRecordLocked(std::string_view site, bool locked);
    bool WriteTaskField(std::int64_t dummy, const char* field, const platform::Value& value);
    void SetBusyTimeout(std::chrono::milliseconds busyTimeout);

    std::filesystem::path programFolder_;
    std::chrono::milliseconds busyTimeout_;
    std::optional<platform::Database> global_;
    std::optional<platform::Database> schedule_;
    std::optional<platform::Database> site_;
    // Device and inode of each table's file when it was opened, in the order above.
    std::array<std::pair<std::uint64_t, std::uint64_t>, 3> opened_{};
    std::string currentSite_;
};

} // namespace qm
