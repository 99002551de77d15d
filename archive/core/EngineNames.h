#pragma once
// Name and path routines of the engine. Local paths are Linux paths with '/';
// stored names keep the engine's '\' form between reading and writing, and become
// local paths only through the component's guarded output join.
#include "archive/core/EngineTypes.h"

#include <string>
#include <string_view>

namespace qm {

// Dir + Name, with one '/' between them; an empty Dir gives an empty result.
std::string JoinPath(std::string_view dir, std::string_view name);
// Adds a trailing '/' unless there is one; empty stays empty.
std::string AppendDirTail(std::string_view s);
// Removes one trailing '/'.
std::string RemoveDirTail(std::string_view s);
// The same, without a copy.
std::string_view WithoutDirTail(std::string_view s);

std::string SlashToBackslash(std::string_view s);
// The same on a name of one's own, in place.
std::string SlashToBackslash(std::string&& s);
std::string BackslashToSlash(std::string_view s);
// Every '/' and byte 255 becomes '\', then blanks and control characters are trimmed
// from both ends. In a name that is not UTF-8 (byte 255 aside), a double-byte lead byte
// (0x80-0x9F, 0xE0-0xFD) protects the byte after it.
std::string NormalizePathSeparators(std::string_view s);

// Whether a stored name holds nothing but "." parts and separators ('\\' or '/'), as
// "./" does: it names the extract folder itself.
bool NamesNoPath(std::string_view name);

// A DOS format's stored name to the engine's name form (NameCodec.h), then '/' to '\'.
std::string TranslateFileName(std::string_view name, bool translateOem);
// The engine's name form to a DOS format's stored name: '\' to '/', then NameCodec.h's
// rule (code page 437 only where the name fits it).
std::string MakeStoredName(std::string_view name, bool translateOem);
std::string CharToOemName(std::string_view name, bool translateOem);

// The part of name before the first '.' of its file part, followed by newExt.
std::string ReplaceExtension(std::string_view name, std::string_view newExt);
// The backup name of a file: "report.txt" gives "report.~tx", "readme" "readme.~".
std::string MakeTildeName(std::string_view name);
// Index of the first '.' of a zero-terminated name, else its length.
size_t DotPosition(std::string_view name);
// Longer than two characters and starting with "\\".
bool IsUncPath(std::string_view s);

// The name of volume number (0 to 999) of a multi-file encoding; empty on failure.
std::string MakeVolumeName(std::string_view name, int number, TNextVolumeName how, bool shortNames);

// head := the text before the first delimiter; s loses it and the delimiter. Without
// a delimiter head takes all of s.
void SplitAtDelimiter(std::string& s, char delimiter, std::string& head);
// True when every character is a decimal digit (also for an empty text).
bool IsAllDigits(std::string_view s);

} // namespace qm
