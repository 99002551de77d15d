/*
 * Finds which archive type a file holds and the offset where the archive begins, by asking the
 * rows of the format table in fixed orders. DetectArchive opens the file and hands it to a
 * Detector, which sends files under 20 bytes to the rows' short-file checks, files starting with
 * MZ down the program path and the rest down the plain path. Each path goes from cheap signature
 * checks to wider searches and leaves its answer in one shared result. A signature match is mostly
 * provisional: the row's own Locate may change its type and start or reject it. LocateArchive
 * skips all this and asks a single row.
 */
#include "archive/core/ArcDetect.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/DetectFile.h"
#include "archive/core/FileHandles.h"
#include "archive/core/PeResources.h"
#include "platform/PosixFile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qm {

namespace {

constexpr std::int64_t kHeadBytes = 32767;
constexpr std::int64_t kBlock = 32768;
// With blocks of 32768 bytes the scan covers at most 196608 bytes, so from 17000 it ends at
// 213608.
constexpr int kByteScanBlocks = 6;
constexpr std::int64_t kStubScanStart = 17000;
constexpr std::int64_t kUuTestBytes = 5000;
constexpr std::size_t kStubProbeBytes = 8;

// The rows whose signatures are asked, in this order: lha's signature lies in the third
// and fourth bytes, so it is asked before those that look at the first two. Stub
// places and short files are asked in the same order.
constexpr TArcType kSignatureOrder[] = {atBh,  atRar, atCab, atMsGZ, atLha, atArc,
                                        atGZip, atHA, atZip, atZoo,  atArj};
// The rows asked, in this order, to find an archive by themselves where nothing matched.
constexpr TArcType kSearchOrder[] = {atTar, atZip};
// The rows whose byte patterns the scan looks for at each position.
constexpr TArcType kScanOrder[] = {atAce, atLha, atBh, atZip, atRar};

// Serves one file and one Run: the paths write into r_, and Run finally moves Detail out of the
// file object.
class Detector {
public:
    explicit Detector(TDetectFile& file) : file_(file), size_(file.Size()) {
        // Set before any path runs, so every result of Run carries the size, even when no type is
        // found.
        r_.ArchiveSize = size_;
    }

    TDetectResult Run(const std::string& fileName);

private:
    std::vector<std::uint8_t> ReadBlock(std::int64_t offset, std::int64_t count) const {
        return file_.ReadBlock(offset, count);
    }

    // What the row of match.Type settles on for a match at place; the match as it
    // stands for a row without a search of its own.
    TLocated Locate(TDetectPlace place, TLocated match, std::int64_t at, bool inProgram);
    // The rows' own searches where nothing matched; the first that finds an archive.
    TLocated SearchRows(bool inProgram);
    // The type in the table at offset, in stub mode, as the row settles it at place.
    TLocated LookupAt(std::int64_t offset, TDetectPlace place);
    bool StubPlaces();
    void ProgramPath(const std::vector<std::uint8_t>& head);
    void PlainPath(const std::vector<std::uint8_t>& head);
    bool ResourceRoute();
    void ByteScan(std::int64_t from);
    bool UuTest() const;

