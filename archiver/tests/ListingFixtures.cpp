/*
 * Makes archives at run time by calling python3 and command-line archivers, so the listing code is
 * tested on files written by other programs. Failure is reported through the result, an empty path
 * or false, and never by an assertion here, so callers have to check it before opening anything.
 */
#include "archiver/tests/ListingFixtures.h"

#include "archiver/tests/ArchiverFixtures.h"

#include <string>

namespace qm::testing {

std::filesystem::path MakeManyEntryZip(const TempDir& dir, int count, const std::string& name) {
    if (!HaveTool("python3")) return {};
    const auto archive = dir / (name + ".zip");
    // Integer division groups the entries by hundreds: k = 250 becomes d2/f250.txt. A count of 0
    // still gives a valid archive, with no entries.
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    for k in range(int(sys.argv[2])):\n"
                         "        z.writestr('d%d/f%d.txt' % (k // 100, k), 'entry %d' % k)\n";
    const CommandResult made =
        RunCommand({"python3", "-c", script, archive.string(), std::to_string(count)});
    return made.exitCode == 0 ? archive : std::filesystem::path();
}

std::filesystem::path MakeNestedZip(const TempDir& dir) {
    if (MakeSampleZip(dir).empty()) return {};
    WriteFile(dir / "readme.txt", "outer readme");
    const auto archive = dir / "outer.zip";
    // Running in the folder keeps the stored names free of leading directories.
    const CommandResult made = RunCommand({"env", "-C", dir.path().string(), "zip", "-qD",
                                           archive.string(), "sample.zip", "readme.txt"});
    return made.exitCode == 0 ? archive : std::filesystem::path();
}

bool MakePeerArchives(const TempDir& dir) {
    for (const char* tool : {"zip", "jlha", "tar", "arj", "gzip", "gcab"})
        if (!HaveTool(tool)) return false;
    const auto content = WriteSampleContent(dir);
    // Takes argv by value because it is built up around the tool's own words: {"tar", "cf"}
    // becomes env -C content tar cf, the archive, then the three files. The chain below stops at
    // the first failure.
    const auto make = [&](std::vector<std::string> argv, const char* archive) {
        argv.insert(argv.begin(), {"env", "-C", content.string()});
        argv.push_back((dir / archive).string());
        for (const char* file : {"a.txt", "sub/b.txt", "sub/c.bin"})
            argv.push_back(file);
        return RunCommand(argv).exitCode == 0;
    };
    const bool made =
        make({"zip", "-qX"}, "t.zip") && make({"zip", "-qX"}, "t.jar") &&
        make({"jlha", "a"}, "t.lzh") && make({"tar", "cf"}, "t.tar") &&
        make({"arj", "a"}, "t.arj") && make({"gcab", "-c"}, "t.cab") &&
        RunCommand({"env", "-C", content.string(), "gzip", "-k", "sub/c.bin"}).exitCode == 0;
    if (!made) return false;
    // gzip -k writes its output beside the source, so the result is moved out of the content
    // folder.
    std::filesystem::rename(content / "sub" / "c.bin.gz", dir / "c.bin.gz");
    return true;
}

} // namespace qm::testing
