#pragma once
// The archive formats the engine walks and reads, one row per format. The lister's
// frame and the reader dispatch find an archive type's walk and reader here, so the
// engine's base names no format.
//
// How a format registers: its folder (archive/formats/<format>/) defines one
// TArchiveFormat row and a Register<Format>Format() function that passes the row to
// AddArchiveFormat, and RegisterArchiveFormats() (archive/formats/ArchiveFormatList.cpp)
// calls that function. Programs and tests call RegisterArchiveFormats() before they
// list or read; rows are never added by static initialisers, which the linker drops
// from static libraries. Fields a format does not have stay null.
#include "archive/core/EngineTypes.h"
#include "archive/core/NameCodec.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class TCompBase;
class TDetectFile;
class TUnBase;
class TZipLister;

// What an entry's method name may depend on besides its method code and flags.
struct TMethodContext {
    TArcType Type = atNA;
    bool EntryIsFolder = false;
    std::uint32_t ArchiveSignature = 0;
};

// How the volumes of a multi-volume set are named: the letter that replaces the first
// character of the extension, the extension assumed when the name has none, and the
// number of the volume after the first.
struct TVolumeNaming {
    char Letter = 0;
    const char* DefaultExtension = "";
    int FirstNumber = 0;
    // Numbers run below this, then start again at 0 with the next letter (0: no limit).
    int NumberLimit = 0;
    // The name of the volume numbered number in a set whose first volume is first, for
    // sets named otherwise; empty where the letter and number name it.
    std::string (*OtherName)(const std::string& first, int number) = nullptr;
};

// The bytes a probe looks at: a bounded block read from the start of an archive (or of
// the data a reader holds), never more than the caller read.
struct TProbeInput {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    // The bytes sit inside a program file, behind its stub, rather than at the start.
    bool InProgram = false;
};

// What a row's signature names: one of its types (atNA: not this row's signature), and
// the archive start when the signature fixes it (-1: where the signature sits).
struct TSignatureMatch {
    TArcType Type = atNA;
    std::int64_t FixedStart = -1;
};

// What a row's byte pattern names where the detection's byte scan finds it: one of its
// types (atNA: not this row's pattern) and how many bytes before the pattern the
// archive begins.
struct TScanMatch {
    TArcType Type = atNA;
    std::int64_t StartsBefore = 0;
};

// Where in its search the detection found a match that a row's Locate is asked about.
enum class TDetectPlace {
    Head,            // the row's signature at the start of the file (after zero bytes)
    ProgramStub,     // one of the row's StubStarts in a program file
    ProgramResource, // the signature where a program's string resources point
    ProgramImageEnd, // the signature at the end of a program's DOS image
    ByteScan,        // the row's pattern found by the byte scan
    Directory,       // nothing matched: the row may find its archive by itself
};

// A type and where its archive's first header lies; atNA: none.
struct TLocated {
    TArcType Type = atNA;
    std::int64_t Start = 0;
};

// What a row's Locate is asked: the place, what the frame found there (type, start and
// the offset At of the bytes that matched; atNA and 0 at TDetectPlace::Directory), and
// whether the file is a program.
struct TLocateRequest {
    TDetectPlace Place = TDetectPlace::Head;
    TLocated Match;
    std::int64_t At = 0;
    bool InProgram = false;
};

// The four bytes s as a little-endian signature value.
constexpr std::uint32_t SignatureOf(const char (&s)[5]) {
    return static_cast<std::uint8_t>(s[0]) | (std::uint32_t{static_cast<std::uint8_t>(s[1])} << 8) |
           (std::uint32_t{static_cast<std::uint8_t>(s[2])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[3])} << 24);
}
// The first four bytes of input, little-endian; 0 when it holds fewer.
std::uint32_t SignatureValue(const TProbeInput& input);
// inArchive, or inProgram when input sits behind a program stub.
inline TArcType ByPlace(const TProbeInput& input, TArcType inArchive, TArcType inProgram) {
    return input.InProgram ? inProgram : inArchive;
}

