#pragma once
// The local file of a transfer. A fresh download is written beside the target and
// renamed over it only when the transfer succeeds, so a failed download never
// damages an existing file; a resumed download writes into the file in place, from
// which whatever lay beyond the restart offset is cut.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace qm {

class FtpLocalFile {
public:
    FtpLocalFile() = default;
    ~FtpLocalFile() { Discard(); }
    FtpLocalFile(const FtpLocalFile&) = delete;
    FtpLocalFile& operator=(const FtpLocalFile&) = delete;

    bool OpenForDownload(const std::string& path, std::int64_t resumeAt);
    // Opens a regular file only: a folder, FIFO or device is refused at once.
    bool OpenForUpload(const std::string& path, std::int64_t offset);
    bool IsOpen() const { return fd_ >= 0; }

    // Writes go through a buffer, so a failure may show only at a later Write or at Close.
    bool Write(const char* data, std::size_t length);
    ssize_t Read(char* buffer, std::size_t length);

    // Flushes and closes the descriptor (false when the flush failed); a fresh download
    // waits for Commit or Discard.
    bool Close();
    // Puts a fresh download in place; false when that fails.
    bool Commit();
    // Closes and removes a fresh download's partial file.
    void Discard();

    // errno of the last failed write, flush or close.
    int Error() const { return error_; }

    // Size of a local file, -1 when it does not exist.
    static std::int64_t SizeOf(const std::string& path);
    // True when the path names a regular file (through symbolic links).
    static bool IsRegularFile(const std::string& path);

private:
    bool Flush();
    bool WriteAll(const char* data, std::size_t length);

    int fd_ = -1;
    int error_ = 0;
    std::string buffer_;
    std::string target_;
    std::string partial_; // set while a fresh download is pending
};

} // namespace qm
