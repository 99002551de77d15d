#include "archive/formats/tar/TarListerWalk.h"

#include "archive/core/DateTime.h"
#include "archive/core/EngineError.h"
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
#include <optional>

namespace qm {
namespace {

struct TarWalkState {
    // The frame reads each entry's first byte here; the step reads the entry's records
    // itself. The frame walks while more than that byte is left: a last header that
    // ends where the file does is still read.
    std::array<std::uint8_t, 1> First{};
    // The files walked so far, which give a hard link the size of the copy it is
    // extracted as.
    TarLinks Files;
};

// Where the entry lies whose data the entry's file holds (a hard link's target's, when
// it was walked before it); the entry is noted among the files walked.
std::optional<std::int64_t> NoteFile(const TarEntry& entry, TarLinks& files) {
    if (entry.IsFolder()) return std::nullopt;
    const std::optional<std::int64_t> at = entry.IsHardLink()
                                               ? files.Find(entry.LinkName)
                                               : std::optional<std::int64_t>(entry.ExtentStart);
    if (at) files.Written(entry.Name, *at);
    return at;
}

// The size of the file the entry is extracted as, a hard link's that of its target: a
// hard link whose target was not walked before it is reported, as its extraction fails.
std::uint64_t ExtractedSize(TZipLister& l, const TarEntry& entry,
                            std::optional<std::int64_t> contentAt) {
    if (!entry.IsHardLink()) return entry.RealSize();
    TarEntry target;
    if (contentAt && ReadTarEntry(ListerReadAt(l), *contentAt, target) == TarRead::Entry)
        return target.RealSize();
    l.ReportError(l.Entry.FileName, entry.LinkName, "0", msgFileNotFound);
    return 0;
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
    const auto contentAt = NoteFile(entry, std::any_cast<TarWalkState&>(l.WalkState).Files);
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
    const std::int64_t size = clamp(ExtractedSize(l, entry, contentAt));
    const std::int64_t packed = folder ? 0 : clamp(entry.Size);
    if (!folder) l.AddToTotals(packed, size);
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
