/*
 * Encodes one input file as text in one or more volumes. DoCompress checks the names and the
 * method, settles what happens to an existing output, then lets UuEncodeFile run an encoder whose
 * callbacks read the source, write to the current volume and switch volumes. The volumes wait as
 * replacement files in volumes_ until CommitVolumes puts them in place, which happens only after
 * the whole text was encoded.
 */
#include "archive/formats/uu/UUEncode.h"

#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/FileHandles.h"
#include "archive/core/UnBase.h"
#include "archive/formats/uu/UuVolumeName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qm {

using namespace platform;
namespace fs = std::filesystem;

namespace {


// Looks at the last path component only: "dir.d/out" has no dot.
bool HasDot(const std::string& name) {
    return fs::path(name).filename().string().find('.') != std::string::npos;
}

// The first test also catches links to the same file but fails when a path does not exist; the
// comparison of resolved paths covers an output not yet made.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

} // namespace

TUUEncode::TUUEncode() {
    SupportedMethods = (1u << cmUUEncode) | (1u << cmXXEncode) | (1u << cmBase64);
    SetCompressMethod(cmUUEncode);
    SetDefaultExt(".UUE");
    StoreArcType(atNA);
}

// Puts the input name back after the base call, so that a new default extension leaves it
// unchanged.
void TUUEncode::SetDefaultExt(const std::string& value) {
    const std::string input = ArchiveFile();
    TCompBase::SetDefaultExt(value);
    StoreArchiveFile(input);
}

// The argument is ignored: the type depends only on whether an input is named.
void TUUEncode::SetArcType(TArcType) {
    StoreArcType(ArchiveFile().empty() ? atNA : atUUE);
}

void TUUEncode::SetArchiveFile(const std::string& name) {
    StoreArchiveFile(name);
    StoreArcType(name.empty() ? atNA : atUUE);
    // Replaces any output name set earlier, so SetOutFilename has to be called after this method
    // to have effect.
    if (!name.empty()) SetOutFilename(ReplaceExtension(name, DefaultExt()));
}

// "." clears the name; with the default ".UUE", "out" becomes "out.UUE" while "out.txt" is kept.
void TUUEncode::SetOutFilename(const std::string& name) {
    outFilename_ = name == "." ? std::string() : name;
    if (!outFilename_.empty() && !HasDot(outFilename_)) outFilename_ += DefaultExt();
}

void TUUEncode::DoCompress(TCompHeaderObj&) {
    written_.clear();
    if (outFilename_.empty())
        RaiseError(TExceptClass::Raise, "OutFile", {}, "0", msgInvalidFileName);
    // Later Base64 volumes would start with "part" and "begin" lines no decoder joins.
    if (Switch == swDelete || (CompressMethod() == cmBase64 && KBytesPerVolume > 0))
        RaiseError(TExceptClass::Raise, outFilename_, {}, "0", msgUnsupportedArchiveType);
    // Must precede the overwrite question, since committing would otherwise replace the input with
    // its own encoding.
    if (SameFile(ArchiveFile(), outFilename_))
        RaiseError(TExceptClass::Raise, outFilename_, {}, "0", msgSameInputOutput);
    // Leaving here fires neither OnActivate nor OnEnd; once past it, a refused or failed run still
    // reaches the closing events.
    if (!ClearOutput()) return;
    if (OnActivate) OnActivate(*this);
    Timer.Start();
    bool pass = false;
    bool begin = true;
    if (OnBegin) {
        TimerPause pause(Timer);
        OnBegin(*this, outFilename_, 0, begin);
    }
    if (begin && !GetCancel()) {
        try {
            pass = UuEncodeFile() && CommitVolumes();
        } catch (const std::exception&) {
            pass = false;
        }
    }
    // Volumes not put in place are removed; the old outputs stay as they were.
    volumes_.clear();
    // The handle belonged to a volume just dropped, so it must not be kept.
    volume_ = kInvalidHandle;
    Timer.Stop();
    FilesCompressed = pass ? 1 : 0;
    if (OnEnd) OnEnd(*this, outFilename_, pass && !GetCancel());
    if (OnDeactivate) OnDeactivate(*this);
    if (OnElapsedTime) OnElapsedTime(*this, static_cast<float>(Timer.ElapsedTime()));
}

