/*
 * Turns status and progress texts into calls on the main window and keeps no state of its own.
 * ShowProgressText splits a component's text, picks the action by the first field and comes back
 * to SetStatus for the ready, stopped and unlisted codes. SetStatus lets waiting events run before
 * it returns, so handlers can run in the middle of a caller's work.
 */
#include "scheduler/StatusDisplay.h"

#include "common/Utilities.h"
#include "revdns/protocol/ProgressText.h"
#include "scheduler/SystemQueries.h"

#include <algorithm>
#include <vector>

namespace qm {

void AddStatusLine(TarnmodWindow& window, DateTime now, std::string_view text) {
    window.AppendDisplayMemo(FormatDateTime("d mmmm yyyy : hh:mm:ss AM/PM: ", now) +
                             std::string(text));
}

void SetStatus(TarnmodWindow& window, std::string_view text) {
    window.SetStatusPane(" " + std::string(text));
    // The comparison is exact: "ready" or "Ready " would be shown but would clear nothing.
    if (text == "Ready") {
        window.ResetProgressBar();
        window.SetComment("");
        window.ShowStopButton(false);
    }
    window.ProcessEvents();
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    // Each character is replaced singly, so CR LF leaves two blanks and the length stays the same.
    std::replace_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

void ShowProgressText(TarnmodWindow& window, std::string_view text,
                      const std::function<void(const std::string&)>& logLine) {
    std::vector<std::string> fields;
    SplitList(std::string(text), fields);
    const std::size_t given = fields.size();
    // Makes fields[1] and fields[2] valid for a short text; given keeps the real number for the
    // default case.
    fields.resize(std::max<std::size_t>(fields.size(), 3));
    // Negative numbers are raised to 0, so "-5" gives 0 and "12" gives 12.
    const auto count = [&](const std::string& field) { return std::max(0, StrToIntSafe(field)); };
    switch (StrToIntSafe(fields[0])) {
    case pcProgressStart:
        window.StartProgressBar(count(fields[2]));
        window.ShowStopButton(true);
        break;
    case pcProgressPos:
        window.SetProgressPosition(count(fields[2]));
        break;
    case pcLines:
        window.SetComment("Lines : " + fields[2]);
        break;
    case pcReady:
        SetStatus(window, "Ready");
        break;
    case pcMessage:
        if (logLine)
            logLine(OneLine(fields[2]));
        else
            window.ShowMessage(fields[2]);
        break;
    case pcStopped:
        window.ReleaseStopButton();
        SetStatus(window, "Ready");
        break;
    default:
        window.ProcessEvents();
        SetStatus(window, given > 2 ? fields[1] + " - " + fields[2] : fields[1]);
    }
}

} // namespace qm
