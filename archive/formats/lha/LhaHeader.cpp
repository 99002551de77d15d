/*
 * Turns the bytes of one entry header into a TLhaHeader and back, and decodes the entry's names.
 * LhaParseHeader reads the 22 bytes common to the levels, hands over to the parser for levels 0
 * and 1 or the one for level 2, then settles the names in two last steps that work on what the
 * parser stored. Data and next-entry positions come out of the same parse, so a walk goes from
 * NextPos to NextPos. LhaWriteHeader works from Extended, FileName and DataSize, and an empty
 * string is its only sign of failure.
 */
#include "archive/formats/lha/LhaHeader.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/NameCodec.h"
#include "platform/Text.h"

#include <algorithm>

namespace qm {
namespace {

constexpr std::uint8_t kExtUnixTime = 0x54;
// Level 0's Unix extension: 'U', a version byte, then the time.
constexpr std::size_t kUnixExtTimeAt = 2;
// Counts the size field of the first extended header, at 24, so the chain itself begins at 26.
constexpr std::size_t kLevel2FixedSize = 26;
// A type byte and the two bytes of the next size, with no data between them.
constexpr std::size_t kExtMinSize = 3;

std::string UpToZero(const std::string& s) {
    return s.substr(0, s.find('\0'));
}

// A short read counts as failure, so callers may index out up to count.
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
        // A size below 3 could not hold its own type and next size, and the substr below would
        // wrap. As each accepted size moves pos forward and limit bounds it, the loop ends even on
        // damaged chains.
        if (next < kExtMinSize || pos + next > limit || !ReadBytes(readAt, pos, next, buf))
            return false;
        // With next = 8, byte 0 is the type, bytes 1 to 5 the data and bytes 6 and 7 the size of
        // the following header.
        TLhaExtHeader e{static_cast<std::uint8_t>(buf[0]), buf.substr(1, next - kExtMinSize)};
        // With several folder headers the last one wins here, while FindExt returns the first
        // match of a type.
        if (e.ExtType == kLhaExtFolder) h.Folder = UpToZero(e.ExtData);
        h.Extended.push_back(std::move(e));
        pos += next;
        next = Get16(reinterpret_cast<const std::uint8_t*>(buf.data()) + buf.size() - 2);
    }
    end = pos;
    return true;
}

// The pointer leads into h.Extended and holds only while that vector is unchanged.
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

// Levels 0 and 1 share the layout up to FileCrc; fixed holds the entry's first 22 bytes, and rest
// below starts at the name, so its indices are header offsets less 22.
LhaRead ParseLevel01(const ReadAtFn& readAt, const std::uint8_t* fixed, TLhaHeader& h) {
    h.HeaderSize = fixed[0];
    const std::size_t nameLength = fixed[21];
    // The name and the tail after it (FileCrc; level 1 also OsId and NextExtSize)
    // lie inside the header; a longer tail is passed over.
    const std::size_t tail = h.HeaderLevel == 0 ? 2 : 5;
    // HeaderSize leaves out its first two bytes, hence the + 2. A level-0 name of 5 bytes needs 22
    // + 5 + 2 = 29 bytes, so a HeaderSize of at least 27.
    if (h.HeaderSize < kLhaFixedSize || kLhaFixedSize + nameLength + tail > h.HeaderSize + 2u)
        return LhaRead::Bad;
    std::string rest;
    if (!ReadBytes(readAt, h.Offset + kLhaFixedSize, h.HeaderSize + 2u - kLhaFixedSize, rest))
        return LhaRead::Bad;
    const auto* r = reinterpret_cast<const std::uint8_t*>(rest.data());
    h.FileName = UpToZero(rest.substr(0, nameLength));
    h.FileCrc = Get16(r + nameLength);
    const std::int64_t dataBase = h.Offset + h.HeaderSize + 2;
    // Right for both levels, since level 1 counts its extended headers in PackedSize.
    h.NextPos = dataBase + h.PackedSize;
    h.DataPos = dataBase;
    h.DataSize = h.PackedSize;
    if (h.HeaderLevel == 0) {
        const std::size_t ext = nameLength + 2;
        if (rest.size() >= ext + kUnixExtTimeAt + 4 && rest[ext] == 'U')
            h.UnixDate = Get32(r + ext + kUnixExtTimeAt);
        return LhaRead::Ok;
    }
    h.OsId = r[nameLength + 2];
    std::int64_t end = 0;
    // The first size is taken from the end of the header, not from just after OsId, so extra bytes
    // between them do no harm. NextPos as the limit keeps the chain inside this entry and the
    // subtraction for DataSize from going below zero: PackedSize 120 with a chain of 20 leaves
    // 100.
    if (!ReadExtChain(readAt, dataBase, Get16(r + rest.size() - 2), h.NextPos, h, end))
        return LhaRead::Bad;
    if (const TLhaExtHeader* name = FindExt(h, kLhaExtName)) h.FileName = UpToZero(name->ExtData);
    const TLhaExtHeader* time = FindExt(h, kExtUnixTime);
    if (time && time->ExtData.size() >= 4)
        h.UnixDate = Get32(reinterpret_cast<const std::uint8_t*>(time->ExtData.data()));
    h.DataPos = end;
    h.DataSize = static_cast<std::uint32_t>(h.NextPos - end);
    return LhaRead::Ok;
}

