/*
 * Drives the task loop and its runner against sqlite tables in a temporary program folder, with a
 * fake window and in-process components recording what they are asked to do. The fixture creates
 * and fills the tables before it opens dm. A test then adds its site and task rows, gets a loop
 * from Loop and calls the timer handler, the "Start now" handler or RunTask directly. What
 * happened is read back from the recordings, the task's row and the run log.
 */
#include "platform/testing/TestSupport.h"
#include "scheduler/ProductFiles.h"
#include "scheduler/RunLoop.h"
#include "scheduler/testing/CoreApplication.h"
#include "scheduler/testing/FakeWindow.h"
#include "scheduler/testing/ImmediateComponents.h"

#include <gtest/gtest.h>

// The reverse-DNS step and "Start now" with components in the process.

using namespace qm;
using qm::testing::RunCommand;
namespace fs = std::filesystem;

namespace {
// Both new records and the loop's clock use this fixed moment, so a task added with kNow is due at
// the first tick however long the test takes.
const DateTime kNow = 46451 + EncodeTime(14, 7, 30);

class TaskRunnerInProcess : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        const fs::path source = std::getenv("QM_SOURCE_DIR");
        // The tables must exist before the UPDATE below and before dm opens the folder; when the
        // script fails, the ASSERT ends the set-up and the test body does not run.
        ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                              (program / "DataMain").string()})
                      .exitCode,
                  0);
        // Two unusual values, so that finding 12 and 345 in a look-up request shows they were read
        // from this row.
        Sql("Global", "UPDATE Global SET ThreadsSimultaneous = 12, IPSToDo = 345;");
        dm.emplace(program);
    }

    // Each table is a database file of its own, named after the table, so a script can only touch
    // the table it is run for.
    void Sql(const std::string& table, const std::string& script) {
        EXPECT_EQ(
            RunCommand({"sqlite3", (program / "DataMain" / (table + ".DB")).string()}, script)
                .exitCode,
            0);
    }

    // A log that was never written reads as an empty string, so a test can compare with "" whether
    // or not the file exists.
    std::string Log() {
        const auto file = program / kSchedLogFile;
        return fs::exists(file) ? qm::testing::ReadFile(file) : "";
    }

    // The description ties the task to the site row named Shop, which a test adds itself when it
    // needs one. A repeatPeriod of 0 makes a task that runs once.
    std::int64_t AddTask(DateTime nextRunAt, double repeatPeriod = 1) {
        ScheduleTask task = TableScheduleNewRecord(kNow);
        task.Description = "Shop";
        task.NextRunAt = nextRunAt;
        task.RepeatPeriod = repeatPeriod;
        return dm->InsertTask(task);
    }

    // Each call destroys the loop made before it, so a reference from an earlier call must not be
    // used again. The connection check is replaced by the given answer, which keeps the machine's
    // real network out of the result.
    TaskRunLoop& Loop(bool connected) {
        loop.emplace(*dm, window, components, QDBusConnection(QStringLiteral("none")),
                     [] { return kNow; });
        loop->Runner().IsInternetConnected = [connected] { return connected; };
        return *loop;
    }

    qm::testing::TempDir root;
    fs::path program = root / "Program";
    std::optional<TDMSched> dm;
    qm::testing::FakeWindow window;
    qm::testing::ImmediateComponents components;
    // Declared last and so destroyed first, while the dm, window and components it was built with
    // still exist.
    std::optional<TaskRunLoop> loop;
};
} // namespace

