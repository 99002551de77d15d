#include "revdns/resolver/Resolv.h"

#include "revdns/resolver/WinSockErrors.h"

#include <QCoreApplication>
#include <QObject>
#include <QtGlobal>

#include <mutex>
#include <system_error>
#include <thread>

namespace qm {

namespace {

HostEntry Lookup(const std::string& input, std::int64_t address) {
    return address == -1 ? LookupHostByName(input) : LookupHostByAddress(address);
}

} // namespace

// Shared between a resolver and the thread of its asynchronous look-up, which may
// outlive it: the thread reports only while owner is set, under the lock.
struct TResolv::Pending {
    std::mutex lock;
    TResolv* owner = nullptr;
};

TResolv::TResolv() : receiver_(std::make_unique<QObject>()) {}

TResolv::~TResolv() {
    if (pending_) {
        std::lock_guard guard(pending_->lock);
        pending_->owner = nullptr;
    }
}

void TResolv::Resolve(std::string_view InSpec) {
    if (busy_) {
        Fail(kErrorLookupInProgress, "Error: A Lookup is already in progress");
        return;
    }
    errorCode_ = 0;
    errorText_.clear();
    if (InSpec.empty()) {
        Fail(kErrorNoInput, "Need Address or Hostname in InSpec Property");
        return;
    }
    if (InSpec.size() > kMaxResolveInput || InSpec.find('\0') != std::string_view::npos) {
        Fail(kErrorBadInput,
             "Address or Hostname in InSpec Property is longer than 128 characters or holds a "
             "zero byte");
        return;
    }
    const std::string input(InSpec);
    address_ = DottedQuadAddress(input);
    if (async_ && !QCoreApplication::instance()) {
        async_ = false;
        qWarning("Err: No Handle: falling back to blocking mode");
    }
    busy_ = true;
    if (async_) {
        if (!StartAsync(input)) Fail(WSAEPROCLIM, WinSockErrorText(WSAEPROCLIM));
    } else {
        RunBlocking(input);
    }
}

void TResolv::RunBlocking(const std::string& input) {
    HostEntry entry;
    try {
        entry = Lookup(input, address_);
    } catch (...) {
        entry.errorCode = WSANO_RECOVERY;
    }
    Finish(entry);
}

bool TResolv::StartAsync(const std::string& input) {
    pending_ = std::make_shared<Pending>();
    pending_->owner = this;
    try {
        std::thread([pending = pending_, input, address = address_] {
            HostEntry entry;
            try {
                entry = Lookup(input, address);
            } catch (...) {
                entry.errorCode = WSANO_RECOVERY;
            }
            std::lock_guard guard(pending->lock);
            if (TResolv* owner = pending->owner) {
                QMetaObject::invokeMethod(
                    owner->receiver_.get(),
                    [owner, entry] {
                        owner->pending_.reset();
                        owner->Finish(entry);
                    },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        pending_.reset();
        return false;
    }
    return true;
}

void TResolv::Finish(const HostEntry& entry) {
    if (entry.errorCode != 0) {
        Fail(entry.errorCode, WinSockErrorText(entry.errorCode));
        return;
    }
    errorCode_ = 0;
    errorText_.clear(); // also the refusal of a request made while this one was pending
    address_ = entry.address;
    ipAddress_ = entry.ipAddress;
    hostName_ = entry.hostName;
    busy_ = false;
    Fire(OnResolved);
}

// The error path. A refused request (a look-up already in progress) leaves the pending
// one running; every other failure ends the look-up.
void TResolv::Fail(int code, std::string text) {
    errorCode_ = code;
    errorText_ = std::move(text);
    if (code != kErrorLookupInProgress) busy_ = false;
    Fire(OnError);
}

// Events run inside Resolve or inside the event loop: whatever a handler throws stops
// here.
void TResolv::Fire(const std::function<void(TResolv&)>& event) {
    if (!event) return;
    try {
        event(*this);
    } catch (...) {
    }
}

} // namespace qm
