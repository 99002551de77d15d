/*
 * Copies a finished zip archive onto a series of disks that the application changes on request.
 * WriteArchive reads the source's entries, prepares the first disk, copies the entries and then
 * writes a new directory that holds their new places. All output passes through Write, which moves
 * to the next disk when free_ runs out, while KeepTogether moves early so that a block is not
 * split. Each disk goes through PrepareDisk, which asks the questions, and CreateVolume, which
 * sets free_ and volumeSize_ anew. end_ holds the current disk number throughout and becomes the
 * end record last.
 */
#include "archive/formats/zip/DiskSpan.h"

#include "archive/core/EngineUtils.h"
#include "archive/core/UnBase.h"
#include "archive/core/ZipCommon.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Every disk must offer this much before it is used; the first keeps it free.
constexpr std::int64_t kDiskReserve = 10000;
// Disk numbers in zip records have 16 bits and start at 0, so volume 65535 is disk 65534 and the
// value 0xFFFF is not reached.
constexpr int kLastVolume = 0xFFFF;

// Pads to three digits: volume 7 gives "PKBACK# 007", volume 1000 keeps its four.
std::string VolumeLabel(int volumeNumber) {
    char label[32];
    std::snprintf(label, sizeof label, "PKBACK# %.3d", volumeNumber);
    return label;
}

// For a link this is the date of the link itself; a file that cannot be examined gets the fallback
// date.
TDateTime FileDate(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? UnixToDateTime(st.st_mtime) : kDosDateFallback;
}

// Whether something, a link too, stands at name: a volume is never written through a
// link.
bool NameTaken(const std::string& name) {
    // lstat also finds a link whose target is missing, which stat would report as absent.
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

} // namespace

// zip and source are kept by reference and must outlive this object.
TDiskSpanObj::TDiskSpanObj(TZipCommon& zip, TStream32& source, std::string archiveName)
    : zip_(zip), source_(source), archiveName_(std::move(archiveName)) {}

TDiskSpanObj::~TDiskSpanObj() = default;

bool TDiskSpanObj::WriteArchive() {
    Progress(0, 1);
    TSpanSource archive;
    if (!ReadSpanSource(source_, archive)) return false;

    // Volumes count from 1 and the disk numbers in the records from 0; NextDisk raises both
    // together.
    volumeNumber_ = 1;
    end_ = {};
    end_.Signature = kZipEndSig;
    // A negative setting counts as 0; a setting of 5000 gives a reserve of 15000.
    reserve_ = std::max<std::int64_t>(LeaveSpaceOnFirstDisk, 0) + kDiskReserve;
    if (!PrepareDisk()) return false;
    // The first disk keeps its reserve free.
    free_ -= reserve_;
    // An archive that fits on the first disk stays a plain zip without the marker. Otherwise the
    // marker must be written before the entries, so that volumeSize_ counts it in their offsets.
    if (free_ < archive.Size() && !Write(&kZipSpanMarker, sizeof kZipSpanMarker)) return false;
    return WriteEntries(archive.Entries) &&
           WriteDirectory(archive.Entries, archive.DirectorySize, archive.Comment);
}

bool TDiskSpanObj::WriteEntries(std::vector<TSpanEntry>& entries) {
    // One step more than there are entries is left for the directory: three entries report 1, 2
    // and 3 of 4.
    const int total = static_cast<int>(entries.size()) + 1;
    int done = 0;
    for (TSpanEntry& e : entries) {
        if (zip_.GetCancel()) return false;
        zip_.Entry.FileName = e.Name;
        // The header with the first byte of its data, so that a reader finds both where
        // the directory says.
        if (!KeepTogether(e.HeaderLength + (e.Length > e.HeaderLength ? 1 : 0))) return false;
        // The place is taken after KeepTogether, which may change the disk, and before Copy, which
        // advances volumeSize_.
        e.Central.DiskNumberStart = end_.DiskNumber;
        e.Central.LocalHeaderOffset = static_cast<std::uint32_t>(volumeSize_);
        if (!Copy(e.Start, e.Length)) return false;
        Progress(++done, total);
    }
    return true;
}

