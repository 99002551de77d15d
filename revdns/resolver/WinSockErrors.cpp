/*
 * Joins the platform's description of a WinSock code to its number.
 */
#include "revdns/resolver/WinSockErrors.h"

namespace qm {

std::string WinSockErrorText(int code) {
    return platform::WinSockErrorDescription(code) + " - Code:" + std::to_string(code);
}

} // namespace qm
