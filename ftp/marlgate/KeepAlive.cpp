/*
 * Sends "noop" when the client is ready or not connected; other states just restart the timer.
 */
#include "ftp/marlgate/KeepAlive.h"

namespace qm::marlgate {

KeepAliveAction KeepAliveActionFor(TFtpClientState state) {
    return state == TFtpClientState::ftpsReady || state == TFtpClientState::ftpsNotConnected
               ? KeepAliveAction::SendNoop
               : KeepAliveAction::RestartOnly;
}

} // namespace qm::marlgate
