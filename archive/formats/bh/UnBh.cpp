/*
 * Extracts or tests BH archives in two passes. BhCollect walks the headers, keeps the offsets of
 * the entries that match the file specification and adds up their sizes; BhExtractAll then reads
 * each chosen header again into entry_ and passes it to BhExtractEntry. entry_ is the state shared
 * by the password check and the decoders, so it must hold the current header before they run.
 * Codec carries the running CRC and the cipher keys through an entry.
 */
#include "archive/formats/bh/UnBh.h"

#include "archive/core/Crc.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/ComponentCodecs.h"
#include "archive/formats/bh/BoundedStream.h"

#include <algorithm>

namespace qm {

using platform::FileHandle;
using platform::kInvalidHandle;

namespace {

constexpr std::int32_t kInflateBlock = 32768;
// Writers before this version enciphered the data with fresh keys and left stored
// data plain.
constexpr std::uint8_t kChainedKeysVersion = 3;

// BhDecode sends whatever is not 0, 1 or 3 to the inflater, so this test has to turn unknown
// methods away first.
bool IsDecodedMethod(std::uint8_t method) {
    return method == 0 || method == 1 || method == 2 || method == 3 || method == 8;
}

} // namespace

void TUnBh::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    const std::vector<std::int64_t> offsets = BhCollect(*archive);
    if (!offsets.empty()) BhExtractAll(*archive, offsets);
}

std::vector<std::int64_t> TUnBh::BhCollect(TFileStream32& archive) {
    std::vector<std::int64_t> offsets;
    const ReadAtFn readAt = StreamReadAt(archive);
    TBhHeader h;
    // Starting as End keeps a cancel before the first header from being reported as damage.
    HeaderRead read = HeaderRead::End;
    std::int64_t pos = ArchiveStart;
    for (; !GetCancel() && (read = BhReadHeader(readAt, pos, h)) == HeaderRead::Ok; pos = h.NextPos()) {
        if (!MatchesFileSpec(TranslateFileName(h.FileName, TranslateOemChar), FileSpec, ExcludeSpec,
                             RecurseDirs))
            continue;
        offsets.push_back(pos);
        TotalPackedSize += h.DataSize();
        TotalUnpackedSize += h.UnpackedSize;
        NoteFileDate(h.FileDate);
    }
    // Damage ends the walk but not the run: entries found before it are still returned for
    // extraction.
    if (const int message = HeaderReadMessage(read)) ReportHeaderError(*this, pos, message);
    return offsets;
}

void TUnBh::BhExtractAll(TFileStream32& archive, const std::vector<std::int64_t>& offsets) {
    // The totals count unpacked bytes, so skipped entries and failed ones must take their
    // UnpackedSize off as well.
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (const std::int64_t offset : offsets) {
        if (GetCancel() || BhReadHeader(readAt, offset, entry_) != HeaderRead::Ok) break;
        const std::string name = TranslateFileName(entry_.FileName, TranslateOemChar);
        StoredEntryName = Entry.FileName = name;
        if (OutputIsFile()) {
            // A folder entry's name ends with its separator; the folder is made without it.
            std::string output = name;
            while (entry_.IsFolder() && !output.empty() && (output.back() == '\\' || output.back() == '/'))
                output.pop_back();
            if (!SetOutputName(output)) continue;
        } else {
            OutputName = name;
        }
        // Method 2 is shown as 8 because both go through the same inflater.
        Entry.Method = entry_.Method == 2 ? 8 : entry_.Method;
        Entry.Encrypted = entry_.Encrypted();
        Entry.PackedSize = entry_.DataSize();
        Entry.UnpackedSize = entry_.UnpackedSize;
        Entry.Crc = entry_.FileCrc;
        Entry.Date = DosDateToDateTime(entry_.FileDate);
        BhExtractEntry(archive);
    }
}

void TUnBh::BhExtractEntry(TFileStream32& archive) {
    const TBhHeader& h = entry_;
    if (!BeginFile(h.IsFolder())) {
        SkipProgress(h.UnpackedSize);
        return;
    }
    if (h.IsFolder()) {
        // A folder has no data, so its CRC is 0 and is compared with the header like that of a
        // file.
        Codec.Crc32 = 0;
        if (OutputIsFile() && CreateStoredDirs && UseStoredDirs && !CreateStoredFolder(h.Attribute))
            ReportError(OutputName, {}, "0", msgErrorOpeningFile);
        CheckCrc(ckCrc32, h.FileCrc);
        return;
    }
    if (!IsDecodedMethod(h.Method)) {
        ReportError(Entry.FileName, {}, "0", msgUnsupportedMethod);
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc32);
        return;
    }
    archive.SetPosition(h.DataPos());
    // Comes before OpenOutput, so a wrong password does not open an output file.
    if (h.Encrypted() && !BhOpenEncrypted(archive)) return;
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc32);
        return;
    }
    Codec.Crc32 = kCrc32Start;
    bool decoded = false;
    try {
        decoded = BhDecode(archive, handle);
    } catch (const EngineError&) {
        // A write failure, already reported: the entry fails its check.
    }
    // Runs after a failed decode too, since the handle was opened and has to be finished either
    // way.
    FinishOutput(handle, h.Attribute, h.FileDate, Entry.FileName);
    if (decoded)
        CheckCrc(ckCrc32, h.FileCrc);
    else
        FailCheck(ckCrc32);
}

