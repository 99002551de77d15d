#pragma once
// The engine's file masks: '*' any run of characters, '?' any one character (a '?'
// right after a '*' adds nothing), everything else literal, compared without regard
// to ASCII case, always against the whole name. A mask ending in '.' also matches a
// name without any '.', so "*." selects names without extension.
#include <string_view>

namespace qm {

bool MatchesMask(std::string_view name, std::string_view mask);

} // namespace qm
