/*
 * Drives whole scheduler passes over a real session bus, with the clock, window and tables in the
 * test's hands. A test scripts the fakes, adds tasks, builds the loop and starts a pass or a
 * single run. While that runs, hooks in window.onComment act on chosen progress lines, as an
 * operator or another program would. Afterwards the test compares the log file, the table rows,
 * the window's texts and the calls the fakes recorded. The fixture opens the tables before any
 * task is added and ends the fakes before the next test.
 */
#include "platform/XdgDirs.h"
#include "platform/testing/TestSupport.h"
#include "scheduler/testing/CoreApplication.h"
#include "scheduler/BusComponents.h"
#include "scheduler/RunLoop.h"
#include "scheduler/ProductFiles.h"
#include "scheduler/WindowMessages.h"
#include "scheduler/testing/FakeWindow.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <chrono>

// The run loop against python3-dbus stand-ins of the breakdown server, the report viewer
// and the main program (fake_component.py), started by the session bus of this test
// from activation files in the test's XDG data folder.

using namespace qm;
using qm::testing::ReadFile;
using qm::testing::RunCommand;
using qm::testing::TempDir;
using qm::testing::WaitUntil;
using qm::testing::WriteFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// role is the word the fake is started with and the first word of its event lines; name is the bus
// name and the stem of its activation file; path is the object that receives Quit.
struct Role {
    const char* role;
    const char* name;
    const char* path;
};
const Role kRoles[] = {{"brk", "org.quillmark.BrkdownServer", "/org/quillmark/BrkdownServer"},
                       {"view", "org.quillmark.VornView", "/org/quillmark/VornView"},
                       {"main", "org.quillmark.VornMain", "/org/quillmark/MainWindow"}};

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

// Asks just whether the name has an owner now. Unlike a method call to the name, this doesn't
// start the service.
bool NameOwned(const char* name) {
    return Bus().interface()->isServiceRegistered(QString::fromLatin1(name));
}

// 5 March 2027 14:07:30 (the calendar's own constants may not be set up yet here).
const DateTime kNow = 46451 + EncodeTime(14, 7, 30);
// 14:07:30 is logged as 02:07 PM: seconds are dropped, and the blank at the end belongs to the
// format.
const std::string kStamp = "March 5 2027 02:07 PM ";

// A completed or interrupted run in a pass writes this twice, once at its start and once before
// its closing line, so expected logs hold it in pairs.
std::string Header(const std::string& site, const std::string& stamp = kStamp) {
    return "\r\n" + stamp + "Site: " + site + " Send Report to a Folder c:\\temp \r\n";
}

