/*
 * Turns each selected file into a gzip file of its own. A run first scans the file spec into a
 * list of sources, then takes them one by one: a target name is derived, the overwrite rules are
 * applied, and the member is written to a temporary file that replaces the target only when
 * complete. The set of targets already written keeps two sources of one run from ending in the
 * same file. In tar mode the same path serves as the last step of a tar writer, with the archive
 * file itself as the target.
 */
#include "archive/formats/gzip/GZip.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CoderInfo.h"
#include "archive/core/DateTime.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/DosDate.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/FileScan.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/UnBase.h"
#include "archive/formats/gzip/GzipHeader.h"
#include "platform/InterruptCleanup.h"
#include "platform/PosixFile.h"
#include "platform/Trash.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string FileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// Equal text is tested first because equivalent needs existing files; for a target not yet made it
// gives false through ec instead of throwing. It also matches two different names of one file,
// such as a link and what it leads to.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || fs::equivalent(a, b, ec);
}

// The header's 32-bit time; 0 (no time) for a date before 1970.
std::uint32_t GzipModTime(std::int64_t seconds) {
    // Clamping keeps an out-of-range date from wrapping: -5 becomes 0, and anything above
    // 4294967295 becomes 4294967295.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

void SetFileTime(const std::string& path, std::int64_t seconds) {
    const timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ::utimes(path.c_str(), times);
}

} // namespace

TGZip::TGZip() {
    SupportedMethods = 1u << cmDeflate;
    SetCompressMethod(cmDeflate);
    SetDefaultExt(".gz");
    StoreArcType(atGZip);
    ConfirmOverwrites = true;
}

int TGZip::Compress() {
    // The tar writer runs its gzip step inside its own operation.
    if (TarMode) return CompressAll();
    // The guard lives until the return, so it covers the whole run, events included.
    TEngineBusyGuard busy;
    return busy.Refused() ? 0 : CompressAll();
}

int TGZip::CompressAll() {
    FilesCompressed = 0;
    // The early returns down to PrepareDrive come before OnActivate, so a run given up here raises
    // neither OnActivate nor OnDeactivate.
    if ((ArchiveFile().empty() && DefaultDir.empty()) || FileSpec.empty()) return 0;
    if (Switch == swDelete) {
        ReportUnsupportedOperation();
        return 0;
    }
    if (Switch == swRead || (!TarMode && RefusePassword())) return 0;
    std::error_code ec;
    // DefaultDir wins over the archive's folder. With DefaultDir empty, /out/a.gz gives /out, and
    // a bare a.gz gives the current folder.
    std::string folder = !DefaultDir.empty() ? DefaultDir : fs::path(ArchiveFile()).parent_path().string();
    if (folder.empty()) folder = fs::current_path(ec).string();
    folder = AppendDirTail(folder);
    if (!PrepareDrive(ArchiveFile().empty() ? folder : ArchiveFile(), folder)) return 0;
    Counters = {};
    ProgressProc = [this](int byFile, int byArchive) { ProgressPump(byFile, byArchive); };
    SetCancel(false);
    if (OnActivate) OnActivate(*this);
    Timer.Start();
    // Both lists belong to a single run. A target left over from an earlier call would make
    // MayWrite refuse it as already written.
    sources_.clear();
    written_.clear();
    TarcFileScan scan;
    scan.Attributes = Attributes;
    scan.AttributesEx = AttributesEx | AttrSet(fsDirectory);
    scan.RecurseDirs = RecurseDirs;
    scan.IncludeHiddenDirs = IncludeHiddenDirs;
    scan.CancelPtr = CancelPtr;
    scan.Pump = Pump;
    scan.SetRootDir(fs::current_path(ec).string());
    scan.SetFileSpec(FileSpec);
    scan.OnScanFile = [this](TarcFileScan&, const std::string& name, int count, double size) {
        if (OnFileScanStatus) OnFileScanStatus(*this, name, count, size);
    };
    scan.OnRecurseDir = [this](TarcFileScan&, const std::string& dir) {
        if (OnRecurseDir) OnRecurseDir(*this, dir);
    };
    ReportScanProblems(scan);
    scan.AddFileProc = [this](const std::string& dir, const TFindData& data, void*) {
        if (!data.Name.empty()) ScanFileFound(dir, data.Name, data.ModifiedTime);
    };
    scan.Activate();
    // The totals are known only after Activate has returned, and they must be set before the first
    // file is compressed, since WriteMember hands BytesLeft to the coder.
    Counters.ArchiveTotal = Counters.BytesLeft = scan.FilesSize;
    for (std::size_t i = 0; i < sources_.size() && !GetCancel(); ++i) {
        const Source& source = sources_[i];
        if (Pump) Pump->ProcessEvents();
        // The handler is given a copy; the file compressed stays source.path whatever becomes of
        // name.
        std::string name = source.path;
        bool go = true;
        if (OnBegin) {
            TimerPause pause(Timer);
            OnBegin(*this, name, static_cast<int>(i) + 1, go);
        }
        if (!go || GetCancel()) continue;
        const std::string target = TarMode ? ArchiveFile() : TargetName(folder, source.path);
        bool skip = false;
        // A false result ends the loop but still reaches the closing events below. A skipped file
        // goes on to OnEnd with done false.
        if (!MayWrite(source.path, target, source.modTime, skip)) break;
        const bool done = !skip && CompressOneFile(source, target);
        if (done) {
            ++FilesCompressed;
            // Only finished targets are noted, so a source that failed does not block a later one
            // with the same target name.
            written_.insert(target);
        }
        if (OnEnd) OnEnd(*this, target, done);
    }
    Timer.Stop();
    if (OnElapsedTime) OnElapsedTime(*this, Timer.ElapsedTime());
    if (OnDeactivate) OnDeactivate(*this);
    return FilesCompressed;
}

