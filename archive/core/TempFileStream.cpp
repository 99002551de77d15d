/*
 * Writes new content to a separate file first, so that a target changes only once that content is
 * complete. The constructor picks the file: the sibling of the target if it can be made, else one
 * in a temporary folder. That choice, kept in beside_, decides whether Close renames the file or
 * copies it. Close and the destructor both end in Discard, and closed_ keeps the destructor from
 * repeating it.
 */
#include "archive/core/TempFileStream.h"

#include "archive/core/EngineError.h"
#include "platform/InterruptCleanup.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace qm {

namespace {
bool IsTemporaryMode(std::uint32_t mode) {
    return (mode & 0xFFFF) == fmCreate;
}

platform::FileHandle OpenTempFileIn(const std::filesystem::path& tempDir,
                                    std::filesystem::path& name) {
    // With the error_code overloads a folder that cannot be examined counts as missing instead of
    // throwing.
    std::error_code ec;
    const auto folder = !tempDir.empty() && std::filesystem::is_directory(tempDir, ec)
                            ? tempDir
                            : std::filesystem::temp_directory_path(ec);
    return platform::OpenUniqueFile(folder, "arc", name);
}
} // namespace

TTempFileStream::TTempFileStream(TArchiveCounters* owner, std::uint32_t mode,
                                 const std::filesystem::path& fileName,
                                 const std::filesystem::path& tempDir, TProgressCallback progress,
                                 TTempPlace place)
    : CommitWord(static_cast<std::uint16_t>(mode)), owner_(owner),
      temporary_(IsTemporaryMode(mode)), targetName_(temporary_ ? fileName : "") {
    Progress = std::move(progress);
    if (!temporary_) {
        fileName_ = fileName;
        if (!fileName_.empty()) Open(fileName_, mode);
    } else {
        // The new file is written through the handle it was made with.
        if (place == tpBesideTarget) handle_ = platform::OpenSiblingFile(fileName, fileName_);
        // Stays false both for tpTempDir and for a sibling that could not be made, so either case
        // falls through to the temporary folder and commits by copying.
        beside_ = IsValid();
        if (!beside_) handle_ = OpenTempFileIn(tempDir, fileName_);
    }
    // A temporary file is this stream's alone.
    keepsSize_ = temporary_;
    if (temporary_) StartGathering();
}

TTempFileStream::~TTempFileStream() {
    if (!closed_) Discard();
}

std::int32_t TTempFileStream::Read(void* buffer, std::int32_t count) {
    const std::int32_t n = TGatheringFileStream::Read(buffer, count);
    if (owner_) owner_->BytesLeft -= count;
    DoProgress();
    return n;
}

std::int64_t TTempFileStream::CopyFrom(TStream32& source, const bool* cancel,
                                       const TProgressCallback& progress, std::int64_t count) {
    return CopyInBlocks(source, cancel, progress, count, 100000);
}

void TTempFileStream::Close() {
    if (closed_) return;
    // Set before the commit is tried: if that throws, neither a second Close nor the destructor
    // runs it or the cleanup again.
    closed_ = true;
    if (!temporary_ || CommitWord == 0 || targetName_.empty()) {
        Discard();
        return;
    }
    try {
        // Gathered bytes must reach the file before it is renamed or read back, as Discard drops
        // whatever is still held.
        FlushGathered();
        if (beside_)
            RenameOverTarget();
        else
            CommitToTarget();
    } catch (...) {
        Discard();
        throw;
    }
    // After a rename fileName_ is empty and nothing is deleted; after a copy this removes the
    // temporary source.
    Discard();
}

void TTempFileStream::CommitToTarget() {
    platform::ReplacementFile replacement(targetName_);
    if (replacement.handle() == platform::kInvalidHandle)
        throw EFOpenError(msgErrorOpeningFile, targetName_.string());
    const auto size = static_cast<double>(GetSize());
    // The copy is a second pass over the data, so the owner's counters start again at its full
    // size.
    if (owner_) owner_->CurrentFileSize = owner_->ArchiveTotal = owner_->BytesLeft = size;
    THandleStream32 target(replacement.handle());
    target.Pump = Pump;
    target.CopyFrom(*this, nullptr, Progress, 0);
    if (!replacement.Commit()) {
        RaiseWriteFailure();
    }
}

void TTempFileStream::RenameOverTarget() {
    // The flush needs the handle that the next statement closes; the exchange there leaves handle_
    // invalid, so Discard has no stale handle to close.
    const bool flushed = !FlushBeforeRename || platform::FlushFileHandle(Handle());
    // A write the system could not finish may show only when the file is closed.
    const bool closed = platform::CloseFileHandle(std::exchange(handle_, platform::kInvalidHandle));
    // The tests short-circuit: a failed flush or close never reaches the target, and fileName_ is
    // still set for Close's handler to remove the file.
    if (!flushed || !closed || !platform::ReplaceFile(fileName_, targetName_)) RaiseWriteFailure();
    platform::DropTempPath(fileName_);
    fileName_.clear();
}

void TTempFileStream::Discard() {
    DropGathered();
    CloseHandle();
    if (temporary_ && !fileName_.empty()) platform::RemoveTempFile(fileName_);
}

} // namespace qm