// Reads the header again from its start because the caller's 22 bytes stop short of OsId and the
// first extended size.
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
    const TLhaExtHeader* name = FindExt(h, kLhaExtName);
    if (!name && !h.Extended.empty()) name = &h.Extended.front();
    if (name) h.FileName = UpToZero(name->ExtData);
    // Data begin where HeaderSize says, not where the chain ended, so padding after the last
    // extended header is skipped.
    h.DataPos = headerEnd;
    h.DataSize = h.PackedSize;
    h.NextPos = headerEnd + h.PackedSize;
    return LhaRead::Ok;
}

// A UTF-16LE header's text as UTF-8, up to its first zero unit, with '/' for the unit
// 0xFFFF between folders.
std::string Utf16Text(const std::string& data) {
    std::u16string units;
    // An odd last byte is left out, as it makes no whole unit.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit =
            static_cast<char16_t>(Get16(reinterpret_cast<const std::uint8_t*>(data.data() + i)));
        if (unit == 0) break;
        units.push_back(unit == 0xFFFF ? u'/' : unit);
    }
    return platform::Utf16ToUtf8(units);
}

void TakeUtf16Names(TLhaHeader& h) {
    if (const TLhaExtHeader* name = FindExt(h, kLhaExtUtf16Name)) {
        h.FileName = Utf16Text(name->ExtData);
        h.NameIsUtf16 = true;
    }
    if (const TLhaExtHeader* folder = FindExt(h, kLhaExtUtf16Folder)) {
        h.Folder = Utf16Text(folder->ExtData);
        h.FolderIsUtf16 = true;
    }
}

// Writers that split a path at its last separator cut a link's "name|target" inside
// the target when the target holds one: the folder header then holds the '|'. The
// parts are joined again and split at the last separator before the '|'.
void JoinSplitLink(TLhaHeader& h) {
    const std::size_t bar = h.Folder.find('|');
    if (h.Method() != 'd' || bar == std::string::npos ||
        h.FileName.find('|') != std::string::npos || h.NameIsUtf16 != h.FolderIsUtf16)
        return;
    // Folder "docs/link|../" with name "target" joins to "docs/link|../target"; the last separator
    // before the '|' is at 4, giving folder "docs/" and name "link|../target". Texts of different
    // encodings were turned away above, since one string could not be decoded as both.
    const std::string path = h.Folder + h.FileName;
    const std::size_t cut = path.find_last_of("\xFF/\\", bar);
    h.Folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    h.FileName = path.substr(cut == std::string::npos ? 0 : cut + 1);
}

} // namespace

char TLhaHeader::Method() const {
    return MethodId.size() == 5 && MethodId[0] == '-' && MethodId[4] == '-' ? MethodId[3] : '\0';
}

// A plain DOS date is returned as stored, without a conversion there and back.
std::uint32_t TLhaHeader::DosDateTime() const {
    return HeaderLevel == 2 || UnixDate ? DateTimeToDosDateTime(Date()) : FileDate;
}

