/*
 * Turns lines of FTP replies into codes, sizes, ports and directory names, and builds the text of
 * commands and log lines. Apart from ReplyLines, which remembers the code of a multi-line reply
 * between calls, the functions keep no state. Malformed input gives an empty optional or an empty
 * string rather than an exception. Numbers go through std::from_chars, so an overflowing value is
 * rejected and not wrapped.
 */
#include "ftp/client/FtpReply.h"

#include "platform/WinSockErrors.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<std::int64_t> ParseInt64(std::string_view s) {
    s = platform::TrimView(s);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole trimmed text must be the number: "12x", an empty text and a value beyond 64 bits
    // all give nothing.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return value;
}

std::string_view AfterCode(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && IsDigit(line[i]))
        ++i;
    return line.substr(i);
}

} // namespace

std::optional<ReplyCode> ParseReplyCode(std::string_view line) {
    if (line.empty() || !IsDigit(line[0])) return std::nullopt;
    ReplyCode r;
    std::size_t i = 0;
    for (; i < line.size() && IsDigit(line[i]); ++i) {
        // Further digits are skipped but still consumed, so "2261-" gives code 226 and the '-'
        // behind the digits is still seen.
        if (i < 3) r.code = r.code * 10 + (line[i] - '0'); // codes have three digits
    }
    r.continued = i < line.size() && line[i] == '-';
    return r;
}

bool ReplyLines::IsFinal(std::string_view line) {
    if (!open_.empty()) {
        const std::size_t n = open_.size();
        // Within an open "226-" reply, "226 Done" and a bare "226" end it, while "226-more",
        // "2261" and "150 x" do not.
        if (line.substr(0, n) != open_ || (line.size() > n && line[n] != ' ')) return false;
        // Forgetting the code makes the next line count as the start of a new reply.
        open_.clear();
        return true;
    }
    const auto reply = ParseReplyCode(line);
    if (!reply) return false;
    // The code is kept as text for the prefix comparison above. find('-') shortens it when the
    // number has fewer than three digits: "22-" keeps "22".
    if (reply->continued) open_ = line.substr(0, std::min<std::size_t>(3, line.find('-')));
    return !reply->continued;
}

std::string QuotedDirectory(std::string_view line) {
    const std::string_view rest = AfterCode(line);
    const std::size_t open = rest.find('"');
    if (open == std::string_view::npos) return {};
    std::string dir;
    // Starts behind the opening quote. For 257 "a""b" the doubled quote adds one '"' and skips its
    // twin, giving a"b; a single quote ends the name, and a missing closing quote takes the rest
    // of the line.
    for (std::size_t i = open + 1; i < rest.size(); ++i) {
        if (rest[i] != '"') {
            dir += rest[i];
        } else if (i + 1 < rest.size() && rest[i + 1] == '"') {
            dir += '"';
            ++i;
        } else {
            break;
        }
    }
    return dir;
}

std::optional<std::int64_t> TransferTotal(std::string_view line) {
    const auto open = line.find('(');
    const auto bytes = line.find(" bytes");
    // The " bytes" must come after the parenthesis, which also keeps the length computed below
    // from wrapping around.
    if (open == std::string_view::npos || bytes == std::string_view::npos || bytes <= open) {
        return std::nullopt;
    }
    // From "150 Opening x (1234 bytes)" this cuts "1234". A negative number is passed on, so the
    // caller has to check the sign.
    const std::string_view digits = platform::TrimView(line.substr(open + 1, bytes - open - 1));
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> SizeOfReply(std::string_view line) {
    std::string_view rest = platform::TrimView(AfterCode(line));
    const std::size_t end = rest.find(' ');
    // Only the first word counts: "213 1024 extra" gives 1024. Without a blank, end is npos and
    // substr takes everything.
    const auto size = ParseInt64(rest.substr(0, end));
    if (!size || *size < 0) return std::nullopt;
    return size;
}

namespace {

// "h1,h2,h3,h4,p1,p2" at the first digit of the text, as RFC 1123 asks clients to read
// a 227 reply without parentheses.
std::optional<std::uint16_t> PortOfBareNumbers(std::string_view text) {
    const std::size_t first = text.find_first_of("0123456789");
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            if (text.empty() || text[0] != ',') return std::nullopt;
            text.remove_prefix(1);
        }
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), numbers[i]);
        // Each number must fit a byte, the address parts included, although only the last two make
        // up the port.
        if (ec != std::errc() || numbers[i] < 0 || numbers[i] > 255) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    }
    return static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
}

} // namespace

