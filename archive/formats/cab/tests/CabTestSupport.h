#pragma once
// Cabinet fixtures for the reader's tests: peer-made cabinets and the generated sets
// of cab_set.py.
#include "archive/formats/testing/ReaderRun.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::testing {

// Text that compresses well.
inline std::string Text(std::size_t size) {
    static const std::string words[] = {"cabinet ", "folder ", "block ", "the ", "quick\n"};
    std::string out;
    for (std::uint32_t x = 7; out.size() < size; x = x * 1103515245u + 12345u)
        out += words[(x >> 16) % 5];
    return out.substr(0, size);
}

// A word in single quotes for a shell command line.
inline std::string Quoted(const std::string& word) {
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string CabSetScript() {
    return Quoted(std::string(std::getenv("QM_SOURCE_DIR")) +
                  "/archive/formats/cab/tests/cab_set.py");
}

// Runs cab_set.py with args in dir; its exit code.
inline int CabSet(const std::filesystem::path& dir, const std::string& args) {
    return Shell(dir, "python3 " + CabSetScript() + " " + args);
}

} // namespace qm::testing
