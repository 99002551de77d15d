#pragma once
// How the runner starts what it extracted: never the file itself, always the program
// the desktop associates with the file's type, given the file in its argument vector.
#include "platform/EventPump.h"

#include <functional>
#include <string>
#include <vector>

namespace qm {

struct TExecRequest {
    std::vector<std::string> argv;
    std::string folder; // working folder of the program
    int showCommand = 1;
    bool wait = true;
};

// Starts a request: the program's exit code when it waits, 0 once started when it
// does not, -1 when it could not be started.
using TExecLauncher = std::function<int(const TExecRequest& request)>;

// The launcher of the programs: a program waited for is given a day at most, pump
// running meanwhile. The show command has no meaning here and is ignored.
int LaunchProgram(const TExecRequest& request, platform::EventPump* pump);

// The argument vector that opens file with the desktop's program for its type: the
// program, the parameters split by command-line rules, then the file. Empty when no
// program is associated with the type.
std::vector<std::string> DesktopOpenArgv(const std::string& file, const std::string& params);

} // namespace qm