// Members are destroyed in reverse order, so those the loop refers to (tables, window, components)
// are declared before it, and root comes before the paths built from it.
class RunLoopBus : public ::testing::Test {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        QM_REQUIRE_TOOL("gdbus");
        const fs::path source = std::getenv("QM_SOURCE_DIR");
        // The tables must exist before Sql fills one and before dm opens them at the end of the
        // set-up.
        ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                              (program / "DataMain").string()})
                      .exitCode,
                  0);
        // The log dates have fractions on purpose: the viewer is expected to get 46000 and 46080
        // for Shop.
        Sql("sSite", "INSERT INTO sSite (Description, FirstDate, LastDate) VALUES "
                     "('Shop', 46000.6, 46080.2), ('Blog', 46010.25, 46011.75);");
        // The bus starts a fake by its Exec line, which hands over the role and the path of the
        // script file.
        for (const auto& [role, name, path] : kRoles)
            WriteFile(services / (std::string(name) + ".service"),
                      "[D-BUS Service]\nName=" + std::string(name) + "\nExec=/usr/bin/python3 " +
                          (source / "scheduler/tests/fake_component.py").string() + " " + role +
                          " " + config.string() + "\n");
        // An empty script still gives the fakes a readable file with the path of their record.
        Script("{}");
        // The bus has to read the new activation files before a call can start a fake by name.
        ReloadBus();
        dm.emplace(program);
    }

    void TearDown() override {
        // The loop goes first, while the components it refers to still exist.
        loop.reset();
        for (const auto& [role, name, path] : kRoles) {
            // Calling a name without an owner would start its fake just to stop it.
            if (!NameOwned(name)) continue;
            Bus().call(QDBusMessage::createMethodCall(QString::fromLatin1(name),
                                                      QString::fromLatin1(path),
                                                      "org.quillmark.Fake", "Quit"));
            // The name is freed some time after Quit. Without the wait the next test could reach
            // this fake, which was started with the old test's paths.
            EXPECT_TRUE(WaitUntil([&] { return !NameOwned(name); })) << name;
        }
        // This folder lies outside root, so the temporary folder's own removal doesn't cover it.
        fs::remove_all(services);
    }

    // The call blocks until the bus answers, so files written before it count for the activations
    // that follow.
    static void ReloadBus() {
        Bus().call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReloadConfig"));
    }

    // Each table is a database file of its own, so the name picks the file. sqlite3 runs as
    // another process: it sees what has been written to disk, and tests also use it to play a
    // program that edits tables during a run. Columns come back joined by a bar, rows ended by a
    // newline.
    std::string Sql(const std::string& table, const std::string& script) {
        const auto result =
            RunCommand({"sqlite3", (program / "DataMain" / (table + ".DB")).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }

    // The fakes' behaviour, as fake_component.py reads it.
    void Script(const std::string& roles) {
        // Text that isn't valid JSON gives an empty object, so a typing error in a script shows up
        // as a fake with default behaviour.
        auto object = QJsonDocument::fromJson(QByteArray::fromStdString(roles)).object();
        object["record"] = QString::fromStdString(record.string());
        WriteFile(config, QJsonDocument(object).toJson().toStdString());
    }

    // Returns the key that Row, Tasks and window.selected work with. The site goes into
    // Description, and it need not exist in sSite.
    std::int64_t AddTask(const std::string& site, DateTime nextRunAt, bool active = true) {
        ScheduleTask task = TableScheduleNewRecord(kNow - 30);
        task.Description = site;
        task.TaskDescription = site + " report";
        task.NextRunAt = nextRunAt;
        task.ScheduleActive = active;
        return dm->InsertTask(task);
    }

    // NextRunAt|LastDateRun|Status of a task, read by sqlite3.
    std::string Row(std::int64_t dummy) {
        // Six decimals, matching Fixed, turn times into text that can be compared without rounding
        // trouble.
        return Sql("Schedule", "SELECT printf('%.6f', NextRunAt), printf('%.6f', LastDateRun), "
                               "Status FROM Schedule WHERE Dummy = " +
                                   std::to_string(dummy) + ";");
    }
    // Dummy|NextRunAt|LastDateRun|Status of the tasks first to last.
    std::string Tasks(std::int64_t first, std::int64_t last) {
        std::string rows;
        for (auto dummy = first; dummy <= last; ++dummy)
            rows += std::to_string(dummy) + "|" + Row(dummy);
        return rows;
    }
    static std::string Fixed(double value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", value);
        return text;
    }

    // The loop keeps using the components, so they're made first, and messages comes last because
    // its handler calls the loop. The clock is read from now at each call, which lets a test move
    // time during a run. A short idleLimit makes a silent component fail soon.
    TaskRunLoop& Loop(std::chrono::milliseconds idleLimit = kComponentIdleLimit) {
        components.emplace(Bus(), kComponentCreateLimit, idleLimit);
        loop.emplace(*dm, window, *components, Bus(), [this] { return now; });
        messages.emplace(Bus(), [this](unsigned m) { loop->WindowMessage(m); });
        return *loop;
    }

    // The fakes' events: "role call args..." and "role text reply" lines.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        // A missing record means no fake has written yet and counts as no events.
        if (!fs::exists(record)) return events;
        for (const auto& line : qm::testing::ReadLines(record)) {
            const auto o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            std::string event = o["role"].toString().toStdString();
            if (o.contains("call")) {
                event += " " + o["call"].toString().toStdString();
                // Strings are added bare. Other values are put in a one-item array, since a JSON
                // document can't hold a lone value, and the brackets are cut off: false becomes
                // [false], then false.
                for (const auto& a : o["args"].toArray())
                    event += " " + (a.isString() ? a.toString().toStdString()
                                                 : QJsonDocument(QJsonArray{a})
                                                       .toJson(QJsonDocument::Compact)
                                                       .mid(1)
                                                       .chopped(1)
                                                       .toStdString());
            } else if (o.contains("stopped")) {
                event += " stopped";
            } else {
                // The number after the arrow is the answer the loop gave to that text; 1 asks the
                // component to stop.
                event += " " + o["text"].toString().toStdString() + " -> " +
                         std::to_string(o["reply"].toInt());
            }
            events.push_back(event);
        }
        return events;
    }

    // Matches the start of the event line, so "brk Breakdown" picks the calls, while "brk" alone
    // also picks texts and stops.
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> calls;
        for (auto& e : Events())
            if (e.starts_with(prefix)) calls.push_back(e);
        return calls;
    }

    // A missing file reads as empty, so a test can expect that nothing was logged.
    std::string Log() {
        const auto file = program / kSchedLogFile;
        return fs::exists(file) ? ReadFile(file) : "";
    }

    std::string Folder() const { return program.string() + "/"; }
    // Needs Loop() to have been called. The value is read from the sink because the expected calls
    // must contain the current one.
    std::string Handle() { return std::to_string(loop->Sink().Handle()); }

    TempDir root;
    fs::path program = root / "Program";
    fs::path config = root / "fakes.json";
    fs::path record = root / "events.jsonl";
    fs::path services = platform::XdgDataHome() / "dbus-1/services";
    DateTime now = kNow;
    // Optional because it can't be opened until SetUp has made the tables.
    std::optional<TDMSched> dm;
    qm::testing::FakeWindow window;
    std::optional<BusComponents> components;
    std::optional<TaskRunLoop> loop;
    std::optional<WindowMessages> messages;
};

