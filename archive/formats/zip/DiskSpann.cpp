#include "archive/formats/zip/DiskSpann.h"

#include "archive/core/ArcDetect.h"
#include "archive/core/EngineError.h"
#include "archive/core/ZipCommon.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/formats/zip/ZipRecords.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace qm {

using namespace platform;

namespace {

const char* QuestionName(int volumeNumber) {
    if (volumeNumber == 0) return "OnGetZipLastDisk";
    return volumeNumber == 1 ? "OnGetZipFirstDisk" : "OnGetZipNextDisk";
}

// A record that may begin where a volume is checked: a local header, a central
// record, the spanning marker, or the end record after a directory that began on the
// volume before.
bool IsVolumeRecord(std::uint32_t value) {
    bool enciphered = false;
    return value == kZipSpanMarker || ClassifyZipSignature(value, zrLocal, enciphered) == zrLocal ||
           ClassifyZipSignature(value, zrCentral, enciphered) == zrCentral ||
           ClassifyZipSignature(value, zrEnd, enciphered) == zrEnd;
}

// What tells one volume of a set from another: its size and first bytes.
std::string VolumeMark(FileHandle handle) {
    std::string bytes(4096, '\0');
    if (SeekFileHandle(handle, 0, 0) != 0) return {};
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(
        ReadFileHandle(handle, bytes.data(), static_cast<std::int64_t>(bytes.size())), 0)));
    return std::to_string(FileHandleSize(handle)) + ':' + bytes;
}

// The mark of the file at name; empty when it cannot be opened.
std::string VolumeMark(const std::string& name) {
    const FileHandle handle = OpenFileHandle(name, FileAccess::Read, FileDisposition::OpenExisting);
    if (handle == kInvalidHandle) return {};
    std::string mark = VolumeMark(handle);
    CloseFileHandle(handle);
    return mark;
}

// The first volume of a set: the spanning marker, then the first entry's local header.
bool IsFirstVolume(FileHandle handle) {
    std::uint32_t head[2] = {};
    bool enciphered = false;
    return SeekFileHandle(handle, 0, 0) == 0 &&
           ReadFileHandle(handle, head, sizeof head) == sizeof head && head[0] == kZipSpanMarker &&
           ClassifyZipSignature(head[1], zrLocal, enciphered) == zrLocal;
}

} // namespace

void TDiskSpannObj::Init(TZipCommon& component) {
    component_ = &component;
    VolumeNumber = 0;
    CheckOffset = 0;
    ContinuesEntry = false;
    lastOpened_.clear();
    lastOfSet_.clear();
}

bool TDiskSpannObj::OpenVolume(std::unique_ptr<TFileStream32>& stream) {
    stream.reset();
    if (!component_) return false;
    TZipCommon& c = *component_;
    const bool assigned = VolumeNumber == 0   ? bool(c.OnGetZipLastDisk)
                          : VolumeNumber == 1 ? bool(c.OnGetZipFirstDisk)
                                              : bool(c.OnGetZipNextDisk);
    if (!assigned) {
        c.ReportError(c.ArchiveFile(), QuestionName(VolumeNumber), std::to_string(VolumeNumber),
                      msgRequiredEventNotAssigned);
        return Fail();
    }
    if (!(VolumeNumber == 0 ? ObtainLast() : Obtain())) return Fail();
    int error = 0;
    stream = std::make_unique<TFileStream32>(c.ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        stream.reset();
        c.ReportError(c.ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return Fail();
    }
    c.ArchiveSize = stream->GetSize();
    lastOpened_ = VolumeMark(stream->Handle());
    if (VolumeNumber == 0) lastOfSet_ = lastOpened_;
    stream->SetPosition(0);
    VolumeNumber = VolumeNumber == 0 ? 1 : VolumeNumber + 1;
    return true;
}

bool TDiskSpannObj::Ask() {
    TZipCommon& c = *component_;
    bool cancel = true;
    {
        const TimerPause pause(c.Timer);
        if (VolumeNumber == 0)
            c.OnGetZipLastDisk(c, cancel);
        else if (VolumeNumber == 1)
            c.OnGetZipFirstDisk(c, cancel);
        else
            c.OnGetZipNextDisk(c, std::to_string(VolumeNumber), cancel);
    }
    return !cancel && !c.GetCancel();
}

bool TDiskSpannObj::LastInPlace() {
    TZipCommon& c = *component_;
    // Detected again on every answer: the end record, the directory's place and the
    // header state are the last volume's.
    const std::string& name = c.ArchiveFile();
    c.StoreArcType(c.GetArcType(name));
    if (ZipDetection(c.ArchiveDetail).HeaderState & 4) return true;
    // The last volume begins with whatever data ran over from the one before, which
    // may read as another format's head: its end record is looked for all the same.
    TZipKeys keys;
    TDetectResult found = LocateArchive(name, atZip, keys);
    if ((ZipDetection(found.Detail).HeaderState & 4) == 0) return false;
    c.StoreArcType(c.TakeDetection(std::move(found)));
    return true;
}

bool TDiskSpannObj::ObtainLast() {
    return AskUntil([this] { return LastInPlace(); }) && IsArcValid(component_->ArcType());
}

bool TDiskSpannObj::Obtain() {
    // The volume in place was read to its end: the next one is always asked for.
    if (ContinuesEntry && !Ask()) return false;
    return AskUntil([this] { return VolumeInPlace(); });
}

bool TDiskSpannObj::AskUntil(const std::function<bool()>& inPlace) {
    TZipCommon& c = *component_;
    std::optional<std::string> refused;
    int sameAnswers = 0;
    while (!inPlace()) {
        // What the question finds in place when it returns, against what was refused.
        const std::string mark = VolumeMark(c.ArchiveFile());
        sameAnswers = mark == refused ? sameAnswers + 1 : 0;
        refused = mark;
        if (sameAnswers == kSameAnswerLimit) {
            c.ReportError(c.ArchiveFile(),
                          "the volume asked for is not in place after " +
                              std::to_string(kSameAnswerLimit) + " answers that changed nothing",
                          std::to_string(VolumeNumber), msgErrorOpeningFile);
            return false;
        }
        if (!Ask()) return false;
    }
    return true;
}

bool TDiskSpannObj::VolumeInPlace() {
    TZipCommon& c = *component_;
    const FileHandle handle =
        OpenFileHandle(c.ArchiveFile(), FileAccess::Read, FileDisposition::OpenExisting);
    if (handle == kInvalidHandle) {
        c.ReportError(c.ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return false;
    }
    bool inPlace = false;
    std::uint32_t value = 0;
    if (ContinuesEntry && FileHandleSize(handle) <= CheckOffset) {
        // Nothing but the entry's data: not the volume read last (left in place), nor
        // the first (it begins with the spanning marker) nor the last of the set (it
        // holds the directory after the data).
        const std::string mark = VolumeMark(handle);
        inPlace = mark != lastOpened_ && mark != lastOfSet_ && !IsFirstVolume(handle);
    } else if (SeekFileHandle(handle, CheckOffset, 0) == CheckOffset &&
               ReadFileHandle(handle, &value, sizeof value) == sizeof value) {
        inPlace = IsVolumeRecord(value);
    }
    CloseFileHandle(handle);
    return inPlace;
}

bool TDiskSpannObj::Fail() {
    *component_->CancelPtr = true;
    return false;
}

} // namespace qm
