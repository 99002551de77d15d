/*
 * Checks the scheduler's table access against real SQLite files. Each test starts with a fresh
 * program folder filled by the schema script, works on it through TDMSched and reads the outcome
 * back with the sqlite3 command, so a fault in the code under test cannot hide itself. The tables
 * must exist before a TDMSched is made, because opening does not create them.
 */
#include "scheduler/DMSched.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;
namespace fs = std::filesystem;

namespace {
// A program folder whose DataMain holds the product tables made from the schema
// files by the sqlite3 command, with three sites.
class DMSchedTest : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        // QM_SOURCE_DIR must be set in the environment, since a path cannot be built from the null
        // that getenv gives otherwise.
        const fs::path schema = fs::path(std::getenv("QM_SOURCE_DIR")) / "scheduler/schema";
        const auto made = RunCommand(
            {"bash", (schema / "create-tables.sh").string(), (program / "DataMain").string()});
        ASSERT_EQ(made.exitCode, 0);
        // One unlocked site, one whose lock is already set, and one with a quote in its name. SQL
        // writes that quote twice, but the stored name is O'Brien.
        Sql("sSite.DB", "INSERT INTO sSite (Description, RecordLocked, FirstDate, LastDate, "
                        "AutoDNS, Address) VALUES ('free', 0, 36000.6, 36100.2, 1, 'a'),"
                        " ('stuck', 1, 0, 0, 0, 'b'), ('O''Brien', 0, 1, 2, 0, 'c')");
    }

    // Returns what sqlite3 prints: columns parted by | and a newline after each row. A failing
    // script marks the test as failed but lets it go on.
    std::string Sql(const std::string& table, const std::string& script) {
        const auto result =
            RunCommand({"sqlite3", (program / "DataMain" / table).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }
    std::string Locks() { return Sql("sSite.DB", "SELECT Description, RecordLocked FROM sSite;"); }

    TempDir program;
};
} // namespace

TEST_F(DMSchedTest, OpeningMissingTablesFailsWithoutCreatingAny) {
    TempDir empty;
    EXPECT_THROW(TDMSched{empty.path()}, TableError);
    EXPECT_FALSE(fs::exists(empty / "DataMain"));
    // With one table gone and the others in place, the error must name that table, and the failed
    // opening must not leave an empty file behind.
    fs::remove(program / "DataMain/Schedule.DB");
    try {
        TDMSched dm{program.path()};
        ADD_FAILURE() << "opened without Schedule.DB";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "Table Schedule.DB cannot be opened");
    }
    EXPECT_FALSE(fs::exists(program / "DataMain/Schedule.DB"));
    EXPECT_EQ(MissingTables(program.path()),
              std::vector<fs::path>{program / "DataMain/Schedule.DB"});
    EXPECT_EQ(MissingTables(empty.path()).size(), 3u);
}

TEST_F(DMSchedTest, LockSiteSetsTheFlagOfTheNamedSiteOnly) {
    TDMSched dm(program.path());
    EXPECT_TRUE(dm.LockSite("free"));
    EXPECT_TRUE(dm.LockSite("stuck")); // left set by a crashed program
    EXPECT_EQ(Locks(), "free|1\nstuck|1\nO'Brien|0\n");

    // The dump holds the whole table as SQL text, so comparing it shows that a refused name
    // changed no column of any site. "FREE" is refused because names are matched by case.
    const std::string before = Sql("sSite.DB", ".dump");
    EXPECT_FALSE(dm.LockSite("missing"));
    EXPECT_FALSE(dm.LockSite("FREE"));
    EXPECT_FALSE(dm.UnlockSite("missing"));
    EXPECT_EQ(Sql("sSite.DB", ".dump"), before);

    EXPECT_TRUE(dm.UnlockSite("free"));
    // A second unlock still succeeds: the result tells whether the site was found, not whether its
    // flag changed.
    EXPECT_TRUE(dm.UnlockSite("free"));
    EXPECT_EQ(Locks(), "free|0\nstuck|1\nO'Brien|0\n");

    // With the tables closed, locking and unlocking answer false, while ReadTasks throws, as the
    // last test shows.
    dm.CloseTables();
    EXPECT_FALSE(dm.UnlockSite("stuck"));
    EXPECT_FALSE(dm.LockSite("O'Brien"));
    EXPECT_EQ(Locks(), "free|0\nstuck|1\nO'Brien|0\n");
}