    TDetectFile& file_;
    std::int64_t size_;
    TDetectResult r_;
};

TLocated Detector::Locate(TDetectPlace place, TLocated match, std::int64_t at, bool inProgram) {
    const TArchiveFormat* row = FindArchiveFormat(match.Type);
    // A type without a row, or a row without Locate, keeps its match; otherwise the row's answer
    // replaces it and may be atNA.
    if (!row || !row->Locate) return match;
    return row->Locate(file_, {place, match, at, inProgram});
}

TLocated Detector::SearchRows(bool inProgram) {
    for (const TArcType type : kSearchOrder) {
        const TArchiveFormat* row = FindArchiveFormat(type);
        if (!row || !row->Locate) continue;
        // No match exists yet, so the row gets an empty one and offset 0 and has to find the
        // archive by itself.
        const TLocated found = row->Locate(file_, {TDetectPlace::Directory, {}, 0, inProgram});
        if (found.Type != atNA) return found;
    }
    return {};
}

TLocated Detector::LookupAt(std::int64_t offset, TDetectPlace place) {
    std::uint32_t value = 0;
    if (!file_.Read32(offset, value)) return {};
    // SignatureType overwrites start only for a signature with a fixed start, so it must hold the
    // offset beforehand.
    std::int64_t start = offset;
    const TArcType type = SignatureType(value, true, start);
    return Locate(place, {type, start}, offset, true);
}

// Tries string resources 1 to 4 as decimal offsets of the archive. A string that is missing, not
// all digits or points past the end gives up the whole route; only an offset where nothing is
// recognised moves on to the next id.
bool Detector::ResourceRoute() {
    const TReadAtProc readAt = [this](std::uint64_t offset, void* buffer, std::size_t count) {
        return file_.ReadAt(static_cast<std::int64_t>(offset), buffer, count);
    };
    for (std::uint32_t id = 1; id <= 4; ++id) {
        std::optional<std::string> text =
            PeStringResource(readAt, static_cast<std::uint64_t>(size_), id);
        if (!text) return false;
        // The program reads each string into a buffer of six characters.
        if (text->size() > 5) text->resize(5);
        // Digits only, and at most five of them, so stoll below can neither throw nor exceed
        // 99999.
        if (text->empty() ||
            !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const std::int64_t offset = std::stoll(*text);
        if (offset >= size_) return false;
        const TLocated found = LookupAt(offset, TDetectPlace::ProgramResource);
        if (found.Type != atNA) {
            r_.Type = found.Type;
            r_.ArchiveStart = found.Start;
            return true;
        }
    }
    return false;
}

// Asks each row's probe at that row's own fixed offsets. The first probe that answers ends the
// search with true, whatever type Locate then settles on, so the order of the rows decides between
// several hits.
bool Detector::StubPlaces() {
    for (const TArcType rowType : kSignatureOrder) {
        const TArchiveFormat* row = FindArchiveFormat(rowType);
        if (!row || !row->StubProbe) continue;
        for (const std::int64_t at : row->StubStarts) {
            std::uint8_t bytes[kStubProbeBytes];
            const std::size_t got = file_.ReadAt(at, bytes, sizeof bytes);
            // The probe gets the count really read, since an offset near the end of the file may
            // yield fewer than eight bytes.
            const TArcType type = row->StubProbe({bytes, got, true});
            if (type == atNA) continue;
            const TLocated found = Locate(TDetectPlace::ProgramStub, {type, at}, at, true);
            r_.Type = found.Type;
            r_.ArchiveStart = found.Start;
            return true;
        }
    }
    return false;
}

// Goes from exact places to guesses: fixed stub offsets, resource strings, the end of the DOS
// image, the rows' own searches, then the byte scan. Needs at least six bytes in head, which Run
// ensures.
void Detector::ProgramPath(const std::vector<std::uint8_t>& head) {
    if (StubPlaces() || ResourceRoute()) return;
    // The end of the DOS image named by the MZ header.
    const std::int64_t lastPage = head[2] | (head[3] << 8);
    const std::int64_t pages = head[4] | (head[5] << 8);
    // The last page counts only its used bytes: 3 pages with 100 in the last give 2 * 512 + 100 =
    // 1124. A page count of 0 can make this negative, hence the test for a positive value below.
    const std::int64_t imageEnd = (pages - 1) * 512 + lastPage;
    std::uint8_t four[4];
    if (imageEnd > 0 && file_.ReadAt(imageEnd, four, 4) == 4) {
        // These two bytes lying two past the image end move the start there, from 1124 to 1126 in
        // the example.
        const std::int64_t start = four[2] == 0x60 && four[3] == 0xEA ? imageEnd + 2 : imageEnd;
        // At least six bytes must remain from start on, otherwise the place counts as empty.
        const TLocated found =
            start + 5 < size_ ? LookupAt(start, TDetectPlace::ProgramImageEnd) : TLocated{};
        // Stricter than the atNA tests elsewhere: a type that is recognised but not valid falls
        // through to the searches below.
        if (IsArcValid(found.Type)) {
            r_.Type = found.Type;
            r_.ArchiveStart = found.Start;
            return;
        }
    }
    const TLocated found = SearchRows(true);
    if (found.Type != atNA) {
        r_.Type = found.Type;
        r_.ArchiveStart = found.Start;
        return;
    }
    ByteScan(kStubScanStart);
}

// Tries the row patterns at every byte of up to six consecutive blocks and takes the first match
// that Locate confirms. The result is cleared first, so a scan without success leaves atNA and
// start 0.
void Detector::ByteScan(std::int64_t from) {
    r_.Type = atNA;
    r_.ArchiveStart = 0;
    if (from >= size_) return;
    const bool stub = from > 0;
    std::vector<const TArchiveFormat*> rows;
    for (const TArcType type : kScanOrder)
        if (const TArchiveFormat* row = FindArchiveFormat(type); row && row->ScanPattern)
            rows.push_back(row);
    for (int b = 0; b < kByteScanBlocks; ++b) {
        const std::int64_t blockAt = from + b * kBlock;
        const std::vector<std::uint8_t> data = ReadBlock(blockAt, kBlock);
        if (data.empty()) return;
        const std::size_t n = data.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t at = blockAt + static_cast<std::int64_t>(i);
            for (const TArchiveFormat* row : rows) {
                // The pattern sees only the rest of the current block, n - i bytes, and must keep
                // within that count.
                const TScanMatch match = row->ScanPattern({&data[i], n - i, stub});
                if (match.Type == atNA) continue;
                // A pattern may lie inside the header: one found at 20007 with StartsBefore 7
                // gives a start of 20000.
                const TLocated found =
                    Locate(TDetectPlace::ByteScan, {match.Type, at - match.StartsBefore}, at, stub);
                if (found.Type != atNA && found.Start >= 0) {
                    r_.Type = found.Type;
                    r_.ArchiveStart = found.Start;
                    return;
                }
                // The first row whose pattern matches claims the position; if Locate turned it
                // down, the scan goes on at the next byte without asking the remaining rows here.
                break;
            }
        }
        // A short block means the end of the file was reached.
        if (static_cast<std::int64_t>(n) < kBlock) return;
    }
}

bool Detector::UuTest() const {
    const std::vector<std::uint8_t> data = ReadBlock(0, kUuTestBytes);
    return ProbeArchiveFormat(atUUE, {data.data(), data.size()});
}

// Detects by the first four bytes after any leading zeros, with the ACE probe over the whole head
// as a second opinion. Only when that gives no valid type do the UUE test and the rows' own
// searches follow.
void Detector::PlainPath(const std::vector<std::uint8_t>& head) {
    std::size_t first = 0;
    while (first < head.size() && head[first] == 0)
        ++first;
    std::uint8_t four[4] = {};
    // If head is all zeros nothing is copied and four stays zero; the min also keeps the copy
    // inside head when fewer than four bytes are left.
    std::memcpy(four, head.data() + first, std::min<std::size_t>(4, head.size() - first));
    std::int64_t start = static_cast<std::int64_t>(first);
    TArcType type = SignatureType(Le32(four), false, start);
    const bool aceMark = ProbeArchiveFormat(atAce, {head.data(), head.size()});
    // This verdict is final: no fallback below is tried for it.
    if (type == atUnknown) {
        r_.Type = atUnknown;
        return;
    }
    // A row with its own Locate has the last word on its match, so the ACE mark overrides only
    // valid types whose rows have none.
    if (const TArchiveFormat* row = FindArchiveFormat(type); row && row->Locate) {
        const TLocated found = Locate(TDetectPlace::Head, {type, start},
                                      static_cast<std::int64_t>(first), false);
        type = found.Type;
        start = found.Start;
    } else if (IsArcValid(type) && aceMark) {
        type = atAce;
        start = 0;
    }
    r_.Type = type;
    r_.ArchiveStart = start;
    if (IsArcValid(type)) return;
    // The start belonged to a rejected match. The type set above stays unless one of the fallbacks
    // replaces it.
    r_.ArchiveStart = 0;
    if (aceMark) {
        r_.Type = atAce;
    } else if (UuTest()) {
        r_.Type = atUUE;
    } else {
        const TLocated found = SearchRows(false);
        if (found.Type != atNA) {
            r_.Type = found.Type;
            r_.ArchiveStart = found.Start;
        }
    }
}

// Picks the path by size and first bytes, then lets the extension refine the type. Files under 20
// bytes return early, without the extension step or Detail.
TDetectResult Detector::Run(const std::string& fileName) {
    if (size_ < 20) {
        const std::vector<std::uint8_t> head = ReadBlock(0, size_);
        for (const TArcType rowType : kSignatureOrder) {
            const TArchiveFormat* row = FindArchiveFormat(rowType);
            if (!row || !row->ShortFile) continue;
            r_.Type = row->ShortFile({head.data(), head.size()});
            if (r_.Type != atNA) break;
        }
        return r_;
    }
    const std::vector<std::uint8_t> head = ReadBlock(0, kHeadBytes);
    // The read may fall short of the reported size; the paths index into head without further
    // checks.
    if (head.size() < 20) return r_;
    if (head[0] == 'M' && head[1] == 'Z')
        ProgramPath(head);
    else
        PlainPath(head);
    // A type the file's extension names instead of the one detected.
    const TArcTypeInfo* named =
        FindArcTypeByExtension(std::filesystem::path(fileName).extension().string(), 0);
    // The extension cannot impose a type on its own: it counts only if the detected type is
    // exactly the one that its table entry refines.
    if (named && named->NamedFrom != atNA && named->NamedFrom == r_.Type) r_.Type = named->Type;
    r_.Detail = std::move(file_.Detail);
    return r_;
}

} // namespace

