#include "revdns/protocol/ProgressSender.h"

#include "revdns/protocol/BusNames.h"
#include "revdns/protocol/ProgressText.h"

#include <QDBusMessage>

namespace qm {

ProgressSender::ProgressSender(QDBusConnection bus, QString receiverBus, std::uint32_t target,
                               std::uint32_t ownHandle, int timeoutMs)
    : bus_(std::move(bus)), receiverBus_(std::move(receiverBus)),
      targetPath_(QString::fromStdString(ProgressSinkPath(target))), target_(target),
      ownHandle_(ownHandle), timeoutMs_(timeoutMs) {}

bool ProgressSender::Send(int code, std::string_view rest) {
    block_ = BuildProgressText(code, rest);
    if (target_ == 0 || receiverBus_.isEmpty()) return false;
    auto call = QDBusMessage::createMethodCall(receiverBus_, targetPath_,
                                               QString::fromUtf8(kProgressSinkInterface),
                                               QString::fromUtf8(kCopyDataMethod));
    call << static_cast<uint>(ownHandle_) << QByteArray::fromStdString(block_);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("i") &&
           reply.arguments().front().toInt() == ReplyInterrupt;
}

} // namespace qm
