/*
 * Decodes a text into one output file with a single decoder whose state lasts across volumes.
 * ExtractIt parses the header, opens the output and runs DecodeVolumes, which pulls lines from
 * input_ and passes decoded bytes to UuWriteBytes. When a volume runs out, NextVolume puts another
 * stream behind input_ and decoding goes on. Bytes gather in output_ until FlushOutput writes
 * them, and the verdict is given after the output is finished.
 */
#include "archive/formats/uu/UUDecode.h"

#include "archive/core/DateTime.h"
#include "archive/formats/uu/UuVolumeName.h"

#include <algorithm>
#include <ctime>

namespace qm {

using namespace platform;

namespace {

constexpr int msgNoBeginLine = 25123;
constexpr int msgUnexpectedEndOfLine = 25177;
constexpr int msgEolNotFound = 25178;
constexpr int msgLineBeforeBegin = 25241;
constexpr int msgSkippedIllegalChar = 25242;
constexpr std::int64_t kBufferBytes = 32769;

} // namespace

TUUDecode::TUUDecode() = default;

void TUUDecode::SetVolumeStartNum(int value) {
    volumeStartNum_ = std::clamp(value, 0, 10);
}

// The callback keeps a reference to the stream, so the stream must live as long as input_ reads
// from it.
void TUUDecode::AttachInput(TFileStream32& archive) {
    volumeRead_ = 0;
    volumeSize_ = archive.GetSize();
    // The lower bound of 1 keeps the buffer usable for an empty file; a 500-byte file gets 500
    // bytes.
    const auto bufferSize =
        static_cast<std::size_t>(std::clamp<std::int64_t>(volumeSize_, 1, kBufferBytes));
    input_.Reset(
        [this, &archive](void* buffer, std::int32_t count) {
            // A cancelled read looks like the end of the input, which is why DecodeVolumes tests
            // GetCancel again before it asks for a volume.
            const std::int32_t got = GetCancel() ? 0 : archive.Read(buffer, count);
            if (got > 0) {
                volumeRead_ += got;
                Counters.BytesLeft = static_cast<double>(volumeSize_ - volumeRead_);
                DoProgress(static_cast<double>(volumeRead_), static_cast<double>(volumeSize_),
                           static_cast<double>(volumeSize_));
            }
            return got;
        },
        bufferSize);
}

void TUUDecode::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    // A fresh decoder drops the counters and declared size of an earlier run.
    decoder_ = UuDecoder{};
    decoder_.MaxHeaderLines = MaxHeaderLines;
    volume_ = ArchiveFile();
    AttachInput(*archive);
    switch (decoder_.UuParseHeader(input_)) {
    case UuHeaderResult::Ok:
        break;
    case UuHeaderResult::NoBegin:
        ReportError(ArchiveFile(), {}, "0", msgNoBeginLine);
        return;
    case UuHeaderResult::BadTable:
    case UuHeaderResult::UnknownAlphabet:
        RaiseError(TExceptClass::Raise, ArchiveFile(), {}, ArchiveFile(), msgUnsupportedMethod);
        return;
    }
    const std::string name = decoder_.FileName;
    if (name.empty()) {
        ReportError(name, {}, "0", msgInvalidFileName);
        return;
    }
    if (OutputIsFile()) {
        if (!SetOutputName(name)) return;
    } else {
        OutputName = name;
    }
    StoredEntryName = Entry.FileName = name;
    Entry.Date = UnixToDateTime(std::time(nullptr));
    if (!BeginFile(false)) return;
    handle_ = kInvalidHandle;
    if (!OpenOutput(handle_)) {
        FailCheck(ckCrc32);
        return;
    }
    // The size must not be 0, or UuWriteBytes would copy nothing and loop forever.
    output_.assign(
        static_cast<std::size_t>(std::clamp<std::int64_t>(ArchiveSize, 64, kBufferBytes)), 0);
    outputFill_ = 0;
    written_ = 0;
    bool ended = false;
    try {
        ended = DecodeVolumes(archive);
        FlushOutput();
    } catch (const std::exception&) {
        // An exception only clears the verdict, so the opened output still goes through
        // FinishOutput.
        ended = false;
    }
    FinishOutput(handle_, faArchive, DateTimeToDosDateTime(Entry.Date), name);
    if (DecodedWhole(ended))
        CheckCrc(ckCrc32, Codec.Crc32);
    else
        FailCheck(ckCrc32);
}