bool TUnBh::BhOpenEncrypted(TFileStream32& archive) {
    // While PasswordFailed is set, further encrypted entries are skipped without another password
    // check.
    if (!PasswordFailed && VerifyPassword(archive)) {
        // Checking the encryption header moves the keys on; for these older entries they are set
        // back to the password's starting keys.
        if (entry_.VersionMajor < kChainedKeysVersion) Codec.Keys.InitKeys(Password);
        return true;
    }
    PasswordFailed = true;
    --FileCount;
    ReportError(Entry.FileName, {}, "0", msgEntrySkippedPassword);
    SkipProgress(entry_.UnpackedSize);
    FailCheck(ckCrc32);
    return false;
}

bool TUnBh::CheckPassword(const TEncryptionHeader& header) {
    return CheckEncryptionHeader(Codec.Keys, header, entry_.Flags, entry_.FileCrc,
                                 static_cast<std::uint16_t>(entry_.FileDate & 0xFFFF), Password);
}

bool TUnBh::BhDecode(TFileStream32& archive, FileHandle handle) {
    const TBhHeader& h = entry_;
    const bool decrypt = h.Encrypted();
    CodecEntry entry{archive.Handle(), handle, h.DataSize(), h.UnpackedSize};
    switch (h.Method) {
    case 0:
        // With 100 packed and 80 unpacked bytes, 80 are written and the entry still fails, because
        // stored sizes must be equal.
        return UnStore(archive, handle, std::min(h.DataSize(), h.UnpackedSize),
                       decrypt && h.VersionMajor >= kChainedKeysVersion) == 0 &&
               h.DataSize() == h.UnpackedSize;
    case 1:
        return LzhDecodeEntry(*this, {kLzhBhMethod1, ckCrc32, decrypt}, entry) == CodecStatus::Done;
    case 3:
        return LzhDecodeEntry(*this, {kLzhBhMethod3, ckCrc32, decrypt}, entry) == CodecStatus::Done;
    default:
        return BhInflate(archive, handle);
    }
}

// Inflates in blocks until UnpackedSize bytes are out: 70000 bytes take at least three reads, of
// 32768, 32768 and 4464. Data that end earlier leave left above 0, which is reported as an error
// unless the user cancelled.
bool TUnBh::BhInflate(TFileStream32& archive, FileHandle handle) {
    const TBhHeader& h = entry_;
    // Without this bound, damaged data could make the inflater read on into the next entry's
    // header.
    TBoundedStream input(archive, h.DataSize());
    TCoderInfo info;
    info.Encrypted = h.Encrypted();
    info.Codec = &Codec;
    info.Cancel = CancelPtr;
    TDecompressStream inflater(input, kRawDeflateWindowBits, info);
    // The extra byte keeps the block from being empty when UnpackedSize is 0.
    std::vector<std::uint8_t> block(std::min<std::uint32_t>(h.UnpackedSize, kInflateBlock) + 1);
    std::uint32_t left = h.UnpackedSize;
    while (left > 0 && !GetCancel()) {
        if (Pump) Pump->ProcessEvents();
        const std::int32_t got = inflater.Read(
            block.data(), static_cast<std::int32_t>(std::min<std::uint32_t>(left, kInflateBlock)));
        if (got <= 0) break;
        DecryptAndWriteProc(handle, 1, got, ckCrc32, false, block.data());
        left -= static_cast<std::uint32_t>(got);
        // The run's total counts unpacked bytes: the bytes produced come off it.
        Counters.BytesLeft -= got;
        DoProgress(double(h.UnpackedSize - left), Counters.ArchiveTotal, double(h.UnpackedSize));
    }
    // What was not produced comes off too, so the entry lowers BytesLeft by its full UnpackedSize
    // even after an error.
    Counters.BytesLeft -= left;
    if (left > 0 && !GetCancel()) ReportError(Entry.FileName, {}, "0", msgDecompressionError);
    return left == 0;
}

} // namespace qm
