#pragma once
// Small routines the scheduler shares: cutting progress texts, the state of the
// product's service, starting programs and help, and the version strings of a file.
#include "platform/ServiceControl.h"
#include "platform/UserMessages.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The product's service.
inline constexpr std::string_view kServiceName = "VornServer";

// Clears list and fills it with the pieces of text between ";". An empty text gives
// no piece; a trailing ";" adds no empty last piece.
void SplitList(std::string_view text, std::vector<std::string>& list);

// The sentence for a state of the service; no state means not installed (or not to
// be opened).
std::string ServiceStatusText(std::optional<platform::ServiceState> state);

// The sentence on the state of the service "VornServer".
std::string
GetServiceStatusText(const platform::ServiceControl& services = platform::ServiceControl());

// How long RunProgram waits for the program it started.
inline constexpr std::chrono::milliseconds kRunProgramWaitLimit{30000};

// program "Open": params (an http or https address, or an existing file that is not
// a program) is handed to the desktop's opener. program "hh": the help viewer shows
// topic params of dir/htmlhelp/kbt.chm. Any other program: dir/program is started
// with params split into arguments by Windows quoting rules, and waited for (up to
// waitLimit) while the event loop runs. A missing program or help viewer is shown
// through messages. True when something was started.
bool RunProgram(const std::filesystem::path& dir, std::string_view program, std::string_view params,
                platform::UserMessages& messages,
                std::chrono::milliseconds waitLimit = kRunProgramWaitLimit);

// The product and file version of a file that carries our version note; both are
// left as they are for any other file.
void GetVersionInfo(const std::filesystem::path& fileName, std::string& productVersion,
                    std::string& fileVersion);

} // namespace qm
