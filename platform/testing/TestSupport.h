#pragma once
// Helpers for the tests of every subsystem: temporary folders, files, and running
// peer tools.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Sets an environment variable for its lifetime and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(const std::string& name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Points the XDG base folders at root/config, root/etc, root/data and root/share for
// its lifetime, so that nothing of the machine's desktop set-up is seen.
class ScopedXdgDirs {
public:
    explicit ScopedXdgDirs(const std::filesystem::path& root);

private:
    ScopedEnv configHome_, configDirs_, dataHome_, dataDirs_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Writes the file (folders included) and makes it executable.
void WriteExecutable(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// The lines of a file, without their line ends.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// Writes a shell script that stores its arguments, one a line, in the record file; the
// record appears whole, once the script is done.
void WriteArgumentRecorder(const std::filesystem::path& script,
                           const std::filesystem::path& record);

struct CommandResult {
    int exitCode = -1; // -1 when the program could not be started or was killed
    std::string output; // standard output
};

// Runs argv (no shell) with optional standard input and captures standard output.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");

// How long a test waits for something that should come (a window shown, a file
// written, a program ended) before it fails: minutes, so that a sound test holds on a
// busy machine. What it waits for is checked every few milliseconds meanwhile, so a
// quiet machine goes on at once.
inline constexpr std::chrono::milliseconds kPatience = std::chrono::minutes(3);
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// Polls the condition every few milliseconds until it holds or the time is up; its
// last value.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience);

// True when the program is on PATH. Under CI a missing peer tool is a failure, so
// tests call RequireTool, which fails the test when CI is set and skips otherwise.
bool HaveTool(const std::string& program);

} // namespace qm::testing

#define QM_REQUIRE_TOOL(program)                                                                 \
    do {                                                                                         \
        if (!::qm::testing::HaveTool(program)) {                                                 \
            if (std::getenv("CI")) FAIL() << "peer tool missing: " << (program);                 \
            GTEST_SKIP() << "peer tool missing: " << (program);                                  \
        }                                                                                        \
    } while (0)
