#include "scheduler/StatusDisplay.h"

#include <algorithm>

namespace qm {

void AddStatusLine(TarnmodWindow& window, DateTime now, std::string_view text) {
    window.AppendDisplayMemo(FormatDateTime("d mmmm yyyy : hh:mm:ss AM/PM: ", now) +
                             std::string(text));
}

void SetStatus(TarnmodWindow& window, std::string_view text) {
    window.SetStatusPane(" " + std::string(text));
    if (text == "Ready") {
        window.ResetProgressBar();
        window.SetComment("");
        window.ShowStopButton(false);
    }
    window.ProcessEvents();
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

} // namespace qm
