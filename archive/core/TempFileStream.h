#pragma once
// The stream a writer builds a new archive in. In temporary mode (fmCreate) it holds
// a fresh temporary file and, when closed with its commit word set, makes that file
// the content of its target; in any other mode it is a plain file stream.
#include "archive/core/Stream32.h"

#include <string>

namespace qm {

// The archive progress counters of the component that owns a temporary stream.
struct TArchiveCounters {
    double ArchiveTotal = 0;
    double BytesLeft = 0;
    double CurrentFileSize = 0;
};

class TTempFileStream : public TFileStream32 {
public:
    // owner may be null. With mode fmCreate the file is a new unique file "arc*" in
    // tempDir (the system temporary folder when tempDir is empty or missing) and
    // fileName is the target; otherwise fileName is opened with mode. A file that
    // cannot be made or opened leaves the stream invalid: the first write fails.
    TTempFileStream(TArchiveCounters* owner, std::uint32_t mode,
                    const std::filesystem::path& fileName, const std::filesystem::path& tempDir,
                    TProgressCallback progress = {});
    // Without Close, a temporary file is removed and the target left as it was: an
    // exception on the way never commits a half-built archive.
    ~TTempFileStream() override;

    // Reads like a handle stream, then takes the requested count off the owner's bytes
    // left and reports progress.
    std::int32_t Read(void* buffer, std::int32_t count) override;
    // As the base copy, in blocks of at most 100000 bytes.
    std::int64_t CopyFrom(TStream32& source, const bool* cancel, const TProgressCallback& progress,
                          std::int64_t count) override;

    // Ends the stream. A temporary stream whose commit word is set and that has a
    // target writes a new file beside the target, copies the temporary file into it
    // (not cancellable), and renames it over the target, which keeps its permission
    // bits; otherwise the temporary file is deleted. The temporary file is gone
    // afterwards in every case. Raises EFOpenError (25235 with the target name) when
    // the new file cannot be made and EWriteError when it cannot be written; the
    // target is then untouched.
    void Close();

    const std::filesystem::path& FileName() const { return fileName_; }
    const std::filesystem::path& TargetName() const { return targetName_; }
    bool Temporary() const { return temporary_; }

    // Set to the open mode; the writer clears it to discard the temporary file.
    std::uint16_t CommitWord;
    // The writer's delete options, kept for it; the stream does not use them.
    std::uint16_t DeleteOptions = 0;

private:
    void CommitToTarget();
    void Discard();

    TArchiveCounters* owner_;
    bool temporary_;
    std::filesystem::path targetName_;
    std::filesystem::path fileName_;
    bool closed_ = false;
};

} // namespace qm
