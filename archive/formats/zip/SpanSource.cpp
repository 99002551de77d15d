/*
 * Turns a finished zip archive into a list of entries with the byte range each one occupies,
 * refusing archives whose layout doesn't add up. ReadSpanSource finds the end record by searching
 * backwards, loads the whole directory into memory, then consumes it record by record through a
 * shrinking view. Each record is matched at once with its local header in the stream, since the
 * entry's range needs lengths from both. The first failed check ends the read.
 */
#include "archive/formats/zip/SpanSource.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

constexpr std::int64_t kLongestComment = 0xFFFF;
constexpr std::uint16_t kDescriptorFlag = 8;

bool ReadAt(TStream32& source, std::int64_t position, void* buffer, std::int64_t count) {
    if (source.Seek64(position, soFromBeginning) != position) return false;
    auto* to = static_cast<char*>(buffer);
    for (std::int64_t done = 0; done < count;) {
        // Read takes a 32-bit count, so a larger request goes in blocks of at most 1 MiB; a short
        // block fails the whole read.
        const auto block = static_cast<std::int32_t>(std::min<std::int64_t>(count - done, 1 << 20));
        if (source.Read(to + done, block) != block) return false;
        done += block;
    }
    return true;
}

// The end record nearest the end of the archive whose comment lies inside it.
bool FindEnd(TStream32& source, std::int64_t size, TZipEndOfCentralDir& end, std::int64_t& endAt) {
    const std::int64_t span = std::min(size, kLongestComment + std::int64_t(sizeof end));
    std::string tail(static_cast<std::size_t>(span), '\0');
    if (span < std::int64_t(sizeof end) || !ReadAt(source, size - span, tail.data(), span))
        return false;
    // Walks back from the last place a record fits. With a 1000-byte archive and a 10-byte
    // comment, at starts at 978 and matches at 968, as 968 + 22 + 10 = 1000.
    for (std::int64_t at = span - std::int64_t(sizeof end); at >= 0; --at) {
        std::memcpy(&end, tail.data() + at, sizeof end);
        bool enciphered = false;
        if (ClassifyZipSignature(end.Signature, zrEnd, enciphered) != zrEnd) continue;
        // CommentLength is enciphered too, so this must come before the test below. Each candidate
        // starts with fresh keys.
        if (enciphered) {
            TZipKeys keys;
            DecipherZipHeader(keys, &end, zrEnd);
        }
        if (at + std::int64_t(sizeof end) + end.CommentLength <= span) {
            // Turns the index within tail into an archive offset.
            endAt = size - span + at;
            return true;
        }
    }
    return false;
}

// One directory record at the front of records, taken off it.
bool TakeCentral(std::string_view& records, TSpanEntry& entry) {
    TZipCentralHeader& c = entry.Central;
    if (records.size() < sizeof c) return false;
    std::memcpy(&c, records.data(), sizeof c);
    if (ClassifyZipSignature(c.Signature, zrCentral, entry.Enciphered) != zrCentral) return false;
    // Declared outside the condition because the name is deciphered with the keys as the header
    // left them; the order header, then name matters.
    TZipKeys keys;
    if (entry.Enciphered) DecipherZipHeader(keys, &c, zrCentral);
    const std::size_t tail = std::size_t(c.NameLength) + c.ExtraLength + c.CommentLength;
    // The subtraction can't wrap: the size was checked above.
    if (records.size() - sizeof c < tail || CentralNeedsZip64(c) || c.DiskNumberStart != 0)
        return false;
    entry.Name.assign(records.substr(sizeof c, c.NameLength));
    if (entry.Enciphered) DecipherZipName(keys, entry.Name.data(), entry.Name.size());
    entry.ExtraAndComment.assign(
        records.substr(sizeof c + c.NameLength, std::size_t(c.ExtraLength) + c.CommentLength));
    records.remove_prefix(sizeof c + tail);
    return true;
}

// The entry's local header must stand where the directory says, and the entry's bytes
// must end before the directory.
bool LocateEntry(TStream32& source, std::int64_t directoryAt, TSpanEntry& entry) {
    TZipLocalHeader local{};
    entry.Start = entry.Central.LocalHeaderOffset;
    bool enciphered = false;
    if (entry.Start + std::int64_t(sizeof local) > directoryAt ||
        !ReadAt(source, entry.Start, &local, sizeof local) ||
        ClassifyZipSignature(local.Signature, zrLocal, enciphered) != zrLocal)
        return false;
    if (enciphered) {
        TZipKeys keys;
        DecipherZipHeader(keys, &local, zrLocal);
    }
    entry.HeaderLength = std::int64_t(sizeof local) + local.NameLength + local.ExtraLength;
    // The directory's size holds also where the local header left it to a descriptor.
    const std::int64_t dataEnd = entry.Start + entry.HeaderLength + entry.Central.PackedSize;
    std::int64_t descriptor = 0;
    // A descriptor takes 16 bytes with its optional signature, 12 without. A 30-byte header,
    // 5-byte name and 100 packed bytes at offset 0 put dataEnd at 135; with a signed descriptor
    // Length is 151.
    if ((entry.Central.Flags & kDescriptorFlag) != 0) {
        std::uint32_t signature = 0;
        descriptor = dataEnd + 4 <= directoryAt && ReadAt(source, dataEnd, &signature, 4) &&
                             signature == kZipSpanMarker
                         ? 16
                         : 12;
    }
    entry.Length = dataEnd + descriptor - entry.Start;
    return entry.Start + entry.Length <= directoryAt;
}

} // namespace

// Sums the parts, so gaps between entries don't count.
std::int64_t TSpanSource::Size() const {
    std::int64_t size =
        DirectorySize + std::int64_t(sizeof(TZipEndOfCentralDir)) + std::int64_t(Comment.size());
    for (const TSpanEntry& e : Entries)
        size += e.Length;
    return size;
}

bool ReadSpanSource(TStream32& source, TSpanSource& result) {
    result = {};
    const std::int64_t size = source.GetSize();
    TZipEndOfCentralDir end{};
    std::int64_t endAt = 0;
    // The 64-bit sum keeps offset plus size from wrapping. A directory at 151 of 51 bytes needs
    // its end record at 202.
    if (!FindEnd(source, size, end, endAt) || EndNeedsZip64(end) || end.DiskNumber != 0 ||
        end.CentralDirDisk != 0 || end.EntriesOnDisk != end.TotalEntries ||
        std::int64_t(end.CentralDirOffset) + end.CentralDirSize != endAt)
        return false;
    result.Comment.resize(end.CommentLength);
    // The check above bounds this allocation by the archive's own size.
    std::string directory(end.CentralDirSize, '\0');
    if (!ReadAt(source, endAt + std::int64_t(sizeof end), result.Comment.data(),
                end.CommentLength) ||
        !ReadAt(source, end.CentralDirOffset, directory.data(), end.CentralDirSize))
        return false;
    result.DirectorySize = end.CentralDirSize;
    std::string_view records = directory;
    result.Entries.resize(end.TotalEntries);
    for (TSpanEntry& entry : result.Entries)
        if (!TakeCentral(records, entry) || !LocateEntry(source, end.CentralDirOffset, entry))
            return false;
    // Bytes left after the last counted record mean the count and the directory size disagree.
    return records.empty();
}

} // namespace qm
