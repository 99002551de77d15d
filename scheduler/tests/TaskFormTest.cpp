// The task dialogs' logic without widgets: the first run, the password scrambler and
// its stored form, the validation, the shown pages and the tasks "&Go" appends.
#include "platform/testing/TestSupport.h"
#include "scheduler/FirstRun.h"
#include "scheduler/PasswordScrambler.h"
#include "scheduler/TaskForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace qm;
namespace fs = std::filesystem;

namespace {
// Days are the whole part and the time is the fraction, so 16:00 adds two thirds. The date must
// exist, since the result of EncodeDate is used unchecked.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return *EncodeDate(y, mo, d) + EncodeTime(h, mi, s);
}

// Capital digits, to match what sqlite3's hex() prints. The bytes are taken as unsigned, or those
// from 80 up would give a negative index.
std::string Hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}
} // namespace

TEST(ComputeNextRun, CatchesUpInOneStepAndNeverLiesBeforeNow) {
    // The start is given as one value; next and step are the expected results, both counted in
    // days.
    struct Case {
        const char* what;
        const char* period;
        int every;
        double start; // date and time of the edits
        double now;
        double next, step;
    };
    const double may9 = At(2027, 5, 9);
    // Every two hours from 10:00, seen at 15:20, gives 16:00, the first point not yet past. Two
    // weeks from 1 April give 13 May, three steps of 14 days. Months count as 30 days each in the
    // step, but a past start runs now instead of catching up. The start in 1931 lies some 50
    // million minutes back.
    const Case cases[] = {
        {"two hours, start this morning", "Hour(s)", 2, may9 + EncodeTime(10, 0, 0),
         may9 + EncodeTime(15, 20, 0), may9 + EncodeTime(16, 0, 0), 2.0 / 24},
        {"repeat 0, start past: now", "Day(s)", 0, may9 + EncodeTime(10, 0, 0),
         may9 + EncodeTime(15, 20, 0), may9 + EncodeTime(15, 20, 0), 0},
        {"repeat 0, start ahead: the start", "Day(s)", 0, At(2027, 6, 1, 8), may9,
         At(2027, 6, 1, 8), 0},
        {"months, start in the past: now", "Month(s)", 1, At(2027, 1, 3, 9), may9 + EncodeTime(7, 5, 0),
         may9 + EncodeTime(7, 5, 0), 30},
        {"months, start ahead: the start", "Month(s)", 3, At(2027, 7, 3, 9), may9,
         At(2027, 7, 3, 9), 90},
        {"minutes, now's seconds dropped", "Minute(s)", 15, may9 + EncodeTime(10, 0, 0),
         may9 + EncodeTime(10, 29, 59), may9 + EncodeTime(10, 30, 0), 15.0 / 1440},
        {"on a step point: that point", "Minute(s)", 15, may9 + EncodeTime(10, 0, 0),
         may9 + EncodeTime(10, 30, 0), may9 + EncodeTime(10, 30, 0), 15.0 / 1440},
        {"days", "Day(s)", 1, At(2027, 5, 1, 6), may9 + EncodeTime(7, 0, 0), At(2027, 5, 10, 6), 1},
        {"weeks", "Week(s)", 2, At(2027, 4, 1, 6), may9, At(2027, 5, 13, 6), 14},
        {"a start decades back, every minute", "Minute(s)", 1, At(1931, 2, 1, 3, 17),
         may9 + EncodeTime(12, 34, 56), may9 + EncodeTime(12, 34, 0), 1.0 / 1440},
        {"an unknown period runs once", "Fortnight(s)", 3, At(2027, 5, 1), may9, may9, 0},
        {"a negative repeat runs once", "Hour(s)", -4, At(2027, 5, 1), may9, may9, -4.0 / 24},
    };
    for (const Case& c : cases) {
        // ComputeNextRun takes the time of day before the date, so the start is split into its
        // fraction and its whole days.
        const FirstRun run = ComputeNextRun(c.period, c.every, c.start - DateOf(c.start),
                                            DateOf(c.start), c.now);
        // A billionth of a day is under a tenth of a millisecond, enough for the rounding of sums
        // of fractions.
        EXPECT_NEAR(run.next, c.next, 1e-9) << c.what << ": " << FormatDateTime("dd/mm/yyyy hh:nn:ss", run.next);
        EXPECT_NEAR(run.repeatPeriod, c.step, 1e-12) << c.what;
        EXPECT_NEAR(run.start, c.start, 1e-9) << c.what;
        // The limit is the start of the current minute and not now itself: at 12:34:56 a run at
        // 12:34:00 is still accepted.
        EXPECT_GE(run.next, DateOf(c.now) + EncodeTime(DecodeTime(c.now).hour,
                                                        DecodeTime(c.now).minute, 0))
            << c.what;
    }
}

