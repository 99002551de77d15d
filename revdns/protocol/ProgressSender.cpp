#include "revdns/protocol/ProgressSender.h"

#include "revdns/protocol/BusNames.h"
#include "revdns/protocol/ProgressText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include <limits>

namespace qm {

namespace {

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
    firstAnswered_ = true;
    return IsInterrupt(bus_.call(*call, QDBus::Block, timeoutMs_));
}

void ProgressSender::Post(int code, std::string_view rest) {
    const auto call = CopyDataCall(code, rest);
    if (!call) return;
    TakeReplies(kProgressMaxInFlight - 1);
    inFlight_.push_back(bus_.asyncCall(*call, timeoutMs_));
    auto* watcher = new QDBusPendingCallWatcher(inFlight_.back(), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_, [this, watcher] {
        watcher->deleteLater();
        TakeReplies(std::numeric_limits<std::size_t>::max());
    });
    // Texts that follow the first one to a receiver before it has been answered can
    // reach the receiver ahead of it: the first one waits for its reply.
    if (!firstAnswered_) {
        firstAnswered_ = true;
        TakeReplies(0);
    }
}

void ProgressSender::Flush() {
    TakeReplies(0);
}

void ProgressSender::TakeReplies(std::size_t keep) {
    // OnInterrupt may post: the queue is re-read after every reply.
    while (!inFlight_.empty() && (inFlight_.size() > keep || inFlight_.front().isFinished())) {
        QDBusPendingCall call = std::move(inFlight_.front());
        inFlight_.pop_front();
        call.waitForFinished();
        if (IsInterrupt(call.reply()) && OnInterrupt) OnInterrupt();
    }
}

} // namespace qm
