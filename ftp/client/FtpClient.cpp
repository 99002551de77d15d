/*
 * Turns an asynchronous request into a blocking call by running the Qt event loop on the calling
 * thread. RunSync starts the request, then WaitUntilReady checks the state again after each round
 * of events. TriggerProgress, called while those events run, pushes back the deadline_ that the
 * wait compares with NowMs.
 */
#include "ftp/client/FtpClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace qm {

namespace {
std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}
} // namespace

bool TFtpClient::RunSync(void (TCustomFtpClient::*request)()) {
    try {
        ClearMisuse();
        (this->*request)();
        // Misuse reported through OnError: the request did not start.
        if (MisuseReported() && State() == TFtpClientState::ftpsReady) return false;
        return WaitUntilReady();
    } catch (const std::exception&) {
        return false;
    }
}

bool TFtpClient::WaitUntilReady() {
    deadline_ = NowMs() + static_cast<std::uint64_t>(Timeout) * 1000;
    // Wakes the event loop when the deadline comes; no spinning in between.
    QTimer wake;
    wake.setSingleShot(true);
    for (;;) {
        if (State() == TFtpClientState::ftpsReady ||
            State() == TFtpClientState::ftpsInternalReady) {
            return RequestResult() == 0;
        }
        if (QCoreApplication::closingDown()) break;
        const std::uint64_t now = NowMs();
        if (Timeout > 0) {
            if (now >= deadline_) break;
            // Progress can move deadline_ while the timer runs: with 15 s and progress at 10 s, it
            // fires at 15 s and is restarted for the remaining 10 s.
            if (!wake.isActive()) wake.start(static_cast<int>(deadline_ - now));
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    AbortAsync();
    // Set after AbortAsync, so the caller sees 426 whatever the abort left there.
    SetErrorMessage("426 Timeout");
    SetStatusCode(426);
    return false;
}

bool TFtpClient::TriggerProgress() {
    const bool goOn = TCustomFtpClient::TriggerProgress();
    if (Timeout > 0) deadline_ = NowMs() + static_cast<std::uint64_t>(Timeout) * 1000;
    return goOn;
}

} // namespace qm
