/*
 * Tests the helpers that split lists, word the state of a service, run programs and read version
 * notes. The service and program tests use real processes: they write small shell scripts into a
 * temporary folder, run them and judge by the files these leave behind. Environment variables are
 * redirected for a test's duration, so services and help viewers are looked up in that folder.
 * States that change asynchronously are polled with WaitUntil. The version tests need QM_BIN_DIR
 * and compare the result with what readelf prints.
 */
#include "common/Utilities.h"
#include "platform/testing/RecordingMessages.h"
#include "platform/testing/TestSupport.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sstream>

using namespace qm;
using platform::ServiceState;
using qm::testing::ReadFile;
using qm::testing::ReadLines;
using qm::testing::RecordingMessages;
using qm::testing::RunCommand;
using qm::testing::ScopedEnv;
using qm::testing::TempDir;
using qm::testing::WaitUntil;
using qm::testing::WriteArgumentRecorder;
using qm::testing::WriteExecutable;
using qm::testing::WriteFile;

TEST(SplitList, CutsAtEverySemicolon) {
    const struct {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {";", {""}},
        {"word", {"word"}},
        {"1203;S;2", {"1203", "S", "2"}},
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {";a", {"", "a"}},
        {"a;", {"a"}},
        {"a;;", {"a", ""}},
        {" a ; b ", {" a ", " b "}},
    };
    for (const auto& c : cases) {
        // The leftovers prove that SplitList replaces the contents of the list instead of
        // appending to them.
        std::vector<std::string> list{"left", "over"};
        SplitList(c.text, list);
        EXPECT_EQ(list, c.pieces) << '"' << c.text << '"';
    }
}

