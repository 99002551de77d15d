#pragma once
// The sending side of progress texts, in two forms: Send waits for the receiver's reply
// to each text; Post sends without waiting and takes the replies from the event loop as
// they come. A reply waits at most the timeout, and an error, a timeout or a receiver
// that has gone all mean "go on". Texts reach the receiver in the order they are sent,
// whichever form sends them.
#include <QDBusConnection>
#include <QDBusMessage>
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
#include <utility>
#include <vector>

namespace qm {

inline constexpr int kProgressSendTimeoutMs = 30000;
// Texts sent and not yet answered, at most; more wait in the sender.
inline constexpr std::size_t kProgressMaxInFlight = 64;
// Texts posted and not yet answered, at most; more are dropped.
inline constexpr std::size_t kProgressMaxWaiting = 1024;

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

    // Sends code + ";" + rest without waiting. Its reply is taken from this thread's
    // event loop when it arrives, replies in the order of the posts; each ReplyInterrupt
    // calls OnInterrupt, which may post again. At most kProgressMaxInFlight texts are on
    // their way; the next ones wait here for their turn, and a text that finds
    // kProgressMaxWaiting unanswered is dropped, as if answered "go on". The first text
    // goes out alone: the others wait for its reply.
    void Post(int code, std::string_view rest);
    // Runs then() once every text posted so far has been answered (or has timed out, or
    // was dropped): at once when they all have, else from the event loop. Texts posted
    // later are not waited for.
    void WhenAnswered(std::function<void()> then);
    // Texts posted and not yet answered.
    std::size_t InFlight() const { return inFlight_.size() + held_.size(); }
    // Texts dropped because too many were unanswered.
    std::size_t Dropped() const { return dropped_; }
    std::function<void()> OnInterrupt;

    // The text of the last send or post (the sender's one block).
    const std::string& Block() const { return block_; }

private:
    struct Sent {
        std::uint64_t number; // order of the post
        QDBusPendingCall call;
    };
    // The CopyData call carrying the text (kept in the block); none without a target.
    std::optional<QDBusMessage> CopyDataCall(int code, std::string_view rest);
    void SendAsync(std::uint64_t number, const QDBusMessage& call);
    // Sends the held texts whose turn has come.
    void SendHeld();
    // Takes the replies of the oldest posts while they have arrived, then runs the
    // WhenAnswered actions that are due.
    void TakeReplies();
    // Number of the oldest post not yet answered; none when all are.
    std::optional<std::uint64_t> OldestUnanswered() const;

    QDBusConnection bus_;
    QString receiverBus_;
    QString targetPath_;
    std::uint32_t target_;
    std::uint32_t ownHandle_;
    int timeoutMs_;
    std::string block_;
    bool firstSent_ = false;
    bool firstAnswered_ = false;
    std::uint64_t posted_ = 0;
    std::size_t dropped_ = 0;
    std::deque<Sent> inFlight_;
    // Posted and not yet sent: behind the first text until its reply, or behind a full
    // pipeline.
    std::deque<std::pair<std::uint64_t, QDBusMessage>> held_;
    // (posts to wait for, action), in the order asked for.
    std::vector<std::pair<std::uint64_t, std::function<void()>>> whenAnswered_;
    // Parent of the watchers that wake the event loop when a reply arrives.
    QObject context_;
};

} // namespace qm