// The text with a line break checks that a notice stays on one log line: CR and LF each become a
// blank, giving "Half way  done".
const char* const kProgress = R"({"brk": {"texts": ["1194;Shop;10", "1195;Shop;5",
    "1199;Shop;Half way\r\ndone", "1197;Shop"]}})";

} // namespace

TEST_F(RunLoopBus, ATimerPassRunsEachDueTaskAndLogsItByteForByte) {
    Script(kProgress);
    ActivateComponent(Bus(), "org.quillmark.VornMain");
    // The five tasks cover an hour overdue, an unknown site, inactive, a day early and due exactly
    // now. The first and last should run; keys are given in this order, so Tasks(2, 4) holds the
    // three others.
    const auto shop = AddTask("Shop", kNow - 1.0 / 24);
    AddTask("Gone", kNow - 1);
    AddTask("Blog", kNow - 1, false);
    AddTask("Blog", kNow + 1);
    const auto blog = AddTask("Blog", kNow);
    const std::string before = Tasks(2, 4);

    Loop().Timer1Timer();

    const std::string run = Header("Shop") + "Half way  done\r\n" + Header("Shop") +
                            "Run completed\r\n";
    const std::string blogRun = Header("Blog") + "Half way  done\r\n" + Header("Blog") +
                                "Run completed\r\n";
    // Just the two runs reach the log; the reasons for passing over the other tasks go to the
    // window's memo.
    EXPECT_EQ(Log(), run + blogRun);
    EXPECT_EQ(Calls("brk Breakdown"),
              (std::vector<std::string>{
                  "brk Breakdown " + Folder() + " " + Handle() + " Shop -1 -1 0 false 0 0",
                  "brk Breakdown " + Folder() + " " + Handle() + " Blog -1 -1 0 false 0 0"}));
    EXPECT_EQ(Calls("view"), (std::vector<std::string>{
                                 "view CreateReport " + Folder() + " " + Handle() +
                                     " Shop 46000 46080 1 " + std::to_string(shop),
                                 "view CreateReport " + Folder() + " " + Handle() +
                                     " Blog 46010 46011 1 " + std::to_string(blog)}));
    // The messages to the main program can reach its record after the pass has returned, so they
    // are waited for.
    EXPECT_TRUE(WaitUntil([&] { return Calls("main").size() == 4; }));
    EXPECT_EQ(Calls("main"), std::vector<std::string>(4, "main Message 1130"));

    // The next run is counted from the planned time, not from the clock: an hour before kNow plus
    // one day. This keeps a late task at its usual hour.
    EXPECT_EQ(Row(shop), Fixed(kNow - 1.0 / 24 + 1) + "|" + Fixed(kNow) + "|\n");
    EXPECT_EQ(Row(blog), Fixed(kNow + 1) + "|" + Fixed(kNow) + "|\n");
    EXPECT_EQ(Tasks(2, 4), before);
    // Both site locks must be released once the runs are over.
    EXPECT_EQ(Sql("sSite", "SELECT Description, RecordLocked FROM sSite;"), "Shop|0\nBlog|0\n");
    EXPECT_TRUE(fs::exists(program / "Sites/Shop/Data/sSite.db"));
    EXPECT_EQ(window.MemoTexts(),
              (std::vector<std::string>{
                  "Started Shop - Shop report", " => Run Completed\r", "",
                  "Started Gone - Gone report",
                  " => Error: Site Gone does not exist in Quillmark\r", "",
                  "Started Blog - Blog report", " => Task is inactive\r", "",
                  "Started Blog - Blog report", " => Time has not arrived yet\r", "",
                  "Started Blog - Blog report", " => Run Completed\r", ""}));
    EXPECT_EQ(window.statusPane, " Ready");
    EXPECT_TRUE(window.gridEnabled);
}

