/*
 * Plays a scripted FTP server on the loopback interface for one client, on a thread of its own.
 * Run takes the steps in order: it waits for the expected command, replies, and for a transfer
 * opens a data connection, moves the bytes and sends the final reply. Passive and Active steps
 * only prepare the address that later transfers use. The test may read the recorded commands and
 * uploads meanwhile, so mutex_ guards both, and the waiting loops poll stop_ so that the
 * destructor can end the thread.
 */
#include "ftp/tests/FakeFtpServer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qm::testing {

namespace {

int ListenLoopback(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one, which getsockname then reports; parallel
    // tests do not collide.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        throw std::runtime_error("fake server cannot listen");
    }
    port = ntohs(sa.sin_port);
    return fd;
}

// Waits up to timeoutMs for fd to become readable; false on time-out.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // Also true on a hang-up or error, which the following recv or accept then reports.
    return ::poll(&p, 1, timeoutMs) > 0;
}

// The source address is chosen by the caller, so that one process can appear to the client as two
// different peers.
int ConnectTo(std::uint32_t addr, std::uint16_t port, const char* from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(addr);
    sa.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeFtpServer::FakeFtpServer(std::vector<FakeStep> script) : script_(std::move(script)) {
    // Listening starts before the thread, so port_ is set and clients can connect as soon as the
    // constructor returns.
    listenFd_ = ListenLoopback(port_);
    thread_ = std::thread([this] { Run(); });
}

FakeFtpServer::~FakeFtpServer() {
    stop_ = true;
    // Join before closing: until then the thread may still be using both listening descriptors.
    thread_.join();
    ::close(listenFd_);
    if (dataListenFd_ >= 0) ::close(dataListenFd_);
}

std::vector<std::string> FakeFtpServer::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string FakeFtpServer::Uploaded() const {
    std::lock_guard lock(mutex_);
    return uploaded_;
}

// Bytes after the line stay in pending_ for the next call: "NOOP\r\nQU" yields "NOOP" and keeps
// "QU". Each complete line is also recorded for the test.
bool FakeFtpServer::ReadLine(int fd, std::string& line) {
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            std::lock_guard lock(mutex_);
            received_.push_back(line);
            return true;
        }
        if (stop_) return false;
        // Short waits let the loop notice stop_ while the client is silent.
        if (!WaitReadable(fd, 50)) continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

void FakeFtpServer::SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the
        // whole test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

int FakeFtpServer::OpenDataConnection() {
    // A port left by a PORT command selects active mode; a Passive step sets it back to 0.
    if (activePort_ != 0) {
        if (intrudeOnActive) {
            // The intruder connects before the real server and from another loopback address, so
            // the client can tell them apart only by the peer address.
            const int intruder = ConnectTo(activeAddr_, activePort_, "127.0.0.2");
            if (intruder >= 0) {
                SendAll(intruder, "INTRUDER");
                ::close(intruder);
            }
        }
        return ConnectTo(activeAddr_, activePort_, "127.0.0.1");
    }
    if (dataListenFd_ < 0 || !WaitReadable(dataListenFd_, 5000)) return -1;
    return ::accept4(dataListenFd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void FakeFtpServer::Run() {
    while (!stop_ && !WaitReadable(listenFd_, 50)) {
    }
    if (stop_) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    for (const FakeStep& step : script_) {
        std::string line;
        // Matches a prefix, so "RETR" accepts "RETR a.txt". An empty expect reads nothing and
        // replies unasked, as a greeting needs.
        if (!step.expect.empty() && (!ReadLine(fd, line) || line.rfind(step.expect, 0) != 0)) {
            std::lock_guard lock(mutex_);
            // The mismatch is put among the received lines, where a test that compares them will
            // see it. The break still leads to the recording loop at the end.
            received_.push_back("(script broken: expected " + step.expect + ")");
            break;
        }
        std::string reply = step.reply;
        if (step.data == FakeStep::Data::Passive) {
            std::uint16_t port = 0;
            if (dataListenFd_ >= 0) ::close(dataListenFd_);
            dataListenFd_ = ListenLoopback(port);
            activePort_ = 0;
            const std::size_t at = reply.find("%PORT%");
            if (at != std::string::npos) {
                // FTP sends a port as two bytes: 50000 becomes "195,80", since 195 * 256 + 80 =
                // 50000.
                reply.replace(at, 6, std::to_string(port / 256) + "," + std::to_string(port % 256));
            }
        } else if (step.data == FakeStep::Data::Active) {
            unsigned a, b, c, d, p1, p2;
            if (std::sscanf(line.c_str(), "PORT %u,%u,%u,%u,%u,%u", &a, &b, &c, &d, &p1, &p2) ==
                6) {
                activeAddr_ = a << 24 | b << 16 | c << 8 | d;
                // The reverse of the above: "PORT 127,0,0,1,195,80" gives address 0x7F000001 and
                // port 50000.
                activePort_ = static_cast<std::uint16_t>(p1 * 256 + p2);
            }
        }
        SendAll(fd, reply);
        if (step.data != FakeStep::Data::None && step.data != FakeStep::Data::Passive &&
            step.data != FakeStep::Data::Active) {
            const int data = OpenDataConnection();
            if (data >= 0) {
                // A client that stops taking part must not hold up the end of the test.
                const timeval limit{5, 0};
                ::setsockopt(data, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                ::setsockopt(data, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            }
            if (step.data == FakeStep::Data::ReplyThenSend) {
                // Here the final reply overtakes the data on purpose; the pause gives the client
                // time to handle it first.
                SendAll(fd, step.finalReply);
                ::usleep(50000);
            }
            if (data >= 0 && step.data == FakeStep::Data::Receive) {
                char buf[4096];
                ssize_t n;
                // Ends when the client closes the data connection, which marks the end of an
                // upload, or when the receive limit runs out.
                while ((n = ::recv(data, buf, sizeof buf, 0)) > 0) {
                    std::lock_guard lock(mutex_);
                    uploaded_.append(buf, static_cast<std::size_t>(n));
                }
            } else if (data >= 0 && (step.data == FakeStep::Data::SendSlowly ||
                                     step.data == FakeStep::Data::SendInChunks)) {
                const bool slowly = step.data == FakeStep::Data::SendSlowly;
                // 80 bytes give parts of 80 / 8 + 1 = 11, so eight sends with 0.4 s after each.
                // The + 1 keeps the part above zero for payloads under 8 bytes, where the loop
                // would otherwise not advance.
                const std::size_t part = slowly ? step.payload.size() / 8 + 1 : 7;
                const int one = 1;
                ::setsockopt(data, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                for (std::size_t at = 0; at < step.payload.size() && !stop_; at += part) {
                    SendAll(data, step.payload.substr(at, part));
                    ::usleep(slowly ? 400000 : 2000);
                }
            } else if (data >= 0 && step.data == FakeStep::Data::SendForever) {
                // Runs until the client closes, a send times out or the test ends; an empty
                // payload stops it at once because send returns 0.
                while (!stop_ && ::send(data, step.payload.data(), step.payload.size(),
                                        MSG_NOSIGNAL) > 0) {
                }
            } else if (data >= 0 && step.data == FakeStep::Data::Stall) {
                SendAll(data, step.payload);
                char buf[4096];
                // Holds the connection open without sending more, until the client closes it or
                // the test ends.
                while (!stop_ && (!WaitReadable(data, 50) || ::recv(data, buf, sizeof buf, 0) > 0)) {
                }
            } else if (data >= 0) {
                SendAll(data, step.payload);
            }
            // Closing tells the client that the file is complete, so it must come before the final
            // reply.
            if (data >= 0) ::close(data);
            // A stalled transfer gets no final reply, and closeAfter is not looked at for such a
            // step.
            if (step.data == FakeStep::Data::Stall) continue;
            if (step.data != FakeStep::Data::ReplyThenSend) {
                ::usleep(50000);
                SendAll(fd, step.finalReply);
            }
        }
        if (step.closeAfter) {
            ::close(fd);
            return;
        }
    }
    // Script done: keep recording what the client sends until it closes or the test ends.
    std::string line;
    while (ReadLine(fd, line)) {
    }
    ::close(fd);
}

} // namespace qm::testing