void TGZip::ScanFileFound(const std::string& folder, const std::string& name, std::int64_t modTime) {
    // Read back, a backslash would part the stored name as a folder separator.
    if (name.find('\\') != std::string::npos) {
        ReportError(AppendDirTail(folder) + name, name, "0", msgInvalidFileName);
        return;
    }
    NoteFileTime(modTime);
    sources_.push_back({AppendDirTail(folder) + name, modTime});
}

// With .gz as the default extension, notes.v2.txt becomes notes.gz under exAppendGZ and
// notes.v2.tx_ under exUnderScore. Under exNone it keeps its name, unless the folder is the
// source's own, where that name would be the source and the exAppendGZ rule is used instead.
std::string TGZip::TargetName(const std::string& folder, const std::string& source) const {
    std::string name = FileName(source);
    const auto replaceExtension = [&] {
        // The search starts at the second character, so a leading dot does not count: .profile
        // becomes .profile.gz and not just .gz.
        const std::size_t dot = name.find('.', 1);
        name = (dot == std::string::npos ? name : name.substr(0, dot)) + DefaultExt();
    };
    switch (Extension) {
    case exNone:
        if (SamePath(folder + name, source)) replaceExtension();
        break;
    case exAppendGZ:
        replaceExtension();
        break;
    case exUnderScore:
        // The name has a last character because the scan callback drops empty names.
        name.back() = '_';
        break;
    }
    return folder + name;
}

bool TGZip::MayWrite(const std::string& source, const std::string& target, std::int64_t modTime,
                     bool& skip) {
    // Writing over the source, or over a gzip file of this run, would lose a file.
    if (SamePath(target, source) || written_.count(target) > 0) {
        ReportError(source, target, "0", msgSameInputOutput);
        skip = true;
        return true;
    }
    std::error_code ec;
    if (!fs::exists(target, ec)) return true;
    // Reset for each file, so that an answer of omSkip for one file is not carried over to the
    // next.
    OverwriteMode = omOverwrite;
    if (ConfirmOverwrites) {
        // With confirmation on and nobody to ask, the whole run ends rather than this one file.
        if (!OnFileExists) {
            ReportError(target, "OnFileExists", "0", msgRequiredEventNotAssigned);
            return false;
        }
        TimerPause pause(Timer);
        OnFileExists(*this, target, UnixSecondsToDateTime(modTime), OverwriteMode);
        if (OverwriteMode == omSkip) {
            skip = true;
            return true;
        }
    }
    return CanWriteArchive(target);
}