// What the engine can do with archives of a type.
enum TFormatCapability : std::uint32_t {
    fcValid = 1, // the lister walks it
    fcExtract = 2,
    fcTest = 4,
    fcWrite = 8,
    fcEncrypt = 16,
    fcZip = 32,
    // The reader's outside library opens the archive itself.
    fcOwnArchive = 64,
    // Entries are enciphered with the zip cipher when written; when read too.
    fcZipCipher = 128,
    fcZipCipherRead = 256,
    // Entries are garbled with the password (ARJ's own scheme).
    fcGarbled = 512,
    // The reader may write text with CR LF line ends.
    fcTextLines = 1024,
    // Written, but the programs offer no command to add to or delete from one.
    fcNoUpdate = 2048,
    // Attributes made on a Unix host are shown in the Unix form.
    fcUnixAttributes = 4096,
    // Stored attributes are kept whole, so an update compares them unmasked.
    fcWholeAttributes = 8192,
    // The comment editor reads and writes its archive comment and entry comments.
    fcComments = 1u << 14,
    // The writer can encipher the entry headers too, so the add dialog offers it.
    fcHeaderEncryption = 1u << 15,
    // Entries sit in one continuous compressed stream: extracting a few reads about as far as
    // extracting all, which the archiver points out before it extracts a selection.
    fcContinuousStream = 1u << 16,
    // Its reader may find another archive inside, unpack it to a file of its own and hand
    // that file to the inner archive's reader (a gzip holding a tar).
    fcHoldsArchive = 1u << 17,
    // The inner archive that such a reader hands on (the tar of a gzipped tar); the
    // archiver offers the unpacked file for listing.
    fcHeldArchive = 1u << 18,
    // A new or existing file whose name ends in one of its extensions is written as this
    // type, whatever the file holds (detection would name the gzip, not the writer's type).
    fcWrittenByName = 1u << 19,
    // The folder tree and the file list open a file with one of its extensions as an archive.
    fcBrowsed = 1u << 20,
    // ... but the file list hands such a file to the viewer.
    fcViewedFromList = 1u << 21,
};
inline constexpr std::uint32_t fcReadable = fcValid | fcExtract | fcTest;
inline constexpr std::uint32_t fcZipCiphered = fcZipCipher | fcZipCipherRead;

// A type that a row describes: its name as listings show it (ten characters) and its
// capabilities.
struct TArcTypeInfo {
    TArcType Type = atNA;
    std::string_view Name;
    std::uint32_t Capabilities = 0;
    // The extensions of its archives that name the type, each with its dot, separated
    // by spaces; the first type that lists an extension is the one it names.
    std::string_view Extensions;
    // Further extensions, in the same form, that the open dialog's filter shows for
    // archives of the type without their naming it (".exe" for a self-extractor).
    std::string_view DialogExtensions = {};
    // A file detected as this other type is of this type when one of Extensions names
    // it (atNA: none).
    TArcType NamedFrom = atNA;
};

struct TArchiveFormat {
    const char* Name = "";
    // The types the row describes. Every type of the enumeration but the four that name
    // no format (atNA, atUnsupported, atFileOpenErr, atUnknown) is described by one row.
    std::span<const TArcTypeInfo> Types;
    // Whether the row serves archives of type: walks and reads them (a described type
    // it does not serve, such as the gzipped tar a writer makes, has no walk).
    bool (*Serves)(TArcType type) = nullptr;
    // The lister's walk. PrepareWalk finds the first header and sets the lister's
    // header size and buffer (a size of 0 walks nothing); WalkStep takes one header
    // that the frame read into the buffer and moves the position past its entry.
    void (*PrepareWalk)(TZipLister& lister) = nullptr;
    void (*WalkStep)(TZipLister& lister) = nullptr;
    // A reader for archives of type.
    std::unique_ptr<TUnBase> (*MakeReader)(TArcType type) = nullptr;
    // A writer for archives of type, for the formats that are written.
    std::unique_ptr<TCompBase> (*MakeWriter)(TArcType type) = nullptr;
    // The writer makes one new file per source in its default folder instead of adding
    // to and deleting from an archive.
    bool WritesOneFilePerSource = false;
    // A filter over tar: a writer that writes the one tar file its FileSpec names, under
    // that file's own name, into its ArchiveFile.
    std::unique_ptr<TCompBase> (*MakeTarFilter)() = nullptr;
    // The type that the first four bytes of an archive (input, four bytes) name, for the
    // formats that detection tells by a signature.
    TSignatureMatch (*Signature)(const TProbeInput& input) = nullptr;
    // Whether input begins with this format's header, for the formats that detection
    // tells by a test of their header or text rather than by a signature.
    bool (*Probe)(const TProbeInput& input) = nullptr;
    // The type of a whole file too short for the other tests (under 20 bytes; input: at
    // most its first 20), for formats whose archives may be that short.
    TArcType (*ShortFile)(const TProbeInput& input) = nullptr;
    // The type that the bytes at a position of the detection's byte scan begin (input:
    // the rest of the block read, InProgram when the scan looks behind a program stub).
    TScanMatch (*ScanPattern)(const TProbeInput& input) = nullptr;
    // Program files: offsets behind stubs of known lengths where archives of the format
    // begin, and the type the bytes found at one of them name (input: at most eight).
    std::span<const std::int64_t> StubStarts;
    TArcType (*StubProbe)(const TProbeInput& input) = nullptr;
    // The format's own search for a match the frame found (or, at Directory, for an
    // archive where nothing matched): the type and first header it settles on (atNA:
    // the match is refused). What it learns of the archive goes into file.Detail. Rows
    // without one take the frame's match as it stands.
    TLocated (*Locate)(TDetectFile& file, const TLocateRequest& request) = nullptr;
    // The type an archive of type whose first header lies at archiveStart is read as
    // when it lies on a removable disk (one disk of a spread set); atNA: as it is.
    TArcType (*TypeOnRemovableDisk)(TArcType type, std::int64_t archiveStart) = nullptr;
    // The name of an entry's compression method; null names every method "Unsupported".
    std::string (*MethodName)(int method, int flags, const TMethodContext& context) = nullptr;
    // How the volumes of a set of type are named; null or no value: type has no volumes
    // named after the archive.
    std::optional<TVolumeNaming> (*VolumeNaming)(TArcType type) = nullptr;
    // How a header's name bytes are read, by what the header tells of them (its host,
    // a UTF-8 mark); null reads them by the DOS rule (NameCodec.h).
    TNameEncoding (*NameEncoding)(const TNameOrigin& origin) = nullptr;
    // How the format's writer stores names.
    TNameEncoding WrittenNames = TNameEncoding::Dos;
};

