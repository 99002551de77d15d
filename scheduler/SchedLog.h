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

// The whole text of Folder/SchedLog.log as UTF-8 (a file that is not valid UTF-8 reads
// as Windows-1252); empty when the file is missing or cannot be read.
std::string ReadSchedLog(const std::filesystem::path& folder);

// Deletes Folder/SchedLog.log; the next line written creates it anew. A missing file
// is no error.
void ClearSchedLog(const std::filesystem::path& folder);

} // namespace qm
