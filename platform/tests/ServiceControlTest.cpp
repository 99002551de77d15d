/*
 * Runs real child processes through ServiceControl and checks the result codes and states it
 * reports. The fixture gives each test a fresh folder with a small shell script as the service
 * program, and the service is named "svc" throughout. A usual run goes from Install through Start
 * and Stop to Remove, and Query shows the state in between. Stopping is not immediate, so tests
 * poll after Stop instead of expecting Stopped at once. Some tests write the pid or definition
 * file themselves to imitate stale or damaged records.
 */
#include "platform/ServiceControl.h"
#include "platform/testing/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qm::platform;
using namespace std::string_literals;
using qm::testing::ReadFile;
using qm::testing::TempDir;
using qm::testing::WaitUntil;
using qm::testing::WriteExecutable;
using qm::testing::WriteFile;

namespace {
class ServiceControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script runs until it gets TERM and then exits with 0. The shell handles the trap
        // only after the current sleep ends, so a stop may take about a second and pass through
        // StopPending. The blank in the folder name checks that the program path is kept whole.
        WriteExecutable(program_, "#!/bin/sh\n"
                                  "trap 'exit 0' TERM\n"
                                  "while :; do sleep 1; done\n");
    }
    void TearDown() override {
        // A test may end with its service still running. Stopping it here, while dir_ still
        // exists, keeps the process from outliving the test; when nothing runs, Stop returns
        // another result and there is no wait.
        if (control_.Stop("svc") == ServiceResult::Ok)
            WaitUntil([&] { return control_.Query("svc") != ServiceState::StopPending; });
    }
    ServiceDefinition Definition(std::vector<std::string> command = {}) const {
        // An empty command stands for the fixture's script, so a definition without a command has
        // to be built directly, as the test of bad definitions does.
        if (command.empty()) command = {program_.string()};
        return {"svc", "Test service", command};
    }
    bool StopsWithin10s() {
        return WaitUntil([&] {
            const auto state = control_.Query("svc");
            // An empty state passes as well, since nullopt differs from both values; a service
            // that is gone counts as stopped.
            return state != ServiceState::StopPending && state != ServiceState::Running;
        });
    }

    // dir_ must stay first: the two members below are initialised from it, and it is destroyed
    // after them.
    TempDir dir_;
    std::filesystem::path program_ = dir_ / "my programs" / "svc.sh";
    ServiceControl control_{dir_ / "services"};
};
} // namespace

TEST_F(ServiceControlTest, CommandsOnAServiceThatIsNotInstalled) {
    EXPECT_EQ(control_.Query("svc"), std::nullopt);
    EXPECT_EQ(control_.Start("svc"), ServiceResult::NotInstalled);
    EXPECT_EQ(control_.Stop("svc"), ServiceResult::NotInstalled);
    EXPECT_EQ(control_.Remove("svc"), ServiceResult::NotInstalled);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "services")); // asking creates nothing
}

