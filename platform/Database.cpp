/*
 * Wraps the SQLite C API in owning types that turn error codes into DatabaseError. A Database owns
 * the connection and prepares each Statement, which keeps a plain pointer to that connection for
 * its error reports and so must not be run after the Database is gone. Execute and QueryValue are
 * built on Prepare, BindAll and Step, and Attach, Detach and Transaction go through them in turn.
 * ExecuteScript instead hands its text to sqlite3_exec. Value carries data both ways, into
 * parameters through Bind and out of rows through Column.
 */
#include "platform/Database.h"

#include <cstdlib>
#include <sqlite3.h>
#include <system_error>
#include <utility>

namespace qm::platform {

namespace {
bool IsIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// An SQL comment after the statement also counts as leftover text, since only blanks and
// semicolons are skipped.
bool OnlySeparatorsLeft(const char* tail, const char* end) {
    for (; tail < end; ++tail)
        if (*tail != ';' && *tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n')
            return false;
    return true;
}
} // namespace

bool DatabaseError::IsBusy() const {
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // which is SQLITE_BUSY.
    const int primary = code_ & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::int64_t Value::AsInt() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto d = std::get_if<double>(&v_)) return static_cast<std::int64_t>(*d);
    // Reads the leading number and ignores the rest: "12abc" gives 12 and "abc" gives 0.
    if (auto s = std::get_if<std::string>(&v_)) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double Value::AsDouble() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&v_)) return *d;
    if (auto s = std::get_if<std::string>(&v_)) return std::strtod(s->c_str(), nullptr);
    return 0;
}

std::string Value::AsText() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v_)) {
        char buffer[32];
        // SQLite's '!' flag keeps at least one digit after the point, so 3.0 reads "3.0" as in
        // SQLite's own conversion to text, not "3".
        sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", *d);
        return buffer;
    }
    if (auto s = std::get_if<std::string>(&v_)) return *s;
    return {};
}

// --- Statement ---

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), db_(other.db_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        db_ = other.db_;
    }
    return *this;
}

Statement::~Statement() {
    // The pointer is null after a move, which sqlite3_finalize accepts as a no-op.
    sqlite3_finalize(stmt_);
}

// Reads the error held by the connection, so it has to run before another call on that connection
// replaces it; rc is used only when the connection reports none.
void Statement::Fail(int rc) const {
    throw DatabaseError(sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc,
                        std::string(sqlite3_errmsg(db_)) + " (" + sqlite3_sql(stmt_) + ")");
}

// A statement that has been stepped must be Reset first, as SQLite refuses to bind to a running
// one and this then throws.
void Statement::Bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    const auto& raw = value.Raw();
    if (auto i = std::get_if<std::int64_t>(&raw)) {
        rc = sqlite3_bind_int64(stmt_, index, *i);
    } else if (auto d = std::get_if<double>(&raw)) {
        rc = sqlite3_bind_double(stmt_, index, *d);
    } else if (auto s = std::get_if<std::string>(&raw)) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the Value may die before the statement
        // runs; passing the size keeps embedded NUL bytes.
        rc = sqlite3_bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        rc = sqlite3_bind_null(stmt_, index);
    }
    if (rc != SQLITE_OK) Fail(rc);
}

void Statement::Bind(std::string_view name, const Value& value) {
    const int index = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
    // SQLite returns 0 for an unknown name, as real indexes start at 1.
    if (index == 0)
        throw DatabaseError(SQLITE_RANGE, "no parameter " + std::string(name) + " in (" +
                                              sqlite3_sql(stmt_) + ")");
    Bind(index, value);
}

// Too many values throw through Bind; with too few, the remaining parameters keep their earlier
// binding, or NULL if they had none.
void Statement::BindAll(std::initializer_list<Value> values) {
    int index = 0;
    for (const auto& v : values)
        Bind(++index, v);
}

bool Statement::Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Ends the failed run so that it does not linger as an active statement; the connection still
    // holds the step's error for Fail to read.
    sqlite3_reset(stmt_);
    Fail(rc);
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int column) const {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
}