std::int64_t TLhaHeader::UnixTime() const {
    if (HeaderLevel == 2) return FileDate;
    return UnixDate ? *UnixDate : DosDateTimeToUnix(FileDate);
}

TDateTime TLhaHeader::Date() const {
    return HeaderLevel == 2 || UnixDate ? UnixSecondsToDateTime(UnixTime())
                                        : DosDateTimeToDateTime(FileDate);
}

LhaRead LhaParseHeader(const ReadAtFn& readAt, std::int64_t offset, TLhaHeader& header) {
    std::uint8_t fixed[kLhaFixedSize];
    header = {};
    header.Offset = offset;
    const std::size_t got = readAt(offset, fixed, sizeof fixed);
    // Nothing to read is a proper end only when the file stops exactly at offset; if the byte
    // before is absent too, the previous entry's data were cut short.
    if (got == 0) return HasByteBefore(readAt, offset) ? LhaRead::End : LhaRead::Bad;
    // Tested before the length, because the end byte may be the last of the file with fewer than
    // 22 bytes left.
    if (fixed[0] == 0) return LhaRead::End;
    if (got < sizeof fixed) return LhaRead::Bad;
    ReadCommon(fixed, header);
    if (header.HeaderLevel > 2) return LhaRead::Bad;
    const LhaRead read = header.HeaderLevel == 2 ? ParseLevel2(readAt, header)
                                                 : ParseLevel01(readAt, fixed, header);
    if (read != LhaRead::Ok) return read;
    // UTF-16 names must be in place before links are joined, as JoinSplitLink compares both flags
    // and cuts the final texts.
    TakeUtf16Names(header);
    JoinSplitLink(header);
    return read;
}

std::int64_t LhaFirstHeader(const ReadAtFn& readAt, std::int64_t archiveStart) {
    std::uint8_t first = 1;
    // LhaParseHeader would take a 0 at the archive start for the end of the archive.
    return readAt(archiveStart, &first, 1) == 1 && first == 0 ? archiveStart + 128 : archiveStart;
}

namespace {

std::string DecodeLhaName(const TLhaHeader& header, const std::string& stored, bool utf16,
                          bool translateOem) {
    // Text from a UTF-16 header is already UTF-8 here; other names go with OsId as their host,
    // which the format's name rule looks at.
    if (utf16) return SlashToBackslash(DecodeStoredName(stored, TNameEncoding::Utf8, false));
    return DecodeArchiveName(atLha, stored, TNameOrigin{header.OsId, false}, translateOem);
}

} // namespace

std::string LhaFileName(const TLhaHeader& header, bool translateOem) {
    std::string name = header.FileName.substr(0, header.FileName.find('|'));
    // Done before decoding, while 0xFF is still a separator byte and not a character of some code
    // page.
    std::replace(name.begin(), name.end(), '\xFF', '/');
    return DecodeLhaName(header, name, header.NameIsUtf16, translateOem);
}

std::string LhaEntryName(const TLhaHeader& header, bool translateOem) {
    const std::string name = LhaFileName(header, translateOem);
    if (header.Folder.empty()) return name;
    std::string folder = DecodeLhaName(header, NormalizePathSeparators(header.Folder),
                                       header.FolderIsUtf16, translateOem);
    // An entry with a folder and no file name thus ends in '\'.
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + name;
}

namespace {

// The extended headers, each ending in the size of the next (0 after the last), and
// the size of the first.
std::string ExtChain(const std::vector<TLhaExtHeader>& headers, std::uint16_t& first) {
    std::string out;
    first = 0;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // Each size is written at the end of the header before it. Data of 5 and 3 bytes give
        // sizes 8 and 6: first is 8, the 6 follows the first data, and the chain takes 14 bytes.
        const std::size_t size = headers[i].ExtData.size() + kExtMinSize;
        if (i == 0)
            first = static_cast<std::uint16_t>(size);
        else
            PutLe(out, static_cast<std::uint32_t>(size), 2);
        out.push_back(static_cast<char>(headers[i].ExtType));
        out += headers[i].ExtData;
    }
    if (!headers.empty()) PutLe(out, 0, 2);
    return out;
}