TEST(ServiceStatusText, EveryStateHasItsSentence) {
    const struct {
        std::optional<ServiceState> state;
        const char* text;
    } cases[] = {
        {std::nullopt, "The Quillmark Service is not installed"},
        {ServiceState::Stopped, "The service is not running"},
        {ServiceState::StartPending, "The service is starting"},
        {ServiceState::StopPending, "The service is stopping"},
        {ServiceState::Running, "The service is running"},
        {ServiceState::ContinuePending, "The service continue is pending"},
        {ServiceState::PausePending, "The service pause is pending"},
        {ServiceState::Paused, "The service is paused"},
        {ServiceState::Unknown, "The state of the service is unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceStatusText(c.state), c.text);
}

TEST(GetServiceStatusText, FollowsASupervisedProgramThroughItsLife) {
    TempDir dir;
    // Puts the service records below the temporary folder, which is why the pid file is read from
    // there later.
    ScopedEnv dataHome("XDG_DATA_HOME", dir.path().string());
    const auto program = dir / "Quillmark service" / "vornserv.sh";
    // Takes a moment to stop, so that the stopping state can be seen.
    WriteExecutable(program, "#!/bin/sh\n"
                             "trap 'sleep 1; exit 0' TERM\n"
                             "while :; do sleep 1; done\n");
    platform::ServiceControl services;
    EXPECT_EQ(services.Query(kServiceName), std::nullopt);
    EXPECT_EQ(GetServiceStatusText(), "The Quillmark Service is not installed");

    ASSERT_EQ(services.Install({"VornServer", "Quillmark Scheduler", {program.string()}}),
              platform::ServiceResult::Ok);
    EXPECT_EQ(GetServiceStatusText(), "The service is not running");

    ASSERT_EQ(services.Start(kServiceName), platform::ServiceResult::Ok);
    EXPECT_EQ(GetServiceStatusText(), "The service is running");

    // The pid file carries the service name in lower case. Stopping the process by signal, not
    // through ServiceControl, shows that the state is taken from the process itself.
    const pid_t pid = std::stoi(ReadFile(dir / "quillmark/services/vornserver.pid"));
    ::kill(pid, SIGSTOP);
    // The signal takes effect at some later moment, so the state is polled.
    EXPECT_TRUE(WaitUntil([] { return GetServiceStatusText() == "The service is paused"; }));

    // Stop returns before the program has ended; the script's trap sleeps for a second, which
    // leaves time to see the stopping state. The program is still paused at this point, so Stop
    // has to work on a paused one too.
    ASSERT_EQ(services.Stop(kServiceName), platform::ServiceResult::Ok);
    EXPECT_EQ(GetServiceStatusText(), "The service is stopping");
    EXPECT_TRUE(WaitUntil([] { return GetServiceStatusText() == "The service is not running"; }));

    ASSERT_EQ(services.Remove(kServiceName), platform::ServiceResult::Ok);
    EXPECT_EQ(GetServiceStatusText(), "The Quillmark Service is not installed");
}

class RunProgramTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Built from dir_, so it must be declared after it. The blank in the name makes each test
    // cover a path that would break if it were split at blanks.
    const std::filesystem::path folder_ = dir_ / "program folder";
    RecordingMessages messages_;
};

TEST_F(RunProgramTest, AMissingProgramIsShown) {
    // Nothing has created the folder, so the program cannot exist. The message shows its full path
    // between carriage returns.
    EXPECT_FALSE(RunProgram(folder_, "ostwind", "\"/regserver\"", messages_));
    const RecordingMessages::Entry expected{
        true, "The program \r" + (folder_ / "ostwind").string() + "\rdoes not exist."};
    EXPECT_EQ(messages_.entries, std::vector{expected});
}

TEST_F(RunProgramTest, SplitsQuotedParametersAndWaitsWhileEventsRun) {
    // The script writes its arguments only after a pause, one per line. If RunProgram returned
    // early, the argv file would not exist yet.
    WriteExecutable(folder_ / "ostwind", "#!/bin/sh\n"
                                         "sleep 0.2\n"
                                         "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv\"\n");
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application object.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool eventRan = false;
    // A timer of 0 ms fires only when an event loop runs, so the flag shows that events are
    // handled during the wait.
    QTimer::singleShot(0, [&] { eventRan = true; });

    // Quotes group words and are removed, and "" gives an empty argument. A backslash before a
    // quote yields a literal quote, while the one in back\slash stays as it is. That makes six
    // arguments.
    EXPECT_TRUE(RunProgram(folder_, "ostwind",
                           R"("/regserver" "two words" back\slash say\"hi "" end)", messages_));
    EXPECT_TRUE(eventRan);
    ASSERT_TRUE(std::filesystem::exists(folder_ / "argv")); // it was waited for
    EXPECT_EQ(ReadLines(folder_ / "argv"),
              (std::vector<std::string>{"/regserver", "two words", R"(back\slash)", "say\"hi", "",
                                        "end"}));
    EXPECT_TRUE(messages_.entries.empty());
}

TEST_F(RunProgramTest, AProgramThatNeverEndsIsWaitedForOnlyUpToTheLimit) {
    // The shell notes its own pid and then exec turns it into sleep under the same pid, so the
    // kill at the end hits the sleeping process itself.
    WriteExecutable(folder_ / "stuck", "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\n"
                                       "exec sleep 60\n");
    const auto limit = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    // Reaching the limit still counts as success: the program was started.
    EXPECT_TRUE(RunProgram(folder_, "stuck", "", messages_, limit));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, limit);
    // Far below the 60 seconds of the sleep, yet roomy enough for a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(20));
    // On a loaded machine the script may not have run its first line yet.
    const auto pidFile = folder_ / "pid";
    // Waiting for the line end keeps a half-written number from being parsed.
    ASSERT_TRUE(qm::testing::WaitUntil(
        [&] { return std::filesystem::exists(pidFile) && ReadFile(pidFile).ends_with('\n'); },
        std::chrono::seconds(20)));
    const pid_t pid = std::stoi(ReadFile(pidFile));
    // Also ends the process, which would otherwise outlive the test by up to a minute.
    EXPECT_EQ(::kill(pid, SIGKILL), 0); // it was left running
}

