#include "archive/core/ArcDetect.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/PeResources.h"
#include "platform/PosixFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qm {

namespace {

constexpr std::int64_t kHeadBytes = 32767;
constexpr std::int64_t kBlock = 32768;
// The end record and the longest archive comment it may carry.
constexpr std::int64_t kEndSearchBytes = 22 + 65535;
constexpr int kLocalScanBlocks = 4;
constexpr int kByteScanBlocks = 6;
constexpr std::int64_t kStubScanStart = 17000;
constexpr std::int64_t kArcStubStart = 7716;
constexpr std::int64_t kUuTestBytes = 5000;

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The rows whose signatures are asked, in this order: lha's signature lies in the third
// and fourth bytes, so it is asked before those that look at the first two.
constexpr TArcType kSignatureOrder[] = {atBh,  atRar, atCab, atMsGZ, atLha, atArc,
                                        atGZip, atHA, atZip, atZoo,  atArj};

class Detector {
public:
    Detector(platform::FileHandle handle, std::int64_t size, TZipKeys& keys)
        : handle_(handle), size_(size), keys_(keys) {
        r_.ArchiveSize = size;
    }

    TDetectResult Run(const std::string& fileName);

private:
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
        if (offset < 0 || offset >= size_) return 0;
        count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
        if (platform::SeekFileHandle(handle_, offset, 0) != offset) return 0;
        const std::int64_t got =
            platform::ReadFileHandle(handle_, buffer, static_cast<std::int64_t>(count));
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
    std::vector<std::uint8_t> ReadBlock(std::int64_t offset, std::int64_t count) const {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        data.resize(ReadAt(offset, data.data(), data.size()));
        return data;
    }
    bool Read32(std::int64_t offset, std::uint32_t& value) const {
        std::uint8_t b[4];
        if (ReadAt(offset, b, 4) != 4) return false;
        value = Le32(b);
        return true;
    }
    bool IsLocalAt(std::int64_t offset) const {
        std::uint32_t v = 0;
        bool enciphered = false;
        return Read32(offset, v) && ClassifyZipSignature(v, zrLocal, enciphered) == zrLocal;
    }

    std::int64_t DirectorySearch();
    // The type in the table at offset, in stub mode; start is set to where it begins.
    TArcType LookupAt(std::int64_t offset, bool stubMode, std::int64_t& start);
    void ProgramPath(const std::vector<std::uint8_t>& head);
    void PlainPath(const std::vector<std::uint8_t>& head);
    bool ResourceRoute();
    void ByteScan(std::int64_t from);
    bool UuTest() const;
    bool TarTest();

