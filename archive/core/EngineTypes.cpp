/*
 * Answers what the engine can do with an archive type by finding its format row and testing one
 * capability bit there. Every predicate goes through Has, so a type without a row is refused by
 * all of them. Display names come from the same rows, except for the leading types that name no
 * format.
 */
#include "archive/core/EngineTypes.h"

#include "archive/core/ArchiveFormats.h"

namespace qm {

namespace {

bool Has(int type, std::uint16_t capability) {
    const TArcTypeInfo* info = FindArcTypeInfo(type);
    return info && (info->Capabilities & capability) != 0;
}

} // namespace

std::string_view ArcTypeName(int type) {
    // The types that name no format.
    constexpr std::string_view kOwnNames[] = {"Not avail. ", "Unsupport.", "File Error",
                                              "Unknown   "};
    // kOwnNames is indexed by the enumeration value itself, so its order must stay that of atNA
    // (0) to atUnknown (3).
    if (type >= atNA && type <= atUnknown) return kOwnNames[type];
    const TArcTypeInfo* info = FindArcTypeInfo(type);
    return info ? info->Name : std::string_view{};
}

bool IsArcValid(int type) {
    return Has(type, fcValid);
}
bool IsArcDecompressable(int type) {
    return Has(type, fcExtract);
}
bool IsArcVerifyable(int type) {
    return Has(type, fcTest);
}
bool IsArcCompressable(int type) {
    return Has(type, fcWrite);
}
bool IsArcEncryptable(int type) {
    return Has(type, fcEncrypt);
}
bool IsZipType(int type) {
    return Has(type, fcZip);
}
bool OpensItsOwnArchive(int type) {
    return Has(type, fcOwnArchive);
}
bool UsesZipCipher(int type, bool reading) {
    return Has(type, reading ? fcZipCipherRead : fcZipCipher);
}
bool UsesArjGarbling(int type) {
    return Has(type, fcGarbled);
}
bool WritesTextLines(int type) {
    return Has(type, fcTextLines);
}
bool ShowsUnixAttributes(int type) {
    return Has(type, fcUnixAttributes);
}
bool KeepsWholeAttributes(int type) {
    return Has(type, fcWholeAttributes);
}
// The fcWrite test comes with the negated one because a type without a row would pass the latter
// alone.
bool IsArcUpdatable(int type) {
    return Has(type, fcWrite) && !Has(type, fcNoUpdate);
}

} // namespace qm
