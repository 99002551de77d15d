#include "archiver/tests/ArchiverFixtures.h"

#include <string>

namespace qm::testing {

std::filesystem::path WriteSampleContent(const TempDir& dir) {
    const auto content = dir / "content";
    std::string varied;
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
    const CommandResult made = RunCommand({"env", "-C", content.string(), "zip", "-qD",
                                           archive.string(), "a.txt", "sub/b.txt", "sub/c.bin"});
    return made.exitCode == 0 ? archive : std::filesystem::path();
}

} // namespace qm::testing