bool TDiskSpanObj::WriteDirectory(const std::vector<TSpanEntry>& entries,
                                  std::int64_t directorySize, const std::string& comment) {
    const std::int64_t tail =
        directorySize + std::int64_t(sizeof end_) + std::int64_t(comment.size());
    // A directory too long for the space left starts on a fresh disk. If it does not fit there
    // either, the loop below splits it between records.
    if (!KeepTogether(tail)) return false;
    end_.CentralDirDisk = end_.DiskNumber;
    end_.CentralDirOffset = static_cast<std::uint32_t>(volumeSize_);
    std::int64_t written = 0;
    for (const TSpanEntry& e : entries) {
        // The disk number and offset were set in the plain record, so enciphering comes after them
        // and works on a copy. The same keys go on from the header to the name, so the header must
        // come first.
        TZipCentralHeader record = e.Central;
        std::string name = e.Name;
        if (e.Enciphered) {
            TZipKeys keys;
            EncipherZipHeader(keys, &record, zrCentral);
            EncipherZipName(keys, name.data(), name.size());
        }
        const std::int64_t length =
            std::int64_t(sizeof record) + std::int64_t(name.size() + e.ExtraAndComment.size());
        if (!KeepTogether(length) || !Write(&record, sizeof record) ||
            !Write(name.data(), std::int64_t(name.size())) ||
            !Write(e.ExtraAndComment.data(), std::int64_t(e.ExtraAndComment.size())))
            return false;
        written += length;
    }
    end_.EntriesOnDisk = end_.TotalEntries = static_cast<std::uint16_t>(entries.size());
    end_.CentralDirSize = static_cast<std::uint32_t>(written);
    end_.CommentLength = static_cast<std::uint16_t>(comment.size());
    // The end record goes to the disk it is written on: its number is fixed first.
    if (!KeepTogether(std::int64_t(sizeof end_) + std::int64_t(comment.size()))) return false;
    // A copy, because Write can itself change the disk and raise end_.DiskNumber while the record
    // is going out.
    TZipEndOfCentralDir record = end_;
    if (!Write(&record, sizeof record) || !Write(comment.data(), std::int64_t(comment.size())))
        return false;
    volume_.reset();
    Progress(1, 1);
    return true;
}

// With 300 bytes free, a block of 500 moves to the next disk if this volume has data. On an empty
// volume it stays and Write splits it, since asking for another disk might never end.
bool TDiskSpanObj::KeepTogether(std::int64_t count) {
    return count <= free_ || volumeSize_ == 0 || NextDisk();
}

bool TDiskSpanObj::Write(const void* buffer, std::int64_t count) {
    const auto* from = static_cast<const char*>(buffer);
    while (count > 0) {
        // free_ can be negative: the space is read again after the volume is created, and the
        // first disk's reserve is then taken off. The loop checks again after a change of disk.
        if (free_ <= 0) {
            if (!NextDisk()) return false;
            continue;
        }
        // Pieces of at most 1 MiB fit the stream's 32-bit count. With 300 bytes free, a write of
        // 500 goes out as 300 and, after the change, 200.
        const auto piece =
            static_cast<std::int32_t>(std::min<std::int64_t>({count, free_, 1 << 20}));
        if (volume_->Write(from, piece) != piece) return false;
        from += piece;
        count -= piece;
        free_ -= piece;
        volumeSize_ += piece;
    }
    return true;
}

bool TDiskSpanObj::Copy(std::int64_t from, std::int64_t count) {
    std::string block(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)), '\0');
    if (source_.Seek64(from, soFromBeginning) != from) return false;
    while (count > 0) {
        const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(count, block.size()));
        // A short read means that the source ends before the entry does, and fails the run.
        if (source_.Read(block.data(), piece) != piece || !Write(block.data(), piece)) return false;
        count -= piece;
    }
    return true;
}

// The numbers are raised before PrepareDisk, which asks for and labels the new volume by them. The
// old volume is closed before the disk can be changed, and the extra reserve of the first disk is
// dropped.
bool TDiskSpanObj::NextDisk() {
    if (volumeNumber_ >= kLastVolume) return false;
    ++volumeNumber_;
    ++end_.DiskNumber;
    volume_.reset();
    reserve_ = kDiskReserve;
    return PrepareDisk();
}

