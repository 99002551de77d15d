/*
 * Holds the local side of one transfer in a single descriptor. A fresh download goes into a
 * uniquely named partial file, which Commit renames over the target and Discard unlinks; resumed
 * downloads and uploads work on the named file itself. Small writes gather in a buffer that is
 * handed on when it is full or at Close. Both opening methods start with Discard, so one object
 * can serve transfer after transfer.
 */
#include "ftp/client/FtpLocalFile.h"

#include "platform/InterruptCleanup.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

bool FtpLocalFile::OpenForDownload(const std::string& path, std::int64_t resumeAt) {
    Discard();
    error_ = 0;
    if (resumeAt > 0) {
        // Without O_CREAT a resume fails when the file is missing, instead of leaving a new file
        // that starts with a gap.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ >= 0 && (::ftruncate(fd_, resumeAt) != 0 || ::lseek(fd_, resumeAt, SEEK_SET) < 0)) {
            Close();
        }
        return IsOpen();
    }
    for (unsigned attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string name =
            path + ".part" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        // A program ended by a signal removes the partial file it holds.
        const platform::DeferInterrupts defer;
        // O_EXCL refuses a name that is already taken, so another transfer's partial file is never
        // overwritten; only EEXIST moves on to the next number.
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            platform::HoldTempPath(name);
            partial_ = name;
            target_ = path;
        } else if (errno != EEXIST) {
            break;
        }
    }
    return IsOpen();
}

bool FtpLocalFile::OpenForUpload(const std::string& path, std::int64_t offset) {
    Discard();
    error_ = 0;
    // Non-blocking, so that a FIFO without a writer cannot hold the open up; only a
    // regular file is read, and a regular file's reads ignore the flag.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // The type is checked on the open descriptor, so the file that was checked is the one that
    // will be read.
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) Close();
    if (fd_ >= 0 && offset > 0 && ::lseek(fd_, offset, SEEK_SET) < 0) Close();
    return IsOpen();
}

bool FtpLocalFile::IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FtpLocalFile::Write(const char* data, std::size_t length) {
    constexpr std::size_t kBufferSize = 64 * 1024;
    // A large block may bypass the buffer only while the buffer is empty; otherwise it would reach
    // the file ahead of older bytes.
    if (buffer_.empty() && length >= kBufferSize) return WriteAll(data, length);
    buffer_.append(data, length);
    return buffer_.size() < kBufferSize || Flush();
}

bool FtpLocalFile::Flush() {
    const bool ok = WriteAll(buffer_.data(), buffer_.size());
    // The buffer is emptied after a failure too, so a later Close does not write the same bytes
    // again; the caller must remember the false result.
    buffer_.clear();
    return ok;
}

bool FtpLocalFile::WriteAll(const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd_, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so a full disk is recorded for it.
            error_ = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t FtpLocalFile::Read(char* buffer, std::size_t length) {
    ssize_t n;
    do {
        n = ::read(fd_, buffer, length);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool FtpLocalFile::Close() {
    if (fd_ < 0) return true;
    const bool flushed = Flush();
    const bool closed = ::close(fd_) == 0;
    // An error from an earlier write or flush is the cause and is not overwritten.
    if (!closed && error_ == 0) error_ = errno;
    fd_ = -1;
    return flushed && closed;
}

bool FtpLocalFile::Commit() {
    const bool written = Close();
    // Without a partial file there is nothing to rename: a resumed file is already in place.
    if (partial_.empty()) return written;
    const bool ok = written && ::rename(partial_.c_str(), target_.c_str()) == 0;
    if (!ok) ::unlink(partial_.c_str());
    // The path is let go only after the rename or unlink, so the partial file stays registered for
    // as long as it exists.
    platform::DropTempPath(partial_);
    partial_.clear();
    return ok;
}

void FtpLocalFile::Discard() {
    // Emptied first, because Close would otherwise flush bytes that are being thrown away.
    buffer_.clear();
    Close();
    if (!partial_.empty()) {
        ::unlink(partial_.c_str());
        platform::DropTempPath(partial_);
    }
    partial_.clear();
}

std::int64_t FtpLocalFile::SizeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

} // namespace qm
