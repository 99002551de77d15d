#pragma once
// Zip records with their names as they stand in the file, read and written the same
// way by the reader, the lister and the writer: enciphered ("PL") records and names
// are deciphered on reading and enciphered on writing.
#include "archive/core/Stream32.h"
#include "archive/formats/zip/ZipRecords.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Bit 11 of the general-purpose flags: the name is UTF-8.
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;

template <typename Record> bool ReadZipRecord(TStream32& s, Record& r) {
    return s.Read(&r, sizeof r) == static_cast<std::int32_t>(sizeof r);
}

// Reads a record of kind at the stream's position and its name, deciphering both when
// the record is enciphered. False when it is not a whole record of that kind.
template <typename Record>
bool ReadZipHeader(TStream32& s, Record& r, int kind, std::string& name, TZipKeys& keys,
                   bool* wasEnciphered = nullptr) {
    if (!ReadZipRecord(s, r)) return false;
    bool enciphered = false;
    if (ClassifyZipSignature(r.Signature, kind, enciphered) != kind) return false;
    if (enciphered) DecipherZipHeader(keys, &r, kind);
    name.assign(r.NameLength, '\0');
    if (s.Read(name.data(), r.NameLength) != r.NameLength) return false;
    if (enciphered) DecipherZipName(keys, name.data(), name.size());
    if (wasEnciphered) *wasEnciphered = enciphered;
    return true;
}

// Appends a record of kind and its name to out, enciphered when asked; the record's
// signature is set for kind.
template <typename Record>
void AppendZipHeader(std::string& out, Record r, int kind, std::string_view name, bool encipher) {
    r.Signature = ZipSignature(kind, encipher);
    TZipKeys keys;
    if (encipher) EncipherZipHeader(keys, &r, kind);
    out.append(reinterpret_cast<const char*>(&r), sizeof r);
    const std::size_t nameAt = out.size();
    out += name;
    if (encipher) EncipherZipName(keys, out.data() + nameAt, name.size());
}

// A directory record with what a local header tells: version needed, flags, method,
// date, CRC, sizes, name and extra lengths.
TZipCentralHeader CentralFromLocal(const TZipLocalHeader& l);

// The name of an entry with its separators as stored, by the zip row's rule below.
std::string ZipNameText(std::string_view raw, std::uint16_t flags, int versionMadeBy,
                        bool translateOem, std::string_view extra = {});
// The name of an entry in the engine's form ('\' between folders), by the zip row's
// rule: the UTF-8 name of a Unicode Path block (0x7075) in extra whose CRC matches raw;
// else raw, UTF-8 when flag bit 11 says so or a Unix host (made-by 3) stored it, else
// a DOS name.
std::string ZipEntryName(std::string_view raw, std::uint16_t flags, int versionMadeBy,
                         bool translateOem, std::string_view extra = {});
inline constexpr int kZipHostUnix = 3;
// A directory record of a name that is not ASCII tells a Unix host, with the Unix mode
// beside the DOS attributes: Linux peers then read the name as UTF-8 whatever they make
// of flag bit 11.
void MarkNameHost(TZipCentralHeader& c, std::string_view storedName, bool folder);
// Flag bit 11 for a name the writer stores: set for a UTF-8 name that is not ASCII.
std::uint16_t NameFlags(std::string_view storedName);

} // namespace qm
