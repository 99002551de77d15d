#pragma once
// The hostile servers both the remote session and the main window must survive: each
// case is a scripted server, what the client does once logged in, and the red line
// that must end it within the component's time-out plus a margin.
#include "ftp/tests/FakeFtpServer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qm::marlgate::testing {

// The component's time-out in these cases, in seconds.
inline constexpr int kHostileTimeout = 2;
// The listing bounds of the endless-listing case.
inline constexpr std::size_t kHostileListingEntries = 1000;
inline constexpr std::size_t kHostileListingBytes = 1 << 20;

struct HostileCase {
    enum class Action {
        Connect,  // the failure comes during the log-in
        Browse,   // after the walk, list "/" (with the small listing bounds)
        Download, // after the walk, list "/" and download its one file "f"
    };
    const char* name;
    std::vector<qm::testing::FakeStep> script; // the user is "u", the password "p"
    Action action;
    std::string error;
};

std::vector<HostileCase> HostileServerCases();

} // namespace qm::marlgate::testing
