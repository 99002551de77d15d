/*
 * Sorts display lines by their leading characters and builds the log texts; nothing is kept
 * between lines.
 */
#include "ftp/marlgate/LogRouting.h"

#include "ftp/client/FtpReply.h"

namespace qm::marlgate {

namespace {
constexpr std::size_t kMaxReplyText = 300;
constexpr std::string_view kIndent = "     ";

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}
} // namespace

DisplayAction RouteDisplayLine(std::string_view line) {
    DisplayAction action;
    action.text = std::string(line);
    if (StartsWith(line, ">")) {
        action.route = LogRoute::Command;
        return action;
    }
    // Set ahead of the branches because a "< 226" line is still shown as a Reply as well.
    action.idleFirst = StartsWith(line, "< 226");
    if (!StartsWith(line, "<")) {
        action.route = LogRoute::Information;
    } else if (StartsWith(line, "< 150")) {
        action.route = LogRoute::TransferStart;
        action.total = TransferTotal(line);
    } else {
        action.route = LogRoute::Reply;
        // Position 1 drops the "<" and keeps the blank after it: "< 230 Hi" becomes six blanks and
        // "230 Hi".
        action.text = std::string(kIndent) + std::string(line.substr(1, kMaxReplyText));
    }
    return action;
}

std::string CommandLogText(std::string_view line) {
    // The test skips the leading "> ", and the fixed text hides the password's length too.
    if (line.size() >= 6 && line.substr(2, 4) == "PASS") return "COMMAND: > PASS *********";
    return "COMMAND: " + std::string(line);
}

std::string InfoLogText(std::string_view text) { return std::string(kIndent) + std::string(text); }

bool ResponseIsInformation(std::string_view lastResponse) {
    return lastResponse.empty() || lastResponse[0] < '2' || lastResponse[0] > '7';
}

} // namespace qm::marlgate
