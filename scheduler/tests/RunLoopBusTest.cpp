#include "platform/XdgDirs.h"
#include "platform/testing/TestSupport.h"
#include "scheduler/BusComponents.h"
#include "scheduler/RunLoop.h"
#include "scheduler/ProductFiles.h"
#include "scheduler/WindowMessages.h"
#include "scheduler/tests/FakeWindow.h"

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

bool NameOwned(const char* name) {
    return Bus().interface()->isServiceRegistered(QString::fromLatin1(name));
}

// 5 March 2027 14:07:30 (the calendar's own constants may not be set up yet here).
const DateTime kNow = 46451 + EncodeTime(14, 7, 30);
const std::string kStamp = "March 5 2027 02:07 PM ";

std::string Header(const std::string& site, const std::string& stamp = kStamp) {
    return "\r\n" + stamp + "Site: " + site + " Send Report to a Folder c:\\temp \r\n";
}

class RunLoopBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "scheduler_run_loop_bus_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        QM_REQUIRE_TOOL("sqlite3");
        QM_REQUIRE_TOOL("gdbus");
        const fs::path source = std::getenv("QM_SOURCE_DIR");
        ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                              (program / "DataMain").string()})
                      .exitCode,
                  0);
        Sql("sSite", "INSERT INTO sSite (Description, FirstDate, LastDate) VALUES "
                     "('Shop', 46000.6, 46080.2), ('Blog', 46010.25, 46011.75);");
        for (const auto& [role, name, path] : kRoles)
            WriteFile(services / (std::string(name) + ".service"),
                      "[D-BUS Service]\nName=" + std::string(name) + "\nExec=/usr/bin/python3 " +
                          (source / "scheduler/tests/fake_component.py").string() + " " + role +
                          " " + config.string() + "\n");
        Script("{}");
        ReloadBus();
        dm.emplace(program);
    }

    void TearDown() override {
        loop.reset();
        for (const auto& [role, name, path] : kRoles) {
            if (!NameOwned(name)) continue;
            Bus().call(QDBusMessage::createMethodCall(QString::fromLatin1(name),
                                                      QString::fromLatin1(path),
                                                      "org.quillmark.Fake", "Quit"));
            EXPECT_TRUE(WaitUntil([&] { return !NameOwned(name); })) << name;
        }
        fs::remove_all(services);
    }

    static void ReloadBus() {
        Bus().call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "ReloadConfig"));
    }

    std::string Sql(const std::string& table, const std::string& script) {
        const auto result =
            RunCommand({"sqlite3", (program / "DataMain" / (table + ".DB")).string()}, script);
        EXPECT_EQ(result.exitCode, 0) << script;
        return result.output;
    }

    // The fakes' behaviour, as fake_component.py reads it.
    void Script(const std::string& roles) {
        auto object = QJsonDocument::fromJson(QByteArray::fromStdString(roles)).object();
        object["record"] = QString::fromStdString(record.string());
        WriteFile(config, QJsonDocument(object).toJson().toStdString());
    }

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

    TaskRunLoop& Loop(std::chrono::milliseconds idleLimit = kComponentIdleLimit) {
        components.emplace(Bus(), kComponentCreateLimit, idleLimit);
        loop.emplace(*dm, window, *components, Bus(), [this] { return now; });
        messages.emplace(Bus(), [this](unsigned m) { loop->WindowMessage(m); });
        return *loop;
    }

    // The fakes' events: "role call args..." and "role text reply" lines.
    std::vector<std::string> Events() {
        std::vector<std::string> events;
        if (!fs::exists(record)) return events;
        for (const auto& line : qm::testing::ReadLines(record)) {
            const auto o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            std::string event = o["role"].toString().toStdString();
            if (o.contains("call")) {
                event += " " + o["call"].toString().toStdString();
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
                event += " " + o["text"].toString().toStdString() + " -> " +
                         std::to_string(o["reply"].toInt());
            }
            events.push_back(event);
        }
        return events;
    }

    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> calls;
        for (auto& e : Events())
            if (e.starts_with(prefix)) calls.push_back(e);
        return calls;
    }

    std::string Log() {
        const auto file = program / kSchedLogFile;
        return fs::exists(file) ? ReadFile(file) : "";
    }

    std::string Folder() const { return program.string() + "/"; }
    std::string Handle() { return std::to_string(loop->Sink().Handle()); }

    TempDir root;
    fs::path program = root / "Program";
    fs::path config = root / "fakes.json";
    fs::path record = root / "events.jsonl";
    fs::path services = platform::XdgDataHome() / "dbus-1/services";
    DateTime now = kNow;
    std::optional<TDMSched> dm;
    qm::testing::FakeWindow window;
    std::optional<BusComponents> components;
    std::optional<TaskRunLoop> loop;
    std::optional<WindowMessages> messages;
};

const char* const kProgress = R"({"brk": {"texts": ["1194;Shop;10", "1195;Shop;5",
    "1199;Shop;Half way\r\ndone", "1197;Shop"]}})";

} // namespace

TEST_F(RunLoopBus, ATimerPassRunsEachDueTaskAndLogsItByteForByte) {
    Script(kProgress);
    ActivateComponent(Bus(), "org.quillmark.VornMain");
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
    EXPECT_TRUE(WaitUntil([&] { return Calls("main").size() == 4; }));
    EXPECT_EQ(Calls("main"), std::vector<std::string>(4, "main Message 1130"));

    EXPECT_EQ(Row(shop), Fixed(kNow - 1.0 / 24 + 1) + "|" + Fixed(kNow) + "|\n");
    EXPECT_EQ(Row(blog), Fixed(kNow + 1) + "|" + Fixed(kNow) + "|\n");
    EXPECT_EQ(Tasks(2, 4), before);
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
