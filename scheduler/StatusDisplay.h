#pragma once
// The main window's status texts, shared by the run loop and the task runner.
#include "scheduler/DateTime.h"
#include "scheduler/TarnmodWindow.h"

#include <functional>
#include <string>
#include <string_view>

namespace qm {

// "d mmmm yyyy : hh:mm:ss AM/PM: " + text, appended to DisplayMemo.
void AddStatusLine(TarnmodWindow& window, DateTime now, std::string_view text);

// " " + text in the status pane; "Ready" also resets the progress bar, empties the
// comment and hides the Stop button. Then waiting events run.
void SetStatus(TarnmodWindow& window, std::string_view text);

// A component's text as one line of the log: CR and LF become blanks.
std::string OneLine(std::string_view text);

// A progress text of a component shown by its code: the progress bar and the Stop
// button, the line count, "Ready", a message (one line through logLine in a timer
// run, else a message box when logLine is empty), or field 1 (" - " field 2) in the
// status pane. Numbers that are no count read as 0, missing fields as empty.
void ShowProgressText(TarnmodWindow& window, std::string_view text,
                      const std::function<void(const std::string&)>& logLine);

} // namespace qm
