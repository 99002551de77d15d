/*
 * Lists the entries of a cabinet and, where its header flags a next one, of the cabinets that
 * follow. PrepareCabWalk must run first: it puts a CabWalkState into the lister and reads the
 * header and folder types. CabWalkStep then handles one file record per call and moves the lister
 * to the next. After a cabinet's last record the step opens the next cabinet, which refills the
 * same state, or ends the walk.
 */
#include "archive/formats/cab/CabWalk.h"
#include "archive/formats/cab/CabNames.h"
#include "archive/formats/cab/UnCab.h"

#include "archive/core/EngineNames.h"
#include "archive/formats/ListerWalkSteps.h"
#include "platform/Text.h"
#include "platform/cabinet/CabinetRecords.h"

#include <any>
#include <array>
#include <filesystem>
#include <set>
#include <vector>

namespace qm {

using namespace platform::cabinet;
namespace fs = std::filesystem;

namespace {

// The DOS directory bit; a record carrying it is reported as a folder and left out of the file
// counts.
constexpr std::uint16_t kCabAttrFolder = 0x10;

// State kept between steps. The header, methods and recordsLeft describe the current cabinet and
// are replaced when the next one opens; previousListed and visited last for the whole walk.
struct CabWalkState {
    CabinetHeader header;
    // Each folder's compression type: its entries' method.
    std::vector<std::uint16_t> methods;
    // Records of the current cabinet not yet stepped over; at zero the step turns to the next
    // cabinet.
    unsigned recordsLeft = 0;
    // Entries continued from a cabinet this walk listed already are not listed again.
    bool previousListed = false;
    // Canonical paths of the cabinets opened so far, the first included, so that a chain such as
    // A, B, C, B is stopped.
    std::set<std::string> visited;
    // The lister's header_ points into this buffer, so the state must stay in WalkState while the
    // walk runs.
    std::array<std::uint8_t, kCabFileRecordSize> record{};
};

// Whether a record names one of the cabinet's folders, or one running across cabinets.
bool InCabinetFolder(const CabinetFileRecord& rec, const CabinetHeader& header) {
    // A continued record holds a marker in place of a folder number, so its index may lie past
    // FolderCount and still be valid.
    return rec.FolderIndex < header.FolderCount || rec.ContinuedFromPrevious() ||
           rec.ContinuedToNext();
}

// The method of a record's folder: a record continued from the cabinet before belongs
// to the first folder, one continued to the next to the last.
std::uint16_t RecordMethod(const CabinetFileRecord& rec, const std::vector<std::uint16_t>& methods) {
    // Guards front() and back(): a continued record passes InCabinetFolder even when the header
    // counts no folders.
    if (methods.empty()) return 0;
    if (rec.ContinuedFromPrevious()) return methods.front();
    if (rec.ContinuedToNext()) return methods.back();
    // Relies on InCabinetFolder having passed: the index is below FolderCount, and
    // ReadCabinetStart stored one method per folder.
    return methods[rec.FolderIndex];
}

// Reads the header and the folders of the cabinet the lister's stream holds.
bool ReadCabinetStart(TZipLister& lister, CabWalkState& state, std::int64_t start) {
    const ReadAtFn readAt = ListerReadAt(lister);
    if (!ReadCabinetHeader(readAt, start, state.header)) return false;
    state.methods.clear();
    for (unsigned i = 0; i < state.header.FolderCount; ++i) {
        CabinetFolder folder;
        if (!ReadCabinetFolder(readAt, CabinetFolderOffset(state.header, i), folder)) return false;
        state.methods.push_back(folder.CompressionType);
    }
    state.recordsLeft = state.header.FileCount;
    // FilesOffset counts from the cabinet's start, not the file's: with start 1000 and FilesOffset
    // 44 the first record is at 1044.
    lister.position_ = start + state.header.FilesOffset;
    return true;
}

// Opens the next cabinet of the set; false when the walk ends there.
bool OpenNextCabinet(TZipLister& lister, CabWalkState& state) {
    // Only the file part of the stored name counts: the set lies in one folder.
    lister.Entry.VolumeID = AppendDirTail(fs::path(lister.ArchiveFile()).parent_path().string()) +
                           fs::path(BackslashToSlash(state.header.NextCabinet)).filename().string();
    // A cabinet that names the archive itself as its next ends the walk without an error.
    if (platform::EqualsNoCase(lister.Entry.VolumeID, lister.ArchiveFile())) return false;
    std::error_code ec;
    // The path is made canonical so that two spellings of one file count as the same; a failed
    // insert means the cabinet was opened before.
    if (!state.visited.insert(fs::weakly_canonical(lister.Entry.VolumeID, ec).string()).second) {
        lister.ReportError(lister.ArchiveFile(), {}, "0", msgBrokenVolumeChain);
        return false;
    }
    if (!lister.AskNextVolume(lister.Entry.VolumeID, state.header.CabinetIndex + 1)) {
        // A refused volume counts as a cancel, so the caller sees a stopped walk rather than a
        // complete one.
        if (!lister.GetCancel()) lister.SetCancel(true);
        return false;
    }
    lister.window_.reset();
    int error = 0;
    lister.stream_ = std::make_unique<TFileStream32>(lister.Entry.VolumeID, error,
                                                     fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        lister.stream_.reset();
        lister.ReportError(lister.ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return false;
    }
    lister.walkSize_ = lister.endPosition_ = lister.stream_->GetSize();
    lister.OpenWindow();
    // Copied because ReadCabinetStart overwrites the header, and the error below must still name
    // the cabinet that was asked for.
    const std::string nextDisk = state.header.NextDisk;
    const std::string nextName = state.header.NextCabinet;
    // Later cabinets begin at offset 0 of their file; only the first is read from ArchiveStart.
    if (!ReadCabinetStart(lister, state, 0)) {
        lister.ReportError(nextName, {}, nextDisk, msgBadFileHeader);
        return false;
    }
    // Set only here, so a walk that starts in the middle of a set still lists the entries
    // continued into its first cabinet.
    state.previousListed = true;
    return true;
}

} // namespace

void PrepareCabWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<CabWalkState>();
    std::error_code ec;
    state.visited.insert(fs::weakly_canonical(lister.ArchiveFile(), ec).string());
    if (!ReadCabinetStart(lister, state, lister.ArchiveStart)) {
        lister.ReportError(lister.ArchiveFile(), {}, "0", msgBadFileHeader);
        return;
    }
    lister.headerSize_ = state.record.size();
    lister.header_ = state.record.data();
    if (state.recordsLeft == 0) lister.EndWalk();
}

void CabWalkStep(TZipLister& lister) {
    // Throws std::bad_any_cast when PrepareCabWalk has not put its state there.
    auto& state = std::any_cast<CabWalkState&>(lister.WalkState);
    CabinetFileRecord rec;
    if (state.recordsLeft == 0 ||
        !ReadCabinetFileRecord(ListerReadAt(lister), lister.headerStart_, rec) ||
        !InCabinetFolder(rec, state.header)) {
        lister.ReportError(lister.ArchiveFile(), {}, "0", msgBadFileHeader);
        lister.EndWalk();
        return;
    }
    // Counted before the skip below, since a record that is not listed again still uses up its
    // place in the cabinet.
    --state.recordsLeft;
    lister.position_ = rec.NextOffset;
    if (!(state.previousListed && rec.ContinuedFromPrevious())) {
        lister.TakeStoredName(rec.EntryName, CabNameOrigin(rec.FileAttributes));
        AnnounceName(lister);
        const auto fill = [&](TArchiveEntry& e) {
            e.Date =
                lister.DosDateToDateTime((std::uint32_t(rec.FileDate) << 16) | rec.FileTime);
            e.VersionMadeBy = state.header.VersionMinor;
            e.VersionNeeded = state.header.VersionMajor;
            // A record has one size only, as data is compressed by folder and not by file, so both
            // sizes take it.
            e.PackedSize = e.UnpackedSize = rec.FileSize;
            e.Method = RecordMethod(rec, state.methods);
            e.IsFolder = (rec.FileAttributes & kCabAttrFolder) != 0;
            e.MethodName = lister.GetMethodName(e.Method, 0);
            e.Attr = e.InternalAttr = rec.FileAttributes;
        };
        if (rec.FileAttributes & kCabAttrFolder)
            ReportFolder(lister, lister.headerStart_, fill);
        else
            CountAndReport(lister, rec.FileSize, rec.FileSize, lister.headerStart_, fill);
    }
    if (state.recordsLeft > 0) return;
    // The tests run left to right: the next cabinet is opened only when the flag is set and nobody
    // cancelled.
    if (!(state.header.CabFlags & kCabFlagNext) || lister.GetCancel() ||
        !OpenNextCabinet(lister, state))
        lister.EndWalk();
}

} // namespace qm