TEST_F(RunLoopBus, StopMidTaskAnswersOneAndEndsThePassWithTheInterruptedLine) {
    // The second text triggers the stop click. The third is then answered 1 and the fake stops, so
    // the fourth must not appear among the events.
    Script(R"({"brk": {"texts": ["1194;Shop;10", "1196;Shop;stop", "1195;Shop;5", "1195;Shop;6"]},
               "view": {"texts": ["1194;Shop;4", "1197;Shop"]}})");
    const auto shop = AddTask("Shop", kNow);
    const auto blog = AddTask("Blog", kNow);
    const std::string blogBefore = Row(blog);
    auto& loop = Loop();
    window.onComment["Lines : stop"] = [&] { loop.btnStopClick(); };

    loop.Timer1Timer();

    EXPECT_EQ(Log(), Header("Shop") + Header("Shop") +
                         "Warning - Scheduled task interrupted by operator\r\n");
    // The text that triggers the click is itself still answered 0; the stop shows from the next
    // answer on.
    EXPECT_EQ(Calls("brk"), (std::vector<std::string>{
                                "brk Breakdown " + Folder() + " " + Handle() +
                                    " Shop -1 -1 0 false 0 0",
                                "brk 1194;Shop;10 -> 0", "brk 1196;Shop;stop -> 0",
                                "brk 1195;Shop;5 -> 1", "brk stopped"}));
    // The report step still runs and is asked to stop too.
    EXPECT_EQ(Calls("view 1194"), (std::vector<std::string>{"view 1194;Shop;4 -> 1"}));
    // An interrupted task still counts as run: its next time moves on a day, so the next tick
    // doesn't start it again.
    EXPECT_EQ(Row(shop), Fixed(kNow + 1) + "|" + Fixed(kNow) + "|\n");
    EXPECT_EQ(Row(blog), blogBefore);
    // The flag outlives the pass, which is why Blog was left waiting.
    EXPECT_TRUE(loop.StopFlag());

    // The next tick clears the flag and runs the task left waiting.
    window.onComment.clear();
    // The hook had to go first: the fake sends the same texts for Blog, and its stop line would
    // click again.
    loop.Timer1Timer();
    EXPECT_FALSE(loop.StopFlag());
    EXPECT_EQ(Row(blog), Fixed(kNow + 1) + "|" + Fixed(kNow) + "|\n");
}

