#include "archive/formats/zip/DiskSpann.h"

#include "archive/core/ArcDetect.h"
#include "archive/core/EngineError.h"
#include "archive/core/ZipCommon.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/formats/zip/ZipRecords.h"

#include <algorithm>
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

// The first bytes of an open volume, which tell one volume of a set from another.
std::string VolumeStart(FileHandle handle) {
    std::string bytes(4096, '\0');
    if (SeekFileHandle(handle, 0, 0) != 0) return {};
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(
        ReadFileHandle(handle, bytes.data(), static_cast<std::int64_t>(bytes.size())), 0)));
    return bytes;
}

} // namespace

void TDiskSpannObj::Init(TZipCommon& component) {
    component_ = &component;
    VolumeNumber = 0;
    CheckOffset = 0;
    ContinuesEntry = false;
    lastStart_.clear();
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
    lastStart_ = VolumeStart(stream->Handle());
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

bool TDiskSpannObj::ObtainLast() {
    TZipCommon& c = *component_;
    // Detected again on every answer: the end record, the directory's place and the
    // header state are the last volume's.
    const std::string name = c.ArchiveFile();
    c.StoreArcType(c.GetArcType(name));
    while ((ZipDetection(c.ArchiveDetail).HeaderState & 4) == 0) {
        if (!Ask()) return false;
        c.StoreArcType(c.GetArcType(name));
    }
    return IsArcValid(c.ArcType());
}

bool TDiskSpannObj::Obtain() {
    // The volume in place was read to its end: the next one is always asked for.
    if (ContinuesEntry && !Ask()) return false;
    while (!VolumeInPlace())
        if (!Ask()) return false;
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
        TZipKeys keys;
        const std::string start = VolumeStart(handle);
        inPlace = start != lastStart_ && start.compare(0, 4, "PK\7\x08") != 0 &&
                  (ZipDetection(DetectArchive(c.ArchiveFile(), keys).Detail).HeaderState & 4) == 0;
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