    platform::FileHandle handle_;
    std::int64_t size_;
    TZipKeys& keys_;
    TDetectResult r_;
};

std::int64_t Detector::DirectorySearch() {
    r_.HeaderState = 0;
    r_.OffsetShift = 0;
    r_.Zip64 = false;
    if (size_ <= 0) return 0;
    const std::int64_t block = std::min(kEndSearchBytes, size_);
    const std::int64_t blockStart = size_ - block;
    const std::vector<std::uint8_t> tail = ReadBlock(blockStart, block);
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
    std::memcpy(&r_.EndRecord, &tail[static_cast<std::size_t>(found)], sizeof(TZipEndOfCentralDir));
    if (enciphered) DecipherZipHeader(keys_, &r_.EndRecord, zrEnd);
    r_.HeaderState |= 4;
    const std::int64_t endAt = blockStart + found;
    r_.Zip64 = EndNeedsZip64(r_.EndRecord);
    // Bytes put in front of an archive without moving its offsets: the directory ends
    // where the end record begins, and where it then begins tells their number.
    std::int64_t dirOffset = r_.EndRecord.CentralDirOffset;
    TZipCentralHeader central{};
    const auto centralAt = [&](std::int64_t at) {
        return ReadAt(at, &central, sizeof central) == sizeof central &&
               ClassifyZipSignature(central.Signature, zrCentral, enciphered) == zrCentral;
    };
    bool isCentral = centralAt(dirOffset);
    const std::int64_t dirEnd = endAt - static_cast<std::int64_t>(r_.EndRecord.CentralDirSize);
    if (!isCentral && !r_.Zip64 && r_.EndRecord.DiskNumber == 0 && dirEnd > dirOffset &&
        centralAt(dirEnd)) {
        isCentral = true;
        r_.OffsetShift = dirEnd - dirOffset;
        dirOffset = dirEnd;
    }
    if (isCentral) {
        r_.HeaderState |= 2;
        if (enciphered) DecipherZipHeader(keys_, &central, zrCentral);
        if (IsLocalAt(central.LocalHeaderOffset + r_.OffsetShift)) r_.HeaderState |= 1;
        return dirOffset;
    }
    for (int b = 0; b < kLocalScanBlocks; ++b) {
        const std::vector<std::uint8_t> data = ReadBlock(b * kBlock, kBlock);
        for (std::size_t i = 0; i + 4 <= data.size(); ++i) {
            if (data[i] == 'P' &&
                ClassifyZipSignature(Le32(&data[i]), zrLocal, enciphered) == zrLocal) {
                r_.HeaderState = 1;
                return b * kBlock + static_cast<std::int64_t>(i);
            }
        }
        if (static_cast<std::int64_t>(data.size()) < kBlock) break;
    }
    return 0;
}

TArcType Detector::LookupAt(std::int64_t offset, bool stubMode, std::int64_t& start) {
    std::uint32_t value = 0;
    if (!Read32(offset, value)) return atNA;
    start = offset;
    const TArcType type = SignatureType(value, stubMode, start);
    if (type == atZipMV) start = DirectorySearch();
    return type;
}

bool Detector::ResourceRoute() {
    const TReadAtProc readAt = [this](std::uint64_t offset, void* buffer, std::size_t count) {
        return ReadAt(static_cast<std::int64_t>(offset), buffer, count);
    };
    for (std::uint32_t id = 1; id <= 4; ++id) {
        std::optional<std::string> text =
            PeStringResource(readAt, static_cast<std::uint64_t>(size_), id);
        if (!text) return false;
        // The program reads each string into a buffer of six characters.
        if (text->size() > 5) text->resize(5);
        if (text->empty() ||
            !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        const std::int64_t offset = std::stoll(*text);
        if (offset >= size_) return false;
        std::int64_t start = offset;
        const TArcType type = LookupAt(offset, true, start);
        if (type != atNA) {
            r_.Type = type;
            r_.ArchiveStart = start;
            r_.HeaderState = 1;
            return true;
        }
    }
    return false;
}

void Detector::ProgramPath(const std::vector<std::uint8_t>& head) {
    std::uint8_t two[2];
    if (size_ > kArcStubStart && ReadAt(kArcStubStart, two, 2) == 2 && two[0] == 0x1A &&
        two[1] == 0x09) {
        r_.Type = atArcExe;
        r_.ArchiveStart = kArcStubStart;
        return;
    }
    for (const auto& [minSize, at] :
         {std::pair<std::int64_t, std::int64_t>{7616, 7612}, {25665, 25661}}) {
        std::uint32_t v = 0;
        if (size_ > minSize && Read32(at, v) && v == kZipLocalSig) {
            DirectorySearch();
            r_.Type = atZipExe;
            r_.ArchiveStart = at;
            r_.HeaderState = 1;
            return;
        }
    }
    if (ResourceRoute()) return;
    // The end of the DOS image named by the MZ header.
    const std::int64_t lastPage = head[2] | (head[3] << 8);
    const std::int64_t pages = head[4] | (head[5] << 8);
    const std::int64_t imageEnd = (pages - 1) * 512 + lastPage;
    std::uint8_t four[4];
    if (imageEnd > 0 && ReadAt(imageEnd, four, 4) == 4) {
        const std::int64_t start = four[2] == 0x60 && four[3] == 0xEA ? imageEnd + 2 : imageEnd;
        std::uint32_t v = 0;
        if (start + 5 < size_ && Read32(start, v) && v != kZipLocalSig) {
            std::int64_t found = start;
            const TArcType type = LookupAt(start, true, found);
            if (IsArcValid(type)) {
                r_.Type = type;
                r_.ArchiveStart = found;
                return;
            }
        }
    }
    r_.EndRecord.Signature = 0;
    const std::int64_t dir = DirectorySearch();
    if (dir > 0) {
        r_.Type = atZipExe;
        r_.ArchiveStart = dir;
        return;
    }
    ByteScan(kStubScanStart);
}

void Detector::ByteScan(std::int64_t from) {
    r_.Type = atNA;
    r_.ArchiveStart = 0;
    if (from >= size_) return;
    const bool stub = from > 0;
    for (int b = 0; b < kByteScanBlocks; ++b) {
        const std::int64_t blockAt = from + b * kBlock;
        const std::vector<std::uint8_t> data = ReadBlock(blockAt, kBlock);
        if (data.empty()) return;
        const std::size_t n = data.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = &data[i];
            const std::int64_t at = blockAt + static_cast<std::int64_t>(i);
            TArcType type = atNA;
            std::int64_t start = at;
            if (p[0] == '*' && i + 5 <= n && std::memcmp(p + 1, "*ACE", 4) == 0) {
                type = stub ? atAceExe : atAce;
                start = at - 7;
            } else if (p[0] == '-' && i + 5 <= n && p[1] == 'l' && p[2] == 'h' && p[4] == '-') {
                type = stub ? atLhaExe : atLha;
                start = at - 2;
            } else if (i + 8 <= n && Le32(p) == SignatureOf("BH\x05\x07") && Le32(p + 4) != 0x84C3940Fu) {
                type = stub ? atBhExe : atBh;
            } else if (i + 8 <= n && Le32(p) == kZipLocalSig && Le32(p + 4) != 0x003D0B74u) {
                type = stub ? atZipExe : atZip;
                const std::int64_t dir = DirectorySearch();
                start = dir > 0 ? dir : at;
            } else if (i + 4 <= n && Le32(p) == SignatureOf("Rar!")) {
                type = stub ? atRarExe : atRar;
            }
            if (type != atNA && start >= 0) {
                r_.Type = type;
                r_.ArchiveStart = start;
                return;
            }
        }
        if (static_cast<std::int64_t>(n) < kBlock) return;
    }
}

bool Detector::UuTest() const {
    const std::vector<std::uint8_t> data = ReadBlock(0, kUuTestBytes);
    return ProbeArchiveFormat(atUUE, {data.data(), data.size()});
}

bool Detector::TarTest() {
    if (size_ <= 512) return false;
    std::vector<std::uint8_t> block = ReadBlock(0, 512);
    std::int64_t start = 0;
    // A volume label starts the archive, which may hold nothing else.
    bool label = false;
    if (block.size() == 512 && block[156] == 'V') {
        label = ProbeArchiveFormat(atTar, {block.data(), block.size()});
        block = ReadBlock(512, 512);
        start = 512;
    }
    if (!label && (block.size() != 512 || !ProbeArchiveFormat(atTar, {block.data(), block.size()})))
        return false;
    r_.Type = atTar;
    r_.ArchiveStart = start;
    return true;
}

void Detector::PlainPath(const std::vector<std::uint8_t>& head) {
    std::size_t first = 0;
    while (first < head.size() && head[first] == 0)
        ++first;
    std::uint8_t four[4] = {};
    std::memcpy(four, head.data() + first, std::min<std::size_t>(4, head.size() - first));
    std::int64_t start = static_cast<std::int64_t>(first);
    TArcType type = SignatureType(Le32(four), false, start);
    const bool aceMark = ProbeArchiveFormat(atAce, {head.data(), head.size()});
    if (type == atUnknown) {
        r_.Type = atUnknown;
        return;
    }
    if (type == atZip) {
        start = DirectorySearch();
        if ((r_.HeaderState & 1) == 0 && start == 0) {
            start = static_cast<std::int64_t>(first);
            r_.HeaderState |= 1;
        }
        // The last volume of a spread archive may begin with an entry's local header.
        if ((r_.HeaderState & 4) && r_.EndRecord.DiskNumber != 0) type = atZipMV;
    } else if (type == atZipMV) {
        start = DirectorySearch();
    } else if (IsArcValid(type) && aceMark) {
        type = atAce;
        start = 0;
    }
    r_.Type = type;
    r_.ArchiveStart = start;
    if (IsArcValid(type)) return;
    r_.ArchiveStart = 0;
    if (aceMark) {
        r_.Type = atAce;
    } else if (UuTest()) {
        r_.Type = atUUE;
    } else if (!TarTest()) {
        const std::int64_t dir = DirectorySearch();
        if (dir > 0) {
            r_.Type = r_.EndRecord.DiskNumber == 0 ? atZip : atZipMV;
            r_.ArchiveStart = dir;
        }
    }
}

TDetectResult Detector::Run(const std::string& fileName) {
    if (size_ < 20) {
        // A .Z file of a few bytes is whole: its header is 3 bytes.
        const std::vector<std::uint8_t> head = ReadBlock(0, 3);
        if (head.size() == 3 && head[0] == 0x1F && head[1] == 0x9D) r_.Type = atGZip;
        return r_;
    }
    const std::vector<std::uint8_t> head = ReadBlock(0, kHeadBytes);
    if (head.size() < 20) return r_;
    if (head[0] == 'M' && head[1] == 'Z')
        ProgramPath(head);
    else
        PlainPath(head);
    if (r_.Type == atZip &&
        platform::ToLowerAscii(std::filesystem::path(fileName).extension().string()) == ".jar")
        r_.Type = atJar;
    return r_;
}

} // namespace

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
    letter = ext[0];
    // At most nine digits are taken, so the value stays an int.
    const std::string tail = ext.substr(std::max(digits, ext.size() > 9 ? ext.size() - 9 : 0));
    number = std::stoi(tail) + 1;
    return true;
}

TDetectResult DetectArchive(const std::string& fileName, TZipKeys& keys) {
    if (fileName.empty()) return {};
    const platform::FileHandle handle = platform::OpenFileHandle(
        fileName, platform::FileAccess::Read, platform::FileDisposition::OpenExisting);
    if (handle == platform::kInvalidHandle) return {};
    TDetectResult result;
    try {
        const std::int64_t size = platform::FileHandleSize(handle);
        if (size >= 0) result = Detector(handle, size, keys).Run(fileName);
    } catch (const std::exception&) {
        result = {};
    }
    platform::CloseFileHandle(handle);
    return result;
}

} // namespace qm
