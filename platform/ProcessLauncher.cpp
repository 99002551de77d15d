/*
 * Starts programs detached or waited for, and opens files and web addresses through xdg-open. A
 * detached start forks twice, so the program is not the caller's child; its pid and any failure
 * come back through a pipe that closes when exec succeeds. A waited start spawns the program
 * directly, checks for its exit until a limit and leaves a late one to a background thread. Both
 * find the program in the same way, reset its signals and keep descriptors above the standard
 * three from it.
 */
#include "platform/ProcessLauncher.h"

#include "platform/DesktopAssociation.h"
#include "platform/PathSearch.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qm::platform {

// Blanks separate arguments unless quoted, so a "b c" d gives three. A quote left open runs to the
// end of the text.
std::vector<std::string> SplitCommandLine(std::string_view params) {
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < params.size() && (params[i] == ' ' || params[i] == '\t'))
            ++i;
        if (i == params.size()) return args;
        std::string arg;
        bool quoted = false;
        for (; i < params.size(); ++i) {
            const char c = params[i];
            // Backslashes are special only before a quote. Two and a quote give one backslash, and
            // the quote still opens or closes; three and a quote give one backslash and a literal
            // quote. In C:\dir the backslash stays as it is.
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < params.size() && params[i] == '\\')
                    ++backslashes, ++i;
                if (i < params.size() && params[i] == '"') {
                    arg.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        arg += '"';
                        continue;
                    }
                } else {
                    arg.append(backslashes, '\\');
                }
                --i; // look at the character after the backslashes again
            } else if (c == '"') {
                // Inside quotes a doubled quote stands for one and the quoting goes on: "a""b"
                // gives a"b.
                if (quoted && i + 1 < params.size() && params[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == ' ' || c == '\t')) {
                break;
            } else {
                arg += c;
            }
        }
        // Pushed even when empty, so "" passes an empty argument.
        args.push_back(std::move(arg));
    }
}

// A name with a slash is returned unchecked; whether it exists shows only when it is started.
std::filesystem::path FindProgram(std::string_view program) {
    if (program.find('/') != std::string_view::npos) return std::filesystem::path(program);
    return FindOnPath(program).value_or(std::filesystem::path());
}

namespace {

// The pointers lead into the strings of argv, which must outlive them unchanged. exec expects the
// null at the end.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& a : argv)
        pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// What the two processes between fork and exec report to the caller; each record is
// written with one write() below PIPE_BUF, so records never interleave.
struct Report {
    enum Kind : int { Pid, Error } kind;
    int value;
};

void WriteReport(int fd, Report::Kind kind, int value) {
    const Report report{kind, value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// Runs in the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void ExecDetached(const char* program, char* const* args, const char* workDir,
                               const DetachOptions& options, int reportFd) {
    // The signal mask and ignored signals survive exec, so both are reset or the program would
    // inherit the caller's choices.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    if (options.newSession) ::setsid();
    if (options.quietStdio) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0) {
            WriteReport(reportFd, Report::Error, errno);
            ::_exit(127);
        }
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        // When a standard descriptor was closed, open may have returned 0, 1 or 2 itself, and that
        // one must stay open.
        if (null > 2) ::close(null);
    }
    if (*workDir && ::chdir(workDir) != 0) {
        WriteReport(reportFd, Report::Error, errno);
        ::_exit(127);
    }
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(program, args, environ);
    // Reached only when execve fails. The descriptors were marked close-on-exec rather than
    // closed, so the report pipe still works here.
    WriteReport(reportFd, Report::Error, errno);
    ::_exit(127);
}

bool IsWebAddress(std::string_view target) {
    const std::string lower = ToLowerAscii(target.substr(0, 8));
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) return false;
    return std::none_of(target.begin(), target.end(),
                        [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Only regular files without any execute bit pass, so that opening a document does not start a
// program. stat follows links, so the mode is that of the file behind one.
bool IsOpenableFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Desktop entries are programs too, whatever their mode.
    return (st.st_mode & 0111) == 0 && file.extension() != ".desktop";
}

} // namespace

