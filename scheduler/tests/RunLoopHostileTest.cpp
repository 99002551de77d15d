/*
 * Builds real tables in a temporary folder with the create-tables script and drives a TaskRunLoop
 * through them with a fake window, immediate components and a clock fixed at kNow. The first test
 * makes one pass over rows of extreme values and compares the tasks read before and after it with
 * the expectation stored in each row. The second makes an empty pass first, because the texts sent
 * afterwards count as part of a timer run, then compares the number of log lines with the number
 * of message texts.
 */
#include "platform/testing/TestSupport.h"
#include "scheduler/testing/CoreApplication.h"
#include "revdns/protocol/ProgressText.h"
#include "scheduler/RunLoop.h"
#include "scheduler/SystemQueries.h"
#include "scheduler/testing/FakeWindow.h"
#include "scheduler/testing/ImmediateComponents.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

// A pass over tables holding values no dialog writes: NaN (NULL in SQLite), infinities,
// huge, tiny and negative numbers, and span words and dates of any value.

using namespace qm;
using qm::testing::RunCommand;
namespace fs = std::filesystem;

namespace {
// The whole part is the day and the fraction the time: 14:07:30 is 50850 of 86400 seconds, about
// 0.5885, so a task set for 46451.5 is already due.
const DateTime kNow = 46451 + EncodeTime(14, 7, 30);

// The fields are SQL literals pasted unchanged into the INSERT, so texts carry their own quotes
// while NULL and numbers stay bare.
struct Row {
    const char* nextRunAt;
    const char* period;
    const char* repeatEvery;
    const char* repeatPeriod;
    const char* reportPeriod;
    const char* spanTime;
    const char* spanInd;
    const char* spanDay;
    const char* reportEndDate;
    // Whether the pass must run the row. NULL, tiny and past dates run; infinities and 1e300 of
    // either sign do not, although the negative ones also lie before kNow.
    bool runs;
};

// SQLite reads 9e999 as infinity because it overflows a double, and 4.9e-324 is the smallest
// positive double. The spans reach both ends of a 32-bit integer and beyond. Nine of the thirteen
// rows are expected to run.
const Row kRows[] = {
    {"NULL", "'Day(s)'", "1", "1", "'Complete Log'", "''", "''", "''", "NULL", true},
    {"9e999", "'Day(s)'", "1", "1", "'x'", "'7'", "'day(s)'", "'today'", "NULL", false},
    {"-9e999", "'Day(s)'", "1", "1", "'x'", "'7'", "'day(s)'", "'today'", "NULL", false},
    {"1e300", "'Day(s)'", "1", "1", "'x'", "'7'", "'day(s)'", "'today'", "NULL", false},
    {"-1e300", "'Month(s)'", "1", "1", "'x'", "'7'", "'day(s)'", "'today'", "NULL", false},
    {"1e-300", "'Day(s)'", "1", "1e-300", "'Specify Period'", "'99999999999'", "'month(s)'",
     "'specify date'", "9e999", true},
    {"-5.5", "'Day(s)'", "1", "9e999", "'Specify Period'", "'-2147483648'", "'month(s)'",
     "'yesterday'", "NULL", true},
    {"46000", "'Day(s)'", "1", "-9e999", "'previous week'", "'2147483647'", "'week(s)'",
     "'6 days ago'", "-1e300", true},
    {"46000", "'Day(s)'", "1", "NULL", "'Specify Period'", "'x'", "'day(s)'",
     "'the last day of last month'", "1e300", true},
    {"46451", "'Month(s)'", "2147483647", "0", "'next year'", "' 3 '", "'month(s)'",
     "'the last day of the current month'", "NULL", true},
    {"46451", "'Month(s)'", "-2147483648", "0", "'Specify Period'", "'1'", "'month(s)'",
     "'specify date'", "-9e999", true},
    {"46451.5", "'Week(s)'", "1", "1e300", "'Specify Period'", "'52'", "'week(s)'",
     "'2 days ago'", "NULL", true},
    {"46451.5", "'Minute(s)'", "1", "4.9e-324", "'this week'", "''", "''", "''", "NULL", true},
};
} // namespace