Value Statement::Column(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(stmt_, column));
    case SQLITE_NULL:
        return Value();
    // Blobs land here too and come back as text values holding the same bytes.
    default:
        return Value(Text(column));
    }
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
double Statement::Double(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    // The text must be fetched before its byte count, because this call may convert the column and
    // so change the length. A null pointer, as for SQL NULL, becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

// --- Database ---

Database Database::Open(const std::filesystem::path& file, OpenMode mode,
                        std::chrono::milliseconds busyTimeout) {
    // NOMUTEX drops SQLite's lock on the connection, so callers must keep it to one thread at a
    // time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (mode == OpenMode::CreateIfMissing) flags |= SQLITE_OPEN_CREATE;
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    // Takes ownership before the check: a failed open usually still yields a handle, which must be
    // closed and which holds the message for Fail.
    Database result(db, file);
    if (rc != SQLITE_OK) result.Fail(rc, "cannot open");
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    return result;
}

void Database::SetBusyTimeout(std::chrono::milliseconds busyTimeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(busyTimeout.count()));
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), file_(std::move(other.file_)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        file_ = std::move(other.file_);
    }
    return *this;
}

Database::~Database() {
    // With statements still open, sqlite3_close_v2 puts off the real close until the last is
    // finalized, so a Statement may be destroyed after its Database.
    sqlite3_close_v2(db_);
}

void Database::Fail(int rc, std::string_view what) const {
    const int code = db_ && sqlite3_extended_errcode(db_) ? sqlite3_extended_errcode(db_) : rc;
    // The handle is null when SQLite could not even allocate it; then only the text for rc is
    // available.
    const char* message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    throw DatabaseError(code, std::string(what) + " " + file_.string() + ": " + message);
}

Statement Database::Prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length is passed because a string_view need not end in NUL.
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    Statement result(stmt, db_);
    if (rc != SQLITE_OK) Fail(rc, "cannot prepare (" + std::string(sql) + ") on");
    // SQLite leaves stmt null for text holding only blanks or comments; the tail check refuses a
    // second statement, which would otherwise be silently dropped.
    if (!stmt || !OnlySeparatorsLeft(tail, sql.data() + sql.size()))
        throw DatabaseError(SQLITE_MISUSE, "not exactly one statement: " + std::string(sql));
    return result;
}

void Database::Execute(std::string_view sql, std::initializer_list<Value> values) {
    auto stmt = Prepare(sql);
    stmt.BindAll(values);
    // Rows are discarded, but stepping on to the end is what completes the statement.
    while (stmt.Step()) {
    }
}

// Stops at the first failing statement; those before it stay in effect unless the script or the
// caller opened a transaction.
void Database::ExecuteScript(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer it came from.
        const std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw DatabaseError(sqlite3_extended_errcode(db_),
                            "script failed on " + file_.string() + ": " + message);
    }
}

Value Database::QueryValue(std::string_view sql, std::initializer_list<Value> values) {
    auto stmt = Prepare(sql);
    stmt.BindAll(values);
    return stmt.Step() ? stmt.Column(0) : Value();
}

void Database::Attach(const std::filesystem::path& file, std::string_view schema) {
    if (!IsIdentifier(schema))
        throw DatabaseError(SQLITE_MISUSE, "bad schema name: " + std::string(schema));
    std::error_code ec;
    // ATTACH itself would create a missing file on a connection opened with CreateIfMissing.
    if (!std::filesystem::is_regular_file(file, ec))
        throw DatabaseError(SQLITE_CANTOPEN, "no table file " + file.string());
    // Attaching reads both files: a damaged main file must not be blamed on the other.
    QueryValue("SELECT count(*) FROM main.sqlite_master");
    try {
        Execute("ATTACH DATABASE ?1 AS " + QuoteIdentifier(schema), {file.string()});
    } catch (const DatabaseError& e) {
        throw DatabaseError(e.Code(), "cannot attach " + file.string() + ": " + sqlite3_errmsg(db_));
    }
}

void Database::Detach(std::string_view schema) {
    Execute("DETACH DATABASE " + QuoteIdentifier(schema));
}

std::int64_t Database::Changes() const {
    return sqlite3_changes64(db_);
}
std::int64_t Database::LastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

// --- Transaction ---

Transaction::Transaction(Database& db, Kind kind) : db_(db) {
    // If BEGIN throws, the object was never constructed, so its destructor does not run and no
    // ROLLBACK is sent.
    db_.Execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        db_.Execute("ROLLBACK");
    } catch (const DatabaseError&) {
        // The engine already rolled back (for example after a full disk).
    }
}

void Transaction::Commit() {
    db_.Execute("COMMIT");
    // Reached only when COMMIT succeeded; after a failure, such as a busy database, the caller may
    // try again or let the destructor roll back.
    open_ = false;
}

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        // The name a"b comes out as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string TableNameOf(const std::filesystem::path& tableFile) {
    // Only the last extension goes: "Schedule.DB" gives "Schedule" and "a.b.DB" gives "a.b".
    return tableFile.stem().string();
}

} // namespace qm::platform