// Method, sizes, date, attribute and level: offsets 2 to 20 of every level.
void PutCommon(std::string& out, const TLhaHeader& h, std::uint32_t packedSize) {
    out += h.MethodId.substr(0, 5);
    // Expects out to hold the two leading bytes already; a short method is padded so that
    // PackedSize still falls at 7.
    out.resize(7, ' ');
    PutLe(out, packedSize, 4);
    PutLe(out, h.UnpackedSize, 4);
    PutLe(out, h.FileDate, 4);
    out.push_back(static_cast<char>(h.Attribute));
    out.push_back(static_cast<char>(h.HeaderLevel));
}

// Levels 0 and 1: the size and checksum of the bytes after the first two.
std::string Sealed01(std::string out) {
    // A level-0 name of 233 bytes makes 22 + 233 + 2 = 257 bytes, less two 255, the most the size
    // byte holds. Level 1 has three more bytes of tail and so fits 230.
    if (out.size() - 2 > 0xFF) return {};
    out[0] = static_cast<char>(out.size() - 2);
    unsigned sum = 0;
    for (std::size_t i = 2; i < out.size(); ++i)
        sum += static_cast<unsigned char>(out[i]);
    out[1] = static_cast<char>(sum);
    return out;
}

std::string WriteLevel2(const TLhaHeader& h) {
    std::uint16_t first = 0;
    const std::string chain = ExtChain(h.Extended, first);
    std::string out(2, '\0');
    // Extended headers count in HeaderSize at this level, so PackedSize is the data alone.
    // FileName is not written either: the name must be in Extended.
    PutCommon(out, h, h.DataSize);
    PutLe(out, h.FileCrc, 2);
    out.push_back(static_cast<char>(h.OsId));
    PutLe(out, first, 2);
    out += chain;
    if (out.size() > 0xFFFF) return {};
    out[0] = static_cast<char>(out.size());
    out[1] = static_cast<char>(out.size() >> 8);
    // A header-CRC header holds the CRC-16 of the whole header taken with it at 0.
    for (std::size_t at = kLevel2FixedSize - 2, i = 0; i < h.Extended.size(); ++i) {
        // Here at is the size field before header i, its type is at + 2 and its data at + 3. A CRC
        // header in first place has at = 24, its type at 26 and its CRC at 27 and 28.
        const std::size_t size = h.Extended[i].ExtData.size() + kExtMinSize;
        if (h.Extended[i].ExtType == 0 && size == 5) {
            out[at + 3] = out[at + 4] = '\0';
            // The size bytes must be final by now, since the CRC covers them too.
            std::uint32_t crc = kCrc16Start;
            UpdateCrc16(out.data(), out.size(), crc);
            out[at + 3] = static_cast<char>(crc);
            out[at + 4] = static_cast<char>(crc >> 8);
        }
        at += size;
    }
    return out;
}

} // namespace

std::string LhaWriteHeader(const TLhaHeader& h) {
    if (h.HeaderLevel == 2) return WriteLevel2(h);
    if (h.HeaderLevel == 0 && h.FileName.size() > kLhaMaxLevel0Name) return {};
    std::uint16_t first = 0;
    const std::string chain = h.HeaderLevel == 1 ? ExtChain(h.Extended, first) : std::string();
    std::string out(2, '\0');
    // At level 1, 100 bytes of data and a chain of 14 are stored as 114, which the parser takes
    // apart again.
    PutCommon(out, h, h.DataSize + static_cast<std::uint32_t>(chain.size()));
    // The cap never reaches a written header: a name that long makes Sealed01 return empty.
    out.push_back(static_cast<char>(std::min<std::size_t>(h.FileName.size(), 0xFF)));
    out += h.FileName;
    PutLe(out, h.FileCrc, 2);
    if (h.HeaderLevel == 1) {
        out.push_back(static_cast<char>(h.OsId));
        PutLe(out, first, 2);
    }
    // Sealed before the chain is added, because the size byte and checksum cover the base header
    // only.
    out = Sealed01(std::move(out));
    return out.empty() ? out : out + chain;
}

} // namespace qm
