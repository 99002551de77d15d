#include "archive/formats/zip/ZipDetect.h"

#include "archive/core/DetectFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {
namespace {

constexpr std::int64_t kBlock = 32768;
// The end record and the longest archive comment it may carry.
constexpr std::int64_t kEndSearchBytes = 22 + 65535;
constexpr int kLocalScanBlocks = 4;

bool IsLocalAt(const TDetectFile& file, std::int64_t offset) {
    std::uint32_t v = 0;
    bool enciphered = false;
    return file.Read32(offset, v) && ClassifyZipSignature(v, zrLocal, enciphered) == zrLocal;
}

// Finds the end record in the last bytes of the file, the directory it names and the
// local header of its first record; without a directory, the first local header in the
// first blocks. The offset of the directory or local header found, else 0.
std::int64_t DirectorySearch(TDetectFile& file) {
    TZipDetection& z = ZipDetection(file.Detail);
    z.HeaderState = 0;
    z.OffsetShift = 0;
    z.Zip64 = false;
    const std::int64_t size = file.Size();
    if (size <= 0) return 0;
    const std::int64_t block = std::min(kEndSearchBytes, size);
    const std::int64_t blockStart = size - block;
    const std::vector<std::uint8_t> tail = file.ReadBlock(blockStart, block);
    if (tail.size() < sizeof(TZipEndOfCentralDir)) return 0;
    std::int64_t found = -1;
    bool enciphered = false;
    for (std::int64_t i = static_cast<std::int64_t>(tail.size() - sizeof(TZipEndOfCentralDir));
         i >= 0; --i) {
        if (tail[static_cast<std::size_t>(i)] == 'P' &&
            ClassifyZipSignature(Le32(&tail[static_cast<std::size_t>(i)]), zrEnd, enciphered) ==
                zrEnd) {
            found = i;
            break;
        }
    }
    if (found < 0) return 0;
    std::memcpy(&z.EndRecord, &tail[static_cast<std::size_t>(found)], sizeof(TZipEndOfCentralDir));
    if (enciphered) DecipherZipHeader(file.Keys, &z.EndRecord, zrEnd);
    z.HeaderState |= 4;
    const std::int64_t endAt = blockStart + found;
    z.Zip64 = EndNeedsZip64(z.EndRecord);
    // Bytes put in front of an archive without moving its offsets: the directory ends
    // where the end record begins, and where it then begins tells their number.
    std::int64_t dirOffset = z.EndRecord.CentralDirOffset;
    TZipCentralHeader central{};
    const auto centralAt = [&](std::int64_t at) {
        return file.ReadAt(at, &central, sizeof central) == sizeof central &&
               ClassifyZipSignature(central.Signature, zrCentral, enciphered) == zrCentral;
    };
    bool isCentral = centralAt(dirOffset);
    const std::int64_t dirEnd = endAt - static_cast<std::int64_t>(z.EndRecord.CentralDirSize);
    if (!isCentral && !z.Zip64 && z.EndRecord.DiskNumber == 0 && dirEnd > dirOffset &&
        centralAt(dirEnd)) {
        isCentral = true;
        z.OffsetShift = dirEnd - dirOffset;
        dirOffset = dirEnd;
    }
    // An archive of no entries: its directory is the end record alone.
    if (!isCentral && !z.Zip64 && z.EndRecord.TotalEntries == 0 &&
        z.EndRecord.EntriesOnDisk == 0 && z.EndRecord.CentralDirSize == 0) {
        z.HeaderState |= 2 | 1;
        return endAt;
    }
    if (isCentral) {
        z.HeaderState |= 2;
        if (enciphered) DecipherZipHeader(file.Keys, &central, zrCentral);
        if (IsLocalAt(file, central.LocalHeaderOffset + z.OffsetShift)) z.HeaderState |= 1;
        return dirOffset;
    }
    for (int b = 0; b < kLocalScanBlocks; ++b) {
        const std::vector<std::uint8_t> data = file.ReadBlock(b * kBlock, kBlock);
        for (std::size_t i = 0; i + 4 <= data.size(); ++i) {
            if (data[i] == 'P' &&
                ClassifyZipSignature(Le32(&data[i]), zrLocal, enciphered) == zrLocal) {
                z.HeaderState = 1;
                return b * kBlock + static_cast<std::int64_t>(i);
            }
        }
        if (static_cast<std::int64_t>(data.size()) < kBlock) break;
    }
    return 0;
}

} // namespace

TZipDetection& ZipDetection(std::any& detail) {
    if (auto* z = std::any_cast<TZipDetection>(&detail)) return *z;
    return detail.emplace<TZipDetection>();
}

const TZipDetection& ZipDetection(const std::any& detail) {
    static const TZipDetection kNone;
    const auto* z = std::any_cast<TZipDetection>(&detail);
    return z ? *z : kNone;
}

TArcType ZipStubProbe(const TProbeInput& input) {
    // The stub's archive holds more than the signature.
    return input.Size > 4 && SignatureValue(input) == kZipLocalSig ? atZipExe : atNA;
}

TScanMatch ZipScanPattern(const TProbeInput& input) {
    if (input.Size < 8 || Le32(input.Data) != kZipLocalSig || Le32(input.Data + 4) == 0x003D0B74u)
        return {};
    return {ByPlace(input, atZip, atZipExe)};
}

TLocated LocateZip(TDetectFile& file, const TLocateRequest& request) {
    const TLocated match = request.Match;
    switch (request.Place) {
    case TDetectPlace::Head: {
        if (match.Type == atZipMV) return {atZipMV, DirectorySearch(file)};
        TLocated found{match.Type, DirectorySearch(file)};
        TZipDetection& z = ZipDetection(file.Detail);
        if ((z.HeaderState & 1) == 0 && found.Start == 0) {
            found.Start = request.At;
            z.HeaderState |= 1;
        }
        // The last volume of a spread archive may begin with an entry's local header.
        if ((z.HeaderState & 4) && z.EndRecord.DiskNumber != 0) found.Type = atZipMV;
        return found;
    }
    case TDetectPlace::ProgramStub:
        DirectorySearch(file);
        ZipDetection(file.Detail).HeaderState = 1;
        return match;
    case TDetectPlace::ProgramResource: {
        TLocated found = match;
        if (match.Type == atZipMV) found.Start = DirectorySearch(file);
        ZipDetection(file.Detail).HeaderState = 1;
        return found;
    }
    case TDetectPlace::ProgramImageEnd: {
        // A plain local header there is left to the directory search.
        std::uint32_t value = 0;
        if (file.Read32(request.At, value) && value == kZipLocalSig) return {};
        return {match.Type, match.Type == atZipMV ? DirectorySearch(file) : match.Start};
    }
    case TDetectPlace::ByteScan: {
        const std::int64_t dir = DirectorySearch(file);
        return {match.Type, dir > 0 ? dir : match.Start};
    }
    case TDetectPlace::Directory: {
        const std::int64_t dir = DirectorySearch(file);
        if (dir <= 0) return {};
        if (request.InProgram) return {atZipExe, dir};
        return {ZipDetection(file.Detail).EndRecord.DiskNumber == 0 ? atZip : atZipMV, dir};
    }
    }
    return match;
}

TArcType ZipTypeOnRemovableDisk(TArcType type, std::int64_t archiveStart) {
    return type == atZip && archiveStart == 0 ? atZipMV : atNA;
}

} // namespace qm
