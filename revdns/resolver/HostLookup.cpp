/*
 * Looks up IPv4 hosts by address or by name through the system resolver. An address travels as a
 * 64-bit number: its four bytes in network order, read as a signed 32-bit word of this machine.
 * Both lookups fill a HostEntry on success, or return it early with only a translated error code
 * set.
 */
#include "revdns/resolver/HostLookup.h"

#include "revdns/resolver/WinSockErrors.h"

#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace qm {

namespace {

// A part of a dotted quad: 1 to 3 decimal digits, no leading zero except "0" itself.
std::optional<int> QuadPart(std::string_view part) {
    if (part.empty() || part.size() > 3) return std::nullopt;
    if (part.size() > 1 && part.front() == '0') return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::array<unsigned char, 4>> ParseDottedQuad(std::string_view text) {
    std::array<unsigned char, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The last part takes all the remaining text, so in "1.2.3.4.5" it is "4.5", which
        // QuadPart refuses for its dot.
        const auto dot = (i < 3) ? text.find('.') : std::string_view::npos;
        if (i < 3 && dot == std::string_view::npos) return std::nullopt;
        const auto value = QuadPart(text.substr(0, dot));
        if (!value || *value > 254 || (i == 0 && *value == 0)) return std::nullopt;
        bytes[i] = static_cast<unsigned char>(*value);
        if (i < 3) text.remove_prefix(dot + 1);
    }
    return bytes;
}

std::int64_t SignExtended(in_addr address) {
    std::int32_t word;
    std::memcpy(&word, &address.s_addr, sizeof word);
    return word;
}

in_addr FromSignExtended(std::int64_t address) {
    const auto word = static_cast<std::int32_t>(address);
    in_addr result;
    std::memcpy(&result.s_addr, &word, sizeof word);
    return result;
}

std::string DottedForm(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

bool IsDottedQuad(std::string_view text) {
    return ParseDottedQuad(text).has_value();
}

std::int64_t DottedQuadAddress(std::string_view text) {
    const auto bytes = ParseDottedQuad(text);
    if (!bytes) return -1;
    in_addr address;
    std::memcpy(&address.s_addr, bytes->data(), bytes->size());
    return SignExtended(address);
}

HostEntry LookupHostByAddress(std::int64_t address) {
    HostEntry entry;
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr = FromSignExtended(address);
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name an error; otherwise its digits would come back
    // as the host name.
    const int result =
        ::getnameinfo(reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress, host,
                      sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result != 0) {
        entry.errorCode = WsaErrorFromLookupError(result);
        return entry;
    }
    entry.address = address;
    entry.ipAddress = DottedForm(socketAddress.sin_addr);
    entry.hostName = host;
    return entry;
}

HostEntry LookupHostByName(const std::string& name) {
    HostEntry entry;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps the resolver from listing each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (result != 0) {
        entry.errorCode = WsaErrorFromLookupError(result);
        return entry;
    }
    // The AF_INET hint makes this cast valid. Only the first address is used, even when the name
    // has several.
    const auto* first = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    entry.address = SignExtended(first->sin_addr);
    entry.ipAddress = DottedForm(first->sin_addr);
    entry.hostName = list->ai_canonname ? list->ai_canonname : name;
    ::freeaddrinfo(list);
    return entry;
}

} // namespace qm
