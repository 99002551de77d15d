/*
 * Exercises the SQLite wrapper on real table files in temporary folders. Most tests build a file
 * through MakeTable and work on the connection it returns; a second connection or an attached file
 * comes in where an effect has to be seen from elsewhere. Failures are expected as DatabaseError,
 * whose IsBusy tells a lock conflict from other errors.
 */
#include "platform/Database.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm::platform;
using namespace qm::testing;

namespace {
Database MakeTable(const std::filesystem::path& file, const std::string& script) {
    auto db = Database::Open(file, OpenMode::CreateIfMissing);
    db.ExecuteScript(script);
    return db;
}
} // namespace

TEST(Database, OpeningAMissingTableFailsAndCreatesNothing) {
    TempDir dir;
    const auto file = dir / "Schedule.DB";
    try {
        Database::Open(file);
        FAIL() << "opened a missing table";
    } catch (const DatabaseError& e) {
        // A missing file must not pass for a lock conflict.
        EXPECT_FALSE(e.IsBusy());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    Database::Open(file, OpenMode::CreateIfMissing);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(Database, ValuesTravelAsParametersUnchanged) {
    TempDir dir;
    auto db = MakeTable(dir / "t.DB", "CREATE TABLE t (a, b, c, d)");
    // Pasted into the SQL, these quotes could end a literal early; bound as a parameter, the text
    // comes back unchanged and the table is still there for the next insert.
    const std::string hostile = "O'Brien\"; DROP TABLE t; --";
    db.Execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", {hostile, 42, 36000.25, nullptr});
    // true comes back as the integer 1, and the one zero byte keeps its length, which a C string
    // would lose.
    db.Execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", {"", true, -1.5, std::string(1, '\0')});

    auto stmt = db.Prepare("SELECT a, b, c, d FROM t ORDER BY rowid");
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.Text(0), hostile);
    EXPECT_EQ(stmt.Int(1), 42);
    EXPECT_EQ(stmt.Double(2), 36000.25);
    EXPECT_TRUE(stmt.Column(3).IsNull());
    ASSERT_TRUE(stmt.Step());
    EXPECT_EQ(stmt.Column(1), Value(1));
    EXPECT_EQ(stmt.Text(3), std::string(1, '\0'));
    EXPECT_FALSE(stmt.Step());

    auto named = db.Prepare("SELECT count(*) FROM t WHERE a = :name");
    named.Bind(":name", hostile);
    ASSERT_TRUE(named.Step());
    EXPECT_EQ(named.Int(0), 1);
    EXPECT_THROW(named.Bind(":missing", 1), DatabaseError);
}

TEST(Database, PrepareTakesExactlyOneStatement) {
    TempDir dir;
    auto db = MakeTable(dir / "t.DB", "CREATE TABLE t (a)");
    // A closing semicolon and blanks do not count as a second statement.
    EXPECT_NO_THROW(db.Prepare("SELECT a FROM t; \n"));
    EXPECT_THROW(db.Prepare("SELECT a FROM t; DROP TABLE t"), DatabaseError);
    EXPECT_THROW(db.Prepare("   "), DatabaseError);
    EXPECT_THROW(db.Prepare("SELEC a FROM t"), DatabaseError);
    // The DROP after the semicolon must not have run, so t is still in the schema.
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM sqlite_master WHERE name = 't'"), Value(1));
}

TEST(Database, JoinsTablesOfOtherFilesThroughAttach) {
    TempDir dir;
    // The returned connection is a temporary, closed at the end of this statement, before the file
    // is attached below.
    MakeTable(dir / "IPMain.DB", "CREATE TABLE IPMain (IP, Resolved);"
                                 "INSERT INTO IPMain VALUES ('10.0.0.1', 0), ('10.0.0.2', 1)");
    auto ip = MakeTable(dir / "ip.DB", "CREATE TABLE ip (IP, Clients);"
                                       "INSERT INTO ip VALUES ('10.0.0.1', 3), ('10.0.0.1', 4),"
                                       " ('10.0.0.2', 9)");
    ip.Attach(dir / "IPMain.DB", "site");
    EXPECT_EQ(ip.QueryValue("SELECT sum(Clients) FROM ip JOIN site.IPMain m ON m.IP = ip.IP "
                            "WHERE m.Resolved = ?1",
                            {false}),
              Value(7));
    ip.Detach("site");
    EXPECT_THROW(ip.QueryValue("SELECT count(*) FROM site.IPMain"), DatabaseError);
}

TEST(Database, AttachRefusesMissingFilesAndOddSchemaNames) {
    TempDir dir;
    auto db = MakeTable(dir / "a.DB", "CREATE TABLE a (x)");
    EXPECT_THROW(db.Attach(dir / "missing.DB", "m"), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.DB"));
    // The file exists here, so only the schema name can be the cause of the refusal.
    for (const char* schema : {"", "x y", "a\"b", "1st", "m; DETACH main"})
        EXPECT_THROW(db.Attach(dir / "a.DB", schema), DatabaseError) << schema;
}

TEST(Database, TransactionRollsBackUnlessCommitted) {
    TempDir dir;
    auto db = MakeTable(dir / "t.DB", "CREATE TABLE t (a)");
    {
        // The block ends without Commit, so the destructor takes the insert back.
        Transaction tx(db);
        db.Execute("INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(db.QueryValue("SELECT count(*) FROM t"), Value(0));
    {
        Transaction tx(db);
        db.Execute("INSERT INTO t VALUES (1)");
        tx.Commit();
    }
    // A new connection sees only what has been committed to the file.
    EXPECT_EQ(Database::Open(dir / "t.DB").QueryValue("SELECT count(*) FROM t"), Value(1));
}

TEST(Database, AWriterBlockedPastTheBusyTimeoutGetsABusyError) {
    TempDir dir;
    auto holder = MakeTable(dir / "t.DB", "CREATE TABLE t (a)");
    Transaction held(holder);
    // The write lock stays taken until held is destroyed at the end of the test, so the other
    // writer has to run into its 50 ms limit.
    holder.Execute("INSERT INTO t VALUES (1)");

    auto other = Database::Open(dir / "t.DB", OpenMode::Existing, std::chrono::milliseconds(50));
    try {
        other.Execute("INSERT INTO t VALUES (2)");
        FAIL() << "wrote past a held write lock";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.IsBusy()) << e.what();
    }
}

TEST(Database, IdentifiersAndTableNames) {
    EXPECT_EQ(QuoteIdentifier("sSite"), "\"sSite\"");
    EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(TableNameOf("/p/DataMain/Schedule.DB"), "Schedule");
    EXPECT_EQ(TableNameOf("Sites/x/Data/sSite.db"), "sSite");
}
