// The word splitter, both parse modes and the path functions over one input; no
// download name that passes may hold a separator.
#include "ftp/marlgate/ListingParser.h"
#include "ftp/marlgate/RemotePaths.h"
#include "ftp/marlgate/TransferQueue.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::marlgate;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    ExtractWords(text, " ,", '"', true, words);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int column = kLayoutUndecided;
    ParseListingFolders(lines, column);
    for (const ListingRow& row : ParseListingRows(lines, column)) {
        const std::string target = DownloadTarget("/t", row.commandName);
        if (!target.empty() && target.find_first_of("\\", 1) != std::string::npos) std::abort();
        if (!target.empty() && target.rfind('/') != 2) std::abort();
    }
    WalkState walk{text.substr(0, size / 2), false};
    NextWalkPath(walk, text);
    NextDefaultDirSegment(text.substr(0, size / 3), text);
    NodePathOf(SplitRemotePath(text));
    return 0;
}