TEST(ScramblePassword, IsItsOwnInverseAndKeepsBytesEqualToTheKey) {
    const std::string key(kDefaultPasswordKey);
    EXPECT_EQ(ScramblePassword("", key), "");
    EXPECT_EQ(ScramblePassword("secret", ""), "secret");
    // The key is walked from its last byte backwards, so its reversed text meets itself at each
    // place. XOR would give zero there, so such bytes are kept as they are.
    EXPECT_EQ(ScramblePassword("nreFgniwolG", key), "nreFgniwolG"); // the key reversed
    // In hex: 61 with 6E gives 0F, 62 with 72 gives 10, 63 with 65 gives 06.
    EXPECT_EQ(Hex(ScramblePassword("abc", key)), "0F1006");
    // Past the key's first byte the walk starts again at its last.
    const std::string twelve = "aaaaaaaaaaaa";
    // The key has eleven bytes, so the twelfth character, index 11, meets the last one again.
    EXPECT_EQ(ScramblePassword(twelve, key)[11], static_cast<char>('a' ^ 'n'));
    std::string every;
    // Zero is left out because it could not come back: it would turn into the key byte, and that
    // one is kept as it is.
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    EXPECT_EQ(ScramblePassword(ScramblePassword(every, key), key), every);
    EXPECT_EQ(ScramblePassword(every, key).find('\0'), std::string::npos);
    // The length is given so that the zero byte becomes part of the string. Such a password cannot
    // be stored, and the result is empty.
    EXPECT_FALSE(StoredPassword(std::string("ab\0c", 4), key));
    EXPECT_EQ(ReadablePassword(*StoredPassword("Grüße €", key), key), "Grüße €");
    // Bytes that are not UTF-8 once unscrambled read as Windows-1252.
    EXPECT_EQ(ReadablePassword(ScramblePassword("caf\xE9", key), key), "café");
}

TEST(ScramblePassword, EveryByteRoundTripsThroughTheTaskTable) {
    qm::testing::TempDir root;
    // The test needs QM_SOURCE_DIR in the environment to find the script that creates the tables.
    const fs::path source = std::getenv("QM_SOURCE_DIR");
    // The tables must exist before TDMSched is opened on the directory, so a failing script ends
    // the test here.
    ASSERT_EQ(qm::testing::RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                                       (root.path() / "DataMain").string()})
                  .exitCode,
              0);
    TDMSched dm(root.path());
    const std::string key(kDefaultPasswordKey);
    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    for (const std::string& password : {std::string("abc"), every, std::string("Grüße €")}) {
        ScheduleTask task = TableScheduleNewRecord(0);
        task.OutputPassWord = *StoredPassword(password, key);
        const std::int64_t dummy = dm.InsertTask(task);
        // The stored bytes are read by sqlite3 and not by TDMSched, so a mistake made alike in
        // writing and reading would still show. As hex they pass through the program's text output
        // unharmed.
        const std::string hex = qm::testing::RunCommand(
            {"sqlite3", (root.path() / "DataMain/Schedule.DB").string(),
             "SELECT hex(OutputPassWord) FROM Schedule WHERE Dummy = " + std::to_string(dummy)})
                                    .output;
        // The output ends with a line break, which is cut off before comparing.
        EXPECT_EQ(hex.substr(0, hex.find('\n')), Hex(task.OutputPassWord));
        // Compared as raw bytes: ReadablePassword would convert the string of all byte values,
        // which is not UTF-8.
        EXPECT_EQ(ScramblePassword(dm.ReadTask(dummy)->OutputPassWord, key), password);
    }
}

TEST(TaskForm, ValidationComesInItsOrder) {
    struct Case {
        bool site;
        const char* destination;
        std::string_view outputTo;
        const char* ftpSite;
        const char* message; // nullptr: passes
    };
    // The first case lacks everything and still gets only the site's message. Text made of blanks
    // counts as missing. Return and Screen pass without a destination.
    const Case cases[] = {
        {false, "", kOutputFTP, "", "Please select a Site"},
        {true, "  ", kOutputFolder, "", "Please select an Action"},
        {true, "", kOutputEmail, "", "Please select an Action"},
        {true, "", kOutputFTP, "", "Please select an Action"},
        {true, "/srv/out", kOutputFTP, " ", "Please enter the FTP Site name"},
        {true, "/srv/out", kOutputFTP, "ftp.example.org", nullptr},
        {true, "", kOutputReturn, "", nullptr},
        {true, "", kOutputScreen, "", nullptr},
        {true, "me@example.org", kOutputEmail, "", nullptr},
    };
    for (const Case& c : cases) {
        const auto message = ValidateTask(c.site, c.destination, c.outputTo, c.ftpSite);
        // A valid task gives no message, so "passes" stands in on both sides and one comparison
        // serves both outcomes.
        EXPECT_EQ(message.value_or("passes"), c.message ? c.message : "passes")
            << c.outputTo << " '" << c.destination << "'";
    }
}

