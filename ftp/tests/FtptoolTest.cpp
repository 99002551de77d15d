// ftptool against hostile servers: each download ends within the time-out (plus a
// margin) with a non-zero exit status and the error on standard error, and leaves
// neither the file nor a partial file behind; or, where only SIZE is refused, the whole
// file arrives.
#include "ftp/tests/FakeServerTest.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace qm::testing {
namespace {

using Step = FakeStep;
using Data = FakeStep::Data;

// Runs the ftptool binary named by the FTPTOOL environment variable as a child process against a
// scripted FakeFtpServer, with a fresh server and directory for each pass. The first test walks a
// table of reply scripts and compares standard error, exit code and directory contents with what
// the case expects. The second holds a download open, waits until some bytes are on disk and then
// sends the signal. Both judge the tool from outside, by its process state and its files.
TEST(Ftptool, HostileServersEndWithinTheTimeoutWithTheWholeFileOrNone) {
    const char* ftptool = std::getenv("FTPTOOL");
    ASSERT_NE(ftptool, nullptr);
    constexpr int kTimeout = 2;
    const char* const kPasv = "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n";
    // The size lies between the two announced totals, so one payload serves both as too short
    // (400000 of 1000000) and as too long (400000 against 1000).
    const std::string big = Pattern(400000);
    // The cases built here share the dialogue up to PASV and differ only in the SIZE reply and the
    // RETR step.
    const auto get = [&](const std::string& sizeReply, Step retr) {
        return LoginScript({{"TYPE I", "200 binary\r\n"},
                            {"SIZE f", sizeReply},
                            {"PASV", kPasv, Data::Passive},
                            std::move(retr)});
    };
    struct Case {
        std::string name;
        std::vector<Step> script;
        std::string error; // empty: the whole file arrives
    };
    // The silent and the CR-only case spell out their scripts without LoginScript because they
    // must fail before the login completes: a reply without its LF is not a whole line, so the
    // tool has to keep waiting until it times out.
    std::vector<Case> cases = {
        {"shorter than the 150 reply says",
         get("550 no size\r\n",
             {"RETR f", "150 Opening (1000000 bytes)\r\n", Data::SendThenReply, big, "226 ok\r\n"}),
         "426 Transfer size mismatch: 400000 bytes received, 1000000 announced"},
        {"longer than the 150 reply says",
         get("550 no size\r\n",
             {"RETR f", "150 Opening (1000 bytes)\r\n", Data::SendForever, big, "226 ok\r\n"}),
         "426 Transfer size mismatch: more than 1000 bytes received, 1000 announced"},
        {"shorter than SIZE says",
         get("213 1000000\r\n", {"RETR f", "150 Opening\r\n", Data::SendThenReply, big, "226 ok\r\n"}),
         "426 Transfer size mismatch: 400000 bytes received, 1000000 announced"},
        {"stalled data connection",
         get("213 1000000\r\n", {"RETR f", "150 Opening\r\n", Data::Stall, Pattern(1000)}), "426 Timeout"},
        {"silent greeting", {}, "426 Timeout"},
        {"reply ended by CR alone", {{"", "220 hi\r\n"}, {"USER u", "331 more\r\n"}, {"PASS p", "230 in\r"}},
         "426 Timeout"},
        {"SIZE refused with 500, full transfer",
         get("500 Unknown command.\r\n", {"RETR f", "150 Opening\r\n", Data::SendThenReply, big, "226 ok\r\n"}),
         ""},
    };
    // A SIZE reply without a usable number counts as no answer.
    for (const char* reply : {"213", "213 abc", "213 -1"}) {
        // The announced size must then come from the 150 reply, hence the same 1000000 in the
        // expected error.
        cases.push_back({std::string("SIZE ") + reply + ", shorter than the 150 reply says",
                         get(std::string(reply) + "\r\n", {"RETR f", "150 Opening (1000000 bytes)\r\n",
                                                                      Data::SendThenReply, big, "226 ok\r\n"}),
                         "426 Transfer size mismatch: 400000 bytes received, 1000000 announced"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The directory must be new for each case, since the emptiness check below would trip over
        // a file left by an earlier one.
        TempDir dir;
        FakeFtpServer server(c.script);
        QProcess tool;
        tool.start(ftptool, {"--port", QString::number(server.Port()), "--user", "u", "--pass", "p",
                             "--timeout", QString::number(kTimeout), "127.0.0.1", "get", "f",
                             QString::fromStdString((dir / "local").string())});
        // A failed assertion here ends the whole test, not just this case; the remaining checks
        // need a finished process.
        ASSERT_TRUE(tool.waitForFinished(kPatienceMs));
        EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
        // This compares the whole output, so an extra message fails the case, and a successful
        // download must print nothing.
        EXPECT_EQ(tool.readAllStandardError().trimmed().toStdString(), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(tool.exitCode(), 0);
            EXPECT_EQ(ReadFile(dir / "local"), big);
        } else {
            EXPECT_EQ(tool.exitCode(), 1);
            // Checking the directory rather than one path also catches a partial file under
            // whatever name the tool gives it.
            EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        }
    }
}

// Stopped by SIGTERM or SIGINT in the middle of a download, ftptool removes its partial
// file on the way out.
TEST(Ftptool, StopSignalLeavesNoPartialFile) {
    const char* ftptool = std::getenv("FTPTOOL");
    ASSERT_NE(ftptool, nullptr);
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(::strsignal(signal));
        TempDir dir;
        // The server announces 100000000 bytes but has only 200000 to send, so the transfer cannot
        // complete before the signal; the long time-out below keeps the tool from giving up first.
        FakeFtpServer server(LoginScript({{"TYPE I", "200 binary\r\n"},
                                          {"SIZE f", "213 100000000\r\n"},
                                          {"PASV", "227 Entering Passive Mode (127,0,0,1,%PORT%)\r\n", Data::Passive},
                                          {"RETR f", "150 Opening\r\n", Data::Stall, Pattern(200000)}}));
        QProcess tool;
        tool.start(ftptool, {"--port", QString::number(server.Port()), "--user", "u", "--pass", "p",
                             "--timeout", "600", "127.0.0.1", "get", "f",
                             QString::fromStdString((dir / "local").string())});
        ASSERT_TRUE(tool.waitForStarted());
        const auto partialWritten = [&] {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                if (entry.is_regular_file() && entry.file_size() > 0) return true;
            }
            return false;
        };
        const auto limit = std::chrono::steady_clock::now() + kPatience;
        while (!partialWritten() && std::chrono::steady_clock::now() < limit &&
               tool.state() == QProcess::Running) {
            // This doubles as a pause of up to 50 ms and lets QProcess notice an early exit, which
            // updates the state tested by the loop.
            tool.waitForFinished(50);
        }
        // Without this check the test could pass for a tool that had not yet written anything to
        // remove.
        ASSERT_TRUE(partialWritten());
        ::kill(static_cast<pid_t>(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(kPatienceMs));
        // QProcess reports CrashExit for a process killed by a signal, so a tool that cleans up
        // and then calls exit() would fail here.
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit) << "ended by the signal";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

} // namespace
} // namespace qm::testing
