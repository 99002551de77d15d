/*
 * Describes the ACE format as one row of the format table: its types, reader factory, lister walk,
 * method names, volume naming and probe. RegisterAceFormat fills the row with these functions and
 * adds it. The walk functions come from AceWalk and the reader from UnAce.
 */
#include "archive/formats/acerar/AceFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/acerar/AceWalk.h"
#include "archive/formats/acerar/UnAce.h"

#include <cstring>

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atAce, "ACE       ", fcReadable | fcOwnArchive | fcUnixAttributes | fcBrowsed | fcViewedFromList, ".ace"},
    {atAceExe, "ACE SFX   ", fcReadable | fcOwnArchive, "", ".exe"},
};
// clang-format on

bool ServesAce(TArcType type) {
    return type == atAce || type == atAceExe;
}

std::unique_ptr<TUnBase> MakeAceReader(TArcType) {
    return std::make_unique<TUnACE>();
}

std::string AceMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(
        FindMethodName(
            {{0, "Fastest"}, {1, "Fast"}, {2, "Normal"}, {3, "Good"}, {4, "Best"}, {5, "Lzw"}},
            method),
        false, context);
}

// Only a plain ACE set is named by volumes; the program form is not.
std::optional<TVolumeNaming> AceVolumes(TArcType type) {
    // A program file gets no naming at all, so its lister has no volume scheme from this row.
    if (type != atAce) return std::nullopt;
    return TVolumeNaming{'C', "Ace", 0, 0};
}

// The mark seven bytes into the main header.
bool AceProbe(const TProbeInput& input) {
    // The size test must come first: the mark covers bytes 7 to 13, so 14 bytes are the least that
    // can be compared.
    return input.Size >= 14 && std::memcmp(input.Data + 7, "**ACE**", 7) == 0;
}

} // namespace

void RegisterAceFormat() {
    TArchiveFormat row;
    row.Name = "ace";
    row.Types = kTypes;
    row.Serves = ServesAce;
    row.MakeReader = MakeAceReader;
    row.PrepareWalk = PrepareAceWalk;
    row.WalkStep = AceWalkStep;
    row.MethodName = AceMethodName;
    row.VolumeNaming = AceVolumes;
    row.Probe = AceProbe;
    AddArchiveFormat(row);
}

} // namespace qm