TEST_F(RunLoopBus, SwitchingTheSchedulerOffMidTaskCompletesItAndEndsThePass) {
    Script(R"({"brk": {"texts": ["1196;Shop;off", "1195;Shop;5"]}})");
    AddTask("Shop", kNow);
    const auto blog = AddTask("Blog", kNow);
    const std::string blogBefore = Row(blog);
    auto& loop = Loop();
    // Clears the scheduler's switch without touching the stop button, so the running task isn't
    // told to stop.
    window.onComment["Lines : off"] = [&] { window.schedStarted = false; };

    loop.Timer1Timer();

    EXPECT_EQ(Log(), Header("Shop") + Header("Shop") + "Run completed\r\n");
    // The answer stays 0, unlike after a stop click, and the log ends with the normal closing
    // line.
    EXPECT_EQ(Calls("brk 1195"), (std::vector<std::string>{"brk 1195;Shop;5 -> 0"}));
    EXPECT_EQ(Row(blog), blogBefore);
}

// WM_NEXTTASK from outside and a tick while a task runs neither nest a run nor move the
// stamps to another task: they make one pass after the running one.
TEST_F(RunLoopBus, NextTaskAndATickMidTaskMakeOneLaterPass) {
    // Both disturbances come during a breakdown, one as a message and one as a direct timer call
    // from the hook below.
    Script(R"({"brk": {"texts": ["@nexttask", "1196;Shop;tick", "1195;Shop;1"]}})");
    const auto shop = AddTask("Shop", kNow);
    const auto blog = AddTask("Blog", kNow);
    const auto idle = AddTask("Blog", kNow + 1);
    const std::string idleBefore = Row(idle);
    auto& loop = Loop();
    // One minute on, so the log shows which lines were written before the clock moved and which
    // after.
    const DateTime later = kNow + 1.0 / 1440;
    window.onComment["Lines : tick"] = [&] {
        // Calls the timer handler from within its own pass; it must return without starting a
        // task.
        loop.Timer1Timer();
        now = later;
    };

    loop.Timer1Timer();
    // Each due task has been broken down once. The same count after the later pass shows that
    // neither ran again.
    EXPECT_EQ(Calls("brk Breakdown").size(), 2u);
    // The later pass finds nothing due.
    ASSERT_TRUE(WaitUntil([&] {
        // The later pass comes through the event loop, so events have to be processed for it to
        // happen. By then the three tasks are all a day ahead.
        QCoreApplication::processEvents();
        const auto memo = window.MemoTexts();
        return std::count(memo.begin(), memo.end(), " => Time has not arrived yet\r") == 3;
    }));

    const std::string laterStamp = "March 5 2027 02:08 PM ";
    // Shop's opening header has the old minute and its closing one the new, because the clock
    // moved in between; Blog ran wholly in the new minute.
    EXPECT_EQ(Log(), Header("Shop") + Header("Shop", laterStamp) + "Run completed\r\n" +
                         Header("Blog", laterStamp) + Header("Blog", laterStamp) +
                         "Run completed\r\n");
    EXPECT_EQ(Calls("brk Breakdown").size(), 2u);
    // The last run time is taken after the clock moved, while the next time still builds on the
    // planned kNow.
    EXPECT_EQ(Row(shop), Fixed(kNow + 1) + "|" + Fixed(later) + "|\n");
    EXPECT_EQ(Row(blog), Fixed(kNow + 1) + "|" + Fixed(later) + "|\n");
    EXPECT_EQ(Row(idle), idleBefore);
}

