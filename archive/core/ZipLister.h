#pragma once
// The archive lister: reads the directory of an archive and reports every selected
// entry through OnRead, then the totals through OnTotals. It extracts and writes
// nothing. One frame serves every archive type; each type's row in the format table
// (ArchiveFormats.h) supplies a preparation (where the first header lies, how long a
// header is) and a step (one header read).
#include "archive/core/ArchiveFormats.h"
#include "archive/core/ReadWindow.h"
#include "archive/core/ZipCommon.h"

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class TZipLister : public TZipCommon {
public:
    TZipLister();

    // Lists the archive; false only when an error ended it by an exception (no archive,
    // no OnRead handler, a failure inside the walk).
    bool Activate();

    // The entry name as the listing shows it: a stored name read by the rule of the
    // archive type's row (TakeStoredName with no origin), '/' turned into '\'.
    bool SetOutputName(const std::string& name) override;
    // Entry.FileName := the stored name read by the row's rule for what its header says.
    void TakeStoredName(std::string_view stored, const TNameOrigin& origin);

    bool ShowEmptyDirs = false;

    TOnReadFile OnReadFile;
    TNotifyEvent OnReadBegin, OnReadEnd;
    TOnTotals OnTotals;

    // The walk's services and state, used by the formats' walks (see ArchiveFormats.h).
    // Pumps events; unless the cancel flag is then set, fill gives the entry value its
    // values and the entry is reported (Report).
    template <typename Fill> void ReportEntry(std::int64_t offset, Fill fill) {
        if (Pump) Pump->ProcessEvents();
        if (GetCancel()) return;
        TArchiveEntry entry = NewEntry(offset);
        fill(entry);
        Report(std::move(entry));
    }
    // An entry value at offset with the name the walk has taken (SetOutputName), the
    // current volume and the comment read for it; its other values are the defaults.
    TArchiveEntry NewEntry(std::int64_t offset) const;
    // The entry becomes the current one, and OnReadBegin, OnRead (its offset, FileCount)
    // and OnReadEnd fire.
    void Report(TArchiveEntry entry);
    void AddToTotals(std::int64_t packed, std::int64_t unpacked);
    // Reads length bytes (2500 for 0) at offset, at most to the end of the file, into
    // Entry.Comment.
    void ReadCommentAt(std::int64_t offset, std::uint32_t length);
    // Reads count bytes at offset, fewer at the end of the file. Small reads come from
    // a window of the file, so a walk over many small headers reads in large blocks.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count);
    std::string ReadName(std::int64_t offset, std::size_t length);
    void EndWalk() { position_ = endPosition_; }

    // Walk state.
    std::unique_ptr<TFileStream32> stream_;
    std::int64_t position_ = 0;
    std::int64_t headerStart_ = 0;
    std::int64_t walkSize_ = 0;
    std::int64_t endPosition_ = 0;
    std::size_t headerSize_ = 0;
    std::uint8_t* header_ = nullptr;
    // Records the walk has read, and whether damage was reported for the archive.
    std::uint32_t recordsRead_ = 0;
    bool damageReported_ = false;
    // A format's own state for one walk (emptied when a walk begins).
    std::any WalkState;
    // Reads of the walk go through a window of stream_.
    std::unique_ptr<TReadWindow> window_;
    void OpenWindow();
    void CloseStream();

protected:
    // The type's preparation and step, from its row of the format table.
    void PrepareWalk();
    void WalkStep();

private:
    void ResetWalk();

    const TArchiveFormat* format_ = nullptr;
};

} // namespace qm
