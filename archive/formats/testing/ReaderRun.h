#pragma once
// Test helpers for the format readers: one run of a reader over an archive with its
// verdicts and errors collected, the files a run left below a folder, and bytes
// patched into a copy of an archive.
#include "archive/core/EngineNames.h"
#include "archive/core/UnBase.h"
#include "archive/formats/testing/DamagedCopies.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::testing {

struct ReaderRun {
    int count = 0;
    // Entry names ('/' between folders) with their CRC verdicts, in the order met.
    std::vector<std::pair<std::string, bool>> verdicts;
    // "code name" for every error reported.
    std::vector<std::string> errors;

    std::vector<bool> Passes() const {
        std::vector<bool> out;
        for (const auto& v : verdicts)
            out.push_back(v.second);
        return out;
    }
    bool AllPassed() const {
        for (const auto& v : verdicts)
            if (!v.second) return false;
        return !verdicts.empty();
    }
};

// Tests the archive (dir empty) or extracts it into dir, selecting masks.
inline ReaderRun RunReader(TUnBase& reader, const std::filesystem::path& archive,
                           const std::filesystem::path& dir = {},
                           std::vector<std::string> masks = {"*"}) {
    ReaderRun run;
    reader.OnError = [&run](TZipCommon&, const std::string& file, const std::string&,
                            const std::string&, int code) {
        run.errors.push_back(std::to_string(code) + " " +
                             std::filesystem::path(BackslashToSlash(file)).filename().string());
    };
    reader.OnEnd = [&run](TZipCommon& c, const std::string&, bool pass) {
        run.verdicts.emplace_back(BackslashToSlash(c.Entry.FileName), pass);
    };
    reader.FileSpec = std::move(masks);
    reader.SetArchiveFile(archive.string());
    if (dir.empty()) {
        run.count = reader.Test();
    } else {
        reader.SetExtractDir(dir.string());
        run.count = reader.Extract();
    }
    return run;
}

// Every file and folder below root by relative path: a file's bytes, "<dir>" for a
// folder.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(root)) return files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        files[std::filesystem::relative(e.path(), root).string()] =
            e.is_regular_file() ? ReadFile(e.path()) : "<dir>";
    return files;
}

// The names whose bytes differ between two trees, and the names only one of them has:
// short to print where a tree of large files is not.
inline std::vector<std::string> TreeDifferences(const std::map<std::string, std::string>& a,
                                                const std::map<std::string, std::string>& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != bytes) names.push_back(name);
    }
    for (const auto& entry : b)
        if (!a.count(entry.first)) names.push_back(entry.first);
    return names;
}

#define QM_EXPECT_SAME_TREE(a, b)                                                                \
    EXPECT_EQ(::qm::testing::TreeDifferences(a, b), std::vector<std::string>{})

// A copy of the archive at target with bytes written at offset.
inline std::filesystem::path Patched(const std::filesystem::path& archive,
                                     const std::filesystem::path& target, std::size_t offset,
                                     const std::string& bytes) {
    std::string data = ReadFile(archive);
    data.replace(offset, bytes.size(), bytes);
    WriteFile(target, data);
    return target;
}

// size bytes of a fixed pseudo-random sequence: data that does not shrink.
inline std::string Noise(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    for (char& c : out)
        c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return out;
}

// size bytes of numbers and words in lines: data that shrinks well.
inline std::string Words(std::size_t size, std::uint32_t seed) {
    std::string out;
    for (; out.size() < size; seed = seed * 1103515245u + 12345u)
        out += std::to_string(seed >> 20) + (seed & 0x100 ? " word " : " line\n");
    return out.substr(0, size);
}

// Little-endian bytes of a value.
inline std::string Le(std::uint64_t value, int size) {
    std::string out;
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
    return out;
}

// Tests every cut and flipped copy of archive (DamagedCopies.h) with a fresh reader.
template <class Reader>
void TestDamagedCopies(const std::filesystem::path& archive, const std::filesystem::path& work) {
    RunDamagedCopies(archive, work, [](const std::filesystem::path& file) {
        Reader reader;
        return RunReader(reader, file).verdicts.size();
    });
}

// Runs a shell command line in dir, its output dropped; its exit code. The line's own
// redirections still take effect: only what it leaves on the terminal is dropped.
inline int Shell(const std::filesystem::path& dir, const std::string& line) {
    return RunCommand({"sh", "-c", "cd \"$0\" && {\n" + line + "\n} >/dev/null 2>&1", dir.string()})
        .exitCode;
}

} // namespace qm::testing
