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
    // What one listing may bring: more entries or bytes than this are not read.
    static constexpr std::size_t kMaxEntries = 1'000'000;
    static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{128} << 20;

    // Starts over for a listing about to be received.
    void Start(bool treeWalk, int nameColumn);
    // Drops what was received; blocks are ignored until the next Start.
    void Stop();
    bool Active() const { return parse_.has_value(); }
    void Feed(std::string_view block);
    ListingStream(std::size_t maxEntries = kMaxEntries, std::uintmax_t maxBytes = kMaxBytes)
        : maxEntries_(maxEntries), maxBytes_(maxBytes) {}
    std::size_t MaxEntries() const { return maxEntries_; }
    std::uintmax_t MaxBytes() const { return maxBytes_; }
    // True once the listing has gone past one of the bounds.
    bool OverBound() const { return lines_ > maxEntries_ || bytes_ > maxBytes_; }
    // The parse so far (none when not active).
    ListingParse* Parse() { return parse_ ? &*parse_ : nullptr; }

    // The finished parse of the listing in `file`, when this stream received exactly
    // that file's bytes and was started in the same mode and layout; nothing otherwise
    // (the file is then to be read). The stream stops either way.
    std::optional<ListingParse> Take(const std::filesystem::path& file, bool treeWalk, int nameColumn);

private:
    void Keep(const std::string& line);

    std::size_t maxEntries_;
    std::uintmax_t maxBytes_;
    std::optional<ListingParse> parse_;
    int startColumn_ = kLayoutUndecided;
    std::uintmax_t bytes_ = 0;
    ListingLines splitter_;
    std::size_t lines_ = 0;
};

} // namespace qm::marlgate
