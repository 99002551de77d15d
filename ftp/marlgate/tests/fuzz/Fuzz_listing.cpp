// The word splitter, the line cutter, both parse modes and the path functions over one
// input; no download name that passes may hold a separator.
#include "ftp/marlgate/ListingParser.h"
#include "ftp/marlgate/RemotePaths.h"
#include "ftp/marlgate/TransferQueue.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm::marlgate;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    ExtractWords(text, " ,", '"', true, words);
    // The lines cut from small blocks, as a listing arrives, are those of the whole text.
    std::vector<std::string> lines;
    std::vector<std::string> arrived;
    ListingLines whole;
    ListingLines blocks;
    const auto into = [](std::vector<std::string>& to) {
        return [&to](std::string&& line) { to.push_back(std::move(line)); };
    };
    whole.Feed(text, into(lines));
    whole.End(into(lines));
    const std::size_t block = size == 0 ? 1 : 1 + data[0] % 61;
    for (std::size_t at = 0; at < size; at += block) {
        blocks.Feed(std::string_view(text).substr(at, block), into(arrived));
    }
    blocks.End(into(arrived));
    if (arrived != lines) std::abort();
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