TEST_F(TaskRunnerInProcess, TheDnsStepNeedsAConnectionOrAssumeConnected) {
    // AutoDNS is on in each case: without a connection the look-up is skipped, unless
    // AssumeConnected is set; with a connection it runs even when assume is false.
    struct {
        bool connected, assume, looked;
    } cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const auto& c : cases) {
        Sql("sSite", "DELETE FROM sSite; INSERT INTO sSite (Description, AutoDNS, "
                     "AssumeConnected, SiteType) VALUES ('Shop', 1, " +
                         std::to_string(c.assume) + ", 'Slow');");
        // The log and the recorded looks are emptied so that each case is judged alone. The
        // reports are left to add up, which is why three are expected after the loop.
        fs::remove(program / kSchedLogFile);
        window.dnsLooks.clear();
        const auto task = dm->ReadTask(AddTask(kNow));
        Loop(c.connected).Runner().RunTask("Shop", *task);
        EXPECT_EQ(window.dnsLooks.size(), c.looked ? 1u : 0u);
        EXPECT_EQ(Log(), c.looked ? "" : "Warning: Dns lookup skipped - Not connected to Internet\r\n");
        if (c.looked) {
            EXPECT_EQ(window.dnsLooks[0].threadCount, 12);
            EXPECT_EQ(window.dnsLooks[0].ipsToDo, 345);
            EXPECT_EQ(window.dnsLooks[0].siteName, "Shop");
            EXPECT_EQ(window.dnsLooks[0].siteType, "Slow");
        }
    }
    EXPECT_EQ(components.reports.size(), 3u) << "the report step follows either way";
}

TEST_F(TaskRunnerInProcess, ATaskThatRunsOnceHoldsNoMoreRunsAndStartNowStillRunsIt) {
    Sql("sSite", "INSERT INTO sSite (Description) VALUES ('Shop');");
    const auto once = AddTask(kNow, 0);
    auto& loop = Loop(false);
    // The first tick finds the task due at kNow and runs it; as its period is 0, the next run
    // becomes NoMoreRuns.
    loop.Timer1Timer();
    EXPECT_EQ(dm->ReadTask(once)->NextRunAt, NoMoreRuns);
    EXPECT_EQ(components.reports.size(), 1u);

    // The clock has not moved, so a task still holding kNow would run again here; the count
    // staying at 1 shows that NoMoreRuns is not due.
    loop.Timer1Timer();
    EXPECT_EQ(components.reports.size(), 1u);

    // "Start now" goes by the selected row and not by the due time, so the finished task runs a
    // second time and keeps NoMoreRuns.
    window.selected = once;
    loop.ActionStartNowExecute();
    EXPECT_EQ(components.reports.size(), 2u);
    EXPECT_EQ(dm->ReadTask(once)->NextRunAt, NoMoreRuns);
    EXPECT_EQ(components.notices, 2) << "WM_REFRESHDATA twice for the timer run only";
}

TEST_F(TaskRunnerInProcess, StartNowForADeletedSiteSaysItDoesNotExist) {
    const auto task = AddTask(kNow);
    auto& loop = Loop(false);
    window.selected = task; // its site does not exist, so it cannot be locked
    loop.ActionStartNowExecute();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"Site Shop does not exist in Quillmark"}));
    EXPECT_EQ(window.MemoTexts(), (std::vector<std::string>{"Error: Could not lock the site"}));
    EXPECT_TRUE(components.reports.empty());
}

TEST_F(TaskRunnerInProcess, ARunWhoseLookUpFailedSaysSoOnTheStatusPage) {
    Sql("sSite", "INSERT INTO sSite (Description, AutoDNS, AssumeConnected) VALUES ('Shop', 1, 1);");
    AddTask(kNow);
    // Makes the fake window's look-up fail with this text, which must then appear between the
    // start line and the closing "Run failed" text.
    window.dnsFailure = "cannot open /srv/quillmark/Sites/Shop/Data/IPMain.DB";
    Loop(true).Timer1Timer();
    EXPECT_EQ(window.MemoTexts(),
              (std::vector<std::string>{"Started Shop - ",
                                        " => Error: cannot open /srv/quillmark/Sites/Shop/Data/"
                                        "IPMain.DB",
                                        " => Run failed: see the run log\r", ""}));
}
