/*
 * Walks the headers of an archive and fires events for the entries that its format reports.
 * Activate checks the archive and the OnRead handler, opens the stream and lets the format's
 * preparation set headerSize_ and header_. Its loop then reads one header at a time and calls the
 * format's step, which reads what follows and moves position_ on. They share the walk fields that
 * ResetWalk fills, so it has to run after the stream is opened and before the preparation.
 */
#include "archive/core/ZipLister.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/FileHandles.h"

#include <filesystem>

namespace qm {

TZipLister::TZipLister() {
    SetZipCmntBufSize(32000);
    RecurseDirs = true;
}

bool TZipLister::SetOutputName(const std::string& name) {
    TakeStoredName(name, {});
    return true;
}

void TZipLister::TakeStoredName(std::string_view stored, const TNameOrigin& origin) {
    Entry.FileName = DecodeArchiveName(ArcType(), stored, origin, TranslateOemChar);
}

TArchiveEntry TZipLister::NewEntry(std::int64_t offset) const {
    TArchiveEntry entry;
    entry.FileName = Entry.FileName;
    entry.VolumeID = Entry.VolumeID;
    entry.Comment = Entry.Comment;
    entry.Offset = offset;
    return entry;
}

void TZipLister::Report(TArchiveEntry entry) {
    Entry = std::move(entry);
    if (OnReadBegin) OnReadBegin(*this);
    // OnRead is called untested because Activate refuses to start without it.
    OnRead(*this, Entry.Offset, FileCount);
    if (OnReadEnd) OnReadEnd(*this);
}

void TZipLister::AddToTotals(std::int64_t packed, std::int64_t unpacked) {
    TotalPackedSize += static_cast<double>(packed);
    TotalUnpackedSize += static_cast<double>(unpacked);
}

std::size_t TZipLister::ReadAt(std::int64_t offset, void* buffer, std::size_t count) {
    if (!window_ || offset < 0 || offset >= walkSize_) return 0;
    // Cut at the end of the file: with walkSize_ 100, offset 90 and count 30, 10 bytes are read.
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), walkSize_ - offset));
    window_->Seek64(offset, soFromBeginning);
    return static_cast<std::size_t>(
        std::max(window_->Read(buffer, static_cast<std::int32_t>(count)), 0));
}

void TZipLister::OpenWindow() {
    constexpr std::size_t kWindow = 65536;
    window_ = stream_ ? std::make_unique<TReadWindow>(*stream_, kWindow) : nullptr;
}

void TZipLister::CloseStream() {
    // The window refers to *stream_, so it has to go first.
    window_.reset();
    stream_.reset();
}

void TZipLister::ReadCommentAt(std::int64_t offset, std::uint32_t length) {
    Entry.Comment.resize(length == 0 ? 2500 : length);
    // The comment shrinks to the bytes read, so one cut off by the end of the file keeps no
    // padding.
    Entry.Comment.resize(ReadAt(offset, Entry.Comment.data(), Entry.Comment.size()));
}

std::string TZipLister::ReadName(std::int64_t offset, std::size_t length) {
    std::string name(length, '\0');
    name.resize(ReadAt(offset, name.data(), length));
    return name;
}

void TZipLister::ResetWalk() {
    FileCount = 0;
    Entry.Crc = 0;
    Entry.Date = kDosDateFallback;
    Entry.PackedSize = Entry.UnpackedSize = 0;
    Entry.Ratio = 0;
    Entry.MethodName.clear();
    TotalPackedSize = TotalUnpackedSize = 0;
    walkSize_ = stream_ ? stream_->GetSize() : 0;
    endPosition_ = walkSize_;
    position_ = ArchiveStart;
    // With a size of 0 the loop in Activate does not run, so a preparation that gives up, or a
    // type without a row, lists nothing.
    headerSize_ = 0;
    header_ = nullptr;
    recordsRead_ = 0;
    damageReported_ = false;
    WalkState.reset();
    OpenWindow();
}

void TZipLister::PrepareWalk() {
    ResetWalk();
    format_ = FindArchiveFormat(ArcType());
    if (format_ && format_->PrepareWalk) format_->PrepareWalk(*this);
}

void TZipLister::WalkStep() {
    // Cleared before each step, because NewEntry copies it and an entry without a comment would
    // show an earlier one.
    Entry.Comment.clear();
    format_->WalkStep(*this);
}

bool TZipLister::Activate() {
    TEngineBusyGuard busy;
    // A second Activate on the same thread, for instance from an event handler, is turned away
    // here.
    if (busy.Refused()) return false;
    SetCancel(false);
    Entry.VolumeID = ArchiveFile();
    ProgressProc = nullptr;
    ExcludeSpec.clear();
    try {
        std::error_code ec;
        if (ArchiveFile().empty() || !std::filesystem::exists(ArchiveFile(), ec))
            RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgFileNotFound);
        if (!OnRead)
            RaiseError(TExceptClass::Raise, ArchiveFile(), "OnRead", "0",
                       msgRequiredEventNotAssigned);
        // An archive that may be one disk of a spread set is read as one from a
        // removable disk.
        if (const TArcType spread = ArchiveTypeOnRemovableDisk(ArcType(), ArchiveStart);
            spread != atNA) {
            if (!PrepareDrive(ArchiveFile(), {})) return true;
            if (DiskManager.DriveType == static_cast<int>(platform::DriveKind::Removable))
                StoreArcType(spread);
        }
        int error = 0;
        stream_ =
            std::make_unique<TFileStream32>(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
        if (error != 0) {
            stream_.reset();
            ReportError(ArchiveFile(), NotRegularDetail(ArchiveFile()), "0", msgErrorOpeningFile);
            return true;
        }
        if (OnActivate) OnActivate(*this);
        Timer.Start();
        PrepareWalk();
        // The comparison is strict: with 100 bytes and a 30-byte header, a header at 69 is read
        // and one at 70 is not.
        while (!GetCancel() && stream_ && headerSize_ > 0 &&
               position_ + static_cast<std::int64_t>(headerSize_) < walkSize_) {
            headerStart_ = position_;
            const std::size_t got = ReadAt(position_, header_, headerSize_);
            if (got == 0) break;
            // The step finds position_ just behind the header and must move it to the next one.
            position_ += static_cast<std::int64_t>(got);
            WalkStep();
        }
        // Reached after a cancel as well, so the totals and closing events still fire for what was
        // listed.
        Timer.Stop();
        CloseStream();
        if (OnTotals)
            OnTotals(*this, TotalUnpackedSize, TotalPackedSize,
                     RatioPercent(TotalPackedSize, TotalUnpackedSize), FileCount);
        if (OnDeactivate) OnDeactivate(*this);
        if (OnElapsedTime) OnElapsedTime(*this, Timer.ElapsedTime());
        Entry.Comment.clear();
        return true;
    } catch (const std::exception&) {
        CloseStream();
        return false;
    }
}

} // namespace qm
