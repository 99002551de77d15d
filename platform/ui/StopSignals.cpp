/*
 * Turns a stop signal into a call on the event loop through a pipe: the handler writes one byte,
 * and the notifier on the read end empties the pipe and calls onStop_.
 */
#include "platform/ui/StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace qm::platform {

namespace {

int writeEnd = -1;
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void Caught(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
}

} // namespace

TStopSignals::TStopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Set before the handlers are installed, so a signal never finds writeEnd unset.
    writeEnd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
        if (onStop_) onStop_();
    });
    struct sigaction action {};
    action.sa_handler = Caught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TStopSignals::~TStopSignals() {
    // The default handlers come back first, so no signal writes to a closed pipe.
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    writeEnd = -1;
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

} // namespace qm::platform
