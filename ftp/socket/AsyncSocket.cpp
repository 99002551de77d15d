/*
 * Runs one IPv4 TCP connection or listener on the Qt event loop. The read notifier leads to accept
 * and receive events; the write notifier finishes a connect and later drains the send buffer.
 * Connect, Listen and Dup hand their descriptor to Adopt, which resets the sending state, and
 * ReleaseDescriptor closes it again and raises generation_. OnReadable and OnWritable compare
 * generation_ after calling a handler, because the handler may have closed or replaced the
 * connection. Name look-ups run on a detached thread and return through a queued call.
 */
#include "ftp/socket/AsyncSocket.h"

#include "platform/WinSockErrors.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qm::platform {

// Shared between the socket and its look-up thread; the socket drops it to cancel.
struct TAsyncSocket::LookupTicket {
    // Read only after weak.lock() has succeeded in the queued call; the look-up thread itself does
    // not touch the socket.
    TAsyncSocket* socket;
};

namespace {

// Takes dotted text only and does no host look-up. An empty address means any interface and an
// empty port means 0; the result is empty when either text cannot be converted.
std::optional<sockaddr_in> MakeAddress(const std::string& addr, const std::string& port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (addr.empty()) {
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) {
        return std::nullopt;
    }
    const auto p = port.empty() ? std::optional<std::uint16_t>(0) : ResolvePort(port);
    if (!p) return std::nullopt;
    sa.sin_port = htons(*p);
    return sa;
}

// Gives an all-zero address when there is no descriptor or the call fails, so the address and port
// getters return 0 then.
sockaddr_in NameOf(int fd, bool peer) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0) return sa;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (rc != 0) sa = sockaddr_in{};
    return sa;
}

} // namespace

TAsyncSocket::TAsyncSocket()
    : readNotifier_(std::make_unique<QSocketNotifier>(QSocketNotifier::Read)),
      writeNotifier_(std::make_unique<QSocketNotifier>(QSocketNotifier::Write)) {
    // The notifiers have no descriptor yet. Adopt sets it for each connection, so these two links
    // serve for the whole life of the socket.
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { OnWritable(); });
}

TAsyncSocket::~TAsyncSocket() {
    // A look-up that is still running then finds its ticket gone and reports nothing. Unlike
    // Close, destruction fires no OnSessionClosed.
    lookup_.reset();
    ReleaseDescriptor();
}