TEST(TaskForm, OutputPagesAndSpanControlsFollowTheChoices) {
    struct Case {
        std::string_view outputTo;
        TaskFormKind kind;
        OutputPage page;
        bool destination, userPass;
    };
    // The dialog's kind matters as well as the output: Screen leaves the destination shown in
    // AddSched but not in Edittask. User and password appear for FTP alone.
    const Case cases[] = {
        {kOutputFolder, TaskFormKind::AddSched, OutputPage::HTML, true, false},
        {kOutputEmail, TaskFormKind::Edittask, OutputPage::Email, true, false},
        {kOutputFTP, TaskFormKind::Addtask, OutputPage::HTML, true, true},
        {kOutputReturn, TaskFormKind::AddSched, OutputPage::Blank, false, false},
        {kOutputScreen, TaskFormKind::AddSched, OutputPage::Blank, true, false},
        {"", TaskFormKind::Addtask, OutputPage::Blank, true, false},
        {kOutputScreen, TaskFormKind::Edittask, OutputPage::Blank, false, false},
        {"", TaskFormKind::Edittask, OutputPage::Blank, false, false},
    };
    for (const Case& c : cases) {
        const OutputPages pages = OutputPagesFor(c.outputTo, c.kind);
        EXPECT_EQ(pages.page, c.page) << c.outputTo;
        EXPECT_EQ(pages.destinationShown, c.destination) << c.outputTo;
        EXPECT_EQ(pages.userPassShown, c.userPass) << c.outputTo;
    }
    // The complete log switches the span off, even with "specify date" chosen. The date picker
    // needs both the specified period and that choice.
    EXPECT_FALSE(SpanControlsFor("Complete Log", "specify date").enabled);
    EXPECT_FALSE(SpanControlsFor("Complete Log", "specify date").pickerShown);
    EXPECT_TRUE(SpanControlsFor("Specify Period", "today").enabled);
    EXPECT_FALSE(SpanControlsFor("Specify Period", "today").pickerShown);
    EXPECT_TRUE(SpanControlsFor("Specify Period", "specify date").pickerShown);
}

TEST(TaskForm, PreviewsFormatTheRunAndTheSpan) {
    EXPECT_EQ(EarliestRunText(At(2027, 5, 9, 16, 0)), "May 9, 2027, 04:00 PM (Sunday)");
    ScheduleTask task = TableScheduleNewRecord(0);
    task.ReportPeriod = "Specify Period";
    task.ReportSpanTime = "2";
    task.ReportSpanInd = "week(s)";
    task.ReportSpanDay = "yesterday";
    // Seen on 9 May, yesterday ends the span at the last second of 8 May. Two weeks back from
    // there begin on 25 April at midnight, fourteen whole days with both ends counted.
    const SpanPreview span = PreviewReportSpan(task, 0, At(2027, 5, 9, 15, 20));
    EXPECT_EQ(span.start, "25/04/2027 00:00:00");
    EXPECT_EQ(span.end, "08/05/2027 23:59:59");
}

TEST(TaskForm, NewTasksCarryTheTemplatesChoicesRepeatAndFormat) {
    ScheduleTask templ = TableScheduleNewRecord(0);
    templ.OutputTo = std::string(kOutputFTP);
    templ.TaskDescription = "Weekly";
    // Site and login have blanks around them on purpose, as has the destination passed below; the
    // new tasks must carry them trimmed.
    templ.OutputSite = " ftp.example.org ";
    templ.OutputLogin = " anna ";
    templ.Period = "Hour(s)";
    templ.RepeatEvery = 6;
    templ.RepeatPeriod = 0.25;
    templ.ReportFormat = "MS Word";
    templ.NextRunAt = 47000.5;
    // One task for each site. The password is handed over in its stored form and goes into the
    // tasks unchanged.
    const auto tasks = TasksFromTemplate(templ, {"Shop", "Intranet", "Blog"}, " /srv/out ",
                                         "\x0F", 46999.25, 46990);
    ASSERT_EQ(tasks.size(), 3u);
    // The tasks keep the order of the given sites, without sorting.
    EXPECT_EQ(tasks[1].Description, "Intranet");
    for (const ScheduleTask& task : tasks) {
        EXPECT_EQ(task.RepeatEvery, 6);
        EXPECT_EQ(task.RepeatPeriod, 0.25);
        EXPECT_EQ(task.ReportFormat, "MS Word");
        EXPECT_EQ(task.OutputSite, "ftp.example.org");
        EXPECT_EQ(task.OutputLogin, "anna");
        EXPECT_EQ(task.ResultsTo, "/srv/out");
        EXPECT_EQ(task.OutputPassWord, "\x0F");
        // The next run is the template's, noon of day 47000, while TheDate comes from the start
        // passed to the call.
        EXPECT_EQ(task.NextRunAt, 47000.5);
        EXPECT_EQ(task.TheDate, 46999.25);
        EXPECT_TRUE(task.ScheduleActive);
    }
}
