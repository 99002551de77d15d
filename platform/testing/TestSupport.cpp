/*
 * Gives tests a scratch folder, temporary environment variables, small file helpers and a way to
 * run programs. The scoped types undo their change in the destructor, so scopes over the same
 * variable must end in reverse order. The file helpers throw on failure, while RunCommand reports
 * through its result. A script from WriteArgumentRecorder leaves its arguments in a file that
 * WaitUntil can watch for and ReadLines can take apart.
 */
#include "platform/testing/TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::testing {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qmtest.XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, const std::string& value) : name_(name) {
    // old_ stays empty only when the variable was unset; one set to an empty string is put back as
    // such.
    if (const char* old = std::getenv(name.c_str())) old_ = old;
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedXdgDirs::ScopedXdgDirs(const std::filesystem::path& root)
    : configHome_("XDG_CONFIG_HOME", (root / "config").string()),
      configDirs_("XDG_CONFIG_DIRS", (root / "etc").string()),
      dataHome_("XDG_DATA_HOME", (root / "data").string()),
      dataDirs_("XDG_DATA_DIRS", (root / "share").string()) {}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteExecutable(const std::filesystem::path& path, const std::string& bytes) {
    WriteFile(path, bytes);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::istringstream in(ReadFile(path));
    std::vector<std::string> lines;
    // A final newline adds no empty line: "a\nb\n" gives two lines, "a\n\n" gives "a" and "".
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void WriteArgumentRecorder(const std::filesystem::path& script,
                           const std::filesystem::path& record) {
    // The script writes beside the record and then renames, so a test waiting for the record never
    // sees it half written. The paths stand in single quotes and so must not contain one.
    const std::string temp = "'" + record.string() + ".tmp'";
    WriteExecutable(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + temp + "\nmv " + temp + " '" +
                                record.string() + "'\n");
}

CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input) {
    CommandResult result;
    // A child that stops reading its input must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec matters here: a child that kept its copy of toChild's write end would never
    // see the end of its input. The dup2 copies on 0 and 1 lack the flag and survive.
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return result;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // Write the input and read the output in turn, so that a child that answers
    // before it has read everything never blocks on a full pipe.
    size_t written = 0;
    ::fcntl(toChild[1], F_SETFL, O_NONBLOCK);
    // With nothing to send, the child gets its end of input at once.
    if (input.empty()) ::close(toChild[1]);
    bool inputOpen = !input.empty(), outputOpen = true;
    char buffer[65536];
    while (outputOpen) {
        // poll skips an entry whose descriptor is -1, so a closed input no longer wakes the loop.
        pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {inputOpen ? toChild[1] : -1, POLLOUT, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // An error or hang-up also leads to the write, which then fails and closes the input
        // below.
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(toChild[1], input.data() + written,
                                      std::min<size_t>(input.size() - written, 65536));
            if (n > 0) written += static_cast<size_t>(n);
            // A full pipe or a signal only postpones the write; other failures mean that the child
            // takes no more input, though its output is still read.
            const bool retry = n < 0 && (errno == EAGAIN || errno == EINTR);
            if ((n <= 0 && !retry) || written == input.size()) {
                ::close(toChild[1]);
                inputOpen = false;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t n = ::read(fromChild[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                outputOpen = false;
        }
    }
    // Still open when the child closed its output before taking all the input.
    if (inputOpen) ::close(toChild[1]);
    ::close(fromChild[0]);
    int status = 0;
    // The exit code is set only after a normal exit; a program that could not be started gives 127
    // from the child branch above.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // One last check, as the condition may have come true during the final sleep.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool HaveTool(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // Empty PATH elements are passed over, so the current folder is not searched on their account.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

} // namespace qm::testing
