/*
 * Turns message codes into texts and texts into exceptions. One sorted table holds the texts;
 * MessageText searches it, Compose joins the result with an optional detail, and the EngineError
 * constructor keeps both the composed text and the bare code. ThrowEngineException picks the
 * exception class for a caller that knows only a kind and a code. The table is the only shared
 * state, and it is constant once built.
 */
#include "archive/core/EngineError.h"

#include <algorithm>

namespace qm {

// Rows must stay in ascending order of code, because MessageText does a binary search and could
// miss a row that is out of place. A text does not identify its code: 25172 and 25179 read the
// same, as do 25268 and 26859, so callers should compare codes. The static is built on the first
// call, which makes it usable even while other globals are still being initialised.
const std::vector<std::pair<int, std::string_view>>& MessageTable() {
    // The texts stand as the programs show them, misspellings included.
    static const std::vector<std::pair<int, std::string_view>> table = {
        {25101, "64 bit hearder"},
        {25102, "32 bit header"},
        {25104, "File is read-only"},
        {25105, "File is hidden"},
        {25106, "File is a SysFile"},
        {25107, "File is a directory"},
        {25108, "File is a VolumeID"},
        {25109, "Invalid file attribute"},
        {25110, "Bad file header"},
        {25111, "Bad block"},
        {25120, "Bad Huffman code"},
        {25121, "Invalid code encountered"},
        {25122, "Invalid comment header"},
        {25123, "No BEGIN line"},
        {25134, "Incorrect number of bits"},
        {25135, "Broken multi-volume chain"},
        {25136, "Error writing to file"},
        {25137, "Cabinets in the set do not have the same reserved space"},
        {25138, "Error closing file"},
        {25139, "Incomplete code set"},
        {25140, "Corrupt input"},
        {25150, "Error creating dir"},
        {25151, "File fails CRC check"},
        {25152, "File contains invalid decode tree"},
        {25153, "Decompression error"},
        {25154, "Error writing spanned-disk label"},
        {25155, "Disks contains neither label nor serial numbers to compare"},
        {25156, "Not enough disk space"},
        {25157, "Unable to create directory"},
        {25158, "Invalid directory"},
        {25159, "Invalid directory... defaulting to current"},
        {25160, "Disk full"},
        {25170, "is not accessible"},
        {25171, "disk is write protected"},
        {25172, "EOF not found"},
        {25176, "Unexpected end of file"},
        {25177, "Unexpected end of line"},
        {25178, "EOL not found"},
        {25179, "EOF not found"},
        {25180, "Error deleting file(s)"},
        {25190, "Command exec failed"},
        {25191, "Same input and output file-names"},
        {25192, "File not found"},
        {25193, "File size different"},
        {25194, "FileSize exceeds OS's support"},
        {25230, "Warning, unknown flags"},
        {25232, "Flat ScrollBar requires COMCTL32.dll version 4.71 or above."},
        {25235, "Error opening file"},
        {25236, "Error reading file or unexpected end of file"},
        {25237, "Error creating file"},
        {25238, "Header CRC error"},
        {25239, "Header ID error"},
        {25240, "Unexpected line break"},
        {25241, "Line found before 'BEGIN'"},
        {25242, "Skipped illegal char"},
        {25243, "Invalid or unsupported archive type for this operation"},
        {25244, "Invalid file name"},
        {25245, "Invalid length in send_bits"},
        {25246, "Inconsistent bit counts - gencodes"},
        {25247, "Bad lengths"},
        {25248, "Inconsistant local header"},
        {25249, "Insufficient lookahead"},
        {25251, "Maximum volumes 999"},
        {25253, "Out of memory"},
        {25254, "Out of memory while expanding memory stream"},
        {25255, "Uninitialized TMemoryStream object"},
        {25256, "Max file size exceeded"},
        {25258, "Uninitialized TFileStream object"},
        {25259, "Header not found. File may be corrupt"},
        {25260, "Unrar?.dll not found"},
        {25261, "Cabinet.dll not found"},
        {25262, "Ace.dll or Unace?.dll not found"},
        {25264, "Multi-Part GZIP files not supported"},
        {25265, "Too many nested dirs"},
        {25266, "Nothing to decode"},
        {25267, "Password not assigned"},
        {25268, "Nothing to do"},
        {25270, "Required event not assigned"},
        {25271, "Required property not assigned"},
        {25280, "Open quote, but no close quote"},
        {25281, "Open paran, but no close paran"},
        {25290, "Password protected"},
        {25292, "Seek error"},
        {25293, "Ambiguous Shannon-Fano decode tree encountered"},
        {25294, "No desktop folder"},
        {25295, "Error getting SHGetSpecialFolderLocation"},
        {25296, "Error getting Shell memory allocator"},
        {25297, "Illegal text for search mode"},
        {25298, "Stack overflow"},
        {25299, "Stream read/write error"},
        {25324, "Streaming not supported with this archive type"},
        {25325, "Hardware does not support high performance timing"},
        {25326, "Unsupported compression method"},
        {25327, "Unknown file type"},
        {25328, "Unsupported version"},
        {25350, "Error updating archive"},
        {25355, "Unknown error"},
        {25402, "Version error"},
        {25443, "User canceled"},
        {25446, "Volume is out of sequence"},
        {25450, "Requires Win32 api"},
        {25901, "Extraction of this cabinet requires first disk of set"},
        {25902, "Previous volume in set"},
        {25903, "Next volume in set"},
        {25904, "Cabinet does not belong with this set"},
        {25905, "Insert FIRST diskette of this archive set"},
        {25906, "Insert LAST disk of this archive set"},
        {26000, "All_files (*.*)|*.*"},
        {26001, "ALL Archives "
                "|*.ace;*.arc;*.arj;*.bh;*.cab;*.enc;*.exe;*.gz;*.ha;*.jar;*.lha;*.lzh;*.mbf;*.mim;"
                "*.pak;*.pk3;*.pk_;*.rar;*.tar;*.tgz;*.uue;*.xxe;*.z;*.zip;*.zoo"},
        {26002, "Executables (*.exe)"},
        {26517, "Invalid password"},
        {26522, "Password failed"},
        {26800, "Skipped File"},
        {26859, "Nothing to do"},
        {26899, "Directory does not exist... Create?"},
    };
    return table;
}

// The returned view points at a string literal, so it stays valid for the whole program and needs
// no copy.
std::string_view MessageText(int code) {
    const auto& table = MessageTable();
    // Finds the first row whose code is not below the one asked for, which need not be a match:
    // 25103 lands on the row of 25104, and 27000 runs to the end. The test that follows turns both
    // into an empty text.
    const auto it = std::lower_bound(table.begin(), table.end(), code,
                                     [](const auto& row, int c) { return row.first < c; });
    return it != table.end() && it->first == code ? it->second : std::string_view{};
}

namespace {
std::string Compose(int code, std::string_view detail) {
    std::string text(MessageText(code));
    // The separator appears only between two non-empty parts. Code 25192 with "a.zip" gives "File
    // not found: a.zip"; a code without a row gives just "a.zip"; with neither text nor detail the
    // result is empty.
    if (!detail.empty()) text.append(text.empty() ? "" : ": ").append(detail);
    return text;
}
} // namespace

// The code is kept even when the table has no text for it, so ECode() still tells what was raised
// when what() is empty. The text is copied into the exception, so detail need not outlive the
// call.
EngineError::EngineError(int code, std::string_view detail)
    : std::runtime_error(Compose(code, detail)), code_(code) {}

// The class decides which handlers match: the write, open and read kinds are all caught as
// EStreamError, E_RAISE is not, and EngineError catches the four of them. No detail is passed, so
// what() is the table's text alone.
void ThrowEngineException(TExceptClass kind, int code) {
    switch (kind) {
    case TExceptClass::WriteError:
        throw EWriteError(code);
    case TExceptClass::FOpenError:
        throw EFOpenError(code);
    case TExceptClass::ReadError:
        throw EReadError(code);
    case TExceptClass::Raise:
        break;
    }
    // Stands after the switch so that a value outside the enumerators also ends in a throw, which
    // the [[noreturn]] promise requires.
    throw E_RAISE(code);
}

} // namespace qm
