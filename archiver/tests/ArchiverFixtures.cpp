#include "archiver/tests/ArchiverFixtures.h"

#include <string>

namespace qm::testing {

std::filesystem::path MakeSampleZip(const TempDir& dir) {
    if (!HaveTool("zip")) return {};
    const auto content = dir / "content";
    std::string varied;
    for (int i = 0; i < 3000; ++i)
        varied += static_cast<char>((i * 7919) % 251);
    WriteFile(content / "a.txt", std::string(2000, 'a'));
    WriteFile(content / "sub" / "b.txt", "hello");
    WriteFile(content / "sub" / "c.bin", varied);
    const auto archive = dir / "sample.zip";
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
    bytes[30 + 8 + 100] ^= 1; // past the first local header and its name
    WriteFile(archive, bytes);
    return archive;
}

} // namespace qm::testing
