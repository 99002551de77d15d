// Block input and output, volumes and progress of the component base.
#include "archive/core/ZipCommon.h"
#include "archive/core/ArchiveFormats.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/FileHandles.h"

#include <filesystem>

namespace qm {

namespace fs = std::filesystem;
using namespace platform;

namespace {

// One flag per thread: engines on different threads do not refuse each other, while a nested call
// on the same thread finds the flag set.
bool& BusyFlag() {
    static thread_local bool busy = false;
    return busy;
}

} // namespace

void TZipCommon::UpdateCrc(int crcKind, const void* buffer, std::int32_t length) {
    if ((crcKind == ckCrc16 || crcKind == ckCrc32) && length > 0)
        UpdateCrcOfKind(crcKind, buffer, static_cast<size_t>(length), Codec.Accumulator(crcKind));
}

// Undoes the encryption in place, right after a read. Both ciphers keep their state in Codec
// between calls, so blocks must come in file order, each once.
void TZipCommon::DecodeBuffer(bool decrypt, void* buffer, std::int32_t length) {
    if (!decrypt || length <= 0) return;
    if (UsesArjGarbling(ArcType())) {
        if (Password.empty()) return;
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        for (std::int32_t i = 0; i < length; ++i) {
            int& at = Codec.ArjPasswordPos;
            // The position counts from 1 and wraps: with a three-letter password it runs 1, 2, 3,
            // and 4 falls back to 1. A start value of 0 becomes 1 too.
            if (at < 1 || at > static_cast<int>(Password.size())) at = 1;
            bytes[i] ^= static_cast<std::uint8_t>(Password[static_cast<size_t>(at - 1)]);
            ++at;
        }
    } else if (UsesZipCipher(ArcType(), false)) {
        Codec.Keys.DecryptBuffer(buffer, static_cast<size_t>(length));
    }
}

// Returns the number of bytes read; a failed read gives 0, just like the end of the file.
std::int32_t TZipCommon::ReadBlock(FileHandle handle, void* buffer, std::int32_t count,
                                   bool decrypt, int crcKind) {
    if (count <= 0) return 0;
    const std::int64_t got = ReadFileHandle(handle, buffer, count);
    const auto n = static_cast<std::int32_t>(got < 0 ? 0 : got);
    // Only the n bytes that arrived are handled, since stale bytes would advance the cipher.
    // Decryption comes first because the checksum is taken over the decrypted data.
    DecodeBuffer(decrypt, buffer, n);
    UpdateCrc(crcKind, buffer, n);
    return n;
}

std::string TZipCommon::ReadNameBuffer(FileHandle source, std::int32_t length) {
    std::string name(static_cast<size_t>(std::max<std::int32_t>(length, 0)), '\0');
    const std::int32_t got = ReadBlockProc(source, name.data(), length, false, 0);
    name.resize(static_cast<size_t>(std::max<std::int32_t>(got, 0)));
    return name;
}

// Puts a CR before each LF that lacks one and sets expected to the size this should reach. For
// "a", LF, "b" the writes are "a", CR LF and "b": 4 bytes, with expected 4 for a count of 3.
std::int32_t TZipCommon::WriteTranslated(FileHandle handle, const std::uint8_t* data,
                                         std::int32_t count, std::int32_t& expected) {
    static constexpr std::uint8_t kCrLf[2] = {13, 10};
    std::int64_t written = 0;
    std::int32_t runStart = 0;
    expected = count;
    for (std::int32_t i = 0; i < count; ++i) {
        // The first byte's predecessor lies in the block before, so a CR LF pair split across two
        // calls does not get a second CR.
        const bool afterCr = i > 0 ? data[i - 1] == 13 : lastWrittenCr_;
        if (data[i] != 10 || afterCr) continue;
        written += WriteFileHandle(handle, data + runStart, i - runStart);
        written += WriteFileHandle(handle, kCrLf, 2);
        runStart = i + 1;
        ++expected;
    }
    written += WriteFileHandle(handle, data + runStart, count - runStart);
    if (count > 0) lastWrittenCr_ = data[count - 1] == 13;
    return static_cast<std::int32_t>(written);
}

// In test mode nothing is written, yet the block counts as complete so that the checksum still
// runs. With translation the result can exceed count, as it includes the added CRs.
std::int32_t TZipCommon::WriteBlock(FileHandle handle, void* buffer, int updateCrc,
                                    std::int32_t count, int crcKind) {
    if (count <= 0) return 0;
    std::int32_t expected = count;
    std::int32_t written = count;
    if (OutputMode != omTest) {
        written =
            AsciiTranslation
                ? WriteTranslated(handle, static_cast<const std::uint8_t*>(buffer), count, expected)
                : static_cast<std::int32_t>(WriteFileHandle(handle, buffer, count));
    }
    if (written < expected) {
        // Reported here, so that a run which swallows the exception still shows it.
        RaiseWriteFailure(LastErrorIsDiskFull());
        return written; // cancelled: nothing is raised
    }
    // The checksum covers the buffer as it was before line-end translation, and is left out after
    // an incomplete write.
    if (updateCrc == 1) UpdateCrc(crcKind, buffer, count);
    return written;
}

// Decrypts in place before WriteBlock, which then writes and sums the plain bytes. With updateCrc
// other than 1 the buffer goes out as it is.
std::int32_t TZipCommon::DecryptAndWrite(FileHandle& handle, int updateCrc, std::int32_t count,
                                         int crcKind, bool decrypt, void* buffer) {
    if (decrypt && updateCrc == 1 && UsesZipCipher(ArcType(), true) && count > 0)
        Codec.Keys.DecryptBuffer(buffer, static_cast<size_t>(count));
    return WriteBlock(handle, buffer, updateCrc, count, crcKind);
}

std::int32_t TZipCommon::EncryptAndWrite(FileHandle& handle, int updateCrc, std::int32_t count,
                                         int crcKind, bool encrypt, void* buffer) {
    if (encrypt && updateCrc == 1 && UsesZipCipher(ArcType(), false) && count > 0)
        Codec.Keys.EncryptBuffer(buffer, static_cast<size_t>(count));
    return WriteBlock(handle, buffer, updateCrc, count, crcKind);
}

bool TZipCommon::CloseOutput(FileHandle handle, bool keepOpen) {
    // Otherwise an LF at the start of the next output would be taken for the second half of a CR
    // LF pair.
    lastWrittenCr_ = false;
    return keepOpen || (OutputWritesFile() && CloseFileHandle(handle));
}

FileHandle TZipCommon::CreateFileHandle(const std::string& fileName, FileAccess access,
                                        FileDisposition disposition) {
    const FileHandle handle = OpenFileHandle(fileName, access, disposition);
    // The failure is reported, but the invalid handle is still returned, so the caller has to test
    // it.
    if (handle == kInvalidHandle) ReportError(fileName, {}, "0", msgErrorOpeningFile);
    return handle;
}

FileHandle TZipCommon::CreateWriteFile(const std::string& fileName, bool overwrite) {
    // The qm:: prefix selects the free function; without it the member would call itself.
    const FileHandle handle = qm::CreateWriteFile(fileName, overwrite);
    if (handle == kInvalidHandle) ReportError(fileName, {}, "0", msgErrorOpeningFile);
    return handle;
}

FileHandle TZipCommon::OpenAppendFile(const std::string& fileName) {
    const FileHandle handle = qm::OpenAppendFile(fileName);
    if (handle == kInvalidHandle) ReportError(fileName, {}, "0", msgErrorOpeningFile);
    return handle;
}

// Keeps the folder and base of name and replaces the extension by the volume number. Build a name
// once per volume, because a number that wraps to 0 also moves VolumeLetter on.
std::string TZipCommon::BuildVolumeName(const std::string& name, int number) {
    if (name.empty() || number < 0) return {};
    const std::optional<TVolumeNaming> naming = ArchiveVolumeNaming(ArcType());
    if (naming && naming->OtherName) {
        std::string other = naming->OtherName(ArchiveFile(), number);
        if (!other.empty()) return other;
    }
    if (naming && naming->NumberLimit > 0) {
        // With a limit of 100, volume 100 becomes 0 and moves the letter on, and 101 becomes 1
        // under the new letter.
        number %= naming->NumberLimit;
        if (number == 0) ++VolumeLetter;
    }
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    // The search starts behind the last slash, so dots in folder names do not count, and it stops
    // at the first dot: "v1.0/set.a.zip" gives "v1.0/set".
    const size_t dot = name.find('.', fileStart);
    std::string out = name.substr(0, dot);
    out.push_back('.');
    if (number >= 100) return out + std::to_string(number);
    // Below 100 the number is padded to two digits behind the letter or '0': 7 gives ".007", or
    // ".a07" with the letter 'a', and 42 gives ".042".
    out.push_back(VolumeLetter ? VolumeLetter : '0');
    if (number < 10) out.push_back('0');
    return out + std::to_string(number);
}

// Asks the handler until the named volume exists. False means that the run cannot go on, and
// VolumeNumber then keeps its value.
bool TZipCommon::AskNextVolume(std::string& volumeName, int volumeID) {
    if (volumeID > 999) {
        ReportError(volumeName, {}, std::to_string(volumeID), msgMaximumVolumes);
        return false;
    }
    if (volumeName.empty()) {
        ReportError(volumeName, {}, std::to_string(volumeID), msgInvalidFileName);
        return false;
    }
    if (!OnNextVolume) {
        ReportError(volumeName, "OnNextVolumeFile", std::to_string(volumeID),
                    msgRequiredEventNotAssigned);
        return false;
    }
    std::error_code ec;
    if (fs::path(volumeName).parent_path().empty())
        volumeName = JoinPath(fs::current_path(ec).string(), volumeName);
    // The run ends for want of the volume, which is named.
    const auto missing = [&] {
        ReportError(volumeName, {}, std::to_string(volumeID), msgFileNotFound);
        *CancelPtr = true;
        return false;
    };
    for (int sameAnswers = 0;;) {
        // Preset to true, so a handler that leaves it alone ends the run instead of being asked
        // again.
        bool cancel = true;
        const std::string asked = volumeName;
        {
            TimerPause pause(Timer);
            OnNextVolume(*this, volumeName, std::to_string(volumeID), fs::exists(volumeName, ec),
                         cancel);
        }
        const bool exists = fs::exists(volumeName, ec);
        if (cancel) {
            if (!exists) return missing();
            SetCancel(true);
            return false;
        }
        if (exists) break;
        // Counts answers in a row that leave a missing name unchanged; a new name starts again at
        // 0. This ends the loop for a handler that keeps saying go on.
        sameAnswers = volumeName == asked ? sameAnswers + 1 : 0;
        if (sameAnswers == kSameAnswerLimit) return missing();
    }
    ++VolumeNumber;
    return true;
}

bool TZipCommon::OpenNextVolume(std::unique_ptr<TFileStream32>& stream, std::string& volumeName) {
    if (!OnNextVolume) return false;
    // The name is built before AskNextVolume raises VolumeNumber, so both work on the same number.
    volumeName = BuildVolumeName(volumeName, VolumeNumber);
    if (!AskNextVolume(volumeName, VolumeNumber)) return false;
    stream.reset();
    int error = 0;
    stream = std::make_unique<TFileStream32>(volumeName, error, fmOpenRead | fmShareDenyNone);
    // A failed open is reported and sets ArchiveSize to 0, but the result is still true.
    if (error != 0) {
        ReportError(ArchiveFile(), {}, "0", msgErrorOpeningFile);
        ArchiveSize = 0;
    } else {
        ArchiveSize = stream->GetSize();
    }
    return true;
}

void TZipCommon::DoProgress(double bytes, double archiveTotal, double fileSize) {
    try {
        const int byFile = PercentOfDouble(bytes, fileSize);
        // With a total of 1000 and 250 bytes left, the archive stands at 750 of 1000.
        const int byArchive = PercentOfDouble(archiveTotal - Counters.BytesLeft, archiveTotal);
        if (ProgressProc) ProgressProc(byFile, byArchive);
    } catch (...) {
        // A progress display never ends a run.
    }
}

void TZipCommon::ProgressPump(int byFile, int byArchive) {
    if (Pump) Pump->ProcessEvents();
    if (OnProgress)
        OnProgress(*this, static_cast<std::uint8_t>(byFile), static_cast<std::uint8_t>(byArchive));
}

void TZipCommon::TempFileProgress(TStream32& stream) {
    if (OnProgress)
        DoProgress(static_cast<double>(stream.GetPosition()), Counters.ArchiveTotal,
                   Counters.CurrentFileSize);
}

bool TZipCommon::PrepareDrive(const std::string& archiveName, const std::string& writeFolder) {
    TDiskCallbacks callbacks;
    if (OnDiskInDrvErr)
        callbacks.DiskNotReady = [this](bool& abort) {
            TimerPause pause(Timer);
            OnDiskInDrvErr(*this, abort);
        };
    if (OnDiskWriteProtectErr)
        callbacks.WriteProtected = [this](bool& abort) {
            TimerPause pause(Timer);
            OnDiskWriteProtectErr(*this, abort);
        };
    callbacks.ReportError = [this](const std::string& fileName, const std::string& extendedMsg,
                                   const std::string& volumeID, int code) {
        ReportError(fileName, extendedMsg, volumeID, code);
    };
    DiskManager.SetPrompt(Prompt);
    return DiskManager.PrepareDrive(archiveName, writeFolder, callbacks);
}

TEngineBusyGuard::TEngineBusyGuard() {
    // The former state is kept before the flag is set: an outer guard reads false, a nested one
    // reads true and is refused.
    refused_ = BusyFlag();
    BusyFlag() = true;
}

TEngineBusyGuard::~TEngineBusyGuard() {
    // A refused guard leaves the flag alone, because the outer guard still holds it.
    if (!refused_) BusyFlag() = false;
}

} // namespace qm
