/*
 * Answers yes-or-no questions about the machine from environment variables, the kernel's route
 * tables and PATH, beside one number parser. The connection test goes from IsInternetConnected,
 * which reads the two tables, to HasDefaultRoute, which works on their text alone and so can be
 * run on samples. It sends nothing: true means that a way out is configured, not that a host
 * answers.
 */
#include "scheduler/SystemQueries.h"

#include "platform/FileUtil.h"
#include "platform/PathSearch.h"
#include "platform/Text.h"

#include <cstdlib>
#include <sstream>
#include <string>

namespace qm {

int StrToIntSafe(std::string_view text) {
    return platform::StrToIntOrZero(text);
}

namespace {
// A variable that is set but empty counts as not set.
bool EnvironmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// With flags 0003 the up bit is set and the reject bit 0200 is not, so the route counts; 0201 is
// up but rejects, so it does not.
bool IsUsableRoute(const std::string& iface, unsigned long flags) {
    return iface != "lo" && (flags & kRouteUp) && !(flags & kRouteReject);
}

// One route per line: Iface Destination Gateway Flags ...; the first line is a header.
bool HasIpv4DefaultRoute(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags;
        // A line with fewer than four fields is passed over and the search goes on.
        if (!(fields >> iface >> destination >> gateway >> flags)) continue;
        if (destination == "00000000" && IsUsableRoute(iface, std::stoul(flags, nullptr, 16)))
            return true;
    }
    return false;
}

// Destination prefix-length source prefix-length next-hop metric refcount use flags
// iface, without a header.
bool HasIpv6DefaultRoute(std::string_view table) {
    std::istringstream lines{std::string(table)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refs, use, flags,
            iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
              refs >> use >> flags >> iface))
            continue;
        // The prefix length must be 00 as well: the same zero address with 80, hexadecimal for
        // 128, is one single address and no default route.
        if (destination == std::string(32, '0') && prefix == "00" &&
            IsUsableRoute(iface, std::stoul(flags, nullptr, 16)))
            return true;
    }
    return false;
}
} // namespace

bool IsRemoteSession() {
    if (EnvironmentSet("SSH_CONNECTION") || EnvironmentSet("SSH_CLIENT") ||
        EnvironmentSet("XRDP_SESSION"))
        return true;
    // An X display "host:n" is reached over the network (ssh forwarding included);
    // ":n" and "unix:n" are local.
    const char* display = std::getenv("DISPLAY");
    const std::string_view d = display ? display : "";
    // The last colon parts the host from the display number: "localhost:10.0" gives "localhost"
    // and so true, while ":0" has its colon at 0 and is local.
    const auto colon = d.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || d.starts_with('/')) return false;
    return d.substr(0, colon) != "unix";
}

bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    try {
        return HasIpv4DefaultRoute(ipv4Routes) || HasIpv6DefaultRoute(ipv6Routes);
    } catch (const std::exception&) { // flags that are no hexadecimal number
        return false;
    }
}

bool IsInternetConnected() {
    try {
        // A missing table reads as an empty text, so a machine without the IPv6 table is judged by
        // IPv4 alone.
        return HasDefaultRoute(platform::ReadFileIfExists("/proc/net/route").value_or(""),
                               platform::ReadFileIfExists("/proc/net/ipv6_route").value_or(""));
    } catch (const platform::FileError&) {
        return false;
    }
}

bool IsWordAvailable() {
    for (const char* program : {"soffice", "libreoffice", "lowriter", "abiword"})
        if (platform::FindOnPath(program)) return true;
    return false;
}

} // namespace qm