TEST_F(RunLoopBus, StartNowRunsTheSelectedTaskWithoutHeadersOrNotices) {
    Script(R"({"brk": {"texts": ["1199;Shop;Half way", "1196;Shop;stop", "1195;Shop;2"]}})");
    ActivateComponent(Bus(), "org.quillmark.VornMain");
    // Three days early, so the run shows that starting by hand doesn't look at the due time.
    const auto shop = AddTask("Shop", kNow + 3);
    const std::string before = Row(shop);
    auto& loop = Loop();
    window.onComment["Lines : stop"] = [&] { loop.btnStopClick(); };
    window.selected = shop;

    loop.ActionStartNowExecute();

    // A run by hand writes no log; the notice from the breakdown goes to the window as a message
    // instead.
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(window.messages, (std::vector<std::string>{"Half way"}));
    // The stop button works here too, and the report is still asked for afterwards.
    EXPECT_EQ(Calls("brk 1195"), (std::vector<std::string>{"brk 1195;Shop;2 -> 1"}));
    EXPECT_EQ(Calls("view CreateReport").size(), 1u);
    // Neither the next time nor the last run is stamped, so the task keeps its place in the plan.
    EXPECT_EQ(Row(shop), before);
    EXPECT_EQ(Sql("sSite", "SELECT RecordLocked FROM sSite WHERE Description = 'Shop';"), "0\n");
    EXPECT_EQ(window.MemoTexts(), (std::vector<std::string>{"Running task for site: Shop",
                                                            "Completed task for site: Shop"}));
    // The timer has to be running after the run, or later passes would not come.
    EXPECT_TRUE(loop.Timer1().isActive());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Calls("main").empty());

    // With nothing selected the action shows a message and runs no task.
    window.selected.reset();
    loop.ActionStartNowExecute();
    EXPECT_EQ(window.messages.back(), "No task selected");
}

TEST_F(RunLoopBus, AComponentThatCannotBeStartedIsLoggedAtOnce) {
    // Two ways to fail: the viewer's name has no activation file, while the breakdown server's
    // program exits at once without taking its name.
    fs::remove(services / "org.quillmark.VornView.service");
    WriteFile(services / "org.quillmark.BrkdownServer.service",
              "[D-BUS Service]\nName=org.quillmark.BrkdownServer\nExec=/bin/false\n");
    // The set-up has already made the bus read the old files, so it must read them again.
    ReloadBus();
    AddTask("Shop", kNow);
    auto& loop = Loop();

    const auto start = std::chrono::steady_clock::now();
    loop.Timer1Timer();
    // The bound shows that the bus's error is acted on, not a long time limit waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // Both failures are logged, and the run still closes normally, so one missing component
    // doesn't keep the other from being tried.
    EXPECT_EQ(Log(), Header("Shop") + "Error: Could not open VornBrkdownServ.dll\r\n" +
                         "Error: Could not create IMyVornViewer\r\n" + Header("Shop") +
                         "Run completed\r\n");
}

TEST_F(RunLoopBus, AFailedReportIsLoggedOnOneLineAndABreakdownThatQuitsIsPassedOver) {
    // The breakdown server leaves before it answers its call, which adds no log line. The viewer
    // returns an error with a line break, which must become two blanks to keep the log entry on
    // one line.
    Script(R"({"brk": {"texts": ["1194;Shop;3"], "then": "quit"},
               "view": {"then": "fail", "error": "disk\r\nfull"}})");
    AddTask("Shop", kNow);
    auto& loop = Loop();

    loop.Timer1Timer();

    EXPECT_EQ(Log(), Header("Shop") + "Error: disk  full\r\n" + Header("Shop") +
                         "Run completed\r\n");
    const auto memo = window.MemoTexts();
    EXPECT_NE(std::find(memo.begin(), memo.end(), " => Error: disk  full"), memo.end());
}

