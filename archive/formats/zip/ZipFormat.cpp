/*
 * Describes the zip family to the format table: which archive types it serves, how they are
 * recognised, and which classes and functions read, write, list and name them. RegisterZipFormat
 * fills one row with these constants and functions and hands it over; from then on the engine
 * reaches this code through the row. The functions keep no state, so each call depends on its
 * arguments alone.
 */
#include "archive/formats/zip/ZipFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/zip/Zip.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/formats/zip/ZipHeaderCodec.h"
#include "archive/formats/zip/ZipListerWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atJar, "Java JAR  ", fcReadable | fcWrite | fcEncrypt | fcZipCiphered | fcBrowsed, ".jar", "", atZip},
    {atJarExe, "JJAR SFX  ", fcValid | fcTest | fcZipCipherRead, "", ".exe"},
    {atZip, "ZIP       ", fcReadable | fcWrite | fcEncrypt | fcZip | fcZipCiphered | fcComments | fcHeaderEncryption | fcBrowsed, ".zip", ".pk3"},
    {atZipExe, "ZIP SFX   ", fcReadable | fcZip | fcZipCiphered, "", ".exe"},
    {atZipMV, "Zip MVol  ", fcReadable | fcZipCiphered, ""},
};
// clang-format on

bool ServesZip(TArcType type) {
    return type == atZip || type == atZipExe || type == atJar || type == atJarExe ||
           type == atZipMV;
}

// Only the two jar types get the jar reader; plain, self-extracting and spread zips share TUnZip.
// MakeZipWriter divides the types the same way.
std::unique_ptr<TUnBase> MakeZipReader(TArcType type) {
    if (type == atJar || type == atJarExe) return std::make_unique<TUnJar>();
    return std::make_unique<TUnZip>();
}

std::unique_ptr<TCompBase> MakeZipWriter(TArcType type) {
    if (type == atJar || type == atJarExe) return std::make_unique<TJar>();
    return std::make_unique<TZip>();
}

// Methods 8 and 9 take their names from the entry's flags as well, the others from the number
// alone. The lookup's result for a number not in the table, such as 12, also goes through
// MethodNameOr.
std::string ZipMethodName(int method, int flags, const TMethodContext& context) {
    if (method == 8) return MethodNameOr(DeflateMethodName(flags), true, context);
    if (method == 9) return MethodNameOr(Deflate64MethodName(flags), true, context);
    return MethodNameOr(FindMethodName({{0, "Stored"},
                                        {1, "Shrunk"},
                                        {2, "Reduce-1"},
                                        {3, "Reduce-2"},
                                        {4, "Reduce-3"},
                                        {5, "Reduce-4"},
                                        {6, "Imploded"},
                                        {7, "Tokened"},
                                        {10, "DCL-implode"}},
                                       method),
                        true, context);
}

// "PK" and its variants; a directory or data descriptor first tells a spread archive.
// Another package format's "PKG5" is known and refused.
TSignatureMatch ZipSignature(const TProbeInput& input) {
    const std::uint32_t value = SignatureValue(input);
    // Must come before the tests below: "PKG5" begins with "PK" and its last two bytes are not
    // excluded there, so it would pass as a zip.
    if (value == SignatureOf("PKG5")) return {atUnknown};
    const std::uint8_t b0 = value & 0xFF, b1 = (value >> 8) & 0xFF;
    // The first file byte is the lowest one of value, so the bytes 50 4B 03 04 give 0x04034B50 and
    // a tail of 0x0403, which reaches the last line.
    const std::uint16_t tail = static_cast<std::uint16_t>(value >> 16);
    if (b0 != 'P' || (b1 != 'K' && b1 != 'L' && b1 != 'M' && b1 != 'N')) return {};
    if (tail == 0x0201 || tail == 0x0807) return {atZipMV};
    // "G4" and "CI" after the first two letters are no zip, and the empty result says that nothing
    // matched.
    if (tail == ('G' | ('4' << 8)) || tail == ('C' | ('I' << 8))) return {};
    return {ByPlace(input, atZip, atZipExe)};
}

} // namespace

void RegisterZipFormat() {
    TArchiveFormat row;
    row.Name = "zip";
    row.Types = kTypes;
    row.Serves = ServesZip;
    row.PrepareWalk = PrepareZipWalk;
    row.WalkStep = ZipWalkStep;
    row.MakeReader = MakeZipReader;
    row.MakeWriter = MakeZipWriter;
    row.MethodName = ZipMethodName;
    row.Signature = ZipSignature;
    row.ScanPattern = ZipScanPattern;
    row.StubStarts = kZipStubStarts;
    row.StubProbe = ZipStubProbe;
    row.Locate = LocateZip;
    row.TypeOnRemovableDisk = ZipTypeOnRemovableDisk;
    // Names with flag bit 11 or from Unix hosts are UTF-8, the others DOS names. The
    // writer stores UTF-8 (MarkNameHost).
    row.NameEncoding = [](const TNameOrigin& origin) {
        // Either sign is enough: a Unix host (3) means UTF-8 even with bit 11 clear, and the bit
        // means UTF-8 for any host.
        return origin.Utf8Mark || origin.Host == kZipHostUnix ? TNameEncoding::Utf8
                                                              : TNameEncoding::Dos;
    };
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm
