/*
 * Delivers progress texts to a window in another process over D-Bus and watches the replies for a
 * request to stop. Send blocks for its reply, while Post numbers a text and queues it in held_,
 * from where SendHeld moves it to inFlight_. TakeReplies handles finished calls in posting order,
 * refills the queue, reports interruptions and runs the actions that WhenAnswered registered.
 */
#include "revdns/protocol/ProgressSender.h"

#include "revdns/protocol/BusNames.h"
#include "revdns/protocol/ProgressText.h"

#include <QDBusPendingCallWatcher>

namespace qm {

namespace {

// Checking the signature first makes front() valid; an error reply, such as a timeout, is no
// interruption.
bool IsInterrupt(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("i") &&
           reply.arguments().front().toInt() == ReplyInterrupt;
}

} // namespace

ProgressSender::ProgressSender(QDBusConnection bus, QString receiverBus, std::uint32_t target,
                               std::uint32_t ownHandle, int timeoutMs)
    : bus_(std::move(bus)), receiverBus_(std::move(receiverBus)),
      targetPath_(QString::fromStdString(ProgressSinkPath(target))), target_(target),
      ownHandle_(ownHandle), timeoutMs_(timeoutMs) {}

std::optional<QDBusMessage> ProgressSender::CopyDataCall(int code, std::string_view rest) {
    block_ = BuildProgressText(code, rest);
    if (target_ == 0 || receiverBus_.isEmpty()) return std::nullopt;
    auto call = QDBusMessage::createMethodCall(receiverBus_, targetPath_,
                                               QString::fromUtf8(kProgressSinkInterface),
                                               QString::fromUtf8(kCopyDataMethod));
    call << static_cast<uint>(ownHandle_) << QByteArray::fromStdString(block_);
    return call;
}

bool ProgressSender::Send(int code, std::string_view rest) {
    const auto call = CopyDataCall(code, rest);
    if (!call) return false;
    // A blocking call counts as first contact even if it fails, so later posts need not wait for a
    // first reply.
    firstSent_ = firstAnswered_ = true;
    return IsInterrupt(bus_.call(*call, QDBus::Block, timeoutMs_));
}

void ProgressSender::Post(int code, std::string_view rest) {
    const auto call = CopyDataCall(code, rest);
    if (!call) return;
    if (InFlight() >= kProgressMaxWaiting) {
        ++dropped_;
        return;
    }
    // Only accepted texts get a number; dropped ones leave posted_ unchanged, so nothing waits for
    // them.
    held_.emplace_back(++posted_, *call);
    SendHeld();
}

void ProgressSender::SendHeld() {
    // Texts that follow the first one to a receiver before it has been answered can
    // reach the receiver ahead of it: they wait for its reply.
    while (!held_.empty() && (firstAnswered_ ? inFlight_.size() < kProgressMaxInFlight
                                             : !firstSent_)) {
        firstSent_ = true;
        SendAsync(held_.front().first, held_.front().second);
        held_.pop_front();
    }
}

void ProgressSender::SendAsync(std::uint64_t number, const QDBusMessage& call) {
    inFlight_.push_back({number, bus_.asyncCall(call, timeoutMs_)});
    // With context_ as parent and receiver, no callback runs once it is destroyed.
    auto* watcher = new QDBusPendingCallWatcher(inFlight_.back().call, &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this, watcher] {
        watcher->deleteLater();
        TakeReplies();
    });
}

void ProgressSender::WhenAnswered(std::function<void()> then) {
    // Remembers the latest number, so texts posted afterwards do not delay the action; with
    // nothing outstanding it runs at once.
    whenAnswered_.emplace_back(posted_, std::move(then));
    TakeReplies();
}

std::optional<std::uint64_t> ProgressSender::OldestUnanswered() const {
    // Texts leave held_ from the front, so those in flight have the lower numbers.
    if (!inFlight_.empty()) return inFlight_.front().number;
    if (!held_.empty()) return held_.front().first;
    return std::nullopt;
}

void ProgressSender::TakeReplies() {
    // OnInterrupt may post: the queue is re-read after every reply.
    while (!inFlight_.empty() && inFlight_.front().call.isFinished()) {
        // The call is taken out before OnInterrupt runs, because the handler may change the queue.
        QDBusPendingCall call = std::move(inFlight_.front().call);
        inFlight_.pop_front();
        firstAnswered_ = true;
        SendHeld();
        if (IsInterrupt(call.reply()) && OnInterrupt) OnInterrupt();
    }
    // An action may post or ask for more actions: the list is re-read after each one.
    while (!whenAnswered_.empty()) {
        const auto oldest = OldestUnanswered();
        // An action registered at number 5 waits while text 5 or an older one is unanswered; 6
        // does not hold it up.
        if (oldest && *oldest <= whenAnswered_.front().first) return;
        const auto then = std::move(whenAnswered_.front().second);
        whenAnswered_.erase(whenAnswered_.begin());
        then();
    }
}

} // namespace qm
