#pragma once
// Starting other programs. Programs get an argument vector and are never started
// through a shell.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qm::platform {

// Splits a parameter text into arguments by the quoting rules of Windows command
// lines: blanks and tabs separate arguments; double quotes group and are removed;
// inside quotes "" is one literal quote; 2n backslashes before a quote give n
// backslashes and the quote acts, 2n+1 give n backslashes and a literal quote;
// other backslashes are literal.
std::vector<std::string> SplitCommandLine(std::string_view params);

// The program itself when it contains a '/', else the first executable of that name
// on PATH. Empty when there is none.
std::filesystem::path FindProgram(std::string_view program);

struct StartResult {
    pid_t pid = -1;
    int error = 0; // errno of the failed start
    bool Started() const { return pid > 0; }
};

struct DetachOptions {
    std::filesystem::path workingDirectory; // empty: the caller's
    bool newSession = false;                // own session and process group
    bool quietStdio = false;                // standard input and outputs on /dev/null
};

// Starts argv[0] with argv and does not wait for it. The process is not a child of
// the caller, so it is never left as a zombie. A failed start (program missing, not
// executable, bad working directory) is reported with its errno.
StartResult StartDetached(const std::vector<std::string>& argv, const DetachOptions& options = {});

struct RunResult {
    StartResult start;
    bool exited = false; // ended within the time limit
    int exitCode = -1;   // when exited: the exit status, or -1 after a signal
};

// Starts argv[0] with argv (in workingDirectory when given) and waits until it ends
// or the limit passes, calling pump every few milliseconds meanwhile (so the caller's
// event loop keeps running). A process still running at the limit is left running and
// reaped when it ends.
RunResult RunAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     const std::function<void()>& pump = {},
                     const std::filesystem::path& workingDirectory = {});

// Hands an http or https URL, or an existing file that is not executable, to the
// desktop's opener ("xdg-open"). False for anything else or when the opener cannot
// be started.
bool OpenWithDesktop(std::string_view target);

// The program the desktop associates with compiled HTML help files.
std::optional<std::filesystem::path> FindHelpViewer();

} // namespace qm::platform