TEST_F(RunProgramTest, HelpTopicsGoToTheAssociatedViewer) {
    // Viewer lookup goes through the XDG folders; redirected, they hold no viewer until the test
    // writes one.
    const qm::testing::ScopedXdgDirs xdg(dir_.path());
    const std::string topic = "kbt_Introducing_Quillmark_Log_Analyzer.htm";

    // The name "hh" is not looked for as a file in the program folder: the call reports missing
    // HTMLHelp, not a missing program.
    EXPECT_FALSE(RunProgram(folder_, "hh", topic, messages_)); // no viewer, no help file
    WriteFile(folder_ / "htmlhelp/kbt.chm", "ITSF");
    EXPECT_FALSE(RunProgram(folder_, "hh", topic, messages_)); // still no viewer
    const auto shown = RecordingMessages::Entry{false, "Could not find HTMLHelp "};
    EXPECT_EQ(messages_.entries, std::vector(2, shown));

    const auto record = dir_ / "viewer-argv";
    WriteArgumentRecorder(dir_ / "viewer", record);
    WriteFile(dir_ / "share/applications/viewer.desktop",
              "[Desktop Entry]\nExec=" + (dir_ / "viewer").string() + " %f\n");
    // The cache ties the MIME type of compiled help files to the desktop entry, whose Exec line
    // names the recorder.
    WriteFile(dir_ / "share/applications/mimeinfo.cache",
              "[MIME Cache]\napplication/vnd.ms-htmlhelp=viewer.desktop;\n");
    EXPECT_TRUE(RunProgram(folder_, "hh", topic, messages_));
    // The viewer is started without waiting for its end, so its record may appear after RunProgram
    // has returned.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(ReadFile(record), (folder_ / "htmlhelp/kbt.chm").string() + "::/" + topic + "\n");
    // Still the two messages from the failed calls: success shows none.
    EXPECT_EQ(messages_.entries.size(), 2u);
}

TEST(GetVersionInfo, ReadsOurProgramsLikeReadelf) {
    QM_REQUIRE_TOOL("readelf");
    const std::filesystem::path bin = std::getenv("QM_BIN_DIR");
    for (const char* program : {"tarnmod", "ostwind", "bellcrate", "marlgate"}) {
        // readelf prints the note's descriptor as hex bytes: name NUL value NUL ...
        const auto dump = RunCommand({"readelf", "-n", "--wide", (bin / program).string()});
        const size_t owner = dump.output.find("Quillmark");
        ASSERT_NE(owner, std::string::npos) << program;
        // 17 is the length of "description data:", so reading starts at the first hex byte after
        // it.
        const size_t data = dump.output.find("description data:", owner) + 17;
        std::istringstream hex(dump.output.substr(data, dump.output.find('\n', data) - data));
        std::string desc;
        for (unsigned byte; hex >> std::hex >> byte;)
            desc += static_cast<char>(byte);
        std::vector<std::string> fields;
        // Each NUL ends a field, and bytes after the last NUL are dropped. Two name and value
        // pairs therefore give exactly four fields.
        for (size_t at = 0, end; (end = desc.find('\0', at)) != std::string::npos; at = end + 1)
            fields.push_back(desc.substr(at, end - at));
        ASSERT_EQ(fields.size(), 4u) << program;
        ASSERT_EQ(fields[0], "ProductVersion");
        ASSERT_EQ(fields[2], "FileVersion");

        // Preset texts reveal an output that GetVersionInfo failed to replace.
        std::string productVersion = "old", fileVersion = "old";
        GetVersionInfo(bin / program, productVersion, fileVersion);
        EXPECT_EQ(productVersion, fields[1]) << program;
        EXPECT_EQ(fileVersion, fields[3]) << program;
        EXPECT_FALSE(fileVersion.empty());
    }
}

TEST(GetVersionInfo, LeavesBothTextsForFilesWithoutTheNote) {
    TempDir dir;
    const std::filesystem::path bin = std::getenv("QM_BIN_DIR");
    const std::string image = ReadFile(bin / "tarnmod");
    // 200 bytes keep the start of the ELF header but lose most of the file it describes.
    WriteFile(dir / "cut", image.substr(0, 200));
    WriteFile(dir / "text.exe", "MZ not an ELF file");
    // The first entry is the running test program, a whole ELF file without the note; the last is
    // a folder. In each case both texts must keep their preset values, since the function returns
    // no error here.
    for (const auto& file : {std::filesystem::path("/proc/self/exe"), dir / "cut", dir / "text.exe",
                             dir / "missing", dir.path()}) {
        std::string productVersion = "product", fileVersion = "file";
        GetVersionInfo(file, productVersion, fileVersion);
        EXPECT_EQ(productVersion, "product") << file;
        EXPECT_EQ(fileVersion, "file") << file;
    }
}
