/*
 * Writes files of known content into a test's temp folder and packs them with the command-line zip
 * or tar. A missing tool or a failed command gives an empty path, so the result needs a check
 * before use.
 */
#include "archiver/tests/ArchiverFixtures.h"

#include <string>

namespace qm::testing {

std::filesystem::path WriteSampleContent(const TempDir& dir) {
    const auto content = dir / "content";
    std::string varied;
    // The step is no multiple of the prime 251, so 251 different byte values pass before the
    // pattern repeats.
    for (int i = 0; i < 3000; ++i)
        varied += static_cast<char>((i * 7919) % 251);
    WriteFile(content / "a.txt", std::string(2000, 'a'));
    WriteFile(content / "sub" / "b.txt", "hello");
    WriteFile(content / "sub" / "c.bin", varied);
    return content;
}

std::filesystem::path MakeSampleZip(const TempDir& dir) {
    if (!HaveTool("zip")) return {};
    const auto content = WriteSampleContent(dir);
    const auto archive = dir / "sample.zip";
    // env -C makes the stored names relative, and -D leaves out an entry for "sub", so the archive
    // has three entries.
    const CommandResult made = RunCommand({"env", "-C", content.string(), "zip", "-qD",
                                           archive.string(), "a.txt", "sub/b.txt", "sub/c.bin"});
    return made.exitCode == 0 ? archive : std::filesystem::path();
}

std::filesystem::path MakeCrcBrokenZip(const TempDir& dir) {
    if (!HaveTool("zip")) return {};
    WriteFile(dir / "broken" / "data.txt", std::string(500, 'x'));
    WriteFile(dir / "broken" / "ok.txt", "fine");
    const auto archive = dir / "Broken.ZIP";
    if (RunCommand({"env", "-C", (dir / "broken").string(), "zip", "-q0", archive.string(),
                    "data.txt", "ok.txt"})
            .exitCode != 0)
        return {};
    std::string bytes = ReadFile(archive);
    // Stored data has no compressed stream to break, so the flip spoils just the checksum. 30
    // header bytes, 8 for "data.txt" and 100 more still land in the 500 data bytes if an extra
    // field takes up to 100.
    bytes[30 + 8 + 100] ^= 1; // past the first local header and its name
    WriteFile(archive, bytes);
    return archive;
}

std::filesystem::path MakeSampleTarGz(const TempDir& dir) {
    if (!HaveTool("tar")) return {};
    WriteFile(dir / "c" / "one.txt", "first file");
    WriteFile(dir / "c" / "two.txt", std::string(4000, 't'));
    const auto archive = dir / "pack.tar.gz";
    const CommandResult made = RunCommand(
        {"tar", "czf", archive.string(), "-C", (dir / "c").string(), "one.txt", "two.txt"});
    return made.exitCode == 0 ? archive : std::filesystem::path();
}

} // namespace qm::testing
