#include "archive/formats/arc/ArcFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/arc/ArcWalk.h"

namespace qm {
namespace {

bool ServesArc(TArcType type) {
    return type == atArc || type == atArcExe || type == atPak || type == atPakExe;
}

std::unique_ptr<TUnBase> MakeArcReader(TArcType type) {
    if (type == atPak || type == atPakExe) return nullptr;
    return std::make_unique<TUnArc>();
}

std::string ArcMethodName(int method, int, const TMethodContext& context) {
    if (context.Type == atPak || context.Type == atPakExe)
        return MethodNameOr(FindMethodName({{2, "Stored"},
                                            {3, "RLE"},
                                            {4, "Squeezed"},
                                            {5, "FixedLen"},
                                            {6, "FixedLen"},
                                            {7, "FixedLen"},
                                            {8, "Varible"},
                                            {9, "Varible"},
                                            {10, "Crushed"},
                                            {11, "Distill"}},
                                           method),
                            false, context);
    return MethodNameOr(FindMethodName({{1, "Stored"},
                                        {2, "Stored"},
                                        {3, "Packed"},
                                        {4, "Squeezed"},
                                        {5, "Crunched"},
                                        {6, "Crunched"},
                                        {7, "Squashed"},
                                        {8, "Pack10"},
                                        {9, "Pack11"},
                                        {10, "Pack12"},
                                        {11, "Stored"}},
                                       method),
                        true, context);
}

} // namespace

void RegisterArcFormat() {
    TArchiveFormat row;
    row.Name = "arc";
    row.Serves = ServesArc;
    row.PrepareWalk = PrepareArcWalk;
    row.WalkStep = ArcWalkStep;
    row.MakeReader = MakeArcReader;
    row.MethodName = ArcMethodName;
    AddArchiveFormat(row);
}

} // namespace qm
