#pragma once
// What the keep-alive timer does when it fires.
#include "ftp/client/FtpTypes.h"

namespace qm::marlgate {

// Idle time after which "noop" keeps the control connection open.
inline constexpr int kKeepAliveIntervalMs = 180000;

enum class KeepAliveAction {
    SendNoop,    // ready: keep the connection open; not connected: the request fails
                 // through the error event like any other and is logged
    RestartOnly, // a request is running: its traffic keeps the connection open
};

KeepAliveAction KeepAliveActionFor(TFtpClientState state);

} // namespace qm::marlgate
