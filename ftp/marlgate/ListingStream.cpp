/*
 * Parses a listing as its bytes arrive and gives the result away once the file on disk proves to
 * have the same length. Start arms the stream, Feed counts bytes and sends whole lines through
 * Keep, and Take moves the parse out or returns nothing.
 */
#include "ftp/marlgate/ListingStream.h"

#include <system_error>
#include <utility>

namespace qm::marlgate {

void ListingStream::Start(bool treeWalk, int nameColumn) {
    Stop();
    parse_.emplace(treeWalk, nameColumn);
    startColumn_ = nameColumn;
}

void ListingStream::Stop() {
    parse_.reset();
    bytes_ = 0;
    splitter_ = ListingLines();
    lines_ = 0;
}

void ListingStream::Keep(const std::string& line) {
    parse_->Line(line);
    ++lines_;
}

void ListingStream::Feed(std::string_view block) {
    if (!parse_) return;
    bytes_ += block.size();
    splitter_.Feed(block, [this](std::string&& line) { Keep(line); });
}

std::optional<ListingParse> ListingStream::Take(const std::filesystem::path& file, bool treeWalk,
                                                int nameColumn) {
    std::optional<ListingParse> parse;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The last line is flushed after these checks, so a stream that saw 900 bytes of a 1000-byte
    // file yields nothing.
    if (parse_ && parse_->TreeWalk() == treeWalk && startColumn_ == nameColumn && !error && size == bytes_) {
        splitter_.End([this](std::string&& line) { Keep(line); });
        parse = std::move(parse_);
    }
    Stop();
    return parse;
}

} // namespace qm::marlgate