StartResult StartDetached(const std::vector<std::string>& argv, const DetachOptions& options) {
    if (argv.empty()) return StartResult{-1, EINVAL};
    const auto program = FindProgram(argv[0]);
    if (program.empty()) return StartResult{-1, ENOENT};
    // Strings and pointers are prepared before the fork, because a child forked from a threaded
    // process may not allocate memory.
    const auto args = ArgvPointers(argv);
    const std::string workDir = options.workingDirectory.string();

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return StartResult{-1, errno};
    UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);

    const pid_t middle = ::fork();
    if (middle < 0) return StartResult{-1, errno};
    if (middle == 0) {
        // The middle process exits at once, so the program passes to another parent and the caller
        // has only the middle one to reap.
        const pid_t child = ::fork();
        if (child == 0)
            ExecDetached(program.c_str(), args.data(), workDir.c_str(), options, writeEnd.get());
        if (child < 0)
            WriteReport(writeEnd.get(), Report::Error, errno);
        else
            WriteReport(writeEnd.get(), Report::Pid, child);
        ::_exit(0);
    }
    // The caller's own write end has to go, or the loop below would never see the end of the pipe.
    writeEnd = UniqueFd();

    StartResult result;
    Report report;
    // The pid comes from the middle process and an exec error from the program's own, in either
    // order, so reading goes on to the end. A pid of 1234 with ENOENT ends as pid -1 and that
    // error.
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), &report, sizeof report);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof report)) break; // end: every writer is gone
        if (report.kind == Report::Pid)
            result.pid = report.value;
        else
            result.error = report.value;
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (result.error != 0) result.pid = -1;
    return result;
}

RunResult RunAndWait(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                     const std::function<void()>& pump,
                     const std::filesystem::path& workingDirectory) {
    RunResult result;
    if (argv.empty()) {
        result.start.error = EINVAL;
        return result;
    }
    const auto program = FindProgram(argv[0]);
    if (program.empty()) {
        result.start.error = ENOENT;
        return result;
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3); // only the standard streams
    if (!workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    const auto args = ArgvPointers(argv);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) {
        result.start.error = error;
        return result;
    }
    result.start.pid = pid;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.exited = true;
            // A program ended by a signal has no exit code and gets -1.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        if (done < 0 && errno != EINTR) return result; // reaped elsewhere
        const auto now = Clock::now();
        if (now >= deadline) break;
        if (pump) pump();
        // Sleeps in steps of 1 to 10 ms: with 250 ms left it waits 10, so pump keeps getting its
        // turn; with less than 1 ms left it waits 1 and does not spin.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        ::poll(nullptr, 0, static_cast<int>(std::clamp<long long>(left.count(), 1, 10)));
    }
    // The program is not stopped at the limit. The thread waits for its end so that it does not
    // remain a zombie, and the result goes back without exited being set.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return result;
}

bool OpenWithDesktop(std::string_view target) {
    std::string argument;
    if (IsWebAddress(target)) {
        argument = target;
    } else {
        std::error_code ec;
        const auto file = std::filesystem::absolute(std::filesystem::path(target), ec);
        if (target.empty() || ec || !IsOpenableFile(file)) return false;
        argument = file.string(); // absolute, so the opener cannot read it as an option
    }
    DetachOptions options;
    options.quietStdio = true;
    // The answer tells whether the opener was started, not whether it could show the target.
    return StartDetached({"xdg-open", argument}, options).Started();
}

std::optional<std::filesystem::path> FindHelpViewer() {
    // The types are tried in this order and the first with a default application decides.
    for (const char* type : {"application/vnd.ms-htmlhelp", "application/x-chm"})
        if (auto viewer = FindDefaultApplication(type)) return viewer;
    return std::nullopt;
}

} // namespace qm::platform
