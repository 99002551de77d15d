/*
 * Builds, cuts and splits progress texts. The Rest functions join the fields that follow the code,
 * BuildProgressText puts the code in front and cuts the whole, and ParseProgressText splits a text
 * into fields again. Nothing escapes a ";" inside a site or status text, so such a text parses
 * into more fields than were joined.
 */
#include "revdns/protocol/ProgressText.h"

#include "platform/Text.h"

namespace qm {

namespace {

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence that lead byte c starts, 0 when c starts none.
std::size_t SequenceLength(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// The largest cut <= max that does not fall inside a UTF-8 character. Bytes that are
// not UTF-8 (8-bit text of another code page) are cut at max.
std::size_t CharBoundary(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s.size();
    std::size_t start = max;
    // s[max] is the first byte to be dropped. Three steps back are enough, as a UTF-8 character
    // has at most 4 bytes.
    while (start > 0 && max - start < 3 && IsContinuation(static_cast<unsigned char>(s[start])))
        --start;
    if (start == max) return max;
    const std::size_t length = SequenceLength(static_cast<unsigned char>(s[start]));
    // With max 255 and 3-byte characters behind "1180;", start is 254 and 3 > 1, so the cut moves
    // back to 254.
    return (length > max - start) ? start : max;
}

} // namespace

std::string CutProgressText(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    return std::string(text.substr(0, CharBoundary(text, kProgressTextMax)));
}

std::string BuildProgressText(int code, std::string_view rest) {
    std::string text = std::to_string(code);
    text += ';';
    text += rest;
    return CutProgressText(text);
}

std::string DnsDoneRest(std::string_view site, std::int64_t doneCount, std::int64_t totalCount) {
    return std::string(site) + ";" + std::string(kDoneField) + ";" + std::to_string(doneCount) +
           ";" + std::to_string(totalCount);
}

std::string DnsStatusRest(std::string_view site, std::string_view statusText) {
    return std::string(site) + ";" + std::string(statusText);
}

std::string DnsThreadsRest(std::string_view site, std::int64_t threadsRunning) {
    return std::string(site) + ";" + std::to_string(threadsRunning);
}

std::string DnsNoopRest(std::string_view site) {
    return DnsStatusRest(site, kNoopField);
}

const std::string& ProgressMessage::Field(std::size_t i) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

ProgressMessage ParseProgressText(std::string_view text) {
    ProgressMessage message;
    for (;;) {
        const auto separator = text.find(';');
        message.fields.emplace_back(text.substr(0, separator));
        if (separator == std::string_view::npos) break;
        text.remove_prefix(separator + 1);
    }
    // The loop adds a field even for an empty text, so front() exists.
    message.code = platform::StrToIntOrZero(message.fields.front());
    return message;
}

} // namespace qm