// Adds format; a second row of the same name is ignored, so registering twice is
// harmless.
void AddArchiveFormat(const TArchiveFormat& format);
// The row that serves type (the first added), or null.
const TArchiveFormat* FindArchiveFormat(TArcType type);
// The description of type by the row that describes it, or null.
const TArcTypeInfo* FindArcTypeInfo(int type);
// Whether the described type has every bit of capabilities; false for a type no row
// describes.
bool ArcTypeHas(int type, std::uint32_t capabilities);
// The extensions of a list in the form of TArcTypeInfo::Extensions.
std::vector<std::string_view> SplitExtensions(std::string_view list);
// The first described type that lists extension (any case, with its dot) and has every
// bit of capabilities, or null.
const TArcTypeInfo* FindArcTypeByExtension(std::string_view extension, std::uint32_t capabilities);
// The described type with every bit of capabilities that lists the longest extension
// fileName ends with (any case; ".tar.gz" before ".gz"), or null.
const TArcTypeInfo* FindArcTypeByName(std::string_view fileName, std::uint32_t capabilities);
// A writer for archives of type from the row that describes it (the tar row makes the
// gzipped tar's); null when that row makes none.
std::unique_ptr<TCompBase> MakeArchiveWriter(TArcType type);
// Whether the row of type has a probe and input passes it.
bool ProbeArchiveFormat(TArcType type, const TProbeInput& input);
// What the signature of the row of type makes of input; no match without a row.
TSignatureMatch MatchArchiveSignature(TArcType type, const TProbeInput& input);

// Method names for the rows: a code's name in a table, and the name of a method no row
// names ("Unsupported", or kDirMethodName for a folder where folderFallback says so).
using TMethodNames = std::initializer_list<std::pair<int, std::string_view>>;
inline constexpr std::string_view kDirMethodName = "<Dir>";
std::optional<std::string_view> FindMethodName(TMethodNames names, int code);
std::string MethodNameOr(std::optional<std::string_view> name, bool folderFallback,
                         const TMethodContext& context);

// How the volumes of type are named, by its row; no value for a type without volumes.
std::optional<TVolumeNaming> ArchiveVolumeNaming(TArcType type);

// The type an archive of type at archiveStart is read as from a removable disk, by its
// row; atNA when it is read as it is.
TArcType ArchiveTypeOnRemovableDisk(TArcType type, std::int64_t archiveStart);
// A name stored in an archive of type, read by the rule of the row that describes type,
// its separators as stored.
std::string DecodeArchiveText(TArcType type, std::string_view stored, const TNameOrigin& origin,
                              bool translateOem);
// The same in the engine's name form ('\\' between folders).
std::string DecodeArchiveName(TArcType type, std::string_view stored, const TNameOrigin& origin,
                              bool translateOem);
// A name of the engine as an archive of type stores it, by its row's rule (separators
// kept).
std::string EncodeArchiveName(TArcType type, std::string_view name, bool translateOem);

// The method name of an entry of context.Type by its row; "Unsupported" without one.
std::string ArchiveMethodName(int method, int flags, const TMethodContext& context);

} // namespace qm
