/*
 * Keeps the scheduler's text log: lines are appended, read back as a whole or dropped with the
 * file. Each call opens the file by its path, so no state is shared between calls.
 */
#include "scheduler/SchedLog.h"

#include "scheduler/DateTime.h"
#include "scheduler/ProductFiles.h"

#include "platform/Text.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qm {

void WriteSchedLog(const std::filesystem::path& folder, std::string_view line) {
    const auto file = folder / kSchedLogFile;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // Line and CR LF share one buffer so that a single write carries both.
    std::string record(line);
    record += "\r\n";
    // O_APPEND places each write at the end atomically; a short write is finished off,
    // which can only happen on a full disk or a signal.
    size_t written = 0;
    while (written < record.size()) {
        // Goes on from what was taken: if 25 of 40 bytes went out, the next call offers the last
        // 15. An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::string SchedLogTimestamp(double dateTime) {
    // The format ends in a blank so that callers can append their text directly.
    return FormatDateTime("mmmm d yyyy hh:mm AM/PM ", dateTime);
}

std::string ReadSchedLog(const std::filesystem::path& folder) {
    std::ifstream in(folder / kSchedLogFile, std::ios::binary);
    if (!in) return {};
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return platform::Decode8BitText(bytes);
}

void ClearSchedLog(const std::filesystem::path& folder) {
    // The overload with an error code reports a failure there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove(folder / kSchedLogFile, ignored);
}

} // namespace qm