bool TUUEncode::ClearOutput() {
    std::error_code ec;
    // The new text replaces the old output only once it is complete.
    if (!fs::exists(fs::symlink_status(outFilename_, ec)) || OverwriteMode == omOverwrite)
        return true;
    if (!OnFileExists) {
        ReportError(outFilename_, "OnFileExists", "0", msgRequiredEventNotAssigned);
        return false;
    }
    struct stat st {};
    const TDateTime date =
        ::stat(outFilename_.c_str(), &st) == 0 ? UnixToDateTime(st.st_mtime) : kDosDateFallback;
    {
        TimerPause pause(Timer);
        OnFileExists(*this, outFilename_, date, OverwriteMode);
    }
    return CanWriteArchive(outFilename_);
}

bool TUUEncode::UuEncodeFile() {
    int error = 0;
    TFileStream32 source(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
    if (error != 0) RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgErrorOpeningFile);
    struct stat st {};
    // Kept for CloseVolume, which may stamp it on the volumes.
    if (::fstat(source.Handle(), &st) == 0) sourceTime_ = st.st_mtim;
    const std::int64_t size = source.GetSize();
    // The first volume is opened here; the encoder's callback opens only the later ones.
    OpenVolume(outFilename_);

    UuEncoder::Io io;
    io.Read = [&source](void* buffer, std::int32_t count) { return source.Read(buffer, count); };
    io.Write = [this](const char* text, std::size_t count) {
        EncryptAndWriteProc(volume_, 0, static_cast<std::int32_t>(count), ckCrc32, false,
                            const_cast<char*>(text));
    };
    io.NextVolume = [this](int number) {
        // The finished volume gets its date before volume_ moves on to the next one.
        CloseVolume();
        const std::string name = UuVolumeName(outFilename_, number, nvChangeExt, false);
        if (name.empty())
            RaiseError(TExceptClass::Raise, outFilename_, {}, std::to_string(number),
                       msgMaximumVolumes);
        OpenVolume(name);
    };
    io.Progress = [this, size](std::uint64_t read) {
        Counters.BytesLeft = static_cast<double>(size) - static_cast<double>(read);
        DoProgress(static_cast<double>(read), static_cast<double>(size), static_cast<double>(size));
    };
    io.Cancelled = [this] { return GetCancel(); };
    UuEncoder encoder(CompressMethod(), io);
    encoder.KBytesPerVolume = KBytesPerVolume;
    encoder.WriteTableToFile = WriteTableToFile;
    const std::string version = std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor);
    // The size is checked after encoding, because the text was made for the size read at the
    // start; a source that changed meanwhile fails the run.
    const bool done =
        encoder.EncodeText(fs::path(ArchiveFile()).filename().string(), size, version) &&
        SourceKeptSize(source, size, ArchiveFile());
    CloseVolume();
    return done;
}

void TUUEncode::OpenVolume(const std::string& name) {
    OutputName = name;
    volumes_.push_back({name, std::make_unique<ReplacementFile>(name)});
    volume_ = volumes_.back().file->handle();
    if (volume_ == kInvalidHandle)
        RaiseError(TExceptClass::Raise, name, {}, "0", msgErrorOpeningFile);
}

// Lets go of the handle without closing it, as the entry in volumes_ still owns the file until the
// commit. A second call does nothing.
void TUUEncode::CloseVolume() {
    if (volume_ == kInvalidHandle) return;
    if (DateAttribute == daFileDate && !GetCancel()) {
        const struct timespec times[2] = {sourceTime_, sourceTime_};
        ::futimens(volume_, times);
    }
    volume_ = kInvalidHandle;
}

// Commits in order and stops at the first failure: if the third of four fails, two are in place
// and listed in written_, and DoCompress drops the rest.
bool TUUEncode::CommitVolumes() {
    for (Volume& volume : volumes_) {
        if (!volume.file->Commit()) {
            ReportError(volume.name, {}, "0", LastErrorIsDiskFull() ? msgDiskFull : msgErrorWritingFile);
            return false;
        }
        written_.push_back(volume.name);
    }
    return true;
}

} // namespace qm
