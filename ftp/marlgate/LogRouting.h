#pragma once
// Where the lines of the FTP component go in the log pane: commands the component
// sent, its information lines, the server's replies, and the "150" line that opens a
// transfer (hidden there; it carries the transfer's size).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::marlgate {

enum class LogRoute {
    Command,       // LogCommand
    Information,   // LogInfo
    Reply,         // added as it is, in the pane's default style
    TransferStart, // not shown; may set the status window's total
};

struct DisplayAction {
    bool idleFirst = false; // a "< 226" line ends the busy state before it is shown
    LogRoute route = LogRoute::Information;
    std::string text;                   // what to show (Reply), or the line (others)
    std::optional<std::int64_t> total;  // TransferStart: the size in "(n bytes)"
};

// The action for one line of the component's display event.
DisplayAction RouteDisplayLine(std::string_view line);

// "COMMAND: " + line, or "COMMAND: > PASS *********" for a PASS command.
std::string CommandLogText(std::string_view line);
// Five blanks + text.
std::string InfoLogText(std::string_view text);
// The last reply line goes to LogInfo when it is empty or does not begin with a digit
// from 2 to 7 (those are shown by the display event).
bool ResponseIsInformation(std::string_view lastResponse);

} // namespace qm::marlgate