void TAsyncSocket::DnsLookup(const std::string& host) {
    CancelDnsLookup();
    state_ = TSocketState::wsDnsLookup;
    lookup_ = std::make_shared<LookupTicket>(LookupTicket{this});
    std::weak_ptr<LookupTicket> weak = lookup_;
    // Copied before the thread starts, so a later SetNameResolver does not affect this look-up.
    NameResolver resolve = CurrentNameResolver();
    std::thread([weak, host, resolve] {
        const LookupResult result = resolve(host);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, result] {
                // An expired ticket means that the look-up was cancelled or replaced, or that the
                // socket was destroyed.
                const auto ticket = weak.lock();
                if (!ticket) return;
                TAsyncSocket& s = *ticket->socket;
                // Ticket and state are cleared before the event, so that the handler can call
                // Connect, which insists on wsClosed, or start another look-up.
                s.lookup_.reset();
                s.state_ = TSocketState::wsClosed;
                s.dnsResult_ = result.addr;
                if (s.OnDnsLookupDone) s.OnDnsLookupDone(s, result.error);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TAsyncSocket::CancelDnsLookup() {
    if (!lookup_) return;
    lookup_.reset();
    state_ = TSocketState::wsClosed;
}

// Opens a non-blocking socket, bound to addr itself for a listener or to LocalAddr, if one is set,
// for an outgoing connection. The caller owns the result; a failure after the socket is opened
// closes it before throwing.
int TAsyncSocket::SocketFor(const std::string& addr, const std::string& port, bool bindToAddr) {
    const auto target = MakeAddress(addr, port);
    if (!target) throw ESocketException("Invalid address or port " + addr + ":" + port);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ESocketException(WinSockErrorDescription(WsaErrorFromErrno(errno)));
    std::optional<sockaddr_in> local;
    if (bindToAddr) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        local = target;
    } else if (!LocalAddr.empty() && LocalAddr != "0.0.0.0") {
        // Port 0 fixes only the local address and leaves the choice of port to the kernel.
        local = MakeAddress(LocalAddr, "0");
        if (!local) {
            ::close(fd);
            throw ESocketException("Invalid local address " + LocalAddr);
        }
    }
    if (local && ::bind(fd, reinterpret_cast<const sockaddr*>(&*local), sizeof *local) != 0) {
        // Read errno before close, which may overwrite it.
        const int err = WsaErrorFromErrno(errno);
        ::close(fd);
        throw ESocketException(WinSockErrorDescription(err) + " (#" + std::to_string(err) + ")");
    }
    return fd;
}

void TAsyncSocket::Connect() {
    if (state_ != TSocketState::wsClosed) throw ESocketException("Socket is not closed");
    const auto target = MakeAddress(Addr, Port);
    // MakeAddress accepts an empty address as "any", which suits a listener but is no destination,
    // so it is refused here.
    if (!target || Addr.empty())
        throw ESocketException("Invalid address or port " + Addr + ":" + Port);
    const int fd = SocketFor(Addr, Port, false);
    const int one = 1;
    if (NoDelay) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    endError_ = 0;
    // EINPROGRESS is the usual answer of a non-blocking connect; the outcome is fetched in
    // OnWritable.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*target), sizeof *target) != 0 &&
        errno != EINPROGRESS) {
        endError_ = WsaErrorFromErrno(errno);
    }
    // Adopt leaves endError_ alone, so an immediate failure is still there when OnWritable looks
    // for it.
    Adopt(fd, TSocketState::wsConnecting);
    if (endError_ != 0) {
        // Failed at once: reported from the event loop like a late failure.
        writeNotifier_->setEnabled(false);
        // Must follow Adopt: the posted call needs an open descriptor and the current generation.
        PostWritable();
    }
}

void TAsyncSocket::Listen() {
    if (state_ != TSocketState::wsClosed) throw ESocketException("Socket is not closed");
    const int fd = SocketFor(Addr.empty() ? "0.0.0.0" : Addr, Port, true);
    if (::listen(fd, 5) != 0) {
        const int err = WsaErrorFromErrno(errno);
        ::close(fd);
        throw ESocketException(WinSockErrorDescription(err));
    }
    Adopt(fd, TSocketState::wsListening);
}

// The caller owns the returned descriptor until it passes it to Dup or CloseHandle. The new
// connection is non-blocking from the start, as the other methods expect.
int TAsyncSocket::Accept(std::uint32_t* peer) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int fd =
        ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        lastError_ = WsaErrorFromErrno(errno);
        return -1;
    }
    if (peer) *peer = ntohl(sa.sin_addr.s_addr);
    return fd;
}

void TAsyncSocket::CloseHandle(int fd) {
    ::close(fd);
}

void TAsyncSocket::Dup(int fd) {
    // Fires no event, so a connection replaced by Dup ends without OnSessionClosed.
    ReleaseDescriptor();
    const int one = 1;
    if (NoDelay) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Adopt(fd, TSocketState::wsConnected);
}

void TAsyncSocket::Adopt(int fd, TSocketState state) {
    fd_ = fd;
    state_ = state;
    sendBuffer_.clear();
    sendOffset_ = 0;
    closeWhenSent_ = false;
    sentPending_ = false;
    readNotifier_->setSocket(fd);
    writeNotifier_->setSocket(fd);
    // While connecting, only writability matters, as it signals that the attempt has ended. In the
    // other states input is watched, and output only once something has to be sent.
    readNotifier_->setEnabled(state != TSocketState::wsConnecting);
    writeNotifier_->setEnabled(state == TSocketState::wsConnecting);
}

