#pragma once
// Windows program files with version resources, built at test time by the cross
// binutils, and their version lines as python3-pefile reads them.
#include "platform/testing/TestSupport.h"

#include <QStringList>

#include <filesystem>
#include <string>

namespace qm::testing {

// A resource script of one version resource: tables are StringTable blocks (see
// StringTable), translation the "Translation" value.
std::string VersionScript(const std::string& tables,
                          const std::string& translation = "0x409, 1200");
// A string table block: key such as "040904B0", values its VALUE lines.
std::string StringTable(const std::string& key, const std::string& values);

// dir/name linked from the resource script (a DLL when dll is set); empty when a tool
// fails.
std::filesystem::path MakeProgram(const TempDir& dir, const std::string& name,
                                  const std::string& script, bool dll = false);

// The viewer's version lines of the file as read by pefile, the language given by its
// id ("Language: 0409"); the single line "No version information available" when it
// finds none.
QStringList PefileVersionLines(const std::filesystem::path& file);

// Skips (or fails under CI) when the cross binutils or pefile are missing.
#define QM_REQUIRE_PROGRAM_TOOLS()                                                                 \
    do {                                                                                           \
        QM_REQUIRE_TOOL("x86_64-w64-mingw32-windres");                                             \
        QM_REQUIRE_TOOL("x86_64-w64-mingw32-ld");                                                  \
        QM_REQUIRE_TOOL("cpp");                                                                    \
        if (::qm::testing::RunCommand({::qm::testing::kSystemPython, "-c", "import pefile"})       \
                .exitCode != 0) {                                                                  \
            if (std::getenv("CI")) FAIL() << "python3-pefile missing";                             \
            GTEST_SKIP() << "python3-pefile missing";                                              \
        }                                                                                          \
    } while (0)

// The system's interpreter, where Debian's python3-pefile is installed.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

} // namespace qm::testing