bool TUUDecode::DecodeVolumes(std::unique_ptr<TFileStream32>& archive) {
    const UuWriteFn write = [this](const std::uint8_t* bytes, std::size_t count) {
        UuWriteBytes(bytes, count);
    };
    // The number is raised before the question: a start number of 1 asks for volume 2 first.
    for (int number = volumeStartNum_; !GetCancel();) {
        if (decoder_.UuDecodeLines(input_, write) == 0) return true;
        if (GetCancel()) break;
        // A line cut by the end of a volume is not joined with the next one; the run fails here.
        if (decoder_.LineCutAtEnd) {
            ReportError(volume_, {}, "0", msgUnexpectedEndOfLine);
            break;
        }
        if (!NextVolume(archive, ++number)) break;
    }
    ReportError(volume_, {}, "0", msgEolNotFound);
    return false;
}

// Without an OnNextVolume handler the text is a single file, and no volume is asked for.
bool TUUDecode::NextVolume(std::unique_ptr<TFileStream32>& archive, int number) {
    std::string name = UuVolumeName(ArchiveFile(), number, NextVolumeName, !VolumeLongFilenames);
    if (!OnNextVolume || !AskNextVolume(name, number)) return false;
    int error = 0;
    // Opened apart from archive, so a failed open leaves the current stream in place.
    auto next = std::make_unique<TFileStream32>(name, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        ReportError(name, {}, std::to_string(number), msgErrorOpeningFile);
        return false;
    }
    // This destroys the old stream while input_ still refers to it; AttachInput must follow before
    // anything is read.
    archive = std::move(next);
    volume_ = name;
    AttachInput(*archive);
    // A line found before "begin" is reported but does not stop the decoding of this volume.
    const int first = decoder_.UuSkipToBegin(input_);
    if (first >= 0)
        ReportError(name, "line starting with " + std::to_string(first) + " found before \"begin\"",
                    std::to_string(number), msgLineBeforeBegin);
    return true;
}

void TUUDecode::UuWriteBytes(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        if (outputFill_ == output_.size()) FlushOutput();
        // With a 64-byte buffer holding 60, a run of 45 bytes puts in 4, flushes, then puts in the
        // other 41.
        const std::size_t n = std::min(count, output_.size() - outputFill_);
        std::copy_n(bytes, n, output_.begin() + static_cast<std::ptrdiff_t>(outputFill_));
        outputFill_ += n;
        bytes += n;
        count -= n;
    }
}

void TUUDecode::FlushOutput() {
    if (outputFill_ == 0) return;
    const auto count = static_cast<std::int32_t>(outputFill_);
    // Emptied before the write, so a write that throws leaves nothing to be written twice.
    outputFill_ = 0;
    if (DecryptAndWriteProc(handle_, 0, count, ckCrc32, false, output_.data()) != count)
        RaiseWriteError();
    written_ += static_cast<std::uint64_t>(count);
}

bool TUUDecode::DecodedWhole(bool ended) {
    if (!ended || GetCancel()) return false;
    if (decoder_.IllegalChars > 0) {
        ReportError(OutputName, {}, "0", msgSkippedIllegalChar);
        return false;
    }
    // Without a declared size there is nothing to compare, and reaching the end with no illegal
    // characters is enough.
    if (decoder_.Size && *decoder_.Size != written_) {
        ReportError(OutputName, "size " + std::to_string(*decoder_.Size), "0",
                    msgFileSizeDifferent);
        return false;
    }
    return true;
}

} // namespace qm
