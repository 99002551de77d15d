#include "archive/formats/tar/TarListerWalk.h"

#include "archive/core/DateTime.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/HeaderDamage.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/tar/TarReport.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qm {
namespace {

// The frame reads each entry's first block here; the step reads the entry's records
// itself.
using TarWalkState = std::array<std::uint8_t, kTarBlockSize>;

bool IsListedFile(char type) {
    return type == '\0' || type == '0' || type == '1' || type == '2' || type == 'S';
}

} // namespace

void PrepareTarWalk(TZipLister& l) {
    auto& block = l.WalkState.emplace<TarWalkState>();
    l.headerSize_ = block.size();
    l.header_ = block.data();
}

void TarWalkStep(TZipLister& l) {
    TarEntry entry;
    const TarRead read = ReadTarEntry(ListerReadAt(l), l.headerStart_, entry);
    if (!ReportTarRead(l, entry, read)) {
        l.EndWalk();
        return;
    }
    l.SetOutputName(entry.Name);
    if (l.OnReadFile) l.OnReadFile(l, l.Entry.FileName);
    l.position_ = entry.Next();
    if (!TarDataWhole(ListerReadAt(l), entry)) ReportHeaderError(l, entry.HeaderStart, msgUnexpectedEnd);
    std::string selected = l.Entry.FileName;
    if (!selected.empty() && selected.back() == '\\') selected.pop_back();
    if (!MatchesSpecList(selected, l.FileSpec, l.ExcludeSpec)) return;
    const bool folder = entry.IsFolder();
    if (folder ? !l.ShowEmptyDirs : !IsListedFile(entry.TypeFlag)) return;
    ++l.FileCount;
    const auto clamp = [](std::uint64_t value) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
    };
    const std::int64_t size = clamp(entry.RealSize());
    const std::int64_t packed = folder ? 0 : clamp(entry.Size);
    if (!folder) l.AddToTotals(static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(size));
    l.ReportEntry(entry.ExtentStart, [&](TArchiveEntry& e) {
        e.Date = UnixToDateTime(static_cast<std::int64_t>(
            std::min<std::uint64_t>(entry.ModTime(), std::numeric_limits<std::int32_t>::max())));
        e.PackedSize = packed;
        e.UnpackedSize = size;
        e.Crc = entry.Checksum();
        e.IsFolder = folder;
        e.MethodName = l.GetMethodName(0, 0);
        e.Attr = e.InternalAttr = folder ? faDirectory : 0;
    });
}

} // namespace qm
