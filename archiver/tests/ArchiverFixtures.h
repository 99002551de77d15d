#pragma once
// Archives made at test time with the zip tool.
#include "platform/testing/TestSupport.h"

#include <filesystem>

namespace qm::testing {

// dir/content holding "a.txt", "sub/b.txt" and "sub/c.bin" (below); the folder.
std::filesystem::path WriteSampleContent(const TempDir& dir);
// dir/sample.zip holding "a.txt" (2000 bytes of 'a'), "sub/b.txt" (5 bytes) and
// "sub/c.bin" (3000 varied bytes); empty when zip is missing.
std::filesystem::path MakeSampleZip(const TempDir& dir);
// dir/Broken.ZIP holding "data.txt" (500 bytes, stored, one data byte flipped) and
// "ok.txt" (stored, intact); empty when zip is missing.
std::filesystem::path MakeCrcBrokenZip(const TempDir& dir);

// dir/pack.tar.gz holding a tar of "one.txt" and "two.txt" (4000 bytes); empty when tar
// is missing.
std::filesystem::path MakeSampleTarGz(const TempDir& dir);

} // namespace qm::testing