TEST_F(ServiceControlTest, RefusesBadDefinitions) {
    // Each entry spoils one part of an otherwise usable definition. The argument with a line break
    // matters because definitions are stored as lines such as "Command=", so it could otherwise
    // add a line of its own.
    const struct {
        ServiceDefinition definition;
        const char* why;
    } cases[] = {
        {{"", "x", {program_.string()}}, "empty name"},
        {{"../svc", "x", {program_.string()}}, "name with a path"},
        {{".svc", "x", {program_.string()}}, "hidden name"},
        {{"my svc", "x", {program_.string()}}, "name with a blank"},
        {{"svc", "x", {}}, "no command"},
        {{"svc", "x", {"svc.sh"}}, "relative program"},
        {{"svc", "x", {program_.string(), "a\nCommand=/bin/rm"}}, "line break in an argument"},
        {{"svc", "two\nlines", {program_.string()}}, "line break in the display name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(control_.Install(c.definition), ServiceResult::Invalid) << c.why;
    EXPECT_EQ(control_.Query("svc"), std::nullopt);
}

TEST_F(ServiceControlTest, StartStopResultsAndTheCommandItRuns) {
    // A blank, an empty argument and a dollar sign would each be changed if the command went
    // through a shell or were split at blanks.
    ASSERT_EQ(control_.Install(Definition({program_.string(), "one arg", "", "$HOME"})),
              ServiceResult::Ok);
    EXPECT_EQ(control_.Install(Definition()), ServiceResult::Exists);
    EXPECT_EQ(control_.Query("SVC"), ServiceState::Stopped); // names ignore case
    EXPECT_EQ(control_.Stop("svc"), ServiceResult::NotRunning);

    ASSERT_EQ(control_.Start("svc"), ServiceResult::Ok);
    EXPECT_EQ(control_.Query("svc"), ServiceState::Running);
    EXPECT_EQ(control_.Start("svc"), ServiceResult::AlreadyRunning);
    const pid_t pid = std::stoi(ReadFile(dir_ / "services/svc.pid"));
    const auto cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    // The kernel starts a script through its "#!" line, so /bin/sh comes first. Each argument ends
    // in NUL, which makes the empty one show as two NULs in a row; the s suffix keeps those bytes
    // in the literal.
    EXPECT_EQ(cmdline, "/bin/sh\0"s + program_.string() + "\0one arg\0\0$HOME\0"s);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"),
              program_.parent_path());

    ASSERT_EQ(control_.Stop("svc"), ServiceResult::Ok);
    EXPECT_TRUE(StopsWithin10s());
    EXPECT_EQ(control_.Query("svc"), ServiceState::Stopped);
}

TEST_F(ServiceControlTest, AFailedStartLeavesItStopped) {
    // Install accepts an absolute path to a program that does not exist; the failure appears only
    // at Start.
    ASSERT_EQ(control_.Install(Definition({(dir_ / "missing").string()})), ServiceResult::Ok);
    EXPECT_EQ(control_.Start("svc"), ServiceResult::StartFailed);
    EXPECT_EQ(control_.Query("svc"), ServiceState::Stopped);
}

TEST_F(ServiceControlTest, RemovingARunningServiceWaitsForItsStop) {
    ASSERT_EQ(control_.Install(Definition()), ServiceResult::Ok);
    ASSERT_EQ(control_.Start("svc"), ServiceResult::Ok);
    ASSERT_EQ(control_.Remove("svc"), ServiceResult::Ok);
    // Removal is only marked while the process lives. The service still reports Running and its
    // name stays taken, yet a second Remove already finds nothing installed.
    EXPECT_EQ(control_.Query("svc"), ServiceState::Running);
    EXPECT_EQ(control_.Remove("svc"), ServiceResult::NotInstalled);
    EXPECT_EQ(control_.Install(Definition()), ServiceResult::Exists);

    ASSERT_EQ(control_.Stop("svc"), ServiceResult::Ok);
    // The definition goes away once the process has ended, and from then on the name can be
    // installed again.
    EXPECT_TRUE(WaitUntil([&] { return control_.Query("svc") == std::nullopt; }));
    EXPECT_EQ(control_.Start("svc"), ServiceResult::NotInstalled);
    EXPECT_EQ(control_.Install(Definition()), ServiceResult::Ok);
    EXPECT_EQ(control_.Query("svc"), ServiceState::Stopped);
}

TEST_F(ServiceControlTest, OnlyTheStartedProcessCountsAsRunning) {
    ASSERT_EQ(control_.Install(Definition()), ServiceResult::Ok);
    const auto pidFile = dir_ / "services/svc.pid";
    // A live process, but not the one that was started (another start time).
    WriteFile(pidFile, std::to_string(::getpid()) + " 1 0\n");
    EXPECT_EQ(control_.Query("svc"), ServiceState::Stopped);
    // The recorded pid is that of the test process itself, so a Stop that trusted the pid alone
    // would signal the test.
    EXPECT_EQ(control_.Stop("svc"), ServiceResult::NotRunning);
    // This pid is above the largest that Linux hands out, so no such process can exist.
    WriteFile(pidFile, "99999999 5 0\n");
    EXPECT_EQ(control_.Query("svc"), ServiceState::Stopped);
    WriteFile(pidFile, "garbage");
    // An unreadable pid file gives Unknown rather than Stopped, but it does not block Start, which
    // gets the service running again.
    EXPECT_EQ(control_.Query("svc"), ServiceState::Unknown);
    EXPECT_EQ(control_.Start("svc"), ServiceResult::Ok);
    EXPECT_EQ(control_.Query("svc"), ServiceState::Running);
}

TEST_F(ServiceControlTest, ADamagedDefinitionReadsAsNotInstalled) {
    ASSERT_EQ(control_.Install(Definition()), ServiceResult::Ok);
    WriteFile(dir_ / "services/svc.service", "Name=svc\nCommand=");
    EXPECT_EQ(control_.Query("svc"), std::nullopt);
    EXPECT_EQ(control_.Start("svc"), ServiceResult::NotInstalled);
}
