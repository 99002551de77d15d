/*
 * Decides which archive types each column accepts and builds the reader for an accepted one from
 * the format table. MakeColumnReader asks ColumnTakes first, so a type outside the column is
 * refused even when the table has a reader for it.
 */
#include "archive/formats/check/CheckReaders.h"

#include "archive/core/ArchiveFormats.h"

#include <algorithm>
#include <array>

namespace qm {
namespace {

// The types both columns list; the tester adds spread zip archives, the runner
// cabinets.
constexpr std::array kBoth = {atAce,    atArc, atArcExe, atArj,    atArjExe, atBh,     atBhExe,
                              atGZip,   atJar, atLha,    atLhaExe, atLzh,    atLzhExe, atRar,
                              atRarExe, atTar, atUUE,    atZip,    atZipExe, atZoo};

} // namespace

bool ColumnTakes(TCheckColumn column, TArcType type) {
    if (std::find(kBoth.begin(), kBoth.end(), type) != kBoth.end()) return true;
    return type == (column == TCheckColumn::Tester ? atZipMV : atCab);
}

std::unique_ptr<TUnBase> MakeColumnReader(TCheckColumn column, TArcType type) {
    if (!ColumnTakes(column, type)) return nullptr;
    const TArchiveFormat* format = FindArchiveFormat(type);
    if (!format || !format->MakeReader) return nullptr;
    std::unique_ptr<TUnBase> reader = format->MakeReader(type);
    // MakeReader may itself give null, so the reader is tested before its comment buffer is set.
    if (reader && (type == atZip || type == atZipExe || type == atZipMV))
        reader->SetZipCmntBufSize(32000);
    return reader;
}

} // namespace qm
