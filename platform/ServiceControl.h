#pragma once
// Installing, starting, stopping and removing services, kept by a small supervisor of
// our own that needs no privileges: every service has a definition file
// "<name>.service" and, once started, a pid file "<name>.pid" in the services folder
// of the user. A started service runs in its own session with its standard streams
// on /dev/null and its program's folder as working folder. It counts as running only
// while the recorded process is alive and is the one that was started (same process
// id and start time in /proc).
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

enum class ServiceState {
    Stopped,
    StartPending,
    StopPending,
    Running,
    ContinuePending,
    PausePending,
    Paused,
    Unknown, // installed, but its state cannot be told
};

struct ServiceDefinition {
    std::string name; // letters, digits, '.', '_' and '-'; matched without regard to case
    std::string displayName;
    std::vector<std::string> command; // absolute program path, then its arguments
};

enum class ServiceResult {
    Ok,
    NotInstalled,   // no such service, or it is marked for deletion
    Exists,         // install: a service of that name is already there
    AlreadyRunning, // start: it runs (or is stopping)
    NotRunning,     // stop: it does not run
    Invalid,        // a bad name or command
    StartFailed,    // the program could not be started
    Failed,         // the services folder could not be read or written
};

class ServiceControl {
public:
    explicit ServiceControl(std::filesystem::path folder = DefaultFolder());
    // $XDG_DATA_HOME/quillmark/services.
    static std::filesystem::path DefaultFolder();

    // Empty when the service is not installed or its definition cannot be read.
    // Reads only; never changes a file.
    std::optional<ServiceState> Query(std::string_view name) const;

    ServiceResult Install(const ServiceDefinition& definition);
    ServiceResult Start(std::string_view name);
    // Asks the service's process group to end (SIGTERM) and returns at once; the
    // service is stopping until its process is gone.
    ServiceResult Stop(std::string_view name);
    // A stopped service is removed at once; a running one is marked for deletion and
    // disappears when it stops.
    ServiceResult Remove(std::string_view name);

private:
    struct ServiceFiles;
    // Runs an operation on an installed service under the supervisor's lock.
    ServiceResult Locked(std::string_view name,
                         const std::function<ServiceResult(const ServiceFiles&)>& operation);

    std::filesystem::path folder_;
};

} // namespace qm::platform
