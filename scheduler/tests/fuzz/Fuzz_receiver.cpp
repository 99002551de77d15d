// The main window's progress receiver over texts of any bytes, in a timer run (one log
// line per message) or not (a message box): counts never go negative and a logged line
// holds no line break.
#include "scheduler/StatusDisplay.h"
#include "scheduler/testing/FakeWindow.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    qm::testing::FakeWindow window;
    int lines = 0;
    std::function<void(const std::string&)> logLine;
    if (data[0] & 1)
        logLine = [&lines](const std::string& line) {
            if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
            ++lines;
        };
    qm::ShowProgressText(window, std::string(reinterpret_cast<const char*>(data) + 1, size - 1),
                         logLine);
    if (window.progressTotal < 0 || window.progressPosition < 0 || lines > 1) __builtin_trap();
    if (logLine && !window.messages.empty()) __builtin_trap();
    return 0;
}
