/*
 * Reads the start of the text once, looks for its begin line and turns it into one entry. The
 * stored name goes to l.Entry and OnReadFile before NewEntry builds the entry. Both sizes are
 * those of the text itself, as nothing is decoded.
 */
#include "archive/formats/uu/UuListerWalk.h"

#include "archive/core/DateTime.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/uu/UuAlphabet.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace qm {
namespace {

constexpr std::int64_t kScanBytes = 32768;
constexpr std::size_t kMaxName = 255;

// The name of the first "begin" line of text (at its start or after a line feed).
std::optional<std::string> BeginName(std::string_view text) {
    for (std::size_t at = 0;;) {
        // At least three characters must remain, so a text that ends right after a line feed is
        // not tested there.
        if (at + 3 <= text.size() && IsUuBeginLine(text.substr(at)))
            return UuBeginName(text.substr(at)).substr(0, kMaxName);
        at = text.find('\n', at);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
    }
}

TDateTime FileDosDate(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return kDosDateFallback;
    return DosDateTimeToDateTime(DateTimeToDosDateTime(UnixToDateTime(st.st_mtime)));
}

} // namespace

void PrepareUuWalk(TZipLister& l) {
    std::vector<char> head(static_cast<std::size_t>(std::min(l.walkSize_, kScanBytes)));
    // Shrinks head to what was read, so the search never sees the zero bytes behind it.
    head.resize(l.ReadAt(0, head.data(), head.size()));
    const std::optional<std::string> name = BeginName({head.data(), head.size()});
    l.headerSize_ = 0;
    // Without a begin line no entry is reported and FileCount is left as it was.
    if (!name) return;
    l.Entry.FileName = *name;
    if (l.OnReadFile) l.OnReadFile(l, *name);
    TArchiveEntry entry = l.NewEntry(0);
    entry.Date = FileDosDate(l.ArchiveFile());
    entry.PackedSize = entry.UnpackedSize = l.walkSize_;
    entry.Attr = entry.InternalAttr = faArchive;
    l.TotalPackedSize = l.TotalUnpackedSize = static_cast<double>(l.walkSize_);
    l.FileCount = 1;
    l.Report(std::move(entry));
}

} // namespace qm
