#pragma once
// The stream a writer builds a new archive in. In temporary mode (fmCreate) it holds
// a fresh temporary file and, when closed with its commit word set, makes that file
// the content of its target; in any other mode it is a plain file stream. A
// temporary file, which nothing else writes, gathers its writes into large blocks.
#include "archive/core/GatheringFileStream.h"

#include <string>

namespace qm {

// The archive progress counters of the component that owns a temporary stream.
struct TArchiveCounters {
    double ArchiveTotal = 0;
    double BytesLeft = 0;
    double CurrentFileSize = 0;
};

// Where a temporary stream makes its file.
enum TTempPlace {
    tpBesideTarget, // beside the target, renamed over it on commit; tempDir when the
                    // target's folder does not take a new file
    tpTempDir       // in tempDir, copied beside the target on commit
};

class TTempFileStream : public TGatheringFileStream {
public:
    // owner may be null. With mode fmCreate fileName is the target and the file is a
    // new unique file made where place says: beside the target under a private name
    // with the target's permission bits, or "arc*" in tempDir (the system temporary
    // folder when tempDir is empty or missing). Otherwise fileName is opened with
    // mode. A file that cannot be made or opened leaves the stream invalid: the first
    // write fails.
    TTempFileStream(TArchiveCounters* owner, std::uint32_t mode,
                    const std::filesystem::path& fileName, const std::filesystem::path& tempDir,
                    TProgressCallback progress = {}, TTempPlace place = tpBesideTarget);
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
    // target puts its file in place of the target: a file beside the target is
    // flushed and renamed over it; a file in tempDir is copied (not cancellable) into
    // a new file beside the target, which is renamed over it. The target keeps its
    // permission bits. Otherwise the temporary file is deleted. The temporary file is
    // gone afterwards in every case. Raises EFOpenError (25235 with the target name)
    // when the new file cannot be made and EWriteError when it cannot be written or
    // renamed; the target is then untouched.
    void Close();

    const std::filesystem::path& FileName() const { return fileName_; }
    const std::filesystem::path& TargetName() const { return targetName_; }
    bool Temporary() const { return temporary_; }

    // Set to the open mode; the writer clears it to discard the temporary file.
    std::uint16_t CommitWord;
    // The writer's delete options, kept for it; the stream does not use them.
    std::uint16_t DeleteOptions = 0;
    // Whether a file beside the target is flushed to the disk before it is renamed over
    // it. A run that replaces no archive and erases no source may leave the flush to
    // the system, as the peers that write their archive in place do.
    bool FlushBeforeRename = true;

private:
    void CommitToTarget();
    void RenameOverTarget();
    void Discard();

    TArchiveCounters* owner_;
    bool temporary_;
    bool beside_ = false;
    std::filesystem::path targetName_;
    std::filesystem::path fileName_;
    bool closed_ = false;
};

} // namespace qm