void TAsyncSocket::ReleaseDescriptor() {
    if (fd_ < 0) return;
    // The notifiers are switched off before the close, so that they do not watch a closed
    // descriptor or one whose number the system has reused.
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    // Makes calls posted for this connection do nothing, even if a new one is adopted before they
    // run.
    ++generation_;
    state_ = TSocketState::wsClosed;
    sendBuffer_.clear();
    sendOffset_ = 0;
    closeWhenSent_ = false;
}

// Besides reading, leaves notes for OnReadable: that the handler did read, and whether the stream
// has ended. The close itself waits until the handler has returned.
ssize_t TAsyncSocket::Receive(void* buffer, std::size_t length) {
    receiveCalled_ = true;
    if (fd_ < 0 || state_ != TSocketState::wsConnected) {
        lastError_ = WSAENOTCONN;
        return -1;
    }
    const ssize_t n = ::recv(fd_, buffer, length, 0);
    // A read of zero bytes also returns 0, so only a non-empty request can prove the end of the
    // stream.
    if (n == 0 && length > 0) endOfStream_ = true;
    if (n < 0) {
        lastError_ = WsaErrorFromErrno(errno);
        if (lastError_ != WSAEWOULDBLOCK) {
            endOfStream_ = true;
            endError_ = lastError_;
        }
    }
    return n;
}

// Accepts all bytes or fails. If 10000 bytes are given and the kernel takes 4096, it returns
// 10000, sendOffset_ is 4096 and the write notifier sends the other 5904 later.
ssize_t TAsyncSocket::Send(const void* data, std::size_t length) {
    if (fd_ < 0 || state_ != TSocketState::wsConnected) {
        lastError_ = WSAENOTCONN;
        return -1;
    }
    sendBuffer_.append(static_cast<const char*>(data), length);
    const bool ok = FlushSendBuffer();
    sentPending_ = true;
    // The sent event (or the error) comes from the event loop: at once when the kernel
    // took everything, else when the socket can take the rest.
    if (ok && sendBuffer_.empty()) {
        PostWritable();
    } else {
        writeNotifier_->setEnabled(true);
    }
    return ok ? static_cast<ssize_t>(length) : -1;
}

bool TAsyncSocket::SendWhole(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    // Only with an empty buffer may bytes go straight to the kernel; otherwise they would overtake
    // those already queued.
    if (fd_ >= 0 && state_ == TSocketState::wsConnected && sendBuffer_.empty()) {
        while (sent < length) {
            const ssize_t n = ::send(fd_, bytes + sent, length - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            // A full kernel buffer and a real error both end the loop. Send tries the rest again
            // and tells them apart: if 600 of 1000 bytes went out, it gets the last 400.
            if (n < 0) break;
            sent += static_cast<std::size_t>(n);
        }
        if (sent == length) return true;
    }
    Send(bytes + sent, length - sent);
    return false;
}

// True means no error, not that everything went out; callers must also check whether sendBuffer_
// is empty. Sent bytes stay in the buffer, skipped by sendOffset_, until the last one is gone.
bool TAsyncSocket::FlushSendBuffer() {
    while (sendOffset_ < sendBuffer_.size()) {
        const ssize_t n = ::send(fd_, sendBuffer_.data() + sendOffset_,
                                 sendBuffer_.size() - sendOffset_, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) return true;
            lastError_ = WsaErrorFromErrno(errno);
            return false;
        }
        sendOffset_ += static_cast<std::size_t>(n);
    }
    sendBuffer_.clear();
    sendOffset_ = 0;
    return true;
}

void TAsyncSocket::EnableEvents() {
    if (state_ == TSocketState::wsListening || state_ == TSocketState::wsConnected) {
        // The notifier is level-triggered, so input that has been waiting is reported again
        // without new data having to arrive.
        readNotifier_->setEnabled(true);
    }
}

void TAsyncSocket::Close() {
    CancelDnsLookup();
    // Noted first, because ReleaseDescriptor resets the state.
    const bool wasConnected = state_ == TSocketState::wsConnected;
    ReleaseDescriptor();
    if (wasConnected && OnSessionClosed) OnSessionClosed(*this, 0);
}

