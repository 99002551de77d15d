#pragma once
// What the tar and gzip reader tests share: a reader run that records its verdicts
// and reports, and the tree of files a run left.
#include "archive/core/UnBase.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::testing {

struct ReaderRun {
    int files = 0;
    std::vector<std::pair<std::string, bool>> ends; // OnEnd: name and verdict
    std::vector<int> errors;                         // OnError codes
    bool AllPassed() const {
        for (const auto& e : ends)
            if (!e.second) return false;
        return !ends.empty();
    }
};

// Extracts (or, with an empty target, tests) archive with reader, every entry selected.
ReaderRun RunReader(TUnBase& reader, const std::filesystem::path& archive,
                    const std::filesystem::path& target);

// Every entry below root by relative path: a regular file's bytes, "<dir>" for a
// folder, "<link>" and "<other>" for the rest.
std::map<std::string, std::string> Tree(const std::filesystem::path& root);

// The path in single quotes, for a shell command line.
inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command line; true when it exits 0.
bool Shell(const std::string& commandLine);

} // namespace qm::testing
