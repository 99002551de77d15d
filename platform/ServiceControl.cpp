/*
 * Supervises services through two small files for each, a definition and a pid file, without
 * keeping any state of its own in memory. The operations that change something hold one
 * folder-wide lock while they check the files and act on them; Query takes no lock. Whether a
 * service runs is worked out anew on each call, by comparing the pid file with /proc. A service
 * removed while it runs keeps its definition, marked as pending, and counts as absent once its
 * process is gone. Install may then use the name again.
 */
#include "platform/ServiceControl.h"

#include "platform/FileLock.h"
#include "platform/FileUtil.h"
#include "platform/ProcessLauncher.h"
#include "platform/Text.h"
#include "platform/XdgDirs.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace qm::platform {

namespace {

struct StoredDefinition {
    ServiceDefinition definition;
    bool deletePending = false;
};

// What the pid file says about the service's process.
struct Recorded {
    enum Kind { None, Damaged, Gone, Alive } kind = None;
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool stopping = false;
    bool paused = false;
};

// The name becomes a file name, so it may hold no '/' and not start with a dot. The limit of 200
// leaves room for suffixes such as ".service" within the usual 255 bytes of a file name.
bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= 200 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

// Definition files hold one value per line without escaping, so a line break inside a value would
// turn its rest into a line of its own. A NUL would cut an argument short when the program is
// started.
bool ValidValue(std::string_view value) {
    // The length is given because the view would otherwise end at the NUL and not search for it.
    return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// Gives the same empty result for a missing file and for one that cannot be read.
std::optional<std::string> ReadQuietly(const std::filesystem::path& file) {
    try {
        return ReadFileIfExists(file);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

bool WriteQuietly(const std::filesystem::path& file, std::string_view text) {
    try {
        WriteFileAtomically(file, text);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// One "Key=value" per line; the command is one "Command=" line per argument.
std::string FormatDefinition(const StoredDefinition& stored) {
    std::string text = "Name=" + stored.definition.name + "\n";
    text += "DisplayName=" + stored.definition.displayName + "\n";
    for (const auto& arg : stored.definition.command)
        text += "Command=" + arg + "\n";
    if (stored.deletePending) text += "DeletePending=1\n";
    return text;
}

// Empty when the file is missing, damaged or without an absolute program path. Unknown keys are
// skipped.
std::optional<StoredDefinition> LoadDefinition(const std::filesystem::path& file) {
    const auto text = ReadQuietly(file);
    if (!text) return std::nullopt;
    StoredDefinition stored;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t lf = rest.find('\n');
        // The writer ends every line with a line feed, so a last line without one shows that the
        // file is incomplete.
        if (lf == std::string_view::npos) return std::nullopt; // cut short
        const std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf + 1);
        // Only the first '=' separates, so "Command=--mode=fast" yields the argument
        // "--mode=fast".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Name")
            stored.definition.name = value;
        else if (key == "DisplayName")
            stored.definition.displayName = value;
        else if (key == "Command")
            stored.definition.command.emplace_back(value);
        else if (key == "DeletePending")
            stored.deletePending = value == "1";
    }
    if (stored.definition.command.empty() || stored.definition.command[0].front() != '/')
        return std::nullopt;
    return stored;
}

// The state letter and the start time (in clock ticks after boot) of a process.
struct ProcStat {
    char state = '?';
    unsigned long long startTime = 0;
};

std::optional<ProcStat> ReadProcStat(pid_t pid) {
    const auto text = ReadQuietly("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return std::nullopt;
    // "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
    const size_t close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::vector<std::string_view> fields;
    std::string_view rest = std::string_view(*text).substr(close + 1);
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        // When no blank follows, find_first_of gives npos and min turns that into the rest of the
        // text.
        const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    // fields[0] is field 3 (state); field 22 (starttime) is fields[19].
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    ProcStat stat;
    stat.state = fields[0][0];
    try {
        stat.startTime = std::stoull(std::string(fields[19]));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return stat;
}

// Gives for example "4321 987654 0": process id, start time, and 1 once a stop was asked for.
// LoadRecorded reads the three fields in this order.
std::string FormatPidFile(pid_t pid, unsigned long long startTime, bool stopping) {
    return std::to_string(pid) + " " + std::to_string(startTime) + " " + (stopping ? "1" : "0") +
           "\n";
}

Recorded LoadRecorded(const std::filesystem::path& file) {
    Recorded recorded;
    const auto text = ReadQuietly(file);
    if (!text) return recorded;
    // Set before parsing, so that the early return below reports a file that exists but holds no
    // usable record.
    recorded.kind = Recorded::Damaged;
    int pid = 0, stopping = 0;
    unsigned long long startTime = 0;
    if (std::sscanf(text->c_str(), "%d %llu %d", &pid, &startTime, &stopping) != 3 || pid <= 0)
        return recorded;
    recorded.pid = pid;
    recorded.startTime = startTime;
    recorded.stopping = stopping != 0;
    const auto stat = ReadProcStat(pid);
    // Process ids are used again after a process ends, so the id alone proves nothing; id and
    // start time together identify the process. A zombie (Z) or dead (X, x) entry still shows in
    // /proc but has ended.
    const bool same = stat && stat->startTime == startTime && stat->state != 'Z' &&
                      stat->state != 'X' && stat->state != 'x';
    recorded.kind = same ? Recorded::Alive : Recorded::Gone;
    // T is a process halted by a signal, t one halted by a debugger.
    recorded.paused = same && (stat->state == 'T' || stat->state == 't');
    return recorded;
}

// A negative id makes kill address a group: a leader with id 4321 is signalled as -4321. A process
// that does not lead a group is signalled alone, since the group it belongs to may hold others.
void Signal(pid_t pid, int sig) {
    // The service leads its own process group; signal the whole group so that the
    // programs it started end with it.
    ::kill(::getpgid(pid) == pid ? -pid : pid, sig);
}

} // namespace

// Both names are lowered, which is what makes service names match without regard to case: "Log"
// and "LOG" share log.service and log.pid.
struct ServiceControl::ServiceFiles {
    ServiceFiles(const std::filesystem::path& folder, std::string_view name)
        : definition(folder / (ToLowerAscii(name) + ".service")),
          pid(folder / (ToLowerAscii(name) + ".pid")) {}
    std::filesystem::path definition;
    std::filesystem::path pid;
};

ServiceControl::ServiceControl(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ServiceControl::DefaultFolder() {
    return XdgDataHome() / "quillmark" / "services";
}

std::optional<ServiceState> ServiceControl::Query(std::string_view name) const {
    if (!ValidName(name)) return std::nullopt;
    const ServiceFiles files(folder_, name);
    const auto stored = LoadDefinition(files.definition);
    if (!stored) return std::nullopt;
    const Recorded recorded = LoadRecorded(files.pid);
    // The files of a service pending deletion may still be there after its process ended; it
    // already counts as removed then, and no file is touched here.
    if (stored->deletePending && recorded.kind != Recorded::Alive) return std::nullopt;
    switch (recorded.kind) {
    case Recorded::None:
    case Recorded::Gone:
        return ServiceState::Stopped;
    case Recorded::Damaged:
        return ServiceState::Unknown;
    case Recorded::Alive:
        break;
    }
    // Stopping is tested first, so a halted service that was asked to stop shows as StopPending
    // and not as Paused.
    if (recorded.stopping) return ServiceState::StopPending;
    return recorded.paused ? ServiceState::Paused : ServiceState::Running;
}

ServiceResult ServiceControl::Install(const ServiceDefinition& definition) {
    if (!ValidName(definition.name) || !ValidValue(definition.displayName) ||
        definition.command.empty() || !definition.command[0].starts_with('/') ||
        !std::all_of(definition.command.begin(), definition.command.end(), ValidValue))
        return ServiceResult::Invalid;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Replaces the folder's permissions, leaving access to its owner alone.
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, ec);
    const FileLock lock(folder_ / ".lock");
    if (!lock.Held()) return ServiceResult::Failed;
    const ServiceFiles files(folder_, definition.name);
    if (const auto old = LoadDefinition(files.definition)) {
        // A definition pending deletion blocks the name only while its process lives; after that
        // it is overwritten.
        if (!old->deletePending || LoadRecorded(files.pid).kind == Recorded::Alive)
            return ServiceResult::Exists;
    }
    // A pid file left by the former service of that name must not be taken for the new one's: a
    // damaged one would make it read as Unknown instead of Stopped.
    std::filesystem::remove(files.pid, ec);
    return WriteQuietly(files.definition, FormatDefinition({definition, false}))
               ? ServiceResult::Ok
               : ServiceResult::Failed;
}

ServiceResult ServiceControl::Start(std::string_view name) {
    return Locked(name, [](const ServiceFiles& files) {
        const auto stored = LoadDefinition(files.definition);
        if (!stored || stored->deletePending) return ServiceResult::NotInstalled;
        // A service that is still stopping is also Alive here, so it cannot be started again
        // before its old process is gone. A damaged or outdated pid file does not hinder a start
        // and is overwritten below.
        if (LoadRecorded(files.pid).kind == Recorded::Alive) return ServiceResult::AlreadyRunning;

        const auto& command = stored->definition.command;
        const StartResult started = StartDetached(
            command, {.workingDirectory = std::filesystem::path(command[0]).parent_path(),
                      .newSession = true,
                      .quietStdio = true});
        std::error_code ec;
        if (!started.Started()) {
            // Drops the record of an earlier run, so the service reads as Stopped after the failed
            // start.
            std::filesystem::remove(files.pid, ec);
            return ServiceResult::StartFailed;
        }
        // A process that has already ended leaves no start time and so never reads as
        // running.
        const auto stat = ReadProcStat(started.pid);
        if (!WriteQuietly(files.pid,
                          FormatPidFile(started.pid, stat ? stat->startTime : 0, false))) {
            Signal(started.pid, SIGTERM); // it could never be stopped
            return ServiceResult::Failed;
        }
        return ServiceResult::Ok;
    });
}

ServiceResult ServiceControl::Stop(std::string_view name) {
    return Locked(name, [](const ServiceFiles& files) {
        // A service pending deletion is accepted here, unlike in Start and Remove, because
        // stopping it is what completes its removal.
        if (!LoadDefinition(files.definition)) return ServiceResult::NotInstalled;
        const Recorded recorded = LoadRecorded(files.pid);
        if (recorded.kind != Recorded::Alive) return ServiceResult::NotRunning;
        // The flag is stored before the signal, so the service shows as StopPending from then on.
        // If it cannot be stored, no signal is sent and the service runs on. The start time is
        // carried over unchanged, as the process would no longer be recognised without it.
        if (!WriteQuietly(files.pid, FormatPidFile(recorded.pid, recorded.startTime, true)))
            return ServiceResult::Failed;
        Signal(recorded.pid, SIGTERM);
        Signal(recorded.pid, SIGCONT); // a paused service must run to end
        return ServiceResult::Ok;
    });
}

ServiceResult ServiceControl::Remove(std::string_view name) {
    return Locked(name, [](const ServiceFiles& files) {
        auto stored = LoadDefinition(files.definition);
        if (!stored || stored->deletePending) return ServiceResult::NotInstalled;
        // The definition has to outlive the running process, since Query and Stop find the service
        // through it. The mark makes it vanish from Query as soon as the process is gone.
        if (LoadRecorded(files.pid).kind == Recorded::Alive) {
            stored->deletePending = true;
            return WriteQuietly(files.definition, FormatDefinition(*stored))
                       ? ServiceResult::Ok
                       : ServiceResult::Failed;
        }
        std::error_code ec;
        // The pid file goes first: if removing the definition then fails, the service is still
        // installed and reads as Stopped.
        std::filesystem::remove(files.pid, ec);
        return std::filesystem::remove(files.definition, ec) ? ServiceResult::Ok
                                                             : ServiceResult::Failed;
    });
}

ServiceResult
ServiceControl::Locked(std::string_view name,
                       const std::function<ServiceResult(const ServiceFiles&)>& operation) {
    if (!ValidName(name)) return ServiceResult::NotInstalled;
    const ServiceFiles files(folder_, name);
    std::error_code ec;
    // Tested before locking, so that an unknown name is answered without needing the lock or even
    // the folder. The operations load the definition again under the lock, because another process
    // may have removed it in between.
    if (!std::filesystem::exists(files.definition, ec)) return ServiceResult::NotInstalled;
    const FileLock lock(folder_ / ".lock");
    if (!lock.Held()) return ServiceResult::Failed;
    return operation(files);
}

} // namespace qm::platform
