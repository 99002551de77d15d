/*
 * Turns host names into IPv4 addresses and service names into ports. The installed resolver is
 * shared under resolverMutex, but callers receive a copy and run it outside the lock, so a slow
 * look-up does not block a change of resolver.
 */
#include "ftp/socket/NameResolver.h"

#include "platform/WinSockErrors.h"
#include "platform/Text.h"

#include <arpa/inet.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <utility>

namespace qm::platform {

namespace {
std::mutex resolverMutex;
// Callers must hold resolverMutex.
NameResolver& Installed() {
    static NameResolver resolver;
    return resolver;
}
} // namespace

LookupResult SystemResolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        if (list) ::freeaddrinfo(list);
        return {WsaErrorFromLookupError(rc), 0};
    }
    // Takes the first address; the AF_INET hint makes the cast valid.
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    LookupResult result{0, ntohl(in->sin_addr.s_addr)};
    ::freeaddrinfo(list);
    return result;
}

NameResolver SetNameResolver(NameResolver resolver) {
    std::lock_guard lock(resolverMutex);
    return std::exchange(Installed(), std::move(resolver));
}

NameResolver CurrentNameResolver() {
    std::lock_guard lock(resolverMutex);
    if (Installed()) return Installed();
    return SystemResolve;
}

std::optional<std::uint16_t> ResolvePort(const std::string& port) {
    if (auto n = ParseInt(port)) {
        if (*n >= 0 && *n <= 65535) return static_cast<std::uint16_t>(*n);
        // A number out of range, such as 70000, is not tried as a service name.
        return std::nullopt;
    }
    servent entry{};
    servent* found = nullptr;
    char buf[1024];
    if (::getservbyname_r(port.c_str(), "tcp", &entry, buf, sizeof buf, &found) == 0 && found)
        return ntohs(static_cast<std::uint16_t>(found->s_port));
    // Works even where the system's service list lacks the entry.
    if (EqualsNoCase(port, "ftp")) return 21;
    return std::nullopt;
}

std::string AddrToText(std::uint32_t addr) {
    return std::to_string(addr >> 24) + "." + std::to_string((addr >> 16) & 255) + "." +
           std::to_string((addr >> 8) & 255) + "." + std::to_string(addr & 255);
}

} // namespace qm::platform
