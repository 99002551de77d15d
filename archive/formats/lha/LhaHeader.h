#pragma once
// The LHA entry header of levels 0, 1 and 2, read by the reader and the lister and
// written by the writer. An archive is a run of entries, each a header and its packed
// data, ended by a 0 byte or the end of the file. Little-endian.
//
// Levels 0 and 1 (offsets from the entry's start):
//   0 HeaderSize (1: bytes after the first two)   1 HeaderChecksum (1)
//   2 MethodId (5, "-lh5-")   7 PackedSize (4)   11 UnpackedSize (4)
//   15 FileDate (4, DOS)   19 Attribute (1)   20 HeaderLevel (1)
//   21 NameLength (1)   22 FileName (n)   22+n FileCrc (2)
//   level 0 with a Unix extension: 24+n 'U' (1), 25+n minor version (1),
//   26+n Unix time (4), then mode, uid and gid (2 each)
//   level 1 only: 24+n OsId (1), and the last 2 bytes of the header NextExtSize
// Level 1's extended headers follow the header and count in PackedSize.
//
// Level 2:
//   0 HeaderSize (2: the whole header, extended headers included)   2 MethodId (5)
//   7 PackedSize (4)   11 UnpackedSize (4)   15 FileDate (4, Unix)   19 Attribute (1)
//   20 HeaderLevel (1)   21 FileCrc (2)   23 OsId (1)   24 NextExtSize (2)
//
// Extended header: ExtType (1), ExtData (size - 3), NextExtSize of the next (2).
// Type 1 holds the name, type 2 the folder (0xFF or '/' between folders), types 0x44
// and 0x45 the same two in UTF-16LE (the unit 0xFFFF between folders), taken before
// them; type 0x54 the Unix time.
#include "archive/core/DateTime.h"
#include "archive/formats/HeaderDamage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

inline constexpr std::size_t kLhaFixedSize = 22;
// The most a level-0 name may hold: its header size is one byte.
inline constexpr std::size_t kLhaMaxLevel0Name = 233;
inline constexpr std::uint8_t kLhaExtName = 1;
inline constexpr std::uint8_t kLhaExtFolder = 2;
inline constexpr std::uint8_t kLhaExtUtf16Name = 0x44;
inline constexpr std::uint8_t kLhaExtUtf16Folder = 0x45;

struct TLhaExtHeader {
    std::uint8_t ExtType = 0;
    std::string ExtData;
};

struct TLhaHeader {
    std::int64_t Offset = 0;
    std::uint16_t HeaderSize = 0;
    std::string MethodId = "-lh0-";
    std::uint32_t PackedSize = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint32_t FileDate = 0;
    // Levels 0 and 1: the Unix time a Unix extension or time header holds, which is
    // taken before FileDate.
    std::optional<std::uint32_t> UnixDate;
    std::uint8_t Attribute = 0x20;
    std::uint8_t HeaderLevel = 0;
    std::uint16_t FileCrc = 0;
    std::uint8_t OsId = 0;
    std::string FileName; // as stored, up to its first zero byte
    std::string Folder;   // the folder header's text, up to its first zero byte
    // FileName or Folder came from a UTF-16 header and holds UTF-8, '/' between folders.
    bool NameIsUtf16 = false;
    bool FolderIsUtf16 = false;
    std::vector<TLhaExtHeader> Extended;
    // Where the packed data lie and how many bytes they are (level 1: PackedSize
    // less the extended headers), and where the next entry begins.
    std::int64_t DataPos = 0;
    std::uint32_t DataSize = 0;
    std::int64_t NextPos = 0;

    // The method character (offset 5) when offsets 2 and 6 hold '-', else 0.
    char Method() const;
    // A link is a folder-type entry whose file name is "name|target".
    bool IsLink() const { return Method() == 'd' && FileName.find('|') != std::string::npos; }
    bool IsFolder() const { return Method() == 'd' && !IsLink(); }
    // What follows the '|' of a link's file name.
    std::string LinkTarget() const { return FileName.substr(FileName.find('|') + 1); }
    // The date of the entry; level 2 dates are Unix times, as are those of UnixDate.
    std::uint32_t DosDateTime() const;
    std::int64_t UnixTime() const;
    TDateTime Date() const;
};

enum class LhaRead {
    Ok,
    End, // a 0 byte, or the end of the file where a header would begin
    Bad, // a header that contradicts itself or is cut short, the data before it cut
         // short, or a header level above 2, which this engine refuses
};

// LhaParseHeader: the header at offset, with its extended headers.
LhaRead LhaParseHeader(const ReadAtFn& readAt, std::int64_t offset, TLhaHeader& header);

// Where the first header lies: the archive start, or 128 bytes on when the byte there
// is 0.
std::int64_t LhaFirstHeader(const ReadAtFn& readAt, std::int64_t archiveStart);

// The entry's name in the engine's form: folder and name with '\' between folders,
// a code-page name from code page 437 when translateOem.
std::string LhaEntryName(const TLhaHeader& header, bool translateOem);
// The same without the folder.
std::string LhaFileName(const TLhaHeader& header, bool translateOem);

// The header at its level with its sizes and checksums worked out (PackedSize from
// DataSize and, at level 1, the extended headers; a level-2 header-CRC header
// filled in), extended headers from Extended (Folder is not written apart). Empty
// when it cannot hold the name: a level-0 name is at most kLhaMaxLevel0Name bytes.
std::string LhaWriteHeader(const TLhaHeader& header);

} // namespace qm