// Takes value with the file's first byte lowest, so 0x04034B50 is tested as 50 4B 03 04. The first
// row that matches wins. fixedStart is written only when the match names a start, so callers
// preset it with their own offset.
TArcType SignatureType(std::uint32_t value, bool stubMode, std::int64_t& fixedStart) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16),
                                   static_cast<std::uint8_t>(value >> 24)};
    const TProbeInput input{bytes, sizeof bytes, stubMode};
    for (const TArcType type : kSignatureOrder) {
        const TSignatureMatch match = MatchArchiveSignature(type, input);
        if (match.Type == atNA) continue;
        if (match.FixedStart >= 0) fixedStart = match.FixedStart;
        return match.Type;
    }
    return atNA;
}

// Derives the letter and number of the next volume from the file's extension. For x.c07 the letter
// is c and the number 7 + 1 = 8; x.ace has no trailing digits and takes the table's letter and
// first number. Returns false, with both outputs untouched, for a type without volume naming.
bool VolumeNaming(TArcType type, const std::string& fileName, char& letter, int& number) {
    const std::optional<TVolumeNaming> naming = ArchiveVolumeNaming(type);
    if (!naming) return false;
    letter = naming->Letter;
    const std::string defaultExt = naming->DefaultExtension;
    std::string ext = std::filesystem::path(fileName).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.empty()) ext = defaultExt;
    std::size_t digits = ext.size();
    while (digits > 0 && ext[digits - 1] >= '0' && ext[digits - 1] <= '9')
        --digits;
    if (digits == ext.size()) {
        // Volume names follow the case of the archive's extension (x.ace: x.c00).
        if (!std::filesystem::path(fileName).extension().empty())
            letter = static_cast<char>(std::isupper(static_cast<unsigned char>(ext[0]))
                                           ? std::toupper(letter)
                                           : std::tolower(letter));
        number = naming->FirstNumber;
        return true;
    }
    // Whatever character leads the extension is taken, so 001 gives the letter 0 and the number 2.
    letter = ext[0];
    // At most nine digits are taken, so the value stays an int.
    const std::string tail = ext.substr(std::max(digits, ext.size() > 9 ? ext.size() - 9 : 0));
    number = std::stoi(tail) + 1;
    return true;
}

