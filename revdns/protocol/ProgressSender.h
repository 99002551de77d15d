#pragma once
// The sending side of progress texts. Each send waits for the receiver's reply, but at
// most the timeout: an error, a timeout or a receiver that has gone all mean "go on".
#include <QDBusConnection>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr int kProgressSendTimeoutMs = 30000;

class ProgressSender {
public:
    // receiverBus: the bus name of the process whose window receives the texts (the
    // caller whose call is being served); target: that window's handle; ownHandle: the
    // sending window's handle. A target of 0 or an empty bus name sends nothing.
    ProgressSender(QDBusConnection bus, QString receiverBus, std::uint32_t target,
                   std::uint32_t ownHandle, int timeoutMs = kProgressSendTimeoutMs);

    // Sends code + ";" + rest; true when the receiver answered ReplyInterrupt.
    bool Send(int code, std::string_view rest);

    // The text of the last send (the sender's one block).
    const std::string& Block() const { return block_; }

private:
    QDBusConnection bus_;
    QString receiverBus_;
    QString targetPath_;
    std::uint32_t target_;
    std::uint32_t ownHandle_;
    int timeoutMs_;
    std::string block_;
};

} // namespace qm
