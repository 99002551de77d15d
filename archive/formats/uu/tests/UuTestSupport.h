#pragma once
// Helpers of the UU tests: sample bytes, the fixture script, and one decoding run of
// a text with the volumes of its set answered from the disk.
#include "archive/formats/testing/ListerRun.h"
#include "archive/formats/testing/ReaderRun.h"
#include "archive/formats/uu/UUDecode.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::testing {

// size bytes of every value, in an order that repeats rarely.
inline std::string SampleBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}

inline std::string UuTextScript() {
    return std::string(std::getenv("QM_SOURCE_DIR")) + "/archive/formats/uu/tests/uu_text.py";
}

inline const char* kXxAlphabetText =
    "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A reader that takes every next volume that exists.
inline void AnswerVolumesFromDisk(TUUDecode& reader) {
    reader.OnNextVolume = [](TZipCommon&, std::string&, const std::string&, bool exists,
                             bool& cancel) { cancel = !exists; };
}

// Extracts archive into dir with a fresh reader.
inline ReaderRun DecodeInto(const std::filesystem::path& archive,
                            const std::filesystem::path& dir) {
    TUUDecode reader;
    AnswerVolumesFromDisk(reader);
    return RunReader(reader, archive, dir);
}

} // namespace qm::testing
