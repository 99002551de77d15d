#pragma once
// Archives made at test time with the zip tool.
#include "platform/testing/TestSupport.h"

#include <filesystem>

namespace qm::testing {

// dir/sample.zip holding "a.txt" (2000 bytes of 'a'), "sub/b.txt" (5 bytes) and
// "sub/c.bin" (3000 varied bytes); empty when zip is missing.
std::filesystem::path MakeSampleZip(const TempDir& dir);

} // namespace qm::testing

namespace qm::testing {

// dir/name.zip of count stored entries "d<k/100>/f<k>.txt" of a few bytes, made with
// python's zipfile; empty when python3 is missing.
std::filesystem::path MakeManyEntryZip(const TempDir& dir, int count,
                                       const std::string& name = "many");

// dir/outer.zip holding sample.zip (MakeSampleZip) and "readme.txt"; empty when zip
// is missing.
std::filesystem::path MakeNestedZip(const TempDir& dir);

} // namespace qm::testing
