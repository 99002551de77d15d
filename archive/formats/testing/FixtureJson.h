#pragma once
// Test helpers for the Python fixture writers: text as a JSON string whose
// characters are the bytes (Latin-1), and a run of a writer script.
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

inline std::string JsonText(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += c;
        } else if (b >= 0x80 || b < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// One entry: name and data as bytes, more fields as raw JSON (",\"level\":2").
inline std::string FixtureEntry(const std::string& name, const std::string& data,
                                const std::string& more = "") {
    return "{\"name\":" + JsonText(name) + ",\"data\":" + JsonText(data) + more + "}";
}

// Runs the writer script named by the environment variable scriptVar.
inline std::filesystem::path MakeFixture(const char* scriptVar, const std::filesystem::path& archive,
                                         const std::vector<std::string>& entries) {
    std::vector<std::string> argv = {"python3", std::getenv(scriptVar), archive.string()};
    argv.insert(argv.end(), entries.begin(), entries.end());
    EXPECT_EQ(RunCommand(argv).exitCode, 0) << archive;
    return archive;
}

} // namespace qm::testing
