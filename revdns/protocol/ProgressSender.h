#pragma once
// The sending side of progress texts, in two forms: Send waits for the receiver's reply
// to each text; Post sends without waiting and takes the replies as they come, with a
// bounded number of texts unanswered. Either way a reply waits at most the timeout, and
// an error, a timeout or a receiver that has gone all mean "go on". Texts reach the
// receiver in the order they are sent, whichever form sends them.
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QDBusMessage;

namespace qm {

inline constexpr int kProgressSendTimeoutMs = 30000;
inline constexpr std::size_t kProgressMaxInFlight = 64;

class ProgressSender {
public:
    // receiverBus: the bus name of the process whose window receives the texts (the
    // caller whose call is being served); target: that window's handle; ownHandle: the
    // sending window's handle. A target of 0 or an empty bus name sends nothing.
    ProgressSender(QDBusConnection bus, QString receiverBus, std::uint32_t target,
                   std::uint32_t ownHandle, int timeoutMs = kProgressSendTimeoutMs);
    // Posted texts not yet answered are not waited for; their replies are dropped.
    ~ProgressSender() = default;
    ProgressSender(const ProgressSender&) = delete;
    ProgressSender& operator=(const ProgressSender&) = delete;

    // Sends code + ";" + rest; true when the receiver answered ReplyInterrupt.
    bool Send(int code, std::string_view rest);

    // Sends code + ";" + rest without waiting for the reply; when maxInFlight texts are
    // unanswered, it first waits for the oldest. Replies are taken in the order of the
    // posts: inside Post and Flush, and from this thread's event loop as they arrive.
    // Each ReplyInterrupt among them calls OnInterrupt, which may post again.
    void Post(int code, std::string_view rest);
    // Waits until every posted text (also those OnInterrupt posts) is answered or has
    // timed out.
    void Flush();
    std::size_t InFlight() const { return inFlight_.size(); }
    std::function<void()> OnInterrupt;

    // The text of the last send or post (the sender's one block).
    const std::string& Block() const { return block_; }

private:
    // The CopyData call carrying the text (kept in the block); none without a target.
    std::optional<QDBusMessage> CopyDataCall(int code, std::string_view rest);
    // Takes the replies of the oldest posts while they have arrived, and waits for the
    // oldest while more than `keep` are unanswered.
    void TakeReplies(std::size_t keep);

    QDBusConnection bus_;
    QString receiverBus_;
    QString targetPath_;
    std::uint32_t target_;
    std::uint32_t ownHandle_;
    int timeoutMs_;
    std::string block_;
    bool firstAnswered_ = false;
    std::deque<QDBusPendingCall> inFlight_;
    // Parent of the watchers that wake the event loop when a reply arrives.
    QObject context_;
};

} // namespace qm
