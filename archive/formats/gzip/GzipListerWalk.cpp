#include "archive/formats/gzip/GzipListerWalk.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/gzip/GzipHeader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace qm {
namespace {

// The frame reads the signature here, the part every file of the family has (a .Z of
// a few bytes has no more); the step reads the whole header itself.
using GzipWalkState = std::array<std::uint8_t, 2>;

TDateTime FileDate(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 ? UnixToDateTime(st.st_mtime) : kDosDateFallback;
}

// The unpacked size a listing shows: the trailer's, unless the data is too long to
// have come from that many bytes (no deflate encoder doubles its input), which is a
// size past 4 GiB counted modulo 2^32, or the last of several members' sizes; the
// packed size stands for it then.
std::int64_t ListedUnpackedSize(const GzipHeader& h, std::int64_t packed) {
    const std::int64_t data = packed - h.DataStart;
    const std::int64_t stored = h.UncompressedSize;
    return data <= 2 * stored + 1024 ? stored : std::max(stored, packed);
}

} // namespace

void PrepareGzipWalk(TZipLister& l) {
    auto& block = l.WalkState.emplace<GzipWalkState>();
    l.headerSize_ = block.size();
    l.header_ = block.data();
}

void GzipWalkStep(TZipLister& l) {
    GzipHeader h;
    const bool valid = ReadGzipFields(ListerReadAt(l), l.walkSize_, h);
    l.EndWalk();
    if (!valid) return;
    l.ArchiveSignature = h.Signature;
    std::int64_t packed = std::max<std::int64_t>(l.walkSize_ - 10, 0), unpacked = packed;
    if (h.IsGzip()) {
        packed = l.walkSize_ - 8 - h.ExtraLength;
        unpacked = ListedUnpackedSize(h, packed);
    }
    const std::string name = GzipEntryName(h, l.ArchiveFile());
    ++l.FileCount;
    if (l.OnReadFile) l.OnReadFile(l, name);
    l.AddToTotals(packed, unpacked);
    l.ReportEntry(l.headerStart_, [&](TArchiveEntry& e) {
        e.Date = h.IsGzip() ? UnixToDateTime(h.ModTime) : FileDate(l.ArchiveFile());
        e.PackedSize = packed;
        e.UnpackedSize = unpacked;
        e.Crc = h.IsGzip() ? h.Crc32 : 0;
        e.Encrypted = h.IsGzip() && (h.Flags & kGzipFlagPassword) != 0;
        const int attr = FileAttributes(l.ArchiveFile());
        e.Attr = e.InternalAttr = attr == 0x80 ? 0 : attr;
        e.Method = h.Method;
        e.MethodName = l.GetMethodName(h.Method, h.Flags);
        e.Ratio = CompressionRatio(packed, unpacked);
        e.FileName = DecodeArchiveName(l.ArcType(), name, {}, l.TranslateOemChar);
    });
}

} // namespace qm
