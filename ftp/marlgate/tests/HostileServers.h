#pragma once
// The hostile servers both the remote session and the main window must survive: each
// case is a scripted server, what the client does once logged in, and the red line
// that must end it within the component's time-out plus a margin, or, for a download
// that must arrive whole in spite of the server's odd replies, the bytes it brings.
#include "ftp/tests/FakeFtpServer.h"
#include "ftp/tests/FtpTestSupport.h"

#include <cstddef>
#include <filesystem>
#include <optional>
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
        Download, // after the walk, list "/" and download its one file
        // After the walk, list "/" and drop a local folder, or a FIFO, named "f" for
        // upload to "/": it is refused before anything more is sent.
        UploadFolder,
        UploadFifo,
    };
    const char* name;
    std::vector<qm::testing::FakeStep> script; // the user is "u", the password "p"
    Action action;
    std::string error; // "%LOCAL%" stands for the local path of an upload; empty: none
    std::string file = "f"; // the one row's name, downloaded by a download case
    std::string bytes = {}; // what a download without an error brings
};

std::vector<HostileCase> HostileServerCases();

// The error line of a case whose upload source is `local`.
std::string ExpectedError(const HostileCase& c, const std::string& local);

// The local folder or FIFO "f" in `folder` that an upload case drops, made on
// construction.
class UploadSource {
public:
    UploadSource(HostileCase::Action action, const std::filesystem::path& folder);
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<qm::testing::LoneFifo> fifo_;
};

// True when the server received a command that stores a file.
bool StoreSent(const std::vector<std::string>& received);

} // namespace qm::marlgate::testing
