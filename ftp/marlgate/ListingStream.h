#pragma once
// A listing parsed while it arrives: each block the listing request receives is cut
// into the lines its file will hold, and each line is parsed once it is whole, so that
// little is left to do when the transfer ends.
#include "ftp/marlgate/ListingParser.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::marlgate {

class ListingStream {
public:
    // Starts over for a listing about to be received.
    void Start(bool treeWalk, int nameColumn);
    // Drops what was received; blocks are ignored until the next Start.
    void Stop();
    bool Active() const { return parse_.has_value(); }
    void Feed(std::string_view block);
    // The parse so far (none when not active).
    ListingParse* Parse() { return parse_ ? &*parse_ : nullptr; }

    // The finished parse of the listing in `file` and its lines, when this stream
    // received exactly that file's bytes and was started in the same mode and layout;
    // nothing otherwise (the file is then to be read). The stream stops either way.
    std::optional<ListingParse> Take(const std::filesystem::path& file, bool treeWalk, int nameColumn,
                                     std::vector<std::string>& lines);

private:
    void Keep(std::string&& line);

    std::optional<ListingParse> parse_;
    int startColumn_ = kLayoutUndecided;
    std::uintmax_t bytes_ = 0;
    ListingLines splitter_;
    std::vector<std::string> lines_;
};

} // namespace qm::marlgate
