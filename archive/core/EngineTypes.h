#pragma once
// Enumerations shared by the engine's components, the archive types with their
// display names and what the engine can do with each.
#include <cstdint>
#include <string_view>

namespace qm {

enum TArcType {
    atNA,
    atUnsupported,
    atFileOpenErr,
    atUnknown,
    atAce,
    atAceExe,
    atArc,
    atArcExe,
    atArj,
    atArjExe,
    atBh,
    atBhExe,
    atCab,
    atGZip,
    atHA,
    atJar,
    atJarExe,
    atLha,
    atLhaExe,
    atLzh,
    atLzhExe,
    atMsGZ,
    atPak,
    atPakExe,
    atRar,
    atRarExe,
    atTar,
    atTarGZip,
    atUUE,
    atZip,
    atZipExe,
    atZipMV,
    atZoo
};
inline constexpr int kArcTypeCount = atZoo + 1;

// The name shown for an archive type; empty outside the enumeration (and, before
// RegisterArchiveFormats(), for the types of the format rows).
std::string_view ArcTypeName(int type);

// Capability tests, answered by the format rows (archive/core/ArchiveFormats.h), so
// they need RegisterArchiveFormats(); values outside the enumeration give false.
bool IsArcValid(int type);
bool IsArcDecompressable(int type);
bool IsArcVerifyable(int type);
bool IsArcCompressable(int type);
bool IsArcEncryptable(int type);
bool IsZipType(int type);
// Whether the reader's outside library opens the archive itself.
bool OpensItsOwnArchive(int type);
// Whether entries are enciphered with the zip cipher when written (reading false) or read.
bool UsesZipCipher(int type, bool reading);
// Whether entries are garbled with the password (ARJ's own scheme).
bool UsesArjGarbling(int type);
// Whether the reader may write text with CR LF line ends.
bool WritesTextLines(int type);
// Whether files are added to and deleted from an open archive of type.
bool IsArcUpdatable(int type);
// Whether attributes made on a Unix host are shown in the Unix form.
bool ShowsUnixAttributes(int type);
// Whether stored attributes are kept whole (an update compares them unmasked).
bool KeepsWholeAttributes(int type);

enum TCompressMethod {
    cmStore,
    cmDeflate,
    cmFuse,
    cmFrozen5,
    cmFrozen6,
    cmMsZip,
    cmLzx,
    cmQuantum,
    cmUUEncode,
    cmXXEncode,
    cmBase64,
    cmTarred,
    cmTarGzip
};
// Where a writer builds the new archive.
enum TCompressionMethod { cmInMemory, cmTempFile };
// Deflate level of a writer: stored, fast, normal, maximum.
enum TDeflateType { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };
enum TDateAttribute { daFileDate, daSysDate, daMaxFileDate };
enum TDeleteOptions { doFinal, doAllowUndo };
enum TOverwriteMode { omOverwrite, omSkip };
enum TStoredDirNames {
    sdNone,
    sdAbsolute,
    sdAbsoluteNoDrv,
    sdAbsoluteNoRoot,
    sdRelative,
    sdRelativeStoreStart,
    sdExplorer_Auto,
    sdExplorer_UserDefineDefaultDir
};
enum TSwitch { swAdd, swRefresh, swMove, swDelete, swRead };
enum TNextVolumeName { nvChangeFilename, nvChangeExt };
enum TCpuType { cptAuto, cpt80286, cpt80386, cpt80486 };
enum TarcSortOptions { soUnsort, soByName, soByType, soBySize, soByTime };

enum TarcFileAttr {
    fsZeroAttr,
    fsReadOnly,
    fsHidden,
    fsSysFile,
    fsVolumeID,
    fsDirectory,
    fsArchive
};
// A set of TarcFileAttr, one bit per member.
using TarcFileAttrs = std::uint8_t;
constexpr TarcFileAttrs AttrSet(TarcFileAttr a) {
    return static_cast<TarcFileAttrs>(1u << a);
}
template <typename... A> constexpr TarcFileAttrs AttrSet(TarcFileAttr a, A... more) {
    return static_cast<TarcFileAttrs>(AttrSet(a) | AttrSet(more...));
}
constexpr bool HasAttr(TarcFileAttrs set, TarcFileAttr a) {
    return (set & AttrSet(a)) != 0;
}

// The file attribute bits of the archive formats.
enum : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faNormal = 0x80
};

} // namespace qm
