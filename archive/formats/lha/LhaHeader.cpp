#include "archive/formats/lha/LhaHeader.h"

#include "archive/core/EngineNames.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::uint8_t kExtName = 1;
constexpr std::uint8_t kExtFolder = 2;
constexpr std::size_t kLevel2FixedSize = 26;
constexpr std::size_t kExtMinSize = 3;

std::string UpToZero(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

bool ReadBytes(const ReadAtFn& readAt, std::int64_t offset, std::size_t count, std::string& out) {
    out.resize(count);
    return readAt(offset, out.data(), count) == count;
}

// Reads the chain of extended headers that begins at pos with the size next and
// must end by limit; false when it runs past limit or the file.
bool ReadExtChain(const ReadAtFn& readAt, std::int64_t pos, std::uint16_t next, std::int64_t limit,
                  TLhaHeader& h, std::int64_t& end) {
    std::string buf;
    while (next != 0) {
        if (next < kExtMinSize || pos + next > limit || !ReadBytes(readAt, pos, next, buf))
            return false;
        TLhaExtHeader e{static_cast<std::uint8_t>(buf[0]), buf.substr(1, next - kExtMinSize)};
        if (e.ExtType == kExtFolder) h.Folder = UpToZero(e.ExtData);
        h.Extended.push_back(std::move(e));
        pos += next;
        next = Get16(reinterpret_cast<const std::uint8_t*>(buf.data()) + buf.size() - 2);
    }
    end = pos;
    return true;
}

const TLhaExtHeader* FindExt(const TLhaHeader& h, std::uint8_t type) {
    const auto it = std::find_if(h.Extended.begin(), h.Extended.end(),
                                 [type](const TLhaExtHeader& e) { return e.ExtType == type; });
    return it == h.Extended.end() ? nullptr : &*it;
}

// The fields both layouts keep at the same offsets.
void ReadCommon(const std::uint8_t* b, TLhaHeader& h) {
    h.MethodId.assign(reinterpret_cast<const char*>(b + 2), 5);
    h.PackedSize = Get32(b + 7);
    h.UnpackedSize = Get32(b + 11);
    h.FileDate = Get32(b + 15);
    h.Attribute = b[19];
    h.HeaderLevel = b[20];
}

LhaRead ParseLevel01(const ReadAtFn& readAt, const std::uint8_t* fixed, TLhaHeader& h) {
    h.HeaderSize = fixed[0];
    const std::size_t nameLength = fixed[21];
    // The name and the tail after it (FileCrc; level 1 also OsId and NextExtSize)
    // lie inside the header; a longer tail is passed over.
    const std::size_t tail = h.HeaderLevel == 0 ? 2 : 5;
    if (h.HeaderSize < kLhaFixedSize || kLhaFixedSize + nameLength + tail > h.HeaderSize + 2u)
        return LhaRead::Bad;
    std::string rest;
    if (!ReadBytes(readAt, h.Offset + kLhaFixedSize, h.HeaderSize + 2u - kLhaFixedSize, rest))
        return LhaRead::Bad;
    const auto* r = reinterpret_cast<const std::uint8_t*>(rest.data());
    h.FileName = UpToZero(rest.substr(0, nameLength));
    h.FileCrc = Get16(r + nameLength);
    const std::int64_t dataBase = h.Offset + h.HeaderSize + 2;
    h.NextPos = dataBase + h.PackedSize;
    h.DataPos = dataBase;
    h.DataSize = h.PackedSize;
    if (h.HeaderLevel == 0) return LhaRead::Ok;
    h.OsId = r[nameLength + 2];
    std::int64_t end = 0;
    if (!ReadExtChain(readAt, dataBase, Get16(r + rest.size() - 2), h.NextPos, h, end))
        return LhaRead::Bad;
    if (const TLhaExtHeader* name = FindExt(h, kExtName)) h.FileName = UpToZero(name->ExtData);
    h.DataPos = end;
    h.DataSize = static_cast<std::uint32_t>(h.NextPos - end);
    return LhaRead::Ok;
}

LhaRead ParseLevel2(const ReadAtFn& readAt, TLhaHeader& h) {
    std::uint8_t b[kLevel2FixedSize];
    if (readAt(h.Offset, b, sizeof b) != sizeof b) return LhaRead::Bad;
    h.HeaderSize = Get16(b);
    if (h.HeaderSize < kLevel2FixedSize) return LhaRead::Bad;
    h.FileCrc = Get16(b + 21);
    h.OsId = b[23];
    std::int64_t end = 0;
    const std::int64_t headerEnd = h.Offset + h.HeaderSize;
    if (!ReadExtChain(readAt, h.Offset + kLevel2FixedSize, Get16(b + 24), headerEnd, h, end))
        return LhaRead::Bad;
    // The name is in the name header, which other writers need not put first.
    const TLhaExtHeader* name = FindExt(h, kExtName);
    if (!name && !h.Extended.empty()) name = &h.Extended.front();
    if (name) h.FileName = UpToZero(name->ExtData);
    h.DataPos = headerEnd;
    h.DataSize = h.PackedSize;
    h.NextPos = headerEnd + h.PackedSize;
    return LhaRead::Ok;
}

} // namespace

