#pragma once
// TResolv: turns a dotted IPv4 address into a host name, or a host name into an
// address. Blocking mode resolves in the calling thread; asynchronous mode resolves on
// a thread of its own and reports on the thread that created the resolver, through its
// event loop. One look-up at a time per resolver.
#include "revdns/resolver/HostLookup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QObject;

namespace qm {

// The longest input that Resolve accepts.
inline constexpr std::size_t kMaxResolveInput = 128;

// ErrorCode values of the resolver's own (not WinSock's) failures.
inline constexpr int kErrorLookupInProgress = -1;
inline constexpr int kErrorNoInput = -2;
inline constexpr int kErrorBadInput = -3;

class TResolv {
public:
    TResolv();
    ~TResolv();
    TResolv(const TResolv&) = delete;
    TResolv& operator=(const TResolv&) = delete;

    bool Async() const { return async_; }
    void SetAsync(bool async) { async_ = async; }

    std::function<void(TResolv& sender)> OnResolved;
    std::function<void(TResolv& sender)> OnError; // also for a refused request

    // Looks up InSpec: by address when IsDottedQuad accepts it, else by name. Raises
    // nothing; the outcome is in the fields below and one of the two events.
    void Resolve(std::string_view InSpec);

    bool Busy() const { return busy_; }
    int ErrorCode() const { return errorCode_; }
    const std::string& ErrorText() const { return errorText_; }
    // The address of the input (-1 for a name), then of the last successful look-up.
    std::int64_t Address() const { return address_; }
    const std::string& IPAddress() const { return ipAddress_; }
    const std::string& HostName() const { return hostName_; }

private:
    struct Pending;

    void RunBlocking(const std::string& input);
    bool StartAsync(const std::string& input);
    void Finish(const HostEntry& entry);
    void Fail(int code, std::string text);
    void Fire(const std::function<void(TResolv&)>& event);

    bool async_ = false;
    bool busy_ = false;
    int errorCode_ = 0;
    std::string errorText_;
    std::int64_t address_ = 0;
    std::string ipAddress_;
    std::string hostName_;
    // Delivers asynchronous results on the creating thread; gone with the resolver.
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<Pending> pending_;
};

} // namespace qm
