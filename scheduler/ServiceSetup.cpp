/*
 * Turns the service window's operation codes into supervisor calls and its status texts into
 * button states. Only a stop takes several steps: it sets a signal, asks for the stop, waits for a
 * limited time and empties the signal.
 */
#include "scheduler/ServiceSetup.h"

#include "common/Settings.h"
#include "common/Utilities.h"

#include <thread>

namespace qm {

namespace {

// Running counts too, because the service may still report it just after the request. An empty
// answer equals neither state and so ends the wait.
bool Stopping(const platform::ServiceControl& services) {
    const std::optional<platform::ServiceState> state = services.Query(kServiceName);
    return state == platform::ServiceState::Running || state == platform::ServiceState::StopPending;
}

void StopWithSignal(const ServiceSetupContext& context) {
    // Written before the request, so the signal is already there when the service begins to stop.
    if (!context.remoteSession) WriteProductSetting(kStopSignalSubkey, kStopSignalName, "True");
    if (context.services.Stop(kServiceName) == platform::ServiceResult::Ok) {
        // A steady clock keeps the limit at 5 seconds even if the system time is changed.
        const auto until = std::chrono::steady_clock::now() + kStopSignalWait;
        while (Stopping(context.services) && std::chrono::steady_clock::now() < until) {
            if (context.processEvents) context.processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Reached on every path, so no signal stays behind after a refused stop or a timeout.
    WriteProductSetting(kStopSignalSubkey, kStopSignalName, "");
}

} // namespace

void ServiceCommand(int code, const ServiceSetupContext& context) {
    switch (code) {
    case kServiceInstall:
        context.services.Install({std::string(kServiceName),
                                  std::string(kServiceDisplayName),
                                  {(context.programFolder / kServiceProgram).string()}});
        break;
    case kServiceStart:
        context.services.Start(kServiceName);
        break;
    case kServiceStop:
        StopWithSignal(context);
        break;
    case kServiceUninstall:
        context.services.Remove(kServiceName);
        break;
    default:
        break;
    }
    if (context.processEvents) context.processEvents();
}

std::optional<ServiceButtons> ServiceButtonStates(std::string_view statusText) {
    // The text must match exactly. Buttons not named in a result are false, so a running service
    // offers only Stop and has to be stopped before it can be uninstalled.
    if (statusText == "The Quillmark Service is not installed")
        return ServiceButtons{.install = true};
    if (statusText == "The service is running") return ServiceButtons{.stop = true};
    if (statusText == "The service is not running")
        return ServiceButtons{.start = true, .uninstall = true};
    return std::nullopt;
}

} // namespace qm