namespace {

// What look finds in the named file opened for detection; nothing when it cannot be
// opened or look fails.
template <typename Look>
TDetectResult LookInFile(const std::string& fileName, TZipKeys& keys, Look look) {
    if (fileName.empty()) return {};
    const platform::FileHandle handle = OpenRegularForRead(fileName);
    if (handle == platform::kInvalidHandle) return {};
    TDetectResult result;
    // A standard exception from look must not escape, or the handle would stay open; it turns into
    // an empty result instead.
    try {
        const std::int64_t size = platform::FileHandleSize(handle);
        if (size >= 0) {
            // Scoped to this block, so the file object is gone before its handle is closed below.
            TDetectFile file(handle, size, keys);
            result = look(file);
        }
    } catch (const std::exception&) {
        result = {};
    }
    platform::CloseFileHandle(handle);
    return result;
}

} // namespace

TDetectResult DetectArchive(const std::string& fileName, TZipKeys& keys) {
    return LookInFile(fileName, keys,
                      [&](TDetectFile& file) { return Detector(file).Run(fileName); });
}

// Asks only the given row, with no signature check or extension step. ArchiveSize is filled in
// even when the row finds nothing, while a row without Locate gives an empty result and the file
// is not opened.
TDetectResult LocateArchive(const std::string& fileName, TArcType rowType, TZipKeys& keys) {
    const TArchiveFormat* row = FindArchiveFormat(rowType);
    if (!row || !row->Locate) return {};
    return LookInFile(fileName, keys, [&](TDetectFile& file) {
        const TLocated found = row->Locate(file, {TDetectPlace::Directory, {}, 0, false});
        TDetectResult result;
        result.Type = found.Type;
        result.ArchiveSize = file.Size();
        result.ArchiveStart = found.Start;
        // Moved out only after Locate has run, because the file object ends with LookInFile.
        result.Detail = std::move(file.Detail);
        return result;
    });
}

} // namespace qm
