#pragma once
// WinSock error numbers that callers of the resolver test, and the resolver's texts.
#include "platform/WinSockErrors.h"

#include <string>

namespace qm {

using platform::WSAEINVAL;
using platform::WSAENOBUFS;
using platform::WSAEPROCLIM;
using platform::WsaErrorFromLookupError;
using platform::WSAHOST_NOT_FOUND;
using platform::WSANO_DATA;
using platform::WSANO_RECOVERY;
using platform::WSATRY_AGAIN;

// The code's text, " - Code:" and the code in decimal, e.g. "Host not found - Code:11001".
std::string WinSockErrorText(int code);

} // namespace qm
