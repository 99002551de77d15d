/*
 * Holds the block copying and error raising shared by the streams, and the streams over file
 * handles. CopyFrom moves data through ReadBuffer and WriteBuffer, which turn a short transfer
 * into an exception, while Read and Write themselves only return counts. THandleStream32 remembers
 * its position and, if allowed, its size to save system calls; kUnknown in either means the system
 * must be asked.
 */
#include "archive/core/Stream32.h"

#include "archive/core/EngineError.h"
#include "archive/core/FileHandles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace qm {

std::int64_t TStream32::GetSize() {
    // Needs a stream that can seek; with the base Seek64 this raises EStreamError.
    const std::int64_t position = Seek64(0, soFromCurrent);
    const std::int64_t size = Seek64(0, soFromEnd);
    Seek64(position, soFromBeginning);
    return size;
}

void TStream32::SetSize64(std::int64_t) {}

std::int64_t TStream32::Seek64(std::int64_t, int) {
    throw EStreamError("Seek not implemented");
}

std::int64_t TStream32::CopyFrom(TStream32& source, const bool* cancel,
                                 const TProgressCallback& progress, std::int64_t count) {
    return CopyInBlocks(source, cancel, progress, count, 61440);
}

std::int64_t TStream32::CopyInBlocks(TStream32& source, const bool* cancel,
                                     const TProgressCallback& progress, std::int64_t count,
                                     std::int64_t blockLimit) {
    if (count == 0) {
        // GetSize puts the position back, so the copy starts at 0.
        source.SetPosition(0);
        count = source.GetSize();
    }
    Progress = progress;
    const std::int64_t block = std::min(count, blockLimit);
    if (block <= 0) return 0;
    const auto buffer = std::make_unique<unsigned char[]>(static_cast<size_t>(block));
    std::int64_t copied = 0;
    while (copied < count && !(cancel && *cancel)) {
        PumpEvents(); // where a click on Cancel arrives
        if (cancel && *cancel) break;
        // A count of 150000 with a limit of 61440 goes in blocks of 61440, 61440 and 27120.
        const auto n = static_cast<std::int32_t>(std::min(block, count - copied));
        source.ReadBuffer(buffer.get(), n);
        WriteBuffer(buffer.get(), n);
        copied += n;
    }
    return copied;
}

void TStream32::ReadBuffer(void* buffer, std::int32_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream32::WriteBuffer(const void* buffer, std::int32_t count) {
    if (count == 0) return;
    // Cleared so that a Write that fails without setting errno is not blamed on an earlier error.
    errno = 0;
    if (Write(buffer, count) != count) RaiseWriteFailure();
}

void TStream32::RaiseWriteFailure() {
    if (platform::LastErrorIsDiskFull()) throw EWriteError(msgDiskFull);
    throw EWriteError("Stream write error");
}

void TStream32::DoProgress() {
    if (Progress) Progress(*this);
}

std::int32_t THandleStream32::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const std::int64_t got = platform::ReadFileHandle(handle_, buffer, count);
    // After a failed read the handle's place is uncertain, so the position is forgotten. An
    // unknown position stays unknown, as there is nothing to add to.
    position_ = got < 0 || position_ == kUnknown ? kUnknown : position_ + got;
    return static_cast<std::int32_t>(std::max<std::int64_t>(got, 0));
}

std::int32_t THandleStream32::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    const std::int64_t written = platform::WriteFileHandle(handle_, buffer, count);
    position_ = written < 0 || position_ == kUnknown ? kUnknown : position_ + written;
    // With size 100, writing 20 bytes at 90 makes it 110, while writing them at 20 leaves it at
    // 100. A failed write has made the position unknown, and so the size too.
    if (written != 0 && size_ != kUnknown) size_ = position_ == kUnknown ? kUnknown : std::max(size_, position_);
    return static_cast<std::int32_t>(written);
}

std::int64_t THandleStream32::Seek64(std::int64_t offset, int origin) {
    if (position_ != kUnknown && ((origin == soFromCurrent && offset == 0) ||
                                  (origin == soFromBeginning && offset == position_)))
        return position_;
    // A failed seek returns -1, which is also kUnknown, so the next query asks the system again.
    position_ = platform::SeekFileHandle(handle_, offset, origin);
    return position_;
}

std::int64_t THandleStream32::GetSize() {
    if (size_ != kUnknown) return size_;
    const std::int64_t size = platform::FileHandleSize(handle_);
    if (keepsSize_ && size >= 0) size_ = size;
    return std::max<std::int64_t>(size, 0);
}

void THandleStream32::SetSize64(std::int64_t newSize) {
    // Forgotten first, so that a failure below leaves no outdated size behind. On success the
    // position stands at the new end.
    size_ = kUnknown;
    if (newSize < 0 || Seek64(newSize, soFromBeginning) < 0 ||
        !platform::TruncateFileHandle(handle_, newSize))
        throw EStreamError(std::string("Cannot set the file size: ") + std::strerror(errno));
    if (keepsSize_) size_ = newSize;
}

TFileStream32::TFileStream32(const std::filesystem::path& fileName, int& errorCode,
                             std::uint32_t mode)
    : THandleStream32(platform::kInvalidHandle) {
    errorCode = Open(fileName, mode);
}

int TFileStream32::Open(const std::filesystem::path& fileName, std::uint32_t mode) {
    using namespace platform;
    // What was remembered belongs to the former handle. That handle is not closed here, so
    // CloseHandle must come first when a file is reopened.
    position_ = size_ = kUnknown;
    if ((mode & 0xFFFF) == fmCreate) {
        handle_ = OpenFileHandle(fileName, FileAccess::ReadWrite, FileDisposition::CreateAlways);
        return IsValid() ? 0 : kCreateFailed;
    }
    static constexpr FileAccess kAccess[] = {FileAccess::Read, FileAccess::Write,
                                             FileAccess::ReadWrite};
    // Mode 0x0022 gives access 2, read-write, as the sharing bits fall away. fmCreate would give 3
    // here, which is why it is tested first.
    const std::uint32_t access = mode & 3;
    if (access == 0)
        handle_ = OpenRegularForRead(fileName);
    else if (access < 3)
        handle_ = OpenFileHandle(fileName, kAccess[access], FileDisposition::OpenExisting);
    return IsValid() ? 0 : kOpenFailed;
}

TFileStream32::~TFileStream32() {
    CloseHandle();
}

void TFileStream32::CloseHandle() {
    // The handle is made invalid as it is closed, so a second call, such as the destructor's, does
    // nothing.
    if (IsValid()) platform::CloseFileHandle(std::exchange(handle_, platform::kInvalidHandle));
}

} // namespace qm