std::optional<std::uint16_t> PassivePort(std::string_view reply) {
    // A parenthesis selects the strict form: the four address fields are skipped unread, and the
    // two port fields must be numbers from 0 to 255 with a ')' after them.
    std::size_t pos = reply.find('(');
    if (pos == std::string_view::npos) return PortOfBareNumbers(AfterCode(reply));
    std::string_view rest = reply.substr(pos + 1);
    for (int i = 0; i < 4; ++i) {
        pos = rest.find(',');
        if (pos == std::string_view::npos) return std::nullopt;
        rest = rest.substr(pos + 1);
    }
    pos = rest.find(',');
    if (pos == std::string_view::npos) return std::nullopt;
    const auto p1 = ParseInt64(rest.substr(0, pos));
    rest = rest.substr(pos + 1);
    pos = rest.find(')');
    if (pos == std::string_view::npos) return std::nullopt;
    const auto p2 = ParseInt64(rest.substr(0, pos));
    if (!p1 || !p2 || *p1 < 0 || *p1 > 255 || *p2 < 0 || *p2 > 255) return std::nullopt;
    // High byte first: "(10,0,0,5,19,137)" gives 19 * 256 + 137 = 5001.
    return static_cast<std::uint16_t>(*p1 * 256 + *p2);
}

std::uint32_t PortAddress(std::uint32_t serverAddr, std::uint32_t localAddr) {
    constexpr std::uint32_t kLoopback = 0x7F000001;
    return serverAddr == kLoopback ? kLoopback : localAddr;
}

std::string PortCommand(std::uint32_t a, std::uint16_t port) {
    // The address is in host order with its first part in the top byte: 0x0A000005 and port 5001
    // give "PORT 10,0,0,5,19,137".
    return "PORT " + std::to_string(a >> 24) + "," + std::to_string((a >> 16) & 255) + "," +
           std::to_string((a >> 8) & 255) + "," + std::to_string(a & 255) + "," +
           std::to_string(port / 256) + "," + std::to_string(port % 256);
}

std::string MaskedCommand(std::string_view line) {
    // The blank belongs to the match, so a bare "PASS" and longer words starting with it pass
    // through unchanged.
    if (line.size() < 5 || !platform::EqualsNoCase(line.substr(0, 5), "PASS ")) {
        return std::string(line);
    }
    return std::string(line.substr(0, 5)) + std::string(line.size() - 5, '*');
}

std::string TransferStatsLine(std::int64_t bytes, std::uint64_t startTick, std::uint64_t endTick) {
    const std::int64_t elapsed = static_cast<std::int64_t>(endTick - startTick);
    std::string line = "! " + std::to_string(bytes) + " bytes received/sent in " +
                       std::to_string(elapsed / 1000) + " seconds";
    // A transfer that took no measurable time shows no rate, which also avoids a division by zero.
    if (elapsed != 0) {
        // Ticks are milliseconds. Small counts multiply first for precision: 3000 bytes in 1500 ms
        // give 2000. Large ones divide first so that the product cannot overflow: 100000 bytes in
        // 300 ms give 333 * 1000 = 333000.
        const std::int64_t rate = bytes < 32768 ? bytes * 1000 / elapsed : bytes / elapsed * 1000;
        line += " (" + std::to_string(rate) + " Bytes/sec)";
    }
    return line;
}

std::string NetworkErrorReply(int error) {
    return "500 " + platform::WinSockErrorDescription(error) + " (Winsock error #" +
           std::to_string(error) + ")";
}

bool HasLineBreak(std::string_view text) {
    // The explicit length of 3 keeps the NUL in the set; built from the bare literal, the view
    // would stop before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace qm
