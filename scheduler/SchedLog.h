#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// Appends Line and CR LF to Folder/SchedLog.log, creating the file when it is missing.
// The line goes out in one append, so lines of concurrent writers never interleave;
// the file is not held open between lines. A line that cannot be written is lost
// without an error.
void WriteSchedLog(const std::filesystem::path& folder, std::string_view line);

// The date-time prefix of run headers and of the manual start and stop lines:
// "mmmm d yyyy hh:mm AM/PM " ("March 5 2027 02:07 PM ").
std::string SchedLogTimestamp(double dateTime);

} // namespace qm
