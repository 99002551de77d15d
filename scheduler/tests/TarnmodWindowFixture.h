#pragma once
// The scheduler's main window offscreen over a program folder of its own: two sites
// ("Shop" by FTP, "Intranet") and a task for each; the surroundings recorded.
#include "common/tests/QtTestApplication.h"
#include "platform/testing/TestSupport.h"
#include "scheduler/testing/ImmediateComponents.h"
#include "scheduler/ui/TfrmTarnmodule.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

class TarnmodWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        program = root / "Program folder";
        const std::filesystem::path source = std::getenv("QM_SOURCE_DIR");
        ASSERT_EQ(RunCommand({"bash", (source / "scheduler/schema/create-tables.sh").string(),
                              (program / "DataMain").string()})
                      .exitCode,
                  0);
        Sql("sSite.DB", "INSERT INTO sSite (Description, Method) VALUES ('Shop', 'AutoFTP'), "
                        "('Intranet', 'File');");
        Sql("Schedule.DB",
            "INSERT INTO Schedule (Description, TaskDescription, TheDate, NextRunAt, Period, "
            "RepeatEvery, ScheduleActive, Status) VALUES ('Intranet', 'Daily breakdown', 46000.5, "
            "99999, 'Day(s)', 1, 1, 'Waiting'), ('Shop', 'Weekly report', 46001.25, 99999, "
            "'Week(s)', 1, 0, 'Done');");
        setenv("QUILLMARK_REGISTRY", (root / "registry.reg").c_str(), 1);
        dm.emplace(program, busyTimeout);
        dm->OpenTables();
    }

    void Sql(const char* table, const std::string& sql) {
        ASSERT_EQ(RunCommand({"sqlite3", (program / "DataMain" / table).string()}, sql).exitCode,
                  0);
    }

    std::string SqlValue(const char* table, const std::string& query) {
        std::string out =
            RunCommand({"sqlite3", (program / "DataMain" / table).string(), query}).output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    std::string Log() {
        return std::filesystem::exists(program / "SchedLog.log") ? qm::testing::ReadFile(program / "SchedLog.log")
                                                    : std::string();
    }

    std::unique_ptr<TfrmTarnmodule> Open(bool remote = false) {
        if (!dm->TablesOpen()) dm->OpenTables(); // a closed window closes them
        TarnmodEnvironment env;
        env.remoteSession = remote;
        env.trayAvailable = false;
        env.confirm = [this](QWidget*, const std::string& text) {
            asked = text;
            if (onConfirm) onConfirm();
            return answer;
        };
        env.serviceStatusText = [this] { return serviceText; };
        env.quit = quit ? quit : [this] { ++quits; };
        env.now = idleClock;
        env.taskDialogs.inform = [this](QWidget*, const std::string& text) {
            informed.push_back(text);
        };
        env.taskDialogs.wordAvailable = [] { return false; };
        env.taskDialogs.chooseFolder = [](QWidget*, const std::string&) {
            return std::optional<std::string>("/srv/reports");
        };
        auto window = std::make_unique<TfrmTarnmodule>(*dm, components, QDBusConnection(""),
                                                       std::move(env));
        QCoreApplication::processEvents();
        return window;
    }

    qm::testing::TempDir root;
    std::filesystem::path program;
    // Set before SetUp: how long a table another program holds is waited for.
    std::chrono::milliseconds busyTimeout = platform::Database::kDefaultBusyTimeout;
    // Set before Open: how the window ends the program (else counted in `quits`).
    std::function<void()> quit;
    // Set before Open: the clock of the idle refresh (else the system's).
    std::function<DateTime()> idleClock;
    std::optional<TDMSched> dm;
    qm::testing::ImmediateComponents components;
    std::string asked;
    bool answer = false;
    std::string serviceText = "The service is not running";
    int quits = 0;
    std::vector<std::string> informed;
    // Runs while the confirmation is open.
    std::function<void()> onConfirm;
};

} // namespace qm::testing
