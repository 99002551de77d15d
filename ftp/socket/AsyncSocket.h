#pragma once
// A non-blocking TCP socket driven by the Qt event loop, with the operations and
// events the FTP component is written against: name look-up, connect, listen and
// accept, receive (level-triggered: the data event repeats while unread data
// waits), buffered send with a sent event, close, delayed close and shutdown.
// Errors are WinSock numbers (platform/WinSockErrors.h).
#include "ftp/socket/NameResolver.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

class QSocketNotifier;

namespace qm::platform {

class ESocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TSocketState { wsClosed, wsDnsLookup, wsConnecting, wsConnected, wsListening };

class TAsyncSocket {
public:
    using TSocketEvent = std::function<void(TAsyncSocket& sender, int error)>;

    TAsyncSocket();
    ~TAsyncSocket();
    TAsyncSocket(const TAsyncSocket&) = delete;
    TAsyncSocket& operator=(const TAsyncSocket&) = delete;

    // Connect and listen settings: dotted IPv4 address, port number or service name,
    // and the local address to bind to ("" or "0.0.0.0" for any).
    std::string Addr;
    std::string Port;
    std::string LocalAddr;
    bool NoDelay = false; // send small writes at once (for request/reply dialogues)

    TSocketEvent OnDnsLookupDone;    // error 0: DnsResult() holds the address
    TSocketEvent OnSessionConnected; // connect finished (error 0) or failed
    TSocketEvent OnSessionAvailable; // a listening socket has a connection to accept
    TSocketEvent OnDataAvailable;    // data (or the end of the stream) can be received
    TSocketEvent OnDataSent;         // everything handed to Send has gone to the kernel
    TSocketEvent OnSessionClosed;    // the connection has closed

    // Look-up on a worker thread through the installed NameResolver; the done event
    // arrives from the event loop.
    void DnsLookup(const std::string& host);
    void CancelDnsLookup();
    std::uint32_t DnsResult() const { return dnsResult_; }

    // Throws ESocketException when the connect cannot be started.
    void Connect();
    // Listens on Addr:Port ("0" for a free port). Throws ESocketException.
    void Listen();
    // The accepted connection's descriptor (-1 when none); peer gets its address.
    int Accept(std::uint32_t* peer);
    // Takes over a descriptor returned by Accept, closing what this socket held.
    void Dup(int fd);
    // Closes a descriptor returned by Accept that is not taken over.
    static void CloseHandle(int fd);

    // > 0 bytes read; 0 the peer has closed; -1 error (LastError, 10035 when nothing waits).
    ssize_t Receive(void* buffer, std::size_t length);
    // Queues the bytes; returns the count accepted or -1 (LastError).
    ssize_t Send(const void* data, std::size_t length);
    // Hands the bytes to the kernel at once where it takes them all: true, and no sent
    // event follows. Otherwise the rest is queued as by Send (false), and the sent
    // event, or the error, follows.
    bool SendWhole(const void* data, std::size_t length);
    ssize_t SendStr(std::string_view text) { return Send(text.data(), text.size()); }

    // Events that found no handler are held back (the connection or data stays
    // queued); call this after installing the handler to have them delivered.
    void EnableEvents();

    // Closes at once; fires OnSessionClosed inside the call when the socket was connected.
    void Close();
    // Closes from the event loop once everything queued has been sent.
    void CloseDelayed();
    void ShutDown(int how);

    TSocketState State() const { return state_; }
    int LastError() const { return lastError_; }
    std::uint32_t LocalAddress() const; // host byte order, 0 when not bound
    std::uint16_t LocalPort() const;
    std::uint32_t PeerAddress() const;

private:
    struct LookupTicket;

    void Adopt(int fd, TSocketState state);
    void ReleaseDescriptor();
    void OnReadable();
    void OnWritable();
    void PostWritable();
    void FinishConnect(int error);
    bool FlushSendBuffer();
    void CloseWithEvent(int error);
    int SocketFor(const std::string& addr, const std::string& port, bool bindToAddr);

    int fd_ = -1;
    unsigned generation_ = 0;
    TSocketState state_ = TSocketState::wsClosed;
    int lastError_ = 0;
    std::uint32_t dnsResult_ = 0;
    std::shared_ptr<LookupTicket> lookup_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    std::string sendBuffer_;
    std::size_t sendOffset_ = 0;
    bool closeWhenSent_ = false;
    bool sentPending_ = false;
    bool receiveCalled_ = false;
    bool endOfStream_ = false;
    int endError_ = 0;
};

} // namespace qm::platform
