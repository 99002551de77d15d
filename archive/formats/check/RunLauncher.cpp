/*
 * Builds the argument vector that opens a file with its associated program, and starts such a
 * vector either detached or waited for.
 */
#include "archive/formats/check/RunLauncher.h"

#include "platform/DesktopAssociation.h"
#include "platform/ProcessLauncher.h"

#include <chrono>

namespace qm {

int LaunchProgram(const TExecRequest& request, platform::EventPump* pump) {
    if (!request.wait) {
        platform::DetachOptions options;
        options.workingDirectory = request.folder;
        return platform::StartDetached(request.argv, options).Started() ? 0 : -1;
    }
    const platform::RunResult result = platform::RunAndWait(
        request.argv, std::chrono::hours(24),
        [pump] {
            // The pump may be null; the wait then goes on without events being processed.
            if (pump) pump->ProcessEvents();
        },
        request.folder);
    return result.start.Started() ? result.exitCode : -1;
}

std::vector<std::string> DesktopOpenArgv(const std::string& file, const std::string& params) {
    const auto type = platform::MimeTypeOfName(file);
    const auto program = type ? platform::FindDefaultApplication(*type) : std::nullopt;
    if (!program) return {};
    std::vector<std::string> argv{program->string()};
    for (std::string& parameter : platform::SplitCommandLine(params))
        argv.push_back(std::move(parameter));
    // Appended after the splitting, so a name with spaces stays one argument: "-a -b" and "my
    // doc.txt" give four elements, the program included.
    argv.push_back(file);
    return argv;
}

} // namespace qm