void TAsyncSocket::CloseWithEvent(int error) {
    ReleaseDescriptor();
    if (OnSessionClosed) OnSessionClosed(*this, error);
}

void TAsyncSocket::CloseDelayed() {
    if (state_ != TSocketState::wsConnected) return;
    closeWhenSent_ = true;
    if (sendBuffer_.empty()) {
        // Posted rather than closed here, so the caller never sees its socket close inside this
        // call.
        PostWritable();
    } else {
        writeNotifier_->setEnabled(true);
    }
}

void TAsyncSocket::PostWritable() {
    // With the notifier as context, Qt drops the call if the socket is destroyed first.
    QMetaObject::invokeMethod(
        writeNotifier_.get(),
        [this, generation = generation_] {
            if (generation == generation_ && fd_ >= 0) OnWritable();
        },
        Qt::QueuedConnection);
}

void TAsyncSocket::ShutDown(int how) {
    if (fd_ >= 0) ::shutdown(fd_, how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR);
}

std::uint32_t TAsyncSocket::LocalAddress() const {
    return ntohl(NameOf(fd_, false).sin_addr.s_addr);
}
std::uint16_t TAsyncSocket::LocalPort() const {
    return ntohs(NameOf(fd_, false).sin_port);
}
std::uint32_t TAsyncSocket::PeerAddress() const {
    return ntohl(NameOf(fd_, true).sin_addr.s_addr);
}

// The state is final before the event fires: after a failure the socket is wsClosed again, and the
// handler may call Connect at once.
void TAsyncSocket::FinishConnect(int error) {
    if (error != 0) {
        ReleaseDescriptor();
        lastError_ = error;
    } else {
        state_ = TSocketState::wsConnected;
        readNotifier_->setEnabled(true);
    }
    if (OnSessionConnected) OnSessionConnected(*this, error);
}

void TAsyncSocket::OnReadable() {
    const unsigned generation = generation_;
    if (state_ == TSocketState::wsListening) {
        if (OnSessionAvailable) {
            OnSessionAvailable(*this, 0);
        } else {
            // The waiting connection would otherwise raise this event on each turn of the loop.
            readNotifier_->setEnabled(false);
        }
        return;
    }
    receiveCalled_ = false;
    endOfStream_ = false;
    endError_ = 0;
    if (OnDataAvailable) OnDataAvailable(*this, 0);
    if (generation != generation_ || fd_ < 0) return;
    if (!receiveCalled_) {
        char probe;
        // The handler read nothing, so a peek tells the end of the stream from waiting data
        // without consuming a byte.
        const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) endOfStream_ = true;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            endOfStream_ = true;
            endError_ = WsaErrorFromErrno(errno);
        }
        // Data that no handler takes stays unread until EnableEvents.
        if (n > 0) readNotifier_->setEnabled(false);
    }
    if (endOfStream_) CloseWithEvent(endError_);
}

void TAsyncSocket::OnWritable() {
    if (state_ == TSocketState::wsConnecting) {
        writeNotifier_->setEnabled(false);
        // An error kept by Connect comes first; otherwise SO_ERROR holds the outcome of the
        // attempt.
        int error = endError_;
        if (error == 0) {
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
            if (soError != 0) error = WsaErrorFromErrno(soError);
        }
        endError_ = 0;
        FinishConnect(error);
        return;
    }
    const unsigned generation = generation_;
    const int error = FlushSendBuffer() ? 0 : lastError_;
    if (error == 0 && !sendBuffer_.empty()) return; // more to flush later
    // Switched off before the handler runs, so that a Send inside it can switch the notifier on
    // again. For the same reason sentPending_ is cleared before the call.
    writeNotifier_->setEnabled(false);
    if (std::exchange(sentPending_, false) && OnDataSent) OnDataSent(*this, error);
    if (generation != generation_ || fd_ < 0) return;
    // The buffer is checked again because the handler may have queued more, and the close then
    // waits for that too.
    if (closeWhenSent_ && sendBuffer_.empty()) {
        // Unread input would turn the close into a reset that may destroy sent data.
        char sink[2048];
        while (::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        Close();
    }
}

} // namespace qm::platform
