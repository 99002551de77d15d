#pragma once
// Pure helpers for the text of FTP replies and commands.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The reply code at the start of a line (its first three digits); empty when the line
// does not begin with a digit. A line whose number is followed by '-' is a
// continuation line.
struct ReplyCode {
    int code = 0;
    bool continued = false;
};
std::optional<ReplyCode> ParseReplyCode(std::string_view line);

// Tells the last line of a reply from the lines before it. A reply whose first line
// is "nnn-" runs on to a line that begins with the same code and a blank (or holds the
// code alone); the lines between may begin with anything, other codes included.
class ReplyLines {
public:
    // True when the line ends a reply: its code is then ParseReplyCode(line)->code.
    bool IsFinal(std::string_view line);
    void Reset() { open_.clear(); }

private:
    std::string open_; // code of the multi-line reply under way, as its first line wrote it
};

// The first double-quoted text after the code, "" standing for one '"'; "" when none.
std::string QuotedDirectory(std::string_view line);

// The number after the code of a 213 reply; none when there is no such number or it is
// negative.
std::optional<std::int64_t> SizeOfReply(std::string_view line);

// The size a "150 ... (n bytes)" reply announces: the number between the first "("
// and the first " bytes", when both are there and it reads as a number.
std::optional<std::int64_t> TransferTotal(std::string_view line);

// The data port of a 227 reply "... (h1,h2,h3,h4,p1,p2)", or, without parentheses,
// of the first six comma-separated numbers after the code; empty when malformed.
std::optional<std::uint16_t> PassivePort(std::string_view reply);

// The address a PORT command names: 127.0.0.1 when the server is there, else the
// control connection's local address.
std::uint32_t PortAddress(std::uint32_t serverAddr, std::uint32_t localAddr);

// "PORT a,b,c,d,p1,p2".
std::string PortCommand(std::uint32_t addr, std::uint16_t port);

// The command as shown in a log: the argument of PASS replaced by asterisks.
std::string MaskedCommand(std::string_view line);

// "! n bytes received/sent in s seconds (r Bytes/sec)".
std::string TransferStatsLine(std::int64_t bytes, std::uint64_t startTick, std::uint64_t endTick);

// "500 <text of the WinSock error> (Winsock error #n)".
std::string NetworkErrorReply(int error);

// True when the text holds CR, LF or NUL, which would split or end a command.
bool HasLineBreak(std::string_view text);

} // namespace qm
