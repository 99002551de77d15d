#include "archive/formats/tar/TarListerWalk.h"

#include "archive/core/DateTime.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/HeaderDamage.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/tar/TarHeader.h"
#include "archive/formats/tar/TarLinks.h"
#include "archive/formats/tar/TarReport.h"

#include <algorithm>
#include <any>
#include <array>
#include <limits>

namespace qm {
namespace {

// The frame reads each entry's first byte here; the step reads the entry's records
// itself. The frame walks while more than that byte is left: a last header that ends
// where the file does is still read.
// The files walked so far give a hard link the size of the copy it is extracted as.
struct TarWalkState {
    std::array<std::uint8_t, 1> First{};
    TarLinks Files;
};

// The size of the file the entry is extracted as, a hard link's that of its target;
// the entry is noted among the files walked.
std::uint64_t ExtractedSize(TZipLister& l, const TarEntry& entry, TarLinks& files) {
    if (entry.IsFolder()) return 0;
    if (!entry.IsHardLink()) {
        files.Written(entry.Name, entry.ExtentStart);
        return entry.RealSize();
    }
    TarEntry target;
    const auto at = files.Find(entry.LinkName);
    if (!at || ReadTarEntry(ListerReadAt(l), *at, target) != TarRead::Entry) return 0;
    files.Written(entry.Name, *at);
    return target.RealSize();
}

} // namespace

void PrepareTarWalk(TZipLister& l) {
    auto& state = l.WalkState.emplace<TarWalkState>();
    l.headerSize_ = state.First.size();
    l.header_ = state.First.data();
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
    auto& files = std::any_cast<TarWalkState&>(l.WalkState).Files;
    const std::uint64_t extracted = ExtractedSize(l, entry, files);
    std::string selected = l.Entry.FileName;
    if (!selected.empty() && selected.back() == '\\') selected.pop_back();
    if (!MatchesSpecList(selected, l.FileSpec, l.ExcludeSpec)) return;
    const bool folder = entry.IsFolder();
    // Every other member is extracted as a file, and listed as one.
    if (folder && !l.ShowEmptyDirs) return;
    ++l.FileCount;
    const auto clamp = [](std::uint64_t value) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
    };
    const std::int64_t size = clamp(extracted);
    const std::int64_t packed = folder ? 0 : clamp(entry.Size);
    if (!folder) l.AddToTotals(static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(size));
    l.ReportEntry(entry.ExtentStart, [&](TArchiveEntry& e) {
        e.Date = TarDateTime(entry.ModTime);
        e.PackedSize = packed;
        e.UnpackedSize = size;
        e.Crc = entry.Checksum();
        e.IsFolder = folder;
        e.MethodName = l.GetMethodName(0, 0);
        e.Attr = e.InternalAttr = folder ? faDirectory : 0;
    });
}

} // namespace qm
