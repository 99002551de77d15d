#pragma once
// The service window's work on the product's service "VornServer": the four
// operations through the supervisor and the buttons each state enables.
#include "platform/ServiceControl.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qm {

// Operation codes of ServiceCommand.
inline constexpr int kServiceInstall = 9998;
inline constexpr int kServiceStart = 9999;
inline constexpr int kServiceStop = 1;
inline constexpr int kServiceUninstall = 9997;

// The service's program in the program folder, and its display name.
inline constexpr std::string_view kServiceProgram = "vornserv";
inline constexpr std::string_view kServiceDisplayName = "Quillmark Scheduler";

// The registry signal around a stop request, under the product key.
inline constexpr std::string_view kStopSignalSubkey = "VorvServCalled";
inline constexpr std::string_view kStopSignalName = "VorvServFromSched";

// How long a stop waits for the service to leave its running state before the signal
// is cleared.
inline constexpr std::chrono::milliseconds kStopSignalWait{5000};

struct ServiceSetupContext {
    platform::ServiceControl& services;
    std::filesystem::path programFolder;
    bool remoteSession = false;
    // Lets waiting events run while a stop is waited for.
    std::function<void()> processEvents;
};

// Install: the service with the program folder's vornserv as its command. Start.
// Stop: the signal "True" (not in a remote session), the stop request, a wait of up
// to kStopSignalWait until the service no longer runs, the signal emptied. Uninstall.
// Failures are not reported: the state shown afterwards tells.
void ServiceCommand(int code, const ServiceSetupContext& context);

struct ServiceButtons {
    bool stop = false;
    bool start = false;
    bool install = false;
    bool uninstall = false;
};
// The buttons a status text enables; empty for a text that leaves them as they are.
std::optional<ServiceButtons> ServiceButtonStates(std::string_view statusText);

} // namespace qm
