/*
 * Splits semicolon lists, words service states, starts programs and reads version strings. The
 * helpers share no state; GetServiceStatusText merely passes a queried state on to
 * ServiceStatusText. RunProgram chooses one of three launch routes by the program's name, and for
 * its own programs the result tells whether the start worked, not how the program ended.
 */
#include "common/Utilities.h"

#include "platform/ProcessLauncher.h"
#include "platform/VersionNote.h"

#include <QCoreApplication>

namespace qm {

void SplitList(std::string_view text, std::vector<std::string>& list) {
    list.clear();
    while (!text.empty()) {
        const size_t semicolon = text.find(';');
        // With no semicolon left, substr(0, npos) takes the whole rest. "a;;b;" gives "a", "" and
        // "b": after "b" the text is empty and the loop ends.
        list.emplace_back(text.substr(0, semicolon));
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
}

std::string ServiceStatusText(std::optional<platform::ServiceState> state) {
    using platform::ServiceState;
    if (!state) return "The Quillmark Service is not installed";
    switch (*state) {
    case ServiceState::Stopped:
        return "The service is not running";
    case ServiceState::StartPending:
        return "The service is starting";
    case ServiceState::StopPending:
        return "The service is stopping";
    case ServiceState::Running:
        return "The service is running";
    case ServiceState::ContinuePending:
        return "The service continue is pending";
    case ServiceState::PausePending:
        return "The service pause is pending";
    case ServiceState::Paused:
        return "The service is paused";
    // Leaves the switch for the shared sentence below, which also serves a value outside the
    // enumerators.
    case ServiceState::Unknown:
        break;
    }
    return "The state of the service is unknown";
}

std::string GetServiceStatusText(const platform::ServiceControl& services) {
    return ServiceStatusText(services.Query(kServiceName));
}

bool RunProgram(const std::filesystem::path& dir, std::string_view program, std::string_view params,
                platform::UserMessages& messages, std::chrono::milliseconds waitLimit) {
    if (program == "Open") return platform::OpenWithDesktop(params);
    if (program == "hh") {
        const auto helpFile = dir / "htmlhelp" / "kbt.chm";
        std::error_code ec;
        const auto viewer = platform::FindHelpViewer();
        if (!viewer || !std::filesystem::is_regular_file(helpFile, ec)) {
            messages.ShowMessage("Could not find HTMLHelp ");
            return false;
        }
        // The part after "::/" selects a page inside the help file: params "intro.htm" gives
        // ".../kbt.chm::/intro.htm".
        const std::string topic = helpFile.string() + "::/" + std::string(params);
        return platform::StartDetached({viewer->string(), topic}).Started();
    }
    const auto path = dir / program;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        messages.ShowError("The program \r" + path.string() + "\rdoes not exist.");
        return false;
    }
    // The path goes in unsplit, so a folder name with spaces stays one argument.
    std::vector<std::string> argv{path.string()};
    for (auto& arg : platform::SplitCommandLine(params))
        argv.push_back(std::move(arg));
    // Keeps windows responsive during the wait. Handlers run from here, so a caller can be entered
    // again before RunProgram returns. Without an application object there are no events to
    // process.
    const auto pump = [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    };
    // Only the start is looked at; the rest of what RunAndWait returns is dropped.
    return platform::RunAndWait(argv, waitLimit, pump).start.Started();
}

void GetVersionInfo(const std::filesystem::path& fileName, std::string& productVersion,
                    std::string& fileVersion) {
    if (const auto note = platform::ReadVersionNote(fileName)) {
        productVersion = note->productVersion;
        fileVersion = note->fileVersion;
    }
}

} // namespace qm
