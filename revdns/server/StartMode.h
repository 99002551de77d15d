#pragma once
// How Ostwind was started, from its command-line switches: "REGSERVER", "UNREGSERVER",
// "AUTOMATION" or "EMBEDDING", each given with "/" or "-" in any case.
#include <string_view>
#include <vector>

namespace qm {

enum class StartMode {
    Serve,       // no switch: register again, serve until ended from outside
    RegServer,   // register, then end
    UnregServer, // remove the registration, then end
    Automation,  // started by the bus: register again, serve, end after the last release
};

// The first switch that applies, in the order REGSERVER, UNREGSERVER, AUTOMATION and
// EMBEDDING; other arguments are ignored.
StartMode StartModeOf(const std::vector<std::string_view>& arguments);

} // namespace qm