// Gives true only when the finished file stands under the target's name. On failure the temporary
// file is removed.
bool TGZip::CompressOneFile(const Source& file, const std::string& target) {
    int error = 0;
    TFileStream32 source(file.path, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        ReportError(file.path, {}, "0", msgErrorOpeningFile);
        return false;
    }
    source.Pump = Pump;
    // Taken before reading starts, so that SourceKeptSize can compare it afterwards; a source
    // whose size changed meanwhile must not count as done.
    const std::int64_t size = source.GetSize();
    // Beside the target, with a replaced gzip file's permission bits.
    const std::string beside = platform::CreateSiblingFile(target).string();
    if (beside.empty()) {
        ReportError(target, {}, "0", msgErrorOpeningFile);
        return false;
    }
    const std::int64_t modTime = GetFileTime(file.modTime);
    const std::string stored = EncodeArchiveName(atGZip, FileName(file.path), TranslateOemChar);
    std::uint32_t crc = 0;
    bool ok = false;
    std::int64_t packed = 0;
    {
        // The enclosing block closes this stream before the steps below, which set the file's time
        // and rename it; a write after that would change the time again.
        TFileStream32 out(beside, error, fmCreate);
        if (error == 0) {
            OutputName = target;
            try {
                ok = WriteMember(source, out, stored, GzipModTime(modTime), crc) &&
                     SourceKeptSize(source, size, file.path);
            } catch (const EReadError&) {
                // The source ended before its size.
                ReportError(file.path, {}, "0", msgFileSizeDifferent);
            }
            packed = out.GetSize();
        } else {
            ReportError(target, {}, "0", msgErrorOpeningFile);
        }
    }
    if (ok) {
        // The order matters: the time is set while the file still has its temporary name, then the
        // old target goes to the trash, and the rename comes last.
        SetFileTime(beside, modTime);
        ok = TrashReplaced(target);
        if (ok && !platform::ReplaceFile(beside, target)) {
            ReportError(target, {}, "0", msgErrorWritingFile);
            ok = false;
        }
    }
    if (!ok) {
        platform::RemoveTempFile(beside);
        return false;
    }
    // After the rename nothing is left under the temporary name, so it is dropped from the record
    // without deleting a file.
    platform::DropTempPath(beside);
    if (OnRead) {
        Entry.Date = UnixSecondsToDateTime(modTime);
        Entry.FileName = target;
        Entry.PackedSize = packed;
        Entry.UnpackedSize = source.GetSize();
        Entry.Crc = crc;
        Entry.Encrypted = false;
        Entry.MethodName = "DeflateN";
        Entry.Ratio = CompressionRatio(Entry.PackedSize, Entry.UnpackedSize);
        OnRead(*this, 0, 1);
    }
    // The source is erased last, when the compressed file is already in place; every failure above
    // returns before this.
    if (Switch == swMove) EraseFile(file.path, DeleteOptions);
    return true;
}

bool TGZip::TrashReplaced(const std::string& target) {
    // Only once the new file is complete: a failed run keeps the old one in place.
    std::error_code ec;
    // True here means that there is nothing to move or no wish to undo, and the rename simply
    // replaces an existing target.
    if (DeleteOptions != doAllowUndo || !platform::InstalledTrash() || !fs::exists(target, ec))
        return true;
    if (platform::InstalledTrash()->MoveToTrash(platform::LinkTarget(target).string())) return true;
    ReportError(target, {}, "0", msgErrorDeletingFile);
    return false;
}

// Writes the header, the raw deflate data and an eight-byte trailer in that order. The trailer has
// to come last because the checksum is known only once the data has passed through DeflateStream.
bool TGZip::WriteMember(TStream32& source, TStream32& target, const std::string& storedName,
                        std::uint32_t modTime, std::uint32_t& crc) {
    try {
        const std::string header = GzipMemberHeader(modTime, storedName);
        target.WriteBuffer(header.data(), static_cast<std::int32_t>(header.size()));
        TCoderInfo info;
        info.BytesLeft = &Counters.BytesLeft;
        info.Cancel = CancelPtr;
        info.Codec = &Codec;
        info.Pump = Pump;
        Codec.Crc32 = kCrc32Start;
        if (!DeflateStream(source, target, info, DeflateType,
                           [this](TStream32& s) { TempFileProgress(s); }, kRawDeflateWindowBits, crc,
                           &Deflater()))
            return false;
        // The size is kept modulo 2 to the 32nd, as the gzip trailer has it: a source of
        // 5368709120 bytes is recorded as 1073741824.
        const std::uint32_t trailer[2] = {crc, static_cast<std::uint32_t>(source.GetSize())};
        target.WriteBuffer(trailer, sizeof trailer);
        return true;
    } catch (const EReadError&) {
        // Passed on to CompressOneFile, which reports the source by name. The errors handled below
        // are reported against the output instead.
        throw;
    } catch (const EngineError& e) {
        // OutputName holds the final target, so the message does not show the temporary name. A
        // full disk keeps its own code and other errors become a write error.
        ReportError(OutputName, {}, "0", e.ECode() == msgDiskFull ? msgDiskFull : msgErrorWritingFile);
        return false;
    }
}

} // namespace qm