bool TDiskSpanObj::PrepareDisk() {
    if (!OnInsertDisk) {
        zip_.ReportError(archiveName_, "OnInsertDisk", std::to_string(volumeNumber_),
                         msgRequiredEventNotAssigned);
        return false;
    }
    // Held by reference, so each Refresh shows in the checks that follow.
    const TDiskManager& disk = zip_.DiskManager;
    // A suitable disk already in place is used without a question. Serial number 0 identifies no
    // disk and passes; the disk just written is then still caught by the archive's name on it.
    if (!NameTaken(archiveName_) && Refresh() && std::int64_t(disk.FreeSpace) >= reserve_ &&
        (disk.SerialNumber == 0 || disk.SerialNumber != lastSerial_))
        return CreateVolume();
    for (;;) {
        if (!AskInsert()) return false;
        // The disk written last is refused before anything on it is offered for erasing.
        if (!Refresh() || (disk.SerialNumber != 0 && disk.SerialNumber == lastSerial_)) continue;
        if (NameTaken(archiveName_)) {
            // A refused overwrite also sets the cancel flag, which ends the whole run.
            if (!ClearOldVolume()) return Fail();
            if (NameTaken(archiveName_) || !Refresh()) continue;
        }
        // Less free than total space means that the disk holds something. An empty disk that is
        // too small leads to the insert question again.
        if (disk.FreeSpace < disk.TotalSpace && !ClearDisk()) return false;
        if (std::int64_t(disk.FreeSpace) >= reserve_) return CreateVolume();
    }
}

bool TDiskSpanObj::Refresh() {
    return zip_.PrepareDrive(archiveName_, fs::path(archiveName_).parent_path().string());
}

bool TDiskSpanObj::AskInsert() {
    // Cancel is the preset answer, so a handler must clear it to go on.
    bool cancel = true;
    {
        const TimerPause pause(zip_.Timer);
        OnInsertDisk(zip_, std::to_string(volumeNumber_), cancel);
    }
    return !cancel && !zip_.GetCancel();
}

bool TDiskSpanObj::ClearOldVolume() {
    if (!OnDiskSpanFileExists) {
        zip_.ReportError(archiveName_, "OnFileExists", std::to_string(volumeNumber_),
                         msgRequiredEventNotAssigned);
        return false;
    }
    // Overwriting is the preset answer: a handler that leaves it alone lets the file be erased.
    // The result of erasing is not looked at here; PrepareDisk checks the name again.
    TOverwriteMode answer = omOverwrite;
    {
        const TimerPause pause(zip_.Timer);
        OnDiskSpanFileExists(zip_, archiveName_, FileDate(archiveName_), answer);
    }
    if (answer == omSkip) return false;
    EraseFile(archiveName_, zip_.DeleteOptions);
    return true;
}

bool TDiskSpanObj::ClearDisk() {
    const TDiskManager& disk = zip_.DiskManager;
    if (!OnClearDisk) {
        // Without a handler, a disk with enough room is used with its other files left on it.
        if (Refresh() && std::int64_t(disk.FreeSpace) >= reserve_) return true;
        zip_.ReportError(archiveName_, "OnClearDisk", std::to_string(volumeNumber_),
                         msgRequiredEventNotAssigned);
        return false;
    }
    for (;;) {
        bool cancel = true;
        {
            const TimerPause pause(zip_.Timer);
            OnClearDisk(zip_, disk.Root, reserve_, std::int64_t(disk.FreeSpace),
                        std::int64_t(disk.TotalSpace), cancel);
        }
        if (cancel || zip_.GetCancel()) return false;
        // The disk need not be empty, only have the reserve free; until then the question is
        // repeated.
        if (Refresh() && std::int64_t(disk.FreeSpace) >= reserve_) return true;
    }
}

bool TDiskSpanObj::CreateVolume() {
    int error = 0;
    volume_ = std::make_unique<TFileStream32>(archiveName_, error, fmCreate);
    if (error != 0) {
        volume_.reset();
        zip_.ReportError(archiveName_, {}, "0", msgErrorOpeningFile);
        return false;
    }
    volumeSize_ = 0;
    const std::string label = VolumeLabel(volumeNumber_);
    // A label that cannot be set is reported, but the volume is still used.
    if (zip_.DiskManager.VolumeLabel != label && !zip_.DiskManager.SetVolumeLabel(label))
        zip_.ReportError(archiveName_, {}, label, msgSpannedDiskLabel);
    // Read again after the file and label are made, so that free_ allows for the space they took.
    if (!Refresh()) return false;
    lastSerial_ = zip_.DiskManager.SerialNumber;
    free_ = std::int64_t(zip_.DiskManager.FreeSpace);
    return true;
}

bool TDiskSpanObj::Fail() {
    *zip_.CancelPtr = true;
    return false;
}

// The same percentage is passed for both of the callback's values.
void TDiskSpanObj::Progress(int done, int total) {
    const int percent = PercentOfDouble(done, total);
    if (zip_.ProgressProc) zip_.ProgressProc(percent, percent);
}

} // namespace qm
