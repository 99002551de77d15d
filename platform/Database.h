#pragma once
// The product's tables on SQLite: one database file per table, named as the product
// names the table file ("Schedule.DB"), holding one table named after the file's stem
// ("Schedule"). Joins across tables ATTACH the other files to one connection. Values
// always travel as bound parameters; identifiers that cannot be bound are quoted.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace qm::platform {

class DatabaseError : public std::runtime_error {
public:
    DatabaseError(int code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    // The SQLite extended result code.
    int Code() const { return code_; }
    // Another connection holds a lock that did not clear within the busy timeout.
    bool IsBusy() const;

private:
    int code_;
};

// A value bound to or read from a statement. Booleans are stored as 0 and 1.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    template <std::integral T> Value(T v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    // Conversions as SQLite makes them: NULL reads as 0 or "", text as its number.
    std::int64_t AsInt() const;
    double AsDouble() const;
    std::string AsText() const;
    bool AsBool() const { return AsInt() != 0; }

    const std::variant<std::monostate, std::int64_t, double, std::string>& Raw() const {
        return v_;
    }
    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Parameters count from 1; names include their prefix (":ip").
    void Bind(int index, const Value& value);
    void Bind(std::string_view name, const Value& value);
    void BindAll(std::initializer_list<Value> values);

    // Advances to the next row; false when the statement has run to its end.
    bool Step();
    // Makes the statement ready to run again; bindings stay.
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    Value Column(int column) const;
    std::int64_t Int(int column) const;
    double Double(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    friend class Database;
    Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
    [[noreturn]] void Fail(int rc) const;

    sqlite3_stmt* stmt_ = nullptr;
    sqlite3* db_ = nullptr;
};

enum class OpenMode {
    Existing,        // a missing file is an error, never created
    CreateIfMissing, // for tables this program makes itself
};

// A connection serves one thread at a time.
class Database {
public:
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};

    static Database Open(const std::filesystem::path& file, OpenMode mode = OpenMode::Existing,
                         std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout);

    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    const std::filesystem::path& File() const { return file_; }
    // How long a statement waits for another connection's lock before it fails busy.
    void SetBusyTimeout(std::chrono::milliseconds busyTimeout);

    // Exactly one statement; trailing text other than blanks and ';' is refused.
    Statement Prepare(std::string_view sql);
    // Prepares one statement, binds the values in order and runs it to its end.
    void Execute(std::string_view sql, std::initializer_list<Value> values = {});
    // Runs a script of statements without parameters (schema files).
    void ExecuteScript(const std::string& sql);
    // The first column of the first row; a NULL value when there is no row.
    Value QueryValue(std::string_view sql, std::initializer_list<Value> values = {});

    // Joins another table file under a schema name (letters, digits and '_'). The
    // file must exist: attaching never creates one. A file that cannot be read is named
    // in the error, whichever of the two it is.
    void Attach(const std::filesystem::path& file, std::string_view schema);
    void Detach(std::string_view schema);

    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t Changes() const;
    std::int64_t LastInsertRowId() const;

private:
    Database(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
    [[noreturn]] void Fail(int rc, std::string_view what) const;

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
};

// BEGIN on construction, ROLLBACK on destruction unless Commit ran. Immediate takes the
// write lock at once, so a writer waits in BEGIN rather than failing half-way through.
class Transaction {
public:
    enum class Kind { Deferred, Immediate };
    explicit Transaction(Database& db, Kind kind = Kind::Immediate);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_ = true;
};

// "name" with embedded quotes doubled, for identifiers that cannot be bound.
std::string QuoteIdentifier(std::string_view name);

// The table a table file holds: its file name without the extension.
std::string TableNameOf(const std::filesystem::path& tableFile);

} // namespace qm::platform
