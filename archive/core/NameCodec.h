#pragma once
// The one codec between the bytes an archive stores as a name and the engine's names
// (UTF-8 text). Every format's reader and writer goes through it; which encoding a
// stored name has is the format's rule (its row's NameEncoding, ArchiveFormats.h).
//
// Bytes that are not UTF-8 never stop a run: each one becomes U+FFFD (the replacement
// character) followed by the byte in two upper-case hex digits ("caf\xE9" shows as
// "caf�E9"), and a stored U+FFFD that would read as such an escape has its three
// bytes escaped, so encoding the name again gives the stored bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

enum class TNameEncoding : std::uint8_t {
    // The bytes are UTF-8.
    Utf8,
    // A DOS name: code page 437, unless the bytes are strictly valid UTF-8 holding a
    // non-ASCII character. Written in code page 437 where every character has a place
    // there (and TranslateOemChar is set), else as UTF-8.
    Dos,
};

// What a header says about its name: the host that made it (-1: none) and whether a
// mark of its own (a flag, an attribute) says UTF-8.
struct TNameOrigin {
    int Host = -1;
    bool Utf8Mark = false;
};

// A stored name as UTF-8, '/' kept. translateOem off leaves a DOS name's bytes
// undecoded (only escaped where they are not UTF-8).
std::string DecodeStoredName(std::string_view stored, TNameEncoding encoding, bool translateOem);
// A name (UTF-8, escapes as above) as the bytes to store, '/' and '\' kept.
std::string EncodeStoredName(std::string_view name, TNameEncoding encoding, bool translateOem);
// A local file's name (bytes) as a name in the engine's form: bytes that are no UTF-8
// escaped, an escape already in the name kept, so a file extracted under an escaped
// name is stored under the byte it stands for.
std::string LocalFileName(std::string local);

// Whether s holds a byte of 0x80 or above.
bool HasNonAscii(std::string_view s);

} // namespace qm