TEST_F(DMSchedTest, CopySiteRecordReplacesTheOldCopyWithOneRecord) {
    const fs::path data = program / "Sites/O'Brien/Data";
    fs::create_directories(data);
    // The old copy has other columns and two rows, so adding a record to it, or keeping its
    // layout, would fail the checks below.
    ASSERT_EQ(RunCommand({"sqlite3", (data / "sSite.db").string()},
                         "CREATE TABLE sSite (Description, Old);"
                         "INSERT INTO sSite VALUES ('x', 1), ('y', 2);")
                  .exitCode,
              0);
    TDMSched dm(program.path());
    ASSERT_TRUE(dm.CopySiteRecord("O'Brien"));

    const auto copy = [&](const std::string& sql) {
        return RunCommand({"sqlite3", (data / "sSite.db").string(), sql}).output;
    };
    EXPECT_EQ(copy("SELECT count(*) FROM sSite"), "1\n");
    EXPECT_EQ(copy("SELECT * FROM sSite"),
              Sql("sSite.DB", "SELECT * FROM sSite WHERE Description = 'O''Brien';"));
    // Compares the column definitions too, not just the values. The size check after it rules out
    // two empty answers that happen to agree.
    const std::string columns = "SELECT * FROM pragma_table_info('sSite')";
    EXPECT_EQ(copy(columns), Sql("sSite.DB", columns + ";"));
    EXPECT_GT(copy(columns).size(), 1000u);

    EXPECT_FALSE(dm.CopySiteRecord("missing"));
    // This name would lead back to the same folder if it were used as a path, but no site is
    // called that, so it is refused.
    EXPECT_FALSE(dm.CopySiteRecord("../O'Brien/Data"));
    EXPECT_EQ(copy("SELECT Description FROM sSite"), "O'Brien\n");
    // The copy is the only entry in the folder, so no temporary or journal file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 1);
}

TEST_F(DMSchedTest, TasksRoundTripByKey) {
    TDMSched dm(program.path());
    ScheduleTask task = TableScheduleNewRecord(46000.5);
    EXPECT_EQ(task.ResultsTo, "c:\\temp");
    EXPECT_EQ(task.RepeatEvery, 1);
    task.Description = "O'Brien";
    task.TaskDescription = "nightly";
    task.NextRunAt = 46001.25;
    task.Dummy = 777; // the table gives the key
    // The key comes back from InsertTask and must be stored in the task, since reading, updating
    // and deleting go by it.
    task.Dummy = dm.InsertTask(task);
    EXPECT_NE(task.Dummy, 777);
    const auto second = dm.InsertTask(TableScheduleNewRecord(46000.5));
    EXPECT_GT(second, task.Dummy);
    EXPECT_EQ(dm.ReadTask(task.Dummy), task);

    task.NextRunAt = NoMoreRuns;
    task.Status = "Running";
    EXPECT_TRUE(dm.UpdateTask(task));
    // Read back outside the program, NoMoreRuns is the plain number 999999 and a true flag is 1.
    EXPECT_EQ(Sql("Schedule.DB", "SELECT Description, NextRunAt, Status, ScheduleActive, "
                                 "RepeatPeriod FROM Schedule ORDER BY Dummy LIMIT 1;"),
              "O'Brien|999999|Running|1|1.0\n");
    EXPECT_EQ(dm.ReadTasks().size(), 2u);

    EXPECT_TRUE(dm.DeleteTask(second));
    EXPECT_FALSE(dm.DeleteTask(second));
    // Updating a deleted task must answer false and not bring the record back.
    ScheduleTask gone = task;
    gone.Dummy = second;
    EXPECT_FALSE(dm.UpdateTask(gone));
    EXPECT_EQ(dm.ReadTask(second), std::nullopt);
}

TEST_F(DMSchedTest, ARecordMadeElsewhereGetsTheDeclaredDefaults) {
    Sql("Schedule.DB", "INSERT INTO Schedule (Description) VALUES ('free');");
    TDMSched dm(program.path());
    const auto tasks = dm.ReadTasks();
    ASSERT_EQ(tasks.size(), 1u);
    const ScheduleTask& t = tasks[0];
    EXPECT_EQ(t.OutputTo, "Send Report to a Folder");
    EXPECT_EQ(t.ResultsTo, "c:\\temp");
    // The table's own default is 0, where TableScheduleNewRecord gives 1. A task added by another
    // program therefore differs from one made here.
    EXPECT_EQ(t.RepeatEvery, 0);
    EXPECT_EQ(t.Period, "Day(s)");
    EXPECT_EQ(t.RepeatPeriod, 1.0);
    EXPECT_EQ(t.ChangesToData, "Rebuild database completely");
    EXPECT_TRUE(t.ScheduleActive);
    EXPECT_EQ(t.ReportPeriod, "Complete Log");
    EXPECT_EQ(t.ReportFormat, "HTML");
}

TEST_F(DMSchedTest, OptionsAndSites) {
    TDMSched dm(program.path());
    const auto options = dm.ReadGlobalOptions();
    EXPECT_EQ(options.ThreadsSimultaneous, 100);
    EXPECT_EQ(options.IPSToDo, 999999);
    EXPECT_FALSE(options.SchedRunning);
    dm.WriteSchedRunning(true);
    EXPECT_EQ(Sql("Global.DB", "SELECT SchedRunning FROM Global;"), "1\n");

    const auto site = dm.FindSite("free");
    ASSERT_TRUE(site);
    // SetUp gives only the first five of these values; the last three are what a site has when
    // nothing was entered for them.
    EXPECT_EQ(*site, (SiteRecord{"free", false, 36000.6, 36100.2, true, false, "Fast", "File"}));
    EXPECT_EQ(dm.FindSite("Free"), std::nullopt);

    // A site whose lock flag is set can still be opened.
    dm.OpenTables("stuck");
    EXPECT_EQ(dm.CurrentSite(), "stuck");
    dm.CloseTables();
    EXPECT_THROW(dm.ReadTasks(), std::logic_error);
}
