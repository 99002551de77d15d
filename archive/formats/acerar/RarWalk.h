#pragma once
// The lister's walk of RAR 4 archives, across volumes: an entry that continues in the
// next volume is reported once, from its last part, with the packed sizes of all parts.
#include "archive/core/NameCodec.h"
#include "platform/rarlib/RarBlocks.h"

#include <cstdint>

namespace qm {

class TZipCommon;
class TZipLister;

// Reports a block that cannot be read (Bad or Cut) at offset of component's archive.
void ReportRarDamage(TZipCommon& component, std::int64_t offset, platform::rarlib::RarBlockRead read);

// What a file block tells of its name: its host and whether it is the Unicode form.
inline TNameOrigin RarNameOrigin(std::uint32_t host, std::uint32_t headFlags) {
    return {static_cast<int>(host), (headFlags & platform::rarlib::kRarUnicodeName) != 0};
}

void PrepareRarWalk(TZipLister& lister);
// Raises 25236 when a next volume has no archive header.
void RarWalkStep(TZipLister& lister);

} // namespace qm