TEST_F(RunLoopBus, ACallWithoutReplyOrProgressFailsAfterTheIdleLimit) {
    // The viewer reports progress once and then stays silent without ending, so neither a reply
    // nor a lost name can finish the call.
    Script(R"({"view": {"texts": ["1194;Shop;3"], "then": "hang"}})");
    AddTask("Shop", kNow);

    // The shortened limit keeps the test quick and appears in the logged text as 1 s.
    Loop(1s).Timer1Timer();

    EXPECT_EQ(Log(), Header("Shop") + "Error: No answer and no progress for 1 s\r\n" +
                         Header("Shop") + "Run completed\r\n");
}

TEST_F(RunLoopBus, AMissingSiteAndALockedTaskAreOnlyShown) {
    AddTask("Gone", kNow);
    // Without a WHERE this locks every site, so Shop is locked before its task starts.
    Sql("sSite", "UPDATE sSite SET RecordLocked = 1;");
    const auto shop = AddTask("Shop", kNow);
    auto& loop = Loop();

    loop.Timer1Timer();

    // A lock left behind by another program is taken over.
    EXPECT_EQ(Log(), Header("Shop") + Header("Shop") + "Run completed\r\n");
    EXPECT_EQ(Row(shop), Fixed(kNow + 1) + "|" + Fixed(kNow) + "|\n");
    // Index 1 is the result line of the first task; index 0 says that it started.
    EXPECT_EQ(window.MemoTexts()[1], " => Error: Site Gone does not exist in Quillmark\r");
}

// A task deleted while it runs is not made again by the stamps and marks of its run.
TEST_F(RunLoopBus, ATaskDeletedWhileItRunsStaysDeleted) {
    Script(R"({"brk": {"texts": ["1196;Shop;delete"]}})");
    const auto shop = AddTask("Shop", kNow);
    auto& loop = Loop();
    // The hook fires in the middle of the breakdown, after the task was loaded and before the run
    // writes its stamps.
    window.onComment["Lines : delete"] = [&] {
        Sql("Schedule", "DELETE FROM Schedule WHERE Dummy = " + std::to_string(shop) + ";");
    };

    loop.Timer1Timer();

    // The stamps must update an existing row; writing the whole record back could bring the task
    // to life again.
    EXPECT_EQ(Sql("Schedule", "SELECT COUNT(*) FROM Schedule;"), "0\n");
    EXPECT_EQ(Log(), Header("Shop") + Header("Shop") + "Run completed\r\n");
}

// Changes made by others during a run stay: the run writes only its own fields.
TEST_F(RunLoopBus, ATaskEditedWhileItRunsKeepsTheEdit) {
    Script(R"({"brk": {"texts": ["1196;Shop;edit"]}})");
    const auto shop = AddTask("Shop", kNow);
    auto& loop = Loop();
    window.onComment["Lines : edit"] = [&] {
        // Changes two fields that the run doesn't write and one, NextRunAt, that it normally does.
        Sql("Schedule", "UPDATE Schedule SET ResultsTo = 'd:\\out', RepeatPeriod = 7, "
                        "NextRunAt = 47000 WHERE Dummy = " +
                            std::to_string(shop) + ";");
    };

    loop.Timer1Timer();

    EXPECT_EQ(Sql("Schedule", "SELECT ResultsTo, RepeatPeriod FROM Schedule;"), "d:\\out|7.0\n");
    // The new planned time wins over the run's own kNow + 1, while the last run is stamped as
    // usual.
    EXPECT_EQ(Row(shop), Fixed(47000) + "|" + Fixed(kNow) + "|\n");
}

// The bus's own reply time-out (25 s) does not apply to the components' calls.
TEST_F(RunLoopBus, SlowReportAnsweredAfterThirtySecondsIsWaitedFor) {
    // The fake sends no progress during its 30 s, so the default idle limit must be longer than
    // that. The test takes at least as long.
    Script(R"({"view": {"then": "slow", "delay": 30}})");
    AddTask("Shop", kNow);

    Loop().Timer1Timer();

    EXPECT_EQ(Log(), Header("Shop") + Header("Shop") + "Run completed\r\n");
}
