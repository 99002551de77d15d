/*
 * Runs a reader over one archive and records its callbacks in a ReaderRun, and flattens a folder
 * into a map that tests can compare entry by entry. The callbacks write into the result of the
 * RunReader call that set them, so each call sets them anew before the run starts.
 */
#include "archive/formats/tar/tests/TarTestSupport.h"

#include "archive/formats/ArchiveFormatList.h"
#include "platform/testing/TestSupport.h"

#include <cstdlib>

namespace qm::testing {

namespace fs = std::filesystem;

ReaderRun RunReader(TUnBase& reader, const fs::path& archive, const fs::path& target) {
    RegisterArchiveFormats();
    ReaderRun run;
    reader.FileSpec = {"*"};
    reader.OnEnd = [&run](TZipCommon& c, const std::string&, bool pass) {
        run.ends.emplace_back(c.Entry.FileName, pass);
    };
    reader.OnError = [&run](TZipCommon&, const std::string&, const std::string&,
                            const std::string&, int code) { run.errors.push_back(code); };
    reader.SetArchiveFile(archive.string());
    if (target.empty()) {
        run.files = reader.Test();
    } else {
        reader.SetExtractDir(target.string());
        run.files = reader.Extract();
    }
    return run;
}

std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    // A root that cannot be opened gives the end iterator at once, so the map comes back empty.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::end(it); ++it) {
        // The link itself is looked at, not its target; otherwise a link to a file would show up
        // as that file's bytes.
        const fs::file_status status = it->symlink_status();
        std::string& value = entries[it->path().lexically_relative(root).string()];
        if (fs::is_symlink(status))
            value = "<link>";
        else if (fs::is_directory(status))
            value = "<dir>";
        else if (fs::is_regular_file(status))
            value = ReadFile(it->path());
        else
            value = "<other>";
    }
    return entries;
}

bool Shell(const std::string& commandLine) {
    return std::system(commandLine.c_str()) == 0;
}

} // namespace qm::testing
