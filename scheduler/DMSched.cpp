/*
 * Keeps one SQLite connection per table file and maps rows to plain records and back. Field lists
 * pair a column name with a getter and a setter; the record SELECTs, the task INSERT and UPDATE
 * and the row readers are built from the same lists, so their columns stay in step. Record reads
 * and writes run inside Guard, which turns a database failure into a TableError naming the table.
 * OpenTables must have filled the connections before they are used, and the file identities noted
 * at opening let ReopenReplacedTables see that a file was swapped.
 */
#include "scheduler/DMSched.h"

#include "platform/SiteName.h"
#include "scheduler/ProductFiles.h"

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

using platform::Database;
using platform::DatabaseError;
using platform::QuoteIdentifier;
using platform::Statement;
using platform::TableNameOf;
using platform::Value;

namespace {
// A column of a table and the record member it maps to.
template <class Record> struct Field {
    // Goes into SQL text unquoted and, after a colon, names the bound parameter, so it must be a
    // plain identifier.
    const char* name;
    Value (*get)(const Record&);
    void (*set)(Record&, const Value&);
};

// Picks the accessor by the member's type at compile time. Types other than string, double and
// bool go through AsInt and a cast that checks no range.
template <class T> T FromValue(const Value& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return v.AsText();
    else if constexpr (std::is_same_v<T, double>)
        return v.AsDouble();
    else if constexpr (std::is_same_v<T, bool>)
        return v.AsBool();
    else
        return static_cast<T>(v.AsInt());
}

// Splits a pointer-to-member type: std::string ScheduleTask::* gives Record ScheduleTask and Type
// std::string. The primary template stays undefined, so any other type fails to compile.
template <class M> struct MemberOf;
template <class R, class T> struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// Getter and setter both come from the one member pointer, so they cannot refer to different
// members.
template <auto Member> Field<typename MemberOf<decltype(Member)>::Record> Column(const char* name) {
    using Traits = MemberOf<decltype(Member)>;
    using Record = typename Traits::Record;
    // The lambdas capture nothing, since Member is a template argument; only for that reason do
    // they convert to the plain function pointers of Field.
    return {name, [](const Record& r) { return Value(r.*Member); },
            [](Record& r, const Value& v) { r.*Member = FromValue<typename Traits::Type>(v); }};
}

// Joins the names in list order: fields A and B give "A, B", and with the prefix ":" they give
// ":A, :B", the parameter names BindRecord uses.
template <class Record, size_t N>
std::string ColumnList(const Field<Record> (&fields)[N], const char* prefix = "") {
    std::string list;
    for (const auto& f : fields)
        list += (list.empty() ? "" : ", ") + (prefix + std::string(f.name));
    return list;
}

// Reads by position, not by name, so the SELECT must list the fields in the array's order from
// firstColumn on. Members without a field keep their defaults.
template <class Record, size_t N>
Record ReadRecord(const Statement& row, const Field<Record> (&fields)[N], int firstColumn = 0) {
    Record record;
    for (size_t i = 0; i < N; ++i)
        fields[i].set(record, row.Column(firstColumn + static_cast<int>(i)));
    return record;
}

// Binds by parameter name, so the order of the parameters in the statement does not matter.
template <class Record, size_t N>
void BindRecord(Statement& stmt, const Field<Record> (&fields)[N], const Record& record) {
    for (const auto& f : fields)
        stmt.Bind(std::string(":") + f.name, f.get(record));
}

const Field<GlobalOptions> kGlobalFields[] = {
    Column<&GlobalOptions::ThreadsSimultaneous>("ThreadsSimultaneous"),
    Column<&GlobalOptions::IPSToDo>("IPSToDo"),
    Column<&GlobalOptions::SchedRunning>("SchedRunning"),
    Column<&GlobalOptions::TermServicesAware>("TermServicesAware"),
};

// Every field of a task but its key Dummy, which the table gives.
const Field<ScheduleTask> kTaskFields[] = {
    Column<&ScheduleTask::Description>("Description"),
    Column<&ScheduleTask::TaskDescription>("TaskDescription"),
    Column<&ScheduleTask::TheDate>("TheDate"),
    Column<&ScheduleTask::OutputTo>("OutputTo"),
    Column<&ScheduleTask::ResultsTo>("ResultsTo"),
    Column<&ScheduleTask::RepeatEvery>("RepeatEvery"),
    Column<&ScheduleTask::Period>("Period"),
    Column<&ScheduleTask::RepeatPeriod>("RepeatPeriod"),
    Column<&ScheduleTask::LastDateRun>("LastDateRun"),
    Column<&ScheduleTask::NextRunAt>("NextRunAt"),
    Column<&ScheduleTask::OutputSite>("OutputSite"),
    Column<&ScheduleTask::OutputLogin>("OutputLogin"),
    Column<&ScheduleTask::OutputPassWord>("OutputPassWord"),
    Column<&ScheduleTask::ChangesToData>("ChangesToData"),
    Column<&ScheduleTask::ScheduleActive>("ScheduleActive"),
    Column<&ScheduleTask::ReportPeriod>("ReportPeriod"),
    Column<&ScheduleTask::ReportSpanTime>("ReportSpanTime"),
    Column<&ScheduleTask::ReportSpanInd>("ReportSpanInd"),
    Column<&ScheduleTask::ReportSpanDay>("ReportSpanDay"),
    Column<&ScheduleTask::ReportEndDate>("ReportEndDate"),
    Column<&ScheduleTask::Status>("Status"),
    Column<&ScheduleTask::ReportFormat>("ReportFormat"),
};

// Used for reading only; the one field of these that is written back, RecordLocked, goes through
// SetRecordLocked.
const Field<SiteRecord> kSiteFields[] = {
    Column<&SiteRecord::Description>("Description"),
    Column<&SiteRecord::RecordLocked>("RecordLocked"),
    Column<&SiteRecord::FirstDate>("FirstDate"),
    Column<&SiteRecord::LastDate>("LastDate"),
    Column<&SiteRecord::AutoDNS>("AutoDNS"),
    Column<&SiteRecord::AssumeConnected>("AssumeConnected"),
    Column<&SiteRecord::SiteType>("SiteType"),
    Column<&SiteRecord::Method>("Method"),
};

const std::string kGlobal = QuoteIdentifier(TableNameOf(kGlobalTableFile));
const std::string kSchedule = QuoteIdentifier(TableNameOf(kScheduleTableFile));
// Must stay above the query constants that join it into their text: objects at namespace scope in
// one file are initialized in order of definition.
const std::string kSite = QuoteIdentifier(TableNameOf(kSiteTableFile));

// The first record of a site, as the product locates it: Description compared exactly.
const std::string kFirstSiteRowQuery =
    "SELECT rowid FROM " + kSite + " WHERE Description = :site ORDER BY rowid LIMIT 1";
// Bracketed for use after "rowid =". For an unknown site the subquery gives NULL, the comparison
// is not true and no row is touched. A statement containing it needs :site bound.
const std::string kFirstSiteRow = "(" + kFirstSiteRowQuery + ")";

// Dummy comes first, at column 0, and ReadTaskRow relies on that. Callers append their own WHERE
// and ORDER BY.
std::string TaskSelect() {
    return "SELECT Dummy, " + ColumnList(kTaskFields) + " FROM " + kSchedule;
}

ScheduleTask ReadTaskRow(const Statement& row) {
    ScheduleTask task = ReadRecord(row, kTaskFields, 1);
    task.Dummy = row.Int(0);
    return task;
}

// Gives the second half of the sentence that TableError begins with "Table" and the file name, so
// each text must start with a verb.
std::string WhatHappened(const DatabaseError& error) {
    // The low byte of an extended SQLite result code is the primary code: SQLITE_BUSY_SNAPSHOT,
    // 517, becomes 5, SQLITE_BUSY.
    switch (error.Code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "is locked by another program and did not become free in time";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return "is damaged: it is not a readable table file";
    case SQLITE_CANTOPEN:
        return "cannot be opened";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return "cannot be written: it is read-only";
    case SQLITE_FULL:
        return "cannot be written: the disk is full";
    case SQLITE_IOERR:
        return "cannot be read or written: the disk reported an error";
    // SQLite reports an unknown table or column with its generic SQLITE_ERROR.
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
        return "does not hold the table and fields the scheduler needs";
    default:
        // The unmasked code is shown, so the extended part is not lost.
        return "cannot be used (error " + std::to_string(error.Code()) + ")";
    }
}

// A word of a shell command line: in single quotes, each quote inside as '\''.
std::string ShellWord(const std::string& text) {
    std::string word = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

// Runs one use of a table; its failure becomes a TableError naming that table.
template <class Work> auto Guard(std::string_view tableFile, Work&& work) {
    try {
        // Returning a void expression is allowed, so work without a result, as in
        // WriteSchedRunning, fits too.
        return work();
    } catch (const DatabaseError& error) {
        // DatabaseError alone is translated; the std::logic_error for closed tables passes through
        // unchanged.
        throw TableError(tableFile, error);
    }
}
} // namespace

TableError::TableError(std::string_view tableFile, const DatabaseError& cause)
    : std::runtime_error("Table " + std::string(tableFile) + " " + WhatHappened(cause)) {}

std::vector<std::filesystem::path> MissingTables(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> missing;
    for (std::string_view table : {kGlobalTableFile, kScheduleTableFile, kSiteTableFile}) {
        const auto file = programFolder / kDataMainFolder / table;
        std::error_code ec;
        // With an error_code exists reports trouble by returning false, so a file that cannot be
        // looked at, for instance in a folder without access, is listed as missing too.
        if (!std::filesystem::exists(file, ec)) missing.push_back(file);
    }
    return missing;
}

std::string MissingTablesText(const std::filesystem::path& programFolder,
                              const std::vector<std::filesystem::path>& missing) {
    std::string text = "The scheduler cannot start: these tables do not exist:\n";
    for (const auto& file : missing)
        text += "  " + file.string() + "\n";
    // Both paths go through ShellWord, so the command can be pasted as it stands when a folder
    // name has spaces or quotes.
    text += "\nThe tables belong to Quillmark, whose main program creates them and keeps its "
            "sites in " +
            std::string(kSiteTableFile) +
            ". To try the scheduler without it, "
            "create the missing tables empty with:\n  bash " +
            ShellWord((programFolder / kSchemaFolder / kCreateTablesScript).string()) + " " +
            ShellWord((programFolder / kDataMainFolder).string());
    return text;
}

// Builds the record only; nothing reaches the table before InsertTask. Fields not set here keep
// the defaults of ScheduleTask, so LastDateRun and NextRunAt are 0.
ScheduleTask TableScheduleNewRecord(DateTime now) {
    ScheduleTask task;
    task.OutputTo = "Send Report to a Folder";
    task.RepeatPeriod = 1;
    task.ChangesToData = "Rebuild database completely";
    task.ScheduleActive = true;
    task.ReportPeriod = "Complete Log";
    task.ReportFormat = "HTML";
    task.TheDate = now;
    task.ResultsTo = "c:\\temp";
    task.RepeatEvery = 1;
    task.Period = "Day(s)";
    return task;
}

TDMSched::TDMSched(std::filesystem::path programFolder, std::chrono::milliseconds busyTimeout)
    : programFolder_(std::move(programFolder)), busyTimeout_(busyTimeout) {
    // A TableError leaves the constructor, so a constructed object starts with all three tables
    // open.
    OpenTables();
}

std::filesystem::path TDMSched::TableFile(std::string_view fileName) const {
    return programFolder_ / kDataMainFolder / fileName;
}

namespace {
// Device and inode of a file; zeros when it cannot be looked at.
std::pair<std::uint64_t, std::uint64_t> FileIdentity(const std::filesystem::path& file) {
    struct stat st {};
    // ReopenReplacedTables takes the zeros as "no file to be seen now" and keeps the connection it
    // has.
    if (::stat(file.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// The index into this list also selects the entry of opened_, is passed as a literal by OpenTables
// and matches the pointer array in ReopenReplacedTables, so the order must change in all of them
// together.
constexpr std::array<std::string_view, 3> kTableFiles{kGlobalTableFile, kScheduleTableFile,
                                                       kSiteTableFile};
} // namespace

Database TDMSched::OpenTable(std::size_t index) {
    const std::string_view table = kTableFiles[index];
    // Looked at first: a file replaced meanwhile is seen as replaced again.
    opened_[index] = FileIdentity(TableFile(table));
    return Guard(table, [&] {
        return Database::Open(TableFile(table), platform::OpenMode::Existing, busyTimeout_);
    });
}

void TDMSched::OpenTables(std::string_view site) {
    CloseTables();
    // Opened into locals first: if a later one throws, no member has been set. So either all three
    // tables are open or none is, which lets TablesOpen look at site_ alone.
    auto global = OpenTable(0);
    auto schedule = OpenTable(1);
    auto siteTable = OpenTable(2);
    global_ = std::move(global);
    schedule_ = std::move(schedule);
    site_ = std::move(siteTable);
    if (!site.empty()) currentSite_ = site;
}

void TDMSched::ReopenReplacedTables() {
    std::optional<Database>* tables[] = {&global_, &schedule_, &site_};
    for (std::size_t i = 0; i < kTableFiles.size(); ++i) {
        const auto now = FileIdentity(TableFile(kTableFiles[i]));
        // A table is left alone when it is closed, when its file is the one opened, or when no
        // file can be seen. Noted {8, 120} and now {8, 131} means another file has taken the name,
        // and the table is opened again.
        if (!*tables[i] || now == opened_[i] || now == std::pair<std::uint64_t, std::uint64_t>{})
            continue;
        // OpenTable overwrites opened_[i] before it tries to open. Without the old value put back
        // after a failure, the next call would find the identities equal and never try again.
        const auto before = opened_[i];
        // The assignment happens only once OpenTable has returned, so a failure leaves the old
        // connection in use.
        try {
            *tables[i] = OpenTable(i);
        } catch (const TableError&) {
            opened_[i] = before; // tried again next time
        }
    }
}

void TDMSched::SetBusyTimeout(std::chrono::milliseconds busyTimeout) {
    // Changes the open connections only. busyTimeout_ keeps the configured value, which OpenTable
    // uses and the end of a NoWaitScope restores.
    for (auto* table : {&global_, &schedule_, &site_})
        if (*table) (*table)->SetBusyTimeout(busyTimeout);
}

TDMSched::NoWaitScope::NoWaitScope(TDMSched& dm) : dm_(dm) {
    dm_.SetBusyTimeout(std::chrono::milliseconds(0));
}

TDMSched::NoWaitScope::~NoWaitScope() {
    // Restores the configured time, not the one found at the start, so the end of an inner scope
    // would end the no-wait state of an outer one as well.
    dm_.SetBusyTimeout(dm_.busyTimeout_);
}

// currentSite_ is kept, so the last site is still known after closing.
void TDMSched::CloseTables() {
    global_.reset();
    schedule_.reset();
    site_.reset();
}

Database& TDMSched::Open(std::optional<Database>& table) {
    // Not a TableError, so handlers for table failures do not take closed tables for one.
    if (!table) throw std::logic_error("the scheduler's tables are closed");
    return *table;
}

// Has no Guard of its own, so a failure leaves it as a DatabaseError for the caller to deal with.
std::optional<std::int64_t> TDMSched::SiteRowId(std::string_view site) {
    // Also called inside the site-table guards of its callers.
    auto stmt = TableSite().Prepare(kFirstSiteRowQuery);
    stmt.Bind(":site", site);
    if (!stmt.Step()) return std::nullopt;
    return stmt.Int(0);
}

bool TDMSched::SetRecordLocked(std::string_view site, bool locked) {
    if (!TablesOpen()) return false;
    // Set before the update, so the site becomes the current one even when the update fails or
    // finds no record.
    currentSite_ = site;
    return Guard(kSiteTableFile, [&] {
        auto stmt = TableSite().Prepare(
            "UPDATE " + kSite + " SET RecordLocked = :locked WHERE rowid = " + kFirstSiteRow);
        stmt.Bind(":locked", locked);
        stmt.Bind(":site", site);
        stmt.Step();
        // SQLite counts the rows an UPDATE matched, not those whose value differs: setting a flag
        // that is already set still gives 1, and 0 means there is no such site.
        return TableSite().Changes() == 1;
    });
}

bool TDMSched::LockSite(std::string_view site, std::string* why) {
    // Cleared first, so that an empty text with a false result means the table itself did not
    // fail: the site is missing or the tables are closed.
    if (why) why->clear();
    try {
        return SetRecordLocked(site, true);
    } catch (const TableError& error) {
        if (why) *why = error.what();
        return false;
    }
}

bool TDMSched::UnlockSite(std::string_view site, std::string* why) {
    if (why) why->clear();
    try {
        // SetRecordLocked returns false for closed tables before it reaches TableSite, so no
        // std::logic_error arises from them here.
        return SetRecordLocked(site, false);
    } catch (const TableError& error) {
        if (why) *why = error.what();
        return false;
    }
}

// Builds the copy under a temporary name and renames it over the target last, so a reader opening
// the target finds the old file or the finished new one, never a half-written one.
bool TDMSched::CopySiteRecord(std::string_view site) {
    const auto dataFolder = platform::SiteDataFolder(programFolder_, site);
    if (!dataFolder || !TablesOpen()) return false;
    const auto target = *dataFolder / kSiteCopyTableFile;
    // Placed in the target's own folder because rename works only within one file system. mkstemp
    // replaces the six X characters in this string, which therefore must be modifiable.
    std::string temp = (*dataFolder / ("." + std::string(kSiteCopyTableFile) + ".XXXXXX")).string();
    try {
        const auto rowId = SiteRowId(site);
        // Running the table's own CREATE statement on the new file gives the same columns in the
        // same order, which the SELECT * below depends on.
        const Value createSql = TableSite().QueryValue(
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1",
            {TableNameOf(kSiteTableFile)});
        // Checked before the temporary file is made, so there is nothing to remove yet.
        if (!rowId || createSql.IsNull()) return false;

        const int fd = ::mkstemp(temp.data());
        if (fd < 0) return false;
        ::fchmod(fd, 0644); // readable by the product's other programs, as the tables are
        ::close(fd);
        {
            // mkstemp left an empty file, which SQLite takes as a database without tables. The
            // enclosing block ends this connection before the file is renamed.
            auto copy = Database::Open(temp, platform::OpenMode::Existing);
            copy.Execute(createSql.AsText());
            copy.Attach(TableFile(kSiteTableFile), "source");
            copy.Execute("INSERT INTO main." + kSite + " SELECT * FROM source." + kSite +
                             " WHERE rowid = ?1",
                         {*rowId});
            copy.Detach("source");
        }
        // The throw leads to the handler below, which removes the temporary file; the old copy
        // stays in place.
        if (::rename(temp.c_str(), target.c_str()) != 0) throw std::runtime_error("rename");
        return true;
    } catch (const std::exception&) {
        ::unlink(temp.c_str());
        return false;
    }
}

GlobalOptions TDMSched::ReadGlobalOptions() {
    return Guard(kGlobalTableFile, [&] {
        auto stmt = TableGlobal().Prepare("SELECT " + ColumnList(kGlobalFields) + " FROM " +
                                          kGlobal + " ORDER BY rowid LIMIT 1");
        // An empty table gives the defaults, zeros and false. Otherwise the row with the lowest
        // rowid counts, the same one WriteSchedRunning updates.
        return stmt.Step() ? ReadRecord(stmt, kGlobalFields) : GlobalOptions{};
    });
}

void TDMSched::WriteSchedRunning(bool running) {
    // With an empty table the subquery gives NULL and nothing is updated; the caller gets no sign
    // of it.
    Guard(kGlobalTableFile, [&] {
        TableGlobal().Execute("UPDATE " + kGlobal +
                                  " SET SchedRunning = ?1 WHERE rowid = "
                                  "(SELECT rowid FROM " +
                                  kGlobal + " ORDER BY rowid LIMIT 1)",
                              {running});
    });
}

std::optional<SiteRecord> TDMSched::FindSite(std::string_view site) {
    // The return type is spelled out because the lambda returns both std::nullopt and a record,
    // from which no common type is deduced.
    return Guard(kSiteTableFile, [&]() -> std::optional<SiteRecord> {
        auto stmt = TableSite().Prepare("SELECT " + ColumnList(kSiteFields) + " FROM " + kSite +
                                        " WHERE rowid = " + kFirstSiteRow);
        stmt.Bind(":site", site);
        if (!stmt.Step()) return std::nullopt;
        return ReadRecord(stmt, kSiteFields);
    });
}

std::vector<ScheduleTask> TDMSched::ReadTasks() {
    return Guard(kScheduleTableFile, [&] {
        auto stmt = TableSchedule().Prepare(TaskSelect() + " ORDER BY Dummy");
        std::vector<ScheduleTask> tasks;
        while (stmt.Step())
            tasks.push_back(ReadTaskRow(stmt));
        return tasks;
    });
}

std::vector<ScheduleTask> TDMSched::ReadRunningTasks() {
    return Guard(kScheduleTableFile, [&] {
        auto stmt = TableSchedule().Prepare(TaskSelect() + " WHERE Status = ?1 ORDER BY Dummy");
        stmt.Bind(1, kRunningStatus);
        std::vector<ScheduleTask> tasks;
        while (stmt.Step())
            tasks.push_back(ReadTaskRow(stmt));
        return tasks;
    });
}

std::optional<ScheduleTask> TDMSched::ReadTask(std::int64_t dummy) {
    return Guard(kScheduleTableFile, [&]() -> std::optional<ScheduleTask> {
        auto stmt = TableSchedule().Prepare(TaskSelect() + " WHERE Dummy = ?1");
        stmt.Bind(1, dummy);
        if (!stmt.Step()) return std::nullopt;
        return ReadTaskRow(stmt);
    });
}

// Pages by key: pass the last Dummy of one batch to get the next. With keys 3, 7 and 9 and limit
// 2, afterDummy 0 gives 3 and 7, 7 gives 9, and 9 gives an empty list. Deleting a task between
// calls does not make a later one be skipped, as an offset would.
std::vector<ScheduleTask> TDMSched::ReadTasksAfter(std::int64_t afterDummy, int limit) {
    return Guard(kScheduleTableFile, [&] {
        auto stmt =
            TableSchedule().Prepare(TaskSelect() + " WHERE Dummy > ?1 ORDER BY Dummy LIMIT ?2");
        // SQLite reads a negative LIMIT as no limit.
        stmt.BindAll({afterDummy, limit});
        std::vector<ScheduleTask> tasks;
        while (stmt.Step())
            tasks.push_back(ReadTaskRow(stmt));
        return tasks;
    });
}

std::vector<std::string> TDMSched::ReadSiteNames() {
    return Guard(kSiteTableFile, [&] {
        // There is no ORDER BY, so callers cannot count on an order, and a Description held by two
        // records appears twice.
        auto stmt = TableSite().Prepare("SELECT Description FROM " + kSite);
        std::vector<std::string> names;
        while (stmt.Step())
            names.push_back(stmt.Text(0));
        return names;
    });
}

bool TDMSched::WriteTaskField(std::int64_t dummy, const char* field, const Value& value) {
    return Guard(kScheduleTableFile, [&] {
        // A column name cannot be a bound parameter, so it is quoted into the text, while value
        // and key are bound.
        TableSchedule().Execute("UPDATE " + kSchedule + " SET " + QuoteIdentifier(field) +
                                    " = ?1 WHERE Dummy = ?2",
                                {value, dummy});
        return TableSchedule().Changes() == 1;
    });
}

bool TDMSched::WriteNextRunAt(std::int64_t dummy, DateTime value) {
    return WriteTaskField(dummy, "NextRunAt", value);
}

bool TDMSched::WriteLastDateRun(std::int64_t dummy, DateTime value) {
    return WriteTaskField(dummy, "LastDateRun", value);
}

// Writing kRunningStatus makes the task appear in ReadRunningTasks; any other text takes it out.
bool TDMSched::WriteStatus(std::int64_t dummy, std::string_view value) {
    return WriteTaskField(dummy, "Status", value);
}

std::int64_t TDMSched::InsertTask(const ScheduleTask& task) {
    return Guard(kScheduleTableFile, [&] {
        auto stmt =
            TableSchedule().Prepare("INSERT INTO " + kSchedule + " (" + ColumnList(kTaskFields) +
                                    ") VALUES (" + ColumnList(kTaskFields, ":") + ")");
        BindRecord(stmt, kTaskFields, task);
        stmt.Step();
        // Serves as the new Dummy, which holds only while Dummy is the table's INTEGER PRIMARY
        // KEY, SQLite's alias for the rowid.
        return TableSchedule().LastInsertRowId();
    });
}

bool TDMSched::UpdateTask(const ScheduleTask& task) {
    // Becomes "Description = :Description, TaskDescription = :TaskDescription" and so on, matching
    // the names BindRecord binds.
    std::string assignments;
    for (const auto& f : kTaskFields)
        assignments += (assignments.empty() ? "" : ", ") + std::string(f.name) + " = :" + f.name;
    // Writes all of kTaskFields, so changes made to the row since the task was read are
    // overwritten; the single-field writers avoid that.
    return Guard(kScheduleTableFile, [&] {
        auto stmt = TableSchedule().Prepare("UPDATE " + kSchedule + " SET " + assignments +
                                            " WHERE Dummy = :Dummy");
        BindRecord(stmt, kTaskFields, task);
        // Bound separately because kTaskFields leaves the key out.
        stmt.Bind(":Dummy", task.Dummy);
        stmt.Step();
        return TableSchedule().Changes() == 1;
    });
}

bool TDMSched::DeleteTask(std::int64_t dummy) {
    return Guard(kScheduleTableFile, [&] {
        TableSchedule().Execute("DELETE FROM " + kSchedule + " WHERE Dummy = ?1", {dummy});
        // False when the task was already gone.
        return TableSchedule().Changes() == 1;
    });
}

} // namespace qm