char TLhaHeader::Method() const {
    return MethodId.size() == 5 && MethodId[0] == '-' && MethodId[4] == '-' ? MethodId[3] : '\0';
}

std::uint32_t TLhaHeader::DosDateTime() const {
    return HeaderLevel == 2 ? DateTimeToDosDateTime(Date()) : FileDate;
}

TDateTime TLhaHeader::Date() const {
    return HeaderLevel == 2 ? UnixToDateTime(FileDate) : DosDateTimeToDateTime(FileDate);
}

LhaRead LhaParseHeader(const ReadAtFn& readAt, std::int64_t offset, TLhaHeader& header) {
    std::uint8_t fixed[kLhaFixedSize];
    header = {};
    header.Offset = offset;
    const std::size_t got = readAt(offset, fixed, sizeof fixed);
    if (got == 0 || fixed[0] == 0) return LhaRead::End;
    if (got < sizeof fixed) return LhaRead::Bad;
    ReadCommon(fixed, header);
    if (header.HeaderLevel > 2) return LhaRead::End;
    return header.HeaderLevel == 2 ? ParseLevel2(readAt, header)
                                   : ParseLevel01(readAt, fixed, header);
}

std::int64_t LhaFirstHeader(const ReadAtFn& readAt, std::int64_t archiveStart) {
    std::uint8_t first = 1;
    return readAt(archiveStart, &first, 1) == 1 && first == 0 ? archiveStart + 128 : archiveStart;
}

std::string LhaEntryName(const TLhaHeader& header, bool translateOem) {
    std::string name = header.FileName;
    std::replace(name.begin(), name.end(), '\xFF', '/');
    name = TranslateFileName(name, translateOem);
    if (header.Folder.empty()) return name;
    std::string folder = TranslateFileName(NormalizePathSeparators(header.Folder), translateOem);
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + name;
}

std::string LhaWriteHeader(const TLhaHeader& h) {
    if (h.FileName.size() > kLhaMaxLevel0Name) return {};
    std::string out(2, '\0');
    out += h.MethodId.substr(0, 5);
    out.resize(7, ' ');
    PutLe(out, h.PackedSize, 4);
    PutLe(out, h.UnpackedSize, 4);
    PutLe(out, h.FileDate, 4);
    out.push_back(static_cast<char>(h.Attribute));
    out.push_back('\0');
    out.push_back(static_cast<char>(h.FileName.size()));
    out += h.FileName;
    PutLe(out, h.FileCrc, 2);
    out[0] = static_cast<char>(out.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
        sum += static_cast<unsigned char>(out[i]);
    out[1] = static_cast<char>(sum);
    return out;
}

} // namespace qm