TEST(RunLoopHostile, APassOverValuesNoDialogWritesRunsOnlyRealDueDates) {
    QM_REQUIRE_TOOL("sqlite3");

    qm::testing::TempDir root;
    const fs::path program = root / "Program";
    // QM_SOURCE_DIR must be set, since a path cannot be built from a null pointer.
    const fs::path source = std::getenv("QM_SOURCE_DIR");
    ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                          (program / "DataMain").string()})
                  .exitCode,
              0);
    // One string holds two statements for two table files; the first ";\n" marks where it is cut,
    // so no value before that point may contain it.
    std::string sql = "INSERT INTO sSite (Description, FirstDate, LastDate) VALUES "
                      "('Shop', NULL, 9e999);\nINSERT INTO Schedule (Description, NextRunAt, "
                      "Period, RepeatEvery, RepeatPeriod, ReportPeriod, ReportSpanTime, "
                      "ReportSpanInd, ReportSpanDay, ReportEndDate, ScheduleActive) VALUES\n";
    // Iterating by reference lets the address tell the first row apart, which puts commas only
    // between the value groups.
    for (const auto& r : kRows)
        sql += std::string(&r == kRows ? "" : ",\n") + "('Shop', " + r.nextRunAt + ", " +
               r.period + ", " + r.repeatEvery + ", " + r.repeatPeriod + ", " + r.reportPeriod +
               ", " + r.spanTime + ", " + r.spanInd + ", " + r.spanDay + ", " + r.reportEndDate +
               ", 1)";
    // The + 1 keeps the semicolon of the first statement.
    ASSERT_EQ(RunCommand({"sqlite3", (program / "DataMain/sSite.DB").string()},
                         sql.substr(0, sql.find(";\n") + 1))
                  .exitCode,
              0);
    // The + 2 skips the semicolon and the newline; the second statement has no end of its own, so
    // one is added.
    ASSERT_EQ(RunCommand({"sqlite3", (program / "DataMain/Schedule.DB").string()},
                         sql.substr(sql.find(";\n") + 2) + ";")
                  .exitCode,
              0);

    TDMSched dm(program);
    const auto before = dm.ReadTasks();
    qm::testing::FakeWindow window;
    qm::testing::ImmediateComponents components;
    TaskRunLoop loop(dm, window, components, QDBusConnection(QStringLiteral("none")),
                     [] { return kNow; });
    // Replaced before the pass starts, so the result does not depend on the network of the test
    // machine.
    loop.Runner().IsInternetConnected = [] { return false; };
    loop.Timer1Timer();

    const auto after = dm.ReadTasks();
    // Rows and tasks are paired by index below, so a different count has to stop the test here.
    ASSERT_EQ(after.size(), std::size(kRows));
    int runs = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(kRows[i].nextRunAt);
        runs += kRows[i].runs;
        if (!kRows[i].runs) {
            EXPECT_EQ(after[i].LastDateRun, before[i].LastDateRun);
            continue;
        }
        // An exact comparison works because the clock function returns the same double on each
        // call.
        EXPECT_EQ(after[i].LastDateRun, kNow);
        // Rows with 'Month(s)' may end with a date that is not in the future. The std::string
        // makes this a comparison of text, not of pointers.
        EXPECT_TRUE(after[i].NextRunAt == NoMoreRuns || after[i].NextRunAt > kNow ||
                    kRows[i].period == std::string("'Month(s)'"))
            << after[i].NextRunAt;
        // Needed besides the check above: infinity is greater than kNow, and a NaN in a month row
        // would pass through the exemption.
        EXPECT_TRUE(std::isfinite(after[i].NextRunAt));
    }
    EXPECT_EQ(components.breakdowns, runs);
    EXPECT_EQ(static_cast<int>(components.reports.size()), runs);
    const std::string log = qm::testing::ReadFile(program / "SchedLog.log");
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

// Progress texts of any bytes, with numbers out of range: the bar never gets a negative
// count, the reply is 0 or 1, and in a timer run every message is one line of the log.
TEST(RunLoopHostile, TheReceiverTakesTextsOfAnyBytes) {
    QM_REQUIRE_TOOL("sqlite3");
    qm::testing::TempDir root;
    const fs::path source = std::getenv("QM_SOURCE_DIR");
    ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                          (root / "DataMain").string()})
                  .exitCode,
              0);
    TDMSched dm(root.path());
    qm::testing::FakeWindow window;
    qm::testing::ImmediateComponents components;
    TaskRunLoop loop(dm, window, components, QDBusConnection(QStringLiteral("none")),
                     [] { return kNow; });
    loop.Timer1Timer(); // an empty pass: the messages that follow belong to a timer run

    // The text with a zero byte is given its length of 13, as the constructor would otherwise stop
    // at that byte and drop the line break behind it.
    std::vector<std::string> texts = {
        "1194;x;99999999999999999999", "1194;x;-2147483648", "1195;x;-1", "1195;;2147483647",
        "1194", "1195", "1196", "1199", "1199;x", ";;;;", "", std::string("1199;x;a\0b\r\nc", 13),
        "1199;x;\r\r\n\n", "-1194;x;5", " 1194 ;x; 7 ", "1198;" + std::string(100000, 'z'),
    };
    // A fixed seed gives the same 2000 texts in each run, so a failure can be repeated.
    std::uint32_t seed = 20261216;
    for (int i = 0; i < 2000; ++i) {
        // The leading number cycles from 1194 to 1203, and the body grows from 0 to 299 bytes
        // before starting again.
        std::string text = std::to_string(1194 + i % 10) + ";";
        const int length = i % 300;
        for (int k = 0; k < length; ++k) {
            // The unsigned product wraps at 32 bits. The top byte is used because the low bits of
            // such a generator repeat after short cycles.
            seed = seed * 1664525u + 1013904223u;
            text += static_cast<char>(seed >> 24);
        }
        texts.push_back(text);
    }
    int messages = 0;
    for (const std::string& text : texts) {
        const int reply = loop.WMCopyData(text);
        EXPECT_TRUE(reply == 0) << text.size();
        EXPECT_GE(window.progressTotal, 0);
        EXPECT_GE(window.progressPosition, 0);
        // A text without ';' is read whole, because find then gives npos. The comparison adds 0 or
        // 1.
        messages += StrToIntSafe(text.substr(0, text.find(';'))) == pcMessage;
    }
    EXPECT_TRUE(window.messages.empty());
    const std::vector<std::string> lines = qm::testing::ReadLines(root / "SchedLog.log");
    // Equality also shows that the empty pass wrote no line itself and that line breaks inside a
    // message did not split it.
    EXPECT_EQ(static_cast<int>(lines.size()), messages);
    // Has to come after the loop, which expects 0 as the reply to each text.
    loop.btnStopClick();
    EXPECT_EQ(loop.WMCopyData(texts.back()), ReplyInterrupt);
}
