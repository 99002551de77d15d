#pragma once
// Archives for the listing tests, made at test time with python and peer tools.
#include "platform/testing/TestSupport.h"

#include <filesystem>
#include <string>

namespace qm::testing {

// dir/name.zip of count stored entries "d<k/100>/f<k>.txt" of a few bytes, made with
// python's zipfile; empty when python3 is missing.
std::filesystem::path MakeManyEntryZip(const TempDir& dir, int count,
                                       const std::string& name = "many");

// dir/outer.zip holding sample.zip (MakeSampleZip) and "readme.txt"; empty when zip
// is missing.
std::filesystem::path MakeNestedZip(const TempDir& dir);

// dir/t.zip, t.jar, t.lzh, t.tar, t.arj, t.cab (each of a.txt, sub/b.txt, sub/c.bin, made
// by zip, jlha, tar, arj and gcab) and c.bin.gz (gzip); false when a peer is missing
// or failed.
bool MakePeerArchives(const TempDir& dir);

} // namespace qm::testing
